#pragma once

#include <qcustomplot.h>

#include <vector>

#include "rx_series.h"

// Running lower and upper bounds of a set of numbers.
struct TBounds {
    double Lo = 0;
    double Hi = 0;
    bool Empty = true;
    void Add(double v) {
        if (Empty || v < Lo) Lo = v;
        if (Empty || v > Hi) Hi = v;
        Empty = false;
    }
    void Add(const TBounds& b) {
        if (!b.Empty) Add(b.Lo), Add(b.Hi);
    }
};

// The plottable of an X-Y series: segments from each point to the next with an arrowhead at the
// end, all drawn in one pass.
class TArrowSeries : public QCPAbstractPlottable {
    Q_OBJECT

public:
    TArrowSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);

    void AddArrow(const TArrow& arrow);
    void Clear();
    const std::vector<TArrow>& Arrows() const { return arrows_; }
    // Over start and end points.
    const TBounds& Keys() const { return keys_; }
    const TBounds& Values() const { return values_; }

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
    std::vector<TArrow> arrows_;
    TBounds keys_;
    TBounds values_;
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
