#pragma once

#include <cstdint>
#include <vector>

#include "frame_log.h"

// Bus-like lines: a handful of standard and extended IDs, changing data, one second per 4,189.
inline TRxLine BenchLine(uint64_t i) {
    static constexpr uint32_t kIds[] = {0x123, 0x18FF50E5, 0x7DF, 0x0CF00400, 0x321, 0x1ABCD};
    CAN_msg msg{};
    msg.ID = kIds[i % 6];
    msg.Fmt = msg.ID > 0x7FF && i % 6 != 5 ? 1 : 0;
    msg.Typ = i % 50 == 0 ? 1 : 0;
    msg.Len = 8;
    for (int b = 0; b < 8; ++b)
        msg.Data[b] = static_cast<uint8_t>(i * 31 + static_cast<uint64_t>(b));
    return TRxLine{msg, 1'700'000'000'000'000 + static_cast<int64_t>(i * 1'000'000 / 4189)};
}

inline std::vector<TRxLine> BenchBlock(uint64_t first, int count) {
    std::vector<TRxLine> block;
    for (int i = 0; i < count; ++i) block.push_back(BenchLine(first + static_cast<uint64_t>(i)));
    return block;
}

// A log of the given length, filled in blocks of 5 as the drain loop would.
inline void FillLog(TFrameLog& log, int64_t lines) {
    std::vector<TRxLine> block(5);
    for (int64_t i = 0; i < lines; i += 5) {
        for (int j = 0; j < 5; ++j) block[j] = BenchLine(static_cast<uint64_t>(i + j));
        log.Append(block);
    }
}
