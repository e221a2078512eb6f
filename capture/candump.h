#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "timed_frame.h"

// The candump log notation: "(1699999999.123456) can0 123#11223344". Three identifier digits
// make a standard frame, eight an extended one; "123#R" or "123#R4" is a remote frame. candump -x
// adds " R" or " T" after the frame: received, or sent by the host that recorded.
namespace korvex::capture {

// The frame, its time and direction (received unless marked " T"), or nullopt with the reason in
// error (when given). An identifier with
// the error flag (0x20000000, as candump writes bus errors) is an error frame, not a frame.
std::optional<TimedFrame> ParseCandumpLine(std::string_view line, LineError* error = nullptr);

// One line without its newline, as candump -l writes it: identifiers masked to their format's
// width, upper-case hex, Len above 8 written as 8; with a direction mark as candump -l -x.
std::string FormatCandumpLine(const CAN_msg& frame, int64_t timestampUs,
                              std::string_view interface = "can0",
                              DirectionMark mark = DirectionMark::kNone);
// The same line appended to out, newline included.
void AppendCandumpLine(std::string& out, const CAN_msg& frame, int64_t timestampUs,
                       std::string_view interface = "can0",
                       DirectionMark mark = DirectionMark::kNone);

}  // namespace korvex::capture
