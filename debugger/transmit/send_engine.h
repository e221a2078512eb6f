#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The page's table as the walk sees it.
class TSendPage {
public:
    virtual ~TSendPage() = default;
    virtual int RowCount() const = 0;
    // False when the "选中" cell holds 0 or nothing.
    virtual bool RowChecked(int row) const = 0;
    // The "延时" text.
    virtual QString RowDelay(int row) const = 0;
    virtual int& RemainingTicks(int row) = 0;
    // Builds and sends the row's frame; whatever goes wrong is the page's to report. False only
    // when the frame could not be written to an open port: the page then stops sending.
    virtual bool SendRow(int row) = 0;
};

// The walk of one transmit page, stepped tick by tick. No timer inside: Running() says whether
// the page's timer should run. Each call returns the text of a conversion error, or empty text.
//
// A periodic pass repeats every (sum of the selected rows' delays + interval) ticks, and at least
// every tick: the tick that ends a pause also starts the next pass.
class TSendEngine {
public:
    // Every row's RemainingTicks := its delay. On a bad delay the rows before it are reloaded,
    // the rest keep their counters.
    QString ResetTimerElspe(TSendPage& page);
    // "发送": reload the delays and run; a pass that is running goes on where it is.
    QString Start(TSendPage& page);
    // "定时发送" switched to on/off with the interval text of that moment.
    QString SwitchAutoSend(TSendPage& page, bool on, const QString& intervalText);
    // One event of the page's timer, `ticks` ticks due (more than one when the event came late),
    // run in order while the page runs. autoSend and intervalText are read from the page now.
    // A row sends at most once per event: a late event sends what fell due once, not as a burst;
    // the rest of the walk still steps every tick, so the schedule keeps its phase.
    QString OnTimerSendMessage(TSendPage& page, bool autoSend, const QString& intervalText,
                               int ticks = 1);
    void Stop() { running_ = false; }

    bool Running() const { return running_; }

    int PauseTicks = 0;
    int RecordIndex = 0;
    bool Pausing = false;
    // Periodic passes in which a late timer event held a row back because it had sent it already.
    int64_t MissedPeriods = 0;

private:
    QString OneTick(TSendPage& page, bool autoSend, const QString& intervalText);
    // PauseTicks := the interval for the next pause; the walk goes on.
    QString EndPause(const QString& intervalText);
    QString SendTheMessage(TSendPage& page, bool autoSend);
    // Sends the row unless this event has sent it already; false when its write failed.
    bool SendOnce(TSendPage& page, int row);
    // Advances RecordIndex past row; true when the pass has ended.
    bool CheckTxRecordIndex(int row, int rowCount);

    bool running_ = false;
    // Rows sent in the current timer event.
    std::vector<bool> sentThisEvent_;
    bool passHeldBack_ = false;
    // The pass counted down a delay; the pass that ended last did.
    bool passWaited_ = false;
    bool endedPassWaited_ = false;
};

// Counts the nominal 1 ms ticks of a page against a monotonic clock, so ticks a late timer event
// missed are run on the next one. A backlog above maxBacklog ticks (a suspended machine) is
// dropped: stepping through hours of ticks would block the event loop for nothing.
class TTickClock {
public:
    static constexpr int64_t kTickUs = 1000;
    static constexpr int kDefaultMaxBacklog = 10000;

    explicit TTickClock(int maxBacklog = kDefaultMaxBacklog) : maxBacklog_(maxBacklog) {}

    // Tick 1 falls due one tick period after nowUs.
    void Start(int64_t nowUs);
    // Ticks due and not yet run at nowUs, at most maxBacklog.
    int Due(int64_t nowUs);
    void Ran(int ticks) { issued_ += ticks; }
    // When the next tick not yet run falls due.
    int64_t NextDueUs() const { return startUs_ + (issued_ + 1) * kTickUs; }

private:
    int maxBacklog_;
    int64_t startUs_ = 0;
    int64_t issued_ = 0;
};

// One timer event at nowUs: runs the ticks the clock has due in one OnTimerSendMessage.
QString RunTimerEvent(TSendEngine& engine, TTickClock& clock, TSendPage& page, int64_t nowUs,
                      bool autoSend, const QString& intervalText);

// Microseconds of the monotonic clock.
int64_t MonotonicUs();
