// Received frames decoded by the debugger's decoder, as the drain hands them on: blocks of four or
// five lines (4,189 frames a second in 1 ms ticks) over 2,048 IDs, each described by a database
// message of 20 signals (Intel and Motorola, signed, scaled, a multiplexor and 8 multiplexed
// signals, value tables) and a cycle time. The database is made here, imported into a store in a
// temporary folder as the program imports it.
//
//   signals_bench [--benchmark_filter=...]
// Items are signals: decoded (every signal of the frame's message, the multiplexed ones too) or
// formatted as a row shows them.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "signal_databases.h"
#include "signal_decoder.h"
#include "store.h"
#include "store_query.h"

namespace {

constexpr int kMessages = 2048;
constexpr int kSignals = 20;
constexpr int kFramesPerSecond = 4189;

uint32_t IdOf(int m) {
    return m % 2 == 0 ? 0x100u + static_cast<uint32_t>(m) / 2
                      : 0x18F00000u + static_cast<uint32_t>(m);
}
bool Extended(int m) { return m % 2 != 0; }

std::string MakeDbc() {
    std::string text = "VERSION \"bench\"\n\nBU_: Engine Body\n\n";
    std::string tail;
    char line[256];
    for (int m = 0; m < kMessages; ++m) {
        const uint32_t dbcId = IdOf(m) | (Extended(m) ? 0x80000000u : 0u);
        std::snprintf(line, sizeof line, "BO_ %u Message_%d: 8 Engine\n", dbcId, m);
        text += line;
        // Signal 0: the multiplexor (4 bits); 1-11: 5 bits each, in both orders, some across
        // bytes; 12-19: the last byte, multiplexed for switch values 0 and 1 in turn.
        for (int s = 0; s < kSignals; ++s) {
            const bool motorola = s % 2 == 1 && s < 12;
            int start = 0;
            int length = 4;
            const char* mux = "";
            if (s == 0) {
                mux = " M";
            } else if (s < 12) {
                length = 5;
                // Bits 4 + 5 (s - 1) on: counted from bit 0 for Intel, from the most
                // significant bit of byte 0 for Motorola.
                const int at = 4 + 5 * (s - 1);
                start = motorola ? at / 8 * 8 + 7 - at % 8 : at;
            } else {
                length = 8;
                start = 56;
                mux = s % 2 == 0 ? " m0" : " m1";
            }
            std::snprintf(line, sizeof line,
                          " SG_ Signal_%d_%d%s : %d|%d@%d%c (%g,%g) [0|0] \"unit\" Body\n", m, s,
                          mux, start, length, motorola ? 0 : 1, s % 3 == 0 ? '-' : '+',
                          s % 4 == 0 ? 0.125 : 0.1, s % 5 == 0 ? -40.0 : 0.0);
            text += line;
            if (s % 5 == 0) {
                std::snprintf(line, sizeof line,
                              "VAL_ %u Signal_%d_%d 0 \"Off\" 1 \"On\" 2 \"Error\" ;\n", dbcId, m,
                              s);
                tail += line;
            }
        }
        std::snprintf(line, sizeof line, "BA_ \"GenMsgCycleTime\" BO_ %u %d;\n", dbcId,
                      10 + m % 90);
        tail += line;
        text += "\n";
    }
    text += "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\nBA_DEF_DEF_ \"GenMsgCycleTime\" 0;\n";
    return text + tail;
}

// The store, the imported database and a second of bus lines over every ID in random order.
struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;
    std::unique_ptr<TStoreQuery> query;
    std::unique_ptr<TSignalDatabases> databases;
    std::vector<TRxLine> lines;

    Bench() {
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
            std::abort();
        }
        file.close();
        const TDatabaseImport result = databases->Import(path);
        size_t signalCount = 0;
        if (result.Loaded) {
            for (const auto& message : result.Database->Database.messages()) {
                signalCount += message.signalList.size();
            }
        }
        if (!result.Loaded || !result.Issues.empty() || signalCount != kMessages * kSignals) {
            std::fprintf(stderr, "bench database read wrongly: %s, %zu issues, %zu signals\n",
                         result.Error.toStdString().c_str(), result.Issues.size(), signalCount);
            if (!result.Issues.empty()) {
                std::fprintf(stderr, "line %lld: %s\n",
                             static_cast<long long>(result.Issues[0].line),
                             result.Issues[0].reason.c_str());
            }
            std::abort();
        }
        std::mt19937 rng(7);
        for (int i = 0; i < kFramesPerSecond; ++i) {
            const int m = static_cast<int>(rng() % kMessages);
            CAN_msg msg{};
            msg.ID = IdOf(m);
            msg.Fmt = Extended(m) ? 1 : 0;
            msg.Len = 8;
            for (uint8_t& b : msg.Data) b = static_cast<uint8_t>(rng());
            lines.push_back(ReceivedLine(
                msg, 1'700'000'000'000'000 + int64_t{i} * 1'000'000 / kFramesPerSecond));
        }
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

// Blocks of four and five lines in turn, as 4,189 frames a second drain in 1 ms ticks.
void BM_DecodeBlocks(benchmark::State& state) {
    Bench& bench = TheBench();
    TSignalDecoder decoder(*bench.databases);
    const std::span<const TRxLine> all(bench.lines);
    size_t at = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const size_t count = frames % 5 == 0 ? 4 : 5;
        if (at + count > all.size()) at = 0;
        decoder.TakeBlock(all.subspan(at, count));
        at += count;
        frames += static_cast<int64_t>(count);
    }
    benchmark::DoNotOptimize(decoder.DecodedCount());
    state.SetItemsProcessed(frames * kSignals);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetLabel("items = signals decoded");
}
BENCHMARK(BM_DecodeBlocks);

// The rows of one message as the view draws them: texts of every shown signal.
void BM_FormatRows(benchmark::State& state) {
    Bench& bench = TheBench();
    TSignalDecoder decoder(*bench.databases);
    decoder.TakeBlock(bench.lines);
    std::vector<const TDecodedMessage*> messages;
    for (const TRxLine& line : bench.lines) {
        if (const TDecodedMessage* m = decoder.Find(TRxIdKey::Of(line))) messages.push_back(m);
    }
    size_t i = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        const std::vector<TSignalRow> shown =
            TSignalDecoder::Rows(*messages[i++ % messages.size()]);
        rows += static_cast<int64_t>(shown.size());
        benchmark::DoNotOptimize(shown.data());
    }
    state.SetItemsProcessed(rows);
    state.SetLabel("items = signal rows formatted");
}
BENCHMARK(BM_FormatRows);

}  // namespace

BENCHMARK_MAIN();
