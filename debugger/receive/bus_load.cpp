#include "bus_load.h"

#include <algorithm>

namespace {

// SOF through the CRC, the part that is stuffed, as bits one per byte: at most 39 bits up to the
// data (extended), 64 of data and 15 of CRC.
struct TStuffedBits {
    std::array<uint8_t, 39 + 64 + 15> Bits{};
    int Count = 0;

    void Add(uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            Bits[static_cast<std::size_t>(Count++)] = (value >> i) & 1;
    }
};

int StuffBits(std::span<const uint8_t> bits) {
    int stuffed = 0;
    int run = 0;
    uint8_t last = 2;
    for (uint8_t bit : bits) {
        run = bit == last ? run + 1 : 1;
        last = bit;
        if (run == 5) {
            // The stuff bit is the other value and starts the next run.
            ++stuffed;
            last = static_cast<uint8_t>(bit ^ 1);
            run = 1;
        }
    }
    return stuffed;
}

}  // namespace

uint16_t CanCrc15(std::span<const uint8_t> bits) {
    uint16_t crc = 0;
    for (uint8_t bit : bits) {
        const bool next = ((crc >> 14) & 1) != (bit & 1);
        crc = static_cast<uint16_t>((crc << 1) & 0x7FFF);
        if (next) crc ^= 0x4599;
    }
    return crc;
}

TCanFrameBits CanFrameBits(const CAN_msg& msg) {
    const bool extended = msg.Fmt != 0;
    const bool remote = msg.Typ != 0;
    const int length = std::min<int>(msg.Len, 8);
    const int dataBytes = remote ? 0 : length;

    TStuffedBits frame;
    frame.Add(0, 1);  // SOF
    if (extended) {
        const uint32_t id = msg.ID & 0x1FFFFFFF;
        frame.Add(id >> 18, 11);
        frame.Add(1, 1);  // SRR
        frame.Add(1, 1);  // IDE
        frame.Add(id & 0x3FFFF, 18);
        frame.Add(remote ? 1 : 0, 1);  // RTR
        frame.Add(0, 2);               // r1, r0
    } else {
        frame.Add(msg.ID & 0x7FF, 11);
        frame.Add(remote ? 1 : 0, 1);  // RTR
        frame.Add(0, 2);               // IDE, r0
    }
    frame.Add(static_cast<uint32_t>(length), 4);
    for (int i = 0; i < dataBytes; ++i) frame.Add(msg.Data[i], 8);
    const std::span<const uint8_t> covered(frame.Bits.data(),
                                           static_cast<std::size_t>(frame.Count));
    frame.Add(CanCrc15(covered), 15);

    // CRC delimiter, ACK slot and delimiter, EOF, interframe space.
    constexpr int kTail = 1 + 1 + 1 + 7 + 3;
    const int stuffedPart = frame.Count;
    TCanFrameBits bits;
    bits.Nominal = stuffedPart + kTail;
    bits.Exact = bits.Nominal + StuffBits(std::span<const uint8_t>(
                                    frame.Bits.data(), static_cast<std::size_t>(stuffedPart)));
    // The first stuff bit needs five bits, every further one four more (its own bit starts the
    // run).
    bits.WorstCase = bits.Nominal + (stuffedPart - 1) / 4;
    return bits;
}

int64_t TBusLoadMeter::SliceOf(int64_t timeUs) {
    return timeUs >= 0 ? timeUs / kSliceUs : (timeUs + 1) / kSliceUs - 1;
}

void TBusLoadMeter::Feed(std::span<const TRxLine> block) {
    for (const TRxLine& line : block) {
        if (line.IsNote()) continue;
        const int64_t index = SliceOf(line.TimeUs);
        // Older than anything still counted: too late to count.
        if (newest_ != INT64_MIN && index <= newest_ - static_cast<int64_t>(slices_.size()))
            continue;
        newest_ = std::max(newest_, index);
        TSlice& slice =
            slices_[static_cast<std::size_t>(index % static_cast<int64_t>(slices_.size()) +
                                             static_cast<int64_t>(slices_.size())) %
                    slices_.size()];
        if (slice.Index != index) slice = TSlice{index};
        const TCanFrameBits bits = CanFrameBits(line.Msg);
        ++slice.Frames;
        slice.Nominal += bits.Nominal;
        slice.Exact += bits.Exact;
        slice.WorstCase += bits.WorstCase;
    }
}

TBusLoadMeter::TFigures TBusLoadMeter::Figures(int64_t nowUs) const {
    const int64_t current = SliceOf(nowUs);
    TFigures figures;
    int64_t nominal = 0;
    int64_t exact = 0;
    int64_t worst = 0;
    for (const TSlice& slice : slices_) {
        if (slice.Index >= current - kSlices && slice.Index < current) {
            figures.Frames += slice.Frames;
            nominal += slice.Nominal;
            exact += slice.Exact;
            worst += slice.WorstCase;
        }
    }
    if (bitRate_ > 0) {
        const double rate = bitRate_;
        figures.NominalPercent = 100.0 * static_cast<double>(nominal) / rate;
        figures.ExactPercent = 100.0 * static_cast<double>(exact) / rate;
        figures.WorstCasePercent = 100.0 * static_cast<double>(worst) / rate;
    }
    return figures;
}

void TBusLoadMeter::Clear() {
    slices_.fill(TSlice{});
    newest_ = INT64_MIN;
}
