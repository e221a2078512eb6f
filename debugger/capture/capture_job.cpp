#include "capture_job.h"

#include <algorithm>

void TCaptureJob::Control::Advance(int64_t done) {
    Done.store(done, std::memory_order_relaxed);
    const int permille = Permille();
    if (permille == reported_) return;
    reported_ = permille;
    if (report_) report_(permille);
}

int TCaptureJob::Control::Permille() const {
    const int64_t total = Total.load(std::memory_order_relaxed);
    const int64_t done = Done.load(std::memory_order_relaxed);
    if (total <= 0) return 0;
    return static_cast<int>(std::clamp<int64_t>(done * 1000 / total, 0, 1000));
}

TCaptureJob::TCaptureJob(std::function<void(Control&)> work, Notices notices) {
    const korvex::ui::TUiPoster poster = notices.Poster;
    if (notices.Progress) {
        control_.report_ = [poster, progress = std::move(notices.Progress)](int permille) {
            poster.Post([progress, permille] { progress(permille); });
        };
    }
    thread_ = std::thread([this, poster, work = std::move(work), ended = std::move(notices.Ended)] {
        work(control_);
        finished_.store(true, std::memory_order_release);
        if (ended) poster.Post(ended);
    });
}

TCaptureJob::~TCaptureJob() {
    Cancel();
    Wait();
}

void TCaptureJob::Wait() {
    if (thread_.joinable()) thread_.join();
}
