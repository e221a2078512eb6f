// The receive charts at the line's limit: the emulator's load mode at 4,189 frames/s through a
// pseudo-terminal into the real main window (offscreen), with 5 pages x 4 charts x 2 series that
// all take the traffic and the text log on. Prints frames lost, the longest receive queue, the
// user-interface thread's CPU share and the memory per stored point; then the time of one
// drawing of a chart holding 10 million points, in automatic and in scrolling display. Not a
// test.
//
//   charts_soak [seconds=60] [frames-per-second=4189]
//   charts_soak --grab picture.png [seconds=8] [dark]   demo traffic on a chart page, grabbed
//   charts_soak --replot [picture.png]           only the drawing times
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    korvex::sim::AdapterEmulator emulator(options);
    if (!emulator.Start()) return 2;
    TMainForm form(folder.path());
    form.FormCreate();
    form.resize(1100, 800);
    form.show();
    form.findChild<QTabWidget*>("cxPageControl2")->setCurrentIndex(1);
    form.CommSettingDlg->PortNumber = emulator.Port();
    form.CommSettingDlg->BaudRate = 115200;
    form.N6Click();
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    form.N7Click();
    const bool ok = form.grab().save(picture);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(picture));
    return ok ? 0 : 1;
}

// Milliseconds of one drawing, the mean of a few after a first one.
double ReplotMs(TRxChart* chart) {
    chart->replot(QCustomPlot::rpImmediateRefresh);
    QElapsedTimer timer;
    timer.start();
    constexpr int kRuns = 5;
    for (int i = 0; i < kRuns; ++i) chart->replot(QCustomPlot::rpImmediateRefresh);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / kRuns;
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
    constexpr int kPoints = 10'000'000;
    uint8_t data[8] = {};
    const TFrameKey key = FrameKeyOf(0x123, 0);
    for (int i = 0; i < kPoints; ++i) {
        const auto v = static_cast<uint32_t>(1000 + 500 * std::sin(i * 1e-4) + (i % 7));
        std::memcpy(data, &v, 4);
        chart->Feed(key, data);
    }
    chart->RefreshIfChanged();
    std::printf("one drawing of a chart with %d points: %.1f ms (automatic scaling)\n", kPoints,
                ReplotMs(chart));
    if (!picture.isEmpty()) chart->grab().save(picture);
    chart->ApplyAxisStep({TAxisMode::Window, kPoints - 1 - 100.0, kPoints - 1.0});
    std::printf("  in scrolling display, width 100: %.2f ms\n", ReplotMs(chart));
    chart->ApplyAxisStep({TAxisMode::Window, kPoints - 1 - 100000.0, kPoints - 1.0});
    std::printf("  in scrolling display, width 100000: %.2f ms\n", ReplotMs(chart));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    korvex::ui::TApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--grab") == 0)
        return Grab(app, QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atof(argv[3]) : 8,
                    argc > 4 && std::strcmp(argv[4], "dark") == 0);
    if (argc > 1 && std::strcmp(argv[1], "--replot") == 0) {
        ReplotFigures(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
        return 0;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const double rate = argc > 2 ? std::atof(argv[2]) : 4189;
    const auto frames = static_cast<uint64_t>(seconds * rate);

    korvex::test::TempPortDir ports;
    QTemporaryDir folder;
    {
        TStore store(folder.path());
        TStoreQuery q(store);
        const char* types[4] = {"Y-T", "Y-T", "Y-T", "Y-T"};
        const SeriesDef s[2] = {{"Seq", "00000123", "0,1,2,3", "u32", "标准帧", "1", "0", "255"},
                                {"Low", "00000123", "0", "u8", "标准帧", "0.5", "1", "16711680"}};
        const SeriesDef series[4][2] = {{s[0], s[1]}, {s[0], s[1]}, {s[0], s[1]}, {s[0], s[1]}};
        const char* axes[4][2] = {{"v", "n"}, {"v", "n"}, {"v", "n"}, {"v", "n"}};
        for (int p = 0; p < 5; ++p)
            AddPage(q, QStringLiteral("Page%1").arg(p + 1), types, series, axes);
    }
    korvex::sim::EmulatorOptions options;
    options.serialBaud = 921600;
    korvex::sim::AdapterEmulator emulator(options);
    std::string error;
    if (!emulator.Start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", error.c_str());
        return 2;
    }
    TMainForm form(folder.path());
    form.FormCreate();
    form.resize(1100, 800);
    form.show();
    form.findChild<QTabWidget*>("cxPageControl2")->setCurrentIndex(1);
    form.CommSettingDlg->PortNumber = emulator.Port();
    form.CommSettingDlg->BaudRate = 921600;
    form.N6Click();
    if (!form.Link().IsOpen()) {
        std::fprintf(stderr, "cannot open COM%d\n", emulator.Port());
        return 2;
    }
    const TFrameLogView* memo = form.findChild<TFrameLogView*>("Memo1");
    const TRxChartPages* pages = form.findChild<TRxChartPages*>();
    const auto points = [&] {
        qsizetype n = 0;
        for (TRxChart* chart : pages->Charts())
            for (int i = 0; i < chart->SeriesCount(); ++i) n += chart->Series(i).Graph->dataCount();
        return n;
    };

    const double rssStart = ResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    emulator.StartLoad(rate, frames);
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
    const qsizetype stored = points();
    const double logBytes = static_cast<double>(memo->Log().MemoryBytes());

    std::printf("%.0f s at %.0f frames/s, text display on, 5 pages x 4 charts x 2 series\n", wall,
                rate);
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
