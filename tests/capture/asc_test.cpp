#include "asc.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "test_support.h"

namespace korvex::capture {
namespace {

using sim::test::BusFrame;
namespace test = sim::test;

using test::LocalUs;

struct DateCase {
    const char* text;
    int64_t us;  // 0: not a date
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class AscDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(AscDateTest, Parses) {
    const DateCase& c = GetParam();
    const auto us = ParseAscDate(c.text);
    if (c.us == 0) {
        EXPECT_FALSE(us.has_value());
    } else {
        ASSERT_TRUE(us.has_value());
        EXPECT_EQ(*us, c.us);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dates, AscDateTest,
    ::testing::Values(
        DateCase{"Wed Nov 2 10:36:22.123 am 2022", LocalUs(2022, 11, 2, 10, 36, 22, 123000)},
        DateCase{"Wed Nov 02 10:36:22.123 pm 2022", LocalUs(2022, 11, 2, 22, 36, 22, 123000)},
        DateCase{"Sun Jan 15 12:00:00.000 am 2026", LocalUs(2026, 1, 15, 0, 0, 0)},
        DateCase{"Sun Jan 15 12:00:00 PM 2026", LocalUs(2026, 1, 15, 12, 0, 0)},
        // As log2asc writes it: 24 hours, no fraction.
        DateCase{"Tue Nov 14 22:13:20 2023", LocalUs(2023, 11, 14, 22, 13, 20)},
        DateCase{"Tue Nov 14 22:13:20.5 2023", LocalUs(2023, 11, 14, 22, 13, 20, 500000)},
        DateCase{"Tue Nov 14 22:13:20 2023 extra", 0}, DateCase{"Tue Xyz 14 22:13:20 2023", 0},
        DateCase{"Tue Nov 32 22:13:20 2023", 0}, DateCase{"Tue Nov 14 22:13 2023", 0},
        DateCase{"Tue Nov 14 13:00:00 pm 2023", 0}, DateCase{"Tue Nov 14 10:00:00 xm 2023", 0},
        DateCase{"", 0}));

TEST(AscDateTest, WrittenDateReadsBackToTheMillisecond) {
    for (const int64_t ms :
         {int64_t{1700000000123}, int64_t{1768435200000}, int64_t{1781000000999}}) {
        const std::string text = FormatAscDate(ms);
        const auto us = ParseAscDate(text);
        ASSERT_TRUE(us.has_value()) << text;
        EXPECT_EQ(*us, ms * 1000) << text;
    }
}

struct LineCase {
    const char* line;
    AscParser::Result result;
    int64_t us = 0;
    CAN_msg frame{};
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

using R = AscParser::Result;

const LineCase kLineCases[] = {
    {"   0.015991 1  18FF50E5x       Rx   d 8 11 22 33 44 55 66 77 88", R::kFrame, 15991,
     BusFrame(0x18FF50E5, true, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})},
    {"   1.000000 1  123             Rx   r 0", R::kFrame, 1000000,
     BusFrame(0x123, false, {}, true, 0)},
    {"   1.000000 1  123             Rx   r 4", R::kFrame, 1000000,
     BusFrame(0x123, false, {}, true, 4)},
    {"1.0 1 123 Rx r", R::kFrame, 1000000, BusFrame(0x123, false, {}, true, 0)},
    {"1.0 1 123x Rx r Length = 0 BitCount = 64", R::kFrame, 1000000,
     BusFrame(0x123, true, {}, true, 0)},
    {"2.5 2 7FF Tx d 0", R::kFrame, 2500000, BusFrame(0x7FF, false)},
    {"0.1 1 0 Rx d 2 00 ff  Length = 2000 BitCount = 64 ID = 0", R::kFrame, 100000,
     BusFrame(0, false, {0x00, 0xFF})},
    {"0.1\t1\t1FFFFFFFx\tRx\td 1 AB\r", R::kFrame, 100000, BusFrame(0x1FFFFFFF, true, {0xAB})},
    {"0.1234567 1 1 Rx d 0", R::kFrame, 123456, BusFrame(1, false)},
    {"   0.000000 Start of measurement", R::kOther},
    {"   1.0 CAN 1 Status:chip status error active", R::kOther},
    {"   1.0 1 Statistic: D 0 R 0 XD 0 XR 0 E 0 O 0 B 0.00%", R::kOther},
    {"// version 9.0.0", R::kOther},
    {"Begin Triggerblock Sun Dec 13 11:47:54.123 am 2026", R::kOther},
    {"End TriggerBlock", R::kOther},
    {"internal events logged", R::kOther},
    {"no internal events logged", R::kOther},
    {"", R::kOther},
    {"garbage", R::kBad},
    {"x.5 1 123 Rx d 0", R::kBad},
    {"1. 1 123 Rx d 0", R::kBad},
    {"1.0 1 800 Rx d 0", R::kBad},
    {"1.0 1 20000000x Rx d 0", R::kBad},
    {"1.0 1 12G Rx d 0", R::kBad},
    {"1.0 1 123456789x Rx d 0", R::kBad},
    {"1.0 1 123 Rx d 9 1 2 3 4 5 6 7 8 9", R::kBad},
    {"1.0 1 123 Rx d 3 11 22", R::kBad},
    {"1.0 1 123 Rx d 1 1G", R::kBad},
    {"1.0 1 123 Rx d 1 123", R::kBad},
    {"1.0 1 123 Rx d", R::kBad},
    {"1.0 1 123 Rx q 0", R::kBad},
    {"1.0 CANFD 1 Rx 123 1 0 8 8 11 22 33 44 55 66 77 88", R::kBad},
    {"   1.0 1 ErrorFrame", R::kBad},
    {"base oct  timestamps absolute", R::kBad},
};

class AscLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(AscLineTest, Parses) {
    const LineCase& c = GetParam();
    AscParser parser;
    TimedFrame frame;
    LineError error;
    ASSERT_EQ(parser.Parse(c.line, &frame, &error), c.result) << error.detail;
    if (c.result == R::kBad) {
        EXPECT_FALSE(error.detail.empty());
    }
    if (c.result != R::kFrame) return;
    EXPECT_EQ(frame.timestampUs, c.us);
    EXPECT_TRUE(test::SameRecord(frame.frame, c.frame));
}

INSTANTIATE_TEST_SUITE_P(Lines, AscLineTest, ::testing::ValuesIn(kLineCases));

// Each header setting changes how the following lines read.
TEST(AscHeaderTest, SettingsApplyToTheLinesAfterThem) {
    const int64_t start = LocalUs(2026, 1, 15, 9, 30, 0, 250000);
    const std::string date = "date " + FormatAscDate(start / 1000);
    const std::string block = "Begin Triggerblock " + FormatAscDate(start / 1000 + 3600000);
    struct Step {
        const char* line;
        int64_t us;
        uint32_t id;
    };
    const Step steps[] = {
        {"1.0 1 10 Rx d 0", 1000000, 0x10},         {date.c_str(), -1, 0},
        {"1.0 1 10 Rx d 0", start + 1000000, 0x10}, {"base dec  timestamps absolute", -1, 0},
        {"2.0 1 291 Rx d 0", start + 2000000, 291}, {"base hex  timestamps relative", -1, 0},
        {"0.5 1 10 Rx d 0", start + 2500000, 0x10}, {"0.25 1 10 Rx d 0", start + 2750000, 0x10},
    };
    AscParser parser;
    for (const Step& step : steps) {
        TimedFrame frame;
        const R result = parser.Parse(step.line, &frame);
        if (step.us < 0) {
            EXPECT_EQ(result, R::kOther) << step.line;
            continue;
        }
        ASSERT_EQ(result, R::kFrame) << step.line;
        EXPECT_EQ(frame.timestampUs, step.us) << step.line;
        EXPECT_EQ(frame.frame.ID, step.id) << step.line;
    }
}

TEST(AscHeaderTest, DecimalDataBytes) {
    AscParser parser;
    TimedFrame frame;
    ASSERT_EQ(parser.Parse("base dec  timestamps absolute", &frame), R::kOther);
    ASSERT_EQ(parser.Parse("1.0 1 2047 Rx d 3 255 16 0", &frame), R::kFrame);
    EXPECT_TRUE(test::SameRecord(frame.frame, BusFrame(0x7FF, false, {0xFF, 0x10, 0x00})));
    EXPECT_EQ(parser.Parse("1.0 1 2048 Rx d 0", &frame), R::kBad);
    EXPECT_EQ(parser.Parse("1.0 1 1 Rx d 1 256", &frame), R::kBad);
}

struct FrameLineCase {
    CAN_msg frame;
    int64_t offsetUs;
    const char* line;
};

void PrintTo(const FrameLineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class AscWriteTest : public ::testing::TestWithParam<FrameLineCase> {};

TEST_P(AscWriteTest, Line) {
    const FrameLineCase& c = GetParam();
    std::string out;
    AppendAscFrame(out, c.frame, c.offsetUs);
    EXPECT_EQ(out, std::string(c.line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AscWriteTest,
    ::testing::Values(
        FrameLineCase{BusFrame(0x18FF50E5, true, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
                      15991, "   0.015991 1  18FF50E5x       Rx   d 8 11 22 33 44 55 66 77 88"},
        FrameLineCase{BusFrame(0x123, false, {}, true, 0), 1000000,
                      "   1.000000 1  123             Rx   r 0"},
        FrameLineCase{BusFrame(0x7FF, false, {}, true, 8), 12345678901,
                      "12345.678901 1  7FF             Rx   r 8"},
        FrameLineCase{BusFrame(0x000, false), 0, "   0.000000 1  0               Rx   d 0"},
        FrameLineCase{BusFrame(0x1FFFFFFF, true, {0x0A}), 1,
                      "   0.000001 1  1FFFFFFFx       Rx   d 1 0A"}));

TEST(AscWriteTest, SentFramesAreTxAndReadBackAsSent) {
    std::string out;
    AppendAscFrame(out, BusFrame(0x123, false, {0x11}), 5, true);
    EXPECT_EQ(out, "   0.000005 1  123             Tx   d 1 11\n");
    AscParser parser;
    TimedFrame frame;
    ASSERT_EQ(parser.Parse(out, &frame), R::kFrame);
    EXPECT_TRUE(frame.tx);
    ASSERT_EQ(parser.Parse("   0.000005 1  123             Rx   d 1 11", &frame), R::kFrame);
    EXPECT_FALSE(frame.tx);
}

TEST(AscWriteTest, HeaderNamesTheStartAndTheSettings) {
    const int64_t start = LocalUs(2026, 12, 13, 14, 3, 27, 123456);
    std::string out;
    AppendAscHeader(out, start);
    AppendAscFooter(out);
    const std::string date = FormatAscDate(start / 1000);
    EXPECT_EQ(out, "date " + date +
                       "\nbase hex  timestamps absolute\ninternal events logged\n"
                       "Begin Triggerblock " +
                       date + "\n   0.000000 Start of measurement\nEnd TriggerBlock\n");
    EXPECT_EQ(date, "Sun Dec 13 02:03:27.123 pm 2026");
    EXPECT_EQ(AscStartUs(start), start - 456);
}

}  // namespace
}  // namespace korvex::capture
