#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "ui_mailbox.h"

// One piece of work on a thread of its own, beside reception; the user-interface thread starts
// it and may cancel it. Its progress and its end reach the user-interface thread through a
// mailbox. Destroying the job cancels it and waits for it.
class TCaptureJob {
public:
    // What the work and its owner share. The work thread sets Total, then advances Done.
    struct Control {
        std::atomic<bool> Cancelled{false};
        std::atomic<int64_t> Done{0};   // progress, in units of Total
        std::atomic<int64_t> Total{0};  // 0 while unknown

        // Work thread: Done becomes done; the progress is reported when its permille changed.
        void Advance(int64_t done);
        // 0 .. 1000.
        int Permille() const;

    private:
        friend class TCaptureJob;
        std::function<void(int permille)> report_;
        int reported_ = -1;
    };

    // Run on the user-interface thread, posted through Poster; none when it has no mailbox.
    struct Notices {
        korvex::ui::TUiPoster Poster;
        std::function<void(int permille)> Progress;
        // After the work, once IsFinished() is true and after every progress notice.
        std::function<void()> Ended;
    };

    explicit TCaptureJob(std::function<void(Control&)> work, Notices notices = {});
    ~TCaptureJob();

    TCaptureJob(const TCaptureJob&) = delete;
    TCaptureJob& operator=(const TCaptureJob&) = delete;

    void Cancel() { control_.Cancelled.store(true); }
    bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
    int Permille() const { return control_.Permille(); }
    // Waits until the work has ended; what it wrote is then visible to the caller.
    void Wait();

private:
    Control control_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
