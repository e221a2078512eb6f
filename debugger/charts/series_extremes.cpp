#include "series_extremes.h"

#include <algorithm>

void TExtremes::Append(double value, double key) {
    const uint64_t n = end_++;
    for (size_t level = 0; level < kBlock.size(); ++level) {
        TLevel& l = levels_[level];
        const uint64_t block = n / kBlock[level];
        if (l.Blocks.empty()) l.FirstBlock = block;
        if (block == l.FirstBlock + l.Blocks.size()) l.Blocks.push_back({{}, key});
        l.Blocks.back().Bounds.Add(value);
    }
    if (allValid_) all_.Add(value);
}

double TExtremes::KeyAt(uint64_t i) const {
    size_t level = 0;
    while (level + 1 < kBlock.size() && i % kBlock[level + 1] == 0) ++level;
    const TLevel& l = levels_[level];
    return l.Blocks[static_cast<size_t>(i / kBlock[level] - l.FirstBlock)].FirstKey;
}

void TExtremes::DropBefore(uint64_t first) {
    if (first <= first_) return;
    first_ = std::min(first, end_);
    for (size_t level = 0; level < kBlock.size(); ++level) {
        TLevel& l = levels_[level];
        // Blocks that still hold a kept value stay; Over never reads the ones partly dropped.
        while (!l.Blocks.empty() && (l.FirstBlock + 1) * kBlock[level] <= first_) {
            l.Blocks.pop_front();
            ++l.FirstBlock;
        }
    }
    allValid_ = false;
}

void TExtremes::Clear() { *this = TExtremes(); }

uint64_t TExtremes::AlignmentFor(uint64_t n) {
    uint64_t grain = 1;
    for (uint64_t size : kBlock)
        if (size <= n) grain = size;
    return grain;
}
