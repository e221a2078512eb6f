#include "pty_peer.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace korvex::test {

TempPortDir::TempPortDir() {
    char tmpl[] = "/tmp/korvex-test-ports-XXXXXX";
    path_ = mkdtemp(tmpl);
    if (const char* old = std::getenv("KORVEX_PORT_DIR")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("KORVEX_PORT_DIR", path_.c_str(), 1);
}

TempPortDir::~TempPortDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (hadPrevious_) {
        setenv("KORVEX_PORT_DIR", previous_.c_str(), 1);
    } else {
        unsetenv("KORVEX_PORT_DIR");
    }
}

PtyPeer::PtyPeer() : port_(pty_.LinkAs(0)), thread_(&PtyPeer::Loop, this) {}

PtyPeer::~PtyPeer() {
    stop_.store(true);
    thread_.join();
}

void PtyPeer::SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void PtyPeer::SetLineResponder(LineResponder responder) {
    std::lock_guard lock(mutex_);
    lineResponder_ = std::move(responder);
}

std::vector<std::string> PtyPeer::ReceivedLines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool PtyPeer::WaitForLines(size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return lines_.size() >= count; });
}

void PtyPeer::Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(pty_.MasterFd(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            pollfd fd{pty_.MasterFd(), POLLOUT, 0};
            poll(&fd, 1, 10);
        }
    }
}

void PtyPeer::WriteFrame(const CAN_msg& msg) {
    std::vector<uint8_t> wire(static_cast<size_t>(korvex::MaxEncodedLength(kCanMsgSize)));
    const int n = korvex::EncodeFrame(reinterpret_cast<const uint8_t*>(&msg), kCanMsgSize,
                                      wire.data(), static_cast<int>(wire.size()));
    wire.resize(static_cast<size_t>(n));
    Write(wire);
}

std::vector<uint8_t> PtyPeer::ReceivedBytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::vector<CAN_msg> PtyPeer::ReceivedFrames() {
    std::lock_guard lock(mutex_);
    return frames_;
}

bool PtyPeer::WaitForFrames(size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return frames_.size() >= count; });
}

void PtyPeer::ClearReceived() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
    lines_.clear();
    frames_.clear();
}

void PtyPeer::Loop() {
    uint8_t chunk[4096];
    while (!stop_.load()) {
        pollfd fd{pty_.MasterFd(), POLLIN, 0};
        if (poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN)) continue;
        const ssize_t n = read(pty_.MasterFd(), chunk, sizeof chunk);
        if (n <= 0) continue;
        std::vector<CAN_msg> answers;
        std::string textAnswers;
        {
            std::lock_guard lock(mutex_);
            for (ssize_t i = 0; i < n; ++i) {
                bytes_.push_back(chunk[i]);
                if (chunk[i] == '\r') {
                    lines_.push_back(line_);
                    if (lineResponder_) textAnswers += lineResponder_(line_);
                    line_.clear();
                } else {
                    line_.push_back(static_cast<char>(chunk[i]));
                }
                if (decoder_.Feed(chunk[i]) != korvex::FrameDecoder::Result::kFrame) continue;
                if (decoder_.FrameLength() != kCanMsgSize) continue;
                const CAN_msg msg = korvex::CanMsgFromBytes(decoder_.Frame());
                frames_.push_back(msg);
                if (responder_) {
                    if (auto answer = responder_(msg)) answers.push_back(*answer);
                }
            }
        }
        changed_.notify_all();
        for (const CAN_msg& answer : answers) WriteFrame(answer);
        if (!textAnswers.empty())
            Write(std::vector<uint8_t>(textAnswers.begin(), textAnswers.end()));
    }
}

}  // namespace korvex::test
