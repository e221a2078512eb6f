/*
 * Checks TRxIdStats, which groups fed lines into rows by ID, format and direction and keeps
 * per-row counts, periods, jitter, silence and byte change times. Each case builds a fresh
 * TRxIdStats, feeds blocks of lines at chosen microsecond times and reads the rows back through
 * Entry, RowOf and Count. Parameterized suites go through period and silence cases. Single cases
 * cover the recent window, row keys, byte fading, ResetCounts, RestartPeriods and Clear. They also
 * cover TakeChanges, which reports the rows changed since the last take and then empties.
 */
#include "rx_id_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "test_lines.h"

namespace {

constexpr int64_t kT0 = 1'700'000'000'000'000;
constexpr int64_t kMs = 1000;

// tx picks a sent line and typ 1 a remote frame; by default this is a received standard data frame
// with bytes 1 and 2.
TRxLine Line(uint32_t id, int64_t timeUs, std::initializer_list<uint8_t> data = {1, 2},
             uint8_t fmt = 0, bool tx = false, uint8_t typ = 0) {
    const CAN_msg msg = TestFrame(id, fmt, data, typ);
    return tx ? SentLine(msg, timeUs) : ReceivedLine(msg, timeUs);
}

// Frames of one ID at the given offsets from kT0, in ms.
void FeedAt(TRxIdStats& stats, uint32_t id, const std::vector<double>& offsetsMs) {
    std::vector<TRxLine> block;
    // Offsets are rounded to whole microseconds, so 10.1 ms becomes 10,100 µs.
    for (double ms : offsetsMs) block.push_back(Line(id, kT0 + std::llround(ms * kMs)));
    stats.Feed(block);
}

// One period case holds the frame offsets and the expected last period, mean and jitter in ms,
// with negative values meaning none; stdDevMs is read only when there is jitter.
struct PeriodCase {
    const char* name;
    std::vector<double> offsetsMs;
    double lastMs;        // < 0: none
    double meanMs;        // < 0: none
    double peakToPeakMs;  // < 0: no jitter
    double stdDevMs;
};

// Names the case in gtest output instead of a byte dump.
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class RxIdPeriods : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(RxIdPeriods, LastMeanAndJitter) {
    const PeriodCase& c = GetParam();
    TRxIdStats stats;
    FeedAt(stats, 0x100, c.offsetsMs);
    ASSERT_EQ(stats.Count(), 1);
    const TRxIdEntry& entry = stats.Entry(0);
    EXPECT_EQ(entry.Count, c.offsetsMs.size());
    if (c.lastMs < 0) {
        // -1 marks that no period has been measured.
        EXPECT_EQ(entry.LastPeriodUs, -1);
    } else {
        EXPECT_EQ(entry.LastPeriodUs, std::llround(c.lastMs * kMs));
    }
    if (c.meanMs < 0) {
        EXPECT_FALSE(entry.MeanPeriodUs().has_value());
    } else {
        ASSERT_TRUE(entry.MeanPeriodUs().has_value());
        EXPECT_NEAR(*entry.MeanPeriodUs(), c.meanMs * kMs, 0.01);
    }
    const std::optional<TRxJitter> jitter = entry.Jitter();
    if (c.peakToPeakMs < 0) {
        EXPECT_FALSE(jitter.has_value());
    } else {
        ASSERT_TRUE(jitter.has_value());
        EXPECT_EQ(jitter->PeakToPeakUs, std::llround(c.peakToPeakMs * kMs));
        EXPECT_NEAR(jitter->StdDevUs, c.stdDevMs * kMs, 0.01);
    }
}

// Jitter needs at least two periods, as the two-frame case shows. For tenths, periods of 10.1 and
// 10.2 give a mean of 10.15, a peak-to-peak of 0.1 and a deviation of 0.05. A frame at 5 after one
// at 10 adds no period, so the last stays 10 and a single period means no jitter.
INSTANTIATE_TEST_SUITE_P(
    Cases, RxIdPeriods,
    ::testing::Values(PeriodCase{"OneFrameHasNoPeriod", {0}, -1, -1, -1, 0},
                      PeriodCase{"TwoFramesOnePeriodNoJitterYet", {0, 10}, 10, 10, -1, 0},
                      PeriodCase{"SteadyPeriod", {0, 10, 20, 30, 40}, 10, 10, 0, 0},
                      // Periods 10, 12, 8, 10: mean 10, p-p 4, deviation sqrt(2).
                      PeriodCase{"Jitter", {0, 10, 22, 30, 40}, 10, 10, 4, std::sqrt(2.0)},
                      PeriodCase{"TenthsOfAMillisecond", {0, 10.1, 20.3}, 10.2, 10.15, 0.1, 0.05},
                      PeriodCase{"TimeGoingBackGivesNoPeriod", {0, 10, 5}, 10, 10, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RxIdStats, MeanAndJitterCoverTheRecentWindowOnly) {
    TRxIdStats stats;
    std::vector<TRxLine> block;
    int64_t t = kT0;
    // Ten slow periods, then a full window of fast ones.
    for (int i = 0; i <= 10; ++i, t += 100 * kMs) block.push_back(Line(0x100, t));
    // The slow loop sent frames at kT0 to kT0 + 1000 ms and left t at kT0 + 1100 ms.
    for (int i = 0; i < TRxIdEntry::kWindow; ++i) {
        t += 10 * kMs;
        // Each fast frame goes at t - 100 ms, that is 1010, 1020, … ms, so each comes 10 ms after
        // the one before, the first 10 ms after the last slow one.
        block.push_back(Line(0x100, t - 100 * kMs));
    }
    stats.Feed(block);
    const TRxIdEntry& entry = stats.Entry(0);
    // With kWindow fast periods, the window holds none of the slow ones: the mean is 10 ms, there
    // is no spread, and exactly kWindow periods are counted.
    EXPECT_NEAR(*entry.MeanPeriodUs(), 10 * kMs, 0.01);
    EXPECT_EQ(entry.Jitter()->PeakToPeakUs, 0);
    EXPECT_EQ(entry.Jitter()->Periods, TRxIdEntry::kWindow);
}

// One silence case holds a period, the quiet time after the third frame, and whether that quiet
// counts as silent.
struct SilenceCase {
    const char* name;
    double periodMs;
    double quietMs;
    bool silent;
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class RxIdSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(RxIdSilence, AfterThreeMeanPeriods) {
    const SilenceCase& c = GetParam();
    TRxIdStats stats;
    // Frames at 0, p and 2p make the mean p, with the last frame at 2p.
    FeedAt(stats, 0x200, {0, c.periodMs, 2 * c.periodMs});
    const int64_t last = kT0 + std::llround(2 * c.periodMs * kMs);
    const int64_t now = last + std::llround(c.quietMs * kMs);
    const std::optional<int64_t> silence = stats.Entry(0).Silence(now);
    // Silence comes only strictly past three mean periods, and never within 100 ms, so a 1 ms ID
    // is silent only past 100 ms, not past 3 ms. It then gives the quiet time; SinceLastUs gives
    // that time either way.
    EXPECT_EQ(silence.has_value(), c.silent);
    if (silence) {
        EXPECT_EQ(*silence, now - last);
    }
    EXPECT_EQ(stats.Entry(0).SinceLastUs(now), now - last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RxIdSilence,
    ::testing::Values(SilenceCase{"ThreePeriodsIsNotYetSilent", 100, 300, false},
                      SilenceCase{"JustOverThreePeriods", 100, 300.001, true},
                      SilenceCase{"LongSilence", 100, 60'000, true},
                      // A fast ID is quiet for a few periods between bursts from the link.
                      SilenceCase{"FastIdNotSilentWithinTheFloor", 1, 100, false},
                      SilenceCase{"FastIdSilentPastTheFloor", 1, 100.001, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RxIdStats, OneFrameIsNeverSilent) {
    TRxIdStats stats;
    FeedAt(stats, 0x300, {0});
    // One frame gives no mean, so even an hour of quiet is not silence.
    EXPECT_FALSE(stats.Entry(0).Silence(kT0 + 3'600'000'000).has_value());
}

TEST(RxIdStats, RowsPerFormatIdAndDirectionInOrderOfFirstSight) {
    TRxIdStats stats;
    // A default line with the command mark in its command byte counts as a note.
    TRxLine note{};
    note.Msg.Cmd = korvex::kCommandMark;
    stats.Feed(std::vector<TRxLine>{Line(0x123, kT0), note, Line(0x123, kT0, {}, 1),
                                    Line(0x123, kT0, {}, 0, true), Line(0x50, kT0),
                                    Line(0x123, kT0 + 5)});
    ASSERT_EQ(stats.Count(), 4) << "notes have no row";
    // RowOf takes the ID, the extended flag and the sent flag. The one ID 0x123 makes three rows
    // (standard received, extended, sent), numbered in order of first sight.
    EXPECT_EQ(stats.RowOf({0x123, false, false}), 0);
    EXPECT_EQ(stats.RowOf({0x123, true, false}), 1);
    EXPECT_EQ(stats.RowOf({0x123, false, true}), 2);
    EXPECT_EQ(stats.RowOf({0x50, false, false}), 3);
    EXPECT_EQ(stats.RowOf({0x51, false, false}), -1);
    // Row 0 counts its first frame and the one at kT0 + 5 µs, even though the block puts other
    // lines between them.
    EXPECT_EQ(stats.Entry(0).Count, 2u);
    EXPECT_EQ(stats.Entry(2).Count, 1u) << "a sent frame's period is not the received one's";
}

TEST(RxIdStats, ChangedBytesAndTheirFade) {
    TRxIdStats stats;
    stats.Feed(std::vector<TRxLine>{Line(0x10, kT0, {1, 2, 3})});
    const TRxIdEntry& entry = stats.Entry(0);
    // The first frame sets the data without marking any byte as changed.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(entry.ChangedUs[i], TRxIdEntry::kNever) << i;

    const int64_t t1 = kT0 + 10 * kMs;
    // Byte 1 goes from 2 to 9, and byte 3 appears with the longer frame, while bytes 0 and 2 stay
    // the same.
    stats.Feed(std::vector<TRxLine>{Line(0x10, t1, {1, 9, 3, 4})});
    EXPECT_EQ(stats.Entry(0).ChangedUs[0], TRxIdEntry::kNever);
    EXPECT_EQ(stats.Entry(0).ChangedUs[1], t1);
    EXPECT_EQ(stats.Entry(0).ChangedUs[2], TRxIdEntry::kNever);
    EXPECT_EQ(stats.Entry(0).ChangedUs[3], t1) << "a byte that appears has changed";
    // The fade is 255 at the change, 127 halfway through kFadeUs and 0 at its end; an unchanged
    // byte stays at 0.
    EXPECT_EQ(stats.Entry(0).ByteFade(1, t1), 255);
    EXPECT_EQ(stats.Entry(0).ByteFade(1, t1 + kFadeUs / 2), 127);
    EXPECT_EQ(stats.Entry(0).ByteFade(1, t1 + kFadeUs), 0);
    EXPECT_EQ(stats.Entry(0).ByteFade(0, t1), 0);

    // A remote frame leaves the data and its change times alone.
    stats.Feed(std::vector<TRxLine>{Line(0x10, t1 + kMs, {}, 0, false, 1)});
    // The remote frame's type is taken, while DataLen stays 4 from the last data frame.
    EXPECT_EQ(stats.Entry(0).Typ, 1);
    EXPECT_EQ(stats.Entry(0).DataLen, 4);
    EXPECT_EQ(stats.Entry(0).ChangedUs[2], TRxIdEntry::kNever);
    // This data frame is compared with the bytes from before the remote one: byte 1 is still 9,
    // and byte 2 went from 3 to 5.
    stats.Feed(std::vector<TRxLine>{Line(0x10, t1 + 2 * kMs, {1, 9, 5, 4})});
    EXPECT_EQ(stats.Entry(0).ChangedUs[1], t1) << "same value as before the remote frame";
    EXPECT_EQ(stats.Entry(0).ChangedUs[2], t1 + 2 * kMs);
}

TEST(RxIdStats, ResetCountsKeepsRowsAndLastFrames) {
    TRxIdStats stats;
    FeedAt(stats, 0x100, {0, 10, 20});
    FeedAt(stats, 0x200, {5});
    // Two rows exist here, with 0x100 last sent at 20 ms.
    stats.ResetCounts();
    ASSERT_EQ(stats.Count(), 2);
    EXPECT_EQ(stats.Entry(0).Count, 0u);
    EXPECT_FALSE(stats.Entry(0).MeanPeriodUs().has_value());
    EXPECT_EQ(stats.Entry(0).LastPeriodUs, -1);
    EXPECT_EQ(stats.Entry(0).Data[1], 2);
    // The next frame's period counts from the last frame before the reset.
    FeedAt(stats, 0x100, {35});
    // The frame at 35 ms comes 15 ms after the last one at 20 ms, which gives that period while
    // the count starts again at 1.
    EXPECT_EQ(stats.Entry(0).Count, 1u);
    EXPECT_EQ(stats.Entry(0).LastPeriodUs, 15 * kMs);
}

// 0x238 every 200 ms, the port closed for four minutes and opened again: the time it was closed
// is no period, so mean and jitter are those of the frames since; counts go on.
TEST(RxIdStats, AReopenedPortStartsThePeriodsAfreshAndKeepsTheCounts) {
    TRxIdStats stats;
    std::vector<double> before;
    // 0x238 arrives at 0, 200, …, 1800 ms; then RestartPeriods is called as the port reopens 240 s
    // after the last frame.
    for (int i = 0; i < 10; ++i) before.push_back(i * 200.0);
    FeedAt(stats, 0x238, before);
    const double reopened = 1800 + 240'000;
    stats.RestartPeriods();
    // Each step gives a frame offset and the count, last period, mean and jitter expected after
    // it. The first frame after the restart gives no period, though the count goes from 10 to 11.
    // The next two give 200 and 205 ms, a mean of 202.5 and a peak-to-peak of 5.
    const struct {
        double atMs;
        uint64_t count;
        double lastMs;        // < 0: none
        double meanMs;        // < 0: none
        double peakToPeakMs;  // < 0: no jitter
    } steps[] = {
        {reopened + 5, 11, -1, -1, -1},
        {reopened + 205, 12, 200, 200, -1},
        {reopened + 410, 13, 205, 202.5, 5},
    };
    for (const auto& step : steps) {
        // Labels any failure with the step's time.
        SCOPED_TRACE(step.atMs);
        FeedAt(stats, 0x238, {step.atMs});
        const TRxIdEntry& entry = stats.Entry(0);
        EXPECT_EQ(entry.Count, step.count);
        EXPECT_EQ(entry.LastPeriodUs, step.lastMs < 0 ? -1 : std::llround(step.lastMs * kMs));
        EXPECT_EQ(entry.MeanPeriodUs().has_value(), step.meanMs >= 0);
        if (step.meanMs >= 0) {
            EXPECT_NEAR(*entry.MeanPeriodUs(), step.meanMs * kMs, 1);
        }
        EXPECT_EQ(entry.Jitter().has_value(), step.peakToPeakMs >= 0);
        if (entry.Jitter() && step.peakToPeakMs >= 0) {
            EXPECT_EQ(entry.Jitter()->PeakToPeakUs, std::llround(step.peakToPeakMs * kMs));
        }
        // 300 ms of quiet is under three periods of about 200 ms, and after the first step there
        // is no mean yet.
        EXPECT_FALSE(entry.Silence(kT0 + std::llround(step.atMs * kMs) + 300 * kMs).has_value())
            << "no silence from the periods before the close";
    }
}

TEST(RxIdStats, ClearDropsEveryRow) {
    TRxIdStats stats;
    FeedAt(stats, 0x100, {0, 10});
    // Clear drops rows and pending changes alike, so TakeChanges reports nothing, and the next ID
    // starts at row 0 with a count of 1.
    stats.Clear();
    EXPECT_EQ(stats.Count(), 0);
    EXPECT_EQ(stats.RowOf({0x100, false, false}), -1);
    EXPECT_TRUE(stats.TakeChanges().Changed.empty());
    FeedAt(stats, 0x200, {0});
    EXPECT_EQ(stats.RowOf({0x200, false, false}), 0);
    EXPECT_EQ(stats.Entry(0).Count, 1u);
}

TEST(RxIdStats, ChangesSayWhichRowsGotFramesAndWhichAreNew) {
    TRxIdStats stats;
    FeedAt(stats, 0x100, {0});
    FeedAt(stats, 0x200, {0});
    // NewFrom is the first row added since the last take, and Changed lists the rows that got
    // frames.
    TRxIdStats::TChanges changes = stats.TakeChanges();
    EXPECT_EQ(changes.NewFrom, 0);
    EXPECT_EQ(changes.Changed, (std::vector<qsizetype>{0, 1}));

    FeedAt(stats, 0x300, {1});
    // 0x300 becomes row 2, then 0x100 in row 0 gets two frames. Changed is {0, 2}: in row order,
    // each row once, not in feed order.
    FeedAt(stats, 0x100, {1, 2});
    changes = stats.TakeChanges();
    EXPECT_EQ(changes.NewFrom, 2);
    EXPECT_EQ(changes.Changed, (std::vector<qsizetype>{0, 2}));
    // A take empties the record, so a second take right after finds nothing.
    EXPECT_TRUE(stats.TakeChanges().Changed.empty());
}

}  // namespace
