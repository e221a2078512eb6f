#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "timed_frame.h"

// PEAK's TRC trace. Written as version 2.1 as PEAK's own tools write it: the start as days since
// 1899-12-30 with the day's fraction (local time), then one line per frame with its number, its
// milliseconds since the start, its type (DT data, RR remote), bus, identifier (4 hex digits
// standard, 8 extended), Rx or Tx, a reserved "-", the length and the data:
//       1         0.457 DT  1     0300 Rx -  2    11 22
// Read: versions 1.0 to 1.3 (fixed columns) and 2.x (columns named by "$COLUMNS").
namespace korvex::capture {

// The start line's value for a time in microseconds since the epoch: days since 1899-12-30,
// local time, with ten decimals ("46004.2654282060").
std::string FormatTrcStartTime(int64_t epochUs);
// That value back to microseconds since the epoch, to 10 µs (ten decimals resolve 8.64 µs).
std::optional<int64_t> ParseTrcStartTime(std::string_view text);

// The header for a capture that starts at startUs; frame offsets count from its millisecond,
// TrcStartUs(startUs), so the start and the offsets read back give the exact times.
int64_t TrcStartUs(int64_t startUs);
void AppendTrcHeader(std::string& out, int64_t startUs);
// One frame line; number counts the file's frames from 1. Identifiers masked to their format's
// width, lengths to 8.
void AppendTrcFrame(std::string& out, const CAN_msg& frame, int64_t number, int64_t offsetUs,
                    bool tx);
// A comment line, ";   " and the text with its line breaks as blanks; readers skip it.
void AppendTrcComment(std::string& out, std::string_view text);

// Reads the lines of one TRC file in order, keeping the header's version, columns and start.
class TrcParser {
public:
    enum class Result {
        kFrame,  // out holds a frame: the start plus its offset, or the offset alone without one
        kOther,  // a header or comment line, or an event that is not a frame (bus status)
        kBad,    // not understood, or a frame the log cannot take (CAN FD, error frame)
    };

    Result Parse(std::string_view line, TimedFrame* out, LineError* error = nullptr);

private:
    int Column(char letter) const;

    // One letter a column in line order, as "$COLUMNS" names them; version 1.0 until a header
    // says otherwise.
    std::string columns_ = "NOILD";
    bool headerDone_ = false;  // header lines count only before the first frame line
    bool haveStart_ = false;   // "$STARTTIME" seen; the "Start time:" comment only stands in
    int64_t startUs_ = 0;
};

}  // namespace korvex::capture
