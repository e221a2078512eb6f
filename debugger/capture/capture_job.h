#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// One piece of work on a thread of its own, beside reception; the user-interface thread starts
// it, polls its progress and may cancel it. Destroying the job cancels it and waits for it.
class TCaptureJob {
public:
    // What the work and its owner share.
    struct Control {
        std::atomic<bool> Cancelled{false};
        std::atomic<int64_t> Done{0};   // progress, in units of Total
        std::atomic<int64_t> Total{0};  // 0 while unknown
    };

    // ended, when given, runs on the job's thread right after the work, once IsFinished() is true.
    explicit TCaptureJob(std::function<void(Control&)> work, std::function<void()> ended = {});
    ~TCaptureJob();

    TCaptureJob(const TCaptureJob&) = delete;
    TCaptureJob& operator=(const TCaptureJob&) = delete;

    void Cancel() { control_.Cancelled.store(true); }
    bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
    // 0 .. 1000.
    int Permille() const;
    // Waits until the work has ended; what it wrote is then visible to the caller.
    void Wait();

private:
    Control control_;
    std::atomic<bool> finished_{false};
    std::function<void()> ended_;
    std::thread thread_;
};
