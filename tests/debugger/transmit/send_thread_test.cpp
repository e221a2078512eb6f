// The sending thread: pages walked beside the window's thread, edits handed over while it sends,
// and reports that reach the window's thread through its mailbox.
#include "send_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Builds a page of one checked row with no delay, sent automatically every interval; the interval
// is text, as the window holds it.
TSendDefinition Periodic(uint32_t id, const QString& interval) {
    TSendRow row;
    row.Checked = true;
    row.Delay = "0";
    row.Frame.ID = id;
    TSendDefinition page;
    page.Rows = {row};
    page.AutoSend = true;
    page.Interval = interval;
    return page;
}

// The writer runs on the sending thread while the test reads, so the ids sit behind the mutex and
// fail is atomic, letting the test turn failures on mid-run.
struct Line {
    std::mutex mutex;
    std::vector<uint32_t> ids;
    std::atomic<bool> fail{false};
    TSendWalks::Writer Writer() {
        return [this](const CAN_msg& msg, QString* cause) {
            // A failing write records nothing and gives the cause "gone", which the last check
            // looks for in a report.
            if (fail) {
                *cause = "gone";
                return TWriteResult::Failed;
            }
            std::lock_guard lock(mutex);
            ids.push_back(msg.ID);
            return TWriteResult::Written;
        };
    }
    size_t Count(uint32_t id) {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
    }
};

TEST(SendThread, PagesGoOnWhileTheWindowsThreadIsBlockedAndEditsArriveWhileSending) {
    Line line;
    std::vector<TSendReport> seen;
    bool elsewhere = false;
    // seen is filled without a lock, which holds only if reports arrive on the window's thread;
    // elsewhere records any call made from another thread.
    TSendThread sender(line.Writer(), [&](std::vector<TSendReport> reports) {
        elsewhere |= QThread::currentThread() != QCoreApplication::instance()->thread();
        for (TSendReport& report : reports) seen.push_back(std::move(report));
    });
    sender.Define(1, Periodic(0x100, "2"));
    sender.Define(2, Periodic(0x200, "3"));
    sender.SwitchAutoSend(1, true);
    sender.SwitchAutoSend(2, true);
    // Nothing runs the event loop for 200 ms: the pages are sent all the same.
    usleep(200'000);
    // At 2 and 3 ms, 200 ms allow about 100 and 66 frames, so the lower bounds leave room for a
    // slow machine.
    EXPECT_GE(line.Count(0x100), 20u);
    EXPECT_GE(line.Count(0x200), 10u);
    // These are 63 edits in a row while page 1 runs. The last one sends 0x13F, so seeing it three
    // times shows the newest edit took hold.
    for (uint32_t id = 0x101; id < 0x140; ++id) sender.Define(1, Periodic(id, "2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.Count(0x13F) >= 3; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 5000));
    EXPECT_FALSE(elsewhere) << "reports are delivered on the window's thread";
    int64_t reportedSent = 0;
    for (const TSendReport& report : seen) {
        if (report.PageId == 1) reportedSent += report.Sent;
    }
    EXPECT_GT(reportedSent, 20);

    line.fail = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(seen.begin(), seen.end(), [](const TSendReport& report) {
                return report.WriteFailed && report.Cause == "gone" && !report.Running;
            });
        },
        5000));
    sender.Remove(1);
    sender.Remove(2);
}

TEST(SendThread, StopsWithPagesRunningAndReportsPending) {
    Line line;
    auto sender = std::make_unique<TSendThread>(line.Writer(), [](std::vector<TSendReport>) {});
    sender->Define(1, Periodic(0x1, "1"));
    sender->SwitchAutoSend(1, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.Count(0x1) > 5; }, 5000));
    // Destroying the sender while the page runs every 1 ms must stop it: the count read right
    // after must not grow over the next 20 ms.
    sender.reset();
    const size_t after = line.Count(0x1);
    usleep(20'000);
    EXPECT_EQ(line.Count(0x1), after) << "nothing is sent once it has stopped";
}

}  // namespace
