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
    bool SendRow(int row) override {
        if (!writable) return false;
        sent.emplace_back(tick, row);
        return true;
    }

    std::vector<Row> rows;
    std::vector<std::pair<int, int>> sent;  // (tick, row)
    int tick = 0;
    bool writable = true;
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

TEST(SendEngine, PeriodicPassesRepeatAfterTheInterval) {
    FakePage page({{true, "0"}, {true, "0"}});
    TSendEngine engine;
    ASSERT_TRUE(engine.SwitchAutoSend(page, true, "1000").isEmpty());
    RunTicks(engine, page, 2004, true, "1000");
    // Burst in tick 1, nothing for 999 ticks, again in the 1000th tick after the burst.
    EXPECT_EQ(page.sent, (Sends{{1, 0}, {1, 1}, {1001, 0}, {1001, 1}, {2001, 0}, {2001, 1}}));
    EXPECT_TRUE(engine.Running());
}

// Sends of each row, by row.
std::vector<std::vector<int>> SendTicksByRow(const FakePage& page) {
    std::vector<std::vector<int>> byRow(page.rows.size());
    for (const auto& [tick, row] : page.sent) byRow[static_cast<size_t>(row)].push_back(tick);
    return byRow;
}

TEST(SendEngine, APeriodicPassTakesItsRowsDelaysPlusTheInterval) {
    const struct {
        const char* name;
        std::vector<Row> rows;
        const char* interval;
        int firstTick;  // of the first selected row
        int period;
    } cases[] = {
        {"one row, interval 10", {{true, "0"}}, "10", 1, 10},
        {"one row, interval 100", {{true, "0"}}, "100", 1, 100},
        {"one row, interval 1", {{true, "0"}}, "1", 1, 1},
        {"one row with a delay", {{true, "3"}}, "10", 4, 13},
        {"interval 0 still takes a tick", {{true, "0"}}, "0", 1, 1},
        {"interval 0 with a delay", {{true, "2"}}, "0", 3, 2},
        {"interval 0, delays 0 and 1", {{true, "0"}, {true, "1"}}, "0", 1, 1},
        {"delays 0,5,0", {{true, "0"}, {true, "5"}, {true, "0"}}, "100", 1, 105},
        {"unselected rows cost nothing", {{true, "2"}, {false, "40"}, {true, "1"}}, "7", 3, 10},
        {"eight rows in one tick", std::vector<Row>(8, Row{true, "0"}), "10", 1, 10},
    };
    for (const auto& c : cases) {
        FakePage page(c.rows);
        TSendEngine engine;
        ASSERT_TRUE(engine.SwitchAutoSend(page, true, c.interval).isEmpty()) << c.name;
        RunTicks(engine, page, 20 * c.period + 10, true, c.interval);
        const auto byRow = SendTicksByRow(page);
        bool firstRow = true;
        for (size_t row = 0; row < byRow.size(); ++row) {
            if (!c.rows[row].checked) {
                EXPECT_TRUE(byRow[row].empty()) << c.name;
                continue;
            }
            ASSERT_GE(byRow[row].size(), 20u) << c.name << ", row " << row;
            if (firstRow) {
                EXPECT_EQ(byRow[row][0], c.firstTick) << c.name;
            }
            firstRow = false;
            for (size_t i = 1; i < byRow[row].size(); ++i) {
                EXPECT_EQ(byRow[row][i] - byRow[row][i - 1], c.period)
                    << c.name << ", row " << row << ", send " << i;
            }
        }
        EXPECT_EQ(engine.MissedPeriods, 0) << c.name;
    }
}

TEST(SendEngine, ChangedIntervalTakesEffectOnePeriodLater) {
    FakePage page({{true, "0"}});
    TSendEngine engine;
    engine.SwitchAutoSend(page, true, "3");
    // The first pause uses 3; the end of that pause reads 1, which serves the second pause.
    RunTicks(engine, page, 7, true, "1");
    EXPECT_EQ(page.sent, (Sends{{1, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}));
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
    // Ten pause ticks, the last of which sends the row.
    EXPECT_EQ(page.sent, (Sends{{pressed + 10, 0}}));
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
    RunTicks(engine, page, 2, true, "2");  // burst, a pause tick
    ++page.tick;
    EXPECT_FALSE(engine.OnTimerSendMessage(page, true, "").isEmpty());
    ++page.tick;
    EXPECT_FALSE(engine.OnTimerSendMessage(page, true, "").isEmpty());
    EXPECT_TRUE(engine.Pausing);
    RunTicks(engine, page, 1, true, "2");  // the pause ends and the next pass starts
    EXPECT_EQ(page.sent, (Sends{{1, 0}, {5, 0}}));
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

// Timer events at the given times in ms after the start, each running the ticks due then; a send
// is recorded with the time of its event.
void RunEvents(TSendEngine& engine, FakePage& page, const std::vector<int>& atMs, bool autoSend,
               const QString& interval) {
    TTickClock clock;
    clock.Start(0);
    for (int ms : atMs) {
        if (!engine.Running()) break;
        page.tick = ms;
        RunTimerEvent(engine, clock, page, int64_t{ms} * 1000, autoSend, interval);
    }
}

std::vector<int> EveryMsUpTo(int lastMs, int skipFromMs = 0, int skipToMs = 0) {
    std::vector<int> times;
    for (int ms = 1; ms <= lastMs; ++ms) {
        if (ms > skipFromMs && ms < skipToMs) continue;
        times.push_back(ms);
    }
    return times;
}

TEST(SendEngine, ALateTimerEventSendsEachRowOnceAndKeepsThePhase) {
    const struct {
        const char* name;
        std::vector<Row> rows;
        const char* interval;
        int stallFromMs, stallToMs;  // no event in between
        int64_t missedPeriods;
    } cases[] = {
        // Due at 11, 21 ... 101: the first goes out late, nine are skipped.
        {"106 ms at interval 10", {{true, "0"}}, "10", 3, 109, 9},
        {"eight rows", std::vector<Row>(8, Row{true, "0"}), "10", 3, 109, 9},
        // Rows at 1, 6 | 16, 21 | ... | 106, 111: row 1's send for 6 goes out late, row 0's
        // for 16; the seven passes from 16 to 111 each had a row held back.
        {"delays 0 and 5", {{true, "0"}, {true, "5"}}, "10", 3, 109, 7},
        {"shorter than the period", {{true, "0"}}, "10", 3, 9, 0},
        {"a backlog of a second", {{true, "0"}}, "100", 50, 1075, 9},
        {"one-shot pass with a long delay", {{true, "0"}, {true, "30"}, {true, "0"}}, "", 3, 80, 0},
    };
    for (const auto& c : cases) {
        const bool periodic = QString(c.interval) != "";
        const auto start = [&](TSendEngine& engine, FakePage& page) {
            if (periodic) {
                ASSERT_TRUE(engine.SwitchAutoSend(page, true, c.interval).isEmpty());
            } else {
                ASSERT_TRUE(engine.Start(page).isEmpty());
            }
        };
        const int lastMs = c.stallToMs + 200;
        FakePage onTime(c.rows);
        TSendEngine reference;
        start(reference, onTime);
        RunEvents(reference, onTime, EveryMsUpTo(lastMs), periodic, c.interval);

        FakePage late(c.rows);
        TSendEngine engine;
        start(engine, late);
        RunEvents(engine, late, EveryMsUpTo(lastMs, c.stallFromMs, c.stallToMs), periodic,
                  c.interval);

        Sends before, catchUp, after, expectedBefore, expectedAfter;
        for (const auto& send : late.sent) {
            (send.first < c.stallToMs    ? before
             : send.first == c.stallToMs ? catchUp
                                         : after)
                .push_back(send);
        }
        for (const auto& send : onTime.sent) {
            if (send.first <= c.stallFromMs) expectedBefore.push_back(send);
            if (send.first > c.stallToMs) expectedAfter.push_back(send);
        }
        EXPECT_EQ(before, expectedBefore) << c.name;
        std::vector<int> perRow(c.rows.size());
        for (const auto& send : catchUp) ++perRow[static_cast<size_t>(send.second)];
        for (size_t row = 0; row < perRow.size(); ++row) {
            EXPECT_LE(perRow[row], 1) << c.name << ": row " << row << " in the late event";
        }
        EXPECT_EQ(after, expectedAfter) << c.name << ": later sends keep their times";
        EXPECT_EQ(engine.MissedPeriods, c.missedPeriods) << c.name;
    }
}

TEST(SendEngine, EventsThatAreAlwaysALittleLateDoNotDrift) {
    FakePage page({{true, "0"}});
    TSendEngine engine;
    engine.SwitchAutoSend(page, true, "10");
    // An event every 3 ms: every send comes at most 2 ms after its tick, for ten seconds.
    std::vector<int> times;
    for (int ms = 3; ms <= 10000; ms += 3) times.push_back(ms);
    RunEvents(engine, page, times, true, "10");
    ASSERT_EQ(page.sent.size(), 1000u);
    for (size_t k = 0; k < page.sent.size(); ++k) {
        const int due = 1 + 10 * static_cast<int>(k);
        EXPECT_GE(page.sent[k].first, due) << k;
        EXPECT_LT(page.sent[k].first, due + 3) << k;
    }
    EXPECT_EQ(engine.MissedPeriods, 0);
}

TEST(SendEngine, AFailedWriteStopsThePageAtOnce) {
    const struct {
        const char* name;
        bool periodic;
        int failingFromTick;
        Sends sent;
    } cases[] = {
        {"one-shot, before the second row", false, 3, {{1, 0}}},
        {"periodic, in a later pass", true, 12, {{1, 0}, {6, 1}, {6, 2}}},
        {"periodic, the first row", true, 1, {}},
    };
    for (const auto& c : cases) {
        FakePage page({{true, "0"}, {true, "5"}, {true, "0"}});
        TSendEngine engine;
        if (c.periodic) {
            engine.SwitchAutoSend(page, true, "10");
        } else {
            engine.Start(page);
        }
        while (engine.Running() && page.tick < 100) {
            ++page.tick;
            page.writable = page.tick < c.failingFromTick;
            engine.OnTimerSendMessage(page, c.periodic, "10");
        }
        EXPECT_FALSE(engine.Running()) << c.name;
        EXPECT_EQ(page.sent, c.sent) << c.name;
        EXPECT_EQ(engine.RecordIndex, 0) << c.name << ": idle, as after a finished pass";
        EXPECT_FALSE(engine.Pausing) << c.name;
    }
}

}  // namespace
