/*
 * Checks the search over the received-frame view. TRxSearchQuery::Parse sorts input into no query,
 * an ID, a byte pattern with wildcards, or text. FindRxLine then walks the shown rows of a
 * TFrameLog through TRxShownLines from a current row, forward or back, wrapping at the ends, and
 * returns the hit row and whether it wrapped. Fixtures fill logs with Add or Append and call Sync
 * so the shown rows follow the log. Cases cover a small mixed log, filtering, the view's line
 * format, a log long enough to be searched in blocks, and random lines checked against RowText.
 */
#include "rx_search.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <string>
#include <vector>

#include "test_lines.h"

namespace {

using TKind = TRxSearchQuery::TKind;

// One parse case holds the input and the kind expected, with the ID, pattern or text that kind
// should carry; -1 in bytes is a wildcard byte.
struct QueryCase {
    const char* name;
    const char16_t* text;
    TKind kind;
    uint32_t id = 0;
    bool extended = false;
    std::vector<int> bytes = {};
    const char16_t* searchedText = u"";
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class RxSearchQueryParse : public ::testing::TestWithParam<QueryCase> {};

TEST_P(RxSearchQueryParse, TellsWhatToLookFor) {
    const QueryCase& c = GetParam();
    const TRxSearchQuery query = TRxSearchQuery::Parse(QStringView(c.text));
    ASSERT_EQ(query.Kind(), c.kind);
    if (c.kind == TKind::kId) {
        EXPECT_EQ(query.Id().Id, c.id);
        EXPECT_EQ(query.Id().Extended, c.extended);
    }
    if (c.kind == TKind::kBytes) {
        EXPECT_EQ(query.Bytes(), c.bytes);
    }
    if (c.kind == TKind::kText) {
        EXPECT_EQ(query.Text(), QString::fromUtf16(c.searchedText));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queries, RxSearchQueryParse,
    ::testing::Values(
        QueryCase{"Empty", u"   ", TKind::kNone},
        QueryCase{"StandardId", u"7df", TKind::kId, 0x7DF, false},
        QueryCase{"TwoDigitsAreAnId", u"12", TKind::kId, 0x12, false},
        QueryCase{"ExtendedId", u" 18FF50E5 ", TKind::kId, 0x18FF50E5, true},
        QueryCase{"XSuffix", u"100x", TKind::kId, 0x100, true},
        QueryCase{"BytePattern", u"12 34 ?? 56", TKind::kBytes, 0, false, {0x12, 0x34, -1, 0x56}},
        QueryCase{"HashMakesOneByteAPattern", u"#aB", TKind::kBytes, 0, false, {0xAB}},
        QueryCase{"HashWithBlanks", u"# 01 ??", TKind::kBytes, 0, false, {0x01, -1}},
        QueryCase{"IdOutOfRangeIsText", u"abc", TKind::kText, 0, false, {}, u"abc"},
        QueryCase{"WordIsText", u"Remote", TKind::kText, 0, false, {}, u"Remote"},
        QueryCase{"BadByteIsText", u"12 3G", TKind::kText, 0, false, {}, u"12 3G"},
        QueryCase{"QuotesForceText", u"\"0x12 0x34\"", TKind::kText, 0, false, {}, u"0x12 0x34"},
        QueryCase{"QuotesKeepBlanks", u"\" Tx \"", TKind::kText, 0, false, {}, u" Tx "},
        QueryCase{"EmptyQuotes", u"\"\"", TKind::kNone}),
    [](const auto& info) { return std::string(info.param.name); });

// A small log: line i at 10 ms * i.
class RxSearchTest : public ::testing::Test {
protected:
    // Each line's time is kStart plus 10 ms per line already in the log, notes included; Sync
    // keeps the shown rows in step with the log.
    void Add(const CAN_msg& msg, bool tx = false) {
        const int64_t time = kStart + static_cast<int64_t>(log.Count()) * 10'000;
        const TRxLine line = tx ? SentLine(msg, time) : ReceivedLine(msg, time);
        log.Append(std::span<const TRxLine>(&line, 1));
        shown.Sync(log);
    }

    // Parses the text and searches from row current, where -1 means there is no current row.
    TRxSearchHit Find(const char16_t* text, qsizetype current, bool backward = false,
                      const TRxLineFormat& format = {}) {
        return FindRxLine(log, shown, TRxSearchQuery::Parse(QStringView(text)), format, current,
                          backward);
    }

    static constexpr int64_t kStart = 1'700'000'000'000'000;
    TFrameLog log;
    TRxShownLines shown;
};

// 0 0x123 11 22 33 | 1 0x18ff50e5 12 34 56 78 56 | 2 0x7df remote | 3 0x123 12 34 | 4 note
// 5 0x456 12 34 aa 56 (sent)
class RxSearchSample : public RxSearchTest {
protected:
    void SetUp() override {
        Add(TestFrame(0x123, 0, {0x11, 0x22, 0x33}));
        Add(TestFrame(0x18FF50E5, 1, {0x12, 0x34, 0x56, 0x78, 0x56}));
        Add(TestFrame(0x7DF, 0, {}, 1));
        Add(TestFrame(0x123, 0, {0x12, 0x34}));
        log.AppendNote(QStringLiteral("======== 打开记录：/tmp/Engine.log ========"), kStart);
        shown.Sync(log);
        Add(TestFrame(0x456, 0, {0x12, 0x34, 0xAA, 0x56}), true);
    }
};

// One find case holds the query text, the current row, the direction, the expected row (or -1) and
// whether the search wrapped.
struct FindCase {
    const char* name;
    const char16_t* text;
    qsizetype current;
    bool backward;
    qsizetype row;  // -1: not found
    bool wrapped;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class RxSearchFind : public RxSearchSample, public ::testing::WithParamInterface<FindCase> {};

TEST_P(RxSearchFind, FindsTheNextMatch) {
    const FindCase& c = GetParam();
    const TRxSearchHit hit = Find(c.text, c.current, c.backward);
    EXPECT_EQ(hit.Row, c.row);
    EXPECT_EQ(hit.Wrapped, c.wrapped);
    EXPECT_EQ(hit.Found(), c.row >= 0);
}

// The search starts after the current row and comes back to it last, so a lone match on the
// current row is found with Wrapped set. An ID must match whole, format included, so 50e5x is
// extended 0x50E5, not row 1. Patterns match at any offset within Len, never past it or in a
// remote frame. Text matching ignores case and reads the written line, blank slots included.
INSTANTIATE_TEST_SUITE_P(
    Cases, RxSearchFind,
    ::testing::Values(
        FindCase{"IdAfterTheCurrentLine", u"123", 0, false, 3, false},
        FindCase{"IdWithoutCurrentLineStartsAtTheTop", u"123", -1, false, 0, false},
        FindCase{"IdWrapsForward", u"123", 3, false, 0, true},
        FindCase{"IdWrapsBackward", u"123", 0, true, 3, true},
        FindCase{"BackwardWithoutCurrentLineStartsAtTheBottom", u"123", -1, true, 3, false},
        FindCase{"OnlyMatchIsTheCurrentLineFoundAfterWrapping", u"7df", 2, false, 2, true},
        FindCase{"ExtendedIdNeedsItsFormat", u"18ff50e5", -1, false, 1, false},
        FindCase{"PartOfAnIdIsNoMatch", u"50e5x", -1, false, -1, false},
        FindCase{"IdMiss", u"124", 2, false, -1, false},
        FindCase{"PatternAtAnyPosition", u"34 56", -1, false, 1, false},
        FindCase{"PatternWithWildcard", u"12 34 ?? 56", 1, false, 5, false},
        FindCase{"WildcardPatternAtTheStart", u"?? 34", 1, false, 3, false},
        FindCase{"PatternLongerThanLen", u"12 34 ?? ?? ?? ?? ?? ?? ??", -1, false, -1, false},
        FindCase{"PatternPastLenDoesNotMatch", u"34 00", -1, false, -1, false},
        FindCase{"RemoteFrameHasNoData", u"#00", -1, false, -1, false},
        FindCase{"OneBytePattern", u"#aa", -1, false, 5, false},
        FindCase{"TextCaseIgnored", u"remote", -1, false, 2, false},
        FindCase{"TextAcrossColumns", u"0x34 0x56 0x78", -1, false, 1, false},
        FindCase{"QuotedIdIsText", u"\"     0x7df      \"", -1, false, 2, false},
        // A remote frame's data bytes, and those past Len, are blank in the text.
        FindCase{"BlankBytesAreNoText", u"\"0x7df 0x00\"", -1, false, -1, false},
        FindCase{"BytesPastLenAreNoText", u"\"0x33 0x00\"", -1, false, -1, false},
        FindCase{"TextInANote", u"engine.LOG", -1, false, 4, false},
        FindCase{"ChineseTextOnlyInNotes", u"打开记录", 4, false, 4, true},
        FindCase{"TextMiss", u"Extended Remote", -1, false, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RxSearchSample, FilteredLinesAreSkipped) {
    // Hiding 0x123 leaves four shown rows, and hits come back as shown rows, not log lines.
    shown.SetFilter(*ParseRxIdFilter(u"!123").Filter, log);
    // Rows: 0x18ff50e5, 0x7df, note, 0x456.
    EXPECT_FALSE(Find(u"123", -1).Found());
    const TRxSearchHit hit = Find(u"12 34", 0);
    EXPECT_EQ(hit.Row, 3);
    EXPECT_EQ(shown.LineOfRow(hit.Row), 5);
    // From the last shown row, the search wraps to row 0.
    EXPECT_EQ(Find(u"12 34", 3).Row, 0);
    EXPECT_TRUE(Find(u"12 34", 3).Wrapped);
}

TEST_F(RxSearchSample, TextFollowsTheViewsFormat) {
    const TRxLineFormat withDirection{TRxTimeDisplay::kTimeOfDay, true};
    // Tx and Rx appear only in text that has the direction column, so "tx" finds nothing without
    // it.
    EXPECT_FALSE(Find(u"tx", -1).Found()) << "no direction column, no Tx";
    EXPECT_EQ(Find(u"data   tx", -1, false, withDirection).Row, 5);
    EXPECT_EQ(Find(u"Remote Rx", -1, false, withDirection).Row, 2);

    const TRxLineFormat sinceFirst{TRxTimeDisplay::kSinceFirst, false};
    // Since first, row 3 lies 30 ms after row 0 and row 2 lies 20 ms after it, so "0.02" catches
    // row 2.
    EXPECT_EQ(Find(u"0.030000", -1, false, sinceFirst).Row, 3);
    EXPECT_EQ(Find(u"0x00 Standard Remote 0.02", -1, false, sinceFirst).Row, 2);
    const TRxLineFormat sincePrevious{TRxTimeDisplay::kSincePrevious, false};
    // Since previous, row 0 has no line before it and gives 0.000000, while row 1 comes 10 ms
    // after row 0.
    EXPECT_EQ(Find(u" 0.000000", -1, false, sincePrevious).Row, 0);
    EXPECT_EQ(Find(u" 0.010000", -1, false, sincePrevious).Row, 1);
}

TEST_F(RxSearchTest, EmptyLogOrEmptyQueryFindsNothing) {
    EXPECT_FALSE(Find(u"123", -1).Found());
    Add(TestFrame(0x123, 0, {}));
    EXPECT_FALSE(Find(u"", -1).Found());
    // A current row past the end is taken as the last row, so a forward search wraps to row 0.
    EXPECT_EQ(Find(u"123", 99).Row, 0) << "a current row past the end counts as the last";
}

// A log of several search blocks (a step over a long log takes blocks two at a time, on two
// threads): three planted frames, near the start, just past the first block, and where the
// second pair of blocks of a search from the second one begins (so are the first from the third,
// backward); the frames 1 ms apart but for the first one of the second block, 7 ms after the one
// before it.
class RxSearchLongLog : public ::testing::Test {
protected:
    // 2^18 = 262,144 rows per block, and the log holds three blocks plus 1234 more rows, 787,666
    // in all.
    static constexpr qsizetype kBlock = qsizetype{1} << 18;
    static constexpr qsizetype kRows = 3 * kBlock + 1234;
    // The planted rows are 100, 262,150 and 786,439.
    static constexpr qsizetype kPlanted[] = {100, kBlock + 6, 3 * kBlock + 7};

    void SetUp() override {
        std::vector<TRxLine> lines;
        lines.reserve(kRows);
        int64_t time = 1'700'000'000'000'000;
        for (qsizetype row = 0; row < kRows; ++row) {
            // Rows come 1 ms apart, but row kBlock comes 7 ms after the one before it.
            time += row == kBlock ? 7'000 : 1'000;
            const bool planted =
                std::find(std::begin(kPlanted), std::end(kPlanted), row) != std::end(kPlanted);
            // Only planted rows hold ID 0x5A5 and bytes A5 5A, so the ID, pattern and text queries
            // all find the same rows.
            const CAN_msg msg = planted ? TestFrame(0x5A5, 0, {0x01, 0xA5, 0x5A})
                                        : TestFrame(0x100, 0, {0x01, 0x02, 0x03});
            lines.push_back(ReceivedLine(msg, time));
        }
        log.Append(lines);
        shown.Sync(log);
    }

    TFrameLog log;
    TRxShownLines shown;
};

TEST_F(RxSearchLongLog, FindsTheNearestMatchWhicheverBlockHoldsIt) {
    const qsizetype a = kPlanted[0], b = kPlanted[1], c = kPlanted[2];
    // Each case holds a current row, a direction, the expected row and the wrap flag. Forward from
    // -1 the first hit is a, backward from -1 it is c, and searching forward past c or backward
    // before a wraps.
    const struct {
        qsizetype current;
        bool backward;
        qsizetype row;
        bool wrapped;
    } cases[] = {
        {-1, false, a, false},  // a match in both blocks of the first pair: the nearer one
        {a, false, b, false},   // the first block of the second thread
        {b, false, c, false},     {c, false, a, true},         {-1, true, c, false},
        {c, true, b, false},      {b, true, a, false},         {a, true, c, true},
        {b - 1, false, b, false}, {kRows - 1, false, a, true},
    };
    for (const char16_t* text : {u"5a5", u"a5 5a", u"0x01 0xa5 0x5a"}) {
        const TRxSearchQuery query = TRxSearchQuery::Parse(QStringView(text));
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << QString::fromUtf16(text).toStdString() << " from "
                                            << k.current << (k.backward ? " back" : ""));
            const TRxSearchHit hit = FindRxLine(log, shown, query, {}, k.current, k.backward);
            EXPECT_EQ(hit.Row, k.row);
            EXPECT_EQ(hit.Wrapped, k.wrapped);
        }
    }
    // The time since the previous line, for the first line of a block, reads the line before it
    // in the block before.
    const TRxLineFormat sincePrevious{TRxTimeDisplay::kSincePrevious, false};
    // Only row kBlock lies 7 ms after its previous line, so the quoted " 0.007000" finds it only
    // when that previous line is read from the block before.
    EXPECT_EQ(
        FindRxLine(log, shown, TRxSearchQuery::Parse(u"\" 0.007000\""), sincePrevious, -1, false)
            .Row,
        kBlock);
    // No row holds ID 0x5A6.
    EXPECT_FALSE(FindRxLine(log, shown, TRxSearchQuery::Parse(u"5a6"), {}, -1, false).Found());
}

// Text search does not write out each line; it must still find exactly what the line's text
// holds. Random lines against needles cut from such texts, or made up, in several formats.
TEST(RxSearchText, MatchesWhatTheWrittenOutLineHolds) {
    QRandomGenerator random(2024);
    TFrameLog log;
    TRxShownLines shown;
    std::vector<TRxLine> lines;
    const int64_t start = QDateTime(QDate(2026, 1, 15), QTime(9, 0)).toMSecsSinceEpoch() * 1000;
    for (int i = 0; i < 400; ++i) {
        CAN_msg msg{};
        const int kind = random.bounded(4);
        // A quarter of the IDs fit in 11 bits; the rest are random 32-bit values shifted right by
        // up to 31 bits, so every width occurs.
        msg.ID = kind == 0 ? random.bounded(0x800) : random.generate() >> random.bounded(32);
        // Fmt 2 gives the standard layout with the Extended word.
        msg.Fmt = static_cast<uint8_t>(kind == 3 ? 2 : random.bounded(2));
        // About one frame in five is remote, and Len runs from 0 to 9, so some lengths pass eight.
        msg.Typ = static_cast<uint8_t>(random.bounded(5) == 0);
        msg.Len = static_cast<uint8_t>(random.bounded(10));
        // Bytes are only 00, 55, AA or FF, so byte texts repeat across lines.
        for (uint8_t& byte : msg.Data) byte = static_cast<uint8_t>(random.bounded(4) * 0x55);
        // Each time steps by 1234 µs plus up to 999 µs of jitter, so gaps between lines run from
        // 235 to 2233 µs.
        const int64_t time = start + int64_t{i} * 1234 + random.bounded(1000);
        // One line in three is sent.
        lines.push_back(random.bounded(3) == 0 ? SentLine(msg, time) : ReceivedLine(msg, time));
    }
    log.Append(lines);
    shown.Sync(log);

    const TRxLineFormat formats[] = {{},
                                     {TRxTimeDisplay::kMicroseconds, true},
                                     {TRxTimeDisplay::kSincePrevious, false},
                                     {TRxTimeDisplay::kSinceFirst, true}};
    // Hand-made needles that cross column borders and blank padding.
    const char* made[] = {"0x0",  "x5",     "aa 0x",  "f 0x",  "ended 0x", "d ex",     "  rx",
                          "ta  ", "e 0x00", "0 09:0", ":00:0", "00 ex",    "x 0x55 0x"};
    for (const TRxLineFormat& format : formats) {
        std::vector<QString> needles;
        for (const char* text : made) needles.push_back(QString::fromLatin1(text));
        for (int n = 0; n < 150; ++n) {
            // The other needles are slices of real row texts, 1 to 14 characters long, half of
            // them upper-cased to check that case is ignored.
            const QString text =
                shown.RowText(log, random.bounded(static_cast<int>(log.Count())), format);
            const int length = 1 + random.bounded(14);
            // max keeps the bound at least 1 when the slice is as long as the line or longer.
            const int at = random.bounded(std::max(1, int(text.size()) - length));
            needles.push_back(random.bounded(2) ? text.mid(at, length).toUpper()
                                                : text.mid(at, length));
        }
        for (const QString& needle : needles) {
            // The first row after row 0 holding it, the slow way.
            qsizetype expected = -1;
            // Rows 1 to Count, with row Count wrapping to 0, follow the order of a forward search
            // from row 0, which checks row 0 last.
            for (qsizetype row = 1; row <= log.Count() && expected < 0; ++row) {
                const qsizetype r = row % log.Count();
                if (shown.RowText(log, r, format).contains(needle, Qt::CaseInsensitive))
                    expected = r;
            }
            // Quotes force a text query, even for needles that look like an ID or bytes.
            const QString quoted = QLatin1Char('"') + needle + QLatin1Char('"');
            const TRxSearchHit hit =
                FindRxLine(log, shown, TRxSearchQuery::Parse(quoted), format, 0, false);
            ASSERT_EQ(hit.Row, expected) << "\"" << needle.toStdString() << "\" time "
                                         << int(format.Time) << " dir " << format.Direction;
        }
    }
}

}  // namespace
