#include "ui_mailbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "message_recorder.h"

namespace {

using korvex::ui::TUiMailbox;
using korvex::ui::TUiPoster;

bool RunsUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

TEST(UiMailbox, WorkFromManyThreadsRunsOnTheUiThreadInEachPostersOrder) {
    constexpr int kThreads = 8;
    constexpr int kPosts = 2000;
    TUiMailbox mailbox;
    std::vector<std::vector<int>> seen(kThreads);
    int elsewhere = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t, poster = mailbox.Poster()] {
            for (int i = 0; i < kPosts; ++i) {
                poster.Post([&, t, i] {
                    if (QThread::currentThread() != QCoreApplication::instance()->thread())
                        ++elsewhere;
                    seen[t].push_back(i);
                });
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(RunsUntil([&] {
        size_t total = 0;
        for (const auto& one : seen) total += one.size();
        return total == kThreads * kPosts;
    }));
    EXPECT_EQ(elsewhere, 0);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "poster " << t;
    }
}

// What happens to work that meets a mailbox that is gone, or goes while the work waits.
TEST(UiMailbox, WorkOfAGoneMailboxIsDestroyedWithoutRunning) {
    struct Case {
        const char* name;
        // Posts the work (which holds a token) twice; returns how many posts were taken.
        std::function<int(std::unique_ptr<TUiMailbox>&, const std::function<void()>&)> post;
        int taken;
        int runs;
    };
    const Case cases[] = {
        {"posted after it is destroyed",
         [](std::unique_ptr<TUiMailbox>& mailbox, const std::function<void()>& work) {
             const TUiPoster poster = mailbox->Poster();
             mailbox.reset();
             return int(poster.Post(work)) + int(poster.Post(work));
         },
         0, 0},
        {"posted from another thread after it is destroyed",
         [](std::unique_ptr<TUiMailbox>& mailbox, const std::function<void()>& work) {
             const TUiPoster poster = mailbox->Poster();
             mailbox.reset();
             int taken = 0;
             std::thread([&] { taken = int(poster.Post(work)) + int(poster.Post(work)); }).join();
             return taken;
         },
         0, 0},
        {"destroyed while the work waits",
         [](std::unique_ptr<TUiMailbox>& mailbox, const std::function<void()>& work) {
             const int taken =
                 int(mailbox->Poster().Post(work)) + int(mailbox->Poster().Post(work));
             mailbox.reset();
             return taken;
         },
         2, 0},
        {"destroyed by the first piece of work",
         [](std::unique_ptr<TUiMailbox>& mailbox, const std::function<void()>& work) {
             const TUiPoster poster = mailbox->Poster();
             const bool first = poster.Post([&mailbox, work] {
                 work();
                 mailbox.reset();
             });
             return int(first) + int(poster.Post(work));
         },
         2, 1},
        {"a default poster",
         [](std::unique_ptr<TUiMailbox>&, const std::function<void()>& work) {
             return int(TUiPoster().Post(work));
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mailbox = std::make_unique<TUiMailbox>();
        auto token = std::make_shared<int>(0);
        int runs = 0;
        const int taken = c.post(mailbox, [&runs, token] { ++runs; });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(runs, c.runs);
        mailbox.reset();
        EXPECT_EQ(token.use_count(), 1) << "the work was kept";
    }
}

TEST(UiMailbox, WorkPostedByWorkComesAfterWhatWasWaiting) {
    TUiMailbox mailbox;
    const TUiPoster poster = mailbox.Poster();
    std::vector<char> order;
    poster.Post([&] {
        order.push_back('a');
        poster.Post([&] { order.push_back('c'); });
    });
    poster.Post([&] { order.push_back('b'); });
    ASSERT_TRUE(RunsUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'c'}));
}

TEST(UiMailbox, AnErrorInWorkIsShownAndTheWorkAfterItRuns) {
    korvex::test::MessageRecorder messages;
    TUiMailbox mailbox;
    bool after = false;
    mailbox.Poster().Post([] { throw std::runtime_error("disk full"); });
    mailbox.Poster().Post([&] { after = true; });
    ASSERT_TRUE(RunsUntil([&] { return after; }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "disk full");
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Critical);
}

}  // namespace
