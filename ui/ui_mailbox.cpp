#include "ui_mailbox.h"

#include <QCoreApplication>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "application.h"

namespace korvex::ui {

namespace detail {

struct TUiMailboxState {
    std::mutex lock;
    std::deque<std::function<void()>> waiting;
    bool open = true;
    // One wake-up event at a time is on its way; it runs everything posted until it finds none.
    bool wakeQueued = false;
};

}  // namespace detail

namespace {

using detail::TUiMailboxState;

// Takes one piece at a time rather than the whole queue, so that work posted while a piece runs
// still comes after the pieces posted before it.
void RunWaiting(const std::shared_ptr<TUiMailboxState>& state) {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard guard(state->lock);
            if (!state->open || state->waiting.empty()) {
                state->wakeQueued = false;
                return;
            }
            work = std::move(state->waiting.front());
            state->waiting.pop_front();
        }
        try {
            work();
        } catch (const std::exception& error) {
            ShowError(error);
        } catch (...) {
            ShowError(std::runtime_error(""));
        }
    }
}

}  // namespace

TUiMailbox::TUiMailbox() : state_(std::make_shared<TUiMailboxState>()) {}

TUiMailbox::~TUiMailbox() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(state_->lock);
        state_->open = false;
        dropped.swap(state_->waiting);
    }
    // The dropped work is destroyed here, outside the lock: its captures may post again.
}

TUiPoster TUiMailbox::Poster() const { return TUiPoster(state_); }

bool TUiPoster::Post(std::function<void()> work) const {
    if (!state_) return false;
    std::unique_lock guard(state_->lock);
    QCoreApplication* app = QCoreApplication::instance();
    if (!state_->open || app == nullptr) {
        guard.unlock();
        return false;
    }
    state_->waiting.push_back(std::move(work));
    if (state_->wakeQueued) return true;
    state_->wakeQueued = true;
    guard.unlock();
    QMetaObject::invokeMethod(
        app, [state = state_] { RunWaiting(state); }, Qt::QueuedConnection);
    return true;
}

}  // namespace korvex::ui
