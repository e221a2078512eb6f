#include "rx_view_commands.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include "application.h"
#include "capture_commands.h"
#include "frame_log_view.h"
#include "live_text.h"
#include "named_actions.h"
#include "receive_path.h"
#include "rt_can.h"
#include "rx_find_bar.h"
#include "rx_text_panel.h"
#include "rx_view_store.h"
#include "store.h"
#include "store_query.h"
#include "toolbar_glyphs.h"

namespace {

using korvex::ui::NamedAction;

constexpr int kBusRefreshMs = 250;
constexpr int kBitRateReplyMs = 1000;

template <typename T>
T* Named(QObject* window, const char* name) {
    T* found = window->findChild<T*>(name);
    Q_ASSERT(found != nullptr);
    return found;
}

QString Percent(double value) { return QString::number(value, 'f', 1) + QLatin1Char('%'); }

}  // namespace

TRxViewCommands::TRxViewCommands(const TRxViewContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    BuildActions();
    SetShortcuts();

    TFrameLogView* log = context_.Panel->Memo1();
    context_.Capture->SetShownLines(
        [log] { return log->Shown().Range(log->Log(), 0, log->Shown().Count()); });

    // Sent frames count too: they take the bus as long as received ones.
    connect(context_.Path, &TReceivePath::BlockDrained, this,
            [this](std::span<const TRxLine> block) { meter_.Feed(block); });
    connect(context_.Path, &TReceivePath::PortStateChanged, this, [this](bool open) {
        context_.Panel->FollowPortState(open, RT_COM::NowUs());
        if (open) PortOpened();
    });
    busTimer_ = new QTimer(this);
    busTimer_->setObjectName("BusFiguresTimer");
    busTimer_->setInterval(kBusRefreshMs);
    korvex::ui::ConnectHandler(busTimer_, &QTimer::timeout, this, &TRxViewCommands::StatusTick);
    busTimer_->start();

    TStoreQuery query(*context_.Store);
    SetTimeDisplay(RxTimeDisplayFromStored(LoadRxTimeDisplay(query)));
    RestoreSwitch(NIdView, TRxViewSwitch::kIdView);
    RestoreSwitch(NShowTx, TRxViewSwitch::kShowTx);
    StatusTick();
}

// Sets the item as stored, then stores every change of it.
void TRxViewCommands::RestoreSwitch(QAction* item, TRxViewSwitch which) {
    TStoreQuery query(*context_.Store);
    item->setChecked(LoadRxViewSwitch(query, which));
    korvex::ui::ConnectHandler(item, &QAction::toggled, this, [this, which](bool on) {
        TStoreQuery save(*context_.Store);
        SaveRxViewSwitch(save, which, on);
    });
}

void TRxViewCommands::BuildActions() {
    QMainWindow* window = context_.Window;
    TRxTextPanel* panel = context_.Panel;
    auto* fileMenu = Named<QMenu>(window, "N1");
    auto* operateMenu = Named<QMenu>(window, "N11");

    NIdView = NamedAction(window, "NIdView", QStringLiteral("按 ID 显示"));
    NIdView->setCheckable(true);
    BtnIdView = NamedAction(window, "BtnIdView", QStringLiteral("按 ID 显示/滚动显示"));
    BtnIdView->setToolTip(BtnIdView->text());
    BtnIdView->setCheckable(true);
    context_.Glyphs->Set(BtnIdView, TGlyph::IdView);
    auto* toolbar = Named<QToolBar>(window, "RzToolbar1");
    const QList<QAction*> buttons = toolbar->actions();
    const qsizetype after = buttons.indexOf(Named<QAction>(window, "BtnClearCounter"));
    toolbar->insertAction(after >= 0 && after + 1 < buttons.size() ? buttons[after + 1] : nullptr,
                          BtnIdView);
    connect(NIdView, &QAction::toggled, panel, &TRxTextPanel::SetIdViewShown);
    connect(NIdView, &QAction::toggled, BtnIdView, &QAction::setChecked);
    connect(BtnIdView, &QAction::triggered, NIdView, &QAction::setChecked);
    connect(panel, &TRxTextPanel::IdViewShownChanged, NIdView, &QAction::setChecked);

    NTimeDisplay = new QMenu(QStringLiteral("时间显示"), operateMenu);
    NTimeDisplay->setObjectName("NTimeDisplay");
    NTimeDisplay->menuAction()->setObjectName("NTimeDisplay");
    timeItems_ = new QActionGroup(this);
    for (int i = 0; i < kRxTimeDisplayCount; ++i) {
        const auto display = static_cast<TRxTimeDisplay>(i);
        QAction* item = NamedAction(window, "", RxTimeDisplayCaption(display));
        item->setObjectName(QStringLiteral("NTimeDisplay%1").arg(i));
        item->setCheckable(true);
        item->setData(i);
        timeItems_->addAction(item);
        NTimeDisplay->addAction(item);
    }
    korvex::ui::ConnectHandler(timeItems_, &QActionGroup::triggered, this,
                               &TRxViewCommands::TimeDisplayClick);

    NShowTx = NamedAction(window, "NShowTx", QStringLiteral("显示发送帧"));
    NShowTx->setCheckable(true);
    connect(NShowTx, &QAction::toggled, panel, &TRxTextPanel::SetSentShown);

    NFind = NamedAction(window, "NFind", QStringLiteral("查找…"));
    NFindNext = NamedAction(window, "NFindNext", QStringLiteral("查找下一个"));
    NFindPrevious = NamedAction(window, "NFindPrevious", QStringLiteral("查找上一个"));
    TRxFindBar* findBar = panel->FindBar();
    connect(NFind, &QAction::triggered, findBar, &TRxFindBar::Open);
    connect(NFindNext, &QAction::triggered, findBar, &TRxFindBar::FindNext);
    connect(NFindPrevious, &QAction::triggered, findBar, &TRxFindBar::FindPrevious);

    NBitRate = NamedAction(window, "NBitRate", QStringLiteral("总线波特率…"));
    korvex::ui::ConnectHandler(NBitRate, &QAction::triggered, this, &TRxViewCommands::BitRateClick);

    operateMenu->addSeparator();
    operateMenu->addAction(NIdView);
    operateMenu->addMenu(NTimeDisplay);
    operateMenu->addAction(NShowTx);
    operateMenu->addSeparator();
    operateMenu->addActions({NFind, NFindNext, NFindPrevious});
    operateMenu->addSeparator();
    operateMenu->addAction(NBitRate);

    NSaveShown = NamedAction(window, "NSaveShown", QStringLiteral("保存显示的记录…"));
    QAction* saveLog = Named<QAction>(window, "NSaveLog");
    const QList<QAction*> fileItems = fileMenu->actions();
    const qsizetype save = fileItems.indexOf(saveLog);
    fileMenu->insertAction(save + 1 < fileItems.size() ? fileItems[save + 1] : nullptr, NSaveShown);
    contextSaveShown_ = NamedAction(this, "FrameLogSaveShown", NSaveShown->text());
    panel->Memo1()->AddContextAction(contextSaveShown_);
    for (QAction* item : {NSaveShown, contextSaveShown_}) {
        korvex::ui::ConnectHandler(item, &QAction::triggered, context_.Capture,
                                   &TCaptureCommands::SaveShownLines);
        context_.Capture->DisableWhileBusy(item);
    }
}

void TRxViewCommands::SetShortcuts() {
    QMainWindow* window = context_.Window;
    const auto shortcut = [window](const char* name, const QKeySequence& keys) {
        Named<QAction>(window, name)->setShortcut(keys);
    };
    // Start and stop as in debuggers and bus monitors; the file commands as everywhere.
    shortcut("N6", QKeySequence(Qt::Key_F5));
    shortcut("N7", QKeySequence(Qt::SHIFT | Qt::Key_F5));
    shortcut("N12", QKeySequence(Qt::Key_F8));
    shortcut("N19", QKeySequence(Qt::CTRL | Qt::Key_L));
    shortcut("N18", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    shortcut("NOpenLog", QKeySequence::Open);
    shortcut("NSaveLog", QKeySequence::Save);
    shortcut("N4", QKeySequence(Qt::CTRL | Qt::Key_Q));
    NSaveShown->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    NIdView->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    NFind->setShortcut(QKeySequence::Find);
    NFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    NFindPrevious->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
}

void TRxViewCommands::SetTimeDisplay(TRxTimeDisplay display) {
    timeDisplay_ = display;
    timeItems_->actions().at(static_cast<int>(display))->setChecked(true);
    context_.Panel->SetTimeDisplay(display);
}

void TRxViewCommands::TimeDisplayClick(QAction* item) {
    SetTimeDisplay(RxTimeDisplayFromStored(item->data().toInt()));
    TStoreQuery query(*context_.Store);
    SaveRxTimeDisplay(query, static_cast<int>(timeDisplay_));
}

void TRxViewCommands::SetBitRate(int bitsPerSecond) {
    manualBitRate_ = bitsPerSecond;
    meter_.SetBitRate(bitsPerSecond);
    StatusTick();
}

bool TRxViewCommands::ReadBitRate() {
    const std::optional<uint32_t> rate = context_.Link->BusBitRate(kBitRateReplyMs);
    if (!rate) {
        meter_.SetBitRate(manualBitRate_);
        return false;
    }
    meter_.SetBitRate(static_cast<int>(*rate));
    return true;
}

void TRxViewCommands::BitRateClick() {
    bool ok = false;
    const int rate = QInputDialog::getInt(
        context_.Window, QStringLiteral("总线波特率"), QStringLiteral("CAN 波特率 (bit/s)："),
        BitRate() > 0 ? BitRate() : 500000, 1000, 1000000, 1000, &ok);
    if (ok) SetBitRate(rate);
}

QString TRxViewCommands::BusText() const {
    const TBusLoadMeter::TFigures figures = meter_.Figures(RT_COM::NowUs());
    QString text = QStringLiteral("%1 帧/秒").arg(figures.Frames);
    if (meter_.BitRate() <= 0) return text + QStringLiteral("  负载 ?（波特率未知）");
    return text + QStringLiteral("  负载 %1/%2（标称/最坏）")
                      .arg(Percent(figures.NominalPercent), Percent(figures.WorstCasePercent));
}

void TRxViewCommands::PortOpened() {
    ReadBitRate();
    StatusTick();
}

void TRxViewCommands::StatusTick() {
    korvex::ui::SetLiveText(context_.Panel->BusFigures(), BusText());
    if (meter_.BitRate() > 0) {
        const TBusLoadMeter::TFigures figures = meter_.Figures(RT_COM::NowUs());
        context_.Panel->BusFigures()->setToolTip(
            QStringLiteral("CAN 波特率 %1 kbit/s\n标称：不计填充位；最坏：每帧按其格式和长度"
                           "可有的最多填充位；按各帧实际填充位：%2")
                .arg(meter_.BitRate() / 1000.0)
                .arg(Percent(figures.ExactPercent)));
    } else {
        context_.Panel->BusFigures()->setToolTip(
            QStringLiteral("适配器未报告 CAN 波特率：请在“操作”→“总线波特率…”中设定"));
    }
}
