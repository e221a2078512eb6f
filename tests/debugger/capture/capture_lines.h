/*
 * Shared data and checks for the capture tests. SampleLines gives seven frames covering both
 * identifier formats at 0 and at their maximum, data and remote frames, and 0, 1 and 8 data bytes.
 * ExpectSameLines compares a run of a log's lines against such frames byte by byte.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cstring>
#include <vector>

#include "frame_log.h"

// Lines of every kind the log holds: both formats, data and remote, 0 and 8 bytes,
// identifiers at their limits, reception times with odd microseconds.
inline std::vector<TRxLine> SampleLines() {
    // Remote frames take their length from remoteLen and carry no data bytes; data frames take it
    // from the bytes given.
    const auto line = [](int64_t us, uint32_t id, uint8_t fmt, uint8_t typ,
                         std::vector<uint8_t> data, uint8_t remoteLen = 0) {
        TRxLine l{};
        l.Msg.ID = id;
        l.Msg.Fmt = fmt;
        l.Msg.Typ = typ;
        l.Msg.Len = typ != 0 ? remoteLen : static_cast<uint8_t>(data.size());
        std::copy(data.begin(), data.end(), l.Msg.Data);
        l.TimeUs = us;
        return l;
    };
    // The start, 1765620000.123457 s in microseconds; the later lines add from 1 µs up to an hour.
    const int64_t t = 1765620000123457;
    return {line(t, 0x000, 0, 0, {}),
            line(t + 1, 0x7FF, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}),
            line(t + 100000, 0x00000000, 1, 0, {}),
            line(t + 200000, 0x1FFFFFFF, 1, 0, {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8}),
            line(t + 1000000, 0x123, 0, 1, {}, 0),
            line(t + 1999999, 0x18FF50E5, 1, 1, {}, 8),
            line(t + 3600000000, 0x321, 0, 0, {0xAA})};
}

inline void ExpectSameLines(const TFrameLog& log, qsizetype first,
                            const std::vector<TRxLine>& lines) {
    // ASSERT_GE returns from this function on failure, so a log that is too short stops before
    // Line is asked for an index past its end.
    ASSERT_GE(log.Count(), first + static_cast<qsizetype>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const TRxLine& got = log.Line(first + static_cast<qsizetype>(i));
        // memcmp compares the whole TRxLine, unused data bytes and padding included, so lines
        // built with {} start with every byte zero.
        EXPECT_EQ(0, std::memcmp(&got, &lines[i], sizeof got))
            << "line " << i << ": " << FormatRxLine(got).toStdString() << " / "
            << FormatRxLine(lines[i]).toStdString();
    }
}
