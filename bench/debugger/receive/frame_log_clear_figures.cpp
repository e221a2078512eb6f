// Prints how much of a long log's memory the process keeps after the log is cleared: the
// resident set before filling, when full, after the lines were freed as the allocator leaves
// them, and after the log gave the memory back. Small allocations that outlive the log are made
// between its chunks, as the rest of the program makes them, so that the freed chunks do not
// sit at the top of the heap where the allocator would release them anyway.
//   frame_log_clear_figures [lines]   (default 60,000,000)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench_lines.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of this thread: on a machine shared with other work, wall time also counts waiting.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ResidentMiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Fills the log as the drain loop would, leaving one small allocation behind per chunk.
void Fill(TFrameLog& log, int64_t lines, std::vector<std::unique_ptr<char[]>>& pins) {
    std::vector<TRxLine> block(5);
    for (int64_t i = 0; i < lines; i += 5) {
        for (int j = 0; j < 5; ++j) block[j] = BenchLine(static_cast<uint64_t>(i + j));
        log.Append(block);
        if (i % TFrameLog::kChunkLines == 0) pins.push_back(std::make_unique<char[]>(64));
    }
}

void Row(const char* what, double mib) { std::printf("  %-40s %9.1f MiB\n", what, mib); }

}  // namespace

int main(int argc, char** argv) {
    const int64_t lines = argc > 1 ? std::atoll(argv[1]) : 60'000'000;
    std::vector<std::unique_ptr<char[]>> pins;
    pins.reserve(static_cast<std::size_t>(lines / TFrameLog::kChunkLines + 16));

    std::printf("Frame log of %lld lines (%.1f MiB of lines):\n", static_cast<long long>(lines),
                static_cast<double>(lines) * sizeof(TRxLine) / (1024.0 * 1024.0));
    Row("resident at start", ResidentMiB());
    {
        auto log = std::make_unique<TFrameLog>();
        Fill(*log, lines, pins);
        Row("resident when full", ResidentMiB());
        const auto freeing = Clock::now();
        log.reset();  // the lines freed, nothing given back
        const double freeMs =
            std::chrono::duration<double, std::milli>(Clock::now() - freeing).count();
        Row("after freeing the lines only", ResidentMiB());
        std::printf("  %-40s %9.1f ms\n", "freeing them took", freeMs);
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        TFrameLog::ReturnFreedMemory();
        const double cpuMs = ThreadCpuMs() - cpuStart;
        Row("after giving the memory back", ResidentMiB());
        std::printf("  %-40s %9.1f ms (%.1f ms of CPU)\n", "giving it back took",
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count(), cpuMs);
    }
    {
        // The way "清空" goes: Clear frees the lines and gives the memory back.
        TFrameLog log;
        Fill(log, lines, pins);
        Row("refilled", ResidentMiB());
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        log.Clear();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double cpuMs = ThreadCpuMs() - cpuStart;
        Row("after Clear()", ResidentMiB());
        std::printf("  %-40s %9.1f ms (%.1f ms of CPU)\n", "Clear() took", ms, cpuMs);
    }
    {
        // An opened capture: its lines are read on a worker thread, into that thread's arena,
        // and copied behind the lines already received, as "打开记录…" does.
        TFrameLog log;
        Fill(log, 5, pins);
        TFrameLog opened;
        std::thread worker([&] {
            std::vector<std::unique_ptr<char[]>> workerPins;
            Fill(opened, lines / 2, workerPins);
        });
        worker.join();
        log.Append(std::move(opened));
        Row("half opened behind 5 received lines", ResidentMiB());
        TFrameLog::ReturnFreedMemory();
        Row("after giving the read lines back", ResidentMiB());
        Fill(log, lines / 2, pins);
        Row("and half received", ResidentMiB());
        log.Clear();
        Row("after Clear()", ResidentMiB());
    }
    return 0;
}
