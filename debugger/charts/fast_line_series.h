#pragma once

#include <qcustomplot.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "series_extremes.h"

// The line of a Y-T series: points numbered 0, 1, 2, ... since the last clear, keyed by that
// sample number or by a key of the caller's that never decreases (a time). Keeps the extremes of
// aligned blocks of points as they arrive, so that a drawing takes each pixel column's lowest and
// highest value from a few blocks: what one drawing costs depends on the plot's width, not on the
// number of points.
//
// A break (BreakLine) keeps the line from joining the points on either side: it is stored as a
// point with a NaN value, which QCustomPlot draws as a gap, at the key of the point before it. It
// takes no sample number, bounds nothing and is never a first or last point; Points() leaves it
// out.
class TFastLineSeries : public QCPGraph {
    Q_OBJECT

public:
    TFastLineSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Appends a value at the next sample number; beyond the limit the oldest point goes.
    void Append(double value);
    // Appends a value at the key, which is not below the newest point's.
    void AppendAt(double key, double value);
    void ClearPoints();
    // The next point starts a new stretch of line; nothing when there are no points yet.
    void BreakLine();
    // The points kept, breaks left out, in order.
    std::vector<QCPGraphData> Points() const;
    // The points a drawing of the line joins, as the plot is scaled now: those in view and the one
    // beyond either end of it; NaN where the line breaks.
    QVector<QCPGraphData> DrawnLine() const;
    // At most this many of the newest points are kept; 0 keeps all.
    void SetPointLimit(qsizetype limit);

    // Keys and values of the points kept.
    TBounds Keys() const;
    TBounds Values() const;
    // Lowest and highest value of the points numbered [from, to), all of them kept.
    TBounds MinMax(uint64_t from, uint64_t to) const;

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                              const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;

private:
    // The point numbered i, which is kept.
    const QCPGraphData& PointAt(uint64_t i) const;
    double ValueOf(uint64_t i) const { return PointAt(i).value; }
    void Trim();
    // Dropped points Trim lets stand before it moves the kept ones over them.
    qsizetype CompactionInterval() const;
    void ResetCompaction();
    // getOptimizedLineData for a stretch without a break.
    void AppendStretch(QVector<QCPGraphData>* lineData,
                       const QCPGraphDataContainer::const_iterator& begin,
                       const QCPGraphDataContainer::const_iterator& end) const;

    TExtremes extremes_;
    qsizetype limit_ = 0;
    // The sample number of the next point Append adds.
    uint64_t nextSample_ = 0;
    // The numbers of the breaks kept, ascending.
    std::deque<uint64_t> breaks_;
    bool breakPending_ = false;
    // Points dropped since the kept ones last moved up, counted from this series' phase.
    qsizetype dropped_ = 0;
    double compactionPhase_ = 0;
};
