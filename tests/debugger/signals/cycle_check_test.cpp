// The cycle-time check on reception times made up for each case.
#include "cycle_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int64_t kT0 = 1'700'000'000'000'000;

// n frames, the i-th at start + period(i), in microseconds.
std::vector<int64_t> Times(int n, const std::function<int64_t(int)>& at) {
    std::vector<int64_t> times;
    for (int i = 0; i < n; ++i) times.push_back(kT0 + at(i));
    return times;
}

std::vector<int64_t> Regular(int n, int64_t periodUs) {
    return Times(n, [periodUs](int i) { return i * periodUs; });
}

std::vector<int64_t> Join(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct CycleCase {
    const char* label;
    int cycleMs;
    std::vector<int64_t> times;
    int64_t nowAfterLastUs;
    TCycleState state;
    double periodMs;  // checked when not 0
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.label; }

class CycleCheckTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CycleCheckTest, JudgesThePeriodAndTheSilence) {
    const CycleCase& c = GetParam();
    TCycleCheck check;
    for (int64_t t : c.times) check.Take(t, c.cycleMs);
    const TCycleStatus status = check.Status(c.times.back() + c.nowAfterLastUs, c.cycleMs);
    EXPECT_EQ(status.State, c.state) << CycleText(status).toStdString();
    if (c.periodMs != 0) {
        EXPECT_NEAR(status.PeriodMs, c.periodMs, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Times, CycleCheckTest,
    ::testing::Values(
        CycleCase{"OnTime", 100, Regular(20, 100'000), 1000, TCycleState::kOk, 100},
        CycleCase{"NinePercentSlowIsWithin", 100, Regular(20, 109'000), 0, TCycleState::kOk, 109},
        CycleCase{"ElevenPercentSlowIsOff", 100, Regular(20, 111'000), 0, TCycleState::kOff, 111},
        CycleCase{"ElevenPercentFastIsOff", 100, Regular(20, 89'000), 0, TCycleState::kOff, 89},
        CycleCase{"NoCycleTimeIsNotChecked", 0, Regular(20, 50'000), 5'000'000,
                  TCycleState::kNotChecked, 0},
        CycleCase{"OneFrameIsMeasured", 100, Regular(1, 0), 0, TCycleState::kMeasuring, 0},
        // 3 periods of 10 ms span 30 ms: too few to judge through the reception bursts.
        CycleCase{"AFewFastPeriodsAreMeasured", 10, Regular(4, 20'000), 0, TCycleState::kMeasuring,
                  20},
        // A slow message is judged from its first periods.
        CycleCase{"ASlowMessageIsJudgedEarly", 1000, Regular(2, 1'500'000), 0, TCycleState::kOff,
                  1500},
        // Frames of a 10 ms message reach the program in bursts every 16 ms.
        CycleCase{"BurstsOfAFastMessageAreOnTime", 10,
                  Times(40, [](int i) { return (i * 10'000 / 16'000 + 1) * 16'000; }), 0,
                  TCycleState::kOk, 0},
        CycleCase{"MissingForThreeCycles", 100, Regular(20, 100'000), 300'001,
                  TCycleState::kMissing, 0},
        CycleCase{"NotYetThreeCycles", 100, Regular(20, 100'000), 299'000, TCycleState::kOk, 0},
        // Three cycles of a fast message pass within one burst gap; silence needs 100 ms.
        CycleCase{"AFastMessageIsSilentAfter100Ms", 10, Regular(40, 10'000), 100'001,
                  TCycleState::kMissing, 0},
        CycleCase{"AFastMessageIsNotSilentBefore100Ms", 10, Regular(40, 10'000), 60'000,
                  TCycleState::kOk, 0},
        // After a silence the measurement starts again: the gap is no period.
        CycleCase{
            "BackAfterASilence", 100,
            Join(Regular(20, 100'000), Times(10, [](int i) { return 5'000'000 + i * 100'000; })), 0,
            TCycleState::kOk, 100},
        CycleCase{
            "AClockGoingBackStartsAgain", 100,
            Join(Regular(20, 100'000), Times(3, [](int i) { return -1'000'000 + i * 130'000; })), 0,
            TCycleState::kMeasuring, 130}),
    [](const auto& info) { return std::string(info.param.label); });

// Asked from the time the port opened again: only the frames since count, and a silence counts
// from the opening at the longest. 20 frames of a 100 ms message, the last at kT0 + 1.9 s.
TEST(CycleCheckSince, JudgesOnlyTheFramesSinceThePortOpened) {
    const int64_t last = kT0 + 1'900'000;
    const struct {
        const char* label;
        int64_t sinceAfterLastUs;    // the port opened again
        std::vector<int64_t> after;  // frames since then, after the opening
        int64_t nowAfterSinceUs;
        TCycleState state;
        double periodMs;  // checked when not 0
    } cases[] = {
        {"just opened after four minutes", 240'000'000, {}, 100'000, TCycleState::kMeasuring, 0},
        {"nothing for three cycles since", 240'000'000, {}, 300'001, TCycleState::kMissing, 0},
        {"a few frames since",
         240'000'000,
         {10'000, 110'000, 210'000},
         260'000,
         TCycleState::kMeasuring,
         100},
        // Opened again within three cycles: the gap would otherwise count as a period.
        {"a quick reopen leaves the gap out",
         150'000,
         {100'000, 200'000, 300'000, 400'000, 500'000, 600'000},
         610'000,
         TCycleState::kOk,
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TCycleCheck check;
        for (int64_t t : Regular(20, 100'000)) check.Take(t, 100);
        const int64_t since = last + c.sinceAfterLastUs;
        for (int64_t t : c.after) check.Take(since + t, 100);
        const TCycleStatus status = check.Status(since + c.nowAfterSinceUs, 100, since);
        EXPECT_EQ(status.State, c.state) << CycleText(status).toStdString();
        if (c.periodMs != 0) {
            EXPECT_NEAR(status.PeriodMs, c.periodMs, 0.05);
        }
    }
}

TEST(CycleText, SaysTheStateAsTheMessageRowShowsIt) {
    const struct {
        TCycleStatus status;
        const char* text;
    } cases[] = {
        {{TCycleState::kNotChecked, 0, 0, 0}, ""},
        {{TCycleState::kMeasuring, 100, 0, 0}, "周期 100 ms：测量中"},
        {{TCycleState::kOk, 100, 100.04, 0}, "周期正常：100.0 ms（应为 100 ms）"},
        {{TCycleState::kOff, 100, 125.0, 0}, "周期异常：125.0 ms，应为 100 ms（+25%）"},
        {{TCycleState::kOff, 20, 15.0, 0}, "周期异常：15.0 ms，应为 20 ms（-25%）"},
        {{TCycleState::kMissing, 100, 100, 2'340'000}, "报文丢失：已 2.3 s 未收到（周期 100 ms）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CycleText(c.status).toStdString(), c.text);
        EXPECT_EQ(c.status.IsFault(),
                  c.status.State == TCycleState::kOff || c.status.State == TCycleState::kMissing);
    }
}

}  // namespace
