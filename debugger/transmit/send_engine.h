#pragma once

#include <QString>
#include <cstdint>
#include <functional>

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
    // Builds and sends the row's frame; whatever goes wrong is the page's to report.
    virtual void SendRow(int row) = 0;
};

// The walk of one transmit page, stepped tick by tick. No timer inside: Running() says whether
// the page's timer should run. Each call returns the text of a conversion error, or empty text.
class TSendEngine {
public:
    // Every row's RemainingTicks := its delay. On a bad delay the rows before it are reloaded,
    // the rest keep their counters.
    QString ResetTimerElspe(TSendPage& page);
    // "发送": reload the delays and run; a pass that is running goes on where it is.
    QString Start(TSendPage& page);
    // "定时发送" switched to on/off with the interval text of that moment.
    QString SwitchAutoSend(TSendPage& page, bool on, const QString& intervalText);
    // One tick of the page's timer. autoSend and intervalText are read from the page now.
    QString OnTimerSendMessage(TSendPage& page, bool autoSend, const QString& intervalText);
    void Stop() { running_ = false; }

    bool Running() const { return running_; }

    int PauseTicks = 0;
    int RecordIndex = 0;
    bool Pausing = false;

private:
    QString SendTheMessage(TSendPage& page, bool autoSend);
    // Advances RecordIndex past row; true when the pass has ended.
    bool CheckTxRecordIndex(int row, int rowCount);

    bool running_ = false;
};

// Counts the nominal 1 ms ticks of a page against a monotonic clock, so ticks a late timer event
// missed are run on the next one. A backlog above maxBacklog ticks (a suspended machine, a long
// block of the event loop) is dropped rather than sent as a burst.
class TTickClock {
public:
    static constexpr int64_t kTickUs = 1000;
    static constexpr int kDefaultMaxBacklog = 100;

    explicit TTickClock(int maxBacklog = kDefaultMaxBacklog) : maxBacklog_(maxBacklog) {}

    // Tick 1 falls due one tick period after nowUs.
    void Start(int64_t nowUs);
    // Ticks due and not yet run at nowUs, at most maxBacklog.
    int Due(int64_t nowUs);
    void Ran(int ticks) { issued_ += ticks; }

private:
    int maxBacklog_;
    int64_t startUs_ = 0;
    int64_t issued_ = 0;
};

// Runs the ticks due now, one at a time, while tick() returns true and until budgetUs have passed
// since the call began (the rest stays due for the next timer event). Returns the ticks run.
int RunDueTicks(TTickClock& clock, const std::function<int64_t()>& nowUs,
                const std::function<bool()>& tick, int64_t budgetUs);

// Microseconds of the monotonic clock.
int64_t MonotonicUs();
