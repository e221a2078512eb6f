// The debugger's receive path at the line's limit: the emulator's load mode at 4,189 frames/s
// through a pseudo-terminal into the real main window, frame log on screen (offscreen platform).
// Prints frames lost, the longest receive queue, the user-interface thread's CPU share and the
// memory per stored line. Not a test.
//
//   rx_soak [seconds=60] [frames-per-second=4189]
#include <time.h>

#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter_emulator.h"
#include "application.h"
#include "commsetting.h"
#include "frame_log_view.h"
#include "mainfrm.h"
#include "pty_peer.h"

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const double rate = argc > 2 ? std::atof(argv[2]) : 4189;
    const auto frames = static_cast<uint64_t>(seconds * rate);

    korvex::ui::TApplication app(argc, argv);
    korvex::test::TempPortDir ports;
    QTemporaryDir folder;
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
    form.show();
    form.CommSettingDlg->PortNumber = emulator.Port();
    form.CommSettingDlg->BaudRate = 921600;
    form.N6Click();
    if (!form.Link().IsOpen()) {
        std::fprintf(stderr, "cannot open COM%d\n", emulator.Port());
        return 2;
    }
    const TFrameLogView* memo = form.findChild<TFrameLogView*>("Memo1");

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

    const TFrameLog& log = memo->Log();
    uint64_t outOfOrder = 0;
    for (qsizetype i = 0; i < log.Count(); ++i) {
        uint64_t seq = 0;
        std::memcpy(&seq, log.Line(i).Msg.Data, sizeof seq);
        if (seq != static_cast<uint64_t>(i)) ++outOfOrder;
    }
    const korvex::sim::EmulatorCounts counts = emulator.Counts();
    std::printf("%.0f s at %.0f frames/s, text display on\n", wall, rate);
    std::printf(
        "  frames sent %llu, shown %lld, lost %lld, out of order %llu, overruns %llu, "
        "decode errors %llu\n",
        static_cast<unsigned long long>(frames), static_cast<long long>(log.Count()),
        static_cast<long long>(frames) - static_cast<long long>(log.Count()),
        static_cast<unsigned long long>(outOfOrder),
        static_cast<unsigned long long>(counts.framesDropped),
        static_cast<unsigned long long>(form.Link().RxErrors()));
    std::printf("  longest receive queue at a tick: %zu records\n", form.RxQueuePeak());
    std::printf("  user-interface thread CPU %.2f s = %.1f %% of one core\n", cpu,
                wall > 0 ? 100 * cpu / wall : 0.0);
    std::printf("  frame log: %.1f bytes per stored line\n",
                log.Count() ? static_cast<double>(log.MemoryBytes()) / log.Count() : 0.0);
    form.close();
    return log.Count() == static_cast<qsizetype>(frames) && outOfOrder == 0 ? 0 : 1;
}
