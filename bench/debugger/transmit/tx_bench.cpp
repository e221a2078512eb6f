// The transmit side at work: the real main window, offscreen, sending to the adapter emulator at
// 921,600 baud. Times come from the emulator's own log of the frames it receives. Not a test.
//
// Period accuracy: one periodic row at intervals 10, 100 and 1000. A pass takes one tick, the
// pause the interval, the reload one more, so the nominal period is interval + 2 ticks of 1 ms.
// Burst rate: 100 selected rows with delay 0, periodic with interval 0, while the emulator's load
// traffic keeps the receive drain and the frame log busy; also the event loop's worst lateness.
//
//   tx_bench [seconds per interval=30] [burst seconds=10]
#include <fcntl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "adapter_emulator.h"
#include "application.h"
#include "commsetting.h"
#include "frame_log_view.h"
#include "mainfrm.h"
#include "message_box.h"
#include "pty_peer.h"
#include "transmit_area.h"
#include "tx_rows_store.h"
#include "tx_table.h"

namespace {

constexpr int kBaud = 921600;
constexpr double kLineLimit = 4189;  // frames/s: 22 bytes of 10 bits each per frame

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

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    const double burstSeconds = argc > 2 ? std::atof(argv[2]) : 10;

    korvex::ui::TApplication app(argc, argv);
    korvex::test::TempPortDir ports;
    QTemporaryDir folder;
    const QString logPath = folder.filePath("emulator.log");

    korvex::sim::EmulatorOptions options;
    options.serialBaud = kBaud;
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

    TTxGrid* grid = form.Transmit().BasicGrid();
    TTxTableModel* table = grid->Model();
    auto* append = form.findChild<QToolButton*>("cxGrid1TableView1Append");
    auto* interval = form.findChild<QLineEdit*>("cxMaskEditSendIntervalDefault");
    auto* periodic = form.findChild<QCheckBox*>("cxCheckBoxAutoSendDefault");
    const auto edit = [&](int row, int column, const QString& text) {
        table->setData(table->index(row, column), text, Qt::EditRole);
    };

    // Period accuracy: one row at a time, its identifier naming its interval.
    const int intervals[] = {10, 100, 1000};
    append->click();
    table->setData(table->index(0, TTxTableModel::kCheckColumn), Qt::Checked, Qt::CheckStateRole);
    for (int ms : intervals) {
        edit(0, basic_column::kMsgID, QString::number(ms, 16));
        interval->setText(QString::number(ms));
        periodic->click();
        RunFor(seconds);
        periodic->click();
        RunFor(0.2);
    }

    // Burst: 100 rows with delay 0, interval 0, the drain and frame log fed by load traffic.
    table->setData(table->index(0, TTxTableModel::kCheckColumn), Qt::Unchecked, Qt::CheckStateRole);
    for (int i = 0; i < 100; ++i) {
        append->click();
        const int row = table->rowCount() - 1;
        edit(row, basic_column::kMsgID, QString::number(0x700 + i, 16));
        edit(row, basic_column::kLen, "8");
        table->setData(table->index(row, TTxTableModel::kCheckColumn), Qt::Checked,
                       Qt::CheckStateRole);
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
    const uint64_t hostBefore = emulator.Counts().hostFrames;
    const qsizetype linesBefore = form.findChild<TFrameLogView*>("Memo1")->Log().Count();
    probe.start(10);
    QElapsedTimer burstClock;
    burstClock.start();
    periodic->click();
    RunFor(burstSeconds);
    periodic->click();
    const double burstWall = static_cast<double>(burstClock.elapsed()) / 1000;
    probe.stop();
    RunFor(0.3);
    const uint64_t burstFrames = emulator.Counts().hostFrames - hostBefore;
    const qsizetype linesShown =
        form.findChild<TFrameLogView*>("Memo1")->Log().Count() - linesBefore;

    form.close();
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(logFd);

    const auto times = ReadLog(logPath);
    std::printf("Period accuracy, %.0f s per interval (nominal period = interval + 2 ticks)\n",
                seconds);
    for (int ms : intervals) {
        const auto found = times.find(static_cast<uint32_t>(ms));
        if (found == times.end() || found->second.size() < 3) {
            std::printf("  interval %4d: too few frames\n", ms);
            continue;
        }
        const std::vector<int64_t>& t = found->second;
        std::vector<double> periods;
        for (size_t i = 1; i < t.size(); ++i)
            periods.push_back(static_cast<double>(t[i] - t[i - 1]) / 1000);
        double sum = 0;
        for (double p : periods) sum += p;
        const double mean = sum / static_cast<double>(periods.size());
        const double nominal = ms + 2;
        std::vector<double> jitter;
        for (double p : periods) jitter.push_back(std::fabs(p - mean));
        std::printf(
            "  interval %4d: %5zu frames, mean period %9.3f ms (nominal %5.0f), error %+.3f %%, "
            "jitter p99 %.3f ms, max %.3f ms\n",
            ms, t.size(), mean, nominal, 100 * (mean - nominal) / nominal, Percentile(jitter, 0.99),
            Percentile(jitter, 1.0));
    }
    const double rate = static_cast<double>(burstFrames) / burstWall;
    std::printf("Burst: 100 rows, delay 0, interval 0, %.1f s, load traffic 1000 frames/s in\n",
                burstWall);
    std::printf("  %" PRIu64 " frames reached the emulator: %.0f frames/s = %.1f %% of %.0f\n",
                burstFrames, rate, 100 * rate / kLineLimit, kLineLimit);
    std::printf(
        "  frame log took %lld lines meanwhile; event loop lateness p99 %.1f ms, max %.1f ms\n",
        static_cast<long long>(linesShown), Percentile(lateness, 0.99), Percentile(lateness, 1.0));
    return 0;
}
