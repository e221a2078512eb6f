#include "send_engine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct Row {
    bool checked = true;
    QString delay = "0";
    int remaining = 0;
};

// A table the walk runs over; remembers in which tick each row went out.
class FakePage : public TSendPage {
public:
    explicit FakePage(std::vector<Row> rows) : rows(std::move(rows)) {}

    int RowCount() const override { return static_cast<int>(rows.size()); }
    bool RowChecked(int row) const override { return rows[row].checked; }
    QString RowDelay(int row) const override { return rows[row].delay; }
    int& RemainingTicks(int row) override { return rows[row].remaining; }
    void SendRow(int row) override { sent.emplace_back(tick, row); }

    std::vector<Row> rows;
    std::vector<std::pair<int, int>> sent;  // (tick, row)
    int tick = 0;
};

// Runs ticks 1..count (continuing the page's count) while the engine runs.
void RunTicks(TSendEngine& engine, FakePage& page, int count, bool autoSend = false,
              const QString& interval = "1000") {
    for (int i = 0; i < count && engine.Running(); ++i) {
        ++page.tick;
        engine.OnTimerSendMessage(page, autoSend, interval);
    }
}

using Sends = std::vector<std::pair<int, int>>;

TEST(SendEngine, RowDelaysCountTicksFromTheRowBefore) {
    const struct {
        const char* name;
        std::vector<Row> rows;
        Sends sent;
    } cases[] = {
        {"0,5,0", {{true, "0"}, {true, "5"}, {true, "0"}}, {{1, 0}, {6, 1}, {6, 2}}},
        {"all 0 is one burst", {{true, "0"}, {true, "0"}, {true, "0"}}, {{1, 0}, {1, 1}, {1, 2}}},
        {"unselected row costs nothing",
         {{true, "0"}, {false, "3"}, {true, "0"}},
         {{1, 0}, {1, 2}}},
        {"first row waits", {{true, "2"}}, {{3, 0}}},
        {"nothing selected", {{false, "0"}, {false, "0"}}, {}},
        {"no rows", {}, {}},
    };
    for (const auto& c : cases) {
        FakePage page(c.rows);
        TSendEngine engine;
        ASSERT_TRUE(engine.Start(page).isEmpty()) << c.name;
        RunTicks(engine, page, 100);
        EXPECT_EQ(page.sent, c.sent) << c.name;
        EXPECT_FALSE(engine.Running()) << c.name << ": a one-shot pass stops";
        EXPECT_EQ(engine.RecordIndex, 0) << c.name;
    }
}

TEST(SendEngine, OneShotPassStopsInTheTickOfItsLastRow) {
    FakePage page({{true, "0"}, {true, "5"}});
    TSendEngine engine;
    engine.Start(page);
    RunTicks(engine, page, 5);
    EXPECT_TRUE(engine.Running());
    RunTicks(engine, page, 1);
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(page.tick, 6);
}

TEST(SendEngine, PeriodicPassesRepeatAfterTheIntervalAndTheReloadTick) {
    FakePage page({{true, "0"}, {true, "0"}});
    TSendEngine engine;
    ASSERT_TRUE(engine.SwitchAutoSend(page, true, "1000").isEmpty());
    RunTicks(engine, page, 2004, true, "1000");
    // Burst in tick 1, nothing for 1001 ticks, again in the 1002nd tick after the burst.
    EXPECT_EQ(page.sent, (Sends{{1, 0}, {1, 1}, {1003, 0}, {1003, 1}}));
    EXPECT_TRUE(engine.Running());
}

TEST(SendEngine, ChangedIntervalTakesEffectOnePeriodLater) {
    FakePage page({{true, "0"}});
    TSendEngine engine;
    engine.SwitchAutoSend(page, true, "3");
    // The first pause uses 3; the reload at its end reads 1, which serves the second pause.
    RunTicks(engine, page, 12, true, "1");
    EXPECT_EQ(page.sent, (Sends{{1, 0}, {6, 0}, {9, 0}, {12, 0}}));
}

TEST(SendEngine, SwitchingPeriodicOnHalfwayRestartsAtRowZero) {
    FakePage page({{true, "0"}, {true, "10"}, {true, "0"}});
    TSendEngine engine;
    engine.Start(page);
    RunTicks(engine, page, 3);
    EXPECT_EQ(engine.RecordIndex, 1);
    engine.SwitchAutoSend(page, true, "100");
    EXPECT_EQ(engine.RecordIndex, 0);
    RunTicks(engine, page, 1, true, "100");
    EXPECT_EQ(page.sent, (Sends{{1, 0}, {4, 0}}));
}

TEST(SendEngine, SwitchingOffStopsAtOnceAndSendAfterwardsFinishesThePauseFirst) {
    FakePage page({{true, "0"}});
    TSendEngine engine;
    engine.SwitchAutoSend(page, true, "10");
    RunTicks(engine, page, 3, true, "10");
    ASSERT_TRUE(engine.Pausing);
    ASSERT_TRUE(engine.SwitchAutoSend(page, false, "10").isEmpty());
    EXPECT_FALSE(engine.Running());
    ASSERT_TRUE(engine.Start(page).isEmpty());
    page.sent.clear();
    const int pressed = page.tick;
    RunTicks(engine, page, 20, false, "10");
    // Ten pause ticks, the reload tick, then the row.
    EXPECT_EQ(page.sent, (Sends{{pressed + 12, 0}}));
}

TEST(SendEngine, PressingSendAgainRestartsARowsDelay) {
    FakePage page({{true, "0"}, {true, "10"}});
    TSendEngine engine;
    engine.Start(page);
    RunTicks(engine, page, 6);
    engine.Start(page);
    RunTicks(engine, page, 20);
    // The walk stays at row 1, whose delay starts over from 10 at tick 6.
    EXPECT_EQ(page.sent, (Sends{{1, 0}, {17, 1}}));
}

TEST(SendEngine, ABadDelayAbandonsTheStartAfterReloadingTheRowsBeforeIt) {
    FakePage page({{true, "4", 0}, {true, "", 7}, {true, "2", 9}});
    TSendEngine engine;
    EXPECT_EQ(engine.Start(page), "'' is not a valid integer value");
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(page.rows[0].remaining, 4);
    EXPECT_EQ(page.rows[1].remaining, 7);
    EXPECT_EQ(page.rows[2].remaining, 9);
}

TEST(SendEngine, ABadIntervalLeavesTheSwitchUndone) {
    FakePage page({{true, "0"}});
    TSendEngine engine;
    engine.PauseTicks = 5;
    engine.RecordIndex = 0;
    EXPECT_FALSE(engine.SwitchAutoSend(page, true, "").isEmpty());
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(engine.PauseTicks, 5);
}

TEST(SendEngine, ABadIntervalAtThePausesEndHoldsThePageUntilItIsANumberAgain) {
    FakePage page({{true, "0"}});
    TSendEngine engine;
    engine.SwitchAutoSend(page, true, "2");
    RunTicks(engine, page, 3, true, "2");  // burst, two pause ticks
    ++page.tick;
    EXPECT_FALSE(engine.OnTimerSendMessage(page, true, "").isEmpty());
    ++page.tick;
    EXPECT_FALSE(engine.OnTimerSendMessage(page, true, "").isEmpty());
    EXPECT_TRUE(engine.Pausing);
    RunTicks(engine, page, 2, true, "2");  // reload, then the next pass
    EXPECT_EQ(page.sent, (Sends{{1, 0}, {7, 0}}));
}

TEST(SendEngine, RowsRemovedBehindTheWalkEndThePass) {
    FakePage page({{true, "0"}, {true, "0"}, {true, "5"}});
    TSendEngine engine;
    engine.Start(page);
    RunTicks(engine, page, 1);
    ASSERT_EQ(engine.RecordIndex, 2);
    page.rows.resize(1);
    RunTicks(engine, page, 1);
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(engine.RecordIndex, 0);
}

TEST(TickClock, CountsWholeTicksAndDropsABacklogAboveItsCap) {
    TTickClock clock(100);
    clock.Start(5000);
    const struct {
        int64_t nowUs;
        int due;
        int run;
    } steps[] = {
        {5999, 0, 0},           // not yet a whole tick
        {6000, 1, 1},           // tick 1 one period after the start
        {6500, 0, 0},           // tick 2 not yet due
        {10000, 4, 2},          // a late event: ticks 2-5; two are run
        {10100, 2, 2},          // the other two are still due
        {2'000'000, 100, 100},  // a suspend: only the cap is run
        {2'000'500, 0, 0},      // the rest was dropped, not kept
        {2'001'000, 1, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(clock.Due(s.nowUs), s.due) << s.nowUs;
        clock.Ran(s.run);
    }
}

TEST(RunDueTicks, RunsTheDueTicksWithinTheBudgetAndStopsWhenAsked) {
    int64_t now = 0;
    TTickClock clock;
    clock.Start(0);
    now = 10'000;  // ten ticks due
    int ticks = 0;
    // Each tick takes 3 ms: a 10 ms budget runs four of them.
    const auto slowTick = [&] {
        ++ticks;
        now += 3000;
        return true;
    };
    EXPECT_EQ(RunDueTicks(
                  clock, [&] { return now; }, slowTick, 10'000),
              4);
    EXPECT_EQ(ticks, 4);
    // The rest stays due: 6 left plus the 12 that came due meanwhile.
    EXPECT_EQ(clock.Due(now), 18);

    TTickClock stopping;
    stopping.Start(0);
    int calls = 0;
    EXPECT_EQ(RunDueTicks(
                  stopping, [] { return int64_t{5000}; },
                  [&] {
                      ++calls;
                      return false;
                  },
                  1'000'000),
              1);
    EXPECT_EQ(calls, 1);
}

}  // namespace
