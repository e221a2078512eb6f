#include "rx_page_store.h"

#include <algorithm>

#include "data_types.h"
#include "rx_statements.h"
#include "store.h"

namespace {

// A setting kept in a column added to the store later: a store that lacks the column, NULL or
// anything but a whole number gives the default.
int LaterSetting(const TStoreQuery& row, const QString& column, int fallback) {
    if (!row.HasColumn(column)) return fallback;
    bool ok = false;
    const int value = row.AsString(column).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QString LaterText(const TStoreQuery& row, const QString& column) {
    return row.HasColumn(column) ? row.AsString(column) : QString();
}

QString ChartType(bool isXY) { return isXY ? QStringLiteral("X-Y") : QStringLiteral("Y-T"); }

stmt::TRxChartValues ChartValues(const TRxChartDef& chart) {
    return {ChartType(chart.IsXY),        chart.BottomAxisName,       chart.LeftAxisName,
            QString::number(chart.Left),  QString::number(chart.Top), QString::number(chart.Width),
            QString::number(chart.Height)};
}

stmt::TRxSeriesValues SeriesValues(const TRxSeriesDef& s) {
    return {s.SeriesName,
            s.XID,
            PositionsText(s.XItem),
            s.XDataType,
            s.XFormat,
            s.YID,
            PositionsText(s.YItem),
            s.YDataType,
            s.YFormat,
            s.K,
            s.B,
            s.Color};
}

template <typename T>
const T* WithId(const std::vector<T>& items, int id) {
    const auto it =
        std::find_if(items.begin(), items.end(), [id](const T& t) { return t.ID == id; });
    return it == items.end() ? nullptr : &*it;
}

QString TimeAxisText(const TRxChartDef& chart) { return chart.TimeAxis ? "1" : "0"; }

bool StoredAlike(const TRxChartDef& a, const TRxChartDef& b) {
    return a.TimeAxis == b.TimeAxis && a.IsXY == b.IsXY && a.LeftAxisName == b.LeftAxisName &&
           a.BottomAxisName == b.BottomAxisName && a.Left == b.Left && a.Top == b.Top &&
           a.Width == b.Width && a.Height == b.Height;
}

}  // namespace

TRxPageStore::TRxPageStore(TStore& store)
    : store_(store), query_(store), chartQuery_(store), seriesQuery_(store) {}

void TRxPageStore::LoadPages(const std::function<void(TRxPageDef)>& take) {
    TStoreQuery& pages = query_;
    TStoreQuery& charts = chartQuery_;
    TStoreQuery& series = seriesQuery_;
    OpenQuery(pages, stmt::SelectRxPages());
    for (; !pages.Eof(); pages.Next()) {
        TRxPageDef page;
        page.ID = pages.AsInteger("ID");
        page.Name = pages.AsString("PageName");
        page.ChartWidthDivNum = StrToInt(pages.AsString("ChartWidthDivNum"));
        page.ChartHeightDivNum = StrToInt(pages.AsString("ChartHeightDivNum"));
        OpenQuery(charts, stmt::SelectRxCharts(page.ID));
        for (; !charts.Eof(); charts.Next()) {
            TRxChartDef chart;
            chart.ID = charts.AsInteger("ID");
            chart.IsXY = charts.AsString("ChartType") == QLatin1String("X-Y");
            chart.Width = StrToInt(charts.AsString("Width"));
            chart.Height = StrToInt(charts.AsString("Height"));
            chart.Top = StrToInt(charts.AsString("Top"));
            chart.Left = StrToInt(charts.AsString("Left"));
            chart.PointLimit = std::max(0, LaterSetting(charts, "PointLimit", 0));
            chart.TimeAxis = !chart.IsXY && LaterSetting(charts, "TimeAxis", 0) == 1;
            chart.LeftAxisName = charts.AsString("LeftAxisName");
            chart.BottomAxisName = charts.AsString("BottomAxisName");
            OpenQuery(series, stmt::SelectRxSeries(chart.ID));
            for (; !series.Eof(); series.Next()) {
                TRxSeriesDef s;
                s.ID = series.AsInteger("ID");
                s.SeriesName = series.AsString("SeriesName");
                s.XID = series.AsString("XID");
                s.XItem = PositionsFromText(series.AsString("XItem"));
                s.XDataType = series.AsString("XDataType");
                s.XFormat = series.AsString("XFormat");
                s.YID = series.AsString("YID");
                s.YItem = PositionsFromText(series.AsString("YItem"));
                s.YDataType = series.AsString("YDataType");
                s.YFormat = series.AsString("YFormat");
                s.K = series.AsString("K");
                s.B = series.AsString("B");
                s.Color = series.AsString("Color");
                s.ArrowsShown =
                    std::max(1, LaterSetting(series, "ArrowsShown", kDefaultArrowsShown));
                s.YSignal = LaterText(series, "YSignal");
                s.YSignalFile = LaterText(series, "YSignalFile");
                chart.Series.push_back(std::move(s));
            }
            CloseQuery(series);
            page.Charts.push_back(std::move(chart));
        }
        CloseQuery(charts);
        take(std::move(page));
    }
    CloseQuery(pages);
}

TRxPageDef TRxPageStore::SavePage(const TRxPageDef& old, const TRxPageDef& edited) {
    TRxPageDef stored = edited;
    const QString width = QString::number(edited.ChartWidthDivNum);
    const QString height = QString::number(edited.ChartHeightDivNum);
    const int chartNum = static_cast<int>(edited.Charts.size());
    store_.RunInTransaction([&] {
        if (edited.ID == -1) {
            ExecQuery(query_, stmt::InsertRxPage(width, height, edited.Name, chartNum));
            OpenQuery(query_, stmt::SelectMaxRxPageId());
            stored.ID = query_.AsInteger("Max_ID");
            CloseQuery(query_);
        } else {
            ExecQuery(query_, stmt::UpdateRxPage(edited.ID, width, height, edited.Name, chartNum));
        }
        for (TRxChartDef& chart : stored.Charts) {
            if (chart.ID == -1) {
                ExecQuery(query_, stmt::InsertRxChart(stored.ID, ChartValues(chart)));
                OpenQuery(query_, stmt::SelectMaxRxChartId());
                chart.ID = query_.AsInteger("Max_ID");
                CloseQuery(query_);
            } else if (const TRxChartDef* was = WithId(old.Charts, chart.ID);
                       !was || !StoredAlike(*was, chart)) {
                ExecQuery(query_, stmt::UpdateRxChart(chart.ID, ChartValues(chart)));
            } else {
                continue;
            }
            ExecQuery(query_, stmt::UpdateRxChartTimeAxis(chart.ID, TimeAxisText(chart)));
        }
    });
    return stored;
}

void TRxPageStore::DeletePage(int id) {
    store_.RunInTransaction([&] {
        ExecQuery(query_, stmt::DeleteRxPage(id));
        ExecQuery(query_, stmt::DeleteRxChartsOfPage(id));
        ExecQuery(query_, stmt::DeleteRxSeriesOfPage(id));
    });
}

void TRxPageStore::DeleteChart(int id) {
    store_.RunInTransaction([&] {
        ExecQuery(query_, stmt::DeleteRxChart(id));
        ExecQuery(query_, stmt::DeleteRxSeriesOfChart(id));
    });
}

TRxChartDef TRxPageStore::SaveSeries(int pageId, const TRxChartDef& old,
                                     const TRxChartDef& edited) {
    TRxChartDef stored = edited;
    const int chartId = edited.ID;
    const bool xy = old.IsXY;
    store_.RunInTransaction([&] {
        ExecQuery(query_,
                  stmt::UpdateRxChartSeriesNum(chartId, static_cast<int>(edited.Series.size())));
        ExecQuery(query_,
                  stmt::UpdateRxChartPointLimit(chartId, QString::number(edited.PointLimit)));
        if (edited.TimeAxis != old.TimeAxis)
            ExecQuery(query_, stmt::UpdateRxChartTimeAxis(chartId, TimeAxisText(edited)));
        for (TRxSeriesDef& s : stored.Series) {
            const TRxSeriesDef* was = WithId(old.Series, s.ID);
            if (s.ID == -1) {
                const stmt::TRxSeriesValues values = SeriesValues(s);
                ExecQuery(query_, xy ? stmt::InsertXySeries(chartId, pageId, values)
                                     : stmt::InsertYtSeries(chartId, pageId, values));
                OpenQuery(query_, stmt::SelectMaxRxSeriesId());
                s.ID = query_.AsInteger("Max_ID");
                CloseQuery(query_);
                if (!xy) {
                    s.XID = QStringLiteral("00000000");
                    s.XItem = QList<int>{0};
                    s.XDataType = QStringLiteral("u8");
                    s.XFormat = kStandardFrame;
                }
            } else if (!was || !(*was == s)) {
                const stmt::TRxSeriesValues values = SeriesValues(s);
                ExecQuery(query_, xy ? stmt::UpdateXySeries(s.ID, values)
                                     : stmt::UpdateYtSeries(s.ID, values));
            } else {
                continue;
            }
            if (xy) {
                ExecQuery(query_,
                          stmt::UpdateRxSeriesArrowsShown(s.ID, QString::number(s.ArrowsShown)));
            }
            if (s.IsSignalSeries() || (was && was->IsSignalSeries()))
                ExecQuery(query_, stmt::UpdateRxSeriesSignal(s.ID, s.YSignal, s.YSignalFile));
        }
    });
    return stored;
}

void TRxPageStore::DeleteSeries(int id) { ExecQuery(query_, stmt::DeleteRxSeries(id)); }
