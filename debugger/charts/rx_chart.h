#pragma once

#include <qcustomplot.h>

#include <functional>
#include <memory>
#include <vector>

#include "arrow_series.h"
#include "can_msg.h"
#include "chart_rules.h"
#include "fast_line_series.h"
#include "rx_series.h"
#include "series_export.h"

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

// One chart of a receive page: Y-T (a line per series, value against sample number) or X-Y (arrows
// between successive (X, Y) pairs). Points are appended as frames arrive; the chart is drawn again
// at display rate by RefreshIfChanged, only when something changed and it can be seen.
class TRxChart : public QCustomPlot {
    Q_OBJECT

public:
    struct TSeries {
        std::unique_ptr<TSeriesInfo> Info;  // a TArrowSeriesInfo on an X-Y chart
        TFastLineSeries* Graph = nullptr;   // Y-T
        TArrowSeries* Arrows = nullptr;     // X-Y
        QCPAbstractPlottable* Plottable() const;
        // Over the points kept: sample numbers or X, and values or Y.
        TBounds KeyBounds() const;
        TBounds ValueBounds() const;
        TArrowSeriesInfo& ArrowInfo() const { return static_cast<TArrowSeriesInfo&>(*Info); }
    };

    TRxChart(bool isXY, QWidget* parent);
    ~TRxChart() override;

    bool IsXY() const { return isXY_; }
    bool Zoomed = false;
    // Whether the adapter port is open; the width field and the tick box act only while closed.
    std::function<bool()> PortOpen;

    QPushButton* BtnConfig = nullptr;
    QPushButton* BtnClear = nullptr;
    QPushButton* BtnSaveData = nullptr;
    QPushButton* BtnSavePic = nullptr;
    QCheckBox* DisplayModeCheckBox = nullptr;
    QLabel* DisplayModeWidthLabel = nullptr;
    QSpinBox* DisplayModeWidthEdit = nullptr;
    // Creates the toolbar, named after the chart.
    void BuildChartToolbar();

    int SeriesCount() const { return static_cast<int>(series_.size()); }
    TSeries& Series(int i) { return *series_[static_cast<size_t>(i)]; }
    // Adds a series of the chart's kind; info must be a TArrowSeriesInfo on an X-Y chart.
    TSeries& AddSeries(std::unique_ptr<TSeriesInfo> info);
    void RemoveSeries(int i);
    // Title, colour and arrows shown from the series' definition.
    void SetSeriesLook(int i, const QColor& color);
    // Points each series keeps, the newest; 0 keeps all.
    void SetPointLimit(qsizetype limit);
    qsizetype PointLimit() const { return pointLimit_; }

    void SetAxisTitles(const QString& left, const QString& bottom);
    QString LeftAxisTitle() const;
    QString BottomAxisTitle() const;
    // The blank title above the plot that a chart without series shows.
    void SetSpacerTitle(bool on);
    bool HasSpacerTitle() const;

    // A received frame for series i, for its X side or its Y side, received at timeUs
    // (microseconds). m grows to the largest X of the series when the chart scrolls. Returns
    // false when the series failed.
    bool TakeFrame(int i, bool xSide, const CAN_msg& msg, int64_t timeUs, double& m);
    // After each received frame, whether or not a series took it; m: the largest X of the
    // series that took it, 0 for none.
    void AfterFrame(double m);
    void AddYTPoint(TSeries& series, const CAN_msg& msg, int64_t timeUs);
    void AddXYPoint(TSeries& series, const CAN_msg& msg, bool ySide);
    // Nothing joins the points so far to the next ones (the port was closed in between): each
    // Y-T line breaks, on either kind of axis; an X-Y series forgets a half-made pair.
    void BreakLines();

    // A Y-T chart's bottom axis: the reception time in seconds since the chart's first point
    // (since the last clear), or the sample number. Changing it clears the points.
    void SetTimeAxis(bool on);
    bool TimeAxis() const { return timeAxis_; }
    // Largest X over the points of all series; nullopt without points.
    std::optional<double> LargestX() const;
    void ApplyAxisStep(const TAxisStep& step);
    // The axes' ranges after the automatic scaling of the last step.
    QCPRange BottomRange() const;
    QCPRange LeftRange() const;
    bool BottomAuto() const { return bottomAuto_; }

    // The points of a Y-T series, breaks left out: what "保存数据" writes.
    std::vector<double> YTValues(int i) const;
    // The 1-based number of the first point YTValues gives.
    long long YTFirstNumber(int i) const;
    // On a time axis: the points' times in microseconds since the chart's first point.
    std::vector<long long> YTTimesUs(int i) const;

    // Draws again when something changed since the last drawing and the chart can be seen.
    // Returns whether it drew.
    bool RefreshIfChanged();
    void MarkChanged() { changed_ = true; }

    // The background: a gradient from the palette's base colour down to its window colour.
    const QBrush& BackgroundBrush() const { return backgroundBrush_; }

    // Every series in one CSV file, as "导出全部曲线数据" writes it: against the time or the sample
    // number on a Y-T chart, by pair number on an X-Y one.
    QByteArray AllSeriesCsv() const;
    // The entries of the chart's context menu: "导出全部曲线数据…" (NExportAllSeries), "保存数据"
    // (NSaveSeriesData), "保存图片" (NSaveChartPicture).
    QList<QAction*> ContextActions() const;

    // The chart as a picture of the kind, as "保存图片" writes it.
    QByteArray PictureBytes(TPictureKind kind);

    // The zoom gesture: a drag from one point to another on the plot.
    void DragZoom(QPoint from, QPoint to);
    // The mouse wheel turned by steps of 15° at a point: zooms the axes under it around the
    // point. A zoomed axis stays as it is while points arrive, until the zoom is undone (a drag
    // to the upper left or a double click on the plot). While scrolling, the window follows the
    // newest point: the wheel then zooms the value axis only.
    void WheelZoom(QPoint at, double steps);
    void UndoZoom();

public slots:
    void OnChartClearClick();
    void OnChartDispModeClick();
    void OnChartDispModeWidthChanged();
    void OnChartZoom();
    void OnChartUndoZoom();
    void OnChartSaveDataClick();
    void OnChartSavePicClick();
    void OnChartExportAllClick();

protected:
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void BuildContextActions();
    bool OnLegendEntry(QPoint at) const;
    // The chosen file name; empty when the user cancelled.
    QString AskSaveFileName(const QString& title, const QString& filter);
    void ApplyPalette();
    void ApplyAutoRanges(bool bottom, bool left);
    TBounds VisibleBounds(bool x) const;

    bool isXY_;
    std::vector<std::unique_ptr<TSeries>> series_;
    bool bottomAuto_ = true;
    bool leftAuto_ = true;
    bool changed_ = true;
    // The scrolling tick box and the width field, as they were last set.
    bool scrolling_ = false;
    double width_ = 100;
    qsizetype pointLimit_ = 0;
    bool timeAxis_ = false;
    // The reception time of the chart's first point since the last clear, on a time axis.
    std::optional<int64_t> timeOriginUs_;
    QBrush backgroundBrush_;
    QAction* exportAllAction_ = nullptr;
    QAction* saveDataAction_ = nullptr;
    QAction* savePicAction_ = nullptr;
};
