#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "send_control.h"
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
// built from the store and the add tab; their send controls and walks; the page editor's
// opening and what it saves or deletes. It follows the port's state through FollowPortState.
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
    TTxGrid* BasicGrid() const { return basicGrid_; }
    // The grid of a transmit tab (the add tab's included), nullptr for none.
    TTxGrid* GridOf(QWidget* tab) const;
    std::vector<std::unique_ptr<TSendControl>>& SendControls() { return sendControls_; }
    // The definition of the structured page at a tab index.
    const TTxPage& Page(int index) const { return pages_[static_cast<size_t>(index)]; }
    // The page editor that is open, nullptr for none.
    TEditTxForm* EditTxForm() const;
    // The signal table of a page made from a database message, nullptr for other tabs.
    TSignalPageView* SignalViewOf(QWidget* tab) const;
    // The loaded databases may have changed: pages made from a message find it again.
    void FollowDatabases();

    // Handlers.
    void cxButtonSendDefaultClick(TSendControl* record);
    void cxCheckBoxAutoSendDefaultClick(TSendControl* record);
    void AutoSendTimerDefaultTimer(TSendControl* record);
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

    // Both return false only when the frame could not be written to an open port.
    bool SendBasicRow(int row);
    bool SendPageRow(TSendControl& record, int row);
    bool SendSignalPage(TSendControl& record);
    // A write failed on the page: it has stopped sending; the status bar names it until the port
    // is opened or closed again.
    void StopAfterFailedWrite(TSendControl& record);
    // Empty while no write failed.
    QString SendFailureText() const;
    // The link's words for the last failed write (the device gone, a write that timed out, ...).
    QString SendFailureCause() const { return failureCause_; }

private:
    void BuildBasicPage(QWidget* tab);
    void WireRecord(TSendControl* record);
    // Puts a kept "发送间隔" into the page's edit; an empty or unreadable one leaves the default.
    void ShowKeptInterval(TSendControl& record, const QString& interval);
    void WireGrid(TTxGrid* grid);
    TTxGrid* AddTxPageGrid(QWidget* tab, int pageId, bool addTab);
    // A tab for the page with its table and send controls, not yet in the page control.
    QWidget* NewPageTab(const TTxPage& page);
    // Shows the page's groups as its table's columns; its rows go.
    void RenderPage(TTxGrid* grid, const TTxPage& page);
    TEditTxForm* MakeEditor(int index);
    // What the editor saved or deleted, for the page at a tab index (the add tab: a new page).
    void ApplyPage(int index, const TTxPage& page);
    void DeletePage(int index);
    void ReportOnce(TSendControl& record, const QString& error);
    QWidget* NewSignalPageTab(const TTxPage& page);
    // Finds the page's message again when the databases changed since it last looked.
    void BindSignalPage(int index);
    void SaveSignalValues(QWidget* tab);
    void SaveSignalGenerators(QWidget* tab);
    // The page's part that save takes from the model, kept in the page and the store.
    void SaveFromSignalPage(QWidget* tab,
                            const std::function<void(TTxPage&, const TSignalPageModel&)>& save);
    QString UniquePageName(const QString& wanted) const;
    bool Write(const CAN_msg& msg);

    TTransmitHost host_;
    TTxPageStore pageStore_;
    TTxRowsStore rowsStore_;
    TPageTabs* tabs_ = nullptr;
    TTxGrid* basicGrid_ = nullptr;
    bool portOpen_ = false;
    // Indexed like the tabs: index 0 is the basic page's, the add tab has none.
    std::vector<std::unique_ptr<TSendControl>> sendControls_;
    std::vector<TTxPage> pages_;
    // Tab texts of the pages stopped by a failed write, in the order they stopped.
    QStringList failedPages_;
    QString failureCause_;
};
