/*
 * Tests the chart logic that needs no widgets. It covers matching a series to frames and the index
 * that feeds charts, reading and scaling series values from frame bytes, X-Y pairing, and minimum
 * and maximum over stretches of long series. It also covers axis, zoom and wheel rules, page
 * layout, toolbar geometry, text, CSV and picture export, the page and series editor checks, and
 * series colours. Most tests are tables of cases run through one function each, with the case
 * printed on failure. YT builds a prepared TSeriesInfo from text fields as the editor holds them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <limits>

#include "chart_rules.h"
#include "editor_checks.h"
#include "rx_feed_index.h"
#include "rx_series.h"
#include "series_colors.h"
#include "series_export.h"
#include "series_extremes.h"

namespace {

// Eight data bytes, zero unless set, handed to readers through data.
struct Bytes {
    uint8_t data[8] = {};
};

// Fills from byte 0 in order; callers pass at most eight values.
Bytes Data(std::initializer_list<uint8_t> bytes) {
    Bytes b;
    int i = 0;
    for (uint8_t v : bytes) b.data[i++] = v;
    return b;
}

// Puts the float's bit pattern in bytes 0 to 3 in host byte order.
Bytes FloatAt0(float value) {
    Bytes b;
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    std::memcpy(b.data, &bits, 4);
    return b;
}

// Any non-empty items text sets YItem, even if no number in it parses, while an empty one leaves
// it unset; K and B default to "1" and "0", and Prepare runs once every field is set.
TSeriesInfo YT(const QString& id, const QString& format, const QString& type, const QString& items,
               const QString& k = "1", const QString& b = "0") {
    TSeriesInfo info;
    info.YID = id;
    info.YFormat = format;
    info.YDataType = type;
    if (!items.isEmpty()) info.YItem = QList<int>();
    for (const QString& p : items.split(',', Qt::SkipEmptyParts)) info.YItem->append(p.toInt());
    info.K = k;
    info.B = b;
    info.Prepare();
    return info;
}

// The side's ID must be eight hex digits, in either case; a standard frame's ID is masked to 11
// bits and an extended one's to 29 before comparing, and the frame's fmt must match the side's
// format. FFFFFFFF can never equal a 29-bit ID, and a format text other than the two constants
// matches nothing.
TEST(SeriesMatching, IdentifierAndFormatAsTheFrameIsWritten) {
    const struct {
        const char* id;
        const QString format;
        uint32_t frameId;
        uint8_t fmt;
        bool matches;
    } cases[] = {
        {"000007ab", kStandardFrame, 0x7AB, 0, true},
        {"000007AB", kStandardFrame, 0x7AB, 0, true},
        {"000007ab", kStandardFrame, 0x7AB, 1, false},  // same number, extended frame
        {"000007ab", kExtendedFrame, 0x7AB, 1, true},
        {"000007ab", kStandardFrame, 0xF7AB, 0, true},  // standard IDs are masked to 11 bits
        {"18ff50e5", kExtendedFrame, 0x18FF50E5, 1, true},
        {"18ff50e5", kExtendedFrame, 0xF8FF50E5, 1, true},  // extended: masked to 29 bits
        {"FFFFFFFF", kExtendedFrame, 0xFFFFFFFF, 1, false},
        {"7ab", kStandardFrame, 0x7AB, 0, false},  // not written with eight digits
        {"000007ab", "标准", 0x7AB, 0, false},
        {"0000x7ab", kStandardFrame, 0x7AB, 0, false},
    };
    for (const auto& c : cases) {
        const TSideMatch match = CompileSide(c.id, c.format);
        EXPECT_EQ(match.Matches(FrameKeyOf(c.frameId, c.fmt)), c.matches)
            << c.id << " " << c.frameId << " fmt " << int(c.fmt);
        // The index the charts are fed through finds a series exactly where its side matches.
        TRxFeedIndex index;
        // The first member of the target is its chart and the last whether it is the X side; the
        // index must find exactly what CompileSide matches.
        index.Add(match, {0, 0, false});
        EXPECT_EQ(index.Find(FrameKeyOf(c.frameId, c.fmt)) != nullptr, c.matches) << c.id;
    }
}

// The index the charts are fed through keeps the targets of one frame in the order they came.
TEST(FeedIndex, FindsTheTargetsOfAFrameInTheOrderTheyWereAdded) {
    TRxFeedIndex index;
    const TSideMatch a = CompileSide("00000300", kStandardFrame);
    index.Add(a, {2, 1, true});
    index.Add(a, {2, 1, false});
    // The extended 0x300 is another key, so the standard frame finds the three targets added
    // through a, the duplicate included, in add order.
    index.Add(CompileSide("00000300", kExtendedFrame), {0, 0, false});
    index.Add(a, {1, 0, false});
    const auto* targets = index.Find(FrameKeyOf(0x300, 0));
    ASSERT_NE(targets, nullptr);
    ASSERT_EQ(targets->size(), 3u);
    EXPECT_TRUE((*targets)[0].XSide);
    EXPECT_FALSE((*targets)[1].XSide);
    EXPECT_EQ((*targets)[2].Chart, 1);
    // After Clear no frame finds any target.
    index.Clear();
    EXPECT_EQ(index.Find(FrameKeyOf(0x300, 0)), nullptr);
}

// Items are byte positions, and the first one listed is the lowest byte of the value: 0x34, 0x12
// read as 0,1 gives 0x1234 = 4660, and read as 1,0 gives 0x3412 = 13330.
TEST(SeriesValue, GathersTheListedBytesAsTheType) {
    const struct {
        const char* type;
        const char* items;
        Bytes data;
        double value;
    } cases[] = {
        {"u16", "0,1", Data({0x34, 0x12}), 4660},
        {"u16", "1,0", Data({0x34, 0x12}), 13330},
        {"s8", "0", Data({0xFF}), -1},
        {"u32", "0,1,2,3", Data({0xFF, 0xFF, 0xFF, 0xFF}), 4294967295.0},
        {"s32", "0,1,2,3", Data({0xFE, 0xFF, 0xFF, 0xFF}), -2},
        {"U16", "0,1", Data({0x34, 0x12}), 4660},  // type names without regard to case
        {"float", "0,1,2,3", FloatAt0(2.75f), 2.75},
        {"float", "0,1,2,3", FloatAt0(-2.9f), static_cast<double>(-2.9f)},
        {"u64", "0,1,2,3,4,5,6,7", Data({1, 0, 0, 0, 0, 0, 0, 0x80}), 9223372036854775809.0},
        {"int", "0", Data({7}), 0},  // not a type: 0
        {"u8", "4", Data({0, 0, 0, 0, 9}), 9},
    };
    for (const auto& c : cases) {
        const TSeriesInfo info = YT("00000100", kStandardFrame, c.type, c.items);
        EXPECT_EQ(GetSeriesRawValue(info, c.data.data, false), c.value) << c.type << " " << c.items;
    }
}

TEST(SeriesValue, ScalesInFullPrecision) {
    const struct {
        const char* type;
        Bytes data;
        const char* k;
        const char* b;
        double plotted;
    } cases[] = {
        {"float", FloatAt0(2.75f), "1", "0", 2.75},
        {"s16", Data({0xFD, 0xFF}), "0.5", "0", -1.5},
        // A temperature sent as raw x 0.1 - 40: 653 reads 25.3 degrees.
        {"u16", Data({0x8D, 0x02}), "0.1", "-40", 653 * 0.1 - 40},
        {"u16", Data({0x10, 0x00}), "1", "0", 16},  // whole numbers stay whole
        {"u8", Data({0}), "-1", "0", 0},
    };
    for (const auto& c : cases) {
        // Positions beyond the type's width are gathered and then left out by the type.
        const TSeriesInfo info = YT("00000100", kStandardFrame, c.type, "0,1,2,3", c.k, c.b);
        // s16 bytes 0xFD, 0xFF are -3, times 0.5 is -1.5; u16 bytes 0x8D, 0x02 are 653, times 0.1
        // minus 40 is 25.3.
        const double raw = GetSeriesRawValue(info, c.data.data, false);
        EXPECT_DOUBLE_EQ(ScaleValue(info, raw), c.plotted) << c.type << " K=" << c.k;
    }
    // Scaling 0 by -1 must give +0, not -0.
    EXPECT_FALSE(std::signbit(ScaleValue(YT("0", kStandardFrame, "u8", "0", "-1", "0"), 0)));
}

TEST(SeriesValue, UnknownTypeScalesToTheOffset) {
    const TSeriesInfo info = YT("00000100", kStandardFrame, "word", "0", "2", "7.5");
    // An unknown type reads as 0, so the plotted value is 0 × 2 + 7.5, just B.
    EXPECT_EQ(ScaleValue(info, GetSeriesRawValue(info, Data({9}).data, false)), 7.5);
}

TEST(SeriesValue, FailuresOfADefinition) {
    // A series without item positions throws on reading; a K that is empty, not a number or holds
    // a comma throws on scaling, as does a B that is not a number.
    const TSeriesInfo noItems = YT("00000100", kStandardFrame, "u8", "");
    EXPECT_THROW(GetSeriesRawValue(noItems, Data({1}).data, false), TChartError);
    for (const char* k : {"", "x", "1,5"}) {
        const TSeriesInfo info = YT("00000100", kStandardFrame, "u8", "0", k, "0");
        EXPECT_THROW(ScaleValue(info, 1), TChartError) << k;
    }
    const TSeriesInfo badB = YT("00000100", kStandardFrame, "u8", "0", "1", "b");
    EXPECT_THROW(ScaleValue(badB, 1), TChartError);
}

TEST(SeriesTitle, NameWithScale) {
    TSeriesInfo info;
    info.SeriesName = "Speed";
    info.K = "0.5";
    info.B = "0";
    // The title shows K and B as they were typed.
    EXPECT_EQ(SeriesTitle(info), "Speed(K=0.5, B=0)");
}

TEST(XYPairing, LatestXWithLatestY) {
    TArrowSeriesInfo info;
    // Each side keeps only its latest value until the other side arrives; then a point of the
    // latest X and Y is returned, and the pairing starts over.
    EXPECT_FALSE(info.OfferX(1));
    EXPECT_FALSE(info.OfferX(3));  // replaces the first X
    EXPECT_EQ(info.OfferY(4), (TXYPoint{3, 4}));
    EXPECT_FALSE(info.OfferY(7));
    EXPECT_FALSE(info.OfferY(8));  // replaces the first Y
    EXPECT_EQ(info.OfferX(6.5), (TXYPoint{6.5, 8}));
    info.OfferX(2);
    // ResetPairing drops the waiting X of 2, so the next pair is the later Y of 1 with X 5.
    info.ResetPairing();  // a clear forgets a half-arrived pair
    EXPECT_FALSE(info.OfferY(1));
    EXPECT_EQ(info.OfferX(5), (TXYPoint{5, 1}));
}

// Bounds of stretches of a long series against a scan of its values, before and after its oldest
// values are dropped: stretches inside one block, across block edges of every level, whole. The
// key of a value that starts a block, of any level, is the one it came with.
TEST(SeriesExtremes, StretchesAgreeWithAScanOfTheValues) {
    // Keys are a plain function of the index, so every kept key can be checked against its own
    // index.
    const auto KeyOf = [](uint64_t i) { return static_cast<double>(i) * 1.5 + 0.25; };
    std::vector<double> values;
    TExtremes extremes;
    uint32_t seed = 7;
    constexpr uint64_t kCount = 600'000;  // beyond the fourth block size
    for (uint64_t i = 0; i < kCount; ++i) {
        // A fixed-seed linear congruential step makes the values the same on every run; the 1e9
        // added at index 400000 makes it the largest value.
        seed = seed * 1664525u + 1013904223u;
        values.push_back(static_cast<double>(seed >> 8) - 8e6 + (i == 400'000 ? 1e9 : 0));
        extremes.Append(values.back(), KeyOf(i));
    }
    const auto value = [&](uint64_t i) { return values[i]; };
    // Over takes a half-open range, as the scan does, and a reader of single values by index.
    const auto check = [&](uint64_t from, uint64_t to) {
        const TBounds b = extremes.Over(from, to, value);
        EXPECT_EQ(b.Lo, *std::min_element(values.begin() + from, values.begin() + to))
            << from << ".." << to;
        EXPECT_EQ(b.Hi, *std::max_element(values.begin() + from, values.begin() + to))
            << from << ".." << to;
    };
    // Ranges starting and ending on either side of multiples of 64, 1024, 16384 and 262144, the
    // whole series, the spike alone and the last value alone.
    const std::pair<uint64_t, uint64_t> stretches[] = {{0, 1},
                                                       {0, 64},
                                                       {1, 63},
                                                       {63, 65},
                                                       {3, 1031},
                                                       {1024, 2048},
                                                       {100, 16385},
                                                       {16383, 300'000},
                                                       {0, kCount},
                                                       {262'143, kCount},
                                                       {399'999, 400'001},
                                                       {kCount - 1, kCount}};
    for (const auto& [from, to] : stretches) check(from, to);
    const auto checkKeys = [&] {
        // Block starts of each level; those dropped or never kept are skipped through HasKeyAt.
        for (uint64_t i : {uint64_t{0}, uint64_t{64}, uint64_t{1024}, uint64_t{16384 * 3},
                           uint64_t{262'144}, uint64_t{262'144 + 64}, uint64_t{400'000},
                           uint64_t{kCount - kCount % 64}}) {
            if (!extremes.HasKeyAt(i)) continue;
            EXPECT_EQ(extremes.KeyAt(i), KeyOf(i)) << i;
        }
    };
    EXPECT_TRUE(extremes.HasKeyAt(262'144));
    // 600000 is a multiple of 64, so kCount - kCount % 64 is 600000 itself, one past the last
    // value; the start 64 beyond it has no key either.
    EXPECT_FALSE(extremes.HasKeyAt(262'145)) << "not a block's first value";
    EXPECT_FALSE(extremes.HasKeyAt(kCount - kCount % 64 + 64)) << "not kept";
    checkKeys();
    EXPECT_EQ(extremes.All(value).Hi, values[400'000]);
    EXPECT_EQ(extremes.All(value).Lo, *std::min_element(values.begin(), values.end()));

    // The oldest values go: blocks that still hold kept values count only those.
    for (uint64_t first : {uint64_t{1}, uint64_t{1000}, uint64_t{262'145}, uint64_t{400'001}}) {
        // Each drop keeps the later values; ranges that start at or after the new first value must
        // still agree with a scan over the values.
        extremes.DropBefore(first);
        EXPECT_EQ(extremes.First(), first);
        for (const auto& [from, to] : stretches)
            if (from >= first) check(from, to);
        check(first, kCount);
        checkKeys();
        // The block before the one holding the first kept value has lost its key: for first = 1000
        // that is 896.
        EXPECT_FALSE(extremes.HasKeyAt(first / 64 * 64 - 64)) << "dropped";
        const TBounds all = extremes.All(value);
        EXPECT_EQ(all.Hi, *std::max_element(values.begin() + first, values.end())) << first;
        EXPECT_EQ(all.Lo, *std::min_element(values.begin() + first, values.end())) << first;
    }
    extremes.Clear();
    // After Clear the extremes hold nothing, and Append without a key still serves a range query.
    EXPECT_TRUE(extremes.All(value).Empty);
    extremes.Append(5);
    EXPECT_EQ(extremes.Over(0, 1, [](uint64_t) { return 5.0; }).Hi, 5);

    const std::pair<uint64_t, uint64_t> alignments[] = {
        {0, 1}, {63, 1}, {64, 64}, {1023, 64}, {1024, 1024}, {1'000'000, 262'144}};
    for (const auto& [n, grain] : alignments) EXPECT_EQ(TExtremes::AlignmentFor(n), grain) << n;
}

// While scrolling with more points than the window width, the window follows the last width
// points: 149 points at width 100 gives 49 to 149, zoomed or not. At or below the width nothing
// changes. Without scrolling both axes go automatic unless a zoom holds.
TEST(AxisRules, AfterEachFrame) {
    const struct {
        bool scrolling;
        double width;
        bool zoomed;
        double m;
        TAxisStep step;
    } cases[] = {
        {true, 100, false, 149, {TAxisMode::Window, 49, 149}},
        {true, 100, false, 79, {}},  // fewer points than the window: unchanged
        {true, 100, false, 100, {}},
        {true, 100, true, 149, {TAxisMode::Window, 49, 149}},
        {false, 100, false, 149, {TAxisMode::AutoBoth}},
        {false, 100, false, 0, {TAxisMode::AutoBoth}},
        {false, 100, true, 149, {}},  // a zoom stays while points arrive
    };
    for (const auto& c : cases)
        EXPECT_EQ(AxisAfterFrame(c.scrolling, c.width, c.zoomed, c.m), c.step)
            << c.scrolling << c.zoomed << c.m;
}

TEST(AxisRules, ScrollingBoxAndWidthField) {
    // With width 100 the window ends at the point count: 500 points give 400 to 500, and 0 points
    // give -98 to 2; the other cases leave the bottom axis automatic or change nothing.
    EXPECT_EQ(AxisAfterScrollingClicked(true, false, true, 100, 0),
              (TAxisStep{TAxisMode::Window, -98, 2}));
    EXPECT_EQ(AxisAfterScrollingClicked(true, false, true, 100, 500),
              (TAxisStep{TAxisMode::Window, 400, 500}));
    EXPECT_EQ(AxisAfterScrollingClicked(true, false, false, 100, 500),
              (TAxisStep{TAxisMode::AutoBottom}));
    EXPECT_EQ(AxisAfterScrollingClicked(false, false, true, 100, 500), TAxisStep{});
    EXPECT_EQ(AxisAfterScrollingClicked(true, true, true, 100, 500), TAxisStep{});
    // A width change moves the window to the last 50 of 500 points unless the first argument is
    // set.
    EXPECT_EQ(AxisAfterWidthChanged(false, 50, 500), (TAxisStep{TAxisMode::Window, 450, 500}));
    EXPECT_EQ(AxisAfterWidthChanged(true, 50, 500), TAxisStep{});
}

// A drag right and down zooms, one going left or up undoes, and one too short or too flat to make
// a rectangle does nothing.
TEST(ZoomGesture, DirectionOfTheDrag) {
    const struct {
        QPoint from, to;
        TZoomGesture gesture;
    } cases[] = {
        {{10, 10}, {100, 80}, TZoomGesture::Zoom}, {{100, 80}, {10, 10}, TZoomGesture::Undo},
        {{100, 10}, {10, 80}, TZoomGesture::Undo},  // leftwards
        {{10, 80}, {100, 10}, TZoomGesture::Undo},  // upwards
        {{10, 10}, {11, 12}, TZoomGesture::None},   // a click
        {{10, 10}, {100, 11}, TZoomGesture::None},  // a flat line has no rectangle
    };
    for (const auto& c : cases) EXPECT_EQ(ZoomGestureOf(c.from, c.to), c.gesture) << c.to.x();
}

// Inside the plot both axes zoom, in the strip to its left only the left axis, below it only the
// bottom axis; the corner below-left and anywhere above or to the right get none.
TEST(WheelZoom, TheAxesUnderTheCursor) {
    const QRect plot(50, 60, 200, 100);  // x 50..249, y 60..159
    const struct {
        QPoint at;
        TWheelTarget target;
    } cases[] = {
        {{100, 100}, TWheelTarget::Both},   {{50, 60}, TWheelTarget::Both},
        {{249, 159}, TWheelTarget::Both},   {{20, 100}, TWheelTarget::Left},
        {{49, 159}, TWheelTarget::Left},    {{100, 180}, TWheelTarget::Bottom},
        {{249, 160}, TWheelTarget::Bottom}, {{20, 180}, TWheelTarget::None},
        {{100, 30}, TWheelTarget::None},    {{300, 100}, TWheelTarget::None},
        {{250, 180}, TWheelTarget::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WheelTargetOf(plot, c.at), c.target) << c.at.x() << "," << c.at.y();
    EXPECT_LT(WheelZoomFactor(1), 1) << "turned away: in";
    EXPECT_GT(WheelZoomFactor(-1), 1);
    // One wheel step each way multiplies to 1, so turning back restores the scale.
    EXPECT_DOUBLE_EQ(WheelZoomFactor(1) * WheelZoomFactor(-1), 1) << "back and forth: as it was";
}

// Cells are whole pixels: 900 / 3 = 300 by 400 / 2 = 200, and 1000 / 3 gives 333, so a chart in
// column 2 starts at 666 and its 333 pixels end before the last column.
TEST(PageLayout, WholeCellsFromTheClientArea) {
    const struct {
        QSize client;
        int wDiv, hDiv;
        int left, top, width, height;
        QRect rect;
    } cases[] = {
        {{900, 400}, 3, 2, 1, 0, 2, 1, {300, 0, 600, 200}},
        {{1000, 400}, 3, 1, 2, 0, 1, 1, {666, 0, 333, 400}},  // the last pixel column stays empty
        {{800, 600}, 0, 0, 0, 0, 1, 1, {0, 0, 800, 600}},     // 0 counts as 1
        {{800, 600}, 2, 2, 1, 0, 1, 2, {400, 0, 400, 600}},
    };
    for (const auto& c : cases) {
        const TCellSize cell = CellSize(c.client, c.wDiv, c.hDiv);
        EXPECT_EQ(ChartRect(cell, c.left, c.top, c.width, c.height), c.rect) << c.client.width();
    }
}

// Two 40-pixel buttons at 2 and 44, then two 60-pixel ones at 86 and 148, all at top 2.
TEST(Toolbar, ButtonsFollowOneRule) {
    const TToolbarControl buttons[] = {TToolbarControl::BtnConfig, TToolbarControl::BtnClear,
                                       TToolbarControl::BtnSaveData, TToolbarControl::BtnSavePic};
    for (int i = 0; i < 4; ++i) {
        const QRect r = ToolbarGeometry(buttons[i]);
        EXPECT_EQ(r.left(), i < 2 ? 2 + 42 * i : 86 + 62 * (i - 2));
        EXPECT_EQ(r.width(), i < 2 ? 40 : 60);
        EXPECT_EQ(r.top(), 2);
    }
    EXPECT_EQ(ToolbarGeometry(TToolbarControl::DisplayModeWidthEdit), QRect(130, 30, 60, 25));
}

TEST(DataExport, LinesInFullPrecisionWithCrLf) {
    // Each line is the point number, a comma and space, the value with six decimals and CRLF;
    // numbers start at 1 unless a first number is given.
    EXPECT_EQ(YTDataLines({5, 7}), QByteArray("1, 5.000000\r\n2, 7.000000\r\n"));
    EXPECT_EQ(YTDataLines({4294967295.0, -1.5, 25.3}),
              QByteArray("1, 4294967295.000000\r\n2, -1.500000\r\n3, 25.300000\r\n"));
    EXPECT_EQ(YTDataLines({}), QByteArray());
    // After a limit let the oldest points go, the numbers go on where they were.
    EXPECT_EQ(YTDataLines({5, 7}, 4000000001), QByteArray("4000000001, 5.000000\r\n"
                                                          "4000000002, 7.000000\r\n"));
    EXPECT_EQ(XYDataLines({{3, 4}, {6, 8}}),
              QByteArray("3.000000, 4.000000\r\n6.000000, 8.000000\r\n"));
    // 2^64 - 1 as a double is 2^64, written in full with no exponent.
    EXPECT_EQ(XYDataLines({{18446744073709551615.0, 0.1}}),
              QByteArray("18446744073709551616.000000, 0.100000\r\n"));
}

TEST(DataExport, FileNameSuffix) {
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {{"data.TXT", "data.TXT"},
                 {"data.csv", "data.csv.txt"},
                 {"data", "data.txt"},
                 {"/tmp/a.txt", "/tmp/a.txt"},
                 {"txt", "txt.txt"}};
    // The suffix is added unless the name already ends in it, in any case; any other suffix stays
    // and the new one follows it.
    for (const auto& c : cases) EXPECT_EQ(WithSuffix(c.typed, ".txt"), c.written) << c.typed;
    EXPECT_EQ(WithSuffix("chart.BMP", ".bmp"), "chart.BMP");
}

// "导出全部曲线数据": the first column, the rows the series share or not, headers and values.
TEST(AllSeriesCsv, RowsHeadersAndValues) {
    // On the time axis times are microseconds written as seconds with six decimals; rows follow
    // all the series' times in order, a time present in two series shares a row, and a time
    // repeated within a series opens another row, as 1.000001 does here.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::deque<TXYPoint> xyA = {{3, 4}, {6, 8}};
    const std::deque<TXYPoint> xyB = {{-1, 0.5}};
    const struct {
        const char* what;
        QByteArray written;
        QByteArray expected;
    } cases[] = {
        {"time axis: the union of the times, a repeated time in two rows",
         YTTimeCsv(std::vector<TYTCsvSeries>{
             {"A [km/h]", {1, 2.5, 3, 4}, {0, 250'000, 1'000'001, 1'000'001}},
             {"B", {7, 0.1, -8, 1e20}, {0, 500'000, 1'000'001, 3'600'000'000}}}),
         "time,A [km/h],B\r\n"
         "0.000000,1,7\r\n"
         "0.250000,2.5,\r\n"
         "0.500000,,0.1\r\n"
         "1.000001,3,-8\r\n"
         "1.000001,4,\r\n"
         "3600.000000,,100000000000000000000\r\n"},
        {"time axis: a series whose points all come later; a time before the first point",
         YTTimeCsv(std::vector<TYTCsvSeries>{{"A", {1}, {-1'500'000}},
                                             {"B", {0.000001, 2}, {7'000'000, 8'000'002}}}),
         "time,A,B\r\n-1.500000,1,\r\n7.000000,,0.000001\r\n8.000002,,2\r\n"},
        {"sample axis: a point limit let different numbers go",
         YTSampleCsv(
             std::vector<TYTCsvSeries>{{"A", {1, 2, 3, 4}, {}, 3}, {"B", {9, 8, 7}, {}, 1}}),
         "sample,A,B\r\n1,,9\r\n2,,8\r\n3,1,7\r\n4,2,\r\n5,3,\r\n6,4,\r\n"},
        {"sample axis: numbers past 32 bits; a series without points",
         YTSampleCsv(std::vector<TYTCsvSeries>{{"A", {5, 7}, {}, 4'000'000'001}, {"B", {}, {}, 1}}),
         "sample,A,B\r\n4000000001,5,\r\n4000000002,7,\r\n"},
        {"a break (NaN) writes no value",
         YTSampleCsv(std::vector<TYTCsvSeries>{{"A", {1, nan, 2}, {}, 1}}),
         "sample,A\r\n1,1\r\n2,\r\n3,2\r\n"},
        {"names quoted only where they must be, UTF-8",
         YTSampleCsv(std::vector<TYTCsvSeries>{{"Speed, \"front\"", {1}, {}, 1},
                                               {"a\nb", {2}, {}, 1},
                                               {"c\rd", {3}, {}, 1},
                                               {"车速 [km/h]", {4}, {}, 1}}),
         "sample,\"Speed, \"\"front\"\"\",\"a\nb\",\"c\rd\",\xE8\xBD\xA6\xE9\x80\x9F [km/h]\r\n"
         "1,1,2,3,4\r\n"},
        {"values as they read back: full precision, no exponent",
         YTSampleCsv(std::vector<TYTCsvSeries>{
             {"V", {18446744073709551615.0, 0.1, 1e-7, -0.25, 4294967295.0, 2.0 / 3}, {}, 1}}),
         "sample,V\r\n1,18446744073709551616\r\n2,0.1\r\n3,0.0000001\r\n4,-0.25\r\n"
         "5,4294967295\r\n6,0.6666666666666666\r\n"},
        {"no series: the first column's header alone", YTTimeCsv({}), "time\r\n"},
        {"X-Y: two columns per series by pair number",
         XYCsv(std::vector<TXYCsvSeries>{{"A X", "A Y [mm]", &xyA}, {"B X", "B Y", &xyB}}),
         "point,A X,A Y [mm],B X,B Y\r\n1,3,4,-1,0.5\r\n2,6,8,,\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.what;

    // The unit goes in brackets after the name, and is left out when empty.
    EXPECT_EQ(CsvColumnHeader("Speed", "km/h"), "Speed [km/h]");
    EXPECT_EQ(CsvColumnHeader("Speed", ""), "Speed");
    EXPECT_EQ(WithSuffix("all", ".csv"), "all.csv");
    EXPECT_EQ(WithSuffix("all.CSV", ".csv"), "all.CSV");
}

// A typed extension of bmp, png, svg or pdf, in any case, picks the kind and is kept; any other
// name gets the chosen kind's suffix added, even after another extension such as .jpg.
TEST(PictureExport, KindByTheTypedExtensionElseTheChosenFilter) {
    struct Case {
        QString typed;
        TPictureKind chosen;
        TPictureFile written;
    };
    const Case cases[] = {
        {"chart", TPictureKind::Bmp, {"chart.bmp", TPictureKind::Bmp}},
        {"chart", TPictureKind::Pdf, {"chart.pdf", TPictureKind::Pdf}},
        {"chart.png", TPictureKind::Bmp, {"chart.png", TPictureKind::Png}},
        {"chart.SVG", TPictureKind::Bmp, {"chart.SVG", TPictureKind::Svg}},
        {"chart.Pdf", TPictureKind::Png, {"chart.Pdf", TPictureKind::Pdf}},
        {"chart.bmp", TPictureKind::Svg, {"chart.bmp", TPictureKind::Bmp}},
        {"chart.jpg", TPictureKind::Png, {"chart.jpg.png", TPictureKind::Png}},
        {"png", TPictureKind::Svg, {"png.svg", TPictureKind::Svg}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureFileOf(c.typed, c.chosen), c.written) << c.typed.toStdString();
}

// A page-editor chart row: type, Y and X names at columns 2 to 4, the cell position and size at 5
// to 8, and column 10 set to "1".
QStringList ChartRow(const char* type, const char* y, const char* x, int left, int top, int width,
                     int height) {
    return {"",
            "",
            type,
            y,
            x,
            QString::number(left),
            QString::number(top),
            QString::number(width),
            QString::number(height),
            "",
            "1"};
}

// CheckPageForm returns nothing for a valid form, else the first failure found; each case changes
// one field of the valid form. The grid is 2 by 2: row 1 at left 1 fits but left 2 does not, width
// 2 from left 1 runs past the edge, and height 2 from top 1 does too.
TEST(PageEditorChecks, MessagesInOrder) {
    TPageFormValues ok;
    ok.Name = "Motor";
    ok.Width = "2";
    ok.Height = "2";
    ok.NewPageMode = true;
    ok.OtherCaptions = {"文本显示", "Engine"};
    ok.Rows = {ChartRow("Y-T", "rpm", "t", 0, 0, 1, 1), ChartRow("X-Y", "y", "x", 1, 0, 1, 2)};
    EXPECT_FALSE(CheckPageForm(ok));

    const struct {
        std::function<void(TPageFormValues&)> change;
        const char* message;
    } cases[] = {
        {[](auto& f) { f.Name = "  "; }, "名称不能为空!"},
        {[](auto& f) { f.Name = "My page"; }, "名称包含非法字符!"},
        {[](auto& f) { f.Name = "a.b"; }, "名称包含非法字符!"},
        {[](auto& f) { f.Rows.clear(); }, "请至少添加一个Chart!"},
        {[](auto& f) { f.Width = " "; }, "宽度份数不能为空!"},
        {[](auto& f) { f.Height = ""; }, "高度份数不能为空!"},
        {[](auto& f) { f.Name = "Engine"; }, "页名称不能相同!"},
        {[](auto& f) { f.Rows[1][3] = ""; }, "\"纵坐标名称\"字段不能为空!"},
        {[](auto& f) { f.Rows[0][2] = ""; }, "\"类型\"字段不能为空!"},
        {[](auto& f) { f.Rows[1][5] = "2"; }, "起始位置(x)超出范围!"},
        {[](auto& f) { f.Rows[1][7] = "2"; }, "Chart横坐标位置超出范围!"},
        {[](auto& f) { f.Rows[0][6] = "2"; }, "起始位置(y)超出范围!"},
        {[](auto& f) { f.Rows[1][6] = "1"; }, "Chart纵坐标位置超出范围!"},
    };
    for (const auto& c : cases) {
        TPageFormValues form = ok;
        c.change(form);
        const auto failure = CheckPageForm(form);
        ASSERT_TRUE(failure) << c.message;
        EXPECT_EQ(failure->Message, QString::fromUtf8(c.message));
    }
    TPageFormValues edit = ok;
    edit.NewPageMode = false;
    // In edit mode a name found among OtherCaptions is accepted; only a new page must differ from
    // them.
    edit.Name = "Engine";  // the page's own name when editing
    EXPECT_FALSE(CheckPageForm(edit));
    TPageFormValues unicode = ok;
    unicode.Name = "发动机_2";
    // Underscores and non-ASCII letters are allowed in a name; spaces and dots are not.
    EXPECT_FALSE(CheckPageForm(unicode));
}

// A Y-T series row of kSeriesColumns fields: name, Y ID 1A3, the given positions and type, 标准帧 as
// format, "1" and "0" at columns 9 and 10, colour 255, the rest empty.
QStringList SeriesRow(const char* yItems, const char* yType) {
    QStringList row(kSeriesColumns);
    row[0] = "Speed";
    row[5] = "1A3";
    row[6] = yItems;
    row[7] = yType;
    row[8] = "标准帧";
    row[9] = "1";
    row[10] = "0";
    row[11] = "255";
    return row;
}

// An X-Y row whose X is one byte read as xType.
QStringList XYRow(const char* xType, const char* arrowsShown) {
    QStringList r = SeriesRow("0,1", "u16");
    r[1] = "10";
    r[2] = "0";
    r[3] = xType;
    r[4] = "扩展帧";
    r[14] = arrowsShown;
    return r;
}

// The number of positions must equal the type's width: 1 for s8, 2 for u16, 4 for u32 and float, 8
// for double. On X-Y the X columns are checked too, and a u16 X over one position fails on its
// width before the empty arrows column is reached.
TEST(SeriesEditorChecks, MessagesInOrder) {
    const struct {
        QStringList row;
        bool xy;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {SeriesRow("0,1", "u16"), false, nullptr},
        {SeriesRow("0,1", "u32"), false, "\"u32类型需要占用4个字节!\""},
        {SeriesRow("0,1,2,3", "float"), false, nullptr},
        {SeriesRow("0,1,2,3,4,5,6,7", "double"), false, nullptr},
        {SeriesRow("0,1,2,3", "double"), false, "\"double类型需要占用8个字节!\""},
        {SeriesRow("0,1", "float"), false, "\"float类型需要占用4个字节!\""},
        {SeriesRow("0,1", "s8"), false, "\"s8类型需要占用1个字节!\""},
        {[] {
             QStringList r = SeriesRow("0,1", "u16");
             r[11] = "";
             return r;
         }(),
         false, "\"SeriesColor\"字段不能为空!"},
        {SeriesRow("0,1", "u16"), true, "\"XID\"字段不能为空!"},  // X columns count on X-Y
        {XYRow("u16", ""), true, "\"u16类型需要占用2个字节!\""},
        // The arrows shown count on X-Y only, after the colour.
        {XYRow("u8", ""), true, "\"显示箭头数\"字段不能为空!"},
        {XYRow("u8", "1000"), true, nullptr},
        // A signal row needs no Y positions and type; its ID and format it does.
        {[] {
             QStringList r = SeriesRow("", "");
             r[kSignalColumn] = "EngineSpeed";
             return r;
         }(),
         false, nullptr},
        {[] {
             QStringList r = SeriesRow("", "");
             r[kSignalColumn] = "EngineSpeed";
             r[5] = "";
             return r;
         }(),
         false, "\"YID\"字段不能为空!"},
        {SeriesRow("", ""), false, "\"YItems\"字段不能为空!"},
    };
    for (const auto& c : cases) {
        // The form holds the two axis titles, whether it is X-Y, and the rows.
        TSeriesFormValues form{"t", "v", c.xy, {c.row}};
        const auto failure = CheckSeriesForm(form);
        if (!c.message) {
            EXPECT_FALSE(failure) << failure->Message.toStdString();
            continue;
        }
        ASSERT_TRUE(failure) << c.message;
        EXPECT_EQ(failure->Message, QString::fromUtf8(c.message));
    }
    // An empty X or Y axis title is reported even when there are no rows.
    EXPECT_EQ(CheckSeriesForm({"", "v", false, {}})->Message, "横坐标不能为空!");
    EXPECT_EQ(CheckSeriesForm({"t", "", false, {}})->Message, "纵坐标不能为空!");
    // Short IDs are padded with zeros on the left to eight digits.
    EXPECT_EQ(PadId("1A3"), "000001A3");
    EXPECT_EQ(PadId("18FF50E5"), "18FF50E5");
}

TEST(SeriesColors, ANewSeriesTakesTheFirstPaletteColourNotInUse) {
    const QList<QColor>& p = SeriesPalette();
    ASSERT_GE(p.size(), 8);
    // Every palette colour must differ from every other.
    for (qsizetype i = 0; i < p.size(); ++i)
        for (qsizetype j = i + 1; j < p.size(); ++j) EXPECT_NE(p[i], p[j]);
    QList<QColor> all = p;
    const struct {
        QList<QColor> used;
        QColor next;
    } cases[] = {
        {{}, p[0]},
        {{p[0]}, p[1]},
        {{p[1], QColor(Qt::black)}, p[0]},
        {{p[0], p[2], p[1]}, p[3]},
        {all, p[0]},
        {all + QList<QColor>{p[0]}, p[1]},
    };
    // The first palette colour not in use is taken; once all are used, these cases give the first
    // of the least-used ones, p[0] when each is used once and p[1] once p[0] is used twice.
    for (const auto& c : cases) EXPECT_EQ(NextSeriesColor(c.used), c.next) << c.used.size();
    // As the store keeps them: red in the low byte.
    EXPECT_EQ(ColorToText(QColor(1, 2, 3)), "197121");
    EXPECT_EQ(ColorFromText("197121"), QColor(1, 2, 3));
    EXPECT_EQ(ColorFromText(ColorToText(p[4])), p[4]);
}

}  // namespace
