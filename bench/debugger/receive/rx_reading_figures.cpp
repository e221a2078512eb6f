// Figures of reading the bus over a long log and a busy bus: a filter change and a search step
// over ten million lines, the per-ID model fed at 4,189 frames/s spread over 2,048 IDs, the bus
// load meter, and memory per log line, per shown row and per ID. Wall time and the CPU time of all
// the program's threads (a search step uses two where it can) are both printed: on a shared machine
// the CPU time is the steadier figure.
#include <malloc.h>
#include <time.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <vector>

#include "bench_lines.h"
#include "bus_load.h"
#include "rx_id_model.h"
#include "rx_search.h"
#include "rx_shown_lines.h"

namespace {

constexpr int64_t kLines = 10'000'000;

// Bytes held by allocated chunks plus bytes in mmap'd blocks. Main takes this before and after
// building the per-ID model, and the difference is the heap the model and its proxy added.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// CLOCK_PROCESS_CPUTIME_ID adds up the CPU time of every thread in the process, so a search step
// that uses a second thread is counted in full.
double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

// The CPU clock is read outside the wall clock on both sides, so the CPU figure covers the same
// stretch of work as the wall figure.
template <typename Work>
Timing Time(Work&& work) {
    const double cpu = CpuMs();
    const auto start = Clock::now();
    work();
    return {MsSince(start), CpuMs() - cpu};
}

// Syncs a fresh set of shown rows to the whole log, sets the filter and calls Step until the
// rebuild ends. Each Step is timed alone, so the longest single step is printed beside the total.
// Bytes per row is printed as 0 when the filter leaves no row, which avoids dividing by zero.
void FilterChange(const TFrameLog& log, const char16_t* text) {
    TRxShownLines shown;
    shown.Sync(log);
    const TRxIdFilter filter = *ParseRxIdFilter(QStringView(text)).Filter;
    int steps = 0;
    double longestStepMs = 0;
    const Timing total = Time([&] {
        shown.SetFilter(filter, log);
        while (shown.IsRebuilding()) {
            const auto start = Clock::now();
            shown.Step(log);
            longestStepMs = std::max(longestStepMs, MsSince(start));
            ++steps;
        }
    });
    std::printf(
        "  %-26s %9lld rows  %7.1f ms wall  %7.1f ms CPU  %3d steps, longest %5.2f ms"
        "  index %5.2f B/row\n",
        QString::fromUtf16(text).toLatin1().constData(), static_cast<long long>(shown.Count()),
        total.wallMs, total.cpuMs, steps, longestStepMs,
        shown.Count() > 0 ? static_cast<double>(shown.MemoryBytes()) / shown.Count() : 0.0);
}

// Runs one search from row 0 over the given shown rows and prints the hit's row, with "(wrapped)"
// when the hit carries the Wrapped flag.
void SearchStep(const TFrameLog& log, const TRxShownLines& shown, const char16_t* text,
                const char* what, const TRxLineFormat& format = {}) {
    const TRxSearchQuery query = TRxSearchQuery::Parse(QStringView(text));
    TRxSearchHit hit;
    const Timing timing = Time([&] { hit = FindRxLine(log, shown, query, format, 0, false); });
    std::printf("  %-22s %-12s %7.1f ms wall  %7.1f ms CPU  row %lld%s\n",
                QString::fromUtf16(text).toLatin1().constData(), what, timing.wallMs, timing.cpuMs,
                static_cast<long long>(hit.Row), hit.Wrapped ? " (wrapped)" : "");
}

// Frame i of a bus of 4,189 frames/s spread over 2,048 IDs, half of them extended.
TRxLine IdBusLine(uint64_t i) {
    CAN_msg msg{};
    // Odd slots are extended IDs and even slots are standard. For example, i = 4097 gives slot 1
    // and ID 0x18FF0001, while i = 2050 gives slot 2 and standard ID 2. Byte 0 holds i / 2048, cut
    // to 8 bits.
    const auto slot = static_cast<uint32_t>(i % 2048);
    msg.Fmt = slot % 2;
    msg.ID = msg.Fmt != 0 ? 0x18FF0000 + slot : slot;
    msg.Len = 8;
    for (int b = 0; b < 8; ++b) msg.Data[b] = static_cast<uint8_t>(b == 0 ? i / 2048 : b);
    // Frame i is stamped i * 1,000,000 / 4189 µs after the base, so i = 4189 lands exactly one
    // second later.
    return ReceivedLine(msg, 1'700'000'000'000'000 + static_cast<int64_t>(i * 1'000'000 / 4189));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("Line records: %zu bytes each\n", sizeof(TRxLine));

    TFrameLog log;
    // The log is filled with one line fewer than kLines, so the line appended below brings the
    // count to kLines. That line takes its time from the bench line numbered kLines.
    FillLog(log, kLines - 1);
    // A line found only at the far end: an ID, bytes and a text no other line has (the bench
    // lines' bytes rise by one from byte to byte).
    CAN_msg last{};
    last.ID = 0x5A5;
    last.Len = 8;
    const uint8_t farData[8] = {0xA5, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0};
    std::copy(std::begin(farData), std::end(farData), last.Data);
    const TRxLine far = ReceivedLine(last, BenchLine(kLines).TimeUs);
    log.Append(std::span<const TRxLine>(&far, 1));
    std::printf("Log of %lld lines: %.2f bytes per line held\n",
                static_cast<long long>(log.Count()),
                static_cast<double>(log.MemoryBytes()) / static_cast<double>(log.Count()));

    std::printf("\nFilter change over the log (steps of %lld lines):\n",
                static_cast<long long>(TRxShownLines::kStepLines));
    // Four filters over the same log: a single ID, its exclusion, a mix of a range, an exclusion
    // and an extended ID, and the whole standard range.
    FilterChange(log, u"123");
    FilterChange(log, u"!123");
    FilterChange(log, u"100-1FF, !123, 18FF50E5");
    FilterChange(log, u"0-7FF");

    std::printf("\nSearch step over the log, from the first row forward:\n");
    TRxShownLines all;
    all.Sync(log);
    SearchStep(log, all, u"5A5", "ID, far end");
    SearchStep(log, all, u"5A6", "ID, missing");
    SearchStep(log, all, u"5A ?? 3C", "bytes, far");
    SearchStep(log, all, u"5A ?? 3D", "bytes, miss");
    SearchStep(log, all, u"0xa5 0x5a", "text, far");
    SearchStep(log, all, u"0xa5 0x5b", "text, miss");
    SearchStep(log, all, u"\"Data   25:\"", "text, time");
    // This query is matched against text formatted with times counted since the first line, rather
    // than the default format.
    SearchStep(log, all, u"\"Data   99999.\"", "since first", {TRxTimeDisplay::kSinceFirst, false});
    SearchStep(log, all, u"\"e\"", "text, 1 char");
    SearchStep(log, all, u"nothing", "text, miss");
    TRxShownLines filtered;
    // The filtered rows are stepped to the end before searching, so the search runs over the
    // finished filtered set.
    filtered.SetFilter(*ParseRxIdFilter(u"!123").Filter, log);
    while (filtered.IsRebuilding()) filtered.Step(log);
    SearchStep(log, filtered, u"0xa5 0x5a", "filtered");

    {
        std::printf("\nPer-ID model, 4,189 frames/s over 2,048 IDs, blocks of a 1 ms tick:\n");
        const size_t heapBefore = HeapInUse();
        TRxIdModel model;
        TRxIdProxyModel proxy;
        proxy.setSourceModel(&model);
        // Sorting the proxy on the count column, descending, makes each Tick also pay for the
        // proxy's re-sort.
        proxy.sort(TRxIdModel::kCount, Qt::DescendingOrder);
        constexpr uint64_t kSeconds = 60;
        constexpr uint64_t kFrames = 4189 * kSeconds;
        std::vector<TRxLine> block;
        double feedCpu = 0;
        double tickCpu = 0;
        uint64_t next = 0;
        // One block per 1 ms of bus time. Frame n goes into tick ms while n * 1000 / 4189 < ms.
        // For example, tick 1 takes frames 0 to 4, since 5000 / 4189 = 1 is not below 1.
        for (uint64_t ms = 1; ms <= kSeconds * 1000; ++ms) {
            block.clear();
            while (next < kFrames && next * 1000 / 4189 < ms) block.push_back(IdBusLine(next++));
            feedCpu += Time([&] { model.Feed(block); }).cpuMs;
            if (ms % 100 == 0) {
                // Tick runs every 100th millisecond, which is 10 Hz, at the time of the next frame
                // not yet fed.
                const int64_t now = IdBusLine(next).TimeUs;
                tickCpu += Time([&] { model.Tick(now); }).cpuMs;
            }
        }
        const double ids = static_cast<double>(model.Stats().Count());
        std::printf("  %.0f IDs, %llu frames in %llu s of bus time\n", ids,
                    static_cast<unsigned long long>(kFrames),
                    static_cast<unsigned long long>(kSeconds));
        std::printf("  feed: %.0f ns CPU per frame, %.2f %% of a core\n",
                    feedCpu * 1e6 / static_cast<double>(kFrames), feedCpu / (kSeconds * 10.0));
        std::printf(
            "  tick at 10 Hz (sorted proxy attached): %.2f ms CPU each, %.2f %% of a core\n",
            tickCpu / (kSeconds * 10.0), tickCpu / (kSeconds * 10.0));
        std::printf(
            "  state per ID: %zu bytes entry, %.0f bytes with the lookup table "
            "(MemoryBytes), %.0f bytes heap with model and proxy\n",
            sizeof(TRxIdEntry), static_cast<double>(model.Stats().MemoryBytes()) / ids,
            static_cast<double>(HeapInUse() - heapBefore) / ids);
    }
    {
        std::printf("\nBus load meter:\n");
        TBusLoadMeter meter;
        meter.SetBitRate(1'000'000);
        std::vector<TRxLine> lines;
        // One million frames at 4,189 per second span about 238.7 s of bus time.
        for (uint64_t i = 0; i < 1'000'000; ++i) lines.push_back(IdBusLine(i));
        const Timing timing = Time([&] { meter.Feed(lines); });
        // Figures are read at the last frame's time, so the measured window ends where the fed
        // frames end.
        const TBusLoadMeter::TFigures figures = meter.Figures(lines.back().TimeUs);
        std::printf("  feed: %.0f ns CPU per frame (exact stuffing with CRC)\n",
                    timing.cpuMs * 1e6 / static_cast<double>(lines.size()));
        std::printf(
            "  4,189 frames/s of 8 bytes at 1 Mbit/s: %lld frames/s, load nominal %.1f %%,"
            " exact %.1f %%, worst case %.1f %%\n",
            static_cast<long long>(figures.Frames), figures.NominalPercent, figures.ExactPercent,
            figures.WorstCasePercent);
    }
    return 0;
}
