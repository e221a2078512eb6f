#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "rx_series.h"

// Which series take a received frame: built once per change of the chart pages from the series'
// sides, looked up once per frame by the frame's identifier and format.
class TRxFeedIndex {
public:
    struct TTarget {
        int Chart = 0;   // the chart's number in the caller's list
        int Series = 0;  // the series' number on its chart
        bool XSide = false;
    };

    void Clear() { targets_.clear(); }
    // Targets of one key keep the order they were added in. A side that matches no frame is
    // left out.
    void Add(const TSideMatch& side, TTarget target);
    // nullptr when no series takes the frame.
    const std::vector<TTarget>* Find(TFrameKey key) const;

private:
    std::unordered_map<uint64_t, std::vector<TTarget>> targets_;
};
