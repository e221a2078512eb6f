#include "frame_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_lines.h"

namespace {

constexpr uint32_t kChunk = static_cast<uint32_t>(TFrameLog::kChunkLines);

// Appends blocks of the given sizes, numbering the lines on from 0.
void AppendBlocks(TFrameLog& log, const std::vector<uint32_t>& sizes) {
    uint32_t next = static_cast<uint32_t>(log.Count());
    for (uint32_t size : sizes) {
        const std::vector<TRxLine> block = NumberedLines(next, size);
        log.Append(block);
        next += size;
    }
}

struct BlockCase {
    const char* name;
    std::vector<uint32_t> sizes;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class FrameLogBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(FrameLogBlocks, KeepsEveryLineInOrder) {
    TFrameLog log;
    AppendBlocks(log, GetParam().sizes);

    uint32_t total = 0;
    for (uint32_t size : GetParam().sizes) total += size;
    ASSERT_EQ(log.Count(), total);
    for (uint32_t i = 0; i < total; ++i) {
        const TRxLine& line = log.Line(i);
        ASSERT_EQ(line.Msg.ID, i);
        const TRxLine expected = NumberedLine(i);
        ASSERT_EQ(0, std::memcmp(&line, &expected, sizeof line)) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLogBlocks,
    ::testing::Values(BlockCase{"TickSizedBlocks", {5, 4, 5, 1, 4}},
                      BlockCase{"ExactlyOneChunk", {kChunk}},
                      BlockCase{"BlockEndsOnChunkBoundary", {kChunk - 3, 3, 2}},
                      BlockCase{"BlockStraddlesBoundary", {kChunk - 2, 5}},
                      BlockCase{"OneBlockOverSeveralChunks", {3, 3 * kChunk + 7}},
                      BlockCase{"EmptyBlocksChangeNothing", {0, 2, 0, 0, 1}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(FrameLog, LineByLineAcrossChunkBoundaries) {
    TFrameLog log;
    for (uint32_t i = 0; i < 2 * kChunk + 1; ++i) {
        const TRxLine line = NumberedLine(i);
        log.Append({&line, 1});
    }
    for (uint32_t i : {kChunk - 1, kChunk, kChunk + 1, 2 * kChunk - 1, 2 * kChunk}) {
        EXPECT_EQ(log.Line(i).Msg.ID, i);
    }
}

TEST(FrameLog, ClearEmptiesAndStartsAgainAtLineZero) {
    TFrameLog log;
    AppendBlocks(log, {kChunk + 10});
    log.Clear();
    EXPECT_EQ(log.Count(), 0);
    EXPECT_TRUE(log.IsEmpty());
    EXPECT_EQ(log.MemoryBytes(), 0u);
    EXPECT_TRUE(log.Text(0, 10).isEmpty());

    const std::vector<TRxLine> block = NumberedLines(500, 3);
    log.Append(block);
    ASSERT_EQ(log.Count(), 3);
    EXPECT_EQ(log.Line(0).Msg.ID, 500u);
    EXPECT_EQ(log.Line(2).Msg.ID, 502u);
}

TEST(FrameLog, LineTextIsTheFormattedLine) {
    TFrameLog log;
    AppendBlocks(log, {kChunk + 2});
    EXPECT_EQ(log.LineText(kChunk + 1), FormatRxLine(NumberedLine(kChunk + 1)));
}

struct RangeCase {
    const char* name;
    qsizetype first;
    qsizetype count;
    uint32_t expectedFirst;
    uint32_t expectedCount;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kAll = kChunk + 20;

class FrameLogText : public ::testing::TestWithParam<RangeCase> {
protected:
    void SetUp() override { AppendBlocks(log_, {kAll}); }
    TFrameLog log_;
};

TEST_P(FrameLogText, JoinsTheLinesOfTheRangeWithNewlines) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(log_.Text(c.first, c.count), NumberedText(c.expectedFirst, c.expectedCount));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLogText,
    ::testing::Values(RangeCase{"OneLineHasNoNewline", 7, 1, 7, 1},
                      RangeCase{"ThreeLines", 0, 3, 0, 3},
                      RangeCase{"AcrossChunkBoundary", kChunk - 2, 4, kChunk - 2, 4},
                      RangeCase{"ClippedAtTheEnd", kAll - 2, 10, kAll - 2, 2},
                      RangeCase{"HugeCountClipped", kAll - 1, kAll * 4, kAll - 1, 1},
                      RangeCase{"StartBeforeZeroClipped", -2, 3, 0, 1},
                      RangeCase{"WhollyBeforeZero", -5, 3, 0, 0},
                      RangeCase{"StartAtEnd", kAll, 1, 0, 0}, RangeCase{"ZeroCount", 3, 0, 0, 0},
                      RangeCase{"NegativeCount", 3, -1, 0, 0}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(FrameLog, StaysCompact) {
    TFrameLog log;
    AppendBlocks(log, {10 * kChunk + 1});
    const double perLine =
        static_cast<double>(log.MemoryBytes()) / static_cast<double>(log.Count());
    // The record itself plus a little for the chunk table.
    EXPECT_LE(perLine, sizeof(TRxLine) + 4.0);
}

}  // namespace

namespace {

struct MoveCase {
    const char* name;
    uint32_t before;  // lines already in the log
    uint32_t moved;   // lines of the log moved in
    uint32_t after;   // lines appended afterwards
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class FrameLogMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FrameLogMove, KeepsEveryLineInOrderAndEmptiesTheOther) {
    const MoveCase& c = GetParam();
    TFrameLog log;
    AppendBlocks(log, {c.before});
    TFrameLog other;
    other.Append(NumberedLines(c.before, c.moved));
    log.Append(std::move(other));
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(other.MemoryBytes(), 0u);
    AppendBlocks(log, {c.after});

    const uint32_t total = c.before + c.moved + c.after;
    ASSERT_EQ(log.Count(), total);
    for (uint32_t i = 0; i < total; ++i) {
        const TRxLine expected = NumberedLine(i);
        ASSERT_EQ(0, std::memcmp(&log.Line(i), &expected, sizeof expected)) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLogMove,
    ::testing::Values(MoveCase{"IntoEmptyLog", 0, kChunk + 3, 2},
                      MoveCase{"OnChunkBoundaryThenFillsTheLastChunk", kChunk, 5, kChunk},
                      MoveCase{"InsideAChunk", 3, 2 * kChunk + 1, 4},
                      MoveCase{"NothingMoved", 5, 0, 1}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

class FrameLogRanges : public ::testing::TestWithParam<RangeCase> {};

// A range keeps its lines when the log is cleared and refilled after it was taken.
TEST_P(FrameLogRanges, HoldItsLinesWhateverTheLogDoesLater) {
    const RangeCase& c = GetParam();
    TFrameLog log;
    AppendBlocks(log, {2 * kChunk + 10});
    const TFrameLogRange range = log.Range(c.first, c.count);
    log.Append(NumberedLines(5000000, 7));
    log.Clear();
    log.Append(NumberedLines(9000000, kChunk));

    ASSERT_EQ(range.Count(), static_cast<qsizetype>(c.expectedCount));
    for (qsizetype i = 0; i < range.Count(); ++i) {
        const TRxLine expected = NumberedLine(c.expectedFirst + static_cast<uint32_t>(i));
        ASSERT_EQ(0, std::memcmp(&range.Line(i), &expected, sizeof expected)) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLogRanges,
    ::testing::Values(RangeCase{"Whole", 0, 2 * kChunk + 10, 0, 2 * kChunk + 10},
                      RangeCase{"InsideOneChunk", 5, 10, 5, 10},
                      RangeCase{"AcrossChunks", kChunk - 1, kChunk + 3, kChunk - 1, kChunk + 3},
                      RangeCase{"LastLine", 2 * kChunk + 9, 1, 2 * kChunk + 9, 1},
                      RangeCase{"ClippedAtTheEnd", 2 * kChunk, 100, 2 * kChunk, 10},
                      RangeCase{"ClippedAtTheStart", -3, 5, 0, 5},
                      RangeCase{"PastTheEnd", 2 * kChunk + 10, 5, 0, 0},
                      RangeCase{"Empty", 3, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct NoteCase {
    const char* name;
    uint32_t before;  // lines of the log the note's log is moved into
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class FrameLogNotes : public ::testing::TestWithParam<NoteCase> {};

// A note is a line of its own with its text, wherever its log's lines go; it is no frame.
TEST_P(FrameLogNotes, KeepTheirTextAndPlaceWhenTheirLogIsMovedIn) {
    const uint32_t before = GetParam().before;
    TFrameLog log;
    AppendBlocks(log, {before});
    TFrameLog opened;
    opened.AppendNote(QStringLiteral("第一个"), 5);
    opened.Append(NumberedLines(0, kChunk));
    opened.AppendNote(QStringLiteral("second"), 6);
    opened.Append(NumberedLines(kChunk, 1));
    log.Append(std::move(opened));

    const qsizetype first = before;
    const qsizetype second = before + 1 + kChunk;
    ASSERT_EQ(log.Count(), second + 2);
    EXPECT_TRUE(log.Line(first).IsNote());
    EXPECT_EQ(log.Line(first).TimeUs, 5);
    EXPECT_EQ(log.LineText(first), QStringLiteral("第一个"));
    EXPECT_EQ(log.LineText(second), QStringLiteral("second"));
    EXPECT_FALSE(log.Line(first + 1).IsNote());
    EXPECT_EQ(log.LineText(first + 1), FormatRxLine(NumberedLine(0)));
    EXPECT_TRUE(log.NoteText(first + 1).isEmpty());
    EXPECT_EQ(log.Text(second - 1, 3), FormatRxLine(NumberedLine(kChunk - 1)) +
                                           QStringLiteral("\nsecond\n") +
                                           FormatRxLine(NumberedLine(kChunk)));

    // A range carries the notes it covers, counted from its own first line.
    const TFrameLogRange range = log.Range(second - 1, 2);
    log.Clear();
    EXPECT_TRUE(range.NoteText(0).isEmpty());
    EXPECT_TRUE(range.Line(1).IsNote());
    EXPECT_EQ(range.NoteText(1), QStringLiteral("second"));

    log.Append(NumberedLines(0, 2));
    EXPECT_FALSE(log.Line(0).IsNote());
    EXPECT_TRUE(log.NoteText(0).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameLogNotes,
                         ::testing::Values(NoteCase{"IntoAnEmptyLog", 0},
                                           NoteCase{"InsideAChunk", 3}),
                         [](const ::testing::TestParamInfo<NoteCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FrameLogNotes, NoFrameFromTheBusIsANote) {
    TRxLine line = NumberedLine(7);
    line.Msg.Cmd = 0;
    EXPECT_FALSE(line.IsNote());
    line.Msg.Cmd = 0xFE;
    EXPECT_FALSE(line.IsNote());
}

// Every chunk a log allocated is freed by Clear, or by the last range that still covers it.
TEST(FrameLogMemory, ClearFreesEveryChunk) {
    const qsizetype baseline = TFrameLog::LiveChunks();
    TFrameLog log;
    AppendBlocks(log, {3 * kChunk + 1});
    EXPECT_EQ(TFrameLog::LiveChunks(), baseline + 4);
    log.Clear();
    EXPECT_EQ(TFrameLog::LiveChunks(), baseline);

    AppendBlocks(log, {2 * kChunk + 1});
    {
        const TFrameLogRange range = log.Range(kChunk, 2);
        log.Clear();
        EXPECT_EQ(TFrameLog::LiveChunks(), baseline + 1);
    }
    EXPECT_EQ(TFrameLog::LiveChunks(), baseline);

    // Lines moved in line by line leave no chunk of the other log behind.
    AppendBlocks(log, {5});
    TFrameLog other;
    AppendBlocks(other, {2 * kChunk});
    log.Append(std::move(other));
    EXPECT_EQ(TFrameLog::LiveChunks(), baseline + 3);
    log.Clear();
    EXPECT_EQ(TFrameLog::LiveChunks(), baseline);
}

}  // namespace
