#include "mainfrm.h"

#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "application.h"
#include "capture_commands.h"
#include "commsetting.h"
#include "frame_log_view.h"
#include "look_and_feel_commands.h"
#include "message_box.h"
#include "receive_path.h"
#include "rx_chart_pages.h"
#include "rx_id_model.h"
#include "rx_text_panel.h"
#include "rx_view_commands.h"
#include "signal_commands.h"
#include "signal_export_commands.h"
#include "skin_table.h"
#include "status_bar.h"
#include "status_panel.h"
#include "store.h"
#include "store_query.h"
#include "toolbar_glyphs.h"
#include "transmit_area.h"

namespace {

const QString kWarning = QStringLiteral("警告");
// Shown again after the receive area was hidden, the transmit area comes back this high.
constexpr int kTxAreaHeightRestored = 192;

}  // namespace

namespace korvex::debugger {

TMainForm::TMainForm(const TStoreFile& store, QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm");
    setWindowTitle(QStringLiteral("KorvexDebuger For CAN v2.0"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    // The application's too: under a style sheet widgets take the application's font rather
    // than their window's, and keep it after the sheet is gone.
    QApplication::setFont(font);
    BuildMenus();
    BuildToolbar();
    BuildAreas();
    StatusBar = new TStatusBar(Can, this);
    setStatusBar(StatusBar);
    Capture = new TCaptureCommands(RxTextPanel->Memo1(), this);
    Capture->DisableWhileBusy(NOpenLog);
    Capture->DisableWhileBusy(NSaveLog);
    // The client area, below the menu bar, is 894 by 697.
    resize(894, 697 + menuBar()->sizeHint().height());
    move(309, 169);

    StatusUpdateTimer = new QTimer(this);
    StatusUpdateTimer->setObjectName("StatusUpdateTimer");
    StatusUpdateTimer->setInterval(100);
    korvex::ui::ConnectHandler(StatusUpdateTimer, &QTimer::timeout, this,
                               &TMainForm::StatusUpdateTimerTimer);

    // The order below is the start-up order the rest of the program relies on.
    RxPath = std::make_unique<TReceivePath>(Can, this);
    SkinNames = TSkinTable::BuiltIn().SkinNames();
    ADOConn = std::make_unique<TStore>(store);
    ADOQuery = std::make_unique<TStoreQuery>(*ADOConn);
    // Draws every window with the stored look; the toolbar follows it.
    LookAndFeel = new TLookAndFeelCommands(N15, N16, N14, RzToolbar1, *ToolbarGlyphs, *ADOQuery,
                                           SkinNames, this);
    SignalCommands = std::make_unique<TSignalCommands>(*ADOConn, this);
    if (CommSettingDlg == nullptr) CommSettingDlg = new TCommSettingDlg(*ADOConn, Can, this);
    CreateTransmitArea();

    RxCharts = new TRxChartPages(cxPageControl2, N22, *ADOConn, *RxPath, this);
    // The receive side (the charts, the per-ID view, the bus figures) follows it from there.
    connect(this, &TMainForm::PortStateChanged, RxPath.get(), &TReceivePath::FollowPortState);
    RxCharts->SetSignalDatabases(&SignalCommands->Databases());

    // Each drained block goes to the text log, then to the charts, then to the signal decoder.
    connect(RxPath.get(), &TReceivePath::BlockDrained, RxTextPanel, &TRxTextPanel::TakeBlock);
    connect(RxPath.get(), &TReceivePath::BlockDrained, RxCharts, &TRxChartPages::TakeBlock);
    connect(RxPath.get(), &TReceivePath::BlockDrained, this,
            [this](std::span<const TRxLine> block) { SignalCommands->TakeBlock(block); });
    SignalCommands->ShowIn(RxTextPanel->IdModel());
    // "清空" reaches the decoder too: its last frames and cycle checks start again.
    connect(RxTextPanel, &TRxTextPanel::Cleared, this,
            [this] { SignalCommands->Decoder().Clear(); });
    new TSignalExportCommands(SignalCommands->Databases(), *Capture, this);
    RxView = new TRxViewCommands(
        {this, RxTextPanel, RxPath.get(), &Can, ADOConn.get(), Capture, ToolbarGlyphs.get()}, this);

    StatusUpdateTimer->start();
}

TMainForm::~TMainForm() {
    FormClose();
    // The per-ID view's details belong to the signal commands, which go before the view.
    RxTextPanel->IdModel()->SetDetails(nullptr);
    // Its query object must go before the store it runs on.
    delete CommSettingDlg;
    CommSettingDlg = nullptr;
    delete RxCharts;
    RxCharts = nullptr;
}

void TMainForm::FormCreate() {
    // A failure while loading skips the rest of the loading; the window is shown all the same.
    try {
        TransmitArea->LoadTxPages();
        RxCharts->LoadRxPages();
        LookAndFeel->LoadLookAndFeel();
        StatusBar->ShowPortState(PortClosedText());
        LookAndFeel->BuildSkinMenu();
    } catch (const std::exception& error) {
        korvex::ui::ShowError(error);
    }
    // Reading the databases does not stop at a file that is gone; it says which.
    SignalCommands->Load();
    // The menu bar's height depends on the look just applied.
    resize(894, 697 + menuBar()->sizeHint().height());
}

QMenu* TMainForm::createPopupMenu() {
    // The only bar is the toolbar, which stays where it is: no menu to hide it.
    return nullptr;
}

void TMainForm::CreateTransmitArea() {
    TTransmitHost host;
    host.Link = &Can;
    host.Store = ADOConn.get();
    host.Window = this;
    host.CountRemoteSent = [this] { RxPath->CountRemoteSent(); };
    host.Databases = &SignalCommands->Databases();
    TransmitArea = std::make_unique<TTransmitArea>(std::move(host), cxGroupBoxTx, N21);
    connect(this, &TMainForm::PortStateChanged, TransmitArea.get(),
            &TTransmitArea::FollowPortState);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::FormClose() {
    if (closed_) return;
    closed_ = true;
    StatusUpdateTimer->stop();
    ADOConn->Close();
    // Joins the reader thread; the receive path then drains what is left and idles.
    Can.Close();
    SkinNames.clear();
}

void TMainForm::N4Click() { close(); }

void TMainForm::N10Click() {
    korvex::ui::ShowMessage(
        this, QStringLiteral("关于"),
        QStringLiteral("KorvexDebug 由 Korvex CAN 工具组设计 V2.0\n"
                       "联系方式：Korvex CAN 工具组\n"
                       "2010.12\n"
                       "数据文件：%1\n%2")
            .arg(QDir::toNativeSeparators(ADOConn->FilePath()), StatusBar->PortLine()),
        QMessageBox::Information);
}

void TMainForm::BtnShowTxClick() {
    const bool visible = !cxGroupBoxTx->isVisibleTo(this);
    cxGroupBoxTx->setVisible(visible);
    BtnShowRx->setEnabled(visible);
    N2->setEnabled(visible);
    N3->setChecked(visible);
}

void TMainForm::BtnShowRxClick() {
    const bool visible = !cxGroupBoxRx->isVisibleTo(this);
    cxGroupBoxRx->setVisible(visible);
    BtnShowTx->setEnabled(visible);
    N3->setEnabled(visible);
    N2->setChecked(visible);
    auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
    if (visible) {
        cxGroupBoxTx->setFixedHeight(kTxAreaHeightRestored);
        layout->setStretchFactor(cxGroupBoxTx, 0);
    } else {
        // Alone, the transmit area takes the whole client area.
        cxGroupBoxTx->setMinimumHeight(0);
        cxGroupBoxTx->setMaximumHeight(QWIDGETSIZE_MAX);
        layout->setStretchFactor(cxGroupBoxTx, 1);
    }
}

void TMainForm::N3Click() { BtnShowTxClick(); }

void TMainForm::N2Click() { BtnShowRxClick(); }

void TMainForm::SetPortState(bool open) {
    for (QAction* command : {N6, N8, BtnOpen, BtnConfig}) command->setEnabled(!open);
    emit PortStateChanged(open);
}

void TMainForm::N6Click() {
    Can.Choose(CommSettingDlg->AdapterKind, static_cast<uint32_t>(CommSettingDlg->CanBitRate));
    if (!Can.Open(CommSettingDlg->PortNumber, CommSettingDlg->BaudRate)) {
        korvex::ui::ShowMessage(
            this, kWarning,
            QStringLiteral("串口打开失败！\n") +
                QString::fromStdString(korvex::DescribePortError(Can.LastError())),
            QMessageBox::Information);
        return;
    }
    StatusBar->ShowOpened(CommSettingDlg->PortNumber, CommSettingDlg->BaudRate,
                          CommSettingDlg->CanBitRate);
    SetPortState(true);
}

void TMainForm::N7Click() {
    Can.Close();
    SetPortState(false);
    StatusBar->ShowPortState(PortClosedText());
}

void TMainForm::N8Click() {
    if (CommSettingDlg == nullptr) CommSettingDlg = new TCommSettingDlg(*ADOConn, Can, this);
    CommSettingDlg->RefreshPortList();
    CommSettingDlg->exec();
}

void TMainForm::N12Click() { N12->toggle(); }

void TMainForm::ShowTextSwitch() {
    RxTextPanel->SetTextShown(N12->isChecked());
    ToolbarGlyphs->Set(BtnEnableText, N12->isChecked() ? TGlyph::TextOn : TGlyph::TextOff);
}

void TMainForm::N18Click() {
    Can.ClearCounters();
    RxTextPanel->ResetCounts();
}

void TMainForm::N19Click() { RxTextPanel->Clear(); }

void TMainForm::NOpenLogClick() { Capture->OpenLog(); }

void TMainForm::NSaveLogClick() { Capture->SaveLog(); }

void TMainForm::NImportDbcClick() { SignalCommands->ImportDbc(); }

void TMainForm::NDatabasesClick() { SignalCommands->ShowDatabases(); }

void TMainForm::StatusUpdateTimerTimer() {
    StatusBar->Refresh(RxPath->PendingRemoteCount(), TransmitArea->SendFailureText(),
                       TransmitArea->SendFailureCause());
}

}  // namespace korvex::debugger
