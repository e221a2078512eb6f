#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace korvex::test {

// Polls until done() holds or the time is up; returns done()'s last answer.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace korvex::test
