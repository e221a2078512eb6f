#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "send_control.h"
#include "tx_packing.h"

class QAction;
class QMenu;
class QTabWidget;
class QWidget;
class RT_CAN;
struct CAN_msg;
class TEditTxForm;
class TStore;
class TStoreQuery;
class TTxGrid;
class TTxTableModel;

// What the transmit side uses of the main window.
struct TTransmitContext {
    QWidget* Window = nullptr;
    RT_CAN* Can = nullptr;
    TStore* Store = nullptr;
    TStoreQuery* ADOQuery = nullptr;
    TStoreQuery* ADOQueryAssist1 = nullptr;
    TStoreQuery* ADOQueryAssist2 = nullptr;
    std::vector<std::unique_ptr<TSendControl>>* SendControls = nullptr;
    std::function<void()> CountRemoteSent;
    // The transmit page control with the basic page (tab 0) already in it, and the "发送设置"
    // menu with its "新建" item and separator.
    QTabWidget* cxPageControl1 = nullptr;
    QMenu* N21 = nullptr;
    // The basic page's own send controls, declared by the main window.
    TSendControl BasicControls;
};

// The transmit area: the basic table, the structured pages built from the store, their send
// controls and walks, and the page editor's opening. The main window creates it and calls
// LoadTxPages from FormCreate.
class TTransmitArea : public QObject {
    Q_OBJECT

public:
    explicit TTransmitArea(TTransmitContext context, QObject* parent = nullptr);
    ~TTransmitArea() override;

    // Builds every transmit page from the store. Raises TStoreError.
    void LoadTxPages();

    TTxGrid* BasicGrid() const { return basicGrid_; }
    // The grid of a transmit tab (the add tab's included), nullptr for none.
    TTxGrid* GridOf(QWidget* tab) const;
    QTabWidget* PageControl() const { return ctx_.cxPageControl1; }
    QMenu* PageMenu() const { return ctx_.N21; }
    std::vector<std::unique_ptr<TSendControl>>& SendControls() { return *ctx_.SendControls; }
    TSendControl* RecordOfPage(QWidget* tab) const;
    int LastTxPageIndex = 0;

    // Building blocks, shared with the page editor.
    QWidget* AddTxPageTab(const QString& name, int k);
    TTxGrid* AddTxPageGrid(QWidget* tab, int pageId, bool addTab);
    TSendControl* CreateSendControl(QWidget* tab);
    static void RenameSendControl(TSendControl& record, const QString& prefix);
    // Rebuilds a page's table for its groups: every column replaced, every row gone.
    void SetPageColumns(TTxGrid* grid, const QString& msgId, const QList<QString>& names,
                        const QList<TDataGroup>& groups);
    // Turns the add tab into the page just saved, and appends a new add tab with its menu item.
    void CompleteNewPage(QWidget* tab, const QString& name);
    // Hides a deleted page and frees its names.
    void HideDeletedPage(QWidget* tab, const QString& name);

    // Handlers.
    void cxButtonSendDefaultClick(TSendControl* record);
    void cxCheckBoxAutoSendDefaultClick(TSendControl* record);
    void AutoSendTimerDefaultTimer(TSendControl* record);
    void cxGrid1TableView1KeyPress();
    void cxGrid1TableViewDataControllerAfterPost(TTxGrid* grid);
    void cxGrid1TableView1DataControllerBeforeDelete(TTxGrid* grid, int row);
    void cxPageControl1Change(int index);
    void cxPageControl1Click();
    void cxPageControl1DblClick();
    void N21ChildClick(QAction* item);

    // Both return false only when the frame could not be written to an open port.
    bool SendBasicRow(int row);
    bool SendPageRow(TSendControl& record, int row);
    // A write failed on the page: it has stopped sending; the status bar names it until the port
    // is opened or closed again.
    void StopAfterFailedWrite(TSendControl& record);
    // Empty while no write failed.
    QString SendFailureText() const;
    // The link's words for the last failed write (the device gone, a write that timed out, ...).
    QString SendFailureCause() const { return failureCause_; }
    void ClearSendFailures() {
        failedPages_.clear();
        failureCause_.clear();
    }

    // How the editor is shown; the default runs it modally. Tests replace it.
    std::function<void(TEditTxForm&)> ShowEditor;
    TEditTxForm* EditTxForm() const { return editor_; }

private:
    void WireRecord(TSendControl* record);
    void WireGrid(TTxGrid* grid);
    void OpenEditor(const QString& caption, QWidget* tab);
    void ReportOnce(TSendControl& record, const QString& error);
    bool Write(const CAN_msg& msg);
    QWidget* AddTab();

    TTransmitContext ctx_;
    TTxGrid* basicGrid_ = nullptr;
    TEditTxForm* editor_ = nullptr;
    // Tab texts of the pages stopped by a failed write, in the order they stopped.
    QStringList failedPages_;
    QString failureCause_;
};
