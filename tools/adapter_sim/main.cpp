// korvex-adapter-sim: plays the USB-CAN adapter on a pseudo-terminal linked as COM<n>.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "adapter_emulator.h"

namespace {

using korvex::sim::AdapterEmulator;
using korvex::sim::EmulatorOptions;
using korvex::sim::TrafficKind;

constexpr const char* kUsage =
    "Usage: korvex-adapter-sim [options]\n"
    "Plays the USB-CAN adapter on a pseudo-terminal linked as COM<n>.\n"
    "\n"
    "  --com N              COM number to take (default: the lowest free one)\n"
    "  --protocol NAME      korvex, or slcan (Lawicel text lines, paced at the CAN bit rate\n"
    "                       the host sets with S0-S8) (default korvex)\n"
    "  --baud RATE          the adapter's serial baud rate (default 115200)\n"
    "  --traffic KIND       none, demo, load or replay (default demo)\n"
    "  --rate FPS           load: frames per second, 0 = as fast as the line takes them\n"
    "  --count N            load: frames to send, 0 = no end (default 0)\n"
    "  --replay FILE        replay a candump log, ASC, TRC or BLF file (implies --traffic replay)\n"
    "  --loop               replay: start over at the end\n"
    "  --backpressure       wait for the reader instead of dropping frames\n"
    "  --no-pacing          take the host's bytes at once, not at the serial rate\n"
    "  --log                print the host's frames to stderr in candump notation\n"
    "  --serial HEX24       serial number, 12 bytes as 24 hex digits\n"
    "  --help               show this text\n"
    "\n"
    "Stop it with Ctrl-C or SIGTERM; it removes its COM link and prints its counts.\n"
    "At start it removes the COM links that lead to no device, left by emulators that were "
    "killed.\n";

// SIGINT, SIGTERM and SIGHUP stop the emulator. They are blocked and taken by a thread of their
// own with sigwait instead of an asynchronous handler, so the stop runs as ordinary code
// whatever the main thread is doing. They stay blocked to the end: the clean-up that removes
// the COM link is not cut short by a second Ctrl+C.
class StopOnSignals {
public:
    explicit StopOnSignals(AdapterEmulator& emulator) {
        sigemptyset(&signals_);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, signal);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        waiter_ = std::thread([this, &emulator] {
            int signal = 0;
            sigwait(&signals_, &signal);
            caught_.store(true);
            if (!done_.load()) emulator.RequestStop();
        });
    }

    ~StopOnSignals() {
        done_.store(true);
        // No signal came: wake the waiter with one sent to it alone.
        if (!caught_.load()) pthread_kill(waiter_.native_handle(), SIGTERM);
        waiter_.join();
    }

    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    sigset_t signals_{};
    std::atomic<bool> caught_{false};
    std::atomic<bool> done_{false};
    std::thread waiter_;
};

bool ParseUnsigned(const char* text, uint64_t max, uint64_t* out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    *out = v;
    return true;
}

bool ParseRate(const char* text, double* out) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(v >= 0) || v > 1e9) return false;
    *out = v;
    return true;
}

bool ParseSerial(const char* text, korvex::sim::SerialNumber* out) {
    if (text == nullptr || std::strlen(text) != 2 * out->size()) return false;
    for (size_t i = 0; i < out->size(); ++i) {
        unsigned value = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[2 * i + k];
            unsigned digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
            value = value << 4 | digit;
        }
        (*out)[i] = static_cast<uint8_t>(value);
    }
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "korvex-adapter-sim: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    EmulatorOptions options;
    options.traffic = TrafficKind::kDemo;
    bool trafficGiven = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const auto bad = [&arg, value] {
            return Fail("bad value for " + arg + ": " + (value ? value : "(missing)") +
                        " (try --help)");
        };
        uint64_t number = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--com") {
            if (!ParseUnsigned(value, 99999, &number)) return bad();
            options.comPort = static_cast<int>(number);
            ++i;
        } else if (arg == "--protocol") {
            const std::string name = value ? value : "";
            if (name == "korvex") {
                options.protocol = korvex::sim::HostProtocol::kKorvex;
            } else if (name == "slcan") {
                options.protocol = korvex::sim::HostProtocol::kSlcan;
            } else {
                return bad();
            }
            ++i;
        } else if (arg == "--baud") {
            if (!ParseUnsigned(value, UINT32_MAX, &number) || number == 0) return bad();
            options.serialBaud = static_cast<uint32_t>(number);
            ++i;
        } else if (arg == "--traffic") {
            const std::string kind = value ? value : "";
            if (kind == "none") {
                options.traffic = TrafficKind::kNone;
            } else if (kind == "demo") {
                options.traffic = TrafficKind::kDemo;
            } else if (kind == "load") {
                options.traffic = TrafficKind::kLoad;
            } else if (kind == "replay") {
                options.traffic = TrafficKind::kReplay;
            } else {
                return bad();
            }
            trafficGiven = true;
            ++i;
        } else if (arg == "--rate") {
            if (!ParseRate(value, &options.loadRate)) return bad();
            ++i;
        } else if (arg == "--count") {
            if (!ParseUnsigned(value, UINT64_MAX, &options.loadCount)) return bad();
            ++i;
        } else if (arg == "--replay") {
            if (value == nullptr || *value == '\0') return bad();
            options.replayFile = value;
            ++i;
        } else if (arg == "--loop") {
            options.replayLoop = true;
        } else if (arg == "--backpressure") {
            options.backpressure = true;
        } else if (arg == "--no-pacing") {
            options.pacing = false;
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg == "--serial") {
            if (!ParseSerial(value, &options.serialNumber)) return bad();
            ++i;
        } else {
            return Fail("unknown option " + arg + " (try --help)");
        }
    }
    if (!options.replayFile.empty() && !trafficGiven) options.traffic = TrafficKind::kReplay;
    if (options.traffic == TrafficKind::kReplay && options.replayFile.empty())
        return Fail("--traffic replay needs --replay FILE");
    if (options.traffic != TrafficKind::kReplay && !options.replayFile.empty())
        return Fail("--replay FILE goes with --traffic replay");

    AdapterEmulator emulator(options);
    // Before Open: a signal during Open must still end in a clean exit without a stale link.
    std::optional<StopOnSignals> stopOnSignals(std::in_place, emulator);
    // Whoever read our output may be gone: a failed write must not kill us before the link
    // is removed.
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    if (!emulator.Open(&error)) return Fail(error);

    std::printf("korvex-adapter-sim: COM%d -> %s at %" PRIu32 " baud%s\n", emulator.Port(),
                emulator.DevicePath().c_str(), options.serialBaud,
                options.protocol == korvex::sim::HostProtocol::kSlcan ? ", slcan" : "");
    std::fflush(stdout);

    const bool ran = emulator.Run(&error);
    const korvex::sim::EmulatorCounts counts = emulator.Counts();
    stopOnSignals.reset();
    emulator.Stop();

    std::fprintf(stderr,
                 "korvex-adapter-sim: sent %" PRIu64 " frames, dropped %" PRIu64
                 ", filtered %" PRIu64 ", answered %" PRIu64 " commands, received %" PRIu64
                 " host frames, %" PRIu64 " decode errors\n",
                 counts.framesSent, counts.framesDropped, counts.framesFiltered,
                 counts.commandsAnswered, counts.hostFrames, counts.decodeErrors);
    if (!ran) return Fail(error);
    return 0;
}
