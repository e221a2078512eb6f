// The export of decoded signals to CSV ("导出信号…"): frames a second, decoded and written to a
// file, over a recording of random frames of a database of 100 messages of 8 signals each (Intel
// and Motorola, signed, scaled, every tenth message multiplexed). The database is imported into a
// store in a temporary folder as the program imports it; the file goes to the same folder.
//
//   signal_export_bench [frames]     (default 2,000,000)
//
// Two choices: every signal (800 columns, most cells of a row empty) and the 8 signals of one
// message in 10 (80 columns). Each is measured to a file and as text alone, to tell the export's
// share from the file system's; TMPDIR chooses where the file goes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "signal_databases.h"
#include "signal_export.h"
#include "store.h"
#include "store_query.h"

namespace {

// Seconds of processor time this thread has had, its system calls included: on a shared machine
// the wall clock also counts the time other programs had.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

constexpr int kMessages = 100;
constexpr int kSignals = 8;

uint32_t IdOf(int m) { return m % 3 == 2 ? 0x18F00000u + static_cast<uint32_t>(m) : 0x100u + m; }
bool Extended(int m) { return m % 3 == 2; }

std::string MakeDbc() {
    std::string text = "VERSION \"bench\"\n\nBU_: Engine Body\n\n";
    char line[256];
    for (int m = 0; m < kMessages; ++m) {
        const uint32_t dbcId = IdOf(m) | (Extended(m) ? 0x80000000u : 0u);
        std::snprintf(line, sizeof line, "BO_ %u Message_%d: 8 Engine\n", dbcId, m);
        text += line;
        const bool multiplexed = m % 10 == 0;
        for (int s = 0; s < kSignals; ++s) {
            // Eight bytes, one signal each: odd ones Motorola, every third signed; in a
            // multiplexed message byte 0 is the switch and bytes 4-7 hold signals of value 0 or 1.
            const bool motorola = s % 2 == 1;
            const char* mux = "";
            if (multiplexed && s == 0) mux = " M";
            if (multiplexed && s >= 4) mux = s % 2 == 0 ? " m0" : " m1";
            std::snprintf(line, sizeof line,
                          " SG_ Signal_%d_%d%s : %d|8@%d%c (%g,%g) [0|0] \"%s\" Body\n", m, s, mux,
                          s * 8 + (motorola ? 7 : 0), motorola ? 0 : 1, s % 3 == 0 ? '-' : '+',
                          s % 4 == 0 ? 0.125 : (s % 4 == 1 ? 0.1 : 1.0), s % 5 == 0 ? -40.0 : 0.0,
                          s % 2 == 0 ? "km/h" : "");
            text += line;
        }
        text += "\n";
    }
    return text;
}

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;
    std::unique_ptr<TStoreQuery> query;
    std::unique_ptr<TSignalDatabases> databases;
    TFrameLog log;

    explicit Bench(int64_t frames) {
        store = std::make_unique<TStore>(dir.path());
        query = std::make_unique<TStoreQuery>(*store);
        databases = std::make_unique<TSignalDatabases>(*query);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("bench.dbc"));
        QFile file(path);
        const std::string text = MakeDbc();
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), static_cast<qint64>(text.size())) !=
                static_cast<qint64>(text.size())) {
            std::fprintf(stderr, "cannot write the bench database\n");
            std::exit(1);
        }
        file.close();
        const TDatabaseImport result = databases->Import(path);
        if (!result.Loaded || !result.Issues.empty() ||
            result.Database->SignalCount() != kMessages * kSignals) {
            std::fprintf(stderr, "bench database read wrongly: %s, %zu issues\n",
                         result.Error.toStdString().c_str(), result.Issues.size());
            std::exit(1);
        }
        std::mt19937 rng(7);
        std::vector<TRxLine> block;
        for (int64_t i = 0; i < frames; ++i) {
            const int m = static_cast<int>(rng() % kMessages);
            CAN_msg msg{};
            msg.ID = IdOf(m);
            msg.Fmt = Extended(m) ? 1 : 0;
            msg.Len = 8;
            for (uint8_t& b : msg.Data) b = static_cast<uint8_t>(rng());
            block.push_back(ReceivedLine(msg, 1'700'000'000'000'000 + i * 250));
            if (block.size() == TFrameLog::kChunkLines) {
                log.Append(block);
                block.clear();
            }
        }
        log.Append(block);
    }

    void Run(const char* name, const std::vector<TExportSignal>& chosen) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("export.csv"));
        TSignalExport exporter(*databases, chosen);
        TCaptureJob::Control control;
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = CpuSeconds();
        const TSignalExportResult result = exporter.Write(log.Range(0, log.Count()), path, control);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = CpuSeconds() - startCpu;
        if (!result.Written) {
            std::fprintf(stderr, "export failed: %s\n", result.Error.toStdString().c_str());
            std::exit(1);
        }
        const double megabytes = static_cast<double>(QFileInfo(path).size()) / 1e6;
        const auto frames = static_cast<double>(log.Count());
        std::printf(
            "%-18s %3zu columns %8lld frames %8lld rows %4.0f MB | wall %6.3f s "
            "%5.2f M frames/s %4.0f MB/s | cpu %6.3f s %5.2f M frames/s\n",
            name, exporter.ColumnCount(), static_cast<long long>(log.Count()),
            static_cast<long long>(result.Rows), megabytes, seconds, frames / seconds / 1e6,
            megabytes / seconds, cpu, frames / cpu / 1e6);
        QFile::remove(path);

        // The same text, made and dropped a megabyte at a time: the export's own share.
        TSignalExport texts(*databases, chosen);
        const TFrameLogRange lines = log.Range(0, log.Count());
        std::string text;
        size_t bytes = 0;
        const auto begin = std::chrono::steady_clock::now();
        const double beginCpu = CpuSeconds();
        for (qsizetype i = 0; i < lines.Count(); ++i) {
            texts.AppendRow(text, lines.Line(i), 0);
            if (text.size() >= 1024 * 1024) {
                bytes += text.size();
                text.clear();
            }
        }
        const double textSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const double textCpu = CpuSeconds() - beginCpu;
        std::printf(
            "%-18s %3zu columns  text only, no file               | wall %6.3f s "
            "%5.2f M frames/s         | cpu %6.3f s %5.2f M frames/s\n",
            name, texts.ColumnCount(), textSeconds, frames / textSeconds / 1e6, textCpu,
            frames / textCpu / 1e6);
        if (bytes + text.size() == 0) std::printf("(nothing written)\n");
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int64_t frames = argc > 1 ? std::atoll(argv[1]) : 2'000'000;
    Bench bench(frames);
    std::vector<TExportSignal> all;
    std::vector<TExportSignal> some;
    for (int m = 0; m < kMessages; ++m) {
        for (int s = 0; s < kSignals; ++s) {
            all.push_back({IdOf(m), Extended(m), s});
            if (m % 10 == 3) some.push_back({IdOf(m), Extended(m), s});
        }
    }
    bench.Run("every signal", all);
    bench.Run("one message in 10", some);
    return 0;
}
