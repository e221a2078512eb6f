// Costs on the user-interface thread: appending a tick's block to a long log, painting a page
// of the view over ten million lines, formatting one line, and building copy text.
// Run on a quiet machine; the log benchmarks hold some hundreds of megabytes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench_lines.h"
#include "frame_log_view.h"

namespace {

constexpr int64_t kLongLog = 10'000'000;

// Starts from ten million lines; the fixed iteration count keeps the growth during the run bounded.
void BM_AppendBlock(benchmark::State& state) {
    const int blockSize = static_cast<int>(state.range(0));
    TFrameLog log;
    FillLog(log, kLongLog);
    const std::vector<TRxLine> block = BenchBlock(0, blockSize);
    for (auto _ : state) {
        log.Append(block);
        benchmark::DoNotOptimize(log.Count());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["lines_at_end"] = static_cast<double>(log.Count());
}
BENCHMARK(BM_AppendBlock)->Arg(5)->Iterations(400'000);
BENCHMARK(BM_AppendBlock)->Arg(100)->Iterations(40'000);

void BM_FormatLineChars(benchmark::State& state) {
    const TRxLine line = BenchLine(1);
    char buffer[kRxLineMaxChars];
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatRxLine(line, buffer));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatLineChars);

void BM_FormatLineQString(benchmark::State& state) {
    const TRxLine line = BenchLine(1);
    for (auto _ : state) benchmark::DoNotOptimize(FormatRxLine(line));
}
BENCHMARK(BM_FormatLineQString);

// The view as the main window shows it, holding ten million lines.
class LongView {
public:
    LongView() {
        view.resize(800, 600);
        view.show();
        std::vector<TRxLine> block;
        for (int64_t i = 0; i < kLongLog; i += 10'000) {
            block = BenchBlock(static_cast<uint64_t>(i), 10'000);
            view.AppendBlock(block);
        }
        view.UpdateNow();
    }
    TFrameLogView view;
};

LongView& TheLongView() {
    static LongView longView;
    return longView;
}

// One page scrolled to somewhere new and painted into an image: what a scroll step costs.
void BM_ScrollAndPaintPage(benchmark::State& state) {
    TFrameLogView& view = TheLongView().view;
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    qsizetype top = 0;
    for (auto _ : state) {
        top = (top + 7'919 * view.LinesPerPage()) % (view.Log().Count() - view.LinesPerPage());
        view.ScrollToLine(top);
        view.viewport()->render(&image);
    }
    state.counters["lines_per_page"] = static_cast<double>(view.LinesPerPage());
    state.counters["log_lines"] = static_cast<double>(view.Log().Count());
}
BENCHMARK(BM_ScrollAndPaintPage)->Unit(benchmark::kMicrosecond);

// A refresh while following the end: one block appended, range updated, page painted.
void BM_AppendAndPaintAtEnd(benchmark::State& state) {
    TFrameLogView& view = TheLongView().view;
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const std::vector<TRxLine> block = BenchBlock(0, 5);
    view.ScrollToLine(view.Log().Count());
    for (auto _ : state) {
        view.AppendBlock(block);
        view.UpdateNow();
        view.viewport()->render(&image);
    }
}
BENCHMARK(BM_AppendAndPaintAtEnd)->Unit(benchmark::kMicrosecond)->Iterations(2'000);

// Copy text of a range of lines, as Ctrl+C builds it.
void BM_CopyText(benchmark::State& state) {
    const TFrameLog& log = TheLongView().view.Log();
    const qsizetype count = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(log.Text(log.Count() / 2, count));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CopyText)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Appending with the new chunks taken from memory the process already touched: what is left
// when the kernel's first-touch page faults (costly in virtual machines) are out of the way.
// Last, since the trim setting switches off malloc's adaptive mmap threshold for the rest of the
// run.
void BM_AppendBlockReusedMemory(benchmark::State& state) {
    const int blockSize = static_cast<int>(state.range(0));
    mallopt(M_TRIM_THRESHOLD, 1 << 30);  // keep freed chunks in the process
    TFrameLog log;
    FillLog(log, kLongLog);
    {
        TFrameLog scratch;
        FillLog(scratch, static_cast<int64_t>(state.max_iterations) * blockSize +
                             2 * TFrameLog::kChunkLines);
    }
    const std::vector<TRxLine> block = BenchBlock(0, blockSize);
    for (auto _ : state) {
        log.Append(block);
        benchmark::DoNotOptimize(log.Count());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    log.Clear();
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}
BENCHMARK(BM_AppendBlockReusedMemory)->Arg(5)->Iterations(400'000);
BENCHMARK(BM_AppendBlockReusedMemory)->Arg(100)->Iterations(40'000);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
