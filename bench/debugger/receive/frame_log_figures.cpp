// Prints what the frame log costs in memory with ten million lines, and the longest single
// append while it grows there, next to a plain vector of records and a list of text lines.
#include <malloc.h>

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_lines.h"

namespace {

constexpr int64_t kLines = 10'000'000;
constexpr int64_t kTextLines = 1'000'000;  // the text list is measured smaller and scaled

// Bytes handed out by malloc, mmapped blocks included.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * 4096;
}

using Clock = std::chrono::steady_clock;

struct AppendTimes {
    double longestUs = 0;
    int64_t over100us = 0;  // scheduling noise shows here too, so it is counted, not asserted
};

// Appends kLines in blocks of 5, timing each append.
template <typename AppendBlock>
AppendTimes TimeAppends(AppendBlock append) {
    std::vector<TRxLine> block(5);
    AppendTimes times;
    for (int64_t i = 0; i < kLines; i += 5) {
        for (int j = 0; j < 5; ++j) block[j] = BenchLine(static_cast<uint64_t>(i + j));
        const auto start = Clock::now();
        append(block);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        times.longestUs = std::max(times.longestUs, us);
        if (us > 100) ++times.over100us;
    }
    return times;
}

}  // namespace

int main() {
    {
        const size_t heapBefore = HeapInUse();
        const long rssBefore = ResidentBytes();
        TFrameLog log;
        const auto start = Clock::now();
        const AppendTimes times =
            TimeAppends([&](const std::vector<TRxLine>& b) { log.Append(b); });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double lines = static_cast<double>(log.Count());
        std::printf("TFrameLog, %lld lines in blocks of 5:\n", static_cast<long long>(log.Count()));
        std::printf("  heap in use per line      %6.2f bytes\n",
                    static_cast<double>(HeapInUse() - heapBefore) / lines);
        std::printf("  resident set per line     %6.2f bytes\n",
                    static_cast<double>(ResidentBytes() - rssBefore) / lines);
        std::printf("  MemoryBytes() per line    %6.2f bytes\n",
                    static_cast<double>(log.MemoryBytes()) / lines);
        std::printf("  longest single append     %8.1f us, %lld of %lld over 100 us\n",
                    times.longestUs, static_cast<long long>(times.over100us),
                    static_cast<long long>(kLines / 5));
        std::printf("  whole fill                %8.3f s (generation included)\n", seconds);
    }
    {
        std::vector<TRxLine> vector;
        const AppendTimes times = TimeAppends([&](const std::vector<TRxLine>& b) {
            vector.insert(vector.end(), b.begin(), b.end());
        });
        std::printf("std::vector<TRxLine>, same fill:\n");
        std::printf("  capacity per line         %6.2f bytes\n",
                    static_cast<double>(vector.capacity() * sizeof(TRxLine)) /
                        static_cast<double>(vector.size()));
        std::printf("  longest single append     %8.1f us (a reallocation), %lld over 100 us\n",
                    times.longestUs, static_cast<long long>(times.over100us));
    }
    {
        const size_t heapBefore = HeapInUse();
        QStringList text;
        for (int64_t i = 0; i < kTextLines; ++i)
            text << FormatRxLine(BenchLine(static_cast<uint64_t>(i)));
        std::printf("QStringList of formatted lines, %lld lines:\n",
                    static_cast<long long>(text.size()));
        std::printf(
            "  heap in use per line      %6.2f bytes\n",
            static_cast<double>(HeapInUse() - heapBefore) / static_cast<double>(text.size()));
    }
    return 0;
}
