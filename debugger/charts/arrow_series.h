#pragma once

#include <qcustomplot.h>

#include <deque>

#include "rx_series.h"
#include "series_extremes.h"

// The plottable of an X-Y series: the (X, Y) pairs in the order they arrived, and an arrow from
// each pair to the next. Only the newest arrows are drawn, so that a drawing costs the same
// however long the series has run; every pair is kept for export up to the chart's limit.
class TArrowSeries : public QCPAbstractPlottable {
    Q_OBJECT

public:
    TArrowSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Appends a pair; beyond the limit the oldest pair goes.
    void AddPoint(TXYPoint point);
    void Clear();
    // At most this many of the newest pairs are kept; 0 keeps all.
    void SetPointLimit(qsizetype limit);
    // How many of the newest arrows a drawing shows (at least 1).
    void SetArrowsShown(int count);
    int ArrowsShown() const { return arrowsShown_; }

    const std::deque<TXYPoint>& Points() const { return points_; }
    // Over the pairs kept.
    TBounds Keys() const;
    TBounds Values() const;
    // Arrows the last drawing drew, after leaving out those off the plot or shorter than a pixel.
    int DrawnArrows() const { return drawnArrows_; }

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    void Trim();

    std::deque<TXYPoint> points_;
    TExtremes xs_;
    TExtremes ys_;
    qsizetype limit_ = 0;
    int arrowsShown_ = kDefaultArrowsShown;
    int drawnArrows_ = 0;
};

// A legend entry with a tick box in front: the box shows whether its series is shown, and a click
// on the entry shows or hides the series.
class TTickLegendItem : public QCPPlottableLegendItem {
    Q_OBJECT

public:
    TTickLegendItem(QCPLegend* parent, QCPAbstractPlottable* plottable);

protected:
    void draw(QCPPainter* painter) override;
    QSize minimumOuterSizeHint() const override;

private:
    int BoxSize() const;
};
