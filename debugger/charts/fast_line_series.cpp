#include "fast_line_series.h"

#include <algorithm>
#include <cmath>

TFastLineSeries::TFastLineSeries(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis) {
    setLineStyle(QCPGraph::lsLine);
    setAdaptiveSampling(true);
}

const QCPGraphData& TFastLineSeries::PointAt(uint64_t i) const {
    return mDataContainer->constBegin()[static_cast<qsizetype>(i - extremes_.First())];
}

void TFastLineSeries::Append(double value) {
    AppendAt(static_cast<double>(extremes_.End()), value);
}

void TFastLineSeries::AppendAt(double key, double value) {
    addData(key, value);
    extremes_.Append(value);
    Trim();
}

void TFastLineSeries::Trim() {
    if (limit_ <= 0 || dataCount() <= limit_) return;
    const uint64_t first = extremes_.End() - static_cast<uint64_t>(limit_);
    data()->removeBefore(PointAt(first).key);
    // Points sharing the first kept key all stay (times can repeat); the numbering follows the
    // points the line holds.
    extremes_.DropBefore(extremes_.End() - static_cast<uint64_t>(dataCount()));
}

void TFastLineSeries::ClearPoints() {
    data()->clear();
    data()->squeeze();
    extremes_.Clear();
}

void TFastLineSeries::SetPointLimit(qsizetype limit) {
    limit_ = std::max<qsizetype>(0, limit);
    Trim();
}

TBounds TFastLineSeries::Keys() const {
    TBounds b;
    if (extremes_.End() == extremes_.First()) return b;
    b.Add(PointAt(extremes_.First()).key);
    b.Add(PointAt(extremes_.End() - 1).key);
    return b;
}

TBounds TFastLineSeries::Values() const {
    return extremes_.All([this](uint64_t i) { return ValueOf(i); });
}

TBounds TFastLineSeries::MinMax(uint64_t from, uint64_t to) const {
    return extremes_.Over(from, to, [this](uint64_t i) { return ValueOf(i); });
}

void TFastLineSeries::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                           const QCPGraphDataContainer::const_iterator& begin,
                                           const QCPGraphDataContainer::const_iterator& end) const {
    QCPAxis* keyAxis = mKeyAxis.data();
    const qsizetype count = end - begin;
    if (!keyAxis || count <= 0) return QCPGraph::getOptimizedLineData(lineData, begin, end);
    const double span =
        std::abs(keyAxis->coordToPixel((end - 1)->key) - keyAxis->coordToPixel(begin->key));
    const qsizetype columns = std::max<qsizetype>(1, static_cast<qsizetype>(span));
    // Few points per pixel: the graph's own thinning is cheap enough and keeps every bend.
    if (count < columns * 16) return QCPGraph::getOptimizedLineData(lineData, begin, end);
    const uint64_t from =
        extremes_.First() + static_cast<uint64_t>(begin - mDataContainer->constBegin());
    const auto n = static_cast<uint64_t>(count);
    // Column edges on block boundaries: each column then costs a few block reads.
    const uint64_t grain = TExtremes::AlignmentFor(n / static_cast<uint64_t>(columns));
    const auto edge = [&](qsizetype c) {
        if (c == 0) return from;
        if (c == columns) return from + n;
        return std::max(
            from,
            (from + n * static_cast<uint64_t>(c) / static_cast<uint64_t>(columns)) / grain * grain);
    };
    lineData->clear();
    lineData->reserve(static_cast<int>(2 * columns + 2));
    lineData->append(*begin);
    for (qsizetype c = 0; c < columns; ++c) {
        const uint64_t a = edge(c);
        const uint64_t b = edge(c + 1);
        if (a >= b) continue;
        const TBounds bounds = MinMax(a, b);
        const double key = PointAt(a).key;
        lineData->append(QCPGraphData(key, bounds.Lo));
        if (bounds.Hi != bounds.Lo) lineData->append(QCPGraphData(key, bounds.Hi));
    }
    lineData->append(*(end - 1));
}
