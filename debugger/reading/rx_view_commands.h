#pragma once

#include <QObject>
#include <QString>

#include "bus_load.h"
#include "rx_line.h"
#include "rx_view_store.h"

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QTimer;
namespace korvex {
class CanLink;
}
class TCaptureCommands;
class TReceivePath;
class TRxTextPanel;
class TStore;
class TToolbarGlyphs;

// What the main window hands over: its parts the commands act on.
struct TRxViewContext {
    QMainWindow* Window = nullptr;
    TRxTextPanel* Panel = nullptr;
    TReceivePath* Path = nullptr;
    korvex::CanLink* Link = nullptr;
    TStore* Store = nullptr;
    TCaptureCommands* Capture = nullptr;
    TToolbarGlyphs* Glyphs = nullptr;
};

// The commands for reading the bus, added to the main window's menus ("文件" N1, "操作" N11),
// toolbar and status bar, which it finds by name:
// - "按 ID 显示" (NIdView, toolbar BtnIdView): the per-ID view in place of the log, kept in the
//   store;
// - "时间显示" (NTimeDisplay) with one checkable item per time display, kept in the store;
// - "显示发送帧" (NShowTx): sent frames in the log with the "Dir" column, kept in the store (off in
//   a new one);
// - "查找…", "查找下一个", "查找上一个": the find bar over the log;
// - "保存显示的记录…" (NSaveShown, also in the log's context menu): only the shown lines;
// - "总线波特率…" (NBitRate): the bit rate of the bus figures where the adapter does not say it;
// - the bus figures of the text page (TRxTextPanel::BusFigures): frames per second and bus load,
//   at the bit rate the adapter reports when the port opens;
// - shortcuts on the window's frequent commands, shown in its menus.
// Everything on the user-interface thread. Created by the main window after its receive path and
// capture commands; it must go before the store and the link.
class TRxViewCommands : public QObject {
    Q_OBJECT

public:
    TRxViewCommands(const TRxViewContext& context, QObject* parent = nullptr);

    // The bit rate the figures use: the adapter's, else the one set by hand; 0 when unknown.
    int BitRate() const { return meter_.BitRate(); }
    // Set by hand ("总线波特率…"); an adapter's answer at the next open takes precedence.
    void SetBitRate(int bitsPerSecond);
    // Asks the adapter for its CAN bit rate; false when it does not answer.
    bool ReadBitRate();
    // The bus figures' text now.
    QString BusText() const;
    // The port has just opened (the receive path says so): asks the adapter for its bit rate (a
    // command record, counted in the traffic counters like any other).
    void PortOpened();
    // Refreshes the bus figures.
    void StatusTick();

    TRxTimeDisplay TimeDisplay() const { return timeDisplay_; }
    void SetTimeDisplay(TRxTimeDisplay display);

private:
    void BuildActions();
    void SetShortcuts();
    void TimeDisplayClick(QAction* item);
    void RestoreSwitch(QAction* item, TRxViewSwitch which);
    void BitRateClick();

    TRxViewContext context_;
    TBusLoadMeter meter_;
    int manualBitRate_ = 0;
    TRxTimeDisplay timeDisplay_ = TRxTimeDisplay::kTimeOfDay;

    QAction* NIdView = nullptr;
    QAction* BtnIdView = nullptr;
    QMenu* NTimeDisplay = nullptr;
    QActionGroup* timeItems_ = nullptr;
    QAction* NShowTx = nullptr;
    QAction* NFind = nullptr;
    QAction* NFindNext = nullptr;
    QAction* NFindPrevious = nullptr;
    QAction* NSaveShown = nullptr;
    QAction* contextSaveShown_ = nullptr;
    QAction* NBitRate = nullptr;
    QTimer* busTimer_ = nullptr;
};
