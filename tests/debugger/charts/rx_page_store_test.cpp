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
