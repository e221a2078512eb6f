#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "traffic.h"

namespace korvex::sim {

// The receiving end of a serial line: bytes the host wrote are handed on no faster than the line
// carries them, 10 bits a byte (8N1). The host's bytes are taken as soon as they can be read and
// queued behind the bytes still on the line; each comes out when its last bit has arrived. Told
// the time instead of reading a clock, so tests can step it.
class LinePacer {
public:
    // Off hands the bytes on as soon as they are taken.
    void SetPacing(bool on) { pacing_ = on; }
    // The host's bytes, read at now, sent at baud.
    void Take(TimePoint now, uint32_t baud, const uint8_t* bytes, size_t length);
    // The next byte whose last bit has arrived by now, with the time it arrived and the rate it
    // was sent at; false when there is none yet.
    bool Next(TimePoint now, uint8_t* byte, TimePoint* arrived, uint32_t* baud);
    // When the next byte arrives; nullopt when none is on the line.
    std::optional<TimePoint> NextDue() const;
    // Bytes on the line, not yet handed on.
    size_t Queued() const { return bytes_.size(); }

private:
    // A run of bytes sent back to back from start on.
    struct Run {
        TimePoint start;
        uint32_t baud;
        double byteNs;
        size_t count;
        size_t done = 0;
        TimePoint Arrival(size_t index) const;
    };

    bool pacing_ = true;
    std::deque<uint8_t> bytes_;
    std::deque<Run> runs_;
    // When the line is free again: the last bit of the last byte taken.
    TimePoint lineFree_{};
};

}  // namespace korvex::sim
