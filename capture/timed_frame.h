#pragma once

#include <cstdint>

#include "can_msg.h"

namespace korvex::capture {

struct TimedFrame {
    int64_t timestampUs = 0;  // microseconds since the Unix epoch, or since the capture's start
    CAN_msg frame{};
};

// The capture file formats: candump's log and Vector's ASC.
enum class Format { kCandump, kAsc };

}  // namespace korvex::capture
