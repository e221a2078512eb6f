#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "can_msg.h"
#include "timed_frame.h"

// Bus traffic the emulated adapter reports to the host. Every source is told the time instead of
// reading a clock, so tests can step it.
namespace korvex::sim {

using capture::TimedFrame;
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

class TrafficSource {
public:
    virtual ~TrafficSource() = default;

    // Appends up to maxFrames frames that are due at or before now, oldest first; returns how
    // many it appended.
    virtual size_t Poll(TimePoint now, size_t maxFrames, std::vector<CAN_msg>& out) = 0;
    // Passes over everything due at or before now without producing it, as when the line is
    // unusable: values and sequence numbers move on as if the frames had been sent.
    virtual void SkipTo(TimePoint now) = 0;
    // When the next frame is due; nullopt once the source has nothing more to send.
    virtual std::optional<TimePoint> NextDue() const = 0;
    // A source with no timing of its own: its next frame is always due.
    virtual bool FlatOut() const { return false; }
};

// A few signals worth charting, changing smoothly:
//   0x100      standard, 100 Hz: u16 engine speed (rpm) in bytes 0-1, s16 temperature (0.1 degC)
//                                in bytes 2-3, little-endian
//   0x18FF50E5 extended,  20 Hz: float sine (amplitude 100, period 5 s) in bytes 0-3
//   0x200      standard,  10 Hz: u32 counter in bytes 0-3
//   0x300      standard, remote frame every 2 s
class DemoSource : public TrafficSource {
public:
    static constexpr uint32_t kEngineId = 0x100;
    static constexpr uint32_t kSineId = 0x18FF50E5;
    static constexpr uint32_t kCounterId = 0x200;
    static constexpr uint32_t kRemoteId = 0x300;

    explicit DemoSource(TimePoint start);

    size_t Poll(TimePoint now, size_t maxFrames, std::vector<CAN_msg>& out) override;
    void SkipTo(TimePoint now) override;
    std::optional<TimePoint> NextDue() const override;

    // The values carried by a frame due this long after the start.
    static uint16_t EngineSpeed(double seconds);
    static int16_t Temperature(double seconds);
    static float Sine(double seconds);

private:
    struct Stream {
        uint32_t id;
        std::chrono::nanoseconds period;
        uint64_t index;  // of the next frame
    };

    TimePoint DueOf(const Stream& s) const { return start_ + s.period * s.index; }
    CAN_msg Make(const Stream& s) const;

    TimePoint start_;
    std::vector<Stream> streams_;
};

// A fixed frame (standard 0x123, 8 bytes) carrying a 64-bit little-endian sequence number from 0,
// so that a receiver can count what it lost. Spread over ids > 1 standard IDs, frame n has ID
// n mod ids instead.
class LoadSource : public TrafficSource {
public:
    static constexpr uint32_t kId = 0x123;

    // rate in frames/s, 0 = flat out; count 0 = no end.
    LoadSource(TimePoint start, double rate, uint64_t count, uint32_t ids = 1);

    size_t Poll(TimePoint now, size_t maxFrames, std::vector<CAN_msg>& out) override;
    void SkipTo(TimePoint now) override;
    std::optional<TimePoint> NextDue() const override;
    bool FlatOut() const override { return rate_ <= 0; }

    uint64_t NextSequence() const { return next_; }
    static CAN_msg Make(uint64_t sequence, uint32_t ids = 1);

private:
    TimePoint DueOf(uint64_t sequence) const;
    bool Done() const { return count_ != 0 && next_ >= count_; }

    TimePoint start_;
    double rate_;
    uint64_t count_;
    uint32_t ids_;
    uint64_t next_ = 0;
};

// Plays recorded frames with the spacing of their timestamps (first frame at the start). When
// looping, the next round begins one mean spacing after the last frame.
class ReplaySource : public TrafficSource {
public:
    ReplaySource(TimePoint start, std::vector<TimedFrame> frames, bool loop);

    size_t Poll(TimePoint now, size_t maxFrames, std::vector<CAN_msg>& out) override;
    void SkipTo(TimePoint now) override;
    std::optional<TimePoint> NextDue() const override;

private:
    void Advance();

    TimePoint start_;
    bool loop_;
    std::vector<CAN_msg> frames_;
    // Offset of each frame from the first; never decreasing, so a log out of order plays the
    // late lines at once rather than waiting for time to run backwards.
    std::vector<std::chrono::microseconds> offsets_;
    std::chrono::microseconds round_{0};
    size_t next_ = 0;
    uint64_t rounds_ = 0;
};

}  // namespace korvex::sim
