#include "traffic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace korvex::sim {
namespace {

using std::chrono::duration;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

double SecondsBetween(TimePoint from, TimePoint to) { return duration<double>(to - from).count(); }

void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

// ---- DemoSource

DemoSource::DemoSource(TimePoint start)
    : start_(start),
      streams_{{kEngineId, milliseconds(10), 0},
               {kSineId, milliseconds(50), 0},
               {kCounterId, milliseconds(100), 0},
               {kRemoteId, milliseconds(2000), 0}} {}

uint16_t DemoSource::EngineSpeed(double seconds) {
    // 800 to 3400 rpm and back every 20 s.
    const double phase = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * seconds / 20.0);
    return static_cast<uint16_t>(std::lround(800.0 + 2600.0 * phase));
}

int16_t DemoSource::Temperature(double seconds) {
    // -10.0 to 85.0 degC and back every 60 s, so the sign of the field is exercised.
    const double phase = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * seconds / 60.0);
    return static_cast<int16_t>(std::lround(-100.0 + 950.0 * phase));
}

float DemoSource::Sine(double seconds) {
    return static_cast<float>(100.0 * std::sin(2 * std::numbers::pi * seconds / 5.0));
}

CAN_msg DemoSource::Make(const Stream& s) const {
    CAN_msg frame{};
    frame.ID = s.id;
    const double t = SecondsBetween(start_, DueOf(s));
    switch (s.id) {
        case kEngineId:
            PutU16(frame.Data, EngineSpeed(t));
            PutU16(frame.Data + 2, static_cast<uint16_t>(Temperature(t)));
            frame.Len = 4;
            break;
        case kSineId: {
            const float value = Sine(t);
            std::memcpy(frame.Data, &value, sizeof value);
            frame.Fmt = 1;
            frame.Len = 4;
            break;
        }
        case kCounterId:
            PutU32(frame.Data, static_cast<uint32_t>(s.index));
            frame.Len = 4;
            break;
        default:
            frame.Typ = 1;
            break;
    }
    return frame;
}

size_t DemoSource::Poll(TimePoint now, size_t maxFrames, std::vector<CAN_msg>& out) {
    size_t produced = 0;
    while (produced < maxFrames) {
        Stream* earliest = nullptr;
        for (Stream& s : streams_) {
            if (DueOf(s) <= now && (earliest == nullptr || DueOf(s) < DueOf(*earliest)))
                earliest = &s;
        }
        if (earliest == nullptr) break;
        out.push_back(Make(*earliest));
        ++earliest->index;
        ++produced;
    }
    return produced;
}

void DemoSource::SkipTo(TimePoint now) {
    if (now < start_) return;
    for (Stream& s : streams_) {
        const uint64_t due = static_cast<uint64_t>((now - start_) / s.period) + 1;
        s.index = std::max(s.index, due);
    }
}

std::optional<TimePoint> DemoSource::NextDue() const {
    TimePoint next = TimePoint::max();
    for (const Stream& s : streams_) next = std::min(next, DueOf(s));
    return next;
}

// ---- LoadSource

LoadSource::LoadSource(TimePoint start, double rate, uint64_t count, uint32_t ids)
    : start_(start), rate_(rate > 0 ? rate : 0), count_(count), ids_(std::max<uint32_t>(ids, 1)) {}

CAN_msg LoadSource::Make(uint64_t sequence, uint32_t ids) {
    CAN_msg frame{};
    frame.ID = ids > 1 ? static_cast<uint32_t>(sequence % ids) : kId;
    std::memcpy(frame.Data, &sequence, sizeof sequence);
    frame.Len = 8;
    return frame;
}

TimePoint LoadSource::DueOf(uint64_t sequence) const {
    return start_ + nanoseconds(std::llround(static_cast<double>(sequence) * 1e9 / rate_));
}

size_t LoadSource::Poll(TimePoint now, size_t maxFrames, std::vector<CAN_msg>& out) {
    size_t produced = 0;
    while (produced < maxFrames && !Done() && (FlatOut() || DueOf(next_) <= now)) {
        out.push_back(Make(next_++, ids_));
        ++produced;
    }
    return produced;
}

void LoadSource::SkipTo(TimePoint now) {
    if (FlatOut() || now < start_) return;
    // Frames 0..k-1 are due by now; the estimate is corrected against DueOf's rounding.
    uint64_t k = static_cast<uint64_t>(SecondsBetween(start_, now) * rate_) + 1;
    while (k > 0 && DueOf(k - 1) > now) --k;
    while (DueOf(k) <= now) ++k;
    if (count_ != 0) k = std::min(k, count_);
    next_ = std::max(next_, k);
}

std::optional<TimePoint> LoadSource::NextDue() const {
    if (Done()) return std::nullopt;
    return FlatOut() ? start_ : DueOf(next_);
}

// ---- ReplaySource

ReplaySource::ReplaySource(TimePoint start, std::vector<TimedFrame> frames, bool loop)
    : start_(start), loop_(loop) {
    frames_.reserve(frames.size());
    offsets_.reserve(frames.size());
    for (const TimedFrame& f : frames) {
        const microseconds offset(f.timestampUs - frames.front().timestampUs);
        offsets_.push_back(offsets_.empty() ? microseconds(0) : std::max(offsets_.back(), offset));
        frames_.push_back(f.frame);
    }
    if (!frames_.empty()) {
        // A round must take time, or a looping one-frame log would be due forever at once.
        microseconds gap = frames_.size() > 1
                               ? offsets_.back() / static_cast<int64_t>(frames_.size() - 1)
                               : microseconds(std::chrono::seconds(1));
        gap = std::max(gap, microseconds(1000));
        round_ = offsets_.back() + gap;
    }
}

std::optional<TimePoint> ReplaySource::NextDue() const {
    if (next_ >= frames_.size()) return std::nullopt;
    return start_ + round_ * static_cast<int64_t>(rounds_) + offsets_[next_];
}

void ReplaySource::Advance() {
    if (++next_ == frames_.size() && loop_) {
        next_ = 0;
        ++rounds_;
    }
}

size_t ReplaySource::Poll(TimePoint now, size_t maxFrames, std::vector<CAN_msg>& out) {
    size_t produced = 0;
    for (auto due = NextDue(); produced < maxFrames && due && *due <= now; due = NextDue()) {
        out.push_back(frames_[next_]);
        Advance();
        ++produced;
    }
    return produced;
}

void ReplaySource::SkipTo(TimePoint now) {
    if (loop_ && !frames_.empty() && now >= start_) {
        const auto whole = static_cast<uint64_t>((now - start_) / round_);
        if (whole > rounds_) {
            rounds_ = whole;
            next_ = 0;
        }
    }
    for (auto due = NextDue(); due && *due <= now; due = NextDue()) Advance();
}

}  // namespace korvex::sim
