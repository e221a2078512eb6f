#include "mainfrm.h"

#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "application.h"
#include "capture_commands.h"
#include "commsetting.h"
#include "frame_log_view.h"
#include "look_and_feel_commands.h"
#include "message_box.h"
#include "named_actions.h"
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
constexpr int kTxAreaHeight = 200;
// Shown again after the receive area was hidden, the transmit area comes back this high.
constexpr int kTxAreaHeightRestored = 192;

}  // namespace

namespace korvex::debugger {

using korvex::ui::NamedAction;
using korvex::ui::NamedMenu;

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

void TMainForm::BuildMenus() {
    auto* bar = new QMenuBar(this);
    bar->setObjectName("MainMenu1");
    const auto item = [this](const char* name, const QString& text, void (TMainForm::*handler)()) {
        QAction* action = NamedAction(this, name, text);
        korvex::ui::ConnectHandler(action, &QAction::triggered, this, handler);
        return action;
    };

    QMenu* N1 = NamedMenu(bar, "N1", QStringLiteral("文件"));
    NOpenLog = item("NOpenLog", QStringLiteral("打开记录…"), &TMainForm::NOpenLogClick);
    NSaveLog = item("NSaveLog", QStringLiteral("保存记录…"), &TMainForm::NSaveLogClick);
    N1->addAction(NOpenLog);
    N1->addAction(NSaveLog);
    N1->addSeparator();
    NImportDbc = item("NImportDbc", QStringLiteral("导入数据库…"), &TMainForm::NImportDbcClick);
    N1->addAction(NImportDbc);
    N1->addAction(item("NDatabases", QStringLiteral("数据库…"), &TMainForm::NDatabasesClick));
    N1->addSeparator();
    N4 = item("N4", QStringLiteral("退出"), &TMainForm::N4Click);
    N1->addAction(N4);

    QMenu* N11 = NamedMenu(bar, "N11", QStringLiteral("操作"));
    N12 = NamedAction(this, "N12", QStringLiteral("显示文本数据"));
    N12->setCheckable(true);
    N12->setChecked(true);
    korvex::ui::ConnectHandler(N12, &QAction::toggled, this, &TMainForm::ShowTextSwitch);
    N18 = item("N18", QStringLiteral("清空计数"), &TMainForm::N18Click);
    N19 = item("N19", QStringLiteral("清空文本"), &TMainForm::N19Click);
    N11->addActions({N12, N18, N19});

    QMenu* N5 = NamedMenu(bar, "N5", QStringLiteral("串口"));
    N8 = item("N8", QStringLiteral("串口配置"), &TMainForm::N8Click);
    N6 = item("N6", QStringLiteral("打开串口"), &TMainForm::N6Click);
    N7 = item("N7", QStringLiteral("关闭串口"), &TMainForm::N7Click);
    N5->addActions({N8, N6, N7});

    QMenu* N20 = NamedMenu(bar, "N20", QStringLiteral("设置"));
    N21 = NamedMenu(N20, "N21", QStringLiteral("发送设置"));
    N22 = NamedMenu(N20, "N22", QStringLiteral("接收设置"));
    // Each area fills its list of pages.
    N20->addMenu(N21);
    N20->addMenu(N22);

    QMenu* N13 = NamedMenu(bar, "N13", QStringLiteral("界面显示"));
    N15 = NamedAction(this, "N15", QStringLiteral("使用本地外观"));
    N15->setCheckable(true);
    N16 = NamedMenu(N13, "N16", QStringLiteral("显示风格"));
    N17 = NamedAction(this, "N17", QStringLiteral("使用皮肤"));
    N16->addAction(N17);
    N16->addAction(NamedAction(this, "Flat1", QStringLiteral("Flat")));
    N16->addAction(NamedAction(this, "Standard1", QStringLiteral("Standard")));
    N16->addAction(NamedAction(this, "UltraFlat1", QStringLiteral("UltraFlat")));
    N16->addAction(NamedAction(this, "Office111", QStringLiteral("Office11")));
    N14 = NamedMenu(N13, "N14", QStringLiteral("皮肤设定"));
    N3 = item("N3", QStringLiteral("显示/隐藏发送区域"), &TMainForm::N3Click);
    N3->setCheckable(true);
    N3->setChecked(true);
    N2 = item("N2", QStringLiteral("显示/隐藏接收区域"), &TMainForm::N2Click);
    N2->setCheckable(true);
    N2->setChecked(true);
    N13->addAction(N15);
    N13->addMenu(N16);
    N13->addMenu(N14);
    N13->addActions({N3, N2});

    QMenu* N9 = NamedMenu(bar, "N9", QStringLiteral("帮助"));
    N10 = item("N10", QStringLiteral("关于"), &TMainForm::N10Click);
    N9->addAction(N10);

    for (QMenu* menu : {N1, N11, N5, N20, N13, N9}) bar->addMenu(menu);
    setMenuBar(bar);
}

void TMainForm::BuildToolbar() {
    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    RzToolbar1->setMovable(false);
    RzToolbar1->setFixedHeight(25);
    RzToolbar1->setIconSize(QSize(16, 16));
    ToolbarGlyphs = std::make_unique<TToolbarGlyphs>();
    const auto button = [&](const char* name, const QString& hint, TGlyph glyph,
                            void (TMainForm::*handler)()) {
        QAction* action = NamedAction(this, name, hint);
        // A tool tip only: a status tip would cover the status bar's panels.
        action->setToolTip(hint);
        ToolbarGlyphs->Set(action, glyph);
        RzToolbar1->addAction(action);
        korvex::ui::ConnectHandler(action, &QAction::triggered, this, handler);
        return action;
    };
    using T = TMainForm;
    BtnOpen = button("BtnOpen", QStringLiteral("打开串口"), TGlyph::OpenPort, &T::N6Click);
    BtnClose = button("BtnClose", QStringLiteral("关闭串口"), TGlyph::ClosePort, &T::N7Click);
    BtnConfig = button("BtnConfig", QStringLiteral("串口设置"), TGlyph::PortSettings, &T::N8Click);
    RzToolbar1->addSeparator();
    BtnEnableText =
        button("BtnEnableText", QStringLiteral("开启/关闭文本显示"), TGlyph::TextOn, &T::N12Click);
    BtnClearText =
        button("BtnClearText", QStringLiteral("清空文本"), TGlyph::ClearText, &T::N19Click);
    BtnClearCounter = button("BtnClearCounter", QStringLiteral("清空计数器"), TGlyph::ClearCounters,
                             &T::N18Click);
    RzToolbar1->addSeparator();
    BtnShowTx = button("BtnShowTx", QStringLiteral("显示/隐藏发送区域"), TGlyph::TransmitArea,
                       &T::BtnShowTxClick);
    BtnShowRx = button("BtnShowRx", QStringLiteral("显示/隐藏接收区域"), TGlyph::ReceiveArea,
                       &T::BtnShowRxClick);
    RzToolbar1->addSeparator();
    BtnFinish = button("BtnFinish", QStringLiteral("关于"), TGlyph::About, &T::N10Click);
    addToolBar(Qt::TopToolBarArea, RzToolbar1);
}

void TMainForm::BuildAreas() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    cxGroupBoxTx = new QGroupBox(QStringLiteral("发送区域"), central);
    cxGroupBoxTx->setObjectName("cxGroupBoxTx");
    cxGroupBoxTx->setFixedHeight(kTxAreaHeight);
    // The transmit area puts its pages here.
    auto* txLayout = new QVBoxLayout(cxGroupBoxTx);
    txLayout->setContentsMargins(2, 2, 2, 2);

    cxGroupBoxRx = new QGroupBox(QStringLiteral("接收区域"), central);
    cxGroupBoxRx->setObjectName("cxGroupBoxRx");
    auto* rxLayout = new QVBoxLayout(cxGroupBoxRx);
    rxLayout->setContentsMargins(2, 2, 2, 2);
    cxPageControl2 = new QTabWidget(cxGroupBoxRx);
    cxPageControl2->setObjectName("cxPageControl2");
    cxTabSheet2 = new QWidget;
    cxTabSheet2->setObjectName("cxTabSheet2");
    auto* textLayout = new QVBoxLayout(cxTabSheet2);
    textLayout->setContentsMargins(0, 0, 0, 0);
    RxTextPanel = new TRxTextPanel(cxTabSheet2);
    textLayout->addWidget(RxTextPanel);
    cxPageControl2->addTab(cxTabSheet2, QStringLiteral("文本显示"));
    rxLayout->addWidget(cxPageControl2);

    layout->addWidget(cxGroupBoxTx);
    layout->addWidget(cxGroupBoxRx, 1);
    setCentralWidget(central);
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
