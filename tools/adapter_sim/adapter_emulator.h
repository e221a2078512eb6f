#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter_state.h"
#include "can_msg.h"
#include "host_side.h"
#include "timed_frame.h"

namespace korvex::tools {
class PseudoTerminal;
}

namespace korvex::sim {

class TrafficSource;

enum class TrafficKind { kNone, kDemo, kLoad, kReplay };

struct EmulatorOptions {
    int comPort = 0;  // 0: the lowest free number
    // Korvex frames, or slcan text lines paced at the CAN bit rate the host chooses.
    HostProtocol protocol = HostProtocol::kKorvex;
    uint32_t serialBaud = kDefaultSerialBaud;
    TrafficKind traffic = TrafficKind::kNone;
    double loadRate = 0;     // frames/s, 0 = as fast as the line takes them
    uint64_t loadCount = 0;  // 0 = no end
    std::string replayFile;
    bool replayLoop = false;
    // Wait for the pty to take every frame instead of dropping what does not fit.
    bool backpressure = false;
    // Take the host's bytes no faster than its serial rate carries them, 10 bits a byte, as a
    // real line does; off hands them on as soon as they can be read.
    bool pacing = true;
    // Host frames (and Korvex command requests, as interface "cmd") to stderr in candump
    // notation, stamped with the arrival of their last byte.
    bool log = false;
    SerialNumber serialNumber = kDefaultSerialNumber;
};

// Counted before the bytes are written: a host that has read n frames sees framesSent >= n.
struct EmulatorCounts {
    uint64_t framesSent = 0;     // bus frames handed to the pty
    uint64_t framesDropped = 0;  // bus frames that did not fit: the line overran
    uint64_t framesFiltered = 0;
    uint64_t commandsAnswered = 0;
    uint64_t hostFrames = 0;  // bus frames the host sent
    uint64_t decodeErrors = 0;
};

// The adapter side of a pseudo-terminal linked as COM<n>: answers command requests, reports bus
// traffic and takes the host's bus frames. Everything public is thread-safe.
class AdapterEmulator {
public:
    static constexpr size_t kMaxKeptHostFrames = 100000;

    explicit AdapterEmulator(EmulatorOptions options);
    ~AdapterEmulator();  // stops, joins and removes the link
    AdapterEmulator(const AdapterEmulator&) = delete;
    AdapterEmulator& operator=(const AdapterEmulator&) = delete;

    // Loads the replay file, removes dead COM links of the folder, creates the pty and links it.
    // false with a reason in error. Warnings about skipped replay lines go to stderr. Start and
    // Run call it when needed.
    bool Open(std::string* error = nullptr);
    // Runs the event loop in a background thread.
    bool Start(std::string* error = nullptr);
    // Runs the event loop in this thread until RequestStop or Stop; false when Open failed.
    bool Run(std::string* error = nullptr);
    // Async-signal-safe: makes the loop return soon. The emulator cannot be restarted.
    void RequestStop();
    // RequestStop, then waits for a background loop to end. Not for signal handlers.
    void Stop();

    int Port() const { return port_; }
    std::string DevicePath() const { return devicePath_; }
    // The rate the adapter's serial side runs at now (it changes on a baud-rate write).
    uint32_t SerialBaud() const { return lineBaud_.load(); }

    AdapterSettings Settings() const;
    EmulatorCounts Counts() const;
    std::vector<CAN_msg> HostFrames() const;  // the first kMaxKeptHostFrames

    // Sends one bus frame as soon as possible, through the acceptance filters. Like all traffic
    // it is lost while the host's baud rate differs from the adapter's.
    void InjectFrame(const CAN_msg& frame);
    // Replaces the traffic with a load run starting now (sequence numbers from 0), over ids
    // standard IDs (see LoadSource).
    void StartLoad(double rate, uint64_t count, uint32_t ids = 1);
    // For link tests: ignore command requests altogether (slcan: carry them out silently), or
    // answer them late.
    void SetAnswerCommands(bool answer);
    void SetReplyDelayMs(int ms);

private:
    struct Loop;

    void RunLoop();

    EmulatorOptions options_;
    std::unique_ptr<tools::PseudoTerminal> pty_;
    std::vector<capture::TimedFrame> replayFrames_;
    std::atomic<int> wake_{-1};
    int port_ = 0;
    std::string devicePath_;
    bool opened_ = false;
    std::thread thread_;

    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<uint32_t> lineBaud_;
    std::atomic<bool> answerCommands_{true};
    std::atomic<int> replyDelayMs_{0};

    mutable std::mutex mutex_;  // guards everything below
    AdapterState state_;
    std::vector<CAN_msg> hostFrames_;
    std::vector<CAN_msg> injected_;
    bool loadRequested_ = false;
    double loadRate_ = 0;
    uint64_t loadCount_ = 0;
    uint32_t loadIds_ = 1;

    std::atomic<uint64_t> framesSent_{0};
    std::atomic<uint64_t> framesDropped_{0};
    std::atomic<uint64_t> framesFiltered_{0};
    std::atomic<uint64_t> commandsAnswered_{0};
    std::atomic<uint64_t> hostFrameCount_{0};
    std::atomic<uint64_t> decodeErrors_{0};
};

}  // namespace korvex::sim
