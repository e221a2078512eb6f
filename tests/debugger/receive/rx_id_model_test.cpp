/*
 * Checks TRxIdModel, the table with one row per received ID, and its TRxIdProxyModel through the
 * Qt item-model interface. Each case feeds blocks of lines with Feed, moves the clock with Tick,
 * and reads cells by column constant and role. A fixture-held QAbstractItemModelTester aborts on
 * any broken model rule, while two QSignalSpy objects record rowsInserted and dataChanged. The
 * signal cases check that a block yields one insert for its new rows and one dataChanged per run
 * of rows that got frames. The others check cell text, the silence and fade roles, reset and
 * clear, the port-closed state, proxy sorting and filtering, and DurationText.
 */
#include "rx_id_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <initializer_list>
#include <vector>

#include "test_lines.h"

namespace {

// A fixed base time in microseconds; kMs is one millisecond in the same unit, so 10 * kMs is 10
// ms.
constexpr int64_t kT0 = 1'700'000'000'000'000;
constexpr int64_t kMs = 1000;

// Builds a received line with the two bytes 01 AB in the standard format by default, so repeated
// calls leave the data unchanged and no byte fades.
TRxLine Line(uint32_t id, int64_t timeUs, std::initializer_list<uint8_t> data = {0x01, 0xAB},
             uint8_t fmt = 0) {
    return ReceivedLine(TestFrame(id, fmt, data), timeUs);
}

// Reads one cell as text through data(), so it works on the model and on a proxy alike.
QString Cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole) {
    return model.data(model.index(row, column), role).toString();
}

// Members are built in declaration order, so the model exists before the tester and the spies
// attach to it. rowsInserted arguments are parent, first row and last row; dataChanged arguments
// begin with the top-left and bottom-right indexes.
class RxIdModelTest : public ::testing::Test {
protected:
    TRxIdModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy inserted{&model, &QAbstractItemModel::rowsInserted};
    QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};
};

TEST_F(RxIdModelTest, OneBlockIsOneInsertAndDataChangedOnlyForChangedRows) {
    model.Feed(std::vector<TRxLine>{Line(0x100, kT0), Line(0x200, kT0), Line(0x300, kT0)});
    // Three new IDs in one block arrive as a single insert of rows 0 to 2.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(changed.count(), 0) << "new rows need no dataChanged";
    EXPECT_EQ(model.rowCount(), 3);

    // Rows 0 and 2 get frames, and a new ID arrives: one insert, one dataChanged per row run.
    model.Feed(std::vector<TRxLine>{Line(0x300, kT0 + 10 * kMs), Line(0x400, kT0 + 10 * kMs),
                                    Line(0x100, kT0 + 10 * kMs)});
    // 0x400 is the only new ID, so the second insert covers row 3 alone.
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 3);
    EXPECT_EQ(inserted[1][2].toInt(), 3);
    // Rows 0 and 2 got frames but are not next to each other, so they make two runs, each spanning
    // columns 0 to kColumnCount - 1.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[1][1].value<QModelIndex>().column(), TRxIdModel::kColumnCount - 1);
    // Rows keep their place.
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kId), QStringLiteral("0x100"));
    EXPECT_EQ(Cell(model, 3, TRxIdModel::kId), QStringLiteral("0x400"));
}

TEST_F(RxIdModelTest, CellsOfARow) {
    // One extended ID at 0, 10 and 22.3 ms gives periods of 10 and 12.3 ms. That makes a last
    // period of 12.3, a mean of 11.15 and a peak-to-peak jitter of 2.3 ms.
    model.Feed(std::vector<TRxLine>{Line(0x18FF50E5, kT0, {1, 2}, 1),
                                    Line(0x18FF50E5, kT0 + 10 * kMs, {1, 2}, 1),
                                    Line(0x18FF50E5, kT0 + 22'300, {1, 0xAB, 0x30}, 1)});
    // The clock stands 1.5 s after the last frame, far past three mean periods, so the row counts
    // as silent.
    model.Tick(kT0 + 22'300 + 1500 * kMs);
    const auto cell = [&](int column) { return Cell(model, 0, column); };
    EXPECT_EQ(cell(TRxIdModel::kFmt), QStringLiteral("Extended"));
    EXPECT_EQ(cell(TRxIdModel::kId), QStringLiteral("0x18ff50e5"));
    EXPECT_EQ(cell(TRxIdModel::kDir), QStringLiteral("Rx"));
    EXPECT_EQ(cell(TRxIdModel::kTyp), QStringLiteral("Data"));
    EXPECT_EQ(cell(TRxIdModel::kLen), QStringLiteral("3"));
    EXPECT_EQ(cell(TRxIdModel::kData), QStringLiteral("01 ab 30"));
    EXPECT_EQ(cell(TRxIdModel::kCount), QStringLiteral("3"));
    EXPECT_EQ(cell(TRxIdModel::kPeriod), QStringLiteral("12.3"));
    EXPECT_EQ(cell(TRxIdModel::kMean), QStringLiteral("11.2"));  // 11.15 rounds to even
    EXPECT_EQ(cell(TRxIdModel::kJitter), QStringLiteral("2.3"));
    // The tooltip gives the standard deviation: both periods lie 1.15 ms from the 11.15 ms mean.
    EXPECT_TRUE(Cell(model, 0, TRxIdModel::kJitter, Qt::ToolTipRole).contains("1.15 ms"));
    EXPECT_EQ(cell(TRxIdModel::kSince), QStringLiteral("1.5 s"));
    EXPECT_EQ(cell(TRxIdModel::kState), QStringLiteral("静默 1.5 s"));
    EXPECT_TRUE(model.data(model.index(0, 0), TRxIdModel::kSilentRole).toBool());
    // A valid foreground role means the silent row is drawn in another colour.
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::ForegroundRole).isValid());
    // With kT0 passed as the origin, the time column first gives 12.3 ms since the row's previous
    // frame, then 22.3 ms since kT0, both in seconds with six decimals.
    model.SetTimeDisplay(TRxTimeDisplay::kSincePrevious, kT0);
    EXPECT_EQ(cell(TRxIdModel::kTime), QStringLiteral("0.012300"));
    model.SetTimeDisplay(TRxTimeDisplay::kSinceFirst, kT0);
    EXPECT_EQ(cell(TRxIdModel::kTime), QStringLiteral("0.022300"));
}

TEST_F(RxIdModelTest, TickUpdatesTheTimeColumnsAndFadesAndRegreysRowsThatFlipped) {
    // 0x100 repeats its bytes, while 0x200's second frame turns its first byte from 01 to 02, so
    // only row 1 has a changed byte.
    model.Feed(std::vector<TRxLine>{Line(0x100, kT0), Line(0x100, kT0 + 10 * kMs), Line(0x200, kT0),
                                    Line(0x200, kT0 + 10 * kMs, {0x02, 0xAB})});
    // 10 ms after the change the fade has only just begun, which is why it reads 252 of a full
    // 255.
    model.Tick(kT0 + 20 * kMs);
    // Row 1's first byte changed: it fades, so its data cell is refreshed besides the columns
    // of every row.
    EXPECT_EQ(static_cast<uint8_t>(
                  model.data(model.index(1, TRxIdModel::kData), TRxIdModel::kByteFadeRole)
                      .toByteArray()[0]),
              252);
    // Looks for a dataChanged that starts at row 1's data cell, and fails on any signal for row 0
    // whose column range covers the data cell.
    bool dataCellOfRow1 = false;
    for (const QList<QVariant>& signal : changed) {
        const QModelIndex from = signal[0].value<QModelIndex>();
        const QModelIndex to = signal[1].value<QModelIndex>();
        if (from.row() == 1 && from.column() == TRxIdModel::kData) dataCellOfRow1 = true;
        EXPECT_FALSE(from.row() == 0 && from.column() <= TRxIdModel::kData &&
                     to.column() >= TRxIdModel::kData)
            << "row 0 has nothing fading";
    }
    EXPECT_TRUE(dataCellOfRow1);

    changed.clear();
    // Both IDs last sent at 10 ms, so at 2000 ms they have been quiet 1990 ms. That is past the
    // 100 ms floor and three 10 ms periods, so both rows turn silent and must be refreshed in
    // full.
    model.Tick(kT0 + 2000 * kMs);  // both silent now
    // Sums the rows covered by dataChanged signals that span every column; each of the two rows
    // once gives 2.
    int wholeRows = 0;
    for (const QList<QVariant>& signal : changed) {
        if (signal[0].value<QModelIndex>().column() == 0 &&
            signal[1].value<QModelIndex>().column() == TRxIdModel::kColumnCount - 1)
            wholeRows +=
                signal[1].value<QModelIndex>().row() - signal[0].value<QModelIndex>().row() + 1;
    }
    EXPECT_EQ(wholeRows, 2);
    // Long after the change, the fade of each of the two bytes is back to 0.
    EXPECT_EQ(
        QByteArray(
            model.data(model.index(1, TRxIdModel::kData), TRxIdModel::kByteFadeRole).toByteArray()),
        QByteArray(2, '\0'));
}

// The Data cell holds the bytes of the last frame's length and nothing of a remote frame, as the
// log shows them.
TEST_F(RxIdModelTest, TheDataCellShowsOnlyTheBytesTheFrameCarries) {
    struct Case {
        const char* label;
        CAN_msg msg;
        const char* data;
    };
    // All variants share ID 0x100 in the standard format, so each feed updates row 0 and the cell
    // shows that case's frame.
    CAN_msg eight = TestFrame(0x100, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    CAN_msg four = eight;
    four.Len = 4;
    CAN_msg remote = eight;
    // Typ 1 marks a remote frame, and its Len of 4 still brings no bytes into the cell.
    remote.Typ = 1;
    remote.Len = 4;
    CAN_msg tooLong = eight;
    // A Len of 12 shows no more than the eight bytes the frame holds.
    tooLong.Len = 12;
    const Case cases[] = {
        {"eight bytes", eight, "01 02 03 04 05 06 07 08"},
        {"length 4", four, "01 02 03 04"},
        {"remote 321#R4", remote, ""},
        {"length 0", TestFrame(0x100, 0, {}), ""},
        {"length beyond 8", tooLong, "01 02 03 04 05 06 07 08"},
    };
    // Each case comes 10 ms after the one before, so time never goes back between feeds.
    int64_t t = kT0;
    for (const Case& c : cases) {
        model.Feed(std::vector<TRxLine>{ReceivedLine(c.msg, t += 10 * kMs)});
        EXPECT_EQ(Cell(model, 0, TRxIdModel::kData), QString::fromLatin1(c.data)) << c.label;
    }
}

TEST_F(RxIdModelTest, ClearAndResetCounts) {
    model.Feed(std::vector<TRxLine>{Line(0x100, kT0), Line(0x100, kT0 + 10 * kMs)});
    // ResetCounts zeroes the count and drops the mean, but the row and its last bytes stay.
    model.ResetCounts();
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kCount), QStringLiteral("0"));
    EXPECT_TRUE(Cell(model, 0, TRxIdModel::kMean).isEmpty());
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kData), QStringLiteral("01 ab"));
    // After Clear, the next ID starts again at row 0.
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    model.Feed(std::vector<TRxLine>{Line(0x500, kT0)});
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kId), QStringLiteral("0x500"));
}

// While the port is closed nothing can arrive, so nothing is silent: every row is grey and says
// so. Opened again, the periods start afresh and the rows are judged on what comes since.
TEST_F(RxIdModelTest, AClosedPortGreysEveryRowAndAReopenedOneStartsThePeriodsAfresh) {
    std::vector<TRxLine> block;
    // 0x238 arrives every 200 ms from 0 to 1800 ms, and 0x100 arrives once at kT0.
    for (int i = 0; i < 10; ++i) block.push_back(Line(0x238, kT0 + i * 200 * kMs));
    block.push_back(Line(0x100, kT0));
    model.Feed(block);
    const int64_t closedAt = kT0 + 2000 * kMs;
    // At 2000 ms, 0x238 has been quiet 200 ms, under three 200 ms periods. A single frame of 0x100
    // is never silent, so the state cell is empty.
    model.Tick(closedAt);
    ASSERT_EQ(Cell(model, 0, TRxIdModel::kState), QString());

    model.FollowPortState(false, closedAt);
    EXPECT_TRUE(model.IsPortClosed());
    // Four minutes pass with the port closed; with the port open, a tick this late would make
    // 0x238 silent.
    const int64_t reopenedAt = closedAt + 240'000 * kMs;
    model.Tick(reopenedAt);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(Cell(model, row, TRxIdModel::kState), QStringLiteral("端口已关闭"));
        for (int column = 0; column < TRxIdModel::kColumnCount; ++column)
            EXPECT_TRUE(model.data(model.index(row, column), Qt::ForegroundRole).isValid())
                << row << " " << column;
    }
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kMean), QStringLiteral("200.0")) << "kept while closed";

    changed.clear();
    // Reopening refreshes the rows: the grey and the closed text go, and the periods from before
    // the close are dropped.
    model.FollowPortState(true, reopenedAt);
    EXPECT_FALSE(model.IsPortClosed());
    EXPECT_FALSE(changed.isEmpty()) << "the rows are shown again";
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kState), QString());
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ForegroundRole).isValid());
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kMean), QString());
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kCount), QStringLiteral("10")) << "counts stay";
    // The gap across the close gives no period, because the first frame only sets a new start.
    // Periods of 200 and 205 ms then give a mean of 202.5 and a jitter of 5.0, while the count
    // goes from 10 to 13.
    model.Feed(std::vector<TRxLine>{Line(0x238, reopenedAt + 5 * kMs),
                                    Line(0x238, reopenedAt + 205 * kMs),
                                    Line(0x238, reopenedAt + 410 * kMs)});
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kCount), QStringLiteral("13"));
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kMean), QStringLiteral("202.5"));
    EXPECT_EQ(Cell(model, 0, TRxIdModel::kJitter), QStringLiteral("5.0"));
}

TEST_F(RxIdModelTest, ProxyFiltersAndSortsByNumbers) {
    // The proxy gets its own fatal tester before it is given the source model.
    TRxIdProxyModel proxy;
    QAbstractItemModelTester proxyTester(&proxy,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setSourceModel(&model);
    std::vector<TRxLine> block;
    // 0x100 nine frames, 0x20 a hundred, 0x18FF50E5 two.
    for (int i = 0; i < 9; ++i) block.push_back(Line(0x100, kT0 + i));
    for (int i = 0; i < 100; ++i) block.push_back(Line(0x20, kT0 + i));
    for (int i = 0; i < 2; ++i) block.push_back(Line(0x18FF50E5, kT0 + i, {}, 1));
    model.Feed(block);

    // Counts of 100, 9 and 2 sort descending as numbers. As text the order would be "9", "2",
    // "100", which would put 0x020 last.
    proxy.sort(TRxIdModel::kCount, Qt::DescendingOrder);
    ASSERT_EQ(proxy.rowCount(), 3);
    EXPECT_EQ(Cell(proxy, 0, TRxIdModel::kId), QStringLiteral("0x020"));
    EXPECT_EQ(Cell(proxy, 1, TRxIdModel::kId), QStringLiteral("0x100"))
        << "9 before 2, not as text";
    proxy.sort(TRxIdModel::kId, Qt::AscendingOrder);
    // IDs sort by value, and a standard ID is padded to three hex digits, so 0x20 reads 0x020.
    EXPECT_EQ(Cell(proxy, 0, TRxIdModel::kId), QStringLiteral("0x020"));
    EXPECT_EQ(Cell(proxy, 2, TRxIdModel::kId), QStringLiteral("0x18ff50e5"));

    // "!20" leaves out ID 0x20, keeping two of the three rows.
    proxy.SetFilter(*ParseRxIdFilter(u"!20").Filter);
    EXPECT_EQ(proxy.rowCount(), 2);
    proxy.SetFilter(*ParseRxIdFilter(u"18FF50E5").Filter);
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(Cell(proxy, 0, TRxIdModel::kId), QStringLiteral("0x18ff50e5"));
    // New rows arrive through the filter too.
    model.Feed(std::vector<TRxLine>{Line(0x18FF50E5, kT0 + 5, {}, 1), Line(0x700, kT0)});
    EXPECT_EQ(proxy.rowCount(), 1);
}

TEST(RxIdModelText, Durations) {
    // 999,999 µs stays "999 ms": it is not rounded up to a second. Longer spans go to tenths of
    // seconds, then minutes with two-digit seconds (427 s is 7 min 07 s), then hours with
    // two-digit minutes (7500 s is 2 h 05 min).
    EXPECT_EQ(TRxIdModel::DurationText(999'999), QStringLiteral("999 ms"));
    EXPECT_EQ(TRxIdModel::DurationText(12'340'000), QStringLiteral("12.3 s"));
    EXPECT_EQ(TRxIdModel::DurationText(427'000'000), QStringLiteral("7 min 07 s"));
    // The int64_t factor keeps 7500 × 1,000,000, about 7.5 × 10^9, from overflowing int.
    EXPECT_EQ(TRxIdModel::DurationText(int64_t{7'500} * 1'000'000), QStringLiteral("2 h 05 min"));
}

}  // namespace
