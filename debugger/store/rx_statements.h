#pragma once

#include <QString>

// Statements on the receive chart tables: KXRxPage (chart pages), KXRxChart (charts of a page)
// and KXRxSeries (series of a chart).
namespace stmt {

// A chart's stored values; Left, Top, Width and Height in layout cells.
struct TRxChartValues {
    QString ChartType;
    QString BottomAxisName;
    QString LeftAxisName;
    QString Left;
    QString Top;
    QString Width;
    QString Height;
};

// A series' stored values. The Y-T statements ignore the X members: a Y-T series stores fixed
// X placeholders on insert and leaves them alone on update.
struct TRxSeriesValues {
    QString SeriesName;
    QString XID;
    QString XItem;
    QString XDataType;
    QString XFormat;
    QString YID;
    QString YItem;
    QString YDataType;
    QString YFormat;
    QString K;
    QString B;
    QString Color;
};

// KXRxPage
QString SelectRxPages();
QString InsertRxPage(const QString& chartWidthDivNum, const QString& chartHeightDivNum,
                     const QString& pageName, int chartNum);
QString UpdateRxPage(int id, const QString& chartWidthDivNum, const QString& chartHeightDivNum,
                     const QString& pageName, int chartNum);
QString DeleteRxPage(int id);
QString SelectMaxRxPageId();

// KXRxChart
QString SelectRxCharts(int pageId);
// A new chart has no series yet.
QString InsertRxChart(int pageId, const TRxChartValues& chart);
QString UpdateRxChart(int id, const TRxChartValues& chart);
QString UpdateRxChartSeriesNum(int id, int seriesNum);
QString UpdateRxChartPointLimit(int id, const QString& pointLimit);
QString UpdateRxChartTimeAxis(int id, const QString& timeAxis);
QString DeleteRxChart(int id);
QString DeleteRxChartsOfPage(int pageId);
QString SelectMaxRxChartId();

// KXRxSeries
QString SelectRxSeries(int chartId);
QString InsertYtSeries(int chartId, int pageId, const TRxSeriesValues& series);
QString InsertXySeries(int chartId, int pageId, const TRxSeriesValues& series);
QString UpdateYtSeries(int id, const TRxSeriesValues& series);
QString UpdateXySeries(int id, const TRxSeriesValues& series);
QString UpdateRxSeriesArrowsShown(int id, const QString& arrowsShown);
QString UpdateRxSeriesSignal(int id, const QString& signal, const QString& file);
QString DeleteRxSeries(int id);
QString DeleteRxSeriesOfChart(int chartId);
QString DeleteRxSeriesOfPage(int pageId);
QString SelectMaxRxSeriesId();

}  // namespace stmt
