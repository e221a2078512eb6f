#pragma once

#include <cstdint>
#include <string>

#include "can_msg.h"

namespace korvex::capture {

struct TimedFrame {
    int64_t timestampUs = 0;  // microseconds since the Unix epoch, or since the capture's start
    CAN_msg frame{};
};

// The capture file formats: candump's log and Vector's ASC.
enum class Format { kCandump, kAsc };

// Why a line of a capture gives no frame for the log.
enum class BadLine {
    kFormat,      // not a line of the file's format
    kIdRange,     // an identifier beyond its format's width
    kTooLong,     // longer than any line of either format
    kCanFd,       // a CAN FD frame, which the adapter cannot carry
    kErrorFrame,  // a bus error, recorded as an event; not a frame that was sent
};
inline constexpr int kBadLineKinds = 5;

struct LineError {
    BadLine kind = BadLine::kFormat;
    std::string detail;  // in English, for the emulator's messages
};

}  // namespace korvex::capture
