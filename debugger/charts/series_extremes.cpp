#include "series_extremes.h"

#include <algorithm>

void TExtremes::Append(double value) {
    const uint64_t n = end_++;
    for (size_t level = 0; level < kBlock.size(); ++level) {
        TLevel& l = levels_[level];
        const uint64_t block = n / kBlock[level];
        if (l.Blocks.empty()) l.FirstBlock = block;
        if (block == l.FirstBlock + l.Blocks.size()) l.Blocks.emplace_back();
        l.Blocks.back().Add(value);
    }
    if (allValid_) all_.Add(value);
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
