#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "can_msg.h"

// The candump log notation: "(1699999999.123456) can0 123#11223344". Three identifier digits
// make a standard frame, eight an extended one; "123#R" or "123#R4" is a remote frame.
namespace korvex::sim {

struct TimedFrame {
    int64_t timestampUs = 0;  // microseconds since the epoch of the log
    CAN_msg frame{};
};

// The frame and its time, or nullopt with the reason in error (when given).
std::optional<TimedFrame> ParseCandumpLine(std::string_view line, std::string* error = nullptr);

std::string FormatCandumpLine(const CAN_msg& frame, int64_t timestampUs,
                              std::string_view interface = "can0");

struct CandumpFile {
    std::vector<TimedFrame> frames;
    // "line N: reason" for every line that was skipped.
    std::vector<std::string> warnings;
};

// Reads a whole log; blank lines and lines starting with '#' are skipped silently. nullopt when
// the file cannot be read.
std::optional<CandumpFile> LoadCandumpFile(const std::string& path);

}  // namespace korvex::sim
