#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>

// Running lower and upper bounds of a set of numbers. A NaN is no number: a line keeps one where
// it breaks, and it bounds nothing.
struct TBounds {
    double Lo = 0;
    double Hi = 0;
    bool Empty = true;
    void Add(double v) {
        if (std::isnan(v)) return;
        if (Empty || v < Lo) Lo = v;
        if (Empty || v > Hi) Hi = v;
        Empty = false;
    }
    void Add(const TBounds& b) {
        if (!b.Empty) Add(b.Lo), Add(b.Hi);
    }
};

// The lowest and highest value of any stretch of a series that grows at its end and may lose its
// oldest values, found in time that does not depend on the series' length: the values are kept
// elsewhere, numbered 0, 1, 2, ... since the last Clear; this keeps the bounds of aligned blocks
// of 64, 1024, 16384, ... of them, and the key of each block's first value. About 0.54 bytes per
// value.
class TExtremes {
public:
    // Block sizes, smallest first; each is a whole multiple of the one before.
    static constexpr std::array<uint64_t, 6> kBlock = {64,        1024,      16384,
                                                       1u << 18u, 1u << 22u, 1u << 26u};

    // key: where the value stands on the line (a sample number or a time), not below the key
    // before it.
    void Append(double value, double key = 0);
    // The values numbered below first are gone.
    void DropBefore(uint64_t first);
    void Clear();

    uint64_t First() const { return first_; }
    uint64_t End() const { return end_; }

    // Bounds of the values [from, to), First() <= from <= to <= End(); value(i) reads value i.
    // Reads at most about 400 values and block bounds; none between block boundaries.
    template <typename Value>
    TBounds Over(uint64_t from, uint64_t to, const Value& value) const;
    // Bounds of every value kept; kept up to date as values arrive, worked out again after a drop.
    template <typename Value>
    TBounds All(const Value& value) const;

    // The largest block size not above n, or 1 when n is below the smallest block: stretches that
    // start and end on multiples of it cost Over the fewest reads.
    static uint64_t AlignmentFor(uint64_t n);

    // Whether KeyAt knows value i's key: i is kept and starts a block.
    bool HasKeyAt(uint64_t i) const { return i >= first_ && i < end_ && i % kBlock[0] == 0; }
    // The key value i was appended with, HasKeyAt(i). Read from the coarsest level whose block i
    // starts, so that a drawing reading the keys of evenly spaced block edges reads a short table
    // rather than points spread over the whole series.
    double KeyAt(uint64_t i) const;

private:
    struct TBlock {
        TBounds Bounds;
        double FirstKey = 0;  // the key of the block's first value
    };
    struct TLevel {
        std::deque<TBlock> Blocks;
        uint64_t FirstBlock = 0;  // the number of Blocks.front()
    };
    std::array<TLevel, kBlock.size()> levels_;
    uint64_t first_ = 0;
    uint64_t end_ = 0;
    mutable TBounds all_;
    mutable bool allValid_ = true;
};

template <typename Value>
TBounds TExtremes::Over(uint64_t from, uint64_t to, const Value& value) const {
    TBounds b;
    if (from >= to) return b;
    // From the values upwards: at each level the ragged ends are read at that level's grain,
    // the whole blocks between them at the next level. Blocks that start before first_ are never
    // read, so values already dropped do not count.
    uint64_t a = from;
    uint64_t z = to;
    uint64_t grain = 1;
    for (size_t level = 0; level <= kBlock.size(); ++level) {
        const auto read = [&](uint64_t i) -> TBounds {
            if (grain == 1) {
                TBounds one;
                one.Add(value(i));
                return one;
            }
            const TLevel& below = levels_[level - 1];
            return below.Blocks[static_cast<size_t>(i - below.FirstBlock)].Bounds;
        };
        const auto scan = [&](uint64_t lo, uint64_t hi) {
            for (uint64_t i = lo / grain; i < hi / grain; ++i) b.Add(read(i));
        };
        if (level == kBlock.size()) {
            scan(a, z);
            break;
        }
        const uint64_t size = kBlock[level];
        const uint64_t up = (a + size - 1) / size * size;
        const uint64_t down = z / size * size;
        if (up >= down) {
            scan(a, z);
            break;
        }
        scan(a, up);
        scan(down, z);
        a = up;
        z = down;
        grain = size;
    }
    return b;
}

template <typename Value>
TBounds TExtremes::All(const Value& value) const {
    if (!allValid_) {
        all_ = Over(first_, end_, value);
        allValid_ = true;
    }
    return all_;
}
