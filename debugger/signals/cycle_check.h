#pragma once

#include <QString>
#include <array>
#include <climits>
#include <cstdint>

// A message's period against the cycle time its database gives (GenMsgCycleTime).
enum class TCycleState : uint8_t {
    kNotChecked,  // the message has no cycle time
    kMeasuring,   // too few periods yet to judge
    kOk,
    kOff,      // the mean period is more than 10 % off the cycle time
    kMissing,  // nothing received for more than three cycles
};

struct TCycleStatus {
    TCycleState State = TCycleState::kNotChecked;
    int CycleMs = 0;       // as the database gives it
    double PeriodMs = 0;   // the mean of the recent periods; 0 before there is one
    int64_t SilentUs = 0;  // since the last frame
    bool IsFault() const { return State == TCycleState::kOff || State == TCycleState::kMissing; }
};

// The status as the message row says it; empty when the message is not checked.
QString CycleText(const TCycleStatus& status);

// Reception times of one message and the verdict on them. Times are microseconds on the
// reception clock; the caller passes the time of the check, so tests step it.
//
// The period judged is the mean over the last kWindow periods, because frames reach the program in
// bursts and single periods jitter by a few milliseconds. A message is judged once its window is
// full or spans kJudgeSpanUs; until then it is being measured. A frame after a silence of more
// than three cycles, or earlier than the one before, starts the measurement again. A check asked
// from a time on (the port opened again) judges only the frames since then, and counts a
// silence from then at the longest.
class TCycleCheck {
public:
    static constexpr int kWindow = 16;
    static constexpr int64_t kJudgeSpanUs = 500'000;
    static constexpr double kTolerance = 0.10;

    void Take(int64_t timeUs, int cycleMs);
    TCycleStatus Status(int64_t nowUs, int cycleMs, int64_t sinceUs = INT64_MIN) const;
    void Reset() { count_ = 0; }

private:
    static bool Silent(int64_t silentUs, int cycleMs);
    // The k-th newest time kept, 0 the newest.
    int64_t Back(int k) const { return times_[(next_ + kWindow - k) % (kWindow + 1)]; }
    int64_t Newest() const { return Back(0); }

    // The last kWindow + 1 reception times, a ring; times_[next_] is written next.
    std::array<int64_t, kWindow + 1> times_{};
    int next_ = 0;
    int count_ = 0;
};
