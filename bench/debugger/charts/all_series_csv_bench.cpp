// What "导出全部曲线数据" costs: the CSV of four Y-T series of a million points each, on a time
// axis (rows merged by time, every series at its own times) and on a sample axis. Items are points.
//
//   all_series_csv_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cmath>

#include "series_export.h"

namespace {

constexpr int kSeries = 4;
constexpr long long kPoints = 1'000'000;

std::vector<TYTCsvSeries> Series(bool timed) {
    std::vector<TYTCsvSeries> series(kSeries);
    for (int s = 0; s < kSeries; ++s) {
        series[static_cast<size_t>(s)].Header = QStringLiteral("Signal %1 [km/h]").arg(s);
        for (long long i = 0; i < kPoints; ++i) {
            // Frame periods of 10 ms, each series offset by its own fraction: rows hardly meet.
            if (timed) series[static_cast<size_t>(s)].TimesUs.push_back(i * 10'000 + s * 1'237);
            series[static_cast<size_t>(s)].Values.push_back(std::sin(0.001 * i) * 250 + s);
        }
    }
    return series;
}

void TimeAxis(benchmark::State& state) {
    const std::vector<TYTCsvSeries> series = Series(true);
    for (auto _ : state) benchmark::DoNotOptimize(YTTimeCsv(series));
    state.SetItemsProcessed(state.iterations() * kSeries * kPoints);
}
BENCHMARK(TimeAxis)->Unit(benchmark::kMillisecond);

void SampleAxis(benchmark::State& state) {
    const std::vector<TYTCsvSeries> series = Series(false);
    for (auto _ : state) benchmark::DoNotOptimize(YTSampleCsv(series));
    state.SetItemsProcessed(state.iterations() * kSeries * kPoints);
}
BENCHMARK(SampleAxis)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
