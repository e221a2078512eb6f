#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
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

// Every kind of frame the debugger shows: both formats, data and remote, 0 and 8 bytes,
// identifiers at their limits, times with odd microseconds.
const std::vector<TimedFrame> kFrames = {
    {1700000000123457, BusFrame(0x000, false)},
    {1700000000123457, BusFrame(0x7FF, false, {1, 2, 3, 4, 5, 6, 7, 8})},
    {1700000000200001, BusFrame(0x00000000, true)},
    {1700000000300000,
     BusFrame(0x1FFFFFFF, true, {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8})},
    {1700000001000000, BusFrame(0x123, false, {}, true, 0)},
    {1700000001999999, BusFrame(0x18FF50E5, true, {}, true, 8)},
    {1700003600000000, BusFrame(0x321, false, {0xAA})},
};

void Finish(CaptureWriter& writer, std::string& out) {
    writer.End(out);
    const std::string header = writer.FinalHeader();
    out.replace(0, header.size(), header);
}

std::string Write(Format format, const std::vector<TimedFrame>& frames) {
    CaptureWriter writer(format, frames.empty() ? 0 : frames.front().timestampUs);
    std::string out;
    writer.Begin(out);
    for (const TimedFrame& f : frames) writer.Append(out, f.frame, f.timestampUs);
    Finish(writer, out);
    return out;
}

struct ReadResult {
    std::vector<TimedFrame> frames;
    int64_t badLines = 0;
    int64_t firstBadLine = 0;
    std::optional<Format> format;
};

ReadResult Read(const std::string& text) {
    std::istringstream in(text);
    CaptureReader reader(in);
    ReadResult result;
    TimedFrame frame;
    while (reader.Next(&frame)) result.frames.push_back(frame);
    result.badLines = reader.BadLines();
    result.firstBadLine = reader.FirstBadLine();
    result.format = reader.DetectedFormat();
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.BytesRead(), text.size());
    return result;
}

class RoundTripTest : public ::testing::TestWithParam<Format> {};

TEST_P(RoundTripTest, FramesAndTimesComeBackExactly) {
    const std::string text = Write(GetParam(), kFrames);
    const ReadResult read = Read(text);
    EXPECT_EQ(read.format, GetParam());
    EXPECT_EQ(read.badLines, 0) << "first bad line " << read.firstBadLine << "\n" << text;
    ASSERT_EQ(read.frames.size(), kFrames.size()) << text;
    for (size_t i = 0; i < kFrames.size(); ++i) {
        EXPECT_EQ(read.frames[i].timestampUs, kFrames[i].timestampUs) << "frame " << i;
        EXPECT_TRUE(test::SameRecord(read.frames[i].frame, kFrames[i].frame)) << "frame " << i;
    }
}

TEST_P(RoundTripTest, EmptyCaptureReadsAsNoFrames) {
    const ReadResult read = Read(Write(GetParam(), {}));
    EXPECT_TRUE(read.frames.empty());
    EXPECT_EQ(read.badLines, 0);
}

// Frames the recording host sent come back as sent, the others as received.
TEST_P(RoundTripTest, DirectionsComeBack) {
    std::vector<TimedFrame> frames = kFrames;
    for (size_t i = 0; i < frames.size(); i += 2) frames[i].tx = true;
    CaptureWriter writer(GetParam(), frames.front().timestampUs, true);
    std::string text;
    writer.Begin(text);
    for (const TimedFrame& f : frames) writer.Append(text, f.frame, f.timestampUs, f.tx);
    Finish(writer, text);

    const ReadResult read = Read(text);
    EXPECT_EQ(read.badLines, 0) << text;
    ASSERT_EQ(read.frames.size(), frames.size()) << text;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(read.frames[i].tx, frames[i].tx) << "frame " << i << "\n" << text;
        EXPECT_EQ(read.frames[i].timestampUs, frames[i].timestampUs) << "frame " << i;
        EXPECT_TRUE(test::SameRecord(read.frames[i].frame, frames[i].frame)) << "frame " << i;
    }
}

TEST(CaptureWriterTest, CandumpMarksDirectionsOnlyWhenAsked) {
    const CAN_msg frame = BusFrame(0x123, false, {0x11});
    std::string plain;
    CaptureWriter(Format::kCandump, 0).Append(plain, frame, 1, true);
    EXPECT_EQ(plain, "(0.000001) can0 123#11\n");
    std::string marked;
    CaptureWriter writer(Format::kCandump, 0, true);
    writer.Append(marked, frame, 1, true);
    writer.Append(marked, frame, 2, false);
    EXPECT_EQ(marked, "(0.000001) can0 123#11 T\n(0.000002) can0 123#11 R\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest,
                         ::testing::Values(Format::kCandump, Format::kAsc, Format::kTrc,
                                           Format::kBlf),
                         [](const auto& info) {
                             return info.param == Format::kAsc   ? "Asc"
                                    : info.param == Format::kTrc ? "Trc"
                                    : info.param == Format::kBlf ? "Blf"
                                                                 : "Candump";
                         });

struct DamagedCase {
    const char* name;
    std::string text;
    size_t frames;
    int64_t badLines;  // -1: some
    int64_t firstBadLine;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

std::string Binary() {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += static_cast<char>((i * 7919) % 256);
    return text;
}

const std::string kGood = "(1.000000) can0 123#11\n";

class DamagedInputTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedInputTest, GoodLinesReadBadLinesCounted) {
    const DamagedCase& c = GetParam();
    const ReadResult read = Read(c.text);
    EXPECT_EQ(read.frames.size(), c.frames);
    if (c.badLines < 0) {
        EXPECT_GT(read.badLines, 0);
    } else {
        EXPECT_EQ(read.badLines, c.badLines);
    }
    EXPECT_EQ(read.firstBadLine, c.firstBadLine);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DamagedInputTest,
    ::testing::Values(
        DamagedCase{"Empty", "", 0, 0, 0},
        DamagedCase{"BlankAndCommentLines", "\n\r\n# note\n" + kGood + "\n", 1, 0, 0},
        DamagedCase{"BadLineInTheMiddle", kGood + "(2.0) can0 12#11\n" + kGood + "junk\n", 2, 2, 2},
        DamagedCase{"CutInsideTheLastLine", kGood + "(2.000000) can0 1", 1, 1, 2},
        DamagedCase{"LastLineWithoutNewline", kGood + "(2.000000) can0 124#22", 2, 0, 0},
        DamagedCase{"CarriageReturns", "(1.0) can0 123#11\r\n(2.0) can0 124#\r\n", 2, 0, 0},
        DamagedCase{"OverlongLineSkipped",
                    kGood + std::string(CaptureReader::kMaxLineLength + 1, 'A') + "\n" + kGood, 2,
                    1, 2},
        DamagedCase{
            "LongestLineRead",
            "(1.0) can0 123#11" + std::string(CaptureReader::kMaxLineLength - 17, ' ') + "\n", 1, 0,
            0},
        DamagedCase{"HugeLineWithoutNewline", kGood + std::string(3'000'000, '('), 1, 1, 2},
        DamagedCase{"NulBytes",
                    kGood +
                        std::string("(2.0) can0 1\0"
                                    "23#11\n",
                                    19) +
                        kGood,
                    2, 1, 2},
        DamagedCase{"Binary", Binary(), 0, -1, 1},
        DamagedCase{
            "AscWithCanFd",
            "date Sun Dec 13 11:47:54.123 am 2026\nbase hex  timestamps absolute\n"
            "   0.1 1  123  Rx   d 1 11\n   0.2 CANFD 1 Rx 123 1 0 8 8 11 22 33 44 55 66 77 88\n",
            1, 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReasonCase {
    const char* name;
    std::string text;
    size_t frames;
    int64_t firstBadLine;
    BadLine firstKind;
    // Bad lines of each kind, in the order of BadLine.
    std::array<int64_t, kBadLineKinds> byKind;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

const std::string kAscHead =
    "date Sun Dec 13 11:47:54.123 am 2026\nbase hex  timestamps absolute\n";
const std::string kAscGood = "   0.1 1  123  Rx   d 1 11\n";

class BadLineReasonTest : public ::testing::TestWithParam<ReasonCase> {};

// The first bad line says why it was skipped, and every bad line counts under its kind.
TEST_P(BadLineReasonTest, FirstReasonAndCountsByKind) {
    const ReasonCase& c = GetParam();
    std::istringstream in(c.text);
    CaptureReader reader(in);
    TimedFrame frame;
    size_t frames = 0;
    while (reader.Next(&frame)) ++frames;
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(reader.FirstBadLine(), c.firstBadLine);
    EXPECT_EQ(reader.FirstError().kind, c.firstKind) << reader.FirstError().detail;
    EXPECT_FALSE(reader.FirstError().detail.empty());
    int64_t total = 0;
    for (int kind = 0; kind < kBadLineKinds; ++kind) {
        EXPECT_EQ(reader.BadLines(static_cast<BadLine>(kind)), c.byKind[static_cast<size_t>(kind)])
            << "kind " << kind;
        total += c.byKind[static_cast<size_t>(kind)];
    }
    EXPECT_EQ(reader.BadLines(), total);
}

//                                  format id range too long CAN FD error frame
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadLineReasonTest,
    ::testing::Values(
        ReasonCase{"CandumpErrorFrame",
                   kGood + "(2.000000) can0 20000080#0000000000000000\n" + kGood,
                   2,
                   2,
                   BadLine::kErrorFrame,
                   {0, 0, 0, 0, 1}},
        ReasonCase{"CandumpCanFd",
                   kGood + "(2.0) can0 123##311223344\n",
                   1,
                   2,
                   BadLine::kCanFd,
                   {0, 0, 0, 1, 0}},
        ReasonCase{"CandumpStandardIdAbove7FF",
                   "(2.0) can0 800#11\n" + kGood,
                   1,
                   1,
                   BadLine::kIdRange,
                   {0, 1, 0, 0, 0}},
        ReasonCase{"CandumpFlagBeyondTheErrorFlag",
                   "(2.0) can0 40000080#00\n",
                   0,
                   1,
                   BadLine::kIdRange,
                   {0, 1, 0, 0, 0}},
        ReasonCase{
            "CandumpLineTooLong",
            kGood + "(2.0) can0 123#" + std::string(CaptureReader::kMaxLineLength, '1') + "\n",
            1,
            2,
            BadLine::kTooLong,
            {0, 0, 1, 0, 0}},
        ReasonCase{"CandumpGarbage", kGood + "junk\n", 1, 2, BadLine::kFormat, {1, 0, 0, 0, 0}},
        ReasonCase{"CandumpMixedFirstReasonIsTheFirstLines",
                   "(1.0) can0 12#11\n(2.0) can0 20000004#0000\n(3.0) can0 20000004#0000\n"
                   "(4.0) can0 123##0\n" +
                       kGood,
                   1,
                   1,
                   BadLine::kFormat,
                   {1, 0, 0, 1, 2}},
        ReasonCase{"AscErrorFrame",
                   kAscHead + kAscGood + "   0.2 1  ErrorFrame\n" + kAscGood,
                   2,
                   4,
                   BadLine::kErrorFrame,
                   {0, 0, 0, 0, 1}},
        ReasonCase{"AscCanFd",
                   kAscHead + "   0.2 CANFD 1 Rx 123 1 0 8 8 11 22 33 44 55 66 77 88\n" + kAscGood,
                   1,
                   3,
                   BadLine::kCanFd,
                   {0, 0, 0, 1, 0}},
        ReasonCase{"AscStandardIdAbove7FF",
                   kAscHead + "   0.2 1  800  Rx   d 1 11\n",
                   0,
                   3,
                   BadLine::kIdRange,
                   {0, 1, 0, 0, 0}},
        ReasonCase{"AscGarbage",
                   kAscHead + kAscGood + "   0.2 1  123  Rx   d 2 11\n",
                   1,
                   4,
                   BadLine::kFormat,
                   {1, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureFileTest, LoadsAFileAndNamesItsFirstBadLine) {
    char path[] = "/tmp/korvex-capture-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path);
        out << "(10.000000) can0 100#01\n"
               "\n"
               "# a comment\n"
               "(10.5) can0 100#0\n"
               "(11.000000) can0 18FF50E5#0203\n";
    }
    const auto file = LoadCaptureFile(path);
    std::remove(path);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->frames.size(), 2u);
    EXPECT_EQ(file->frames[1].timestampUs, 11000000);
    EXPECT_EQ(file->badLines, 1);
    EXPECT_EQ(file->firstBadLine, 4);
    EXPECT_FALSE(file->firstError.empty());
}

TEST(CaptureFileTest, MissingFile) {
    EXPECT_FALSE(LoadCaptureFile("/nonexistent/korvex.log").has_value());
}

}  // namespace
}  // namespace korvex::capture
