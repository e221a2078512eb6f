// Frames per second from the adapter emulator through a pseudo-terminal to the link's frame
// callback, and the reader thread's CPU time per frame. Prints its figures; not a test.
//
//   link_throughput [frames-flat-out] [seconds-paced] [multiple-of-line-limit]
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "adapter_emulator.h"
#include "pty_peer.h"
#include "rt_can.h"

namespace {

// The most a 921,600-baud line carries: 10 bits a byte, 22 bytes a frame.
constexpr double kLineLimitFps = 921600.0 / 10 / 22;

// Measures CPU time of the calling thread only; called from Callback, it times the reader thread.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs on the reader thread: checks the load's sequence numbers and times the reader's CPU.
struct Sink {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> gaps{0};
    uint64_t next = 0;
    double cpuAtFirst = 0;
    std::atomic<double> cpuAtLast{0};

    // The load's sequence number sits at byte offset 4 of the frame, and memcpy reads it whatever
    // the alignment. Any break counts as one gap however many frames are missing: after 2,
    // receiving 5 adds one gap and sets next to 6.
    static void Callback(void* user, const uint8_t* frame, int) {
        auto* self = static_cast<Sink*>(user);
        uint64_t seq = 0;
        std::memcpy(&seq, frame + 4, sizeof seq);
        // cpuAtFirst is a plain field written only on the first frame. It is read in Run after
        // Close.
        if (self->frames.load(std::memory_order_relaxed) == 0)
            self->cpuAtFirst = ThreadCpuSeconds();
        if (seq != self->next) self->gaps.fetch_add(1, std::memory_order_relaxed);
        self->next = seq + 1;
        self->cpuAtLast.store(ThreadCpuSeconds(), std::memory_order_relaxed);
        // The release increment pairs with the acquire loads in Run's wait loop.
        self->frames.fetch_add(1, std::memory_order_release);
    }
};

struct RunResult {
    uint64_t delivered = 0;
    uint64_t gaps = 0;
    uint64_t dropped = 0;
    uint64_t rxErrors = 0;
    double seconds = 0;
    double readerCpu = 0;
};

// Each call builds its own port directory, emulator and link. A rate of 0 is what main passes for
// the flat-out run.
RunResult Run(double rate, uint64_t count, bool backpressure) {
    korvex::test::TempPortDir dir;
    korvex::sim::EmulatorOptions options;
    options.serialBaud = 921600;
    options.backpressure = backpressure;
    korvex::sim::AdapterEmulator emulator(options);
    std::string error;
    if (!emulator.Start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", error.c_str());
        std::exit(2);
    }
    Sink sink;
    RT_CAN can;
    can.SetFrameCallback(&Sink::Callback, &sink);
    if (!can.Open(emulator.Port(), 921600)) {
        std::fprintf(stderr, "cannot open COM%d\n", emulator.Port());
        std::exit(2);
    }
    const auto start = std::chrono::steady_clock::now();
    emulator.StartLoad(rate, count);
    // Done when everything arrived, or when nothing has arrived for a second.
    uint64_t seen = 0;
    auto lastProgress = start;
    // Polls every 20 ms. It ends when count frames have arrived, or when the count has not moved
    // for more than a second.
    while (sink.frames.load(std::memory_order_acquire) < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t now = sink.frames.load(std::memory_order_acquire);
        if (now != seen) {
            seen = now;
            lastProgress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(1)) {
            break;
        }
    }
    RunResult r;
    // Time runs to the last progress rather than to loop exit, so the idle second before giving up
    // is not counted in the rate.
    r.seconds = std::chrono::duration<double>(lastProgress - start).count();
    can.Close();
    emulator.Stop();
    r.delivered = sink.frames.load();
    r.gaps = sink.gaps.load();
    r.dropped = emulator.Counts().framesDropped;
    r.rxErrors = can.RxErrors();
    // The reader's CPU is measured from its first frame to its last, which excludes the thread's
    // time before the load began.
    r.readerCpu = sink.cpuAtLast.load() - sink.cpuAtFirst;
    return r;
}

void Print(const char* title, const RunResult& r, uint64_t count) {
    // If no frame arrived, seconds stays 0 and the rate prints as 0 instead of dividing by zero.
    const double fps = r.seconds > 0 ? static_cast<double>(r.delivered) / r.seconds : 0;
    std::printf("%s\n", title);
    std::printf(
        "  frames sent %llu, delivered %llu, lost %llu (gaps %llu, overruns %llu), "
        "decode errors %llu\n",
        static_cast<unsigned long long>(count), static_cast<unsigned long long>(r.delivered),
        static_cast<unsigned long long>(count - r.delivered),
        static_cast<unsigned long long>(r.gaps), static_cast<unsigned long long>(r.dropped),
        static_cast<unsigned long long>(r.rxErrors));
    std::printf(
        "  %.0f frames/s over %.2f s = %.1f x the 921,600-baud line limit (%.0f frames/s)\n", fps,
        r.seconds, fps / kLineLimitFps, kLineLimitFps);
    std::printf("  reader thread CPU %.3f s, %.2f us per frame\n", r.readerCpu,
                r.delivered ? r.readerCpu * 1e6 / static_cast<double>(r.delivered) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t flatOutFrames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const double pacedSeconds = argc > 2 ? std::atof(argv[2]) : 10;

    const RunResult flat = Run(0, flatOutFrames, true);
    Print("flat out (emulator waits for the line):", flat, flatOutFrames);

    const double multiple = argc > 3 ? std::atof(argv[3]) : 25;
    // With the defaults: 921600 / 10 / 22 ≈ 4189 frames/s, times 25 ≈ 104,727 frames/s. Over 10 s
    // that gives 1,047,272 frames after truncation.
    const double target = multiple * kLineLimitFps;
    const auto pacedFrames = static_cast<uint64_t>(target * pacedSeconds);
    // Without backpressure the emulator does not wait for the line, and its framesDropped count
    // reports the overruns.
    const RunResult paced = Run(target, pacedFrames, false);
    Print("paced at 25 x the line limit, overruns dropped as on a real line:", paced, pacedFrames);

    // Only the paced run decides the exit code: 0 when every frame arrived with no gap and no
    // drop, else 1. A setup failure inside Run exits with 2.
    const bool ok = paced.delivered == pacedFrames && paced.gaps == 0 && paced.dropped == 0;
    std::printf("%s\n", ok ? "no frame lost at 25 x the line limit" : "FRAMES LOST");
    return ok ? 0 : 1;
}
