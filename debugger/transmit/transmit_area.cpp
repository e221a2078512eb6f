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

// The sending thread's writer: a port the user closed takes nothing and says nothing; sending
// resumes when it opens again.
TWriteResult WriteTo(korvex::CanLink& link, const CAN_msg& msg, QString* cause) {
    if (link.Send(&msg, -1) == kLinkSuccess) return TWriteResult::Written;
    if (!link.IsOpen()) return TWriteResult::PortClosed;
    *cause = QString::fromStdString(korvex::DescribePortError(link.LastError()));
    return TWriteResult::Failed;
}

bool HasTable(const TSendControl* record) {
    return record != nullptr && (record->Grid != nullptr || record->SignalView != nullptr);
}

}  // namespace

TTransmitArea::TTransmitArea(TTransmitHost host, QWidget* place, QMenu* pagesMenu, QObject* parent)
    : QObject(parent), host_(std::move(host)), pageStore_(*host_.Store), rowsStore_(*host_.Store) {
    korvex::CanLink* link = host_.Link;
    sender_ = std::make_unique<TSendThread>(
        [link](const CAN_msg& msg, QString* cause) { return WriteTo(*link, msg, cause); },
        [this](std::vector<TSendReport> reports) { FollowReports(std::move(reports)); });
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

TTransmitArea::~TTransmitArea() {
    // The thread stops before the pages it reports on go.
    sender_.reset();
}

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
    sendControls_.back()->PageId = stmt::kBasicPageId;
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
    FollowEdits(record);
}

void TTransmitArea::FollowEdits(TSendControl* record) {
    // Looked up again at each edit: the page may have been deleted since.
    const int pageId = record->PageId;
    const auto define = [this, pageId] {
        if (const TSendControl* edited = RecordOf(pageId)) Define(*edited);
    };
    connect(record->IntervalEdit, &QLineEdit::textChanged, this, define);
    connect(record->AutoSendCheckBox, &QCheckBox::toggled, this, define);
    if (record->FormatComboBox != nullptr) {
        connect(record->FormatComboBox, &QComboBox::currentTextChanged, this, define);
        connect(record->TypeComboBox, &QComboBox::currentTextChanged, this, define);
    }
    if (record->Grid != nullptr) {
        TTxTableModel* table = record->Grid->Model();
        connect(table, &QAbstractItemModel::dataChanged, this,
                [table, define](const QModelIndex& from, const QModelIndex& to) {
                    // The counter column is the walk's own, shown back.
                    const int counter = table->columnCount() - 1;
                    if (from.column() != counter || to.column() != counter) define();
                });
        connect(table, &QAbstractItemModel::rowsInserted, this, define);
        connect(table, &QAbstractItemModel::rowsRemoved, this, define);
        connect(table, &QAbstractItemModel::modelReset, this, define);
    }
    if (record->SignalView != nullptr) {
        TSignalPageModel* model = record->SignalView->Model();
        connect(model, &TSignalPageModel::ValuesChanged, this, define);
        connect(model, &TSignalPageModel::GeneratorsChanged, this, define);
        connect(model, &QAbstractItemModel::modelReset, this, define);
    }
    Define(*record);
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
    sendControls_.back()->PageId = page.ID;
    ShowKeptInterval(*sendControls_.back(), page.SendInterval);
    pages_.push_back(page);
    WireRecord(sendControls_.back().get());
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
        sender_->Remove(record->PageId);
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
    for (const auto& record : sendControls_) {
        if (record) ClearRefusal(*record);
    }
}

void TTransmitArea::cxButtonSendDefaultClick(TSendControl* record) {
    if (!HasTable(record)) return;
    const TSendDefinition page = Definition(*record);
    const QString error = CheckSendDefinition(page, false);
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    ClearRefusal(*record);
    sender_->Define(record->PageId, page);
    sender_->Start(record->PageId);
    record->Timer->start();
}

void TTransmitArea::cxCheckBoxAutoSendDefaultClick(TSendControl* record) {
    if (!HasTable(record)) return;
    const bool on = record->AutoSendCheckBox->isChecked();
    const TSendDefinition page = Definition(*record);
    const QString error = CheckSendDefinition(page, true);
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    if (on) ClearRefusal(*record);
    sender_->Define(record->PageId, page);
    sender_->SwitchAutoSend(record->PageId, on);
    if (on) {
        record->Timer->start();
    } else {
        record->Timer->stop();
    }
}

void TTransmitArea::AutoSendTimerDefaultTimer(TSendControl* record) {
    if (record == nullptr || record->Grid == nullptr) return;
    // The counters the thread reported are in the table already; this shows them.
    TTxTableModel* table = record->Grid->Model();
    const int counter = table->columnCount() - 1;
    if (table->rowCount() > 0)
        emit table->dataChanged(table->index(0, counter),
                                table->index(table->rowCount() - 1, counter));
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

TSendDefinition TTransmitArea::Definition(const TSendControl& record) const {
    TSendDefinition page;
    page.AutoSend = record.AutoSendCheckBox->isChecked();
    page.Interval = record.IntervalEdit->text();
    if (record.SignalView != nullptr) {
        page.Signal = record.SignalView->Model()->Frame().Detached();
        return page;
    }
    const TTxTableModel& table = *record.Grid->Model();
    const bool basic = record.Grid == basicGrid_;
    const auto defined = std::find_if(pages_.begin(), pages_.end(),
                                      [&](const TTxPage& p) { return p.ID == record.PageId; });
    const QList<TDataGroup> groups =
        basic || defined == pages_.end() ? QList<TDataGroup>{} : defined->Groups;
    // Each basic row has its own format and type; a structured page has one for all its rows.
    const bool extended = !basic && record.FormatComboBox->currentText() != kStandardFrame;
    const bool remote = !basic && record.TypeComboBox->currentText() != kDataFrame;
    const int idColumn = basic ? int(basic_column::kMsgID) : TTxTableModel::kMsgIdColumn;
    for (int row = 0; row < table.rowCount(); ++row) {
        TSendRow sent;
        const QString checked = table.Cell(row, TTxTableModel::kCheckColumn);
        sent.Checked = !checked.isEmpty() && checked != QLatin1String("0");
        sent.Delay = table.Cell(row, table.columnCount() - 2);
        if (table.Cell(row, idColumn).isEmpty()) {
            sent.Refusal = QStringLiteral("ID不能为空");
        } else if (basic) {
            using namespace basic_column;
            TBasicRowCells cells;
            cells.ID = table.Cell(row, kMsgID);
            cells.Len = table.Cell(row, kLen);
            for (int k = 0; k < 8; ++k) cells.Data[k] = table.Cell(row, kData0 + k);
            cells.Format = table.Cell(row, kFormat);
            cells.Type = table.Cell(row, kType);
            sent.Frame = BasicRowToMsg(cells);
        } else {
            QStringList values;
            for (qsizetype j = 0; j < groups.size(); ++j) values << table.Cell(row, 3 + int(j));
            QString bad;
            if (!PageRowToMsg(table.Cell(row, TTxTableModel::kMsgIdColumn), values, groups,
                              extended, remote, &sent.Frame, &bad)) {
                sent.Refusal = QStringLiteral("'%1' is not a valid number").arg(bad);
            }
        }
        page.Rows.push_back(std::move(sent));
    }
    return page;
}

void TTransmitArea::Define(const TSendControl& record) {
    sender_->Define(record.PageId, Definition(record));
}

bool TTransmitArea::Running(const TSendControl& record) const { return record.Timer->isActive(); }

TSendControl* TTransmitArea::RecordOf(int pageId) const {
    for (const auto& record : sendControls_) {
        if (record && record->PageId == pageId) return record.get();
    }
    return nullptr;
}

QString TTransmitArea::TabText(const TSendControl& record) const {
    return PageControl()->tabText(PageControl()->indexOf(record.Page));
}

void TTransmitArea::FollowReports(std::vector<TSendReport> reports) {
    for (TSendReport& report : reports) {
        TSendControl* record = RecordOf(report.PageId);
        if (record == nullptr) continue;
        record->MissedPeriods = report.MissedPeriods;
        if (record->Grid != nullptr) {
            TTxTableModel& table = *record->Grid->Model();
            for (int row = 0; row < table.rowCount(); ++row) {
                if (static_cast<size_t>(row) < report.Remaining.size())
                    table.RemainingTicks(row) = report.Remaining[static_cast<size_t>(row)];
            }
        }
        if (report.SignalState) {
            record->SignalView->Model()->Sent(*report.SignalState, report.SignalData);
            record->SignalView->Refresh({});
        }
        if (host_.CountRemoteSent) {
            for (int64_t i = 0; i < report.RemoteSent; ++i) host_.CountRemoteSent();
        }
        if (!report.Refusal.isEmpty()) Refuse(*record, report.Refusal);
        if (report.WriteFailed) StopAfterFailedWrite(*record, report.Cause);
        if (report.Running && !record->Timer->isActive()) record->Timer->start();
        if (!report.Running && record->Timer->isActive()) {
            record->Timer->stop();
            AutoSendTimerDefaultTimer(record);
        }
    }
}

void TTransmitArea::StopAfterFailedWrite(TSendControl& record, const QString& cause) {
    // The walk has stopped the page; its periodic box follows, so that it says what runs.
    record.AutoSendCheckBox->setChecked(false);
    const QString name = TabText(record);
    if (!failedPages_.contains(name)) failedPages_ << name;
    failureCause_ = cause;
    PageControl()->setTabToolTip(PageControl()->indexOf(record.Page),
                                 SendFailureText() + QLatin1Char('\n') + cause);
}

void TTransmitArea::Refuse(TSendControl& record, const QString& why) {
    record.Refusal = why;
    if (record.SignalView != nullptr) record.SignalView->Refresh(why);
    PageControl()->setTabToolTip(PageControl()->indexOf(record.Page),
                                 QStringLiteral("%1 未发送：%2").arg(TabText(record), why));
}

void TTransmitArea::ClearRefusal(TSendControl& record) {
    record.Refusal.clear();
    PageControl()->setTabToolTip(PageControl()->indexOf(record.Page), QString());
}

QString TTransmitArea::SendFailureText() const {
    if (!failedPages_.isEmpty()) {
        return QStringLiteral("串口写入失败，已停止发送：%1")
            .arg(failedPages_.join(QStringLiteral("、")));
    }
    for (const auto& record : sendControls_) {
        if (record && !record->Refusal.isEmpty())
            return QStringLiteral("%1 未发送：%2").arg(TabText(*record), record->Refusal);
    }
    return {};
}

QString TTransmitArea::SendFailureCause() const {
    if (!failedPages_.isEmpty()) return failureCause_;
    for (const auto& record : sendControls_) {
        if (record && !record->Refusal.isEmpty()) return record->Refusal;
    }
    return {};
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
    record->PageId = page.ID;
    // The message fixes the frame: a data frame of its format.
    record->FormatComboBox->setCurrentText(page.SignalExtended ? kExtendedFrame : kStandardFrame);
    record->TypeComboBox->setCurrentText(kDataFrame);
    record->FormatComboBox->setEnabled(false);
    record->TypeComboBox->setEnabled(false);
    ShowKeptInterval(*record, page.SendInterval);
    pages_.push_back(page);
    WireRecord(record);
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
