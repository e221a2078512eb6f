#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "send_walks.h"
#include "ui_mailbox.h"

// Asks real-time scheduling for the calling thread, ahead of the machine's other work, where the
// system lets us (root, or an RLIMIT_RTPRIO granted to the user); true when it was granted.
bool AskRealTimeScheduling();
// Sleeps until MonotonicUs reads deadlineUs: an absolute deadline, so however late one wake-up
// was, the next is not later.
void SleepUntilUs(int64_t deadlineUs);

// The thread every transmit page is sent from: it runs TSendWalks against absolute deadlines of
// the monotonic clock, so that nothing the window does (a search, a dialog, a long redraw) delays
// or drops a frame. The window hands it copies of the pages' definitions and commands; what was
// sent, the counts and the failures come back through a mailbox to the window's thread, a page's
// reports merged while the window is busy.
class TSendThread {
public:
    // Runs on the window's thread with the pages that changed.
    using ReportSink = std::function<void(std::vector<TSendReport>)>;

    TSendThread(TSendWalks::Writer writer, ReportSink sink);
    // Stops the thread; reports not yet delivered are dropped.
    ~TSendThread();

    TSendThread(const TSendThread&) = delete;
    TSendThread& operator=(const TSendThread&) = delete;

    // All return at once; the thread takes them in order within a tick.
    void Define(int pageId, TSendDefinition definition);
    void Remove(int pageId);
    // Checked beforehand with CheckSendDefinition: a bad delay met now is reported as a refusal.
    void Start(int pageId);
    void SwitchAutoSend(int pageId, bool on);
    // The system granted the thread real-time scheduling.
    bool RealTime() const { return realTime_.load(); }

private:
    using Command = std::function<void(TSendWalks&, int64_t nowUs)>;
    void Queue(Command command);
    void Loop();
    void Publish(std::vector<TSendReport> reports);
    void Deliver();

    TSendWalks walks_;
    ReportSink sink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Command> commands_;
    bool quit_ = false;
    std::atomic<bool> realTime_{false};

    std::mutex reportMutex_;
    std::map<int, TSendReport> pending_;
    bool posted_ = false;

    // Declared last: queued deliveries go with the mailbox after the thread has stopped.
    korvex::ui::TUiMailbox mailbox_;
    std::thread thread_;
};
