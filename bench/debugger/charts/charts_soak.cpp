// The receive charts over time, through a pseudo-terminal from the adapter emulator into the
// real main window (offscreen). Not a test: it prints its figures.
//
// Load soak: the emulator's load mode at 4,189 frames/s with 5 pages x 4 charts x 2 series that
// all take the traffic and the text log on. Every interval (a minute unless --every says
// otherwise) it prints the user-interface thread's CPU share, the drawings and their mean time,
// and the points held, so that a cost growing with history shows as a rising column. At the end:
// frames lost, the longest receive queue, the whole run's CPU share, the memory per stored point,
// then the time of one drawing of a chart holding 10 million points.
//
// X-Y soak (--xy): the emulator's demo traffic onto a page with one X-Y chart (engine speed
// against temperature, 100 pairs a second) that is on screen all the time, for an hour unless the
// seconds say otherwise; the same figures per interval.
//
//   charts_soak [seconds=60] [frames-per-second=4189] [--every=seconds]
//   charts_soak --xy [seconds=3600] [--every=seconds]
//   charts_soak --grab picture.png [seconds=8] [dark]   demo traffic on a chart page, grabbed
//   charts_soak --replot [picture.png]           only the drawing times
//   charts_soak --sizes [millions...] [--limit=points]   the charts alone at sizes of history
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "adapter_emulator.h"
#include "application.h"
#include "commsetting.h"
#include "frame_log_view.h"
#include "mainfrm.h"
#include "pty_peer.h"
#include "receive_path.h"
#include "rx_chart_pages.h"
#include "rx_statements.h"
#include "store.h"
#include "store_query.h"
#include "traffic.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KORVEX_CALLGRIND_START() \
    do {                          \
        CALLGRIND_START_INSTRUMENTATION; \
        CALLGRIND_ZERO_STATS;     \
    } while (0)
#define KORVEX_CALLGRIND_DUMP(name) CALLGRIND_DUMP_STATS_AT(name)
#define KORVEX_CALLGRIND_STOP() CALLGRIND_STOP_INSTRUMENTATION
#else
#define KORVEX_CALLGRIND_START() ((void)0)
#define KORVEX_CALLGRIND_DUMP(name) ((void)(name))
#define KORVEX_CALLGRIND_STOP() ((void)0)
#endif

using korvex::debugger::TMainForm;

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

struct SeriesDef {
    const char* name;
    const char* id;
    const char* items;
    const char* type;
    const char* format;
    const char* k;
    const char* b;
    const char* color;
};

void AddPage(TStoreQuery& q, const QString& name, const char* chartType[4],
             const SeriesDef (*series)[2], const char* axes[4][2]) {
    ExecQuery(q, stmt::InsertRxPage("2", "2", name, 4));
    OpenQuery(q, stmt::SelectMaxRxPageId());
    const int page = q.AsInteger("Max_ID");
    CloseQuery(q);
    for (int c = 0; c < 4; ++c) {
        ExecQuery(q, stmt::InsertRxChart(
                         page, {chartType[c], axes[c][1], axes[c][0], QString::number(c % 2),
                                QString::number(c / 2), "1", "1"}));
        OpenQuery(q, stmt::SelectMaxRxChartId());
        const int chart = q.AsInteger("Max_ID");
        CloseQuery(q);
        const bool xy = QString(chartType[c]) == "X-Y";
        for (int s = 0; s < 2; ++s) {
            const SeriesDef& x = series[c][s];
            if (!x.name) continue;
            // On X-Y charts the X side reads the first series' value of the chart.
            const SeriesDef& xs = series[c][0];
            const stmt::TRxSeriesValues v{x.name,  xs.id,  xs.items, xs.type, xs.format, x.id,
                                          x.items, x.type, x.format, x.k,     x.b,       x.color};
            ExecQuery(q, xy ? stmt::InsertXySeries(chart, page, v)
                            : stmt::InsertYtSeries(chart, page, v));
        }
    }
}

// An emulator playing the adapter, and the main window on the store in a folder: 1100 x 800, its
// first chart page shown, the port open on the emulator.
struct TWindowOnEmulator {
    std::unique_ptr<korvex::sim::AdapterEmulator> Emulator;
    std::unique_ptr<TMainForm> Form;
};

// Empty after saying why when the emulator or the port did not start.
std::optional<TWindowOnEmulator> OpenWindow(const QString& folder,
                                            const korvex::sim::EmulatorOptions& options) {
    TWindowOnEmulator run;
    run.Emulator = std::make_unique<korvex::sim::AdapterEmulator>(options);
    std::string error;
    if (!run.Emulator->Start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", error.c_str());
        return std::nullopt;
    }
    run.Form = std::make_unique<TMainForm>(folder);
    TMainForm& form = *run.Form;
    form.FormCreate();
    form.resize(1100, 800);
    form.show();
    form.findChild<QTabWidget*>("cxPageControl2")->setCurrentIndex(1);
    form.CommSettingDlg->PortNumber = run.Emulator->Port();
    form.CommSettingDlg->BaudRate = static_cast<int>(options.serialBaud);
    form.N6Click();
    if (!form.Link().IsOpen()) {
        std::fprintf(stderr, "cannot open COM%d\n", run.Emulator->Port());
        return std::nullopt;
    }
    return run;
}

int Grab(korvex::ui::TApplication& app, const QString& picture, double seconds, bool dark) {
    if (dark) {
        // A dark skin as the look-and-feel settings would set it: only the application palette.
        QPalette palette(QColor(53, 53, 53));
        palette.setColor(QPalette::Base, QColor(35, 35, 35));
        palette.setColor(QPalette::WindowText, QColor(220, 220, 220));
        palette.setColor(QPalette::Text, QColor(220, 220, 220));
        palette.setColor(QPalette::ButtonText, QColor(220, 220, 220));
        QApplication::setPalette(palette);
    }
    korvex::test::TempPortDir ports;
    QTemporaryDir folder;
    {
        TStore store(folder.path());
        TStoreQuery q(store);
        const char* types[4] = {"Y-T", "Y-T", "Y-T", "X-Y"};
        const SeriesDef series[4][2] = {
            {{"转速", "00000100", "0,1", "u16", "标准帧", "1", "0", "16711680"}, {}},
            {{"温度", "00000100", "2,3", "s16", "标准帧", "0.1", "0", "255"}, {}},
            {{"Sine", "18FF50E5", "0,1,2,3", "float", "扩展帧", "1", "0", "32768"},
             {"Sine/2", "18FF50E5", "0,1,2,3", "float", "扩展帧", "0.5", "10", "8388736"}},
            {{"转速-温度", "00000100", "0,1", "u16", "标准帧", "0.1", "0", "128"}, {}},
        };
        const char* axes[4][2] = {{"rpm", "n"}, {"°C", "n"}, {"value", "n"}, {"°C", "rpm"}};
        // The X-Y chart: X engine speed, Y temperature.
        SeriesDef xy[4][2];
        std::memcpy(xy, series, sizeof xy);
        xy[3][0] = {"转速-温度", "00000100", "0,1", "u16", "标准帧", "1", "0", "128"};
        AddPage(q, "Engine", types, xy, axes);
        ExecQuery(q,
                  "UPDATE KXRxSeries SET YItem='2,3', YDataType='s16', K='0.1' WHERE "
                  "SeriesName='转速-温度'");
    }
    korvex::sim::EmulatorOptions options;
    options.traffic = korvex::sim::TrafficKind::kDemo;
    auto run = OpenWindow(folder.path(), options);
    if (!run) return 2;
    TMainForm& form = *run->Form;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    form.N7Click();
    const bool ok = form.grab().save(picture);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(picture));
    return ok ? 0 : 1;
}

// Milliseconds of the thread's CPU for one drawing, the mean of a few after a first one. CPU
// rather than wall time: other work on the machine does not count.
double ReplotMs(TRxChart* chart) {
    chart->replot(QCustomPlot::rpImmediateRefresh);
    const double start = ThreadCpuSeconds();
    constexpr int kRuns = 20;
    for (int i = 0; i < kRuns; ++i) chart->replot(QCustomPlot::rpImmediateRefresh);
    return (ThreadCpuSeconds() - start) * 1e3 / kRuns;
}

// picture: where to save a grab of the chart with all its points, if anywhere.
void ReplotFigures(const QString& picture = QString()) {
    QWidget window;
    window.resize(1000, 500);
    auto* chart = new TRxChart(false, &window);
    chart->setObjectName("BenchChart");
    chart->BuildChartToolbar();
    chart->setGeometry(0, 0, 1000, 500);
    window.show();
    auto info = std::make_unique<TSeriesInfo>();
    info->YID = "00000123";
    info->YFormat = kStandardFrame;
    info->YDataType = "u32";
    info->YItem = QList<int>{0, 1, 2, 3};
    info->K = "1";
    info->B = "0";
    info->Prepare();
    chart->AddSeries(std::move(info));
    // The drawing's cost as the points grow. A sawtooth of 256 points looks the same from a
    // million points on (a band in every pixel column), so only the points held change.
    constexpr int kPoints = 30'000'000;
    const int checkpoints[] = {1'000'000, 3'000'000, 10'000'000, kPoints};
    CAN_msg frame{};
    frame.ID = 0x123;
    frame.Len = 8;
    for (int i = 0, next = 0; i < kPoints; ++i) {
        const auto v = static_cast<uint32_t>(1000 + i % 256);
        std::memcpy(frame.Data, &v, 4);
        double largestX = 0;
        chart->TakeFrame(0, false, frame, 0, largestX);
        chart->AfterFrame(largestX);
        if (i + 1 != checkpoints[next]) continue;
        chart->RefreshIfChanged();
        std::printf("one drawing of a chart with %d points: %.2f ms (automatic scaling)\n",
                    checkpoints[next], ReplotMs(chart));
        ++next;
    }
    if (!picture.isEmpty()) chart->grab().save(picture);
    chart->ApplyAxisStep({TAxisMode::Window, kPoints - 1 - 100.0, kPoints - 1.0});
    std::printf("  in scrolling display, width 100: %.2f ms\n", ReplotMs(chart));
    chart->ApplyAxisStep({TAxisMode::Window, kPoints - 1 - 100000.0, kPoints - 1.0});
    std::printf("  in scrolling display, width 100000: %.2f ms\n", ReplotMs(chart));

    // An X-Y chart after an hour of the emulator's demo traffic: engine speed against
    // temperature every 10 ms.
    auto* xy = new TRxChart(true, &window);
    xy->setObjectName("BenchXYChart");
    xy->BuildChartToolbar();
    xy->setGeometry(0, 0, 1000, 500);
    auto pairs = std::make_unique<TArrowSeriesInfo>();
    pairs->ID = 1;
    xy->AddSeries(std::move(pairs));
    xy->SetSeriesLook(0, Qt::blue);
    constexpr int kPairs = 360'000;
    for (int i = 0; i < kPairs; ++i) {
        const double t = i * 0.01;
        xy->Series(0).Arrows->AddPoint(
            {static_cast<double>(korvex::sim::DemoSource::EngineSpeed(t)),
             korvex::sim::DemoSource::Temperature(t) * 0.1});
    }
    chart->hide();
    xy->show();
    xy->RefreshIfChanged();
    for (int shown : {100, 1000, 10000}) {
        xy->Series(0).Arrows->SetArrowsShown(shown);
        const double ms = ReplotMs(xy);
        std::printf(
            "one drawing of an X-Y chart with %d pairs, %d arrows shown: %.2f ms (%d drawn)\n",
            kPairs, shown, ms, xy->Series(0).Arrows->DrawnArrows());
    }
    if (!picture.isEmpty()) {
        xy->Series(0).Arrows->SetArrowsShown(kDefaultArrowsShown);
        xy->replot();
        xy->grab().save(QString(picture).replace(".png", "-xy.png"));
    }
}

// Per interval of a run: the user-interface thread's CPU share; the drawings of the charts and
// the CPU time of each; the rest of the thread's CPU per frame received (draining, the text log,
// feeding the charts); the points held and the resident memory.
class TIntervalReport {
public:
    TIntervalReport(double every, std::vector<TRxChart*> charts, std::function<qsizetype()> points,
                    std::function<uint64_t()> frames)
        : every_(every), points_(std::move(points)), frames_(std::move(frames)) {
        for (TRxChart* chart : charts) {
            QObject::connect(chart, &QCustomPlot::beforeReplot,
                             [this] { drawStart_ = ThreadCpuSeconds(); });
            QObject::connect(chart, &QCustomPlot::afterReplot, [this] {
                drawCpu_ += ThreadCpuSeconds() - drawStart_;
                ++drawings_;
            });
        }
        QObject::connect(&timer_, &QTimer::timeout, [this] { Print(); });
    }
    void Start() {
        cpuMark_ = ThreadCpuSeconds();
        framesMark_ = frames_();
        clock_.start();
        timer_.start(static_cast<int>(every_ * 1000));
    }

private:
    void Print() {
        const double cpu = ThreadCpuSeconds();
        const double wall = static_cast<double>(clock_.restart()) / 1000;
        const uint64_t frames = frames_();
        const double perFrame = frames > framesMark_ ? (cpu - cpuMark_ - drawCpu_) * 1e6 /
                                                           static_cast<double>(frames - framesMark_)
                                                     : 0;
        ++interval_;
        std::printf(
            "  %3d (%6.1f min): UI thread %5.1f %% of a core, %6lld drawings of %.2f ms, "
            "%.2f us a frame besides, %lld points held, RSS %.0f MB\n",
            interval_, interval_ * every_ / 60, wall > 0 ? 100 * (cpu - cpuMark_) / wall : 0,
            drawings_, drawings_ ? drawCpu_ * 1e3 / static_cast<double>(drawings_) : 0, perFrame,
            static_cast<long long>(points_()), ResidentBytes() / 1e6);
        std::fflush(stdout);
        cpuMark_ = cpu;
        framesMark_ = frames;
        drawings_ = 0;
        drawCpu_ = 0;
    }

    double every_;
    std::function<qsizetype()> points_;
    std::function<uint64_t()> frames_;
    QTimer timer_;
    QElapsedTimer clock_;
    double cpuMark_ = 0;
    uint64_t framesMark_ = 0;
    double drawStart_ = 0;
    double drawCpu_ = 0;  // seconds of the thread's CPU
    long long drawings_ = 0;
    int interval_ = 0;
};

qsizetype PointsHeld(const TRxChartPages& pages) {
    qsizetype n = 0;
    for (TRxChart* chart : pages.Charts())
        for (int i = 0; i < chart->SeriesCount(); ++i) {
            const TRxChart::TSeries& s = chart->Series(i);
            n += s.Graph ? s.Graph->dataCount() : static_cast<qsizetype>(s.Arrows->Points().size());
        }
    return n;
}

// The load soak's pages: 5 pages x 4 Y-T charts x 2 series that all take frame 0x123.
void AddLoadPages(const QString& folder) {
    TStore store(folder);
    TStoreQuery q(store);
    const char* types[4] = {"Y-T", "Y-T", "Y-T", "Y-T"};
    const SeriesDef s[2] = {{"Seq", "00000123", "0,1,2,3", "u32", "标准帧", "1", "0", "255"},
                            {"Low", "00000123", "0", "u8", "标准帧", "0.5", "1", "16711680"}};
    const SeriesDef series[4][2] = {{s[0], s[1]}, {s[0], s[1]}, {s[0], s[1]}, {s[0], s[1]}};
    const char* axes[4][2] = {{"v", "n"}, {"v", "n"}, {"v", "n"}, {"v", "n"}};
    for (int p = 0; p < 5; ++p)
        AddPage(q, QStringLiteral("Page%1").arg(p + 1), types, series, axes);
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The charts alone at given sizes of their history, without the port, the text log or waiting:
// the load soak's pages in the main window, fed the load's frames straight into the charts as
// fast as they go up to each size (millions of points held in all), then at each size one
// drawing of each chart shown and the feed of a few seconds' frames measured. Under callgrind
// (--instr-atstart=no) only the measured parts are counted, dumped per size.
int RunSizes(const std::vector<double>& sizes, qsizetype limit) {
    korvex::test::TempPortDir ports;
    QTemporaryDir folder;
    AddLoadPages(folder.path());
    TMainForm form(folder.path());
    form.FormCreate();
    form.resize(1100, 800);
    form.show();
    form.findChild<QTabWidget*>("cxPageControl2")->setCurrentIndex(1);
    TRxChartPages* pages = form.findChild<TRxChartPages*>();
    std::vector<TRxChart*> shown;
    for (TRxChart* chart : pages->Charts()) {
        chart->SetPointLimit(limit);
        if (chart->isVisible()) shown.push_back(chart);
    }
    std::printf("5 pages x 4 charts x 2 series, %zu charts shown, point limit %lld\n",
                shown.size(), static_cast<long long>(limit));
    std::printf("%10s %10s %12s %12s %12s %12s %12s %10s\n", "points", "held", "drawing ms",
                "fill us/fr", "fill flt/fr", "fill max ms", "feed us/fr", "RSS MB");
    CAN_msg frame{};
    frame.ID = 0x123;
    frame.Len = 8;
    uint32_t sent = 0;
    double drawingCpu = 0;  // of the drawings at the display's pace
    double longestFrame = 0;
    uint32_t longestAt = 0;  // the frame's number
    const auto feed = [&] {
        std::memcpy(frame.Data, &sent, 4);
        const double start = ThreadCpuSeconds();
        pages->PlotRxFrame(frame, static_cast<int64_t>(sent) * 1'000'000 / 4189);
        const double took = ThreadCpuSeconds() - start;
        if (took > longestFrame) {
            longestFrame = took;
            longestAt = sent;
        }
        ++sent;
        // The display's pace: a drawing of what changed every 140 frames (4189 frames/s, 30 Hz).
        if (sent % 140 == 0) {
            const double start = ThreadCpuSeconds();
            pages->RefreshCharts();
            drawingCpu += ThreadCpuSeconds() - start;
        }
    };
    for (double size : sizes) {
        const auto target = static_cast<uint64_t>(size * 1e6);
        const double fillCpu = ThreadCpuSeconds();
        const long fillFaults = MinorFaults();
        const uint32_t fillFrom = sent;
        drawingCpu = 0;
        longestFrame = 0;
        while (static_cast<uint64_t>(sent) * 40 < target) feed();
        const double fillFrames = std::max(1u, sent - fillFrom);
        const double fillUs = (ThreadCpuSeconds() - fillCpu - drawingCpu) * 1e6 / fillFrames;
        const double fillFaultsPerFrame = static_cast<double>(MinorFaults() - fillFaults) / fillFrames;
        const double fillLongestMs = longestFrame * 1e3;

        const auto label = QByteArray::number(static_cast<qlonglong>(size)) + "M";
        for (TRxChart* chart : shown) chart->replot(QCustomPlot::rpImmediateRefresh);
        // The median of rounds that each draw every chart shown: the machine's other work
        // lengthens some rounds, not most.
        constexpr int kRounds = 15;
        std::vector<double> rounds;
        KORVEX_CALLGRIND_START();
        for (int i = 0; i < kRounds; ++i) {
            const double start = ThreadCpuSeconds();
            for (TRxChart* chart : shown) {
                chart->MarkChanged();
                chart->RefreshIfChanged();
            }
            rounds.push_back((ThreadCpuSeconds() - start) * 1e3 / static_cast<double>(shown.size()));
        }
        std::nth_element(rounds.begin(), rounds.begin() + kRounds / 2, rounds.end());
        const double drawMs = rounds[kRounds / 2];
        KORVEX_CALLGRIND_DUMP(("draw-" + label).constData());

        constexpr int kFrames = 4189 * 2;
        drawingCpu = 0;
        const double feedCpu = ThreadCpuSeconds();
        for (int i = 0; i < kFrames; ++i) feed();
        const double feedUs = (ThreadCpuSeconds() - feedCpu - drawingCpu) * 1e6 / kFrames;
        KORVEX_CALLGRIND_DUMP(("feed-" + label).constData());
        KORVEX_CALLGRIND_STOP();
        std::printf("%9.0fM %10lld %12.3f %12.2f %12.3f %12.2f %12.2f %10.0f\n", size,
                    static_cast<long long>(PointsHeld(*pages)), drawMs, fillUs,
                    fillFaultsPerFrame, fillLongestMs, feedUs, ResidentBytes() / 1e6);
        // Each series takes a point of each frame: a longest frame at 2^k - 1 is where storage
        // that doubles as it grows had to grow.
        std::printf("%10s longest frame: number %u (each series had taken as many points)\n", "",
                    longestAt);
        std::fflush(stdout);
    }
    return 0;
}

struct TOptions {
    bool xy = false;
    double seconds = 0;  // 0: the mode's own
    double rate = 4189;
    double every = 60;
};

// The load soak.
int RunLoad(korvex::ui::TApplication& app, const TOptions& options) {
    const double seconds = options.seconds > 0 ? options.seconds : 60;
    const double rate = options.rate;
    const auto frames = static_cast<uint64_t>(seconds * rate);

    korvex::test::TempPortDir ports;
    QTemporaryDir folder;
    AddLoadPages(folder.path());
    korvex::sim::EmulatorOptions emulatorOptions;
    emulatorOptions.serialBaud = 921600;
    auto run = OpenWindow(folder.path(), emulatorOptions);
    if (!run) return 2;
    TMainForm& form = *run->Form;
    korvex::sim::AdapterEmulator& emulator = *run->Emulator;
    const TFrameLogView* memo = form.findChild<TFrameLogView*>("Memo1");
    const TRxChartPages* pages = form.findChild<TRxChartPages*>();
    std::printf("%.0f s at %.0f frames/s, text display on, 5 pages x 4 charts x 2 series\n",
                seconds, rate);
    TIntervalReport report(
        options.every, pages->Charts(), [&] { return PointsHeld(*pages); },
        [&] { return form.Link().RxMsgs(); });

    const double rssStart = ResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    emulator.StartLoad(rate, frames);
    report.Start();
    qsizetype seen = 0;
    auto lastProgress = start;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qsizetype count = memo->Log().Count();
        const auto now = std::chrono::steady_clock::now();
        if (count != seen) {
            seen = count;
            lastProgress = now;
        }
        if (static_cast<uint64_t>(count) >= frames || now - lastProgress > std::chrono::seconds(3))
            app.quit();
    });
    watch.start(100);
    app.exec();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(lastProgress - start).count();
    const double rssGrowth = ResidentBytes() - rssStart;
    const qsizetype lines = memo->Log().Count();
    const qsizetype stored = PointsHeld(*pages);
    const double logBytes = static_cast<double>(memo->Log().MemoryBytes());

    std::printf("%.0f s in all\n", wall);
    std::printf("  frames sent %llu, shown %lld, lost %lld, overruns %llu, decode errors %llu\n",
                static_cast<unsigned long long>(frames), static_cast<long long>(lines),
                static_cast<long long>(frames) - static_cast<long long>(lines),
                static_cast<unsigned long long>(emulator.Counts().framesDropped),
                static_cast<unsigned long long>(form.Link().RxErrors()));
    std::printf("  chart points stored %lld (%s)\n", static_cast<long long>(stored),
                stored == static_cast<qsizetype>(lines) * 40 ? "every frame in every series"
                                                             : "MISSING POINTS");
    std::printf("  longest receive queue at a tick: %zu records\n", form.Receive().RxQueuePeak());
    std::printf("  user-interface thread CPU %.2f s = %.1f %% of one core\n", cpu,
                wall > 0 ? 100 * cpu / wall : 0.0);
    std::printf(
        "  memory: resident growth %.1f MB, %.1f bytes per stored point (frame log "
        "excluded)\n",
        rssGrowth / 1e6, stored ? (rssGrowth - logBytes) / static_cast<double>(stored) : 0);
    form.close();
    ReplotFigures();
    return lines == static_cast<qsizetype>(frames) ? 0 : 1;
}

// The X-Y soak: demo traffic onto one X-Y chart on screen.
int RunXY(korvex::ui::TApplication& app, const TOptions& options) {
    const double seconds = options.seconds > 0 ? options.seconds : 3600;
    korvex::test::TempPortDir ports;
    QTemporaryDir folder;
    {
        TStore store(folder.path());
        TStoreQuery q(store);
        const auto newId = [&](const QString& select) {
            OpenQuery(q, select);
            const int id = q.AsInteger("Max_ID");
            CloseQuery(q);
            return id;
        };
        ExecQuery(q, stmt::InsertRxPage("1", "1", "Engine", 1));
        const int page = newId(stmt::SelectMaxRxPageId());
        ExecQuery(q, stmt::InsertRxChart(page, {"X-Y", "rpm", "°C", "0", "0", "1", "1"}));
        const int chart = newId(stmt::SelectMaxRxChartId());
        // X engine speed, Y temperature, both from the engine frame every 10 ms.
        ExecQuery(q, stmt::InsertXySeries(chart, page,
                                          {"转速-温度", "00000100", "0,1", "u16", "标准帧",
                                           "00000100", "2,3", "s16", "标准帧", "0.1", "0", "128"}));
    }
    korvex::sim::EmulatorOptions emulatorOptions;
    emulatorOptions.traffic = korvex::sim::TrafficKind::kDemo;
    auto run = OpenWindow(folder.path(), emulatorOptions);
    if (!run) return 2;
    TMainForm& form = *run->Form;
    const TRxChartPages* pages = form.findChild<TRxChartPages*>();
    TRxChart* chart = pages->Charts().front();
    std::printf("%.0f s of demo traffic, one X-Y chart on screen\n", seconds);
    TIntervalReport report(
        options.every, pages->Charts(), [&] { return PointsHeld(*pages); },
        [&] { return form.Link().RxMsgs(); });
    const double cpuStart = ThreadCpuSeconds();
    report.Start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    std::printf("  pairs held %zu, arrows in the last drawing %d of %d shown at most\n",
                chart->Series(0).Arrows->Points().size(), chart->Series(0).Arrows->DrawnArrows(),
                chart->Series(0).Arrows->ArrowsShown());
    std::printf("  user-interface thread CPU %.2f s = %.1f %% of one core\n", cpu,
                100 * cpu / seconds);
    form.N7Click();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    korvex::ui::TApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--grab") == 0)
        return Grab(app, QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atof(argv[3]) : 8,
                    argc > 4 && std::strcmp(argv[4], "dark") == 0);
    if (argc > 1 && std::strcmp(argv[1], "--sizes") == 0) {
        std::vector<double> sizes;
        qsizetype limit = 0;
        for (int i = 2; i < argc; ++i) {
            if (std::strncmp(argv[i], "--limit=", 8) == 0)
                limit = std::atoll(argv[i] + 8);
            else
                sizes.push_back(std::atof(argv[i]));
        }
        if (sizes.empty()) sizes = {10, 50, 100, 200};
        return RunSizes(sizes, limit);
    }
    if (argc > 1 && std::strcmp(argv[1], "--replot") == 0) {
        ReplotFigures(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
        return 0;
    }
    TOptions options;
    int number = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--xy") == 0) {
            options.xy = true;
        } else if (std::strncmp(arg, "--every=", 8) == 0) {
            options.every = std::max(1.0, std::atof(arg + 8));
        } else if (number == 0) {
            options.seconds = std::atof(arg);
            ++number;
        } else {
            options.rate = std::atof(arg);
        }
    }
    return options.xy ? RunXY(app, options) : RunLoad(app, options);
}
