#include "candump.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvex::capture {
namespace {

using sim::test::BusFrame;
namespace test = sim::test;

struct ParseCase {
    const char* line;
    bool ok;
    int64_t timestampUs;
    CAN_msg frame;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

const ParseCase kParseCases[] = {
    {"(1699999999.123456) can0 123#11223344", true, 1699999999123456,
     BusFrame(0x123, false, {0x11, 0x22, 0x33, 0x44})},
    {"(0.000001) vcan0 18FF50E5#", true, 1, BusFrame(0x18FF50E5, true)},
    {"(1.5) can1 7FF#0102030405060708", true, 1500000,
     BusFrame(0x7FF, false, {1, 2, 3, 4, 5, 6, 7, 8})},
    {"(2.000000) can0 300#R", true, 2000000, BusFrame(0x300, false, {}, true, 0)},
    {"(2.000000) can0 300#R4", true, 2000000, BusFrame(0x300, false, {}, true, 4)},
    {"(2.000000) can0 00000300#r8", true, 2000000, BusFrame(0x300, true, {}, true, 8)},
    {"  (3.000000)\tcan0\t0ab#aBcD \r", true, 3000000, BusFrame(0xAB, false, {0xAB, 0xCD})},
    {"(3.1234567) can0 123#00", true, 3123456, BusFrame(0x123, false, {0})},
    {"(7) can0 1FFFFFFF#FF", true, 7000000, BusFrame(0x1FFFFFFF, true, {0xFF})},
    {"", false, 0, {}},
    {"can0 123#11", false, 0, {}},
    {"(abc) can0 123#11", false, 0, {}},
    {"(1.0 can0 123#11", false, 0, {}},
    {"(1.) can0 123#11", false, 0, {}},
    {"(1.0) 123#11", false, 0, {}},
    {"(1.0) can0 12311", false, 0, {}},
    {"(1.0) can0 12#11", false, 0, {}},
    {"(1.0) can0 1234#11", false, 0, {}},
    {"(1.0) can0 800#11", false, 0, {}},
    {"(1.0) can0 20000000#11", false, 0, {}},
    {"(1.0) can0 12G#11", false, 0, {}},
    {"(1.0) can0 123#112", false, 0, {}},
    {"(1.0) can0 123#112233445566778899", false, 0, {}},
    {"(1.0) can0 123#1G", false, 0, {}},
    {"(1.0) can0 123#R9", false, 0, {}},
    {"(1.0) can0 123#R44", false, 0, {}},
    {"(1.0) can0 123##311", false, 0, {}},
    {"(1.0) can0 123#11 extra", false, 0, {}},
    {"(1.0) can0 123#11 R", true, 1000000, BusFrame(0x123, false, {0x11})},
    {"(1.0) can0 123#R T", true, 1000000, BusFrame(0x123, false, {}, true, 0)},
    {"(1.0) can0 123#11 R T", false, 0, {}},
    {"(1.0) can0 123#11 X", false, 0, {}},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, Line) {
    const ParseCase& c = GetParam();
    LineError error;
    const auto parsed = ParseCandumpLine(c.line, &error);
    ASSERT_EQ(parsed.has_value(), c.ok) << "error: " << error.detail;
    if (!c.ok) {
        EXPECT_FALSE(error.detail.empty());
        return;
    }
    EXPECT_EQ(parsed->timestampUs, c.timestampUs);
    EXPECT_TRUE(test::SameRecord(parsed->frame, c.frame))
        << FormatCandumpLine(parsed->frame, parsed->timestampUs);
}

INSTANTIATE_TEST_SUITE_P(Candump, ParseTest, ::testing::ValuesIn(kParseCases));

struct FormatCase {
    CAN_msg frame;
    int64_t timestampUs;
    const char* line;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

const FormatCase kFormatCases[] = {
    {BusFrame(0x123, false, {0x11, 0x22, 0x33, 0x44}), 1699999999123456,
     "(1699999999.123456) can0 123#11223344"},
    {BusFrame(0x18FF50E5, true), 5, "(0.000005) can0 18FF50E5#"},
    {BusFrame(0x00A, false, {0xAB}), 0, "(0.000000) can0 00A#AB"},
    {BusFrame(0x123, true, {0x00}), 1000000, "(1.000000) can0 00000123#00"},
    {BusFrame(0x300, false, {}, true, 0), 2000000, "(2.000000) can0 300#R"},
    {BusFrame(0x300, false, {}, true, 4), 2000000, "(2.000000) can0 300#R4"},
    {BusFrame(0x000, false), 1700000000000000, "(1700000000.000000) can0 000#"},
    {BusFrame(0x1FFFFFFF, true, {0, 1, 2, 3, 4, 5, 6, 0xFF}), 1700000000999999,
     "(1700000000.999999) can0 1FFFFFFF#00010203040506FF"},
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, LineAndBack) {
    const FormatCase& c = GetParam();
    const std::string line = FormatCandumpLine(c.frame, c.timestampUs);
    EXPECT_EQ(line, c.line);
    const auto parsed = ParseCandumpLine(line);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->timestampUs, c.timestampUs);
    EXPECT_TRUE(test::SameRecord(parsed->frame, c.frame));
}

INSTANTIATE_TEST_SUITE_P(Candump, FormatTest, ::testing::ValuesIn(kFormatCases));

struct DirectionCase {
    const char* line;
    bool tx;
};

class DirectionTest : public ::testing::TestWithParam<DirectionCase> {};

// candump -l -x writes " T" after a frame the host sent and " R" after a received one.
TEST_P(DirectionTest, MarkAfterTheFrame) {
    const auto parsed = ParseCandumpLine(GetParam().line);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->tx, GetParam().tx);
    const DirectionMark mark = GetParam().tx ? DirectionMark::kTx : DirectionMark::kRx;
    if (std::string_view(GetParam().line).ends_with(GetParam().tx ? " T" : " R")) {
        EXPECT_EQ(FormatCandumpLine(parsed->frame, parsed->timestampUs, "can0", mark),
                  GetParam().line);
    }
}

INSTANTIATE_TEST_SUITE_P(Candump, DirectionTest,
                         ::testing::Values(DirectionCase{"(1.000000) can0 123#11", false},
                                           DirectionCase{"(1.000000) can0 123#11 R", false},
                                           DirectionCase{"(1.000000) can0 123#11 T", true},
                                           DirectionCase{"(1.000000) can0 18FF50E5#R T", true}));

}  // namespace
}  // namespace korvex::capture
