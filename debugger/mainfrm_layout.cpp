// The main window's menus, toolbar and areas, laid out once at construction; the handlers they
// call are in mainfrm.cpp.
#include <QGroupBox>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "application.h"
#include "mainfrm.h"
#include "named_actions.h"
#include "rx_text_panel.h"
#include "toolbar_glyphs.h"

namespace {

// Starting fixed height of the transmit area; BtnShowRxClick restores 192 instead, not this value.
constexpr int kTxAreaHeight = 200;

}  // namespace

namespace korvex::debugger {

using korvex::ui::NamedAction;
using korvex::ui::NamedMenu;

void TMainForm::BuildMenus() {
    auto* bar = new QMenuBar(this);
    bar->setObjectName("MainMenu1");
    // Creates a named action, connects its triggered signal to a member handler, and returns it so
    // callers can keep it in a field. The constructor and SetPortState reach the actions through
    // those fields, for example when disabling NOpenLog while busy or N6 and N8 while the port is
    // open.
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
    // This action goes into no field, because nothing else refers to it.
    N1->addAction(item("NDatabases", QStringLiteral("数据库…"), &TMainForm::NDatabasesClick));
    N1->addSeparator();
    N4 = item("N4", QStringLiteral("退出"), &TMainForm::N4Click);
    N1->addAction(N4);

    QMenu* N11 = NamedMenu(bar, "N11", QStringLiteral("操作"));
    // N12 is built by hand because ShowTextSwitch follows toggled rather than triggered. That way
    // both a menu click and N12Click's toggle() from the toolbar button run it once per change. It
    // is checked before the handler is connected, so nothing runs at construction, and
    // BtnEnableText starts with TGlyph::TextOn to match.
    N12 = NamedAction(this, "N12", QStringLiteral("显示文本数据"));
    N12->setCheckable(true);
    N12->setChecked(true);
    korvex::ui::ConnectHandler(N12, &QAction::toggled, this, &TMainForm::ShowTextSwitch);
    N18 = item("N18", QStringLiteral("清空计数"), &TMainForm::N18Click);
    N19 = item("N19", QStringLiteral("清空文本"), &TMainForm::N19Click);
    N11->addActions({N12, N18, N19});

    QMenu* N5 = NamedMenu(bar, "N5", QStringLiteral("串口"));
    // While the port is open, SetPortState disables N6 and N8 together with BtnOpen and BtnConfig;
    // N7 stays enabled.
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
    // No handler is connected here to N15, N16, N14 or the four style items. N15, N16 and N14 are
    // passed to TLookAndFeelCommands in the constructor.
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
    // Both areas start visible, so both items start checked. Triggering one flips its check, and
    // then the area handler sets it again from the area's real visibility, so the check stays
    // right when the toolbar button is used instead.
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

    // The menus' order on the bar comes from this list, not from the order they were created in.
    for (QMenu* menu : {N1, N11, N5, N20, N13, N9}) bar->addMenu(menu);
    setMenuBar(bar);
}

// BtnEnableText calls N12Click, which toggles N12, so BuildMenus must have run before that button
// is triggered.
void TMainForm::BuildToolbar() {
    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    RzToolbar1->setMovable(false);
    RzToolbar1->setFixedHeight(25);
    RzToolbar1->setIconSize(QSize(16, 16));
    // Created before any button, because each button registers its glyph here. The constructor
    // later passes it to TLookAndFeelCommands to tint again.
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
    // The toolbar buttons reuse the menu handlers, so each command behaves the same from either
    // place.
    BtnOpen = button("BtnOpen", QStringLiteral("打开串口"), TGlyph::OpenPort, &T::N6Click);
    BtnClose = button("BtnClose", QStringLiteral("关闭串口"), TGlyph::ClosePort, &T::N7Click);
    BtnConfig = button("BtnConfig", QStringLiteral("串口设置"), TGlyph::PortSettings, &T::N8Click);
    RzToolbar1->addSeparator();
    // The glyph set here changes later: ShowTextSwitch swaps it between TextOn and TextOff as N12
    // toggles.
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

// A zero-margin vertical layout puts the fixed-height transmit box above the receive box, which
// has stretch 1 and takes any change in window height. BtnShowRxClick casts this layout back to
// QVBoxLayout, so it must stay one.
void TMainForm::BuildAreas() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    cxGroupBoxTx = new QGroupBox(QStringLiteral("发送区域"), central);
    cxGroupBoxTx->setObjectName("cxGroupBoxTx");
    // A fixed height sets both the minimum and the maximum. BtnShowRxClick lifts both while the
    // receive area is hidden.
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
    // Created without a parent; addTab reparents it into the tab widget. It stays at index 0 as
    // the area's own first tab, and the chart pages are added after it.
    cxTabSheet2 = new QWidget;
    cxTabSheet2->setObjectName("cxTabSheet2");
    auto* textLayout = new QVBoxLayout(cxTabSheet2);
    textLayout->setContentsMargins(0, 0, 0, 0);
    RxTextPanel = new TRxTextPanel(cxTabSheet2);
    textLayout->addWidget(RxTextPanel);
    cxPageControl2->addTab(cxTabSheet2, QStringLiteral("文本显示"));
    rxLayout->addWidget(cxPageControl2);

    layout->addWidget(cxGroupBoxTx);
    // Stretch 1 here and 0 on the transmit box give all extra height to the receive area.
    layout->addWidget(cxGroupBoxRx, 1);
    setCentralWidget(central);
}

}  // namespace korvex::debugger
