#pragma once

#include <functional>
#include <memory>

namespace korvex::ui {

namespace detail {
struct TUiMailboxState;
}

class TUiPoster;

// Work handed from any thread to the user-interface thread: the one way both programs get a
// thread's results, progress and wake-ups onto that thread.
//
// Threads: a mailbox is made, used and destroyed on the user-interface thread (the application
// object's thread), within the application object's life. Its posters may be copied to any
// thread, used there, and outlive it. Posted work runs on the user-interface thread from its
// event loop (a nested loop too), one piece after the other in the order the posts were made, so
// the work of one poster keeps its order. Work that opens a nested event loop (a modal box)
// holds back the work posted after it until that loop ends. An error that escapes a piece of
// work is shown by the error display, and the work after it still runs. Destroying the mailbox
// drops the work still waiting (it is destroyed, not run), also from within a piece of its own
// work; posts made afterwards are refused.
class TUiMailbox {
public:
    TUiMailbox();
    ~TUiMailbox();

    TUiMailbox(const TUiMailbox&) = delete;
    TUiMailbox& operator=(const TUiMailbox&) = delete;

    TUiPoster Poster() const;

private:
    std::shared_ptr<detail::TUiMailboxState> state_;
};

// Posts work into one mailbox; cheap to copy. A default poster has no mailbox and refuses all.
class TUiPoster {
public:
    TUiPoster() = default;

    // Any thread. Queues the work behind what is waiting and returns true; returns false, and
    // destroys the work right here, when the mailbox is gone. Never waits for the user-interface
    // thread.
    bool Post(std::function<void()> work) const;

private:
    friend class TUiMailbox;
    explicit TUiPoster(std::shared_ptr<detail::TUiMailboxState> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::TUiMailboxState> state_;
};

}  // namespace korvex::ui
