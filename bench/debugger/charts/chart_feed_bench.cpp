// What one received frame costs a Y-T chart's series: a series reading byte positions against
// one plotting a database signal (Motorola across bytes, and a multiplexed one), on a sample axis
// and on a time axis. Items are frames. The chart keeps the newest million points, so the
// figures include the dropping of old ones.
//
//   QT_QPA_PLATFORM=offscreen chart_feed_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "rx_chart.h"
#include "signal_databases.h"
#include "store.h"
#include "store_query.h"

namespace {

const char kDbc[] =
    "VERSION \"\"\n\n"
    "BO_ 291 Engine: 8 ECU\n"
    " SG_ Speed : 12|12@0+ (0.25,0) [0|1000] \"km/h\" ECU\n\n"
    "BO_ 2566848512 Mux: 8 ECU\n"
    " SG_ Sel M : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
    " SG_ Volt m1 : 8|16@1+ (0.01,0) [0|655.35] \"V\" ECU\n";

// A store and the databases of kDbc, as the program loads them.
struct TDatabasesFixture {
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;
    std::unique_ptr<TStoreQuery> query;
    std::unique_ptr<TSignalDatabases> databases;
    TDatabasesFixture() {
        const QString path = dir.filePath("bus.dbc");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(kDbc);
        file.close();
        store = std::make_unique<TStore>(dir.path());
        query = std::make_unique<TStoreQuery>(*store);
        databases = std::make_unique<TSignalDatabases>(*query);
        databases->Import(path);
    }
};

enum class TKind { Bytes, Motorola, Multiplexed };

void Feed(benchmark::State& state, TKind kind, bool timeAxis) {
    static TDatabasesFixture fixture;
    TRxChart chart(false, nullptr);
    chart.SetPointLimit(1'000'000);
    chart.SetTimeAxis(timeAxis);
    auto info = std::make_unique<TSeriesInfo>();
    info->K = "1";
    info->B = "0";
    info->YFormat = kStandardFrame;
    CAN_msg msg{};
    msg.Len = 8;
    switch (kind) {
        case TKind::Bytes:
            info->YID = "00000123";
            info->YItem = QList<int>{1, 2};
            info->YDataType = "u16";
            msg.ID = 0x123;
            break;
        case TKind::Motorola:
            info->YID = "00000123";
            info->YSignal = "Speed";
            msg.ID = 0x123;
            break;
        case TKind::Multiplexed:
            info->YID = "18FF0000";
            info->YFormat = kExtendedFrame;
            info->YSignal = "Volt";
            msg.ID = 0x18FF0000;
            msg.Fmt = 1;
            msg.Data[0] = 1;
            break;
    }
    info->Prepare();
    info->ResolveSignal(fixture.databases.get());
    if (info->SignalMissing()) state.SkipWithError("signal not found");
    chart.AddSeries(std::move(info));
    int64_t timeUs = 1'780'000'000'000'000;
    uint8_t v = 0;
    for (auto _ : state) {
        msg.Data[1] = ++v;
        msg.Data[2] = static_cast<uint8_t>(v * 7);
        timeUs += 239;
        double m = 0;
        chart.TakeFrame(0, false, msg, timeUs, m);
        chart.AfterFrame(m);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ByteSeries(benchmark::State& s) { Feed(s, TKind::Bytes, false); }
void BM_SignalSeriesMotorola(benchmark::State& s) { Feed(s, TKind::Motorola, false); }
void BM_SignalSeriesMultiplexed(benchmark::State& s) { Feed(s, TKind::Multiplexed, false); }
void BM_ByteSeriesTimeAxis(benchmark::State& s) { Feed(s, TKind::Bytes, true); }
void BM_SignalSeriesTimeAxis(benchmark::State& s) { Feed(s, TKind::Motorola, true); }
BENCHMARK(BM_ByteSeries);
BENCHMARK(BM_SignalSeriesMotorola);
BENCHMARK(BM_SignalSeriesMultiplexed);
BENCHMARK(BM_ByteSeriesTimeAxis);
BENCHMARK(BM_SignalSeriesTimeAxis);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen").toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
