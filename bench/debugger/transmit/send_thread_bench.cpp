// The sending thread alone: one periodic page whose writer only notes the time, at intervals 1,
// 10 and 100 ms, beside a bare loop of clock_nanosleep to the same absolute deadlines, which is
// what the machine itself allows. Without the pty and the emulator, this is the thread's own
// timing. Not a test: it prints its figures.
//
//   send_thread_bench [seconds per interval=10]
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "percentile.h"
#include "send_thread.h"

namespace {

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    size_t periods = 0;
};

Figures Jitter(const std::vector<int64_t>& times, int intervalMs) {
    std::vector<double> jitter;
    for (size_t i = 1; i < times.size(); ++i)
        jitter.push_back(
            std::fabs(static_cast<double>(times[i] - times[i - 1]) - intervalMs * 1000.0));
    return {Percentile(jitter, 0.5), Percentile(jitter, 0.99), Percentile(jitter, 1.0),
            jitter.size()};
}

// clock_nanosleep to absolute deadlines, at the sending thread's priority.
std::vector<int64_t> BareLoop(int intervalMs, double seconds) {
    std::vector<int64_t> times;
    std::thread thread([&] {
        AskRealTimeScheduling();
        int64_t next = MonotonicUs();
        const int64_t end = next + static_cast<int64_t>(seconds * 1e6);
        while (next < end) {
            next += intervalMs * 1000;
            SleepUntilUs(next);
            times.push_back(MonotonicUs());
        }
    });
    thread.join();
    return times;
}

void Print(const char* what, int intervalMs, const Figures& f) {
    std::printf("  %-16s %4d ms: jitter p50 %7.3f ms, p99 %7.3f ms, max %7.3f ms, %6zu periods\n",
                what, intervalMs, f.p50 / 1000, f.p99 / 1000, f.max / 1000, f.periods);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    std::mutex mutex;
    std::vector<int64_t> times;
    TSendThread sender(
        [&](const CAN_msg&, QString*) {
            std::lock_guard lock(mutex);
            times.push_back(MonotonicUs());
            return TWriteResult::Written;
        },
        [](std::vector<TSendReport>) {});
    std::printf("Periods of one row, delay 0, for %.0f s per interval\n", seconds);
    for (int interval : {1, 10, 100}) {
        TSendRow row;
        row.Checked = true;
        row.Delay = "0";
        TSendDefinition page;
        page.Rows = {row};
        page.AutoSend = true;
        page.Interval = QString::number(interval);
        {
            std::lock_guard lock(mutex);
            times.clear();
        }
        sender.Define(interval, page);
        sender.SwitchAutoSend(interval, true);
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        sender.SwitchAutoSend(interval, false);
        std::vector<int64_t> sent;
        {
            std::lock_guard lock(mutex);
            sent = times;
        }
        Print("sending thread", interval, Jitter(sent, interval));
        Print("bare sleep loop", interval, Jitter(BareLoop(interval, seconds), interval));
    }
    std::printf("The sending thread runs %s.\n", sender.RealTime()
                                                     ? "with real-time scheduling (SCHED_FIFO)"
                                                     : "at the usual priority");
    return 0;
}
