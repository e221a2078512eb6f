#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

#include "rx_line.h"

// Line i of a test log: an ID, data and time that tell the lines apart.
inline TRxLine NumberedLine(uint32_t i) {
    CAN_msg msg{};
    msg.ID = i;
    for (int b = 0; b < 8; ++b) msg.Data[b] = static_cast<uint8_t>(i >> (b % 4 * 8));
    msg.Len = 8;
    msg.Fmt = i % 2;
    msg.Typ = i % 3 == 0 ? 1 : 0;
    return TRxLine{msg, 1'700'000'000'000'000 + int64_t{i} * 1'000'000};
}

inline std::vector<TRxLine> NumberedLines(uint32_t first, uint32_t count) {
    std::vector<TRxLine> lines;
    for (uint32_t i = first; i < first + count; ++i) lines.push_back(NumberedLine(i));
    return lines;
}

// The clipboard text of lines first .. first + count - 1 of the numbered log.
inline QString NumberedText(uint32_t first, uint32_t count) {
    QStringList lines;
    for (uint32_t i = first; i < first + count; ++i) lines << FormatRxLine(NumberedLine(i));
    return lines.join(QLatin1Char('\n'));
}
