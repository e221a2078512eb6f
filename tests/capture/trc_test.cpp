#include "trc.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "capture_writer.h"
#include "test_support.h"

namespace korvex::capture {
namespace {

using sim::test::BusFrame;
namespace test = sim::test;

using test::LocalUs;

struct Expected {
    int64_t timeUs;
    CAN_msg frame;
    bool tx = false;
};

struct FileCase {
    const char* name;
    std::string text;
    std::vector<Expected> frames;
    // Bad lines of each kind, in the order of BadLine.
    std::array<int64_t, kBadLineKinds> byKind{};
    int64_t firstBadLine = 0;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// 2026-12-13 11:47:54.123 local time as the start line writes it.
const std::string kStart =
    ";$STARTTIME=" + FormatTrcStartTime(LocalUs(2026, 12, 13, 11, 47, 54, 123000));
const int64_t kStartUs = LocalUs(2026, 12, 13, 11, 47, 54, 123000);

const std::vector<FileCase> kFiles = {
    {"Version10",
     ";##########################################################################\n"
     ";   C:\\trace.trc\n"
     ";\n"
     ";    Start time: 13.12.2026 11:47:54.123\n"
     ";    PCAN-Net: PCI1\n"
     ";----+- ---+--- ----+--- + -+ -- -- ...\n"
     "     1)      1841 0001    8  00 11 22 33 44 55 66 77\n"
     "     2)      1842 18FF50E5 2  AB CD\n"
     "     3)      1843 0300    4  RTR\n"
     "     4)      1844 FFFFFFFF 4  00 00 00 08 BUSHEAVY\n",
     {{kStartUs + 1841000,
       BusFrame(0x001, false, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77})},
      {kStartUs + 1842000, BusFrame(0x18FF50E5, true, {0xAB, 0xCD})},
      {kStartUs + 1843000, BusFrame(0x300, false, {}, true, 4)}},
     {0, 0, 0, 0, 1},
     10},
    {"Version11",
     ";$FILEVERSION=1.1\n" + kStart +
         "\n;\n;   Start time: 01.01.2020 00:00:00.000.0\n"
         ";---+--   ----+----  --+--  ----+---  +  -+ -- -- -- -- -- -- --\n"
         "     1)      1841.5  Rx         0123  2  11 22\n"
         "     2)      1842.0  Tx     1FFFFFFF  0\n"
         "     3)      1843.1  Rx         0300  8  RTR\n"
         "     4)      1844.0  Warng  FFFFFFFF  4  00 00 00 08 BUSHEAVY\n"
         "     5)      1845.0  Error  FFFFFFFF  4  00 00 00 04\n",
     {{kStartUs + 1841500, BusFrame(0x123, false, {0x11, 0x22})},
      {kStartUs + 1842000, BusFrame(0x1FFFFFFF, true, {}), true},
      {kStartUs + 1843100, BusFrame(0x300, false, {}, true, 8)}},
     {0, 0, 0, 0, 1},
     10},
    {"Version13",
     ";$FILEVERSION=1.3\n" + kStart +
         "\n"
         ";---+-- ------+------ +- --+-- ----+--- +- -+-- -+ -- -- -- -- -- -- --\n"
         "     1)         0.123 1  Rx         0001 -  1    FF\n"
         "     2)        10.000 2  Tx     00000010 -  0\n"
         "     3)        11.000 1  Rx         0801 -  1    00\n",
     {{kStartUs + 123, BusFrame(0x001, false, {0xFF})},
      {kStartUs + 10000, BusFrame(0x010, true, {}), true}},
     {0, 1, 0, 0, 0},
     6},
    {"Version20",
     ";$FILEVERSION=2.0\n" + kStart +
         "\n;$COLUMNS=N,O,T,I,d,l,D\n"
         "      1      1059.900 DT     0300 Rx 7 01 02 03 04 05 06 07\n"
         "      2      1283.231 RR     0400 Tx 3\n"
         "      3      1298.945 ER          Rx 04 00 02 00 00\n"
         "      4      1300.000 FD     0500 Rx 12 00 00 00 00 00 00 00 00 00 00 00 00\n"
         "      5      1301.000 ST          Rx 00 00 00 08\n",
     {{kStartUs + 1059900, BusFrame(0x300, false, {1, 2, 3, 4, 5, 6, 7})},
      {kStartUs + 1283231, BusFrame(0x400, false, {}, true, 3), true}},
     {0, 0, 0, 1, 1},
     6},
    {"Version21",
     ";$FILEVERSION=2.1\n" + kStart +
         "\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n"
         ";   Start time: 01.01.2020 00:00:00.000.0\n"
         "      1         0.000 DT  1     0300 Rx -  2    AA BB\n"
         "      2         1.001 DT  1  18FF50E5 Tx -  8    01 02 03 04 05 06 07 08\n"
         "      3         2.002 DT  1   1ABCDEF Rx -  1    0F\n"
         "      4         3.003 RR  1     07FF Rx -  0\n"
         "      5         4.004 ER  1        - Rx -  5    04 00 02 00 00\n"
         "      6         5.005 DT  1     0300 Rx -  3    AA BB\n"
         "      7         6.006 XX  1     0300 Rx -  0\n",
     {{kStartUs, BusFrame(0x300, false, {0xAA, 0xBB})},
      {kStartUs + 1001, BusFrame(0x18FF50E5, true, {1, 2, 3, 4, 5, 6, 7, 8}), true},
      {kStartUs + 2002, BusFrame(0x1ABCDEF, true, {0x0F})},
      {kStartUs + 3003, BusFrame(0x7FF, false, {}, true, 0)}},
     {2, 0, 0, 0, 1},
     9},
    // Columns in an order of the writer's own choosing, named by the header.
    {"Version21OtherColumns",
     ";$FILEVERSION=2.1\n" + kStart +
         "\n;$COLUMNS=N,O,T,I,d,L,D\n"
         "      1         0.500 DT     0300 Tx 1 AA\n",
     {{kStartUs + 500, BusFrame(0x300, false, {0xAA}), true}}},
    // Without a start, times are the offsets.
    {"Version21WithoutStart",
     ";$FILEVERSION=2.1\n"
     "      1         2.500 DT  1     0300 Rx -  0\n",
     {{2500, BusFrame(0x300, false, {})}}},
    // A start line that is not a day count is reported; the frames still read.
    {"BadStartTime",
     ";$FILEVERSION=2.1\n;$STARTTIME=yesterday\n"
     "      1         2.500 DT  1     0300 Rx -  0\n",
     {{2500, BusFrame(0x300, false, {})}},
     {1, 0, 0, 0, 0},
     2},
    // Header lines after the first frame are comments, whatever they say.
    {"HeaderLinesAfterFramesIgnored",
     ";$FILEVERSION=2.1\n" + kStart +
         "\n      1         0.001 DT  1     0300 Rx -  0\n;$STARTTIME=0.0\n"
         ";$COLUMNS=N,O\n      2         0.002 DT  1     0300 Rx -  0\n",
     {{kStartUs + 1, BusFrame(0x300, false, {})}, {kStartUs + 2, BusFrame(0x300, false, {})}}},
    {"DamagedLines",
     ";$FILEVERSION=2.1\n"
     "      1         1.000 DT  1     0300 Rx -  2    AA\n"  // short of data
     "      2         x.000 DT  1     0300 Rx -  0\n"        // no offset
     "      3         1.000 DT  1     03G0 Rx -  0\n"        // no identifier
     "      4         1.000 DT  1     0300 Up -  0\n"        // no direction
     "      5         1.000 DT  1     0300 Rx -  9    01 02 03 04 05 06 07 08 09\n"
     "      6         1.000 DT  1 3FFFFFFF Rx -  0\n"         // beyond 29 bits
     "      7         1.000 DT  1     0300 Rx -  1    ABC\n"  // not a byte
     "      8         1.000 DT  1     0300 Rx -  0\n",
     {{1000, BusFrame(0x300, false, {})}},
     {6, 1, 0, 0, 0},
     2},
};

class TrcFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(TrcFileTest, FramesTimesDirectionsAndBadLines) {
    const FileCase& c = GetParam();
    std::istringstream in(c.text);
    CaptureReader reader(in);
    std::vector<TimedFrame> read;
    TimedFrame frame;
    while (reader.Next(&frame)) read.push_back(frame);
    EXPECT_EQ(reader.DetectedFormat(), Format::kTrc);
    ASSERT_EQ(read.size(), c.frames.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].timestampUs, c.frames[i].timeUs) << "frame " << i;
        EXPECT_TRUE(test::SameRecord(read[i].frame, c.frames[i].frame)) << "frame " << i;
        EXPECT_EQ(read[i].tx, c.frames[i].tx) << "frame " << i;
    }
    for (int kind = 0; kind < kBadLineKinds; ++kind) {
        EXPECT_EQ(reader.BadLines(static_cast<BadLine>(kind)), c.byKind[size_t(kind)])
            << "kind " << kind << ": " << reader.FirstError().detail;
    }
    EXPECT_EQ(reader.FirstBadLine(), c.firstBadLine) << reader.FirstError().detail;
}

INSTANTIATE_TEST_SUITE_P(Files, TrcFileTest, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
    const char* text;
    int64_t us;  // 0: not a start time
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TrcStartTimeTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(TrcStartTimeTest, Parses) {
    const StartCase& c = GetParam();
    const auto us = ParseTrcStartTime(c.text);
    if (c.us == 0) {
        EXPECT_FALSE(us.has_value());
    } else {
        ASSERT_TRUE(us.has_value());
        EXPECT_EQ(*us, c.us);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, TrcStartTimeTest,
    ::testing::Values(StartCase{"25570.25", LocalUs(1970, 1, 2, 6, 0, 0)},
                      StartCase{"46004.5", LocalUs(2025, 12, 13, 12, 0, 0)},
                      // 06:00:00.001 to ten decimals.
                      StartCase{"46004.2500000116", LocalUs(2025, 12, 13, 6, 0, 0, 1000)},
                      StartCase{"46004.75", LocalUs(2025, 12, 13, 18, 0, 0)}, StartCase{"", 0},
                      StartCase{"46004.", 0}, StartCase{"4600a.5", 0}, StartCase{"46004.5x", 0}));

// Every millisecond of a day survives the ten decimals.
TEST(TrcStartTimeTest, WrittenStartsReadBackExactly) {
    const int64_t day = LocalUs(2026, 6, 1, 0, 0, 0);
    for (int64_t ms = 0; ms < 86'400'000; ms += 997) {
        const int64_t start = day + ms * 1000;
        EXPECT_EQ(ParseTrcStartTime(FormatTrcStartTime(start)), start) << ms;
    }
}

TEST(TrcWriterTest, WritesVersion21AsPeakDoes) {
    const int64_t start = LocalUs(2026, 12, 13, 11, 47, 54, 123456);
    CaptureWriter writer(Format::kTrc, start);
    std::string text;
    writer.Begin(text);
    writer.Append(text, BusFrame(0x123, false, {0x11, 0x22}), start + 1000, false);
    writer.Append(text, BusFrame(0x18FF50E5, true, {}), start + 2000001, true);
    writer.Append(text, BusFrame(0x7FF, false, {}, true, 8), start + 3000000, false);
    writer.Comment(text, "note\nsecond line");
    writer.End(text);
    EXPECT_TRUE(
        text.starts_with(";$FILEVERSION=2.1\n;$STARTTIME=" + FormatTrcStartTime(start - 456) +
                         "\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n"))
        << text;
    EXPECT_NE(text.find(";   Start time: 13.12.2026 11:47:54.123.0\n"), std::string::npos);
    EXPECT_NE(text.find("\n      1         1.456 DT  1     0123 Rx -  2    11 22\n"
                        "      2      2000.457 DT  1 18FF50E5 Tx -  0\n"
                        "      3      3000.456 RR  1     07FF Rx -  8\n"
                        ";   note second line\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace korvex::capture
