#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "timed_frame.h"

// Vector's ASC log. Written as the common analysers write it: the start date (local time, to the
// millisecond), "base hex  timestamps absolute", then one line per frame with its seconds since
// the start, "x" after an extended identifier and "r" for a remote frame:
//    0.015991 1  18FF50E5x       Rx   d 8 11 22 33 44 55 66 77 88
namespace korvex::capture {

// "Sun Dec 13 11:47:54.123 am 2026" for a time in milliseconds since the epoch, local time.
std::string FormatAscDate(int64_t epochMs);
// The date line's text back to microseconds since the epoch; also takes the 24-hour form
// without am/pm and seconds without a fraction.
std::optional<int64_t> ParseAscDate(std::string_view text);

// The header for a capture that starts at startUs; frame offsets count from its millisecond,
// AscStartUs(startUs), so the dates and offsets read back give the exact times.
int64_t AscStartUs(int64_t startUs);
void AppendAscHeader(std::string& out, int64_t startUs);
// One frame line, offsetUs after the start, "Tx" for a frame the host sent and "Rx" otherwise.
// Identifiers masked to their format's width.
void AppendAscFrame(std::string& out, const CAN_msg& frame, int64_t offsetUs, bool tx = false);
// A comment line, "// " and the text with its line breaks as blanks; readers skip it.
void AppendAscComment(std::string& out, std::string_view text);
void AppendAscFooter(std::string& out);

// Reads the lines of one ASC file in order, keeping the header's settings (number base,
// absolute or relative times, start date).
class AscParser {
public:
    enum class Result {
        kFrame,  // out holds a frame; its time is the date plus the offset, or the offset alone;
                 // tx from its Tx or Rx
        kOther,  // a header line, a comment or an event that is not a CAN frame
        kBad,    // not understood, or a frame the log cannot take (CAN FD, error frame); error
                 // says why
    };

    Result Parse(std::string_view line, TimedFrame* out, LineError* error = nullptr);

private:
    bool hex_ = true;
    bool relative_ = false;
    int64_t startUs_ = 0;
    int64_t lastUs_ = 0;
};

}  // namespace korvex::capture
