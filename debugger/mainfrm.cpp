#include "mainfrm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "application.h"
#include "capture_commands.h"
#include "commsetting.h"
#include "frame_log_view.h"
#include "look_and_feel_controller.h"
#include "look_and_feel_menus.h"
#include "message_box.h"
#include "receive_path.h"
#include "rx_chart_pages.h"
#include "rx_text_panel.h"
#include "send_control.h"
#include "signal_commands.h"
#include "skin_table.h"
#include "status_lamp.h"
#include "status_panel.h"
#include "store.h"
#include "store_query.h"
#include "toolbar_glyphs.h"
#include "traffic_status.h"
#include "transmit_area.h"

namespace {

const QString kWarning = QStringLiteral("警告");
constexpr int kTxAreaHeight = 200;
// Shown again after the receive area was hidden, the transmit area comes back this high.
constexpr int kTxAreaHeightRestored = 192;
// Blank caption of each area's last tab, the one that adds a page.
const QString kAddTabCaption = QStringLiteral("     ");

QAction* NamedAction(QObject* parent, const char* name, const QString& text) {
    auto* action = new QAction(text, parent);
    action->setObjectName(name);
    return action;
}

QMenu* NamedMenu(QWidget* parent, const char* name, const QString& title) {
    auto* menu = new QMenu(title, parent);
    menu->setObjectName(name);
    // Enabling, disabling and checking a submenu's item act on its action: it carries the name
    // too (findChild tells the two apart by type).
    menu->menuAction()->setObjectName(name);
    return menu;
}

QString ToolbarSheet(const QColor& start, const QColor& end) {
    return QStringLiteral(
               "QToolBar#RzToolbar1 { border: none; background: qlineargradient(x1:0, y1:0, "
               "x2:1, y2:0, stop:0 %1, stop:1 %2); }")
        .arg(start.name(), end.name());
}

}  // namespace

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
    BuildStatusBar();
    Capture = new TCaptureCommands(RxTextPanel->Memo1(), this);
    korvex::ui::ConnectHandler(NOpenLog, &QAction::triggered, this, &TMainForm::NOpenLogClick);
    korvex::ui::ConnectHandler(NSaveLog, &QAction::triggered, this, &TMainForm::NSaveLogClick);
    Capture->DisableWhileBusy(NOpenLog);
    Capture->DisableWhileBusy(NSaveLog);
    // The client area, below the menu bar, is 894 by 697.
    resize(894, 697 + menuBar()->sizeHint().height());
    move(309, 169);

    // Look and feel: the controller draws every window; the toolbar follows its panel colour.
    dxSkinController1 = new TLookAndFeelController(this);
    LookAndFeelMenus =
        std::make_unique<TLookAndFeelMenus>(N15, N16, N14, *dxSkinController1, SkinNames);
    connect(dxSkinController1, &TLookAndFeelController::Applied, this,
            &TMainForm::FollowSkinInToolbar);
    FollowSkinInToolbar();
    korvex::ui::ConnectHandler(N15, &QAction::triggered, this, &TMainForm::N15Click);
    for (QAction* item : N16->actions()) {
        korvex::ui::ConnectHandler(item, &QAction::triggered, this,
                                   [this, item] { SkinKindClick(item); });
    }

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
    ADOQueryAssist1 = std::make_unique<TStoreQuery>(*ADOConn);
    ADOQueryAssist2 = std::make_unique<TStoreQuery>(*ADOConn);
    SignalCommands = std::make_unique<TSignalCommands>(*ADOConn, this);
    korvex::ui::ConnectHandler(NImportDbc, &QAction::triggered, this, &TMainForm::NImportDbcClick);
    if (CommSettingDlg == nullptr) CommSettingDlg = new TCommSettingDlg(*ADOConn, Can, this);
    CreateTransmitArea();

    // The port counts as open while its open command is disabled.
    RxCharts = new TRxChartPages(
        cxPageControl2, N22, *ADOConn, *RxPath, [this] { return !BtnOpen->isEnabled(); }, this);

    // Each drained block goes to the text log, then to the charts, then to the signal decoder.
    connect(RxPath.get(), &TReceivePath::BlockDrained, RxTextPanel, &TRxTextPanel::TakeBlock);
    connect(RxPath.get(), &TReceivePath::BlockDrained, RxCharts, &TRxChartPages::TakeBlock);
    connect(RxPath.get(), &TReceivePath::BlockDrained, this,
            [this](std::span<const TRxLine> block) { SignalCommands->TakeBlock(block); });

    StatusUpdateTimer->start();
}

TMainForm::~TMainForm() {
    FormClose();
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
        LoadLookAndFeel();
        StatusPanel0->setText(PortClosedText());
        BuildSkinMenu();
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
    TTransmitContext context;
    context.Window = this;
    context.Can = &Can;
    context.Store = ADOConn.get();
    context.ADOQuery = ADOQuery.get();
    context.ADOQueryAssist1 = ADOQueryAssist1.get();
    context.ADOQueryAssist2 = ADOQueryAssist2.get();
    context.SendControls = &SendControls;
    context.CountRemoteSent = [this] { RxPath->CountRemoteSent(); };
    context.cxPageControl1 = cxPageControl1;
    context.N21 = N21;
    context.BasicControls.Page = cxTabSheet1;
    context.BasicControls.GroupBox = cxGroupBoxDefault;
    context.BasicControls.SendButton = cxButtonSendDefault;
    context.BasicControls.AutoSendCheckBox = cxCheckBoxAutoSendDefault;
    context.BasicControls.IntervalEdit = cxMaskEditSendIntervalDefault;
    context.BasicControls.Timer = AutoSendTimerDefault;
    TransmitArea = std::make_unique<TTransmitArea>(std::move(context));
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

    QMenu* N1 = NamedMenu(bar, "N1", QStringLiteral("文件"));
    NOpenLog = NamedAction(this, "NOpenLog", QStringLiteral("打开记录…"));
    NSaveLog = NamedAction(this, "NSaveLog", QStringLiteral("保存记录…"));
    N1->addAction(NOpenLog);
    N1->addAction(NSaveLog);
    N1->addSeparator();
    NImportDbc = NamedAction(this, "NImportDbc", QStringLiteral("导入数据库…"));
    N1->addAction(NImportDbc);
    N1->addSeparator();
    N4 = NamedAction(this, "N4", QStringLiteral("退出"));
    N1->addAction(N4);

    QMenu* N11 = NamedMenu(bar, "N11", QStringLiteral("操作"));
    N12 = NamedAction(this, "N12", QStringLiteral("显示文本数据"));
    N12->setCheckable(true);
    N12->setChecked(true);
    N18 = NamedAction(this, "N18", QStringLiteral("清空计数"));
    N19 = NamedAction(this, "N19", QStringLiteral("清空文本"));
    N11->addActions({N12, N18, N19});

    QMenu* N5 = NamedMenu(bar, "N5", QStringLiteral("串口"));
    N8 = NamedAction(this, "N8", QStringLiteral("串口配置"));
    N6 = NamedAction(this, "N6", QStringLiteral("打开串口"));
    N7 = NamedAction(this, "N7", QStringLiteral("关闭串口"));
    N5->addActions({N8, N6, N7});

    QMenu* N20 = NamedMenu(bar, "N20", QStringLiteral("设置"));
    N21 = NamedMenu(N20, "N21", QStringLiteral("发送设置"));
    N22 = NamedMenu(N20, "N22", QStringLiteral("接收设置"));
    N20->addMenu(N21);
    N20->addMenu(N22);
    // Each list starts with the item that adds a page, then a separator, then the pages; the
    // receive pages' list is filled when they load.
    for (QMenu* pages : {N21}) {
        pages->addAction(QStringLiteral("新建"));
        pages->addSeparator();
    }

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
    N3 = NamedAction(this, "N3", QStringLiteral("显示/隐藏发送区域"));
    N3->setCheckable(true);
    N3->setChecked(true);
    N2 = NamedAction(this, "N2", QStringLiteral("显示/隐藏接收区域"));
    N2->setCheckable(true);
    N2->setChecked(true);
    N13->addAction(N15);
    N13->addMenu(N16);
    N13->addMenu(N14);
    N13->addActions({N3, N2});

    QMenu* N9 = NamedMenu(bar, "N9", QStringLiteral("帮助"));
    N10 = NamedAction(this, "N10", QStringLiteral("关于"));
    N9->addAction(N10);

    for (QMenu* menu : {N1, N11, N5, N20, N13, N9}) bar->addMenu(menu);
    setMenuBar(bar);

    korvex::ui::ConnectHandler(N4, &QAction::triggered, this, &TMainForm::N4Click);
    korvex::ui::ConnectHandler(N12, &QAction::toggled, this, &TMainForm::ShowTextSwitch);
    korvex::ui::ConnectHandler(N18, &QAction::triggered, this, &TMainForm::N18Click);
    korvex::ui::ConnectHandler(N19, &QAction::triggered, this, &TMainForm::N19Click);
    korvex::ui::ConnectHandler(N8, &QAction::triggered, this, &TMainForm::N8Click);
    korvex::ui::ConnectHandler(N6, &QAction::triggered, this, &TMainForm::N6Click);
    korvex::ui::ConnectHandler(N7, &QAction::triggered, this, &TMainForm::N7Click);
    korvex::ui::ConnectHandler(N3, &QAction::triggered, this, &TMainForm::N3Click);
    korvex::ui::ConnectHandler(N2, &QAction::triggered, this, &TMainForm::N2Click);
    korvex::ui::ConnectHandler(N10, &QAction::triggered, this, &TMainForm::N10Click);
}

void TMainForm::BuildToolbar() {
    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    RzToolbar1->setMovable(false);
    RzToolbar1->setFixedHeight(25);
    RzToolbar1->setIconSize(QSize(16, 16));
    ToolbarGlyphs = std::make_unique<TToolbarGlyphs>();
    const auto button = [&](const char* name, const QString& hint, TGlyph glyph) {
        QAction* action = NamedAction(this, name, hint);
        // A tool tip only: a status tip would cover the status bar's panels.
        action->setToolTip(hint);
        ToolbarGlyphs->Set(action, glyph);
        RzToolbar1->addAction(action);
        return action;
    };
    BtnOpen = button("BtnOpen", QStringLiteral("打开串口"), TGlyph::OpenPort);
    BtnClose = button("BtnClose", QStringLiteral("关闭串口"), TGlyph::ClosePort);
    BtnConfig = button("BtnConfig", QStringLiteral("串口设置"), TGlyph::PortSettings);
    RzToolbar1->addSeparator();
    BtnEnableText = button("BtnEnableText", QStringLiteral("开启/关闭文本显示"), TGlyph::TextOn);
    BtnClearText = button("BtnClearText", QStringLiteral("清空文本"), TGlyph::ClearText);
    BtnClearCounter =
        button("BtnClearCounter", QStringLiteral("清空计数器"), TGlyph::ClearCounters);
    RzToolbar1->addSeparator();
    BtnShowTx = button("BtnShowTx", QStringLiteral("显示/隐藏发送区域"), TGlyph::TransmitArea);
    BtnShowRx = button("BtnShowRx", QStringLiteral("显示/隐藏接收区域"), TGlyph::ReceiveArea);
    RzToolbar1->addSeparator();
    BtnFinish = button("BtnFinish", QStringLiteral("关于"), TGlyph::About);
    addToolBar(Qt::TopToolBarArea, RzToolbar1);

    korvex::ui::ConnectHandler(BtnOpen, &QAction::triggered, this, &TMainForm::N6Click);
    korvex::ui::ConnectHandler(BtnClose, &QAction::triggered, this, &TMainForm::N7Click);
    korvex::ui::ConnectHandler(BtnConfig, &QAction::triggered, this, &TMainForm::N8Click);
    korvex::ui::ConnectHandler(BtnEnableText, &QAction::triggered, this, &TMainForm::N12Click);
    korvex::ui::ConnectHandler(BtnClearText, &QAction::triggered, this, &TMainForm::N19Click);
    korvex::ui::ConnectHandler(BtnClearCounter, &QAction::triggered, this, &TMainForm::N18Click);
    korvex::ui::ConnectHandler(BtnShowTx, &QAction::triggered, this, &TMainForm::BtnShowTxClick);
    korvex::ui::ConnectHandler(BtnShowRx, &QAction::triggered, this, &TMainForm::BtnShowRxClick);
    korvex::ui::ConnectHandler(BtnFinish, &QAction::triggered, this, &TMainForm::N10Click);
}

QWidget* TMainForm::BuildBasicTransmitPage() {
    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName("cxTabSheet1");
    auto* layout = new QHBoxLayout(cxTabSheet1);
    layout->setContentsMargins(0, 0, 0, 0);

    cxGroupBoxDefault = new QGroupBox(cxTabSheet1);
    cxGroupBoxDefault->setObjectName("cxGroupBoxDefault");
    cxGroupBoxDefault->setFixedSize(158, 136);
    cxCheckBoxAutoSendDefault = new QCheckBox(QStringLiteral("定时发送"), cxGroupBoxDefault);
    cxCheckBoxAutoSendDefault->setObjectName("cxCheckBoxAutoSendDefault");
    cxCheckBoxAutoSendDefault->setGeometry(16, 60, 121, 19);
    auto* intervalLabel = new QLabel(QStringLiteral("发送间隔"), cxGroupBoxDefault);
    intervalLabel->setObjectName("cxLabelSendIntervalDefault");
    intervalLabel->move(16, 84);
    cxMaskEditSendIntervalDefault = new QLineEdit(cxGroupBoxDefault);
    cxMaskEditSendIntervalDefault->setObjectName("cxMaskEditSendIntervalDefault");
    cxMaskEditSendIntervalDefault->setGeometry(72, 83, 49, 19);
    auto* unitLabel = new QLabel(QStringLiteral("ms"), cxGroupBoxDefault);
    unitLabel->setObjectName("cxLabelSendIntervalUnit");
    unitLabel->move(127, 84);
    cxButtonSendDefault = new QPushButton(QStringLiteral("发送"), cxGroupBoxDefault);
    cxButtonSendDefault->setObjectName("cxButtonSendDefault");
    cxButtonSendDefault->setGeometry(80, 105, 65, 22);
    cxButtonSendDefault->setEnabled(false);
    cxCheckBoxAutoSendDefault->setEnabled(false);
    AutoSendTimerDefault = new QTimer(this);
    AutoSendTimerDefault->setObjectName("AutoSendTimerDefault");
    layout->addWidget(cxGroupBoxDefault, 0, Qt::AlignTop);
    return cxTabSheet1;
}

void TMainForm::BuildAreas() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    cxGroupBoxTx = new QGroupBox(QStringLiteral("发送区域"), central);
    cxGroupBoxTx->setObjectName("cxGroupBoxTx");
    cxGroupBoxTx->setFixedHeight(kTxAreaHeight);
    auto* txLayout = new QVBoxLayout(cxGroupBoxTx);
    txLayout->setContentsMargins(2, 2, 2, 2);
    cxPageControl1 = new QTabWidget(cxGroupBoxTx);
    cxPageControl1->setObjectName("cxPageControl1");
    cxPageControl1->addTab(BuildBasicTransmitPage(), QStringLiteral("基本数据发送"));
    auto* txNew = new QWidget;
    txNew->setObjectName("TxNew");
    cxPageControl1->addTab(txNew, kAddTabCaption);
    txLayout->addWidget(cxPageControl1);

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

void TMainForm::BuildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName("dxStatusBar1");
    bar->setFixedHeight(20);
    bar->setSizeGripEnabled(false);
    StatusPanel0 = new TStatusPanel(170, LongestPortStateTexts, bar);
    StatusPanel0->setObjectName("StatusPanel0");
    StatusPanel1 = new TStatusPanel(350, LongestCountersTexts, bar);
    StatusPanel1->setObjectName("StatusPanel1");
    StatusLamp = new TStatusLamp(bar);
    StatusLamp->setObjectName("StatusLamp");
    StatusPanel3 = new TStatusPanel(bar);
    StatusPanel3->setObjectName("StatusPanel3");
    bar->addWidget(StatusPanel0);
    bar->addWidget(StatusPanel1);
    bar->addWidget(StatusLamp);
    bar->addWidget(StatusPanel3, 1);
    setStatusBar(bar);
    TrafficStatus = std::make_unique<TTrafficStatus>();
}

void TMainForm::N4Click() { close(); }

void TMainForm::N10Click() {
    korvex::ui::ShowMessage(this, QStringLiteral("关于"),
                            QStringLiteral("KorvexDebug 由 Korvex CAN 工具组设计 V2.0\n"
                                           "联系方式：Korvex CAN 工具组\n"
                                           "2010.12\n"
                                           "数据文件：%1")
                                .arg(QDir::toNativeSeparators(ADOConn->FilePath())),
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
    for (const auto& record : SendControls) {
        if (!record) continue;
        if (record->SendButton) record->SendButton->setEnabled(open);
        if (record->AutoSendCheckBox) record->AutoSendCheckBox->setEnabled(open);
    }
    cxCheckBoxAutoSendDefault->setEnabled(open);
    cxButtonSendDefault->setEnabled(open);
    TransmitArea->ClearSendFailures();
    for (QAction* command : {N6, N8, BtnOpen, BtnConfig}) command->setEnabled(!open);
}

void TMainForm::N6Click() {
    if (!Can.Open(CommSettingDlg->PortNumber, CommSettingDlg->BaudRate)) {
        korvex::ui::ShowMessage(
            this, kWarning,
            QStringLiteral("串口打开失败！\n") +
                QString::fromStdString(korvex::DescribePortError(Can.LastError())),
            QMessageBox::Information);
        return;
    }
    SetPortState(true);
    StatusPanel0->setText(PortOpenedText(CommSettingDlg->PortNumber, CommSettingDlg->BaudRate));
}

void TMainForm::N7Click() {
    Can.Close();
    SetPortState(false);
    StatusPanel0->setText(PortClosedText());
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

void TMainForm::N18Click() { Can.ClearCounters(); }

void TMainForm::N19Click() { RxTextPanel->Memo1()->Clear(); }

void TMainForm::NOpenLogClick() { Capture->OpenLog(); }

void TMainForm::NSaveLogClick() { Capture->SaveLog(); }

void TMainForm::NImportDbcClick() { SignalCommands->ImportDbc(); }

void TMainForm::StatusUpdateTimerTimer() {
    TStatusPanels panels =
        TrafficStatus->Refresh(ReadTrafficCounters(Can), RxPath->PendingRemoteCount());
    if (Can.IsOpen() && Can.PortLost()) {
        // The adapter was pulled out: say so until the user closes the port.
        StatusPanel0->setText(PortLostText(Can.Port()));
        panels.Lamp = TLampState::Red;
        panels.StateText = PortLostAdvice();
    }
    // A failed send says which pages it stopped, whether or not the reader has noticed yet.
    if (const QString failure = TransmitArea->SendFailureText(); !failure.isEmpty()) {
        panels.Lamp = TLampState::Red;
        panels.StateText = failure;
    }
    StatusPanel1->setText(panels.CountersText);
    StatusLamp->SetState(panels.Lamp);
    StatusPanel3->setText(panels.StateText);
    // The cause of a failed send and its remedy are longer than the panel: the tip holds them.
    const QString cause = TransmitArea->SendFailureCause();
    StatusPanel3->setToolTip(cause.isEmpty() ? QString() : panels.StateText + '\n' + cause);
    statusBar()->repaint();
}

// Look and feel ------------------------------------------------------------------------------

void TMainForm::LoadLookAndFeel() { dxSkinController1->Assign(ReadLookAndFeel(*ADOQuery)); }

void TMainForm::SaveLookAndFeel() { WriteLookAndFeel(*ADOQuery, dxSkinController1->Settings()); }

void TMainForm::BuildSkinMenu() {
    for (QAction* item : LookAndFeelMenus->Build()) {
        korvex::ui::ConnectHandler(item, &QAction::triggered, this,
                                   [this, item] { SkinItemClick(item); });
    }
}

void TMainForm::N15Click() {
    LookAndFeelMenus->NativeClick();
    SaveLookAndFeel();
}

void TMainForm::SkinKindClick(QAction* item) {
    LookAndFeelMenus->KindClick(item);
    SaveLookAndFeel();
}

void TMainForm::SkinItemClick(QAction* item) {
    LookAndFeelMenus->SkinClick(item);
    SaveLookAndFeel();
}

// Shaded from the panel colour of the current look, in place of the layout's sky blue, to the
// look's base colour (white in the light looks); the glyphs in the look's text colour.
void TMainForm::FollowSkinInToolbar() {
    RzToolbar1->setStyleSheet(ToolbarSheet(TLookAndFeelController::PanelColor(),
                                           QApplication::palette().color(QPalette::Base)));
    ToolbarGlyphs->Tint(QApplication::palette());
}
