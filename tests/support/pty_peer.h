#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "can_msg.h"
#include "frame_codec.h"
#include "pseudo_terminal.h"

namespace korvex::test {

// Points the port link folder at a fresh temporary folder for the life of the object.
class TempPortDir {
public:
    TempPortDir();
    ~TempPortDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// A scripted adapter on the master side of a pseudo-terminal linked as a COM port. It records
// every byte and frame the program writes and, when a responder is set, answers each frame.
class PtyPeer {
public:
    using Responder = std::function<std::optional<CAN_msg>(const CAN_msg& request)>;
    // For text protocols: gets each line the program writes, without its '\r', and returns the
    // bytes to answer with (empty for none).
    using LineResponder = std::function<std::string(const std::string& line)>;

    PtyPeer();
    ~PtyPeer();

    int port() const { return port_; }
    korvex::tools::PseudoTerminal& pty() { return pty_; }

    void SetResponder(Responder responder);
    void SetLineResponder(LineResponder responder);
    // The lines received so far (for a line responder's peer).
    std::vector<std::string> ReceivedLines();
    bool WaitForLines(size_t count, int timeoutMs);
    void Write(const std::vector<uint8_t>& bytes);
    void WriteFrame(const CAN_msg& msg);

    std::vector<uint8_t> ReceivedBytes();
    std::vector<CAN_msg> ReceivedFrames();
    // Waits until at least count frames have been received (false after timeoutMs).
    bool WaitForFrames(size_t count, int timeoutMs);
    void ClearReceived();

private:
    void Loop();

    TempPortDir dir_;
    korvex::tools::PseudoTerminal pty_;
    int port_ = 0;
    korvex::FrameDecoder decoder_{8194};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> bytes_;
    std::vector<CAN_msg> frames_;
    Responder responder_;
    LineResponder lineResponder_;
    std::string line_;
    std::vector<std::string> lines_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace korvex::test
