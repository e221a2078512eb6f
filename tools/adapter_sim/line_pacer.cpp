#include "line_pacer.h"

#include <algorithm>
#include <cmath>

namespace korvex::sim {
namespace {

constexpr double kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

}  // namespace

TimePoint LinePacer::Run::Arrival(size_t index) const {
    const auto ns = std::llround(byteNs * static_cast<double>(index + 1));
    return start + std::chrono::nanoseconds(ns);
}

void LinePacer::Take(TimePoint now, uint32_t baud, const uint8_t* bytes, size_t length) {
    if (length == 0) return;
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    const double byteNs = pacing_ && baud != 0 ? kBitsPerByte * 1e9 / baud : 0;
    Run run{std::max(lineFree_, now), baud, byteNs, length};
    lineFree_ = run.Arrival(length - 1);
    runs_.push_back(run);
}

bool LinePacer::Next(TimePoint now, uint8_t* byte, TimePoint* arrived, uint32_t* baud) {
    if (runs_.empty()) return false;
    Run& run = runs_.front();
    const TimePoint at = run.Arrival(run.done);
    if (at > now) return false;
    *byte = bytes_.front();
    *arrived = at;
    *baud = run.baud;
    bytes_.pop_front();
    if (++run.done == run.count) runs_.pop_front();
    return true;
}

std::optional<TimePoint> LinePacer::NextDue() const {
    if (runs_.empty()) return std::nullopt;
    return runs_.front().Arrival(runs_.front().done);
}

}  // namespace korvex::sim
