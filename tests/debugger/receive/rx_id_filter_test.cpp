/*
 * Tests the receive-side ID filter. ParseRxIdFilter turns a text of hex IDs, ranges and
 * !-exclusions into a TRxIdFilter, or into an error with the position of the wrong term, and
 * ShowsFrame decides from a frame's ID and Fmt whether it is shown. Table-driven suites cover
 * accepted grammar, refused texts and TRxFilterTyping. TRxFilterTyping takes each edit of the
 * field through Take and decides which filter stays in force while the text is wrong. Further
 * tests cover error positions, equality of filters built from equivalent texts, note lines passing
 * any filter, and ParseRxId for a single ID.
 */
#include "rx_id_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only ID and Fmt are set. For a non-note frame, the filter cases decide using only these two
// fields.
CAN_msg Frame(uint32_t id, uint8_t fmt) {
    CAN_msg msg{};
    msg.ID = id;
    msg.Fmt = fmt;
    return msg;
}

constexpr uint8_t kStd = 0;
constexpr uint8_t kExt = 1;

struct Probe {
    uint32_t id;
    uint8_t fmt;
    bool shown;
};

struct FilterCase {
    const char* name;
    const char16_t* text;
    std::vector<Probe> probes;
};

// Lets gtest name a failing case by its name rather than dumping its bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class RxIdFilterValid : public ::testing::TestWithParam<FilterCase> {};

// Each probe pairs an ID and format with whether that frame must be shown. Standard and extended
// frames with the same ID are probed separately because a term matches one format only.
TEST_P(RxIdFilterValid, ShowsExactlyTheNamedFrames) {
    const TRxIdFilterParse parse = ParseRxIdFilter(QStringView(GetParam().text));
    ASSERT_TRUE(parse.Filter.has_value()) << parse.Error.toStdString();
    for (const Probe& probe : GetParam().probes) {
        EXPECT_EQ(parse.Filter->ShowsFrame(Frame(probe.id, probe.fmt)), probe.shown)
            << std::hex << "ID 0x" << probe.id << (probe.fmt ? " extended" : " standard");
    }
}

// Per these cases: empty or separator-only text shows everything. Up to three digits name a
// standard ID (0 to 7FF). Four to eight digits, counting leading zeros, or an x suffix name an
// extended ID. A 0x prefix in either case and surrounding blanks are accepted. A range may be
// written either way round, and an x on its end makes it extended. An exclusion beats any
// inclusion wherever written, and exclusions alone keep everything else. Full-width comma and
// exclamation mark are accepted too.
INSTANTIATE_TEST_SUITE_P(
    Grammar, RxIdFilterValid,
    ::testing::Values(
        FilterCase{"EmptyShowsEverything",
                   u"",
                   {{0, kStd, true}, {0x7FF, kStd, true}, {0x1FFFFFFF, kExt, true}}},
        FilterCase{"BlanksAndCommasAloneShowEverything",
                   u" ,  , ",
                   {{0x123, kStd, true}, {0x18FF50E5, kExt, true}}},
        FilterCase{"OneStandardId",
                   u"123",
                   {{0x123, kStd, true}, {0x124, kStd, false}, {0x123, kExt, false}}},
        FilterCase{"StandardEdgesZeroAnd7FF",
                   u"0, 7FF",
                   {{0, kStd, true}, {0x7FF, kStd, true}, {1, kStd, false}, {0, kExt, false}}},
        FilterCase{"EightDigitsAreExtended",
                   u"18FF50E5",
                   {{0x18FF50E5, kExt, true}, {0x18FF50E5 & 0x7FF, kStd, false}}},
        FilterCase{"ExtendedEdges",
                   u"00000000, 1FFFFFFF",
                   {{0, kExt, true}, {0x1FFFFFFF, kExt, true}, {0, kStd, false}}},
        FilterCase{"XSuffixMakesExtended", u"100x", {{0x100, kExt, true}, {0x100, kStd, false}}},
        FilterCase{"FourToSevenDigitsAreExtended",
                   u"0123, 1ABCD",
                   {{0x123, kExt, true}, {0x1ABCD, kExt, true}, {0x123, kStd, false}}},
        FilterCase{"HexPrefixCaseAndBlanks",
                   u"  0x1aB ,\t0X7fF  ",
                   {{0x1AB, kStd, true}, {0x7FF, kStd, true}, {0x1AA, kStd, false}}},
        FilterCase{"Range",
                   u"100-1FF",
                   {{0xFF, kStd, false},
                    {0x100, kStd, true},
                    {0x1FF, kStd, true},
                    {0x200, kStd, false},
                    {0x150, kExt, false}}},
        FilterCase{"ReversedRangeIsTurnedRound",
                   u"1FF - 100",
                   {{0x100, kStd, true}, {0x1FF, kStd, true}, {0x200, kStd, false}}},
        FilterCase{"AnExtendedEndMakesTheRangeExtended",
                   u"100-1FFx",
                   {{0x100, kExt, true}, {0x1FF, kExt, true}, {0x150, kStd, false}}},
        FilterCase{
            "ExtendedRange",
            u"18FF0000-18FFFFFF",
            {{0x18FF50E5, kExt, true}, {0x18FEFFFF, kExt, false}, {0x19000000, kExt, false}}},
        FilterCase{"TheIssueExample",
                   u"100-1FF, !123, 18FF50E5",
                   {{0x100, kStd, true},
                    {0x122, kStd, true},
                    {0x123, kStd, false},
                    {0x124, kStd, true},
                    {0x200, kStd, false},
                    {0x18FF50E5, kExt, true},
                    {0x18FF50E4, kExt, false}}},
        FilterCase{"ExclusionsAloneKeepEverythingElse",
                   u"!123, !18FF50E5",
                   {{0x123, kStd, false},
                    {0x124, kStd, true},
                    {0x123, kExt, true},
                    {0x18FF50E5, kExt, false},
                    {0x18FF50E6, kExt, true}}},
        FilterCase{
            "AnExclusionWinsWhereverItIsWritten",
            u"!150-160, 100-1FF",
            {{0x14F, kStd, true}, {0x150, kStd, false}, {0x160, kStd, false}, {0x161, kStd, true}}},
        FilterCase{"ExcludedExtendedRangeSplitsAnIncludedOne",
                   u"1000x-1FFFx, !1400x-14FFx",
                   {{0x13FF, kExt, true},
                    {0x1400, kExt, false},
                    {0x14FF, kExt, false},
                    {0x1500, kExt, true}}},
        FilterCase{
            "OverlappingAndTouchingRangesJoin",
            u"10x-20x, 15x-30x, 31x",
            {{0x10, kExt, true}, {0x25, kExt, true}, {0x31, kExt, true}, {0x32, kExt, false}}},
        FilterCase{"FullWidthCommaAndExclamationMark",
                   u"100，！101，102",
                   {{0x100, kStd, true}, {0x101, kStd, false}, {0x102, kStd, true}}},
        // A record can hold IDs beyond its format's width; only "everything else" names them.
        FilterCase{"IdsBeyondTheFormatShownOnlyByExclusionsAlone",
                   u"!7FF",
                   {{0x800, kStd, true}, {0x20000000, kExt, true}}},
        FilterCase{"IdsBeyondTheFormatHiddenByAnyInclusion",
                   u"0-7FF, 0-1FFFFFFF",
                   {{0x800, kStd, false}, {0x20000000, kExt, false}, {0x7FF, kStd, true}}},
        // The log shows any Fmt other than 0 as "Extended".
        FilterCase{"OddFmtCountsAsExtended", u"123x", {{0x123, 2, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reason part is a fragment expected inside the error text, not the whole message.
struct ErrorCase {
    const char* name;
    const char16_t* text;
    const char16_t* reasonPart;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RxIdFilterInvalid : public ::testing::TestWithParam<ErrorCase> {};

// A refused text yields no filter at all, even when its other terms are fine, as the last case
// shows. The error must stay short enough for a tool tip.
TEST_P(RxIdFilterInvalid, IsRefusedWithAReason) {
    const TRxIdFilterParse parse = ParseRxIdFilter(QStringView(GetParam().text));
    EXPECT_FALSE(parse.Filter.has_value());
    EXPECT_TRUE(parse.Error.contains(QString::fromUtf16(GetParam().reasonPart)))
        << parse.Error.toStdString();
    EXPECT_LE(parse.Error.size(), 40) << "a tool tip, not a paragraph";
}

// Refusals cover a value beyond its format's width, more than eight digits, non-hex characters, a
// blank inside a number, and a prefix, exclamation mark or dash with no ID after it. Some reasons
// quote the wrong term.
INSTANTIATE_TEST_SUITE_P(
    Grammar, RxIdFilterInvalid,
    ::testing::Values(ErrorCase{"StandardAbove7FF", u"800", u"超出标准帧范围"},
                      ErrorCase{"StandardRangeEndAbove7FF", u"700-800", u"“800”"},
                      ErrorCase{"ExtendedAbove1FFFFFFF", u"20000000", u"超出扩展帧范围"},
                      ErrorCase{"ExtendedWithXAbove1FFFFFFF", u"FFFFFFFFx", u"超出扩展帧范围"},
                      ErrorCase{"NineDigits", u"123456789", u"超过8位"},
                      ErrorCase{"NotHex", u"12G", u"不是十六进制ID"},
                      ErrorCase{"BlankInsideANumber", u"1 00", u"不是十六进制ID"},
                      ErrorCase{"PrefixWithoutDigits", u"0x", u"缺少ID"},
                      ErrorCase{"ExclamationMarkAlone", u"100, !", u"“!”缺少ID"},
                      ErrorCase{"RangeWithoutEnd", u"100-", u"“100-”缺少ID"},
                      ErrorCase{"TwoDashes", u"100-200-300", u"不是ID范围"},
                      ErrorCase{"OneBadTermSpoilsAll", u"100, 2000000000", u"超过8位"}),
    [](const auto& info) { return std::string(info.param.name); });

// One change of the filter field: a text set at once (pasted, or edited inside), or typed key by
// key after what the field holds.
struct TypingStep {
    const char16_t* text;
    // When true, each character is appended to the field and Take is called after every key.
    // Otherwise the field is replaced by the text and Take is called once.
    bool keyByKey;
};

struct TypingCase {
    const char* name;
    std::vector<TypingStep> steps;
    bool valid;  // the field's last text
    std::vector<Probe> probes;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class RxFilterTypingCases : public ::testing::TestWithParam<TypingCase> {};

// The final parse says whether the field's text is valid. typing.Filter() is the filter in force,
// which may differ from it while the text is wrong.
TEST_P(RxFilterTypingCases, WrongTextKeepsTheLastValidFilterNotAHalfTypedTerm) {
    TRxFilterTyping typing;
    QString field;
    TRxIdFilterParse parse;
    for (const TypingStep& step : GetParam().steps) {
        const QString text = QString::fromUtf16(step.text);
        if (!step.keyByKey) {
            field = text;
            parse = typing.Take(field);
            continue;
        }
        for (QChar key : text) {
            field += key;
            parse = typing.Take(field);
        }
    }
    EXPECT_EQ(parse.Filter.has_value(), GetParam().valid) << parse.Error.toStdString();
    EXPECT_EQ(parse.Error.isEmpty(), GetParam().valid);
    for (const Probe& probe : GetParam().probes) {
        EXPECT_EQ(typing.Filter().ShowsFrame(Frame(probe.id, probe.fmt)), probe.shown)
            << std::hex << probe.id;
    }
}

// By these cases, a typo typed at the end falls back to the complete terms written before the
// wrong one, or to everything if there are none. A wrong text pasted, or an edit inside the text,
// keeps the previous filter. The "1O8" cases use the letter O.
INSTANTIATE_TEST_SUITE_P(
    Steps, RxFilterTypingCases,
    ::testing::Values(TypingCase{"TypoInTheFirstTermKeepsEverythingShown",
                                 {{u"1O8, 155", true}},
                                 false,
                                 {{0x001, kStd, true}, {0x108, kStd, true}, {0x7FF, kStd, true}}},
                      TypingCase{"TypoAfterACompleteTermKeepsThatTerm",
                                 {{u"100, 2G", true}},
                                 false,
                                 {{0x100, kStd, true}, {0x002, kStd, false}, {0x200, kStd, false}}},
                      TypingCase{"TypoTypedOntoAFilterInForceKeepsIt",
                                 {{u"100-1FF", false}, {u", !1G", true}},
                                 false,
                                 {{0x150, kStd, true}, {0x001, kStd, false}, {0x200, kStd, false}}},
                      TypingCase{"WrongTextPastedKeepsTheLastFilter",
                                 {{u"100-1FF", false}, {u"800", false}},
                                 false,
                                 {{0x150, kStd, true}, {0x200, kStd, false}}},
                      TypingCase{"WrongEditInsideKeepsTheLastFilter",
                                 {{u"108, 155", false}, {u"1G8, 155", false}},
                                 false,
                                 {{0x108, kStd, true}, {0x155, kStd, true}, {0x100, kStd, false}}},
                      TypingCase{"CorrectedTextApplies",
                                 {{u"1O8, 155", true}, {u"108, 155", false}},
                                 true,
                                 {{0x108, kStd, true}, {0x155, kStd, true}, {0x001, kStd, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ErrorAt indexes the first non-blank character of the wrong term, including a leading "!". In
// "100,  !1G", the two blanks put "!" at 6. It is -1 when the text parses.
TEST(RxIdFilter, ErrorSaysWhereTheWrongTermBegins) {
    EXPECT_EQ(ParseRxIdFilter(u"100,  !1G").ErrorAt, 6);
    EXPECT_EQ(ParseRxIdFilter(u"1G, 100").ErrorAt, 0);
    EXPECT_EQ(ParseRxIdFilter(u"100, 1G").ErrorAt, 5);
    EXPECT_EQ(ParseRxIdFilter(u"100, 200").ErrorAt, -1);
}

// IsAll is true for the default filter and for empty text, and any exclusion makes it false.
// Equality compares what the filters show, so term order, range direction and hex case do not
// matter.
TEST(RxIdFilter, DefaultShowsEverythingAndEqualExpressionsCompareEqual) {
    EXPECT_TRUE(TRxIdFilter().IsAll());
    EXPECT_TRUE(ParseRxIdFilter(u"").Filter->IsAll());
    EXPECT_FALSE(ParseRxIdFilter(u"!1").Filter->IsAll());
    // Views rebuild only when the filter really changed.
    EXPECT_EQ(*ParseRxIdFilter(u"100-1FF, !123").Filter, *ParseRxIdFilter(u"!123,1ff-100").Filter);
    EXPECT_NE(*ParseRxIdFilter(u"100-1FF").Filter, *ParseRxIdFilter(u"100-1FE").Filter);
}

// A line whose Cmd is kCommandMark passes Shows whether its ID is excluded or simply not included.
TEST(RxIdFilter, NoteLinesAreAlwaysShown) {
    TRxLine note{};
    note.Msg.Cmd = korvex::kCommandMark;
    note.Msg.ID = 0x123;
    EXPECT_TRUE(ParseRxIdFilter(u"!123").Filter->Shows(note));
    EXPECT_TRUE(ParseRxIdFilter(u"456").Filter->Shows(note));
}

// When ok is false, id and extended are not checked.
struct IdCase {
    const char16_t* text;
    bool ok;
    uint32_t id;
    bool extended;
};

class RxIdSingle : public ::testing::TestWithParam<IdCase> {};

// A single ID follows the filter's rules: "800" is refused as standard but "800x" is accepted.
// Unlike the filter, empty text is refused here.
TEST_P(RxIdSingle, ParsesAsTheFilterDoes) {
    const TRxIdParse parse = ParseRxId(QStringView(GetParam().text));
    ASSERT_EQ(parse.Id.has_value(), GetParam().ok) << parse.Error.toStdString();
    if (GetParam().ok) {
        EXPECT_EQ(parse.Id->Id, GetParam().id);
        EXPECT_EQ(parse.Id->Extended, GetParam().extended);
    } else {
        EXPECT_FALSE(parse.Error.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ids, RxIdSingle,
    ::testing::Values(IdCase{u"0", true, 0, false}, IdCase{u"7ff", true, 0x7FF, false},
                      IdCase{u"800", false, 0, false}, IdCase{u"800x", true, 0x800, true},
                      IdCase{u"1FFFFFFF", true, 0x1FFFFFFF, true},
                      IdCase{u"20000000", false, 0, false},
                      IdCase{u" 0x18ff50e5 ", true, 0x18FF50E5, true},
                      IdCase{u"12 34", false, 0, false}, IdCase{u"", false, 0, false}));

}  // namespace
