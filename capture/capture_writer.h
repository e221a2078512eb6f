#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "blf.h"
#include "timed_frame.h"

namespace korvex::capture {

// What a capture file cannot hold of a record: every format keeps an identifier of its format's
// width and at most 8 data bytes, so the writer masks the rest away.
struct FrameFit {
    bool standardIdCut = false;  // a standard identifier above 0x7FF, written as its low 11 bits
    bool extendedIdCut = false;  // an extended one above 0x1FFFFFFF, written as its low 29 bits
    bool lengthCut = false;      // Len above 8, written as 8

    bool Changed() const { return standardIdCut || extendedIdCut || lengthCut; }
};
FrameFit FitOf(const CAN_msg& frame);

// Writes a capture in any of the formats into a buffer that the caller flushes as it likes. A BLF
// file's header is only complete at the end: the caller writes FinalHeader() over its start.
class CaptureWriter {
public:
    // startUs: the capture's start, normally its first frame's time (microseconds since the epoch).
    // markDirection: every candump line says " R" or " T" as candump -x writes it, for captures
    // holding frames the host sent; without it candump lines stay as candump -l writes them.
    // ASC lines always say Rx or Tx.
    CaptureWriter(Format format, int64_t startUs, bool markDirection = false);

    void Begin(std::string& out);
    // tx: the host sent the frame. Not const: TRC numbers its frames, BLF fills containers.
    void Append(std::string& out, const CAN_msg& frame, int64_t timeUs, bool tx = false);
    // A line of text between the frames where the format has comments (ASC, TRC); nothing in a
    // candump log, whose readers take every line for a frame.
    void Comment(std::string& out, std::string_view text) const;
    void End(std::string& out);
    // The bytes that replace the file's first ones after End; empty for the text formats.
    std::string FinalHeader() const;

private:
    Format format_;
    int64_t startUs_;
    bool markDirection_;
    int64_t frames_ = 0;
    std::optional<BlfWriter> blf_;
};

}  // namespace korvex::capture
