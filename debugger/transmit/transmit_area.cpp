#include "transmit_area.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QValidator>
#include <stdexcept>

#include "application.h"
#include "data_types.h"
#include "edittxfrm.h"
#include "message_box.h"
#include "page_tabs.h"
#include "port_error.h"
#include "rt_can.h"
#include "signal_databases.h"
#include "tx_columns.h"
#include "tx_signal_page.h"
#include "tx_statements.h"
#include "tx_table.h"

namespace {

const QString kWarning = QStringLiteral("警告");
const QString kEmptyTableText = QStringLiteral("请点击左下角\"+\"号添加数据");
const QString kAddTabName = QStringLiteral("TxNew");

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

// The walk's view of a page made from a database message: one row, sent without delay, that is
// the message's frame encoded from the values the page shows at that moment.
class TSignalSendPage : public TSendPage {
public:
    TSignalSendPage(TTransmitArea& area, TSendControl& record) : area_(area), record_(record) {}

    int RowCount() const override { return 1; }
    bool RowChecked(int) const override { return true; }
    QString RowDelay(int) const override { return QStringLiteral("0"); }
    int& RemainingTicks(int) override { return record_.SignalTicks; }
    bool SendRow(int) override {
        const bool written = area_.SendSignalPage(record_);
        if (!written) area_.StopAfterFailedWrite(record_);
        return written;
    }

private:
    TTransmitArea& area_;
    TSendControl& record_;
};

std::unique_ptr<TSendPage> SendPageOf(TTransmitArea& area, TSendControl& record, bool basic) {
    if (record.SignalView != nullptr) return std::make_unique<TSignalSendPage>(area, record);
    return std::make_unique<TGridSendPage>(area, record, basic);
}

bool HasTable(const TSendControl* record) {
    return record != nullptr && (record->Grid != nullptr || record->SignalView != nullptr);
}

}  // namespace

TTransmitArea::TTransmitArea(TTransmitHost host, QWidget* place, QMenu* pagesMenu, QObject* parent)
    : QObject(parent), host_(std::move(host)), pageStore_(*host_.Store), rowsStore_(*host_.Store) {
    auto* pages = new QTabWidget(place);
    pages->setObjectName(QStringLiteral("cxPageControl1"));
    if (place->layout() != nullptr) place->layout()->addWidget(pages);
    auto* basic = new QWidget;
    basic->setObjectName(QStringLiteral("cxTabSheet1"));
    auto* layout = new QHBoxLayout(basic);
    layout->setContentsMargins(0, 0, 0, 0);
    pages->addTab(basic, QStringLiteral("基本数据发送"));
    BuildBasicPage(basic);

    tabs_ = new TPageTabs(pages, pagesMenu, kAddTabName, host_.Window);
    tabs_->MakeEditor = [this](int index) -> QDialog* { return MakeEditor(index); };
    AddTxPageGrid(tabs_->AddTab(), -1, true);

    // A database imported since the page was last shown may hold its message.
    connect(tabs_, &TPageTabs::Changed, this, [this](int index) {
        if (index > 0 && index < static_cast<int>(pages_.size())) BindSignalPage(index);
    });
    // The pages let go of messages of a list that changed: they find them again at once.
    if (host_.Databases != nullptr)
        connect(host_.Databases, &TSignalDatabases::Changed, this, &TTransmitArea::FollowDatabases);
    pages->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    korvex::ui::ConnectHandler(
        pages->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu menu;
            QAction* fresh = menu.addAction(QStringLiteral("新建"));
            QAction* fromMessage = menu.addAction(QStringLiteral("从数据库报文新建…"));
            fromMessage->setEnabled(host_.Databases != nullptr);
            QAction* chosen = menu.exec(PageControl()->tabBar()->mapToGlobal(at));
            if (chosen == fresh) N21ChildClick(tabs_->Menu()->actions().first());
            if (chosen == fromMessage) NewSignalPageClick();
        });
}

TTransmitArea::~TTransmitArea() = default;

QTabWidget* TTransmitArea::PageControl() const { return tabs_->Tabs(); }

TEditTxForm* TTransmitArea::EditTxForm() const {
    return qobject_cast<TEditTxForm*>(tabs_->Editor());
}

void TTransmitArea::BuildBasicPage(QWidget* tab) {
    basicGrid_ = new TTxGrid(QStringLiteral("cxGrid1TableView1"), tab);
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
    static_cast<QBoxLayout*>(tab->layout())->insertWidget(0, basicGrid_, 1);
    WireGrid(basicGrid_);
    sendControls_.push_back(BuildSendControl(tab, TSendControlKind::Basic, portOpen_));
    sendControls_.back()->Grid = basicGrid_;
    WireRecord(sendControls_.back().get());
    pages_.emplace_back();
}

void TTransmitArea::WireRecord(TSendControl* record) {
    // Handlers find the record by the control that fired: a deleted page's entry is empty.
    const auto find = [this](QObject* control) -> TSendControl* {
        for (const auto& r : sendControls_) {
            if (r && (r->SendButton == control || r->AutoSendCheckBox == control ||
                      r->Timer == control)) {
                return r.get();
            }
        }
        return nullptr;
    };
    using korvex::ui::ConnectHandler;
    QPushButton* button = record->SendButton;
    QCheckBox* check = record->AutoSendCheckBox;
    QTimer* timer = record->Timer;
    ConnectHandler(button, &QPushButton::clicked, this,
                   [this, find, button] { cxButtonSendDefaultClick(find(button)); });
    ConnectHandler(check, &QCheckBox::clicked, this,
                   [this, find, check] { cxCheckBoxAutoSendDefaultClick(find(check)); });
    ConnectHandler(timer, &QTimer::timeout, this,
                   [this, find, timer] { AutoSendTimerDefaultTimer(find(timer)); });
    QLineEdit* interval = record->IntervalEdit;
    ConnectHandler(interval, &QLineEdit::editingFinished, this, [this, interval] {
        for (size_t i = 0; i < sendControls_.size(); ++i) {
            if (!sendControls_[i] || sendControls_[i]->IntervalEdit != interval) continue;
            const int pageId = i == 0 ? stmt::kBasicPageId : pages_[i].ID;
            try {
                pageStore_.SaveSendInterval(pageId, interval->text());
            } catch (const std::exception& error) {
                korvex::ui::ShowError(error);
            }
            return;
        }
    });
}

void TTransmitArea::ShowKeptInterval(TSendControl& record, const QString& interval) {
    // Whatever the store holds, the edit shows only what it would have let the user type.
    int at = 0;
    QString text = interval;
    if (!text.isEmpty() &&
        record.IntervalEdit->validator()->validate(text, at) == QValidator::Acceptable) {
        record.IntervalEdit->setText(text);
    }
}

void TTransmitArea::WireGrid(TTxGrid* grid) {
    korvex::ui::ConnectHandler(grid->Model(), &TTxTableModel::RowPosted, this,
                               [this, grid] { cxGrid1TableViewDataControllerAfterPost(grid); });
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
    korvex::ui::ConnectHandler(grid->View(), &TTxTableView::EnterPressed, this,
                               &TTransmitArea::cxGrid1TableView1KeyPress);
}

TTxGrid* TTransmitArea::GridOf(QWidget* tab) const {
    if (tab == nullptr) return nullptr;
    return tab->findChild<TTxGrid*>(QString(), Qt::FindDirectChildrenOnly);
}

void TTransmitArea::LoadTxPages() {
    sendControls_.resize(1);
    pages_.resize(1);
    tabs_->Clear();
    rowsStore_.LoadDefaultRecords(*basicGrid_->Model());
    ShowKeptInterval(*sendControls_.front(), pageStore_.BasicSendInterval());
    for (const TTxPage& page : pageStore_.LoadPages()) {
        QWidget* tab = NewPageTab(page);
        tabs_->AddPage(tab, page.Name);
        if (!page.FromMessage()) rowsStore_.LoadTxPageRecords(page.ID, *GridOf(tab)->Model());
    }
}

QWidget* TTransmitArea::NewPageTab(const TTxPage& page) {
    if (page.FromMessage()) return NewSignalPageTab(page);
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("Tx") + page.Name);
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    TTxGrid* grid = AddTxPageGrid(tab, page.ID, false);
    RenderPage(grid, page);
    sendControls_.push_back(BuildSendControl(tab, TSendControlKind::Page, portOpen_));
    sendControls_.back()->Grid = grid;
    ShowKeptInterval(*sendControls_.back(), page.SendInterval);
    WireRecord(sendControls_.back().get());
    pages_.push_back(page);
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

void TTransmitArea::RenderPage(TTxGrid* grid, const TTxPage& page) {
    grid->Model()->PageId = page.ID;
    grid->Model()->DefaultMsgId = page.MsgID;
    grid->SetColumns(PageColumns(page.Groups));
    // The columns share the table's width; the user does not size them.
    grid->View()->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

TEditTxForm* TTransmitArea::MakeEditor(int index) {
    const bool adding = index == tabs_->AddTabIndex();
    QStringList taken;
    for (int i = 0; i < tabs_->AddTabIndex(); ++i) taken << PageControl()->tabText(i);
    auto* editor = new TEditTxForm(adding ? TTxPage{} : Page(index), taken, host_.Window);
    editor->Apply = [this, index](const TTxPage& page) { ApplyPage(index, page); };
    editor->Delete = [this, index] { DeletePage(index); };
    return editor;
}

void TTransmitArea::ApplyPage(int index, const TTxPage& edited) {
    TTxPage changed = edited;
    // The values typed since the editor opened are the page's.
    if (TSignalPageView* view = SignalViewOf(PageControl()->widget(index))) {
        changed.SignalValues = view->Model()->Values();
        changed.SignalGenerators = view->Model()->Generators();
    }
    const TTxPage page = pageStore_.SavePage(changed);
    if (edited.ID == -1) {
        // The user is on the new page now.
        PageControl()->setCurrentIndex(tabs_->AddPage(NewPageTab(page), page.Name));
        return;
    }
    pages_[static_cast<size_t>(index)] = page;
    QWidget* tab = PageControl()->widget(index);
    PageControl()->setTabText(index, page.Name);
    if (page.FromMessage()) return;
    tab->setObjectName(QStringLiteral("Tx") + page.Name);
    TTxGrid* grid = GridOf(tab);
    grid->Rename(tab->objectName() + QStringLiteral("TableView"));
    RenderPage(grid, page);
}

void TTransmitArea::DeletePage(int index) {
    pageStore_.DeletePage(Page(index).ID);
    // Deleted pages keep their tabs; their names are freed for pages made later.
    const QString prefix = QStringLiteral("TXDELETEDPAGE%1").arg(tabs_->HiddenCount());
    if (auto& record = sendControls_[static_cast<size_t>(index)]) {
        record->Timer->stop();
        record->Engine.Stop();
        RenameSendControl(*record, prefix);
        record.reset();
    }
    QWidget* tab = PageControl()->widget(index);
    tab->setObjectName(prefix);
    if (TTxGrid* grid = GridOf(tab)) grid->Rename(prefix + QStringLiteral("TableView"));
    PageControl()->setTabText(index, prefix);
    tabs_->HidePage(index);
}

void TTransmitArea::FollowPortState(bool open) {
    portOpen_ = open;
    for (const auto& record : sendControls_) {
        if (!record) continue;
        record->SendButton->setEnabled(open);
        record->AutoSendCheckBox->setEnabled(open);
    }
    failedPages_.clear();
    failureCause_.clear();
}

void TTransmitArea::ReportOnce(TSendControl& record, const QString& error) {
    if (record.ErrorReported) return;
    record.ErrorReported = true;
    korvex::ui::ShowError(std::runtime_error(error.toStdString()));
}

void TTransmitArea::cxButtonSendDefaultClick(TSendControl* record) {
    if (!HasTable(record)) return;
    const auto page = SendPageOf(*this, *record, record->Grid == basicGrid_);
    const QString error = record->Engine.Start(*page);
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    record->ErrorReported = false;
    record->Timer->setTimerType(Qt::PreciseTimer);
    record->Timer->setInterval(1);
    record->Clock.Start(MonotonicUs());
    record->Timer->start();
}

void TTransmitArea::cxCheckBoxAutoSendDefaultClick(TSendControl* record) {
    if (!HasTable(record)) return;
    const auto page = SendPageOf(*this, *record, record->Grid == basicGrid_);
    const QString error = record->Engine.SwitchAutoSend(
        *page, record->AutoSendCheckBox->isChecked(), record->IntervalEdit->text());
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
    if (!HasTable(record) || record->InTick) return;
    record->InTick = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{record->InTick};
    const auto page = SendPageOf(*this, *record, record->Grid == basicGrid_);
    const QString error =
        RunTimerEvent(record->Engine, record->Clock, *page, MonotonicUs(),
                      record->AutoSendCheckBox->isChecked(), record->IntervalEdit->text());
    if (!error.isEmpty()) ReportOnce(*record, error);
    if (!record->Engine.Running()) record->Timer->stop();
}

void TTransmitArea::cxGrid1TableView1KeyPress() {
    QWidget* active = PageControl()->currentWidget();
    for (const auto& record : sendControls_) {
        if (!record || record->Page != active) continue;
        if (record->SendButton->isEnabled()) cxButtonSendDefaultClick(record.get());
        return;
    }
}

void TTransmitArea::cxGrid1TableViewDataControllerAfterPost(TTxGrid* grid) {
    rowsStore_.RewriteTxRecords(*grid->Model());
}

void TTransmitArea::cxGrid1TableView1DataControllerBeforeDelete(TTxGrid* grid, int row) {
    rowsStore_.DeleteTxRecord(*grid->Model(), row);
}

void TTransmitArea::cxPageControl1Click() { tabs_->Click(); }

void TTransmitArea::cxPageControl1DblClick() { tabs_->DblClick(); }

void TTransmitArea::N21ChildClick(QAction* item) { tabs_->MenuItemClick(item); }

bool TTransmitArea::SendBasicRow(int row) {
    using namespace basic_column;
    const TTxTableModel& table = *basicGrid_->Model();
    if (table.Cell(row, kMsgID).isEmpty()) {
        basicGrid_->View()->setCurrentIndex(table.index(row, kMsgID));
        korvex::ui::ShowMessage(host_.Window, kWarning, QStringLiteral("ID不能为空"),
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
    if (msg.Typ == 1 && host_.CountRemoteSent) host_.CountRemoteSent();
    return Write(msg);
}

bool TTransmitArea::SendPageRow(TSendControl& record, int row) {
    const TTxTableModel& table = *record.Grid->Model();
    if (table.Cell(row, TTxTableModel::kMsgIdColumn).isEmpty()) {
        record.Grid->View()->setCurrentIndex(table.index(row, TTxTableModel::kMsgIdColumn));
        korvex::ui::ShowMessage(host_.Window, kWarning, QStringLiteral("ID不能为空"),
                                QMessageBox::Information);
        return true;
    }
    const QList<TDataGroup>& groups = Page(PageControl()->indexOf(record.Page)).Groups;
    QStringList values;
    for (qsizetype j = 0; j < groups.size(); ++j) values << table.Cell(row, 3 + int(j));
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
    if (remote && host_.CountRemoteSent) host_.CountRemoteSent();
    return Write(msg);
}

bool TTransmitArea::Write(const CAN_msg& msg) {
    // A port the user closed takes nothing and says nothing; sending resumes when it opens again.
    return host_.Link->Send(&msg, -1) == kLinkSuccess || !host_.Link->IsOpen();
}

void TTransmitArea::StopAfterFailedWrite(TSendControl& record) {
    // The walk has stopped the page; its periodic box follows, so that it says what runs.
    record.AutoSendCheckBox->setChecked(false);
    const QString name = PageControl()->tabText(PageControl()->indexOf(record.Page));
    if (!failedPages_.contains(name)) failedPages_ << name;
    failureCause_ = QString::fromStdString(korvex::DescribePortError(host_.Link->LastError()));
}

QString TTransmitArea::SendFailureText() const {
    if (failedPages_.isEmpty()) return {};
    return QStringLiteral("串口写入失败，已停止发送：%1")
        .arg(failedPages_.join(QStringLiteral("、")));
}

TSignalPageView* TTransmitArea::SignalViewOf(QWidget* tab) const {
    if (tab == nullptr) return nullptr;
    return tab->findChild<TSignalPageView*>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget* TTransmitArea::NewSignalPageTab(const TTxPage& page) {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("Tx") + page.Name);
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TSignalPageView(tab->objectName(), tab);
    layout->addWidget(view, 1);
    view->Model()->Show(nullptr, page.SignalValues, nullptr, page.SignalGenerators);
    sendControls_.push_back(BuildSendControl(tab, TSendControlKind::Page, portOpen_));
    TSendControl* record = sendControls_.back().get();
    record->SignalView = view;
    // The message fixes the frame: a data frame of its format.
    record->FormatComboBox->setCurrentText(page.SignalExtended ? kExtendedFrame : kStandardFrame);
    record->TypeComboBox->setCurrentText(kDataFrame);
    record->FormatComboBox->setEnabled(false);
    record->TypeComboBox->setEnabled(false);
    ShowKeptInterval(*record, page.SendInterval);
    WireRecord(record);
    pages_.push_back(page);
    connect(view->Model(), &TSignalPageModel::ValuesChanged, this,
            [this, tab] { SaveSignalValues(tab); });
    connect(view->Model(), &TSignalPageModel::GeneratorsChanged, this,
            [this, tab] { SaveSignalGenerators(tab); });
    BindSignalPage(static_cast<int>(pages_.size()) - 1);
    return tab;
}

void TTransmitArea::SaveSignalValues(QWidget* tab) {
    SaveFromSignalPage(tab, [this](TTxPage& page, const TSignalPageModel& model) {
        page.SignalValues = model.Values();
        pageStore_.SaveSignalValues(page.ID, page.SignalValues);
    });
}

void TTransmitArea::SaveSignalGenerators(QWidget* tab) {
    SaveFromSignalPage(tab, [this](TTxPage& page, const TSignalPageModel& model) {
        page.SignalGenerators = model.Generators();
        pageStore_.SaveSignalGenerators(page.ID, page.SignalGenerators);
    });
}

void TTransmitArea::SaveFromSignalPage(
    QWidget* tab, const std::function<void(TTxPage&, const TSignalPageModel&)>& save) {
    const int index = PageControl()->indexOf(tab);
    TSignalPageView* view = SignalViewOf(tab);
    if (index < 0 || view == nullptr) return;
    // Called from the table's edits: a refusing store is said here, the edit stays on screen.
    try {
        save(pages_[static_cast<size_t>(index)], *view->Model());
    } catch (const std::exception& error) {
        korvex::ui::ShowError(error);
    }
}

void TTransmitArea::BindSignalPage(int index) {
    TTxPage& page = pages_[static_cast<size_t>(index)];
    const TSendControl* record = sendControls_[static_cast<size_t>(index)].get();
    if (record == nullptr || record->SignalView == nullptr) return;
    const QString successor =
        host_.Databases ? host_.Databases->Successor(page.SignalDatabase) : page.SignalDatabase;
    if (successor != page.SignalDatabase) {
        // Its file was replaced by an updated copy: the page goes with the copy from now on.
        page.SignalDatabase = successor;
        try {
            pageStore_.SaveSignalDatabase(page);
        } catch (const std::exception& error) {
            korvex::ui::ShowError(error);
        }
    }
    TSignalPageView* view = record->SignalView;
    const uint64_t generation = host_.Databases ? host_.Databases->Generation() : 0;
    if (view->BoundGeneration == generation) return;
    view->BoundGeneration = generation;
    const korvex::dbc::Message* message = nullptr;
    QString missing = QStringLiteral("数据库 %1 未加载：报文 %2 不能发送")
                          .arg(page.SignalDatabase, page.SignalMessage);
    if (host_.Databases != nullptr) {
        for (const auto& database : host_.Databases->List()) {
            if (database->FilePath != page.SignalDatabase || !database->Loaded) continue;
            message = database->Database.FindByName(page.SignalMessage.toStdString());
            if (message == nullptr || message->extended != page.SignalExtended ||
                message->size > 8) {
                message = nullptr;
                missing = QStringLiteral("数据库 %1 中没有可发送的报文 %2")
                              .arg(page.SignalDatabase, page.SignalMessage);
            }
            break;
        }
    }
    TSignalValues values = view->Model()->Values();
    view->Model()->Show(message, values, host_.Databases, view->Model()->Generators());
    view->Refresh(missing);
}

void TTransmitArea::FollowDatabases() {
    for (int index = 1; index < static_cast<int>(pages_.size()); ++index) BindSignalPage(index);
}

QString TTransmitArea::UniquePageName(const QString& wanted) const {
    QStringList taken;
    for (int i = 0; i < tabs_->AddTabIndex(); ++i) taken << PageControl()->tabText(i);
    // "New" is the add tab's own name.
    taken << QStringLiteral("New");
    QString name = wanted;
    for (int n = 2; taken.contains(name); ++n) name = wanted + QStringLiteral("_%1").arg(n);
    return name;
}

void TTransmitArea::NewSignalPageClick() {
    if (host_.Databases == nullptr || host_.Databases->IsEmpty()) {
        korvex::ui::ShowMessage(
            host_.Window, kWarning,
            QStringLiteral("没有已加载的数据库：请先用“文件 → 导入数据库…”导入"),
            QMessageBox::Information);
        return;
    }
    auto* picker = new TSignalMessagePicker(*host_.Databases, host_.Window);
    const uint64_t generation = host_.Databases->Generation();
    korvex::ui::ConnectHandler(picker, &QDialog::accepted, this, [this, picker, generation] {
        // The list the picker points into may have changed while it was open.
        if (host_.Databases->Generation() != generation || picker->Chosen() == nullptr) return;
        AddSignalPage(picker->ChosenDatabase(), *picker->Chosen());
    });
    ShowEditorDialog(picker, host_.Window);
}

int TTransmitArea::AddSignalPage(const QString& database, const korvex::dbc::Message& message) {
    TTxPage page;
    page.Name = UniquePageName(QString::fromStdString(message.name));
    page.MsgID = QString::number(message.id, 16).toUpper();
    page.SignalDatabase = database;
    page.SignalMessage = QString::fromStdString(message.name);
    page.SignalExtended = message.extended;
    TSignalPageModel start;
    start.Show(&message, {});
    page.SignalValues = start.Values();
    // The page starts at the message's cycle time, then keeps what the user sets.
    if (message.cycleTimeMs > 0) page.SendInterval = QString::number(message.cycleTimeMs);
    page = pageStore_.SavePage(page);
    const int index = tabs_->AddPage(NewPageTab(page), page.Name);
    PageControl()->setCurrentIndex(index);
    return index;
}

bool TTransmitArea::SendSignalPage(TSendControl& record) {
    const int index = PageControl()->indexOf(record.Page);
    BindSignalPage(index);
    const TTxPage& page = Page(index);
    std::vector<uint8_t> data;
    QString why;
    if (!record.SignalView->Model()->Encode(&data, &why)) {
        // Nothing is sent rather than a frame the table does not show; the walk goes on.
        ReportOnce(record, QStringLiteral("%1 未发送：%2").arg(page.Name, why));
        return true;
    }
    const korvex::dbc::Message& message = *record.SignalView->Model()->Message();
    CAN_msg msg{};
    msg.ID = message.id;
    msg.Fmt = message.extended ? 1 : 0;
    msg.Typ = 0;
    msg.Len = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), msg.Data);
    if (!Write(msg)) return false;
    // Counters and ramps move on only with a frame that went out.
    if (host_.Link->IsOpen()) {
        record.SignalView->Model()->Sent(data);
        record.SignalView->Refresh({});
    }
    return true;
}
