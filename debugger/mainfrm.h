#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <vector>

#include "adapter_link.h"
#include "store_file.h"

class QAction;
class QGroupBox;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class TCaptureCommands;
class TCommSettingDlg;
class TLookAndFeelCommands;
class TReceivePath;
class TRxChartPages;
class TRxTextPanel;
class TRxViewCommands;
class TSignalCommands;
class TStatusBar;
class TStore;
class TStoreQuery;
class TToolbarGlyphs;
class TTransmitArea;

namespace korvex::debugger {

// The debugger's main window: owns the adapter link, the receive path, the store connection and
// the serial settings dialog, hosts the transmit and receive areas and the status bar.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // store: the store file, or a folder that holds "data.mdb". Raises the store's error when
    // the store cannot be created or opened.
    explicit TMainForm(const TStoreFile& store, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Loads what the store holds into the window; runs once, after construction.
    void FormCreate();

    QMenu* createPopupMenu() override;

    korvex::AdapterLink& Link() { return Can; }
    TReceivePath& Receive() { return *RxPath; }
    TStore& Store() { return *ADOConn; }
    TTransmitArea& Transmit() { return *TransmitArea; }
    TSignalCommands& Signals() { return *SignalCommands; }
    TCommSettingDlg* CommSettingDlg = nullptr;

public slots:
    void N4Click();
    void N10Click();
    void BtnShowTxClick();
    void BtnShowRxClick();
    void N3Click();
    void N2Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N12Click();
    void N18Click();
    void N19Click();
    void NOpenLogClick();
    void NSaveLogClick();
    void NImportDbcClick();
    void NDatabasesClick();
    void StatusUpdateTimerTimer();

signals:
    // The port has been opened (true) or closed.
    void PortStateChanged(bool open);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    void BuildMenus();
    void BuildToolbar();
    void BuildAreas();
    void CreateTransmitArea();
    void SetPortState(bool open);
    void ShowTextSwitch();

    korvex::AdapterLink Can;
    // From the link's reader thread to the text log and the charts. A child of the window, so
    // that its timer is found by name, but owned here: it goes before the link it is registered
    // on, also when construction fails.
    std::unique_ptr<TReceivePath> RxPath;
    QStringList SkinNames;

    std::unique_ptr<TStore> ADOConn;
    std::unique_ptr<TStoreQuery> ADOQuery;
    // The signal databases and the decoding of received frames; goes before the store.
    std::unique_ptr<TSignalCommands> SignalCommands;

    // The look and feel with the display menus' handlers.
    TLookAndFeelCommands* LookAndFeel = nullptr;
    // The transmit pages in cxGroupBoxTx, their send walks and their editor.
    std::unique_ptr<TTransmitArea> TransmitArea;

    bool closed_ = false;

    QToolBar* RzToolbar1 = nullptr;
    std::unique_ptr<TToolbarGlyphs> ToolbarGlyphs;
    QAction* BtnOpen = nullptr;
    QAction* BtnClose = nullptr;
    QAction* BtnConfig = nullptr;
    QAction* BtnEnableText = nullptr;
    QAction* BtnClearText = nullptr;
    QAction* BtnClearCounter = nullptr;
    QAction* BtnShowTx = nullptr;
    QAction* BtnShowRx = nullptr;
    QAction* BtnFinish = nullptr;

    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QAction* N10 = nullptr;
    QAction* N12 = nullptr;
    QAction* N15 = nullptr;
    QAction* N17 = nullptr;
    QAction* N18 = nullptr;
    QAction* N19 = nullptr;
    // "打开记录…" and "保存记录…" in "文件", and what they run.
    QAction* NOpenLog = nullptr;
    QAction* NSaveLog = nullptr;
    TCaptureCommands* Capture = nullptr;
    // "导入数据库…" in "文件".
    QAction* NImportDbc = nullptr;
    QMenu* N14 = nullptr;
    QMenu* N16 = nullptr;
    QMenu* N21 = nullptr;
    QMenu* N22 = nullptr;

    QGroupBox* cxGroupBoxTx = nullptr;
    QGroupBox* cxGroupBoxRx = nullptr;
    QTabWidget* cxPageControl2 = nullptr;
    QWidget* cxTabSheet2 = nullptr;
    TRxTextPanel* RxTextPanel = nullptr;

    TStatusBar* StatusBar = nullptr;

    QTimer* StatusUpdateTimer = nullptr;

    // Receive chart pages: the tabs of cxPageControl2 after the text tab, and the N22 menu.
    TRxChartPages* RxCharts = nullptr;
    // Per-ID view, filter, find, time display, sent frames, bus figures and shortcuts.
    TRxViewCommands* RxView = nullptr;
};

}  // namespace korvex::debugger
