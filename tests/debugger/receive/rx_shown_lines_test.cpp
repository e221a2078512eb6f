#include "rx_shown_lines.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>
#include <vector>

namespace {

// Line i: standard IDs 0x100 + i % 8, every fifth extended, 1 ms apart.
TRxLine BusLine(uint32_t i) {
    CAN_msg msg{};
    msg.ID = 0x100 + i % 8;
    msg.Fmt = i % 5 == 4 ? 1 : 0;
    msg.Len = 8;
    msg.Data[0] = static_cast<uint8_t>(i);
    return ReceivedLine(msg, 1'700'000'000'000'000 + int64_t{i} * 1000);
}

void AppendLines(TFrameLog& log, uint32_t count) {
    std::vector<TRxLine> block;
    for (uint32_t i = 0; i < count; ++i) {
        block.push_back(BusLine(static_cast<uint32_t>(log.Count()) + i));
        if (block.size() == 4096 || i + 1 == count) {
            log.Append(block);
            block.clear();
        }
    }
}

// A log longer than one rebuild step, and its rows following it.
void FillLongLog(TFrameLog& log, TRxShownLines& shown, uint32_t beyondOneStep) {
    AppendLines(log, static_cast<uint32_t>(TRxShownLines::kStepLines) + beyondOneStep);
    shown.Sync(log);
}

TRxIdFilter FilterOf(const char16_t* text) { return *ParseRxIdFilter(QStringView(text)).Filter; }

// The lines the filter shows, the slow way.
std::vector<qsizetype> Expected(const TFrameLog& log, const TRxIdFilter& filter) {
    std::vector<qsizetype> lines;
    for (qsizetype i = 0; i < log.Count(); ++i) {
        if (filter.Shows(log.Line(i))) lines.push_back(i);
    }
    return lines;
}

std::vector<qsizetype> Rows(const TRxShownLines& shown) {
    std::vector<qsizetype> lines;
    for (qsizetype row = 0; row < shown.Count(); ++row) lines.push_back(shown.LineOfRow(row));
    return lines;
}

TEST(RxShownLines, EverythingIsShownRowForLineWithoutAnIndex) {
    TFrameLog log;
    TRxShownLines shown;
    AppendLines(log, 100);
    shown.Sync(log);
    EXPECT_EQ(shown.Count(), 100);
    EXPECT_EQ(shown.LineOfRow(42), 42);
    EXPECT_EQ(shown.MemoryBytes(), 0u);
}

TEST(RxShownLines, SmallLogIsFilteredAtOnceAndFollowsAppends) {
    TFrameLog log;
    TRxShownLines shown;
    AppendLines(log, 1000);
    shown.Sync(log);
    const TRxIdFilter filter = FilterOf(u"101, 103");
    EXPECT_TRUE(shown.SetFilter(filter, log));
    EXPECT_FALSE(shown.IsRebuilding());
    EXPECT_EQ(Rows(shown), Expected(log, filter));

    AppendLines(log, 37);
    log.AppendNote(QStringLiteral("note"), 0);
    shown.Sync(log);
    EXPECT_EQ(Rows(shown), Expected(log, filter));
    EXPECT_EQ(shown.LineOfRow(shown.Count() - 1), log.Count() - 1) << "notes are always shown";
}

TEST(RxShownLines, LongLogIsRebuiltInStepsWhileTheOldRowsStayShown) {
    TFrameLog log;
    TRxShownLines shown;
    FillLongLog(log, shown, 5000);
    const TRxIdFilter first = FilterOf(u"100");
    const TRxIdFilter second = FilterOf(u"!100-103");

    EXPECT_FALSE(shown.SetFilter(first, log));
    EXPECT_TRUE(shown.IsRebuilding());
    EXPECT_EQ(shown.Count(), log.Count()) << "the old rows until the new ones are ready";
    int steps = 0;
    while (!shown.Step(log, 100'000)) {
        ++steps;
        EXPECT_GT(shown.RebuildProgress(log), 0.0);
        EXPECT_LT(shown.RebuildProgress(log), 1.0);
        // Lines keep arriving: the shown rows follow them, the new index catches up.
        AppendLines(log, 10);
        shown.Sync(log);
        EXPECT_EQ(shown.Count(), log.Count());
    }
    EXPECT_GE(steps, 2);
    EXPECT_FALSE(shown.IsRebuilding());
    EXPECT_EQ(shown.Filter(), first);
    EXPECT_EQ(Rows(shown), Expected(log, first));

    // A newer filter drops the build under way; going back to the shown one stops building.
    EXPECT_FALSE(shown.SetFilter(second, log));
    shown.Step(log, 1000);
    EXPECT_FALSE(shown.SetFilter(FilterOf(u"101"), log));
    EXPECT_FALSE(shown.SetFilter(first, log));
    EXPECT_FALSE(shown.IsRebuilding());
    EXPECT_EQ(Rows(shown), Expected(log, first));

    // Showing everything needs no build.
    EXPECT_TRUE(shown.SetFilter(TRxIdFilter(), log));
    EXPECT_EQ(shown.Count(), log.Count());
}

TEST(RxShownLines, ClearDuringARebuildTakesTheNewFilterAtOnce) {
    TFrameLog log;
    TRxShownLines shown;
    FillLongLog(log, shown, 1);
    const TRxIdFilter filter = FilterOf(u"102");
    shown.SetFilter(filter, log);
    ASSERT_TRUE(shown.IsRebuilding());
    log.Clear();
    shown.Clear();
    EXPECT_FALSE(shown.IsRebuilding());
    EXPECT_EQ(shown.Count(), 0);
    EXPECT_EQ(shown.Filter(), filter);
    AppendLines(log, 16);
    shown.Sync(log);
    EXPECT_EQ(Rows(shown), Expected(log, filter));
}

TEST(RxShownLines, ALogThatShrankWithoutClearIsIndexedAfresh) {
    TFrameLog log;
    TRxShownLines shown;
    shown.SetFilter(FilterOf(u"100"), log);
    AppendLines(log, 500);
    shown.Sync(log);
    log.Clear();
    AppendLines(log, 9);
    shown.Sync(log);
    EXPECT_EQ(Rows(shown), Expected(log, FilterOf(u"100")));
}

TEST(RxShownLines, RowsOfLines) {
    TFrameLog log;
    TRxShownLines shown;
    AppendLines(log, 40);
    shown.SetFilter(FilterOf(u"102"), log);
    // Shown: lines 2, 10, 18 and 26 (line 34 is extended).
    const std::vector<qsizetype> lines = Expected(log, FilterOf(u"102"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(shown.RowOfLine(lines[1]), 1);
    EXPECT_EQ(shown.RowOfLine(lines[1] + 1), -1);
    EXPECT_EQ(shown.RowAtOrAfter(lines[1] + 1), 2);
    EXPECT_EQ(shown.RowAtOrAfter(-5), 0);
    EXPECT_EQ(shown.RowAtOrAfter(log.Count()), shown.Count());
}

TEST(RxShownLines, TextCountsSincePreviousFromThePreviousShownRow) {
    TFrameLog log;
    TRxShownLines shown;
    AppendLines(log, 24);
    shown.SetFilter(FilterOf(u"102"), log);  // lines 2, 10, 18: 8 ms apart
    const TRxLineFormat format{TRxTimeDisplay::kSincePrevious, false};
    const QStringList rows = shown.Text(log, 0, 10, format).split(QLatin1Char('\n'));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral(" 0.000000"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral(" 0.008000"))) << rows[1].toStdString();
    EXPECT_EQ(shown.RowText(log, 2, format), rows[2]);
    // Since the log's first line, whatever is shown.
    EXPECT_TRUE(shown.RowText(log, 0, {TRxTimeDisplay::kSinceFirst, false})
                    .endsWith(QStringLiteral(" 0.002000")));
    EXPECT_TRUE(shown.Text(log, 5, 2, format).isEmpty());
}

TEST(RxShownLines, RangeHoldsOnlyTheShownLinesWithTheirNotes) {
    TFrameLog log;
    TRxShownLines shown;
    AppendLines(log, 5000);
    log.AppendNote(QStringLiteral("opened"), 0);
    AppendLines(log, 5000);
    shown.SetFilter(FilterOf(u"105"), log);
    const std::vector<qsizetype> lines = Expected(log, FilterOf(u"105"));

    const TFrameLogRange range = shown.Range(log, 0, shown.Count());
    ASSERT_EQ(range.Count(), static_cast<qsizetype>(lines.size()));
    int notes = 0;
    for (qsizetype i = 0; i < range.Count(); ++i) {
        ASSERT_EQ(std::memcmp(&range.Line(i), &log.Line(lines[static_cast<std::size_t>(i)]),
                              sizeof(TRxLine)),
                  0)
            << "row " << i;
        if (range.Line(i).IsNote()) {
            EXPECT_EQ(range.NoteText(i), QStringLiteral("opened"));
            ++notes;
        } else {
            EXPECT_TRUE(range.NoteText(i).isEmpty());
        }
    }
    EXPECT_EQ(notes, 1);
    // A part of the rows, clipped.
    const TFrameLogRange tail = shown.Range(log, shown.Count() - 2, 10);
    ASSERT_EQ(tail.Count(), 2);
    EXPECT_EQ(tail.Line(1).TimeUs, log.Line(lines.back()).TimeUs);
    EXPECT_EQ(shown.Range(log, shown.Count(), 1).Count(), 0);
}

}  // namespace
