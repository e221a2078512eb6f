#include "traffic_status.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "can_link.h"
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

// What an adapter reports over what the counters said: the worse of the two shows, a refused
// frame once.
TEST(TrafficStatus, AdapterStateOverTheCounters) {
    const auto state = [](bool known, bool passive, bool busOff, bool overrun, uint64_t refused) {
        korvex::AdapterState s;
        s.known = known;
        s.errorPassive = passive;
        s.busOff = busOff;
        s.overrun = overrun;
        s.refusedSends = refused;
        s.lastRefused = "t1232AABB";
        return s;
    };
    const struct {
        const char* name;
        korvex::AdapterState state;
        TLampState counters;  // what the counters' refresh said
        TLampState lamp;
        QString text;
    } cases[] = {
        {"nothing known", state(false, true, true, true, 0), G, G, "正常"},
        {"all well", state(true, false, false, false, 0), G, G, "正常"},
        {"bus off", state(true, true, true, true, 0), G, R, "总线关闭"},
        {"bus off over a lost frame", state(true, false, true, false, 0), Y, R, "总线关闭"},
        {"error passive", state(true, true, false, false, 0), G, Y, "错误被动"},
        {"error passive under a timeout", state(true, true, false, false, 1), R, R, "timeout"},
        {"overrun", state(true, false, false, true, 0), G, Y, "数据包丢失"},
        {"overrun keeps the timeout", state(true, false, false, true, 0), R, R, "timeout"},
        {"refused frame", state(true, false, false, false, 1), G, Y, "适配器拒绝发送 t1232AABB"},
    };
    for (const auto& c : cases) {
        TStatusPanels panels{QString(), c.counters,
                             c.counters == R ? "timeout" : LampStateText(c.counters)};
        uint64_t lastRefused = 0;
        ApplyAdapterState(c.state, lastRefused, panels);
        EXPECT_EQ(panels.Lamp, c.lamp) << c.name;
        EXPECT_EQ(panels.StateText, c.text) << c.name;
        EXPECT_EQ(lastRefused, c.state.refusedSends) << c.name;
        // The same refusal seen again is no news.
        if (c.state.refusedSends > 0 && !c.state.errorPassive) {
            TStatusPanels again{QString(), G, LampStateText(G)};
            ApplyAdapterState(c.state, lastRefused, again);
            EXPECT_EQ(again.Lamp, G) << c.name;
        }
    }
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
