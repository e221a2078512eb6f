// Prints what saving and opening a capture of ten million frame log lines costs: lines per
// second, file size and the peak resident memory above the log itself, for both file types.
// Not a test.
//
//   capture_figures [lines=10000000]
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_lines.h"
#include "capture_files.h"

namespace {

// Peak resident set since the last ResetPeak, in bytes.
long PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> kb;
            break;
        }
        status.ignore(1 << 16, '\n');
    }
    return kb * 1024;
}

long ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> kb;
            break;
        }
        status.ignore(1 << 16, '\n');
    }
    return kb * 1024;
}

// Makes the peak start again from the current resident set.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

using Clock = std::chrono::steady_clock;

double MiB(long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
    const int64_t lines = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    QTemporaryDir dir;
    TFrameLog log;
    FillLog(log, lines);
    std::printf("%lld lines, frame log %.0f MiB\n", static_cast<long long>(log.Count()),
                MiB(static_cast<long>(log.MemoryBytes())));

    const struct {
        const char* name;
        korvex::capture::Format format;
    } types[] = {{"candump log", korvex::capture::Format::kCandump},
                 {"Vector ASC", korvex::capture::Format::kAsc}};
    for (const auto& type : types) {
        const QString path = dir.filePath(QStringLiteral("capture"));
        {
            ResetPeak();
            const long before = ResidentBytes();
            TCaptureJob::Control control;
            const auto start = Clock::now();
            const TCaptureSaveResult saved =
                SaveCapture(log.Range(0, log.Count()), path, type.format, control);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!saved.Saved) {
                std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.Error));
                return 1;
            }
            std::printf("%s save: %.2f s, %.2f M lines/s, %.0f MiB file, peak memory +%.1f MiB\n",
                        type.name, seconds, static_cast<double>(lines) / seconds / 1e6,
                        MiB(static_cast<long>(QFileInfo(path).size())),
                        MiB(PeakResidentBytes() - before));
        }
        {
            ResetPeak();
            const long before = ResidentBytes();
            TCaptureJob::Control control;
            const auto start = Clock::now();
            TCaptureOpenResult opened = OpenCapture(path, control);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!opened.Read || opened.Frames != log.Count() || opened.BadLines != 0) {
                std::fprintf(stderr, "open failed: %s, %lld frames, %lld bad\n",
                             qPrintable(opened.Error), static_cast<long long>(opened.Frames),
                             static_cast<long long>(opened.BadLines));
                return 1;
            }
            std::printf(
                "%s open: %.2f s, %.2f M lines/s, peak memory +%.1f MiB (%.1f bytes per line "
                "read)\n",
                type.name, seconds, static_cast<double>(lines) / seconds / 1e6,
                MiB(PeakResidentBytes() - before),
                static_cast<double>(PeakResidentBytes() - before) / static_cast<double>(lines));
        }
        QFile::remove(path);
    }
    return 0;
}
