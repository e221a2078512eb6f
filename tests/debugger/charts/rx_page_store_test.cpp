// Receive chart page definitions against a store in a temporary folder.
#include "rx_page_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "rx_statements.h"
#include "store_error.h"
#include "store_fixture.h"

namespace {

TRxChartDef Chart(bool xy, int left, const QString& axis) {
    TRxChartDef chart;
    chart.IsXY = xy;
    chart.LeftAxisName = axis;
    chart.BottomAxisName = QStringLiteral("t");
    chart.Left = left;
    return chart;
}

TRxSeriesDef Series(const QString& name, const QString& yid) {
    TRxSeriesDef s;
    s.SeriesName = name;
    s.YID = yid;
    s.YItem = QList<int>{0, 1};
    s.YDataType = QStringLiteral("u16");
    s.YFormat = kStandardFrame;
    s.K = QStringLiteral("1");
    s.B = QStringLiteral("0");
    s.Color = QStringLiteral("255");
    return s;
}

class RxPageStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        pages = std::make_unique<TRxPageStore>(Store());
    }
    void TearDown() override {
        pages.reset();
        StoreTest::TearDown();
    }

    std::vector<TRxPageDef> Load() {
        std::vector<TRxPageDef> loaded;
        pages->LoadPages([&](TRxPageDef page) { loaded.push_back(std::move(page)); });
        return loaded;
    }

    std::unique_ptr<TRxPageStore> pages;
};

TEST_F(RxPageStoreTest, PagesChartsAndSeriesRoundTripWithTheIdsTheStoreGave) {
    TRxPageDef page;
    page.Name = QStringLiteral("Engine");
    page.ChartWidthDivNum = 2;
    page.Charts = {Chart(false, 0, QStringLiteral("rpm")), Chart(true, 1, QStringLiteral("y's"))};
    const TRxPageDef stored = pages->SavePage({}, page);
    ASSERT_GT(stored.ID, 0);
    ASSERT_GT(stored.Charts[0].ID, 0);
    ASSERT_NE(stored.Charts[0].ID, stored.Charts[1].ID);

    TRxChartDef yt = stored.Charts[0];
    yt.PointLimit = 500;
    yt.Series = {Series(QStringLiteral("Speed"), QStringLiteral("00000100"))};
    const TRxChartDef ytStored = pages->SaveSeries(stored.ID, stored.Charts[0], yt);
    ASSERT_GT(ytStored.Series[0].ID, 0);
    // A Y-T series holds the X side the store keeps for it.
    EXPECT_EQ(ytStored.Series[0].XID, "00000000");
    EXPECT_EQ(ytStored.Series[0].XDataType, "u8");

    TRxChartDef xy = stored.Charts[1];
    TRxSeriesDef path = Series(QStringLiteral("Path"), QStringLiteral("00000201"));
    path.XID = QStringLiteral("00000200");
    path.XItem = QList<int>{0};
    path.XDataType = QStringLiteral("u8");
    path.XFormat = kExtendedFrame;
    path.ArrowsShown = 50;
    xy.Series = {path};
    pages->SaveSeries(stored.ID, stored.Charts[1], xy);

    const std::vector<TRxPageDef> loaded = Load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].ID, stored.ID);
    EXPECT_EQ(loaded[0].Name, "Engine");
    EXPECT_EQ(loaded[0].ChartWidthDivNum, 2);
    ASSERT_EQ(loaded[0].Charts.size(), 2u);
    EXPECT_EQ(loaded[0].Charts[0].LeftAxisName, "rpm");
    EXPECT_EQ(loaded[0].Charts[0].PointLimit, 500);
    ASSERT_EQ(loaded[0].Charts[0].Series.size(), 1u);
    EXPECT_EQ(loaded[0].Charts[0].Series[0], ytStored.Series[0]);
    EXPECT_TRUE(loaded[0].Charts[1].IsXY);
    EXPECT_EQ(loaded[0].Charts[1].LeftAxisName, "y's");
    ASSERT_EQ(loaded[0].Charts[1].Series.size(), 1u);
    path.ID = loaded[0].Charts[1].Series[0].ID;
    EXPECT_EQ(loaded[0].Charts[1].Series[0], path);
}

TEST_F(RxPageStoreTest, SignalSeriesAndTheTimeAxisRoundTripAndCanBeUndone) {
    TRxPageDef page;
    page.Name = QStringLiteral("Bus");
    page.Charts = {Chart(false, 0, QStringLiteral("v")), Chart(true, 0, QStringLiteral("w"))};
    page.Charts[0].TimeAxis = true;
    page.Charts[1].TimeAxis = true;  // an X-Y chart has none
    const TRxPageDef stored = pages->SavePage({}, page);

    TRxChartDef yt = stored.Charts[0];
    TRxSeriesDef speed = Series(QStringLiteral("Speed"), QStringLiteral("18FF0001"));
    speed.YItem.reset();
    speed.YDataType.clear();
    speed.YFormat = kExtendedFrame;
    speed.YSignal = QStringLiteral("VehicleSpeed");
    speed.YSignalFile = QStringLiteral("/bus/body.dbc");
    yt.Series = {speed, Series(QStringLiteral("Raw"), QStringLiteral("00000100"))};
    const TRxChartDef ytStored = pages->SaveSeries(stored.ID, stored.Charts[0], yt);

    std::vector<TRxPageDef> loaded = Load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded[0].Charts[0].TimeAxis);
    EXPECT_FALSE(loaded[0].Charts[1].TimeAxis);
    ASSERT_EQ(loaded[0].Charts[0].Series.size(), 2u);
    EXPECT_EQ(loaded[0].Charts[0].Series[0], ytStored.Series[0]);
    EXPECT_EQ(loaded[0].Charts[0].Series[0].YSignal, "VehicleSpeed");
    EXPECT_EQ(loaded[0].Charts[0].Series[0].YSignalFile, "/bus/body.dbc");
    EXPECT_FALSE(loaded[0].Charts[0].Series[1].IsSignalSeries());

    // Back to byte positions and the sample number.
    TRxPageDef edited = loaded[0];
    edited.Charts[0].TimeAxis = false;
    pages->SavePage(loaded[0], edited);
    TRxChartDef back = ytStored;
    back.Series[0].YSignal.clear();
    back.Series[0].YSignalFile.clear();
    back.Series[0].YItem = QList<int>{0, 1};
    back.Series[0].YDataType = QStringLiteral("u16");
    pages->SaveSeries(stored.ID, ytStored, back);
    loaded = Load();
    EXPECT_FALSE(loaded[0].Charts[0].TimeAxis);
    EXPECT_EQ(loaded[0].Charts[0].Series[0], back.Series[0]);
}

// A store written before signal series and the time axis: its rows read as before, byte
// positions and sample numbers, once it has been upgraded at opening.
TEST_F(RxPageStoreTest, AnOlderStoreReadsAsByteSeriesOnASampleAxis) {
    ExecQuery(Query(), stmt::InsertRxPage("1", "1", "Old", 1));
    ExecQuery(Query(), stmt::InsertRxChart(1, {"Y-T", "n", "v", "0", "0", "1", "1"}));
    ExecQuery(Query(), stmt::InsertYtSeries(1, 1,
                                            {"S", "00000000", "0", "u8", kStandardFrame, "00000100",
                                             "0,1", "u16", kStandardFrame, "1", "0", "255"}));
    for (const char* drop : {"ALTER TABLE KXRxChart DROP COLUMN TimeAxis",
                             "ALTER TABLE KXRxSeries DROP COLUMN YSignal",
                             "ALTER TABLE KXRxSeries DROP COLUMN YSignalFile"})
        ExecQuery(Query(), QString::fromLatin1(drop));
    std::vector<TRxPageDef> loaded = Load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_FALSE(loaded[0].Charts[0].TimeAxis);
    ASSERT_EQ(loaded[0].Charts[0].Series.size(), 1u);
    EXPECT_FALSE(loaded[0].Charts[0].Series[0].IsSignalSeries());
    EXPECT_EQ(loaded[0].Charts[0].Series[0].YItem, (QList<int>{0, 1}));

    // Opened again, the store has the columns and keeps what is saved in them.
    TStore again(Folder());
    TRxPageStore againPages(again);
    TRxPageDef edited = loaded[0];
    edited.Charts[0].TimeAxis = true;
    againPages.SavePage(loaded[0], edited);
    TRxChartDef signal = edited.Charts[0];
    signal.Series[0].YSignal = QStringLiteral("Speed");
    againPages.SaveSeries(edited.ID, edited.Charts[0], signal);
    std::vector<TRxPageDef> reread;
    againPages.LoadPages([&](TRxPageDef p) { reread.push_back(std::move(p)); });
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_TRUE(reread[0].Charts[0].TimeAxis);
    EXPECT_EQ(reread[0].Charts[0].Series[0].YSignal, "Speed");
}

// What the user did not change is not written again: a row changed behind the program's back
// keeps that change.
TEST_F(RxPageStoreTest, ASaveWritesOnlyWhatDiffersFromTheOldDefinition) {
    TRxPageDef page;
    page.Name = QStringLiteral("Engine");
    page.Charts = {Chart(false, 0, QStringLiteral("a")), Chart(false, 1, QStringLiteral("b"))};
    const TRxPageDef stored = pages->SavePage({}, page);
    TRxChartDef chart = stored.Charts[0];
    chart.Series = {Series(QStringLiteral("One"), QStringLiteral("00000100")),
                    Series(QStringLiteral("Two"), QStringLiteral("00000101"))};
    const TRxChartDef withSeries = pages->SaveSeries(stored.ID, stored.Charts[0], chart);
    Exec("UPDATE KXRxChart SET LeftAxisName='outside'");
    Exec("UPDATE KXRxSeries SET K='7'");

    TRxPageDef edited = stored;
    edited.Charts[1].LeftAxisName = QStringLiteral("B");
    pages->SavePage(stored, edited);
    TRxChartDef series = withSeries;
    series.Series[1].B = QStringLiteral("3");
    pages->SaveSeries(stored.ID, withSeries, series);

    const std::vector<TRxPageDef> loaded = Load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Charts[0].LeftAxisName, "outside");
    EXPECT_EQ(loaded[0].Charts[1].LeftAxisName, "B");
    EXPECT_EQ(loaded[0].Charts[0].Series[0].K, "7");
    EXPECT_EQ(loaded[0].Charts[0].Series[1].K, "1");
    EXPECT_EQ(loaded[0].Charts[0].Series[1].B, "3");
}

TEST_F(RxPageStoreTest, DeletesTakeTheirChartsAndSeriesWithThem) {
    TRxPageDef page;
    page.Name = QStringLiteral("Engine");
    page.Charts = {Chart(false, 0, QStringLiteral("a")), Chart(false, 1, QStringLiteral("b"))};
    const TRxPageDef stored = pages->SavePage({}, page);
    for (const TRxChartDef& c : stored.Charts) {
        TRxChartDef chart = c;
        chart.Series = {Series(QStringLiteral("S"), QStringLiteral("00000100")),
                        Series(QStringLiteral("T"), QStringLiteral("00000101"))};
        pages->SaveSeries(stored.ID, c, chart);
    }
    ASSERT_EQ(RowCount("KXRxSeries"), 4);
    const TRxChartDef first = Load()[0].Charts[0];
    pages->DeleteSeries(first.Series[0].ID);
    EXPECT_EQ(RowCount("KXRxSeries"), 3);
    pages->DeleteChart(first.ID);
    EXPECT_EQ(RowCount("KXRxChart"), 1);
    EXPECT_EQ(RowCount("KXRxSeries"), 2);
    pages->DeletePage(stored.ID);
    EXPECT_EQ(RowCount("KXRxPage") + RowCount("KXRxChart") + RowCount("KXRxSeries"), 0);
}

TEST_F(RxPageStoreTest, ASaveThatFailsMidwayStoresNothing) {
    TRxPageDef page;
    page.Name = QStringLiteral("Engine");
    page.Charts = {Chart(false, 0, QStringLiteral("a"))};
    Exec("ALTER TABLE KXRxChart RENAME TO KXRxChartGone");
    EXPECT_THROW(pages->SavePage({}, page), TStoreError);
    Exec("ALTER TABLE KXRxChartGone RENAME TO KXRxChart");
    EXPECT_EQ(RowCount("KXRxPage"), 0);

    const TRxPageDef stored = pages->SavePage({}, page);
    TRxChartDef chart = stored.Charts[0];
    chart.Series = {Series(QStringLiteral("S"), QStringLiteral("00000100"))};
    Exec("ALTER TABLE KXRxSeries RENAME TO KXRxSeriesGone");
    EXPECT_THROW(pages->SaveSeries(stored.ID, stored.Charts[0], chart), TStoreError);
    Exec("ALTER TABLE KXRxSeriesGone RENAME TO KXRxSeries");
    OpenQuery(Query(), stmt::SelectRxCharts(stored.ID));
    EXPECT_EQ(Query().AsString("SeriesNum"), "0") << "the chart's count went back with the rest";
    CloseQuery(Query());
}

}  // namespace
