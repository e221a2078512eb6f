#include "capture_job.h"

#include <algorithm>

TCaptureJob::TCaptureJob(std::function<void(Control&)> work, std::function<void()> ended)
    : ended_(std::move(ended)), thread_([this, work = std::move(work)] {
          work(control_);
          finished_.store(true, std::memory_order_release);
          if (ended_) ended_();
      }) {}

TCaptureJob::~TCaptureJob() {
    Cancel();
    Wait();
}

int TCaptureJob::Permille() const {
    const int64_t total = control_.Total.load(std::memory_order_relaxed);
    const int64_t done = control_.Done.load(std::memory_order_relaxed);
    if (total <= 0) return 0;
    return static_cast<int>(std::clamp<int64_t>(done * 1000 / total, 0, 1000));
}

void TCaptureJob::Wait() {
    if (thread_.joinable()) thread_.join();
}
