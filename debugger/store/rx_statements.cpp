/*
 * Builds the SQL text for the stored receive charts: pages in KXRxPage, charts in KXRxChart linked
 * by PageID, and series in KXRxSeries linked by ChartID and PageID. Each table has a select,
 * insert, update and delete, and a MAX(ID) select. Deletes by page or by chart remove all the
 * children of a parent in one statement. Series come in two shapes: a Yt insert sets the Y side
 * plus fixed X values, and an Xy insert and update set both sides. Text fields go through Quote;
 * IDs and some counts are written bare.
 */
#include "rx_statements.h"

#include "sql_quote.h"

namespace stmt {

namespace {

// Numbers written with this helper are unquoted unless a caller wraps them in Quote.
QString Number(int value) { return QString::number(value); }

const QString kComma = QStringLiteral(", ");

}  // namespace

QString SelectRxPages() { return QStringLiteral("SELECT * FROM KXRxPage"); }

QString InsertRxPage(const QString& chartWidthDivNum, const QString& chartHeightDivNum,
                     const QString& pageName, int chartNum) {
    // chartNum is written bare; the division numbers and the name are quoted.
    return QStringLiteral(
               "INSERT INTO KXRxPage(ChartWidthDivNum, ChartHeightDivNum, PageName, ChartNum) "
               "VALUES(") +
           Quote(chartWidthDivNum) + kComma + Quote(chartHeightDivNum) + kComma + Quote(pageName) +
           kComma + Number(chartNum) + QLatin1Char(')');
}

// The double blanks are part of the statement's established text.
QString UpdateRxPage(int id, const QString& chartWidthDivNum, const QString& chartHeightDivNum,
                     const QString& pageName, int chartNum) {
    return QStringLiteral("UPDATE KXRxPage SET ChartWidthDivNum=") + Quote(chartWidthDivNum) +
           QStringLiteral(",  ChartHeightDivNum=") + Quote(chartHeightDivNum) +
           QStringLiteral(",  PageName=") + Quote(pageName) + QStringLiteral(",  ChartNum=") +
           Number(chartNum) + QStringLiteral(" WHERE ID=") + Number(id);
}

QString DeleteRxPage(int id) {
    return QStringLiteral("DELETE FROM KXRxPage WHERE ID=") + Number(id);
}

QString SelectMaxRxPageId() { return QStringLiteral("SELECT MAX(ID) AS Max_ID FROM KXRxPage"); }

QString SelectRxCharts(int pageId) {
    return QStringLiteral("SELECT *FROM KXRxChart WHERE PageID=") + Number(pageId);
}

QString InsertRxChart(int pageId, const TRxChartValues& chart) {
    // Left, Top, Width and Height are bracketed in this insert and in the update alike.
    return QStringLiteral(
               "INSERT INTO KXRxChart(PageID, ChartType, BottomAxisName, LeftAxisName, "
               "SeriesNum, [Left], [Top], [Width], [Height]) VALUES(") +
           Number(pageId) + kComma + Quote(chart.ChartType) + kComma + Quote(chart.BottomAxisName) +
           kComma + Quote(chart.LeftAxisName) + QStringLiteral(", 0, ") + Quote(chart.Left) +
           kComma + Quote(chart.Top) + kComma + Quote(chart.Width) + kComma + Quote(chart.Height) +
           QLatin1Char(')');
}

QString UpdateRxChart(int id, const TRxChartValues& chart) {
    return QStringLiteral("UPDATE KXRxChart SET ChartType=") + Quote(chart.ChartType) +
           QStringLiteral(", BottomAxisName=") + Quote(chart.BottomAxisName) +
           QStringLiteral(", LeftAxisName=") + Quote(chart.LeftAxisName) +
           QStringLiteral(", [Left]=") + Quote(chart.Left) + QStringLiteral(", [Top]=") +
           Quote(chart.Top) + QStringLiteral(", [Width]=") + Quote(chart.Width) +
           QStringLiteral(", [Height]=") + Quote(chart.Height) + QStringLiteral(" WHERE ID=") +
           Number(id);
}

QString UpdateRxChartSeriesNum(int id, int seriesNum) {
    // Unlike the insert's literal 0, the count is quoted here.
    return QStringLiteral("UPDATE KXRxChart SET SeriesNum=") + Quote(Number(seriesNum)) +
           QStringLiteral(" WHERE ID=") + Number(id);
}

// PointLimit and TimeAxis are not in the insert, so only these updates set them.
QString UpdateRxChartPointLimit(int id, const QString& pointLimit) {
    return QStringLiteral("UPDATE KXRxChart SET PointLimit=") + Quote(pointLimit) +
           QStringLiteral(" WHERE ID=") + Number(id);
}

QString UpdateRxChartTimeAxis(int id, const QString& timeAxis) {
    return QStringLiteral("UPDATE KXRxChart SET TimeAxis=") + Quote(timeAxis) +
           QStringLiteral(" WHERE ID=") + Number(id);
}

QString DeleteRxChart(int id) {
    return QStringLiteral("DELETE FROM KXRxChart WHERE ID=") + Number(id);
}

QString DeleteRxChartsOfPage(int pageId) {
    // Removes every chart of a page in one statement; their series need their own delete.
    return QStringLiteral("DELETE FROM KXRxChart WHERE PageID=") + Number(pageId);
}

QString SelectMaxRxChartId() { return QStringLiteral("SELECT MAX(ID) AS Max_ID FROM KXRxChart"); }

QString SelectRxSeries(int chartId) {
    return QStringLiteral("SELECT * FROM KXRxSeries WHERE ChartID=") + Number(chartId);
}

QString InsertYtSeries(int chartId, int pageId, const TRxSeriesValues& series) {
    // The X columns get fixed values rather than fields of series. The column list here puts
    // XFormat last, unlike the Xy insert, and the values follow this order.
    return QStringLiteral(
               "INSERT INTO KXRxSeries(ChartID, PageID, SeriesName, XID, XItem, XDataType, YID, "
               "YItem, YDataType, K, B, Color, XFormat, YFormat) VALUES(") +
           Number(chartId) + QLatin1Char(',') + Number(pageId) + kComma + Quote(series.SeriesName) +
           kComma + Quote(QStringLiteral("00000000")) + kComma + Quote(QStringLiteral("0")) +
           kComma + Quote(QStringLiteral("u8")) + kComma + Quote(series.YID) + kComma +
           Quote(series.YItem) + kComma + Quote(series.YDataType) + kComma + Quote(series.K) +
           kComma + Quote(series.B) + kComma + Quote(series.Color) + kComma +
           Quote(QStringLiteral("标准帧")) + kComma + Quote(series.YFormat) + QLatin1Char(')');
}

QString InsertXySeries(int chartId, int pageId, const TRxSeriesValues& series) {
    // Every value comes from series; the order of values matches the column list, with XFormat
    // before YID.
    return QStringLiteral(
               "INSERT INTO KXRxSeries(ChartID, PageID, SeriesName, XID, XItem, XDataType, "
               "XFormat, YID, YItem, YDataType, YFormat, K, B, Color) VALUES(") +
           Number(chartId) + QLatin1Char(',') + Number(pageId) + kComma + Quote(series.SeriesName) +
           kComma + Quote(series.XID) + kComma + Quote(series.XItem) + kComma +
           Quote(series.XDataType) + kComma + Quote(series.XFormat) + kComma + Quote(series.YID) +
           kComma + Quote(series.YItem) + kComma + Quote(series.YDataType) + kComma +
           Quote(series.YFormat) + kComma + Quote(series.K) + kComma + Quote(series.B) + kComma +
           Quote(series.Color) + QLatin1Char(')');
}

QString UpdateYtSeries(int id, const TRxSeriesValues& series) {
    // The X columns are not touched, so a Yt series keeps the fixed X values from its insert.
    return QStringLiteral("UPDATE KXRxSeries SET SeriesName=") + Quote(series.SeriesName) +
           QStringLiteral(", YID=") + Quote(series.YID) + QStringLiteral(", YItem=") +
           Quote(series.YItem) + QStringLiteral(", YDataType=") + Quote(series.YDataType) +
           QStringLiteral(", YFormat=") + Quote(series.YFormat) + QStringLiteral(", K=") +
           Quote(series.K) + QStringLiteral(", B=") + Quote(series.B) + QStringLiteral(", Color=") +
           Quote(series.Color) + QStringLiteral(" WHERE ID=") + Number(id);
}

QString UpdateXySeries(int id, const TRxSeriesValues& series) {
    return QStringLiteral("UPDATE KXRxSeries SET SeriesName=") + Quote(series.SeriesName) +
           QStringLiteral(", XID=") + Quote(series.XID) + QStringLiteral(", XItem=") +
           Quote(series.XItem) + QStringLiteral(", XDataType=") + Quote(series.XDataType) +
           QStringLiteral(", XFormat=") + Quote(series.XFormat) + QStringLiteral(", YID=") +
           Quote(series.YID) + QStringLiteral(", YItem=") + Quote(series.YItem) +
           QStringLiteral(", YDataType=") + Quote(series.YDataType) + QStringLiteral(", YFormat=") +
           Quote(series.YFormat) + QStringLiteral(", K=") + Quote(series.K) +
           QStringLiteral(", B=") + Quote(series.B) + QStringLiteral(", Color=") +
           Quote(series.Color) + QStringLiteral(" WHERE ID=") + Number(id);
}

// ArrowsShown is in neither insert, so this update alone sets it.
QString UpdateRxSeriesArrowsShown(int id, const QString& arrowsShown) {
    return QStringLiteral("UPDATE KXRxSeries SET ArrowsShown=") + Quote(arrowsShown) +
           QStringLiteral(" WHERE ID=") + Number(id);
}

// YSignal and YSignalFile are set only here, as a pair.
QString UpdateRxSeriesSignal(int id, const QString& signal, const QString& file) {
    return QStringLiteral("UPDATE KXRxSeries SET YSignal=") + Quote(signal) +
           QStringLiteral(", YSignalFile=") + Quote(file) + QStringLiteral(" WHERE ID=") +
           Number(id);
}

QString DeleteRxSeries(int id) {
    return QStringLiteral("DELETE FROM KXRxSeries WHERE ID=") + Number(id);
}

QString DeleteRxSeriesOfChart(int chartId) {
    return QStringLiteral("DELETE FROM KXRxSeries WHERE ChartID=") + Number(chartId);
}

QString DeleteRxSeriesOfPage(int pageId) {
    // Series carry their own PageID, so all series of every chart on the page go in one statement.
    return QStringLiteral("DELETE FROM KXRxSeries WHERE PageID=") + Number(pageId);
}

QString SelectMaxRxSeriesId() { return QStringLiteral("SELECT MAX(ID) AS Max_ID FROM KXRxSeries"); }

}  // namespace stmt
