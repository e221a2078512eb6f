#pragma once

#include <cstdint>
#include <string>

#include "timed_frame.h"

namespace korvex::capture {

// Writes a capture in either format into a text buffer that the caller flushes as it likes.
class CaptureWriter {
public:
    // startUs: the capture's start, normally its first frame's time (microseconds since the epoch).
    CaptureWriter(Format format, int64_t startUs);

    void Begin(std::string& out) const;
    void Append(std::string& out, const CAN_msg& frame, int64_t timeUs) const;
    void End(std::string& out) const;

private:
    Format format_;
    int64_t startUs_;
};

}  // namespace korvex::capture
