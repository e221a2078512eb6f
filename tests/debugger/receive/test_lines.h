#pragma once

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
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

// A frame with the given data bytes, Len their count; remote frames carry none.
inline CAN_msg TestFrame(uint32_t id, uint8_t fmt, std::initializer_list<uint8_t> data,
                         uint8_t typ = 0) {
    CAN_msg msg{};
    msg.ID = id;
    msg.Fmt = fmt;
    msg.Typ = typ;
    msg.Len = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), msg.Data);
    return msg;
}

// Any record the adapter could deliver: IDs of any width, Len and Fmt out of range too.
inline CAN_msg RandomFrame(QRandomGenerator& random) {
    CAN_msg msg{};
    msg.ID = random.generate() >> random.bounded(32);
    for (uint8_t& byte : msg.Data) byte = static_cast<uint8_t>(random.bounded(256));
    msg.Len = static_cast<uint8_t>(random.bounded(256));
    msg.Fmt = static_cast<uint8_t>(random.bounded(3));
    msg.Typ = static_cast<uint8_t>(random.bounded(2));
    return msg;
}
