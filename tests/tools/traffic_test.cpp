/*
 * Tests the three traffic sources by polling them at chosen offsets from a fixed start and
 * checking the frames they append. Poll takes a time, a frame limit and an output vector, and
 * returns how many frames it added. Frames that fall due between polls all come out at the next
 * poll, within the limit. NextDue gives the time of the next frame, or nothing once a source has
 * finished. SkipTo moves a source forward without producing the frames it passes.
 */
#include "traffic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "test_support.h"

namespace korvex::sim {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Every time in these tests is an offset from this point.
const TimePoint kStart = TimePoint() + std::chrono::hours(1);

uint64_t Sequence(const CAN_msg& frame) {
    uint64_t value;
    // The sequence number is read from the first eight data bytes, in host byte order.
    std::memcpy(&value, frame.Data, sizeof value);
    return value;
}

// Polls every step from the start up to and including end.
std::vector<CAN_msg> Step(TrafficSource& source, nanoseconds step, nanoseconds end) {
    std::vector<CAN_msg> out;
    // end is included: a 1 ms step with end 10 s − 1 ns polls at 0 through 9999 ms, 10000 polls.
    // The limit of 100000 is never reached.
    for (nanoseconds t{0}; t <= end; t += step) source.Poll(kStart + t, 100000, out);
    return out;
}

TEST(DemoSourceTest, RatesFormatsAndSmoothValues) {
    DemoSource demo(kStart);
    const auto frames = Step(demo, milliseconds(1), seconds(10) - nanoseconds(1));

    std::map<uint32_t, std::vector<CAN_msg>> byId;
    for (const CAN_msg& f : frames) byId[f.ID].push_back(f);
    ASSERT_EQ(byId.size(), 4u);
    // Counts over 10 s give the periods: 1000 frames is one every 10 ms, 200 every 50 ms, 100
    // every 100 ms and 5 every 2 s.
    EXPECT_EQ(byId[DemoSource::kEngineId].size(), 1000u);
    EXPECT_EQ(byId[DemoSource::kSineId].size(), 200u);
    EXPECT_EQ(byId[DemoSource::kCounterId].size(), 100u);
    EXPECT_EQ(byId[DemoSource::kRemoteId].size(), 5u);

    int previousRpm = -1;
    for (const CAN_msg& f : byId[DemoSource::kEngineId]) {
        ASSERT_EQ(f.Fmt, 0);
        ASSERT_EQ(f.Len, 4);
        // Both values are little-endian 16-bit; the temperature is signed.
        const int rpm = f.Data[0] | f.Data[1] << 8;
        const int16_t temperature = static_cast<int16_t>(f.Data[2] | f.Data[3] << 8);
        EXPECT_GE(rpm, 800);
        EXPECT_LE(rpm, 3400);
        EXPECT_GE(temperature, -100);
        EXPECT_LE(temperature, 850);
        if (previousRpm >= 0) {
            // Consecutive engine frames may differ by at most 10 rpm.
            EXPECT_LE(std::abs(rpm - previousRpm), 10);
        }
        previousRpm = rpm;
    }
    for (size_t i = 0; i < byId[DemoSource::kSineId].size(); ++i) {
        const CAN_msg& f = byId[DemoSource::kSineId][i];
        ASSERT_EQ(f.Fmt, 1);
        float value;
        std::memcpy(&value, f.Data, sizeof value);
        // Frame i of the 50 ms stream is due at 0.05·i s, and its value must be Sine at that time.
        EXPECT_FLOAT_EQ(value, DemoSource::Sine(0.05 * static_cast<double>(i)));
    }
    for (size_t i = 0; i < byId[DemoSource::kCounterId].size(); ++i) {
        const CAN_msg& f = byId[DemoSource::kCounterId][i];
        uint32_t counter;
        std::memcpy(&counter, f.Data, sizeof counter);
        // The counter starts at 0 and rises by one per frame.
        EXPECT_EQ(counter, i);
    }
    for (const CAN_msg& f : byId[DemoSource::kRemoteId]) EXPECT_EQ(f.Typ, 1);
}

TEST(DemoSourceTest, TemperatureGoesBelowZero) {
    EXPECT_LT(DemoSource::Temperature(0), 0);
    EXPECT_GT(DemoSource::Temperature(30), 0);
}

TEST(DemoSourceTest, LateFramesComeInTimeOrderAndWithinTheLimit) {
    DemoSource demo(kStart);
    std::vector<CAN_msg> frames;
    // At 1 s, inclusive, 101 + 21 + 11 + 1 = 134 frames are due. The first poll stops at its limit
    // of 50, and the second gives the other 84.
    EXPECT_EQ(demo.Poll(kStart + seconds(1), 50, frames), 50u);
    EXPECT_EQ(demo.Poll(kStart + seconds(1), 1000, frames), 101u + 21 + 11 + 1 - 50);
    // In due order: every stream starts at 0, then 0x100 alone at 10 and 20 ms.
    EXPECT_EQ(frames[0].ID, DemoSource::kEngineId);
    EXPECT_EQ(frames[1].ID, DemoSource::kSineId);
    EXPECT_EQ(frames[3].ID, DemoSource::kRemoteId);
    EXPECT_EQ(frames[4].ID, DemoSource::kEngineId);
    EXPECT_EQ(frames[5].ID, DemoSource::kEngineId);
    // The 1000 ms engine frame came out in the burst, so the next one is due 10 ms later.
    EXPECT_EQ(*demo.NextDue(), kStart + milliseconds(1010));
}

// A count of 0 leaves the source without an end, as the NextDue check in SequenceNumbers shows.
// expected is the number of frames the steps must produce.
struct LoadCase {
    const char* name;
    double rate;
    uint64_t count;
    nanoseconds step;
    nanoseconds end;
    uint64_t expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// CatchesUpInOneBurst polls only at 0 and 10 ms: one frame at 0, then the 1000 that fell due over
// 10 ms at 100000 a second, 1001 in all. StopsAtTheCount would give about 5000 frames, but the
// count stops it at 10.
const LoadCase kLoadCases[] = {
    {"ThousandPerSecond", 1000, 0, milliseconds(1), seconds(1) - nanoseconds(1), 1000},
    {"SlowerThanTheSteps", 3, 0, milliseconds(1), seconds(10) - nanoseconds(1), 30},
    {"CatchesUpInOneBurst", 100000, 0, milliseconds(10), milliseconds(10), 1001},
    {"StopsAtTheCount", 1000, 10, milliseconds(7), seconds(5), 10},
};

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, SequenceNumbers) {
    const LoadCase& c = GetParam();
    LoadSource load(kStart, c.rate, c.count);
    const auto frames = Step(load, c.step, c.end);
    ASSERT_EQ(frames.size(), c.expected);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Without skipping, the sequence numbers run from 0 with no gap.
        ASSERT_EQ(Sequence(frames[i]), i);
        ASSERT_EQ(frames[i].ID, LoadSource::kId);
        ASSERT_EQ(frames[i].Len, 8);
        ASSERT_EQ(frames[i].Fmt, 0);
    }
    // A source without a count always has a next frame; one with a count has none after its last.
    EXPECT_EQ(load.NextDue().has_value(), c.count == 0);
}

INSTANTIATE_TEST_SUITE_P(LoadSource, LoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadSourceTest, FlatOutGivesBatchesUpToTheCount) {
    // At rate 0 all 150 frames are due at once, so the limit of 100 splits them into 100 and 50.
    LoadSource load(kStart, 0, 150);
    std::vector<CAN_msg> frames;
    EXPECT_EQ(load.Poll(kStart, 100, frames), 100u);
    ASSERT_TRUE(load.NextDue().has_value());
    // A due time at or before the poll time means the rest can be taken at once.
    EXPECT_LE(*load.NextDue(), kStart);
    EXPECT_EQ(load.Poll(kStart, 100, frames), 50u);
    EXPECT_FALSE(load.NextDue().has_value());
    EXPECT_EQ(Sequence(frames.back()), 149u);
}

TEST(LoadSourceTest, SkippedTimeLeavesAGapInTheSequence) {
    LoadSource load(kStart, 1000, 0);
    load.SkipTo(kStart + milliseconds(500));
    std::vector<CAN_msg> frames;
    EXPECT_EQ(load.Poll(kStart + milliseconds(500), 100, frames), 0u);
    load.Poll(kStart + milliseconds(510), 100, frames);
    ASSERT_EQ(frames.size(), 10u);
    // The skip drops frames 0 through 500. The poll at 510 ms gives 501 through 510, so the gap
    // shows in the numbers.
    EXPECT_EQ(Sequence(frames.front()), 501u);
}

std::vector<TimedFrame> Recorded() {
    // Times are in microseconds. Only the spacing counts, 250 ms and then 750 ms, and the first
    // frame plays at the start.
    return {{10000000, test::BusFrame(1, false)},
            {10250000, test::BusFrame(2, false)},
            {11000000, test::BusFrame(3, true)}};
}

struct ReplayStep {
    milliseconds at;
    size_t total;  // frames produced up to then
};

struct ReplayCase {
    const char* name;
    bool loop;
    std::vector<ReplayStep> steps;
    bool finished;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

// With three frames spanning 1 s, the mean spacing is 1 s / 2 gaps. Each round therefore starts
// 1.5 s after the last: 0, 1.5 and 3 s. Each round keeps the inner offsets of 0, 250 and 1000 ms.
const ReplayCase kReplayCases[] = {
    {"KeepsTheSpacing",
     false,
     {{milliseconds(0), 1},
      {milliseconds(249), 1},
      {milliseconds(250), 2},
      {milliseconds(999), 2},
      {milliseconds(1000), 3},
      {milliseconds(5000), 3}},
     true},
    // Mean spacing 500 ms: the second round starts at 1.5 s.
    {"LoopsAfterTheMeanSpacing",
     true,
     {{milliseconds(1000), 3},
      {milliseconds(1499), 3},
      {milliseconds(1500), 4},
      {milliseconds(1750), 5},
      {milliseconds(2500), 6},
      {milliseconds(3000), 7}},
     false},
};

class ReplayTest : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayTest, Timing) {
    const ReplayCase& c = GetParam();
    const std::vector<TimedFrame> recorded = Recorded();
    ReplaySource replay(kStart, recorded, c.loop);
    std::vector<CAN_msg> frames;
    for (const ReplayStep& step : c.steps) {
        replay.Poll(kStart + step.at, 100, frames);
        ASSERT_EQ(frames.size(), step.total) << "at " << step.at.count() << " ms";
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        // Looping repeats the recording in order, so frame i is recording i % 3.
        EXPECT_TRUE(test::SameRecord(frames[i], recorded[i % recorded.size()].frame));
    }
    // Only a replay without loop runs out of frames.
    EXPECT_EQ(!replay.NextDue().has_value(), c.finished);
}

INSTANTIATE_TEST_SUITE_P(ReplaySource, ReplayTest, ::testing::ValuesIn(kReplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaySourceTest, LinesOutOfOrderPlayAtOnce) {
    ReplaySource replay(kStart,
                        {{5000000, test::BusFrame(1, false)},
                         {4000000, test::BusFrame(2, false)},
                         {6000000, test::BusFrame(3, false)}},
                        false);
    std::vector<CAN_msg> frames;
    // The second line's 4 s is earlier than the first's 5 s, so it plays at once with the first.
    // The third is placed 1 s after the first.
    EXPECT_EQ(replay.Poll(kStart, 100, frames), 2u);
    EXPECT_EQ(replay.Poll(kStart + milliseconds(999), 100, frames), 0u);
    EXPECT_EQ(replay.Poll(kStart + seconds(1), 100, frames), 1u);
}

TEST(ReplaySourceTest, LoopingSkipLandsInTheRightRound) {
    ReplaySource replay(kStart, Recorded(), true);
    // Rounds of 1.5 s: the seventh starts at 9 s, its third frame is due at 10 s.
    replay.SkipTo(kStart + milliseconds(9500));
    ASSERT_TRUE(replay.NextDue().has_value());
    EXPECT_EQ(*replay.NextDue(), kStart + milliseconds(9000 + 1000));
    std::vector<CAN_msg> frames;
    // The first two frames of that round, due at 9 and 9.25 s, were skipped; only the third comes
    // out.
    replay.Poll(kStart + milliseconds(10000), 100, frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].ID, 3u);
}

}  // namespace
}  // namespace korvex::sim
