// The debugger's receive path at the line's limit: the emulator's load mode at 4,189 frames/s
// through a pseudo-terminal into the real main window, frame log on screen (offscreen platform).
// Prints frames lost, the longest receive queue, the user-interface thread's CPU share and the
// memory per stored line. With a number of lines to save, the log starts with that many lines and
// "保存记录…" saves the whole log halfway through the run, beside reception. The frames can be
// spread over up to 2,048 standard IDs and watched in the per-ID view ("id") instead of the log
// ("log"). With "dbc", a signal database made here describes every ID sent (eight signals each,
// with value tables and a multiplexed message among every eight, and the cycle time the load
// gives each ID), so every frame is decoded, and the first rows of the per-ID view are expanded
// to their signals. With "slcan" the emulator speaks slcan at 1 Mbit/s (paced at the bus's rate,
// not the serial line's) and the debugger opens it as an slcan adapter. Not a test.
//
//   rx_soak [seconds=60] [frames-per-second=4189] [lines-to-save=0] [ids=1] [log|id] [dbc|-]
//           [korvex|slcan]
#include <time.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter_emulator.h"
#include "application.h"
#include "capture_commands.h"
#include "commsetting.h"
#include "file_dialog.h"
#include "frame_log_view.h"
#include "mainfrm.h"
#include "pty_peer.h"
#include "receive_path.h"
#include "rx_id_model.h"
#include "rx_id_view.h"
#include "rx_text_panel.h"
#include "signal_commands.h"

using korvex::debugger::TMainForm;

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Eight signals a message over the eight data bytes: Intel and Motorola, signed and not, scaled,
// with a value table; every eighth message is multiplexed on its first byte.
QString SoakDbc(uint32_t ids, int cycleMs) {
    QString text = QStringLiteral("VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n");
    for (uint32_t id = 0; id < ids; ++id) {
        const bool mux = id % 8 == 7;
        text += QStringLiteral("BO_ %1 Msg_%1: 8 ECU\n").arg(id);
        for (int i = 0; i < 8; ++i) {
            QString muxTag;
            if (mux) muxTag = i == 0 ? QStringLiteral(" M") : QStringLiteral(" m%1").arg(i % 2);
            const bool motorola = i % 2 == 1;
            // A Motorola byte-wide signal starts at the byte's most significant bit.
            text += QStringLiteral(" SG_ Sig%1_%2%3 : %4|8@%5%6 (%7,%8) [0|0] \"%9\" ECU\n")
                        .arg(id)
                        .arg(i)
                        .arg(muxTag)
                        .arg(motorola ? i * 8 + 7 : i * 8)
                        .arg(motorola ? 0 : 1)
                        .arg(i % 3 == 2 ? QStringLiteral("-") : QStringLiteral("+"))
                        .arg(i % 4 == 0 ? QStringLiteral("0.125") : QStringLiteral("1"))
                        .arg(i == 3 ? -40 : 0)
                        .arg(i % 4 == 0 ? QStringLiteral("km/h") : QString());
        }
        text += QStringLiteral("\n");
    }
    text += QStringLiteral(
        "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\nBA_DEF_DEF_ \"GenMsgCycleTime\" 0;\n");
    for (uint32_t id = 0; id < ids; ++id) {
        text += QStringLiteral("BA_ \"GenMsgCycleTime\" BO_ %1 %2;\n").arg(id).arg(cycleMs);
        text += QStringLiteral("VAL_ %1 Sig%1_5 0 \"Off\" 1 \"On\" 2 \"Error\" ;\n").arg(id);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const double rate = argc > 2 ? std::atof(argv[2]) : 4189;
    const auto frames = static_cast<uint64_t>(seconds * rate);
    const qsizetype preload = argc > 3 ? std::atoll(argv[3]) : 0;
    const auto ids = static_cast<uint32_t>(argc > 4 ? std::atoi(argv[4]) : 1);
    const bool idView = argc > 5 && std::strcmp(argv[5], "id") == 0;
    const bool decoding = argc > 6 && std::strcmp(argv[6], "dbc") == 0;
    const bool slcan = argc > 7 && std::strcmp(argv[7], "slcan") == 0;

    korvex::ui::TApplication app(argc, argv);
    korvex::test::TempPortDir ports;
    QTemporaryDir folder;
    korvex::sim::EmulatorOptions options;
    options.serialBaud = 921600;
    if (slcan) options.protocol = korvex::sim::HostProtocol::kSlcan;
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
    if (slcan) {
        form.CommSettingDlg->AdapterKind = korvex::AdapterKind::kSlcan;
        form.CommSettingDlg->CanBitRate = 1000000;
    }
    form.N6Click();
    if (!form.Link().IsOpen()) {
        std::fprintf(stderr, "cannot open COM%d\n", emulator.Port());
        return 2;
    }
    auto* memo = form.findChild<TFrameLogView*>("Memo1");
    if (idView) form.findChild<QAction*>("NIdView")->trigger();
    if (decoding) {
        const QString path = folder.filePath(QStringLiteral("soak.dbc"));
        QFile file(path);
        const int cycleMs = static_cast<int>(std::lround(ids * 1000.0 / rate));
        if (!file.open(QIODevice::WriteOnly) || file.write(SoakDbc(ids, cycleMs).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        file.close();
        const TDatabaseImport imported = form.Signals().Databases().Import(path);
        if (!imported.Loaded || !imported.Issues.empty()) {
            std::fprintf(stderr, "the soak's database does not read: %s\n",
                         qPrintable(TSignalCommands::ImportReport(path, imported)));
            return 2;
        }
    }
    auto* idTree = form.findChild<TRxIdView*>("RxIdView");
    constexpr int kExpanded = 8;
    int expanded = 0;

    const QString capture = folder.filePath(QStringLiteral("capture.log"));
    korvex::ui::SetFileHandler([&](const korvex::ui::FileRequest&) {
        return std::optional<korvex::ui::FileChoice>({capture, 0});
    });
    {
        CAN_msg msg{};
        msg.ID = 0x18FF50E5;
        msg.Fmt = 1;
        msg.Len = 8;
        std::vector<TRxLine> block(TFrameLog::kChunkLines, TRxLine{msg, 1'700'000'000'000'000});
        for (qsizetype left = preload; left > 0; left -= TFrameLog::kChunkLines) {
            block.resize(static_cast<size_t>(std::min(left, TFrameLog::kChunkLines)));
            memo->AppendBlock(block);
        }
    }
    const auto* capturing = form.findChild<TCaptureCommands*>();
    bool saveStarted = false;
    std::chrono::steady_clock::time_point saveStart;
    double saveSeconds = 0;
    qsizetype savedLines = 0;

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    emulator.StartLoad(rate, frames, ids);
    qsizetype seen = 0;
    auto lastProgress = start;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qsizetype count = memo->Log().Count() - preload;
        const auto now = std::chrono::steady_clock::now();
        if (preload > 0 && !saveStarted && static_cast<uint64_t>(count) >= frames / 2) {
            saveStarted = true;
            saveStart = now;
            savedLines = memo->Log().Count();
            form.findChild<QAction*>("NSaveLog")->trigger();
        }
        if (saveStarted && saveSeconds == 0 && !capturing->IsBusy())
            saveSeconds = std::chrono::duration<double>(now - saveStart).count();
        // The first rows, once there, show their signals.
        for (; decoding && expanded < kExpanded && expanded < idTree->Proxy()->rowCount();
             ++expanded)
            idTree->expand(idTree->Proxy()->index(expanded, 0));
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
    const qsizetype shown = log.Count() - preload;
    uint64_t outOfOrder = 0;
    for (qsizetype i = 0; i < shown; ++i) {
        uint64_t seq = 0;
        std::memcpy(&seq, log.Line(preload + i).Msg.Data, sizeof seq);
        if (seq != static_cast<uint64_t>(i)) ++outOfOrder;
    }
    const korvex::sim::EmulatorCounts counts = emulator.Counts();
    std::printf("%.0f s at %.0f frames/s over %u IDs (%s), %s on screen%s\n", wall, rate, ids,
                slcan ? "slcan at 1 Mbit/s" : "Korvex adapter", idView ? "per-ID view" : "text log",
                decoding ? ", every frame decoded, first rows expanded" : "");
    std::printf(
        "  frames sent %llu, shown %lld, lost %lld, out of order %llu, overruns %llu, "
        "decode errors %llu\n",
        static_cast<unsigned long long>(frames), static_cast<long long>(shown),
        static_cast<long long>(frames) - static_cast<long long>(shown),
        static_cast<unsigned long long>(outOfOrder),
        static_cast<unsigned long long>(counts.framesDropped),
        static_cast<unsigned long long>(form.Link().RxErrors()));
    std::printf("  longest receive queue at a tick: %zu records\n", form.Receive().RxQueuePeak());
    std::printf("  user-interface thread CPU %.2f s = %.1f %% of one core\n", cpu,
                wall > 0 ? 100 * cpu / wall : 0.0);
    std::printf("  frame log: %.1f bytes per stored line\n",
                log.Count() ? static_cast<double>(log.MemoryBytes()) / log.Count() : 0.0);
    const TRxIdModel* idModel = form.findChild<TRxTextPanel*>()->IdModel();
    std::printf("  per-ID state: %lld IDs, %zu bytes per ID (entry) + index\n",
                static_cast<long long>(idModel->Stats().Count()), sizeof(TRxIdEntry));
    if (saveStarted) {
        // Progress is polled every 100 ms here, so the time is that coarse.
        std::printf("  saved %lld lines halfway (%.0f MiB) in about %.1f s while receiving\n",
                    static_cast<long long>(savedLines),
                    static_cast<double>(QFileInfo(capture).size()) / (1024.0 * 1024.0),
                    saveSeconds);
    }
    form.close();
    return shown == static_cast<qsizetype>(frames) && outOfOrder == 0 &&
                   (!saveStarted || saveSeconds > 0)
               ? 0
               : 1;
}
