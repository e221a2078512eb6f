#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "send_control.h"
#include "send_thread.h"
#include "transmit_page.h"
#include "tx_page.h"
#include "tx_page_store.h"
#include "tx_rows_store.h"

namespace korvex::dbc {
struct Message;
}
class QAction;
class QMenu;
class QTabWidget;
class QWidget;
namespace korvex {
class CanLink;
}
struct CAN_msg;
class TEditTxForm;
class TPageTabs;
class TSignalDatabases;
class TSignalPageModel;
class TSignalPageView;
class TStore;
class TTxGrid;

// What the transmit side uses of the program around it.
struct TTransmitHost {
    // Frames are sent on it.
    korvex::CanLink* Link = nullptr;
    TStore* Store = nullptr;
    // The parent of the page editor and of messages.
    QWidget* Window = nullptr;
    // A remote frame was sent.
    std::function<void()> CountRemoteSent;
    // Where pages made from a database message find it; nullptr: no such pages can be made.
    const TSignalDatabases* Databases = nullptr;
};

// The transmit area: the page control cxPageControl1 with the basic page, the structured pages
// built from the store and the add tab; their send controls; the page editor's opening and what
// it saves or deletes. The pages are sent from a thread of their own (TSendThread), which gets a
// copy of a page's definition at each edit. It follows the port's state through FollowPortState.
//
// A page that cannot send says so one way: its tab's tool tip and the status bar (SendFailureText
// and SendFailureCause) name the page and the cause, until it starts again or the port is opened
// or closed. No message box is opened from a send.
class TTransmitArea : public QObject {
    Q_OBJECT

public:
    // The page control is placed in place's layout; pagesMenu ("发送设置") is empty and gets
    // "新建", a separator and one item per page.
    TTransmitArea(TTransmitHost host, QWidget* place, QMenu* pagesMenu, QObject* parent = nullptr);
    ~TTransmitArea() override;

    // Builds every structured page from the store and fills every table. Raises TStoreError.
    void LoadTxPages();
    // The port has been opened or closed: the send buttons and periodic boxes follow, and the
    // report of failed writes ends.
    void FollowPortState(bool open);

    QTabWidget* PageControl() const;
    TTxGrid* BasicGrid() const { return basic_->Grid; }
    TTransmitPage& BasicPage() const { return *basic_; }
    // The page at a tab index (0: the basic page); nullptr for the add tab and deleted pages.
    TTransmitPage* PageAt(int index) const;
    // The page of a store ID; nullptr when there is none (any more).
    TTransmitPage* PageOf(int pageId) const;
    // The grid of a transmit tab (the add tab's included), nullptr for none.
    TTxGrid* GridOf(QWidget* tab) const;
    // The page editor that is open, nullptr for none.
    TEditTxForm* EditTxForm() const;
    // The signal table of a page made from a database message, nullptr for other tabs.
    TSignalPageView* SignalViewOf(QWidget* tab) const;
    // The loaded databases may have changed: pages made from a message find it again.
    void FollowDatabases();

    // Handlers; page nullptr: the page has been deleted since.
    void cxButtonSendDefaultClick(TTransmitPage* page);
    void cxCheckBoxAutoSendDefaultClick(TTransmitPage* page);
    void AutoSendTimerDefaultTimer(TTransmitPage* page);
    void cxGrid1TableView1KeyPress();
    void cxGrid1TableViewDataControllerAfterPost(TTxGrid* grid);
    void cxGrid1TableView1DataControllerBeforeDelete(TTxGrid* grid, int row);
    void cxPageControl1Click();
    void cxPageControl1DblClick();
    void N21ChildClick(QAction* item);
    // "从数据库报文新建…": picks a message of the loaded databases and makes a page of it.
    void NewSignalPageClick();
    // Makes, stores and shows a page of the message (from the database file); returns its tab
    // index.
    int AddSignalPage(const QString& database, const korvex::dbc::Message& message);

    // The page's definition as the sending thread walks it: every row's frame built from the
    // table now, the page's format, interval and periodic box.
    TSendDefinition Definition(const TTransmitPage& page) const;
    // The sending thread runs with real-time scheduling (the system granted it).
    bool SendsInRealTime() const { return sender_->RealTime(); }
    // Empty while every page sends; else which page failed or refused a row.
    QString SendFailureText() const;
    // The cause: the link's words for the last failed write (the device gone, a write that timed
    // out, ...), or why a row was not sent.
    QString SendFailureCause() const;

private:
    void BuildBasicPage(QWidget* tab);
    // Connects the page's send controls to the handlers and its edits to the sending thread.
    void WirePage(TTransmitPage& page);
    // Puts a kept "发送间隔" into the page's edit; an empty or unreadable one leaves the default.
    void ShowKeptInterval(TTransmitPage& page, const QString& interval);
    // Keeps a new page by its ID, wired.
    TTransmitPage& Keep(std::unique_ptr<TTransmitPage> page);
    void WireGrid(TTxGrid* grid);
    TTxGrid* AddTxPageGrid(QWidget* tab, int pageId, bool addTab);
    // A tab for the page with its table and send controls, not yet in the page control.
    QWidget* NewPageTab(const TTxPage& definition);
    // Shows the page's groups as its table's columns; its rows go.
    void RenderPage(TTxGrid* grid, const TTxPage& page);
    TEditTxForm* MakeEditor(int index);
    // What the editor saved or deleted, for the page at a tab index (the add tab: a new page).
    void ApplyPage(int index, const TTxPage& page);
    void DeletePage(int index);
    // What the sending thread reports of the pages that changed.
    void FollowReports(std::vector<TSendReport> reports);
    // The page's definition from now on, handed to the sending thread.
    void Define(const TTransmitPage& page);
    // Hands the page's definition over at each edit of what it sends.
    void FollowEdits(TTransmitPage& page);
    // A write failed: the page has stopped sending.
    void StopAfterFailedWrite(TTransmitPage& page, const QString& cause);
    // The page did not send a row, and why; shown until it starts again.
    void Refuse(TTransmitPage& page, const QString& why);
    // A start clears what the page said last.
    void ClearRefusal(TTransmitPage& page);
    QString TabText(const TTransmitPage& page) const;
    QWidget* NewSignalPageTab(std::unique_ptr<TTransmitPage> page);
    // Finds the page's message again when the databases changed since it last looked.
    void BindSignalPage(TTransmitPage& page);
    // The page's part that save takes from the model, kept in the page and the store.
    void SaveFromSignalPage(int pageId,
                            const std::function<void(TTxPage&, const TSignalPageModel&)>& save);
    QString UniquePageName(const QString& wanted) const;

    TTransmitHost host_;
    TTxPageStore pageStore_;
    TTxRowsStore rowsStore_;
    TPageTabs* tabs_ = nullptr;
    bool portOpen_ = false;
    // Every page by its ID, the basic page's included; a deleted page's tab stays, hidden, but
    // its page is gone.
    std::map<int, std::unique_ptr<TTransmitPage>> pages_;
    TTransmitPage* basic_ = nullptr;
    // The add tab's table, where a new page's editor is opened from.
    TTxGrid* addGrid_ = nullptr;
    // Tab texts of the pages stopped by a failed write, in the order they stopped.
    QStringList failedPages_;
    QString failureCause_;
    // Declared last: it stops before anything it reports to goes.
    std::unique_ptr<TSendThread> sender_;
};
