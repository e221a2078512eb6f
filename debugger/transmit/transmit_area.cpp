#include "transmit_area.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <stdexcept>

#include "application.h"
#include "data_types.h"
#include "edittxfrm.h"
#include "message_box.h"
#include "port_error.h"
#include "rt_can.h"
#include "store.h"
#include "store_query.h"
#include "tx_rows_store.h"
#include "tx_statements.h"
#include "tx_table.h"

namespace {

const QString kWarning = QStringLiteral("警告");
const QString kEmptyTableText = QStringLiteral("请点击左下角\"+\"号添加数据");
const QString kAddTabName = QStringLiteral("TxNew");
// Blank caption of the tab that adds a page.
const QString kAddTabCaption = QStringLiteral("     ");
const QString kDelayMask = QStringLiteral("([1-9]\\d*)|0");
const QString kIntegerMask = QStringLiteral("(-?[1-9]\\d*)|0");
const QString kDecimalMask =
    QStringLiteral("(-?[1-9]\\d*)|0|(-?([1-9]\\d*\\.\\d*|0\\.\\d*[1-9]\\d*))");
// One or more hexadecimal digits, nothing else (no blanks).
const QString kIdMask = QStringLiteral("(\\d|[A-F]|[a-f])+");
const QString kLenMask = QStringLiteral("[0-8]");
const QString kByteMask =
    QStringLiteral("(([1-9]|[a-f]|[A-F])(\\d|[a-f]|[A-F]){0,1})|[0-9]|[a-f]|[A-F]");

template <typename F>
void Guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        korvex::ui::ShowError(error);
    }
}

std::vector<TTxColumn> BasicColumns() {
    using K = TTxColumnKind;
    std::vector<TTxColumn> columns;
    columns.push_back({"cxGrid1TableView1Column1", QString(), 0, K::Hidden, {}, {}, {}});
    columns.push_back({"cxGrid1TableView1ColumnCheckBox", "选中", 29, K::Check, {}, {}, {}});
    columns.push_back({"cxGrid1TableView1ColumnID", "ID", 93, K::Text, kIdMask, {}, {}});
    columns.push_back({"cxGrid1TableView1ColumnLen", "Len", 36, K::Text, kLenMask, {}, {}});
    for (int k = 0; k < 8; ++k) {
        columns.push_back({QStringLiteral("cxGrid1TableView1ColumnData%1").arg(k),
                           QStringLiteral("DATA%1").arg(k),
                           40,
                           K::Text,
                           kByteMask,
                           {},
                           {}});
    }
    columns.push_back({"cxGrid1TableView1ColumnType",
                       "Format",
                       63,
                       K::List,
                       {},
                       {kStandardFrame, kExtendedFrame},
                       {}});
    columns.push_back(
        {"cxGrid1TableView1ColumnFormat", "Type", 66, K::List, {}, {kDataFrame, kRemoteFrame}, {}});
    columns.push_back({"cxGrid1TableView1ColumnRemark", "备注", 100, K::Text, {}, {}, {}});
    columns.push_back({"cxGrid1TableView1Column2", "延时", 60, K::Text, kDelayMask, {}, {}});
    columns.push_back({"cxGrid1TableView1Column3", "剩余时间", 60, K::Counter, {}, {}, {}});
    return columns;
}

// The walk's view of a page's table.
class TGridSendPage : public TSendPage {
public:
    TGridSendPage(TTransmitArea& area, TSendControl& record, bool basic)
        : area_(area), record_(record), table_(*record.Grid->Model()), basic_(basic) {}

    int RowCount() const override { return table_.rowCount(); }
    bool RowChecked(int row) const override {
        const QString checked = table_.Cell(row, TTxTableModel::kCheckColumn);
        return !checked.isEmpty() && checked != QLatin1String("0");
    }
    QString RowDelay(int row) const override { return table_.Cell(row, table_.columnCount() - 2); }
    int& RemainingTicks(int row) override { return table_.RemainingTicks(row); }
    bool SendRow(int row) override {
        const bool written = basic_ ? area_.SendBasicRow(row) : area_.SendPageRow(record_, row);
        if (!written) area_.StopAfterFailedWrite(record_);
        return written;
    }

private:
    TTransmitArea& area_;
    TSendControl& record_;
    TTxTableModel& table_;
    bool basic_;
};

}  // namespace

TTransmitArea::TTransmitArea(TTransmitContext context, QObject* parent)
    : QObject(parent), ctx_(std::move(context)) {
    ShowEditor = [](TEditTxForm& form) { form.exec(); };
    TSendControl& basic = ctx_.BasicControls;
    basic.IntervalEdit->setText(QStringLiteral("1000"));
    basic.IntervalEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d+")), basic.IntervalEdit));

    basicGrid_ = new TTxGrid(QStringLiteral("cxGrid1TableView1"), basic.Page);
    basicGrid_->View()->EmptyText = kEmptyTableText;
    basicGrid_->SetColumns(BasicColumns());
    basicGrid_->View()->horizontalHeader()->setSectionResizeMode(basic_column::kData0,
                                                                 QHeaderView::Fixed);
    basicGrid_->Model()->PageId = stmt::kBasicPageId;
    basicGrid_->Model()->NewRecord = [](TTxTableModel& table, int row) {
        // cxGrid1TableView1DataControllerNewRecord
        table.SetCell(row, basic_column::kChecked, QStringLiteral("0"));
        table.SetCell(row, basic_column::kFormat, kExtendedFrame);
        table.SetCell(row, basic_column::kType, kDataFrame);
        table.SetCell(row, basic_column::kDelay, QStringLiteral("0"));
    };
    if (auto* layout = qobject_cast<QBoxLayout*>(basic.Page->layout())) {
        layout->insertWidget(0, basicGrid_, 1);
    }
    basic.Grid = basicGrid_;
    WireGrid(basicGrid_);
    WireRecord(&basic);

    QTabWidget* pages = ctx_.cxPageControl1;
    connect(pages, &QTabWidget::currentChanged, this,
            [this](int index) { Guarded([&] { cxPageControl1Change(index); }); });
    connect(pages, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index != ctx_.cxPageControl1->count() - 1) return;
        // After the click has been handled, so that the dialog does not run inside it.
        QTimer::singleShot(0, this, [this] { Guarded([&] { cxPageControl1Click(); }); });
    });
    connect(pages, &QTabWidget::tabBarDoubleClicked, this, [this](int) {
        QTimer::singleShot(0, this, [this] { Guarded([&] { cxPageControl1DblClick(); }); });
    });
}

TTransmitArea::~TTransmitArea() { delete editor_; }

void TTransmitArea::WireRecord(TSendControl* record) {
    // Handlers find the record by the control that fired: a deleted page's entry is empty.
    const auto find = [this](QObject* control) -> TSendControl* {
        if (control == ctx_.BasicControls.SendButton || control == ctx_.BasicControls.Timer ||
            control == ctx_.BasicControls.AutoSendCheckBox) {
            return SendControls().empty() ? nullptr : SendControls()[0].get();
        }
        for (const auto& r : SendControls()) {
            if (r && (r->SendButton == control || r->AutoSendCheckBox == control ||
                      r->Timer == control)) {
                return r.get();
            }
        }
        return nullptr;
    };
    QPushButton* button = record->SendButton;
    QCheckBox* check = record->AutoSendCheckBox;
    QTimer* timer = record->Timer;
    connect(button, &QPushButton::clicked, this,
            [this, find, button] { Guarded([&] { cxButtonSendDefaultClick(find(button)); }); });
    connect(check, &QCheckBox::clicked, this,
            [this, find, check] { Guarded([&] { cxCheckBoxAutoSendDefaultClick(find(check)); }); });
    connect(timer, &QTimer::timeout, this,
            [this, find, timer] { Guarded([&] { AutoSendTimerDefaultTimer(find(timer)); }); });
}

void TTransmitArea::WireGrid(TTxGrid* grid) {
    connect(grid->Model(), &TTxTableModel::RowPosted, this,
            [this, grid](int) { Guarded([&] { cxGrid1TableViewDataControllerAfterPost(grid); }); });
    grid->BeforeDelete = [this, grid](int row) {
        // A delete the store refuses leaves the row where it is.
        try {
            cxGrid1TableView1DataControllerBeforeDelete(grid, row);
            return true;
        } catch (const std::exception& error) {
            korvex::ui::ShowError(error);
            return false;
        }
    };
    connect(grid->View(), &TTxTableView::EnterPressed, this,
            [this] { Guarded([&] { cxGrid1TableView1KeyPress(); }); });
}

TTxGrid* TTransmitArea::GridOf(QWidget* tab) const {
    if (tab == nullptr) return nullptr;
    return tab->findChild<TTxGrid*>(QString(), Qt::FindDirectChildrenOnly);
}

TSendControl* TTransmitArea::RecordOfPage(QWidget* tab) const {
    for (const auto& record : *ctx_.SendControls) {
        if (record && record->Page == tab) return record.get();
    }
    return nullptr;
}

void TTransmitArea::LoadTxPages() {
    QTabWidget* pages = ctx_.cxPageControl1;
    SendControls().clear();
    SendControls().push_back(std::make_unique<TSendControl>(ctx_.BasicControls));
    // Tabs after the basic page come from the store.
    while (pages->count() > 1) {
        QWidget* tab = pages->widget(1);
        pages->removeTab(1);
        delete tab;
    }
    QMenu* menu = ctx_.N21;
    while (menu->actions().size() > 2) menu->removeAction(menu->actions().last());
    LoadDefaultRecords(*ctx_.ADOQueryAssist1, *basicGrid_->Model());

    TStoreQuery& pageQuery = *ctx_.ADOQuery;
    TStoreQuery& groupQuery = *ctx_.ADOQueryAssist1;
    OpenQuery(pageQuery, stmt::SelectTxPages());
    int k = 0;
    for (; !pageQuery.Eof(); pageQuery.Next(), ++k) {
        const QString name = pageQuery.AsString(QStringLiteral("PageName"));
        const int id = pageQuery.AsInteger(QStringLiteral("ID"));
        const QString msgId = pageQuery.AsString(QStringLiteral("MsgID"));
        QWidget* tab = AddTxPageTab(name, k);
        TSendControl* record = CreateSendControl(tab);
        TTxGrid* grid = AddTxPageGrid(tab, id, false);
        record->Grid = grid;

        QList<QString> names;
        QList<TDataGroup> groups;
        OpenQuery(groupQuery, stmt::SelectDataGroups(id));
        for (; !groupQuery.Eof(); groupQuery.Next()) {
            const QString groupName = groupQuery.AsString(QStringLiteral("DataGroupName"));
            if (groupName.isEmpty()) continue;
            names << groupName;
            groups << TDataGroup{StrToList(groupQuery.AsString(QStringLiteral("DataGroupItem"))),
                                 groupQuery.AsString(QStringLiteral("DataGroupType"))};
        }
        CloseQuery(groupQuery);
        SetPageColumns(grid, msgId, names, groups);
        LoadTxPageRecords(*ctx_.ADOQueryAssist1, id, *grid->Model());
    }
    AddTab();
    menu->actions().first()->setData(k);
    CloseQuery(pageQuery);
}

QWidget* TTransmitArea::AddTxPageTab(const QString& name, int k) {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("Tx") + name);
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    ctx_.cxPageControl1->addTab(tab, name);
    QAction* item = ctx_.N21->addAction(name);
    item->setData(k);
    connect(item, &QAction::triggered, this,
            [this, item] { Guarded([&] { N21ChildClick(item); }); });
    return tab;
}

QWidget* TTransmitArea::AddTab() {
    auto* tab = new QWidget;
    tab->setObjectName(kAddTabName);
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    ctx_.cxPageControl1->addTab(tab, kAddTabCaption);
    AddTxPageGrid(tab, -1, true);
    QAction* item = ctx_.N21->actions().first();
    if (!item->property("wired").toBool()) {
        item->setProperty("wired", true);
        connect(item, &QAction::triggered, this,
                [this, item] { Guarded([&] { N21ChildClick(item); }); });
    }
    return tab;
}

TTxGrid* TTransmitArea::AddTxPageGrid(QWidget* tab, int pageId, bool addTab) {
    auto* grid = new TTxGrid(tab->objectName() + QStringLiteral("TableView"), tab);
    grid->Model()->PageId = pageId;
    grid->View()->EmptyText = addTab ? QStringLiteral("新页面") : kEmptyTableText;
    grid->ShowNavigator(!addTab);
    grid->Model()->NewRecord = [](TTxTableModel& table, int row) {
        // TxPageDataControllerNewRecord
        table.SetCell(row, TTxTableModel::kCheckColumn, QStringLiteral("0"));
        table.SetCell(row, TTxTableModel::kMsgIdColumn, table.DefaultMsgId);
        table.SetCell(row, table.columnCount() - 2, QStringLiteral("0"));
    };
    static_cast<QBoxLayout*>(tab->layout())->insertWidget(0, grid, 1);
    WireGrid(grid);
    return grid;
}

void TTransmitArea::SetPageColumns(TTxGrid* grid, const QString& msgId, const QList<QString>& names,
                                   const QList<TDataGroup>& groups) {
    using K = TTxColumnKind;
    std::vector<TTxColumn> columns;
    columns.push_back({"", "数据库(Data)ID", 10, K::Hidden, {}, {}, {}});
    columns.push_back({"", "选中", 40, K::Check, {}, {}, {}});
    columns.push_back({"", "ID(16进制)", 80, K::Text, {}, {}, {}});
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const bool decimal = groups[i].TypeName == QLatin1String("float") ||
                             groups[i].TypeName == QLatin1String("double");
        columns.push_back(
            {"", names[i], 60, K::Text, decimal ? kDecimalMask : kIntegerMask, {}, groups[i]});
    }
    columns.push_back({"", "备注", 80, K::Text, {}, {}, {}});
    columns.push_back({"", "延时", 80, K::Text, kDelayMask, {}, {}});
    columns.push_back({"", "流逝时间", 80, K::Counter, {}, {}, {}});
    grid->Model()->DefaultMsgId = msgId;
    grid->SetColumns(std::move(columns));
    // The columns share the table's width; the user does not size them.
    grid->View()->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->View()->EmptyText = kEmptyTableText;
    grid->ShowNavigator(true);
}

TSendControl* TTransmitArea::CreateSendControl(QWidget* tab) {
    auto record = std::make_unique<TSendControl>();
    record->Page = tab;
    record->Grid = GridOf(tab);
    QWidget* window = ctx_.Window;
    record->Timer = new QTimer(window);
    record->Timer->setInterval(1000);
    record->GroupBox = new QGroupBox(QStringLiteral("发送控制"), tab);
    record->GroupBox->setFixedSize(158, 136);
    QGroupBox* box = record->GroupBox;
    const auto label = [box](const QString& text, int x, int y) {
        auto* l = new QLabel(text, box);
        l->move(x, y);
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    };
    record->FormatLabel = label(QStringLiteral("帧格式"), 24, 17);
    record->FormatComboBox = new QComboBox(box);
    record->FormatComboBox->addItems({kStandardFrame, kExtendedFrame});
    record->FormatComboBox->setCurrentText(kExtendedFrame);
    record->FormatComboBox->setGeometry(80, 16, 65, 21);
    record->TypeLabel = label(QStringLiteral("帧类型"), 24, 38);
    record->TypeComboBox = new QComboBox(box);
    record->TypeComboBox->addItems({kDataFrame, kRemoteFrame});
    record->TypeComboBox->setCurrentText(kDataFrame);
    record->TypeComboBox->setGeometry(80, 39, 65, 21);
    record->AutoSendCheckBox = new QCheckBox(QStringLiteral("定时发送"), box);
    record->AutoSendCheckBox->setGeometry(16, 60, 121, 19);
    record->IntervalLabel = label(QStringLiteral("发送间隔"), 16, 84);
    record->IntervalEdit = new QLineEdit(QStringLiteral("1000"), box);
    record->IntervalEdit->setGeometry(72, 83, 49, 19);
    record->IntervalEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d+")), record->IntervalEdit));
    record->IntervalUnitLabel = label(QStringLiteral("ms"), 127, 84);
    record->SendButton = new QPushButton(QStringLiteral("发送"), box);
    record->SendButton->setGeometry(80, 105, 65, 22);
    const bool open = ctx_.Can->IsOpen();
    record->SendButton->setEnabled(open);
    record->AutoSendCheckBox->setEnabled(open);
    QWidget::setTabOrder(record->SendButton, record->AutoSendCheckBox);
    QWidget::setTabOrder(record->AutoSendCheckBox, record->IntervalEdit);
    QWidget::setTabOrder(record->IntervalEdit, record->FormatComboBox);
    QWidget::setTabOrder(record->FormatComboBox, record->TypeComboBox);
    static_cast<QBoxLayout*>(tab->layout())->addWidget(box, 0, Qt::AlignTop);
    RenameSendControl(*record, tab->objectName());
    WireRecord(record.get());
    SendControls().push_back(std::move(record));
    return SendControls().back().get();
}

void TTransmitArea::RenameSendControl(TSendControl& record, const QString& prefix) {
    const std::pair<QObject*, const char*> parts[] = {
        {record.Timer, "AutoSendTimer"},
        {record.GroupBox, "cxGroupBox"},
        {record.SendButton, "cxButtonSend"},
        {record.AutoSendCheckBox, "cxCheckBoxAutoSend"},
        {record.IntervalEdit, "cxMaskEditSendInterval"},
        {record.IntervalLabel, "cxLabelSendInterval"},
        {record.IntervalUnitLabel, "cxLabelSendIntervalUnit"},
        {record.FormatComboBox, "cxComboBoxFormat"},
        {record.TypeComboBox, "cxComboBoxType"},
        {record.FormatLabel, "cxLabelFormat"},
        {record.TypeLabel, "cxLabelType"},
    };
    for (const auto& [object, suffix] : parts) {
        if (object) object->setObjectName(prefix + QLatin1String(suffix));
    }
}

void TTransmitArea::CompleteNewPage(QWidget* tab, const QString& name) {
    QMenu* menu = ctx_.N21;
    QAction* newItem = menu->actions().first();
    newItem->setData(newItem->data().toInt() + 1);
    const int tag = static_cast<int>(menu->actions().size()) - 2;
    QAction* item = menu->addAction(name);
    item->setData(tag);
    connect(item, &QAction::triggered, this,
            [this, item] { Guarded([&] { N21ChildClick(item); }); });
    AddTab();
    TSendControl* record = CreateSendControl(tab);
    record->Grid = GridOf(tab);
    // The user is on the new page now, though no tab change said so.
    LastTxPageIndex = ctx_.cxPageControl1->indexOf(tab);
}

void TTransmitArea::HideDeletedPage(QWidget* tab, const QString& name) {
    QTabWidget* pages = ctx_.cxPageControl1;
    for (QAction* item : ctx_.N21->actions()) {
        if (item->text() == name && item != ctx_.N21->actions().first()) item->setVisible(false);
    }
    int hidden = 0;
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i)) ++hidden;
    }
    const QString prefix = QStringLiteral("TXDELETEDPAGE%1").arg(hidden);
    const int index = pages->indexOf(tab);
    auto& records = SendControls();
    if (index >= 0 && index < static_cast<int>(records.size()) && records[index]) {
        TSendControl& record = *records[index];
        record.Timer->stop();
        record.Engine.Stop();
        RenameSendControl(record, prefix);
        records[index].reset();
    }
    tab->setObjectName(prefix);
    if (TTxGrid* grid = GridOf(tab)) grid->Rename(prefix + QStringLiteral("TableView"));
    pages->setTabText(index, prefix);
    pages->setTabVisible(index, false);
    // Hiding the active tab may leave the add tab active; the basic page is the calmer place.
    if (pages->currentIndex() == pages->count() - 1) pages->setCurrentIndex(0);
}

void TTransmitArea::ReportOnce(TSendControl& record, const QString& error) {
    if (record.ErrorReported) return;
    record.ErrorReported = true;
    korvex::ui::ShowError(std::runtime_error(error.toStdString()));
}

void TTransmitArea::cxButtonSendDefaultClick(TSendControl* record) {
    if (record == nullptr || record->Grid == nullptr) return;
    TGridSendPage page(*this, *record, record->Grid == basicGrid_);
    const QString error = record->Engine.Start(page);
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    record->ErrorReported = false;
    record->Timer->setTimerType(Qt::PreciseTimer);
    record->Timer->setInterval(1);
    record->Clock.Start(MonotonicUs());
    record->Timer->start();
}

void TTransmitArea::cxCheckBoxAutoSendDefaultClick(TSendControl* record) {
    if (record == nullptr || record->Grid == nullptr) return;
    TGridSendPage page(*this, *record, record->Grid == basicGrid_);
    const QString error = record->Engine.SwitchAutoSend(page, record->AutoSendCheckBox->isChecked(),
                                                        record->IntervalEdit->text());
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    record->ErrorReported = false;
    record->Timer->setTimerType(Qt::PreciseTimer);
    record->Timer->setInterval(1);
    if (record->Engine.Running()) {
        record->Clock.Start(MonotonicUs());
        record->Timer->start();
    } else {
        record->Timer->stop();
    }
}

void TTransmitArea::AutoSendTimerDefaultTimer(TSendControl* record) {
    if (record == nullptr || record->Grid == nullptr || record->InTick) return;
    record->InTick = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{record->InTick};
    TGridSendPage page(*this, *record, record->Grid == basicGrid_);
    const QString error =
        RunTimerEvent(record->Engine, record->Clock, page, MonotonicUs(),
                      record->AutoSendCheckBox->isChecked(), record->IntervalEdit->text());
    if (!error.isEmpty()) ReportOnce(*record, error);
    if (!record->Engine.Running()) record->Timer->stop();
}

void TTransmitArea::cxGrid1TableView1KeyPress() {
    QWidget* active = ctx_.cxPageControl1->currentWidget();
    for (const auto& record : SendControls()) {
        if (!record || record->Page != active) continue;
        if (record->SendButton->isEnabled()) cxButtonSendDefaultClick(record.get());
        return;
    }
}

void TTransmitArea::cxGrid1TableViewDataControllerAfterPost(TTxGrid* grid) {
    RewriteTxRecords(*ctx_.Store, *ctx_.ADOQueryAssist2, *grid->Model());
}

void TTransmitArea::cxGrid1TableView1DataControllerBeforeDelete(TTxGrid* grid, int row) {
    DeleteTxRecord(*ctx_.ADOQuery, *grid->Model(), row);
}

bool TTransmitArea::SendBasicRow(int row) {
    using namespace basic_column;
    const TTxTableModel& table = *basicGrid_->Model();
    if (table.Cell(row, kMsgID).isEmpty()) {
        basicGrid_->View()->setCurrentIndex(table.index(row, kMsgID));
        korvex::ui::ShowMessage(ctx_.Window, kWarning, QStringLiteral("ID不能为空"),
                                QMessageBox::Information);
        return true;
    }
    TBasicRowCells cells;
    cells.ID = table.Cell(row, kMsgID);
    cells.Len = table.Cell(row, kLen);
    for (int k = 0; k < 8; ++k) cells.Data[k] = table.Cell(row, kData0 + k);
    cells.Format = table.Cell(row, kFormat);
    cells.Type = table.Cell(row, kType);
    const CAN_msg msg = BasicRowToMsg(cells);
    if (msg.Typ == 1 && ctx_.CountRemoteSent) ctx_.CountRemoteSent();
    return Write(msg);
}

bool TTransmitArea::SendPageRow(TSendControl& record, int row) {
    const TTxTableModel& table = *record.Grid->Model();
    if (table.Cell(row, TTxTableModel::kMsgIdColumn).isEmpty()) {
        record.Grid->View()->setCurrentIndex(table.index(row, TTxTableModel::kMsgIdColumn));
        korvex::ui::ShowMessage(ctx_.Window, kWarning, QStringLiteral("ID不能为空"),
                                QMessageBox::Information);
        return true;
    }
    const int n = PageGroupCount(table.columnCount());
    QStringList values;
    QList<TDataGroup> groups;
    for (int j = 0; j < n; ++j) {
        values << table.Cell(row, 3 + j);
        groups << table.Columns()[static_cast<size_t>(3 + j)].Group.value_or(TDataGroup{});
    }
    const bool extended = record.FormatComboBox->currentText() != kStandardFrame;
    const bool remote = record.TypeComboBox->currentText() != kDataFrame;
    CAN_msg msg;
    QString bad;
    if (!PageRowToMsg(table.Cell(row, TTxTableModel::kMsgIdColumn), values, groups, extended,
                      remote, &msg, &bad)) {
        // The row is skipped; the walk goes on.
        ReportOnce(record, QStringLiteral("'%1' is not a valid number").arg(bad));
        return true;
    }
    if (remote && ctx_.CountRemoteSent) ctx_.CountRemoteSent();
    return Write(msg);
}

bool TTransmitArea::Write(const CAN_msg& msg) {
    // A port the user closed takes nothing and says nothing; sending resumes when it opens again.
    return ctx_.Can->Send(&msg, -1) == kLinkSuccess || !ctx_.Can->IsOpen();
}

void TTransmitArea::StopAfterFailedWrite(TSendControl& record) {
    // The walk has stopped the page; its periodic box follows, so that it says what runs.
    record.AutoSendCheckBox->setChecked(false);
    const int index = ctx_.cxPageControl1->indexOf(record.Page);
    const QString name = ctx_.cxPageControl1->tabText(index);
    if (!failedPages_.contains(name)) failedPages_ << name;
    failureCause_ = QString::fromStdString(korvex::DescribePortError(ctx_.Can->LastError()));
}

QString TTransmitArea::SendFailureText() const {
    if (failedPages_.isEmpty()) return {};
    return QStringLiteral("串口写入失败，已停止发送：%1")
        .arg(failedPages_.join(QStringLiteral("、")));
}

void TTransmitArea::cxPageControl1Change(int index) {
    if (index >= 0 && index != ctx_.cxPageControl1->count() - 1) LastTxPageIndex = index;
}

void TTransmitArea::OpenEditor(const QString& caption, QWidget* tab) {
    if (editor_ == nullptr) editor_ = new TEditTxForm(*this, *ctx_.Store, ctx_.Window);
    if (editor_->isVisible()) return;
    editor_->setWindowTitle(caption);
    editor_->SetTable(GridOf(tab));
    if (ctx_.Window) {
        editor_->move(ctx_.Window->geometry().center() - editor_->rect().center());
    }
    ShowEditor(*editor_);
    // Released after use; the next opening builds a fresh one.
    TEditTxForm* done = editor_;
    editor_ = nullptr;
    delete done;
}

void TTransmitArea::cxPageControl1Click() {
    QTabWidget* pages = ctx_.cxPageControl1;
    const int index = pages->currentIndex();
    if (index == 0 || index != pages->count() - 1) return;
    if (editor_ != nullptr && editor_->isVisible()) return;
    OpenEditor(QStringLiteral("添加新页面"), pages->currentWidget());
}

void TTransmitArea::cxPageControl1DblClick() {
    QTabWidget* pages = ctx_.cxPageControl1;
    const int index = pages->currentIndex();
    if (index <= 0 || index == pages->count() - 1) return;
    if (editor_ != nullptr && editor_->isVisible()) return;
    OpenEditor(QStringLiteral("修改 [") + pages->tabText(index) + QStringLiteral("] 页面"),
               pages->currentWidget());
}

void TTransmitArea::N21ChildClick(QAction* item) {
    const int tag = item->data().toInt();
    QTabWidget* pages = ctx_.cxPageControl1;
    pages->setCurrentIndex(tag + 1);
    if (pages->count() == tag + 2) {
        cxPageControl1Click();
    } else {
        cxPageControl1DblClick();
    }
}
