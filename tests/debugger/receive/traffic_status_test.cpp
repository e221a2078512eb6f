#include "traffic_status.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "status_lamp.h"

namespace {

struct CountersCase {
    const char* name;
    TTrafficCounters counters;
    const char* expected;
};

class CountersText : public ::testing::TestWithParam<CountersCase> {};

TEST_P(CountersText, ShowsTheLow32BitsSigned) {
    EXPECT_EQ(TrafficCountersText(GetParam().counters).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountersText,
    ::testing::Values(CountersCase{"Zero", {}, "RxMsgs:0, TxMsgs:0, RxBytes:0, TxBytes:0"},
                      CountersCase{
                          "InOrder", {1, 2, 3, 4, 99}, "RxMsgs:1, TxMsgs:2, RxBytes:3, TxBytes:4"},
                      CountersCase{"Above2To31IsNegative",
                                   {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0},
                                   "RxMsgs:-2147483648, TxMsgs:-1, RxBytes:2147483647, TxBytes:0"},
                      CountersCase{"HighBitsDropped",
                                   {0x100000005ull, 0xABCD00000000ull, 0, 0},
                                   "RxMsgs:5, TxMsgs:0, RxBytes:0, TxBytes:0"}),
    [](const ::testing::TestParamInfo<CountersCase>& info) {
        return std::string(info.param.name);
    });

// A run of refreshes with the same inputs, each expected to show the same lamp.
struct Step {
    int refreshes;
    uint64_t rxErrors;
    int pendingRemote;
    TLampState lamp;
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const CountersCase& c, std::ostream* os) { *os << c.name; }

constexpr auto G = TLampState::Green;
constexpr auto Y = TLampState::Yellow;
constexpr auto R = TLampState::Red;

class TrafficStatusSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(TrafficStatusSequence, ShowsTheLamp) {
    TTrafficStatus status;
    int refresh = 0;
    for (const Step& step : GetParam().steps) {
        TTrafficCounters counters;
        counters.RxErrors = step.rxErrors;
        for (int i = 0; i < step.refreshes; ++i) {
            ++refresh;
            const TStatusPanels panels = status.Refresh(counters, step.pendingRemote);
            ASSERT_EQ(panels.Lamp, step.lamp) << "refresh " << refresh;
            ASSERT_EQ(panels.StateText, LampStateText(step.lamp)) << "refresh " << refresh;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrafficStatusSequence,
    ::testing::Values(
        SequenceCase{"ElevenPendingTurnRedAtThe51stRefresh", {{50, 0, 11, G}, {3, 0, 11, R}}},
        SequenceCase{"TenPendingNeverTurnRed", {{200, 0, 10, G}}},
        SequenceCase{"DataFrameTurnsGreenAtTheNextRefresh",
                     {{50, 0, 11, G}, {1, 0, 11, R}, {1, 0, 0, G}, {50, 0, 11, G}, {1, 0, 11, R}}},
        SequenceCase{"DroppingToTenResetsTheCount",
                     {{50, 0, 11, G}, {1, 0, 10, G}, {50, 0, 11, G}}},
        SequenceCase{"NewErrorIsYellowForOneRefresh",
                     {{2, 0, 0, G}, {1, 3, 0, Y}, {2, 3, 0, G}, {1, 4, 0, Y}, {1, 4, 0, G}}},
        SequenceCase{"ErrorsRisingEveryRefreshStayYellow",
                     {{1, 1, 0, Y}, {1, 2, 0, Y}, {1, 9, 0, Y}}},
        // The pending count goes on while the lamp is yellow.
        SequenceCase{"YellowBeforeRedThenRed", {{50, 0, 11, G}, {1, 1, 11, Y}, {1, 1, 11, R}}},
        SequenceCase{"ClearedCountersBelowTheLastDoNotGiveYellow",
                     {{1, 5, 0, Y}, {1, 0, 0, G}, {1, 3, 0, G}, {1, 5, 0, G}, {1, 6, 0, Y}}},
        SequenceCase{"ErrorCounterPassing2To31IsNew",
                     {{1, 0x7FFFFFFF, 0, Y}, {1, 0x80000000u, 0, Y}, {1, 0x80000000u, 0, G}}},
        SequenceCase{"OnlyTheLow32BitsOfErrorsCount",
                     {{1, 0x100000000ull, 0, G}, {1, 0x100000001ull, 0, Y}}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) {
        return std::string(info.param.name);
    });

TEST(TrafficStatus, PanelOneCarriesTheCounters) {
    TTrafficStatus status;
    const TTrafficCounters counters{10, 20, 160, 320, 0};
    EXPECT_EQ(status.Refresh(counters, 0).CountersText, TrafficCountersText(counters));
}

TEST(TrafficStatus, LastErrorsFollowTheCounterUpwardsOnly) {
    TTrafficStatus status;
    TTrafficCounters counters;
    counters.RxErrors = 7;
    status.Refresh(counters, 0);
    EXPECT_EQ(status.LastRxErrors(), 7);
    counters.RxErrors = 0;
    status.Refresh(counters, 0);
    EXPECT_EQ(status.LastRxErrors(), 7);
}

TEST(TrafficStatus, EachObjectKeepsItsOwnState) {
    TTrafficCounters counters;
    counters.RxErrors = 2;
    TTrafficStatus first;
    EXPECT_EQ(first.Refresh(counters, 11).Lamp, Y);
    TTrafficStatus second;
    EXPECT_EQ(second.Refresh(counters, 0).Lamp, Y);
    EXPECT_EQ(second.NoReplyTicks(), 0);
    EXPECT_EQ(first.NoReplyTicks(), 1);
}

TEST(TrafficStatus, StateTexts) {
    EXPECT_EQ(LampStateText(G), QStringLiteral("正常"));
    EXPECT_EQ(LampStateText(Y), QStringLiteral("数据包丢失"));
    EXPECT_EQ(LampStateText(R), QStringLiteral("接收数据超时，请检查设置"));
}

class StatusLampPaint : public ::testing::TestWithParam<TLampState> {};

TEST_P(StatusLampPaint, FillsTheCircleWithTheStateColour) {
    TStatusLamp lamp;
    lamp.resize(lamp.sizeHint());
    lamp.SetState(GetParam());
    EXPECT_EQ(lamp.State(), GetParam());
    const QImage picture = lamp.grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2),
              TStatusLamp::StateColor(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(States, StatusLampPaint, ::testing::Values(G, Y, R));

}  // namespace
