#include "fast_line_series.h"

#include <algorithm>
#include <cmath>

TFastLineSeries::TFastLineSeries(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis) {
    setLineStyle(QCPGraph::lsLine);
    setAdaptiveSampling(true);
}

void TFastLineSeries::Append(double value) {
    const qsizetype n = dataCount();
    addData(static_cast<double>(n), value);
    const size_t block = static_cast<size_t>(n / kBlock);
    if (block == blocks_.size()) {
        blocks_.emplace_back(value, value);
        return;
    }
    auto& [lo, hi] = blocks_[block];
    lo = std::min(lo, value);
    hi = std::max(hi, value);
}

void TFastLineSeries::ClearPoints() {
    data()->clear();
    blocks_.clear();
    blocks_.shrink_to_fit();
}

std::pair<double, double> TFastLineSeries::MinMax(qsizetype from, qsizetype to) const {
    const auto points = mDataContainer->constBegin();
    double lo = points[from].value;
    double hi = lo;
    const auto scan = [&](qsizetype a, qsizetype b) {
        for (qsizetype i = a; i < b; ++i) {
            lo = std::min(lo, points[i].value);
            hi = std::max(hi, points[i].value);
        }
    };
    const qsizetype firstWhole = (from + kBlock - 1) / kBlock;
    const qsizetype endWhole = to / kBlock;
    if (firstWhole >= endWhole) {
        scan(from, to);
        return {lo, hi};
    }
    scan(from, firstWhole * kBlock);
    for (qsizetype b = firstWhole; b < endWhole; ++b) {
        lo = std::min(lo, blocks_[static_cast<size_t>(b)].first);
        hi = std::max(hi, blocks_[static_cast<size_t>(b)].second);
    }
    scan(endWhole * kBlock, to);
    return {lo, hi};
}

void TFastLineSeries::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                           const QCPGraphDataContainer::const_iterator& begin,
                                           const QCPGraphDataContainer::const_iterator& end) const {
    QCPAxis* keyAxis = mKeyAxis.data();
    const auto first = mDataContainer->constBegin();
    const qsizetype from = begin - first;
    const qsizetype to = end - first;
    const qsizetype count = to - from;
    if (!keyAxis || count <= 0) return QCPGraph::getOptimizedLineData(lineData, begin, end);
    const double span =
        std::abs(keyAxis->coordToPixel((end - 1)->key) - keyAxis->coordToPixel(begin->key));
    const qsizetype columns = std::max<qsizetype>(1, static_cast<qsizetype>(span));
    // Few points per pixel: the graph's own thinning is cheap enough and keeps every bend.
    if (count < columns * 16) return QCPGraph::getOptimizedLineData(lineData, begin, end);
    lineData->clear();
    lineData->reserve(static_cast<int>(2 * columns + 2));
    lineData->append(*begin);
    for (qsizetype c = 0; c < columns; ++c) {
        const qsizetype a = from + count * c / columns;
        const qsizetype b = from + count * (c + 1) / columns;
        if (a >= b) continue;
        const auto [lo, hi] = MinMax(a, b);
        const double key = first[a].key;
        lineData->append(QCPGraphData(key, lo));
        if (hi != lo) lineData->append(QCPGraphData(key, hi));
    }
    lineData->append(*(end - 1));
}
