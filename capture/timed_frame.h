#pragma once

#include <cstdint>
#include <string>

#include "can_msg.h"

namespace korvex::capture {

struct TimedFrame {
    int64_t timestampUs = 0;  // microseconds since the Unix epoch, or since the capture's start
    CAN_msg frame{};
    bool tx = false;  // sent by the recording host; received where the capture does not say
};

// How a candump line marks the direction: not at all (plain candump -l), or " R" / " T" after
// the frame as candump -l -x writes it for received and for its own sent frames.
enum class DirectionMark { kNone, kRx, kTx };

// The capture file formats: candump's log, Vector's ASC, PEAK's TRC and Vector's BLF.
enum class Format { kCandump, kAsc, kTrc, kBlf };

// Why a line of a capture gives no frame for the log.
enum class BadLine {
    kFormat,      // not a line of the file's format
    kIdRange,     // an identifier beyond its format's width
    kTooLong,     // longer than any line of either format
    kCanFd,       // a CAN FD frame, which the adapter cannot carry
    kErrorFrame,  // a bus error, recorded as an event; not a frame that was sent
    kTruncated,   // a binary file that ends inside a record; nothing after it is read
    kCorrupt,     // binary data that does not unpack; nothing after it is read
};
inline constexpr int kBadLineKinds = 7;

struct LineError {
    BadLine kind = BadLine::kFormat;
    std::string detail;  // in English, for the emulator's messages
};

}  // namespace korvex::capture
