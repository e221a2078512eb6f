/*
 * Keeps one walk per page id, holding its definition, TSendEngine, TTickClock, row counters and
 * the report being filled, and steps the walks at times the caller passes. Each call wraps a walk
 * in a TWalkPage built on the stack; through it the engine reads rows and sends them via the
 * Writer, which tallies into the walk's report. Start and SwitchAutoSend restart the page's clock,
 * Run feeds each running page the ticks it has due, and TakeReports hands out and resets the
 * reports of changed pages. CheckSendDefinition runs the same calls on a throwaway instance.
 */
#include "send_walks.h"

#include <algorithm>

// this is the earlier report, so Sent 3 followed by a later Sent 2 gives 5. An earlier refusal
// wins over a later one. An earlier failure's cause stays unless the later report failed too. A
// later report without signal state takes the earlier one's state and data.
void TSendReport::Merge(TSendReport later) {
    later.Sent += Sent;
    later.RemoteSent += RemoteSent;
    if (!Refusal.isEmpty()) later.Refusal = Refusal;
    if (WriteFailed && !later.WriteFailed) {
        later.WriteFailed = true;
        later.Cause = Cause;
    }
    if (!later.SignalState) {
        later.SignalState = std::move(SignalState);
        later.SignalData = std::move(SignalData);
    }
    *this = std::move(later);
}

namespace {

// A page made from a database message is one row.
int RowsOf(const TSendDefinition& page) {
    // Such a page's row accessors never read Rows, and its counter vector has one slot.
    return page.Signal ? 1 : static_cast<int>(page.Rows.size());
}

}  // namespace

// The engine's view of a walk's definition.
class TSendWalks::TWalkPage : public TSendPage {
public:
    TWalkPage(TWalk& walk, const Writer& writer) : walk_(walk), writer_(writer) {}

    int RowCount() const override { return RowsOf(walk_.Definition); }
    bool RowChecked(int row) const override {
        return walk_.Definition.Signal || walk_.Definition.Rows[static_cast<size_t>(row)].Checked;
    }
    QString RowDelay(int row) const override {
        if (walk_.Definition.Signal) return QStringLiteral("0");
        return walk_.Definition.Rows[static_cast<size_t>(row)].Delay;
    }
    // Define resizes Remaining to RowCount, so every row the engine asks for has a counter.
    int& RemainingTicks(int row) override { return walk_.Remaining[static_cast<size_t>(row)]; }
    bool SendRow(int row) override {
        if (walk_.Definition.Signal) return SendSignal();
        const TSendRow& sent = walk_.Definition.Rows[static_cast<size_t>(row)];
        // A row that could not be built is reported once per start and counts as sent, so the walk
        // goes on. Only a Failed write stops the page; PortClosed does not.
        if (!sent.Refusal.isEmpty()) {
            Refuse(sent.Refusal);
            return true;
        }
        return Write(sent.Frame) != TWriteResult::Failed;
    }

    void Refuse(const QString& why) {
        if (walk_.Refused) return;
        walk_.Refused = true;
        walk_.Report.Refusal = why;
    }

private:
    bool SendSignal() {
        TSignalFrame& frame = *walk_.Definition.Signal;
        std::vector<uint8_t> data;
        std::vector<bool> active;
        QString why;
        if (!frame.Build(&data, &active, &why)) {
            // Nothing is sent rather than a frame the table does not show; the walk goes on.
            Refuse(why);
            return true;
        }
        const korvex::dbc::Message& message = *frame.Message();
        CAN_msg msg{};
        msg.ID = message.id;
        msg.Fmt = message.extended ? 1 : 0;
        msg.Len = static_cast<uint8_t>(data.size());
        std::copy(data.begin(), data.end(), msg.Data);
        const TWriteResult result = Write(msg);
        // Counters and ramps move on only with a frame that went out.
        if (result == TWriteResult::Written) {
            frame.Advance(active);
            // The report carries the whole frame, generators included, together with the bytes
            // sent.
            walk_.Report.SignalState = frame;
            walk_.Report.SignalData = std::move(data);
        }
        return result != TWriteResult::Failed;
    }

    TWriteResult Write(const CAN_msg& msg) {
        if (msg.Typ == 1) ++walk_.Report.RemoteSent;
        QString cause;
        const TWriteResult result = writer_(msg, &cause);
        if (result == TWriteResult::Written) ++walk_.Report.Sent;
        if (result == TWriteResult::Failed) {
            walk_.Report.WriteFailed = true;
            walk_.Report.Cause = cause;
        }
        return result;
    }

    TWalk& walk_;
    const Writer& writer_;
};

TSendWalks::TWalk* TSendWalks::Find(int pageId) {
    const auto found = walks_.find(pageId);
    return found == walks_.end() ? nullptr : &found->second;
}

void TSendWalks::Define(int pageId, TSendDefinition definition) {
    // operator[] makes the walk at a page's first definition. A redefinition keeps its engine,
    // clock and report.
    TWalk& walk = walks_[pageId];
    walk.Report.PageId = pageId;
    if (definition.Signal && walk.Definition.Signal)
        definition.Signal->KeepPositions(*walk.Definition.Signal);
    walk.Definition = std::move(definition);
    // Rows added since keep no count; the rest keep theirs.
    walk.Remaining.resize(static_cast<size_t>(RowsOf(walk.Definition)), 0);
}

// The page's report not yet taken goes with it.
void TSendWalks::Remove(int pageId) { walks_.erase(pageId); }

QString TSendWalks::Start(int pageId, int64_t nowUs) {
    TWalk* walk = Find(pageId);
    if (walk == nullptr) return {};
    TWalkPage page(*walk, writer_);
    const QString error = walk->Engine.Start(page);
    // On a refused delay, neither the clock nor the refusal flag is reset.
    if (!error.isEmpty()) return error;
    walk->Refused = false;
    // Ticks count from this moment, so the first falls due one tick after the call.
    walk->Clock.Start(nowUs);
    walk->Changed = true;
    return {};
}

QString TSendWalks::SwitchAutoSend(int pageId, bool on, int64_t nowUs) {
    TWalk* walk = Find(pageId);
    if (walk == nullptr) return {};
    // Stored even when the engine refuses, because Run reads it from here.
    walk->Definition.AutoSend = on;
    TWalkPage page(*walk, writer_);
    const QString error = walk->Engine.SwitchAutoSend(page, on, walk->Definition.Interval);
    if (!error.isEmpty()) return error;
    walk->Refused = false;
    walk->Clock.Start(nowUs);
    walk->Changed = true;
    return {};
}

void TSendWalks::Run(int64_t nowUs) {
    for (auto& [id, walk] : walks_) {
        if (!walk.Engine.Running()) continue;
        TWalkPage page(walk, writer_);
        const QString error = RunTimerEvent(walk.Engine, walk.Clock, page, nowUs,
                                            walk.Definition.AutoSend, walk.Definition.Interval);
        // A conversion error met while running is reported as the walk's refusal, once per start.
        if (!error.isEmpty()) page.Refuse(error);
        // Every running page counts as changed after each Run, so each step reports it.
        walk.Changed = true;
    }
}

std::optional<int64_t> TSendWalks::NextDueUs() const {
    std::optional<int64_t> next;
    for (const auto& [id, walk] : walks_) {
        if (!walk.Engine.Running()) continue;
        const int64_t due = walk.Clock.NextDueUs();
        if (!next || due < *next) next = due;
    }
    return next;
}

std::vector<TSendReport> TSendWalks::TakeReports() {
    std::vector<TSendReport> reports;
    for (auto& [id, walk] : walks_) {
        if (!walk.Changed) continue;
        walk.Changed = false;
        walk.Report.Running = walk.Engine.Running();
        walk.Report.MissedPeriods = walk.Engine.MissedPeriods;
        walk.Report.Remaining = walk.Remaining;
        // The report is moved out and a fresh one begun, keeping only the page id.
        reports.push_back(std::move(walk.Report));
        walk.Report = {};
        walk.Report.PageId = id;
    }
    return reports;
}

bool TSendWalks::Running(int pageId) const {
    const auto found = walks_.find(pageId);
    return found != walks_.end() && found->second.Engine.Running();
}

QString CheckSendDefinition(const TSendDefinition& definition, bool autoSend) {
    // The engine's own reading, on a copy that sends nothing.
    TSendWalks probe([](const CAN_msg&, QString*) { return TWriteResult::PortClosed; });
    TSendDefinition copy = definition;
    // Dropping the signal frame makes the probe read only Rows and build nothing. Its writer
    // answers PortClosed, so neither branch writes, and time 0 only seeds the clock.
    copy.Signal.reset();
    probe.Define(0, std::move(copy));
    return autoSend ? probe.SwitchAutoSend(0, true, 0) : probe.Start(0, 0);
}
