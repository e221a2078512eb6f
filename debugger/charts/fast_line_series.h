#pragma once

#include <qcustomplot.h>

#include <utility>
#include <vector>

// The line of a Y-T series: points keyed by their sample number 0, 1, 2, ... Keeps the lowest and
// highest value of every block of points as they arrive, so that a drawing of millions of points
// takes each pixel column's extremes from the blocks instead of scanning every point.
class TFastLineSeries : public QCPGraph {
    Q_OBJECT

public:
    static constexpr qsizetype kBlock = 256;

    TFastLineSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Appends a value at the next sample number.
    void Append(double value);
    void ClearPoints();

    // Lowest and highest value of the points [from, to); to > from.
    std::pair<double, double> MinMax(qsizetype from, qsizetype to) const;

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                              const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;

private:
    std::vector<std::pair<double, double>> blocks_;
};
