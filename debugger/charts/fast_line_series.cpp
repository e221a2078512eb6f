#include "fast_line_series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

TFastLineSeries::TFastLineSeries(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis) {
    setLineStyle(QCPGraph::lsLine);
    setAdaptiveSampling(true);
    // The room of dropped points is given back by Trim, on a schedule of this series' own.
    data()->setAutoSqueeze(false);
    // Spread evenly over [0, 1) however many series there are (the golden ratio's fraction).
    static uint64_t made = 0;
    compactionPhase_ = std::fmod(static_cast<double>(made++) * 0.6180339887498949, 1.0);
}

const QCPGraphData& TFastLineSeries::PointAt(uint64_t i) const {
    return mDataContainer->constBegin()[static_cast<qsizetype>(i - extremes_.First())];
}

void TFastLineSeries::Append(double value) { AppendAt(static_cast<double>(nextSample_++), value); }

void TFastLineSeries::AppendAt(double key, double value) {
    if (std::exchange(breakPending_, false) && dataCount() > 0) {
        const double before = PointAt(extremes_.End() - 1).key;
        addData(before, std::numeric_limits<double>::quiet_NaN());
        extremes_.Append(std::numeric_limits<double>::quiet_NaN(), before);
        breaks_.push_back(extremes_.End() - 1);
    }
    addData(key, value);
    extremes_.Append(value, key);
    Trim();
}

void TFastLineSeries::BreakLine() { breakPending_ = dataCount() > 0; }

void TFastLineSeries::Trim() {
    if (limit_ <= 0 || dataCount() <= limit_) return;
    const qsizetype held = dataCount();
    const uint64_t first = extremes_.End() - static_cast<uint64_t>(limit_);
    data()->removeBefore(PointAt(first).key);
    // Points sharing the first kept key all stay (times can repeat); the numbering follows the
    // points the line holds. A break shares the key of the point before it, so it never leads.
    extremes_.DropBefore(extremes_.End() - static_cast<uint64_t>(dataCount()));
    while (!breaks_.empty() && breaks_.front() < extremes_.First()) breaks_.pop_front();
    // Dropped points stay in front of the kept ones until the kept ones move up over them, a copy
    // of all of them. Once a quarter of the limit has gone: the copy costs a few bytes a point,
    // the room held stays within 1.25 times the limit. Each series starts at its own phase, so
    // that series fed the same frames do not all copy in the same frame.
    dropped_ += held - dataCount();
    if (dropped_ >= CompactionInterval()) {
        data()->squeeze(true, false);
        dropped_ = 0;
    }
}

qsizetype TFastLineSeries::CompactionInterval() const { return std::max<qsizetype>(1, limit_ / 4); }

void TFastLineSeries::ResetCompaction() {
    dropped_ = static_cast<qsizetype>(compactionPhase_ * static_cast<double>(CompactionInterval()));
}

void TFastLineSeries::ClearPoints() {
    data()->clear();
    data()->squeeze();
    extremes_.Clear();
    ResetCompaction();
    nextSample_ = 0;
    breaks_.clear();
    breakPending_ = false;
}

std::vector<QCPGraphData> TFastLineSeries::Points() const {
    std::vector<QCPGraphData> points;
    points.reserve(static_cast<size_t>(dataCount()) - breaks_.size());
    for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it)
        if (!std::isnan(it->value)) points.push_back(*it);
    return points;
}

QVector<QCPGraphData> TFastLineSeries::DrawnLine() const {
    QVector<QCPGraphData> line;
    QCPGraphDataContainer::const_iterator begin;
    QCPGraphDataContainer::const_iterator end;
    getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
    getOptimizedLineData(&line, begin, end);
    return line;
}

void TFastLineSeries::SetPointLimit(qsizetype limit) {
    limit_ = std::max<qsizetype>(0, limit);
    ResetCompaction();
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
    lineData->clear();
    if (end - begin <= 0) return;
    // Each stretch between breaks on its own, so that no thinning merges a break away; the NaN
    // between them makes the gap.
    const uint64_t from =
        extremes_.First() + static_cast<uint64_t>(begin - mDataContainer->constBegin());
    const uint64_t to = from + static_cast<uint64_t>(end - begin);
    auto stretch = begin;
    for (auto at = std::lower_bound(breaks_.begin(), breaks_.end(), from);
         at != breaks_.end() && *at < to; ++at) {
        const auto marker = begin + static_cast<qsizetype>(*at - from);
        AppendStretch(lineData, stretch, marker);
        lineData->append(*marker);
        stretch = marker + 1;
    }
    AppendStretch(lineData, stretch, end);
}

void TFastLineSeries::AppendStretch(QVector<QCPGraphData>* lineData,
                                    const QCPGraphDataContainer::const_iterator& begin,
                                    const QCPGraphDataContainer::const_iterator& end) const {
    const qsizetype count = end - begin;
    if (count <= 0) return;
    QCPAxis* keyAxis = mKeyAxis.data();
    const auto own = [&] {
        QVector<QCPGraphData> part;
        QCPGraph::getOptimizedLineData(&part, begin, end);
        lineData->append(part);
    };
    if (!keyAxis) return own();
    const double span =
        std::abs(keyAxis->coordToPixel((end - 1)->key) - keyAxis->coordToPixel(begin->key));
    const qsizetype columns = std::max<qsizetype>(1, static_cast<qsizetype>(span));
    // Few points per pixel: the graph's own thinning is cheap enough and keeps every bend.
    if (count < columns * 16) return own();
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
    lineData->reserve(lineData->size() + 2 * columns + 2);
    lineData->append(*begin);
    for (qsizetype c = 0; c < columns; ++c) {
        const uint64_t a = edge(c);
        const uint64_t b = edge(c + 1);
        if (a >= b) continue;
        const TBounds bounds = MinMax(a, b);
        // Column edges on block boundaries take their key from the blocks: reading it from the
        // point would cost a memory miss per column once the points far outgrow the caches.
        const double key = extremes_.HasKeyAt(a) ? extremes_.KeyAt(a) : PointAt(a).key;
        lineData->append(QCPGraphData(key, bounds.Lo));
        if (bounds.Hi != bounds.Lo) lineData->append(QCPGraphData(key, bounds.Hi));
    }
    lineData->append(*(end - 1));
}
