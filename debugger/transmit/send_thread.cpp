/*
 * Runs every transmit page's sends on a thread of its own. Callers queue commands under a mutex.
 * The loop drains them, steps the pages at the monotonic time it reads, then sleeps to the
 * earliest next deadline, or waits for a command or quit while no page runs. Reports from each
 * step are merged per page under a second mutex and reach the window's thread through at most one
 * mailbox post at a time.
 */
#include "send_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

bool AskRealTimeScheduling() {
    sched_param priority{};
    // A fixed priority in the SCHED_FIFO range. A refusal, as for a user without the right, leaves
    // the thread at its former policy and gives false.
    priority.sched_priority = 10;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
}

void SleepUntilUs(int64_t deadlineUs) {
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineUs / 1'000'000);
    deadline.tv_nsec = static_cast<long>(deadlineUs % 1'000'000) * 1000;
    // clock_nanosleep returns the error rather than setting errno. When a signal interrupts it,
    // retrying with the same absolute deadline does not lengthen the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

TSendThread::TSendThread(TSendWalks::Writer writer, ReportSink sink)
    : walks_(std::move(writer)), sink_(std::move(sink)), thread_([this] { Loop(); }) {}

TSendThread::~TSendThread() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the wait predicate in Loop cannot miss it. A loop asleep in
        // SleepUntilUs sees it only once that deadline passes.
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TSendThread::Define(int pageId, TSendDefinition definition) {
    Queue([pageId, definition = std::move(definition)](TSendWalks& walks, int64_t) mutable {
        walks.Define(pageId, std::move(definition));
    });
}

void TSendThread::Remove(int pageId) {
    Queue([pageId](TSendWalks& walks, int64_t) { walks.Remove(pageId); });
}

void TSendThread::Start(int pageId) {
    Queue([pageId](TSendWalks& walks, int64_t nowUs) { walks.Start(pageId, nowUs); });
}

void TSendThread::SwitchAutoSend(int pageId, bool on) {
    Queue([pageId, on](TSendWalks& walks, int64_t nowUs) {
        walks.SwitchAutoSend(pageId, on, nowUs);
    });
}

void TSendThread::Queue(Command command) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    wake_.notify_one();
}

void TSendThread::Loop() {
    // The kernel may otherwise wake us up to 50 µs late to save power.
    prctl(PR_SET_TIMERSLACK, 1UL);
    // Ahead of the machine's other work where granted, else at the usual priority. The loop sleeps
    // between deadlines and in its writes, so it cannot starve the machine.
    realTime_ = AskRealTimeScheduling();
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // The whole queue is taken and run with the mutex released, so callers never wait behind a
        // send. The clear is needed because a moved-from vector is left unspecified.
        std::vector<Command> commands = std::move(commands_);
        commands_.clear();
        lock.unlock();
        for (Command& command : commands) command(walks_, MonotonicUs());
        walks_.Run(MonotonicUs());
        Publish(walks_.TakeReports());
        const std::optional<int64_t> next = walks_.NextDueUs();
        lock.lock();
        if (quit_ || !commands_.empty()) continue;
        if (!next) {
            wake_.wait(lock, [this] { return quit_ || !commands_.empty(); });
            continue;
        }
        lock.unlock();
        SleepUntilUs(*next);
        lock.lock();
    }
}

void TSendThread::Publish(std::vector<TSendReport> reports) {
    if (reports.empty()) return;
    bool post = false;
    {
        std::lock_guard lock(reportMutex_);
        for (TSendReport& report : reports) {
            const auto [at, fresh] = pending_.try_emplace(report.PageId);
            if (fresh) {
                at->second = std::move(report);
            } else {
                at->second.Merge(std::move(report));
            }
        }
        post = !std::exchange(posted_, true);
    }
    // One delivery waits at a time; what comes meanwhile joins it.
    if (post) mailbox_.Poster().Post([this] { Deliver(); });
}

void TSendThread::Deliver() {
    std::vector<TSendReport> reports;
    {
        std::lock_guard lock(reportMutex_);
        for (auto& [id, report] : pending_) reports.push_back(std::move(report));
        pending_.clear();
        // Reset together with the map, so a report published from here on posts a new delivery.
        // The sink then runs outside the lock, so Publish on the sending thread never waits for
        // it.
        posted_ = false;
    }
    sink_(std::move(reports));
}
