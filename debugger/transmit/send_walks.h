#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "can_msg.h"
#include "send_engine.h"
#include "signal_frame.h"

// One row of a page as the sending thread sends it: its frame is built when the page's
// definition is handed over, so nothing of the table is read while sending.
struct TSendRow {
    bool Checked = false;
    // The "延时" text.
    QString Delay;
    CAN_msg Frame{};
    // Why the row cannot be sent ("ID不能为空"); empty when Frame is the row's.
    QString Refusal;
};

// A copy of a transmit page's definition, handed to the sending thread at each edit.
struct TSendDefinition {
    std::vector<TSendRow> Rows;
    // A page made from a database message: one row without delay, built at each send from a
    // copy that owns its message (TSignalFrame::Detached).
    std::optional<TSignalFrame> Signal;
    bool AutoSend = false;
    // The "发送间隔" text.
    QString Interval;
};

// What became of a page since its last report.
struct TSendReport {
    int PageId = 0;
    bool Running = false;
    // Frames written, and the remote frames among them.
    int64_t Sent = 0;
    int64_t RemoteSent = 0;
    // Since the page was defined.
    int64_t MissedPeriods = 0;
    // Each row's remaining ticks, as the table's counter column shows them.
    std::vector<int> Remaining;
    // The first row that could not be sent since the page started, and why; said once per start.
    QString Refusal;
    // A write failed: the page has stopped. Cause: the link's words for it.
    bool WriteFailed = false;
    QString Cause;
    // A page made from a database message: its generators and the data of the frame last sent.
    std::optional<TSignalFrame> SignalState;
    std::vector<uint8_t> SignalData;

    // Adds a later report of the same page: counts add up, the rest is the later state, and
    // the first refusal and a failure stay.
    void Merge(TSendReport later);
};

enum class TWriteResult { Written, PortClosed, Failed };

// Every page's send walk against one monotonic clock, with no thread or timer inside: the sending
// thread calls Run at each tick, tests call it with the times they choose. The walk is
// TSendEngine's, at 1 ms ticks counted by each page's TTickClock.
class TSendWalks {
public:
    // Writes a frame. PortClosed: the user closed the port, the walk goes on silently; Failed:
    // the page stops, cause says why.
    using Writer = std::function<TWriteResult(const CAN_msg& frame, QString* cause)>;

    explicit TSendWalks(Writer writer) : writer_(std::move(writer)) {}

    // The page's definition from now on: an edit takes effect at the next send of its row, and
    // counters and ramps go on where they stand.
    void Define(int pageId, TSendDefinition definition);
    void Remove(int pageId);
    // "发送": reloads the delays and runs the page from nowUs; a pass that runs goes on.
    QString Start(int pageId, int64_t nowUs);
    // "定时发送" switched on or off at nowUs.
    QString SwitchAutoSend(int pageId, bool on, int64_t nowUs);
    // Runs the ticks every running page has due at nowUs.
    void Run(int64_t nowUs);
    // When the next tick of a running page falls due; nullopt while none runs.
    std::optional<int64_t> NextDueUs() const;
    // The pages that changed since the last call.
    std::vector<TSendReport> TakeReports();

    bool Running(int pageId) const;

private:
    struct TWalk {
        TSendDefinition Definition;
        TSendEngine Engine;
        TTickClock Clock;
        std::vector<int> Remaining;
        TSendReport Report;
        bool Changed = false;
        // A refusal has been reported since the last start.
        bool Refused = false;
    };
    class TWalkPage;
    TWalk* Find(int pageId);

    Writer writer_;
    std::map<int, TWalk> walks_;
};

// The error text that "发送" or "定时发送" would meet in the definition (a delay or an interval
// that is not a whole number), empty when there is none; the window says it at once.
QString CheckSendDefinition(const TSendDefinition& definition, bool autoSend);
