/*
 * Runs the transmit area: a basic page of free-form frame rows at tab 0, structured pages and
 * pages built from a database message on further tabs, and one sending thread that sends them all.
 * Each page lives in pages_ under its ID, and every edit of its table, send controls or signal
 * values rebuilds its send definition and hands it to the thread through Define. The send and
 * periodic controls check that definition and then start or switch the thread's walk for the page.
 * The thread reports back through FollowReports, which shows remaining ticks, counters and signal
 * state, marks refused pages and stops pages whose write failed. Handlers look a page up by ID on
 * each call, because a page may be deleted while its widgets still fire.
 */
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
    // Success is checked first; only a failed send asks whether the port is closed, so a closed
    // port gives PortClosed with no cause, and any other failure gives Failed with the port's last
    // error as text.
    if (link.Send(&msg, -1) == kLinkSuccess) return TWriteResult::Written;
    if (!link.IsOpen()) return TWriteResult::PortClosed;
    *cause = QString::fromStdString(korvex::DescribePortError(link.LastError()));
    return TWriteResult::Failed;
}

}  // namespace

TTransmitArea::TTransmitArea(TTransmitHost host, QWidget* place, QMenu* pagesMenu, QObject* parent)
    : QObject(parent), host_(std::move(host)), pageStore_(*host_.Store), rowsStore_(*host_.Store) {
    korvex::CanLink* link = host_.Link;
    // The thread must exist before BuildBasicPage, because Keep wires the page and FollowEdits
    // ends with Define, which reaches sender_. The writer holds only the link pointer; reports go
    // to FollowReports.
    sender_ = std::make_unique<TSendThread>(
        [link](const CAN_msg& msg, QString* cause) { return WriteTo(*link, msg, cause); },
        [this](std::vector<TSendReport> reports) { FollowReports(std::move(reports)); });
    // The tab widget is put into place's layout only when place has one; otherwise it is just a
    // child of place.
    auto* pages = new QTabWidget(place);
    pages->setObjectName(QStringLiteral("cxPageControl1"));
    if (place->layout() != nullptr) place->layout()->addWidget(pages);
    auto* basic = new QWidget;
    basic->setObjectName(QStringLiteral("cxTabSheet1"));
    auto* layout = new QHBoxLayout(basic);
    layout->setContentsMargins(0, 0, 0, 0);
    // The basic page is tab 0, and PageAt relies on that: index 0 always maps to basic_.
    pages->addTab(basic, QStringLiteral("基本数据发送"));
    BuildBasicPage(basic);

    // TPageTabs takes over the tabs after the basic one, along with the add tab named by
    // kAddTabName.
    tabs_ = new TPageTabs(pages, pagesMenu, kAddTabName, host_.Window);
    tabs_->MakeEditor = [this](int index) -> QDialog* { return MakeEditor(index); };
    // Page ID -1 marks the add tab's grid: it gets no send controls and is never kept in pages_.
    addGrid_ = AddTxPageGrid(tabs_->AddTab(), -1, true);

    // A database imported since the page was last shown may hold its message.
    connect(tabs_, &TPageTabs::Changed, this, [this](int index) {
        if (TTransmitPage* page = PageAt(index)) BindSignalPage(*page);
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
            // The action stays visible without databases but cannot be chosen.
            fromMessage->setEnabled(host_.Databases != nullptr);
            QAction* chosen = menu.exec(PageControl()->tabBar()->mapToGlobal(at));
            // "New" goes through the same path as the pages menu's first item.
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

TTransmitPage* TTransmitArea::PageOf(int pageId) const {
    const auto found = pages_.find(pageId);
    return found == pages_.end() ? nullptr : found->second.get();
}

TTransmitPage* TTransmitArea::PageAt(int index) const {
    // Any other index goes through tabs_ to a page ID; the add tab, a hidden deleted tab or an
    // unknown index gives null.
    if (index == 0) return basic_;
    const std::optional<int> id = tabs_->PageIdAt(index);
    return id ? PageOf(*id) : nullptr;
}

// The reference is taken before the move empties page. A page whose ID is already kept replaces
// the earlier entry.
TTransmitPage& TTransmitArea::Keep(std::unique_ptr<TTransmitPage> page) {
    TTransmitPage& kept = *page;
    pages_[page->Id()] = std::move(page);
    // Wiring comes after the insert, so the handlers' PageOf lookups find the page from the first
    // signal on.
    WirePage(kept);
    return kept;
}

void TTransmitArea::BuildBasicPage(QWidget* tab) {
    auto page = std::make_unique<TTransmitPage>();
    page->Definition.ID = stmt::kBasicPageId;
    page->Tab = tab;
    auto* grid = new TTxGrid(QStringLiteral("cxGrid1TableView1"), tab);
    grid->View()->EmptyText = kEmptyTableText;
    grid->SetColumns(BasicColumns());
    // Only the first data column is kept at a fixed width; the others keep the grid's sizing.
    grid->View()->horizontalHeader()->setSectionResizeMode(basic_column::kData0,
                                                           QHeaderView::Fixed);
    grid->Model()->PageId = stmt::kBasicPageId;
    // A new basic row starts unchecked, as an extended data frame with no delay.
    grid->Model()->NewRecord = [](TTxTableModel& table, int row) {
        // cxGrid1TableView1DataControllerNewRecord
        table.SetCell(row, basic_column::kChecked, QStringLiteral("0"));
        table.SetCell(row, basic_column::kFormat, kExtendedFrame);
        table.SetCell(row, basic_column::kType, kDataFrame);
        table.SetCell(row, basic_column::kDelay, QStringLiteral("0"));
    };
    // Inserted at the layout's front with stretch 1, so the grid takes the spare width beside the
    // send controls.
    static_cast<QBoxLayout*>(tab->layout())->insertWidget(0, grid, 1);
    WireGrid(grid);
    page->Grid = grid;
    // The controls start enabled or disabled as the port currently is.
    page->Controls = BuildSendControl(tab, TSendControlKind::Basic, portOpen_);
    // basic_ points into pages_; it stays valid because LoadTxPages keeps this entry when it
    // clears the others.
    basic_ = &Keep(std::move(page));
}

void TTransmitArea::WirePage(TTransmitPage& page) {
    // Handlers find the page again by its ID: it may have been deleted since.
    const int id = page.Id();
    using korvex::ui::ConnectHandler;
    TSendControl& controls = *page.Controls;
    ConnectHandler(controls.SendButton, &QPushButton::clicked, this,
                   [this, id] { cxButtonSendDefaultClick(PageOf(id)); });
    ConnectHandler(controls.AutoSendCheckBox, &QCheckBox::clicked, this,
                   [this, id] { cxCheckBoxAutoSendDefaultClick(PageOf(id)); });
    ConnectHandler(controls.Timer, &QTimer::timeout, this,
                   [this, id] { AutoSendTimerDefaultTimer(PageOf(id)); });
    QLineEdit* interval = controls.IntervalEdit;
    ConnectHandler(interval, &QLineEdit::editingFinished, this, [this, id, interval] {
        if (PageOf(id) == nullptr) return;
        try {
            // The store gets the interval only when editing finishes; a refusing store is shown to
            // the user instead of escaping the slot.
            pageStore_.SaveSendInterval(id, interval->text());
        } catch (const std::exception& error) {
            korvex::ui::ShowError(error);
        }
    });
    FollowEdits(page);
}

void TTransmitArea::FollowEdits(TTransmitPage& page) {
    const int id = page.Id();
    // Every edit below rebuilds the whole definition from the widgets and hands it to the thread,
    // so the thread always sends what the page shows.
    const auto define = [this, id] {
        if (const TTransmitPage* edited = PageOf(id)) Define(*edited);
    };
    TSendControl& controls = *page.Controls;
    // The thread follows each keystroke of the interval, while the store gets it only on
    // editingFinished in WirePage.
    connect(controls.IntervalEdit, &QLineEdit::textChanged, this, define);
    connect(controls.AutoSendCheckBox, &QCheckBox::toggled, this, define);
    if (controls.FormatComboBox != nullptr) {
        // Extended and Remote are read once here, then kept in step with the two boxes; Definition
        // reads these fields, not the boxes.
        page.Extended = controls.FormatComboBox->currentText() != kStandardFrame;
        page.Remote = controls.TypeComboBox->currentText() != kDataFrame;
        connect(controls.FormatComboBox, &QComboBox::currentTextChanged, this,
                [this, id, define](const QString& format) {
                    if (TTransmitPage* edited = PageOf(id))
                        edited->Extended = format != kStandardFrame;
                    define();
                });
        connect(controls.TypeComboBox, &QComboBox::currentTextChanged, this,
                [this, id, define](const QString& type) {
                    if (TTransmitPage* edited = PageOf(id)) edited->Remote = type != kDataFrame;
                    define();
                });
    }
    if (page.Grid != nullptr) {
        TTxTableModel* table = page.Grid->Model();
        connect(table, &QAbstractItemModel::dataChanged, this,
                [table, define](const QModelIndex& from, const QModelIndex& to) {
                    // The counter column is the walk's own, shown back.
                    const int counter = table->columnCount() - 1;
                    // Redefines unless the change lies wholly in the last column. The dataChanged
                    // that AutoSendTimerDefaultTimer emits over that column on each tick would
                    // otherwise redefine the page on every tick.
                    if (from.column() != counter || to.column() != counter) define();
                });
        connect(table, &QAbstractItemModel::rowsInserted, this, define);
        connect(table, &QAbstractItemModel::rowsRemoved, this, define);
        connect(table, &QAbstractItemModel::modelReset, this, define);
    }
    if (page.SignalView != nullptr) {
        TSignalPageModel* model = page.SignalView->Model();
        connect(model, &TSignalPageModel::ValuesChanged, this, define);
        connect(model, &TSignalPageModel::GeneratorsChanged, this, define);
        connect(model, &QAbstractItemModel::modelReset, this, define);
    }
    // The thread gets the page's definition now, before any edit.
    Define(page);
}

void TTransmitArea::ShowKeptInterval(TTransmitPage& page, const QString& interval) {
    // Whatever the store holds, the edit shows only what it would have let the user type.
    QLineEdit* edit = page.Controls->IntervalEdit;
    int at = 0;
    QString text = interval;
    // validate may change text and moves at; an empty interval or one the validator does not fully
    // accept leaves the edit as it was.
    if (!text.isEmpty() && edit->validator()->validate(text, at) == QValidator::Acceptable)
        edit->setText(text);
}

void TTransmitArea::WireGrid(TTxGrid* grid) {
    // Each posted row rewrites the page's records in the store from the whole model.
    korvex::ui::ConnectHandler(grid->Model(), &TTxTableModel::RowPosted, this,
                               [this, grid] { cxGrid1TableViewDataControllerAfterPost(grid); });
    // Returning false tells the grid to keep the row.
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
    // Enter in any grid sends the current tab's page; see cxGrid1TableView1KeyPress.
    korvex::ui::ConnectHandler(grid->View(), &TTxTableView::EnterPressed, this,
                               &TTransmitArea::cxGrid1TableView1KeyPress);
}

TTxGrid* TTransmitArea::GridOf(QWidget* tab) const {
    // Signal pages have no grid, so their tabs give null, as do unknown tabs.
    if (tab == nullptr) return nullptr;
    if (tab == tabs_->AddTab()) return addGrid_;
    if (tab == basic_->Tab) return basic_->Grid;
    const std::optional<int> id = tabs_->PageIdOf(tab);
    const TTransmitPage* page = id ? PageOf(*id) : nullptr;
    return page != nullptr ? page->Grid : nullptr;
}

TSignalPageView* TTransmitArea::SignalViewOf(QWidget* tab) const {
    const std::optional<int> id = tab != nullptr ? tabs_->PageIdOf(tab) : std::nullopt;
    const TTransmitPage* page = id ? PageOf(*id) : nullptr;
    return page != nullptr ? page->SignalView : nullptr;
}

void TTransmitArea::LoadTxPages() {
    // Every page but the basic one leaves the thread before it is dropped, so the thread keeps
    // nothing for a page that no longer exists.
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it->second.get() == basic_) {
            ++it;
        } else {
            sender_->Remove(it->first);
            it = pages_.erase(it);
        }
    }
    tabs_->Clear();
    // The basic page keeps its widgets; only its rows and kept interval are reloaded.
    rowsStore_.LoadDefaultRecords(*basic_->Grid->Model());
    ShowKeptInterval(*basic_, pageStore_.BasicSendInterval());
    for (const TTxPage& page : pageStore_.LoadPages()) {
        tabs_->AddPage(NewPageTab(page), page.Name, page.ID);
        // NewPageTab has just kept the page under page.ID, so PageOf finds it here. Signal pages
        // have no rows to load.
        if (!page.FromMessage())
            rowsStore_.LoadTxPageRecords(page.ID, *PageOf(page.ID)->Grid->Model());
    }
}

QWidget* TTransmitArea::NewPageTab(const TTxPage& definition) {
    auto page = std::make_unique<TTransmitPage>();
    page->Definition = definition;
    auto* tab = new QWidget;
    page->Tab = tab;
    // The tab's object name, "Tx" plus the page name, is the root of its grid's and controls'
    // names.
    tab->setObjectName(QStringLiteral("Tx") + definition.Name);
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    // A page made from a message gets a signal view in place of a grid.
    if (definition.FromMessage()) return NewSignalPageTab(std::move(page));
    page->Grid = AddTxPageGrid(tab, definition.ID, false);
    // Columns come before the controls, so the grid is set up when the controls' edits start
    // defining the page.
    RenderPage(page->Grid, definition);
    page->Controls = BuildSendControl(tab, TSendControlKind::Page, portOpen_);
    ShowKeptInterval(*page, definition.SendInterval);
    Keep(std::move(page));
    return tab;
}

TTxGrid* TTransmitArea::AddTxPageGrid(QWidget* tab, int pageId, bool addTab) {
    auto* grid = new TTxGrid(tab->objectName() + QStringLiteral("TableView"), tab);
    grid->Model()->PageId = pageId;
    // The add tab's grid has no navigator and shows its own hint when empty.
    grid->View()->EmptyText = addTab ? QStringLiteral("新页面") : kEmptyTableText;
    grid->ShowNavigator(!addTab);
    // A new row starts unchecked, with the page's default message ID and a delay of 0 in the
    // column before the last; the last column is the counter.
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
    // Columns follow the page's data groups, so a page with two groups gets two value columns.
    grid->SetColumns(PageColumns(page.Groups));
    // The columns share the table's width; the user does not size them.
    grid->View()->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

TEditTxForm* TTransmitArea::MakeEditor(int index) {
    // Tab names before the add tab are passed as taken, including the edited page's own name.
    const bool adding = index == tabs_->AddTabIndex();
    QStringList taken;
    for (int i = 0; i < tabs_->AddTabIndex(); ++i) taken << PageControl()->tabText(i);
    const TTransmitPage* page = adding ? nullptr : PageAt(index);
    auto* editor =
        new TEditTxForm(page != nullptr ? page->Definition : TTxPage{}, taken, host_.Window);
    // The editor acts on the tab index it was opened for.
    editor->Apply = [this, index](const TTxPage& edited) { ApplyPage(index, edited); };
    editor->Delete = [this, index] { DeletePage(index); };
    return editor;
}

void TTransmitArea::ApplyPage(int index, const TTxPage& edited) {
    TTxPage changed = edited;
    // ID -1 marks a page not yet saved; such a page has no tab to update.
    TTransmitPage* page = edited.ID == -1 ? nullptr : PageAt(index);
    // The values typed since the editor opened are the page's.
    if (page != nullptr && page->SignalView != nullptr) {
        changed.SignalValues = page->SignalView->Model()->Values();
        changed.SignalGenerators = page->SignalView->Model()->Generators();
    }
    // The copy the store returns is what the page and tab go by from here; a store that throws
    // leaves the page and tab as they were.
    const TTxPage saved = pageStore_.SavePage(changed);
    if (page == nullptr) {
        // The user is on the new page now.
        PageControl()->setCurrentIndex(tabs_->AddPage(NewPageTab(saved), saved.Name, saved.ID));
        return;
    }
    page->Definition = saved;
    PageControl()->setTabText(index, saved.Name);
    // A signal page has no grid or renamed controls to follow its name.
    if (saved.FromMessage()) return;
    page->Tab->setObjectName(QStringLiteral("Tx") + saved.Name);
    // Everything on the tab goes by the page's new name.
    RenameSendControl(*page->Controls, page->Tab->objectName());
    page->Grid->Rename(page->Tab->objectName() + QStringLiteral("TableView"));
    RenderPage(page->Grid, saved);
}

void TTransmitArea::DeletePage(int index) {
    TTransmitPage* page = PageAt(index);
    if (page == nullptr) return;
    const int id = page->Id();
    // The store goes first: if it throws, the page stays, running and shown.
    pageStore_.DeletePage(id);
    page->Controls->Timer->stop();
    // Timer and thread stop before the page is erased; handlers holding its ID then find null and
    // do nothing.
    sender_->Remove(id);
    // Its tab stays, hidden; its names are freed for pages made later.
    tabs_->DeletePage(index, QStringLiteral("TX"));
    pages_.erase(id);
}

void TTransmitArea::FollowPortState(bool open) {
    portOpen_ = open;
    // A port state change starts over: failed pages and refusals are cleared, along with their tab
    // tips.
    failedPages_.clear();
    failureCause_.clear();
    for (const auto& [id, page] : pages_) {
        page->Controls->SendButton->setEnabled(open);
        page->Controls->AutoSendCheckBox->setEnabled(open);
        ClearRefusal(*page);
    }
}

void TTransmitArea::cxButtonSendDefaultClick(TTransmitPage* page) {
    // Pages without a table and deleted pages are ignored.
    if (page == nullptr || !page->HasTable()) return;
    const TSendDefinition sent = Definition(*page);
    const QString error = CheckSendDefinition(sent, false);
    // A definition the check refuses throws before anything reaches the thread; false asks for the
    // single-send check.
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    ClearRefusal(*page);
    // Defined before starting, so the thread sends what the page shows now; the timer then shows
    // the counters as they change.
    sender_->Define(page->Id(), sent);
    sender_->Start(page->Id());
    page->Controls->Timer->start();
}

void TTransmitArea::cxCheckBoxAutoSendDefaultClick(TTransmitPage* page) {
    if (page == nullptr || !page->HasTable()) return;
    const bool on = page->Controls->AutoSendCheckBox->isChecked();
    const TSendDefinition sent = Definition(*page);
    // The check runs for periodic sending whether the box is being turned on or off.
    const QString error = CheckSendDefinition(sent, true);
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    // A refusal is cleared only when sending is turned on; turning it off keeps the last refusal
    // shown.
    if (on) ClearRefusal(*page);
    sender_->Define(page->Id(), sent);
    sender_->SwitchAutoSend(page->Id(), on);
    if (on) {
        page->Controls->Timer->start();
    } else {
        page->Controls->Timer->stop();
    }
}

void TTransmitArea::AutoSendTimerDefaultTimer(TTransmitPage* page) {
    // Signal pages have no grid and take nothing here.
    if (page == nullptr || page->Grid == nullptr) return;
    // The counters the thread reported are in the table already; this shows them.
    TTxTableModel* table = page->Grid->Model();
    const int counter = table->columnCount() - 1;
    // With an empty table there is nothing to show; otherwise the whole counter column is
    // repainted.
    if (table->rowCount() > 0)
        emit table->dataChanged(table->index(0, counter),
                                table->index(table->rowCount() - 1, counter));
}

void TTransmitArea::cxGrid1TableView1KeyPress() {
    TTransmitPage* page = PageAt(PageControl()->currentIndex());
    // Enter sends only while the page's send button is enabled, which follows the port state.
    if (page != nullptr && page->Controls->SendButton->isEnabled()) cxButtonSendDefaultClick(page);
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

TSendDefinition TTransmitArea::Definition(const TTransmitPage& record) const {
    TSendDefinition page;
    page.AutoSend = record.Controls->AutoSendCheckBox->isChecked();
    page.Interval = record.Controls->IntervalEdit->text();
    if (record.SignalView != nullptr) {
        // A signal page sends one frame, taken from its model; it has no rows.
        page.Signal = record.SignalView->Model()->Frame().Detached();
        return page;
    }
    const TTxTableModel& table = *record.Grid->Model();
    const bool basic = &record == basic_;
    const QList<TDataGroup>& groups = record.Definition.Groups;
    // Each basic row has its own format and type; a structured page has one for all its rows.
    const bool extended = record.Extended;
    const bool remote = record.Remote;
    const int idColumn = basic ? int(basic_column::kMsgID) : TTxTableModel::kMsgIdColumn;
    for (int row = 0; row < table.rowCount(); ++row) {
        TSendRow sent;
        const QString checked = table.Cell(row, TTxTableModel::kCheckColumn);
        // Anything but an empty cell or "0" counts as checked.
        sent.Checked = !checked.isEmpty() && checked != QLatin1String("0");
        // The delay is the column before last, as AddTxPageGrid's new rows set it.
        sent.Delay = table.Cell(row, table.columnCount() - 2);
        if (table.Cell(row, idColumn).isEmpty()) {
            // A row that cannot be sent is still added, with its refusal, so row indexes match the
            // table's rows, which FollowReports uses for Remaining.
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
            // Group values start at column 3: with two groups they are columns 3 and 4.
            for (qsizetype j = 0; j < groups.size(); ++j) values << table.Cell(row, 3 + int(j));
            QString bad;
            if (!PageRowToMsg(table.Cell(row, TTxTableModel::kMsgIdColumn), values, groups,
                              extended, remote, &sent.Frame, &bad)) {
                // bad names the cell text PageRowToMsg could not read.
                sent.Refusal = QStringLiteral("'%1' is not a valid number").arg(bad);
            }
        }
        page.Rows.push_back(std::move(sent));
    }
    return page;
}

void TTransmitArea::Define(const TTransmitPage& page) {
    sender_->Define(page.Id(), Definition(page));
}

QString TTransmitArea::TabText(const TTransmitPage& page) const {
    return PageControl()->tabText(PageControl()->indexOf(page.Tab));
}

void TTransmitArea::FollowReports(std::vector<TSendReport> reports) {
    for (TSendReport& report : reports) {
        // Reports for pages deleted since they were made are dropped.
        TTransmitPage* page = PageOf(report.PageId);
        if (page == nullptr) continue;
        page->MissedPeriods = report.MissedPeriods;
        if (page->Grid != nullptr) {
            TTxTableModel& table = *page->Grid->Model();
            for (int row = 0; row < table.rowCount(); ++row) {
                // Only rows present in both the table and the report are updated; rows added since
                // keep their ticks.
                if (static_cast<size_t>(row) < report.Remaining.size())
                    table.RemainingTicks(row) = report.Remaining[static_cast<size_t>(row)];
            }
        }
        if (report.SignalState && page->SignalView != nullptr) {
            page->SignalView->Model()->Sent(*report.SignalState, report.SignalData);
            page->SignalView->Refresh({});
        }
        if (host_.CountRemoteSent) {
            // The host's counter is called once for each remote frame sent.
            for (int64_t i = 0; i < report.RemoteSent; ++i) host_.CountRemoteSent();
        }
        if (!report.Refusal.isEmpty()) Refuse(*page, report.Refusal);
        if (report.WriteFailed) StopAfterFailedWrite(*page, report.Cause);
        QTimer* timer = page->Controls->Timer;
        // The timer follows the thread: it runs while the page runs, and one last refresh shows
        // the final counters after it stops.
        if (report.Running && !timer->isActive()) timer->start();
        if (!report.Running && timer->isActive()) {
            timer->stop();
            AutoSendTimerDefaultTimer(page);
        }
    }
}

void TTransmitArea::StopAfterFailedWrite(TTransmitPage& page, const QString& cause) {
    // The walk has stopped the page; its periodic box follows, so that it says what runs.
    page.Controls->AutoSendCheckBox->setChecked(false);
    const QString name = TabText(page);
    // Each failed page is listed once, by tab text; only the latest cause is kept.
    if (!failedPages_.contains(name)) failedPages_ << name;
    failureCause_ = cause;
    PageControl()->setTabToolTip(PageControl()->indexOf(page.Tab),
                                 SendFailureText() + QLatin1Char('\n') + cause);
}

void TTransmitArea::Refuse(TTransmitPage& page, const QString& why) {
    page.Refusal = why;
    // A signal page also shows the refusal in its view.
    if (page.SignalView != nullptr) page.SignalView->Refresh(why);
    PageControl()->setTabToolTip(PageControl()->indexOf(page.Tab),
                                 QStringLiteral("%1 未发送：%2").arg(TabText(page), why));
}

void TTransmitArea::ClearRefusal(TTransmitPage& page) {
    page.Refusal.clear();
    PageControl()->setTabToolTip(PageControl()->indexOf(page.Tab), QString());
}

QString TTransmitArea::SendFailureText() const {
    // Failed writes come first; otherwise the text names the first page found with a refusal, and
    // with neither it is empty.
    if (!failedPages_.isEmpty()) {
        return QStringLiteral("串口写入失败，已停止发送：%1")
            .arg(failedPages_.join(QStringLiteral("、")));
    }
    for (const auto& [id, page] : pages_) {
        if (!page->Refusal.isEmpty())
            return QStringLiteral("%1 未发送：%2").arg(TabText(*page), page->Refusal);
    }
    return {};
}

QString TTransmitArea::SendFailureCause() const {
    // Follows SendFailureText's order, so the cause matches its text.
    if (!failedPages_.isEmpty()) return failureCause_;
    for (const auto& [id, page] : pages_) {
        if (!page->Refusal.isEmpty()) return page->Refusal;
    }
    return {};
}

QWidget* TTransmitArea::NewSignalPageTab(std::unique_ptr<TTransmitPage> page) {
    const TTxPage& definition = page->Definition;
    QWidget* tab = page->Tab;
    auto* view = new TSignalPageView(tab->objectName(), tab);
    static_cast<QBoxLayout*>(tab->layout())->addWidget(view, 1);
    // Shown with no message at first: the stored values and generators are on screen until
    // BindSignalPage finds the message.
    view->Model()->Show(nullptr, definition.SignalValues, nullptr, definition.SignalGenerators);
    page->SignalView = view;
    page->Controls = BuildSendControl(tab, TSendControlKind::Page, portOpen_);
    TSendControl& controls = *page->Controls;
    // The message fixes the frame: a data frame of its format.
    controls.FormatComboBox->setCurrentText(definition.SignalExtended ? kExtendedFrame
                                                                      : kStandardFrame);
    controls.TypeComboBox->setCurrentText(kDataFrame);
    // Format and type are locked to the message's.
    controls.FormatComboBox->setEnabled(false);
    controls.TypeComboBox->setEnabled(false);
    ShowKeptInterval(*page, definition.SendInterval);
    TTransmitPage& kept = Keep(std::move(page));
    const int id = kept.Id();
    // Value and generator edits are saved at once, each into the kept definition and the store.
    connect(view->Model(), &TSignalPageModel::ValuesChanged, this, [this, id] {
        SaveFromSignalPage(id, [this](TTxPage& saved, const TSignalPageModel& model) {
            saved.SignalValues = model.Values();
            pageStore_.SaveSignalValues(saved.ID, saved.SignalValues);
        });
    });
    connect(view->Model(), &TSignalPageModel::GeneratorsChanged, this, [this, id] {
        SaveFromSignalPage(id, [this](TTxPage& saved, const TSignalPageModel& model) {
            saved.SignalGenerators = model.Generators();
            pageStore_.SaveSignalGenerators(saved.ID, saved.SignalGenerators);
        });
    });
    // Bound after Keep, so the page is in pages_ when binding saves or redefines it.
    BindSignalPage(kept);
    return tab;
}

void TTransmitArea::SaveFromSignalPage(
    int pageId, const std::function<void(TTxPage&, const TSignalPageModel&)>& save) {
    TTransmitPage* page = PageOf(pageId);
    if (page == nullptr || page->SignalView == nullptr) return;
    // Called from the table's edits: a refusing store is said here, the edit stays on screen.
    try {
        save(page->Definition, *page->SignalView->Model());
    } catch (const std::exception& error) {
        korvex::ui::ShowError(error);
    }
}

void TTransmitArea::BindSignalPage(TTransmitPage& bound) {
    if (bound.SignalView == nullptr) return;
    TTxPage& page = bound.Definition;
    const QString successor =
        host_.Databases ? host_.Databases->Successor(page.SignalDatabase) : page.SignalDatabase;
    if (successor != page.SignalDatabase) {
        // Its file was replaced by an updated copy: the page goes with the copy from now on.
        page.SignalDatabase = successor;
        try {
            // The new file is kept even when the store refuses it; the error is only shown.
            pageStore_.SaveSignalDatabase(page);
        } catch (const std::exception& error) {
            korvex::ui::ShowError(error);
        }
    }
    TSignalPageView* view = bound.SignalView;
    const uint64_t generation = host_.Databases ? host_.Databases->Generation() : 0;
    // A page already bound to this generation of the list is not bound again, though the file
    // check above runs on every call.
    if (view->BoundGeneration == generation) return;
    view->BoundGeneration = generation;
    const korvex::dbc::Message* message = nullptr;
    QString missing = QStringLiteral("数据库 %1 未加载：报文 %2 不能发送")
                          .arg(page.SignalDatabase, page.SignalMessage);
    if (host_.Databases != nullptr) {
        for (const auto& database : host_.Databases->List()) {
            // Only the first loaded database with the page's file is searched.
            if (database->FilePath != page.SignalDatabase || !database->Loaded) continue;
            message = database->Database.FindByName(page.SignalMessage.toStdString());
            // The message is taken only if it exists, has the page's format and fits in 8 bytes;
            // otherwise the page has none and missing says why.
            if (message == nullptr || message->extended != page.SignalExtended ||
                message->size > 8) {
                message = nullptr;
                missing = QStringLiteral("数据库 %1 中没有可发送的报文 %2")
                              .arg(page.SignalDatabase, page.SignalMessage);
            }
            break;
        }
    }
    // The values typed so far survive the rebinding.
    TSignalValues values = view->Model()->Values();
    view->Model()->Show(message, values, host_.Databases, view->Model()->Generators());
    view->Refresh(missing);
}

void TTransmitArea::FollowDatabases() {
    // Each page rebinds; the generation check lets pages already bound skip the work.
    for (const auto& [id, page] : pages_) BindSignalPage(*page);
}

QString TTransmitArea::UniquePageName(const QString& wanted) const {
    QStringList taken;
    for (int i = 0; i < tabs_->AddTabIndex(); ++i) taken << PageControl()->tabText(i);
    // "New" is the add tab's own name.
    taken << QStringLiteral("New");
    QString name = wanted;
    // Suffixes go on the wanted name, not on the last try: "Engine" with "Engine" and "Engine_2"
    // taken gives "Engine_3".
    for (int n = 2; taken.contains(name); ++n) name = wanted + QStringLiteral("_%1").arg(n);
    return name;
}

void TTransmitArea::NewSignalPageClick() {
    // Without a loaded database the picker is not opened; the user is told how to import one.
    if (host_.Databases == nullptr || host_.Databases->IsEmpty()) {
        korvex::ui::ShowMessage(
            host_.Window, kWarning,
            QStringLiteral("没有已加载的数据库：请先用“文件 → 导入数据库…”导入"),
            QMessageBox::Information);
        return;
    }
    auto* picker = new TSignalMessagePicker(*host_.Databases, host_.Window);
    // The generation at opening is kept so the accepted handler can tell whether the list has
    // changed.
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
    // The ID is kept as upper-case hex text: message ID 419 becomes "1A3".
    page.MsgID = QString::number(message.id, 16).toUpper();
    page.SignalDatabase = database;
    page.SignalMessage = QString::fromStdString(message.name);
    page.SignalExtended = message.extended;
    // A throwaway model shown with the message gives the starting signal values.
    TSignalPageModel start;
    start.Show(&message, {});
    page.SignalValues = start.Values();
    // The page starts at the message's cycle time, then keeps what the user sets.
    if (message.cycleTimeMs > 0) page.SendInterval = QString::number(message.cycleTimeMs);
    // Saved first, so the tab is made with the ID the store returns.
    page = pageStore_.SavePage(page);
    const int index = tabs_->AddPage(NewPageTab(page), page.Name, page.ID);
    PageControl()->setCurrentIndex(index);
    return index;
}
