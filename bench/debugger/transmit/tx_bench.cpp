// The transmit side at work: the real main window, offscreen, sending to the adapter emulator at
// 921,600 baud. Times come from the emulator's own log, which stamps each frame with the arrival
// of its last byte on the (paced) line. Not a test.
//
// Period accuracy: the basic page periodic with all delays 0, one row and eight rows, at intervals
// 1, 10, 100 and 1000; the period of a pass is the interval. Given twice: from the emulator's
// stamps, and from the frame log's stamps of the sent frames, taken when their write ended (the
// sending thread's own timing, without the pty and the emulator's reading). Each run lasts the
// given seconds, and at least 50 periods. Jitter is the distance of a period from the interval.
// Stall: a 1 s block of the user-interface thread at interval 10; the periods while it lasted,
// missed periods and the phase of the sends after the stall against before it.
// Burst: 100 selected rows with delay 0, periodic with interval 0, while the emulator's load
// traffic keeps the receive drain and the frame log busy; the rate against what the line carries.
//
//   tx_bench [seconds per run=20] [burst seconds=10] [--no-pacing]
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "adapter_emulator.h"
#include "application.h"
#include "commsetting.h"
#include "frame_codec.h"
#include "frame_log_view.h"
#include "mainfrm.h"
#include "message_box.h"
#include "percentile.h"
#include "pty_peer.h"
#include "send_control.h"
#include "transmit_area.h"
#include "tx_packing.h"
#include "tx_rows_store.h"
#include "tx_table.h"

using korvex::debugger::TMainForm;

namespace {

constexpr int kBaud = 921600;
constexpr int kRows = 8;
constexpr int kStallMs = 1000;

// Runs the event loop for the given time. A loop of its own: the application's quit would close
// the window.
void RunFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Host frames in the emulator's log: receive time in microseconds by identifier.
std::map<uint32_t, std::vector<int64_t>> ReadLog(const QString& path) {
    std::map<uint32_t, std::vector<int64_t>> times;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return times;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        long long seconds = 0;
        long long micros = 0;
        char kind[17] = {};
        unsigned id = 0;
        if (std::sscanf(line.constData(), "(%lld.%lld) %16s %x#", &seconds, &micros, kind, &id) !=
            4) {
            continue;
        }
        if (std::string(kind) != "host") continue;
        times[id].push_back(seconds * 1000000 + micros);
    }
    return times;
}

// Frames/s the line carries for frames of this encoded size.
double LineFramesPerSecond(double bytesPerFrame) { return kBaud / 10.0 / bytesPerFrame; }

int EncodedLength(const CAN_msg& msg) {
    uint8_t buffer[korvex::MaxEncodedLength(korvex::kCanMsgSize)];
    return korvex::EncodeFrame(reinterpret_cast<const uint8_t*>(&msg), korvex::kCanMsgSize, buffer,
                               static_cast<int>(sizeof buffer));
}

// Mean phase in ms of the stamps on a grid of the given period, as an angle's mean so that
// stamps either side of a grid line do not cancel out.
double MeanPhaseMs(const std::vector<int64_t>& stampsUs, int64_t originUs, double periodMs) {
    double x = 0;
    double y = 0;
    for (int64_t t : stampsUs) {
        const double angle =
            2 * std::numbers::pi * static_cast<double>(t - originUs) / 1000 / periodMs;
        x += std::cos(angle);
        y += std::sin(angle);
    }
    double phase = std::atan2(y, x) / (2 * std::numbers::pi) * periodMs;
    return phase < 0 ? phase + periodMs : phase;
}

struct PeriodRun {
    int interval;
    int rows;
    uint32_t firstId;
    int64_t missed;
};

struct StallRun {
    int rows;
    uint32_t firstId;
    int64_t missed;
    int64_t stallUs;  // when the stall began, on the log's clock
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<const char*> numbers;
    bool pacing = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-pacing") == 0) {
            pacing = false;
        } else {
            numbers.push_back(argv[i]);
        }
    }
    const double seconds = numbers.size() > 0 ? std::atof(numbers[0]) : 20;
    const double burstSeconds = numbers.size() > 1 ? std::atof(numbers[1]) : 10;

    korvex::ui::TApplication app(argc, argv);
    korvex::test::TempPortDir ports;
    QTemporaryDir folder;
    const QString logPath = folder.filePath("emulator.log");

    korvex::sim::EmulatorOptions options;
    options.serialBaud = kBaud;
    options.pacing = pacing;
    options.log = true;
    korvex::sim::AdapterEmulator emulator(options);
    std::string error;
    if (!emulator.Start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", error.c_str());
        return 2;
    }
    // The emulator logs to stderr: keep that in a file for the times.
    std::fflush(stderr);
    const int savedStderr = dup(2);
    const int logFd = open(logPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(logFd, 2);
    // A message box would stop the run: print it instead.
    korvex::ui::SetMessageHandler([savedStderr](const korvex::ui::MessageRequest& request) {
        dprintf(savedStderr, "message: %s\n", request.text.toLocal8Bit().constData());
        return QMessageBox::Ok;
    });

    TMainForm form(folder.path());
    form.FormCreate();
    form.show();
    form.CommSettingDlg->PortNumber = emulator.Port();
    form.CommSettingDlg->BaudRate = kBaud;
    form.N6Click();
    if (!form.Link().IsOpen()) {
        dup2(savedStderr, 2);
        std::fprintf(stderr, "cannot open COM%d\n", emulator.Port());
        return 2;
    }

    TTransmitArea& transmit = form.Transmit();
    TTransmitPage& basic = transmit.BasicPage();
    TTxTableModel* table = transmit.BasicGrid()->Model();
    auto* append = form.findChild<QToolButton*>("cxGrid1TableView1Append");
    auto* interval = form.findChild<QLineEdit*>("cxMaskEditSendIntervalDefault");
    auto* periodic = form.findChild<QCheckBox*>("cxCheckBoxAutoSendDefault");
    const auto edit = [&](int row, int column, const QString& text) {
        table->setData(table->index(row, column), text, Qt::EditRole);
    };
    const auto select = [&](int row, bool on) {
        table->setData(table->index(row, TTxTableModel::kCheckColumn),
                       on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    };
    // Rows 0..n-1 selected with identifiers from firstId on, the rest not.
    const auto useRows = [&](int n, uint32_t firstId) {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (row < n) edit(row, basic_column::kMsgID, QString::number(firstId + row, 16));
            select(row, row < n);
        }
    };
    for (int i = 0; i < kRows; ++i) append->click();

    // The sent frames enter the frame log stamped when their write ended: the sending thread's
    // own timing, beside the emulator's stamps of their arrival on the line.
    form.findChild<QAction*>("NShowTx")->trigger();

    // Period accuracy.
    std::vector<PeriodRun> periodRuns;
    uint32_t nextId = 0x100;
    for (int rows : {1, kRows}) {
        for (int ms : {1, 10, 100, 1000}) {
            useRows(rows, nextId);
            interval->setText(QString::number(ms));
            const int64_t missedBefore = basic.MissedPeriods;
            periodic->click();
            RunFor(std::max(seconds, 50.0 * ms / 1000));
            periodic->click();
            periodRuns.push_back({ms, rows, nextId, basic.MissedPeriods - missedBefore});
            nextId += 0x10;
            RunFor(0.3);
        }
    }

    // A stall of the user-interface thread at interval 10: the sending thread goes on.
    std::vector<StallRun> stallRuns;
    for (int rows : {1, kRows}) {
        useRows(rows, nextId);
        interval->setText("10");
        periodic->click();
        RunFor(2);
        StallRun run{rows, nextId, 0, 0};
        const int64_t missedBefore = basic.MissedPeriods;
        QTimer::singleShot(0, [&] {
            run.stallUs = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
            usleep(kStallMs * 1000);
        });
        RunFor(3);
        run.missed = basic.MissedPeriods - missedBefore;
        periodic->click();
        stallRuns.push_back(run);
        nextId += 0x10;
        RunFor(0.3);
    }

    // Burst: 100 rows with delay 0, interval 0, the drain and frame log fed by load traffic.
    useRows(0, 0);
    constexpr uint32_t kBurstId = 0x700;
    constexpr int kBurstRows = 100;
    for (int i = 0; i < kBurstRows; ++i) {
        append->click();
        const int row = table->rowCount() - 1;
        edit(row, basic_column::kMsgID, QString::number(kBurstId + i, 16));
        edit(row, basic_column::kLen, "8");
        select(row, true);
    }
    interval->setText("0");
    emulator.StartLoad(1000, 0);
    // Event-loop lateness while the burst runs: a 10 ms timer's worst delay.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    std::vector<double> lateness;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        lateness.push_back(static_cast<double>(now - last - 10));
        last = now;
    });
    const qsizetype linesBefore = form.findChild<TFrameLogView*>("Memo1")->Log().Count();
    const int64_t burstMissedBefore = basic.MissedPeriods;
    probe.start(10);
    periodic->click();
    RunFor(burstSeconds);
    periodic->click();
    probe.stop();
    const int64_t burstMissed = basic.MissedPeriods - burstMissedBefore;
    const qsizetype linesShown =
        form.findChild<TFrameLogView*>("Memo1")->Log().Count() - linesBefore;
    // What is still in the pty arrives meanwhile.
    RunFor(1.5);
    // The rows' frames as the page builds them; escapes make some longer than others.
    double burstBytes = 0;
    const int firstBurstRow = table->rowCount() - kBurstRows;
    for (int row = firstBurstRow; row < table->rowCount(); ++row) {
        TBasicRowCells cells;
        cells.ID = table->Cell(row, basic_column::kMsgID);
        cells.Len = table->Cell(row, basic_column::kLen);
        for (int k = 0; k < 8; ++k) cells.Data[k] = table->Cell(row, basic_column::kData0 + k);
        cells.Format = table->Cell(row, basic_column::kFormat);
        cells.Type = table->Cell(row, basic_column::kType);
        burstBytes += EncodedLength(BasicRowToMsg(cells));
    }

    const bool realTime = transmit.SendsInRealTime();
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(logFd);

    const auto times = ReadLog(logPath);
    std::map<uint32_t, std::vector<int64_t>> written;
    {
        const TFrameLog& log = form.findChild<TFrameLogView*>("Memo1")->Log();
        for (qsizetype i = 0; i < log.Count(); ++i) {
            const TRxLine& line = log.Line(i);
            if (line.IsTx()) written[line.Msg.ID].push_back(line.TimeUs);
        }
    }
    form.close();
    std::printf("Serial line %d baud%s; load on this machine makes these figures noisy.\n", kBaud,
                pacing ? ", paced by the emulator" : ", not paced (--no-pacing)");
    std::printf("The sending thread runs %s.\n", realTime ? "with real-time scheduling (SCHED_FIFO)"
                                                          : "at the usual priority (no real-time "
                                                            "scheduling granted)");
    const double lineRate = LineFramesPerSecond(21);
    std::printf("\nPeriod accuracy (delays 0, the period is the interval; at least %.0f s a run)\n",
                seconds);
    // The periods of a run's rows in a set of stamps, in milliseconds.
    const auto periodsOf = [](const std::map<uint32_t, std::vector<int64_t>>& stamps,
                              const PeriodRun& run) {
        std::vector<double> periods;
        for (int row = 0; row < run.rows; ++row) {
            const auto found = stamps.find(run.firstId + static_cast<uint32_t>(row));
            if (found == stamps.end()) continue;
            const std::vector<int64_t>& t = found->second;
            for (size_t i = 1; i < t.size(); ++i)
                periods.push_back(static_cast<double>(t[i] - t[i - 1]) / 1000);
        }
        return periods;
    };
    const auto printPeriods = [](const std::vector<double>& periods, int interval) {
        double sum = 0;
        for (double p : periods) sum += p;
        const double mean = sum / static_cast<double>(periods.size());
        std::vector<double> jitter;
        for (double p : periods) jitter.push_back(std::fabs(p - interval));
        std::printf(
            "mean period %9.3f ms, error %+7.3f %%, jitter p99 %6.3f ms, max %7.3f ms, "
            "%6zu periods",
            mean, 100 * (mean - interval) / interval, Percentile(jitter, 0.99),
            Percentile(jitter, 1.0), periods.size());
    };
    for (const PeriodRun& run : periodRuns) {
        const std::vector<double> periods = periodsOf(times, run);
        std::printf("  interval %4d ms, %d row%s: ", run.interval, run.rows,
                    run.rows == 1 ? " " : "s");
        if (periods.size() < 3) {
            std::printf("too few frames\n");
            continue;
        }
        printPeriods(periods, run.interval);
        std::printf(", %" PRId64 " missed", run.missed);
        const double needed = 1000.0 * run.rows / run.interval;
        if (pacing && needed > lineRate) {
            std::printf(" (needs %.0f frames/s, the line carries about %.0f)", needed, lineRate);
        }
        std::printf("\n");
        const std::vector<double> writes = periodsOf(written, run);
        if (writes.size() >= 3) {
            std::printf("              at the write end: ");
            printPeriods(writes, run.interval);
            std::printf("\n");
        }
    }

    std::printf("\nStall of %d ms at interval 10\n", kStallMs);
    for (const StallRun& run : stallRuns) {
        // Phase of the sends in the second before the stall and in the second after it.
        std::vector<int64_t> before;
        std::vector<int64_t> after;
        int64_t origin = 0;
        const int64_t stallEnd = run.stallUs + kStallMs * 1000;
        double worst = 0;
        size_t during = 0;
        for (int row = 0; row < run.rows; ++row) {
            const auto found = times.find(run.firstId + static_cast<uint32_t>(row));
            if (found == times.end()) continue;
            if (origin == 0 && !found->second.empty()) origin = found->second.front();
            const std::vector<int64_t>& t = found->second;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i] > run.stallUs - 1'000'000 && t[i] < run.stallUs) before.push_back(t[i]);
                if (t[i] > stallEnd + 200'000 && t[i] < stallEnd + 1'200'000) after.push_back(t[i]);
                if (i > 0 && t[i] > run.stallUs && t[i] <= stallEnd) {
                    ++during;
                    worst = std::max(worst,
                                     std::fabs(static_cast<double>(t[i] - t[i - 1]) / 1000 - 10));
                }
            }
        }
        const double shift = MeanPhaseMs(after, origin, 10) - MeanPhaseMs(before, origin, 10);
        std::printf("  %d row%s: %zu periods during the stall, the worst %.3f ms off, %" PRId64
                    " periods missed, phase after the stall %+.3f ms against before\n",
                    run.rows, run.rows == 1 ? " " : "s", during, worst, run.missed,
                    std::remainder(shift, 10.0));
    }

    std::vector<int64_t> burstTimes;
    for (uint32_t id = kBurstId; id < kBurstId + kBurstRows; ++id) {
        const auto found = times.find(id);
        if (found != times.end())
            burstTimes.insert(burstTimes.end(), found->second.begin(), found->second.end());
    }
    std::sort(burstTimes.begin(), burstTimes.end());
    std::printf("\nBurst: %d rows, delay 0, interval 0, %.0f s, load traffic 1000 frames/s in\n",
                kBurstRows, burstSeconds);
    if (burstTimes.size() > 1) {
        const double span = static_cast<double>(burstTimes.back() - burstTimes.front()) / 1e6;
        const double rate = static_cast<double>(burstTimes.size() - 1) / span;
        const double bytesPerFrame = burstBytes / kBurstRows;
        const double carried = LineFramesPerSecond(bytesPerFrame);
        std::printf(
            "  %zu frames in %.2f s at the emulator: %.0f frames/s = %.1f %% of the %.0f "
            "frames/s the line carries (%.2f bytes a frame)\n",
            burstTimes.size(), span, rate, 100 * rate / carried, carried, bytesPerFrame);
    }
    std::printf("  %" PRId64 " periods missed while the writes waited for the line\n", burstMissed);
    std::printf(
        "  frame log took %lld lines meanwhile; event loop lateness p99 %.1f ms, max %.1f ms\n",
        static_cast<long long>(linesShown), Percentile(lateness, 0.99), Percentile(lateness, 1.0));
    return 0;
}
