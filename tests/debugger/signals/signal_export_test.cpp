// The export of decoded signals to CSV: the text against the codec's decoding, and the file as a
// whole (temporary until complete, cancel, failure).
#include "signal_export.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <random>

#include "signal_databases.h"
#include "signal_fixture.h"

namespace {

namespace dbc = korvex::dbc;

constexpr int64_t kT0 = 1'700'000'000'000'000;

class SignalExportTest : public SignalStoreTest {
protected:
    void SetUp() override {
        SignalStoreTest::SetUp();
        databases_ = std::make_unique<TSignalDatabases>(Query());
        ASSERT_TRUE(databases_->Import(Write("powertrain.dbc", kPowertrainDbc)).Loaded);
    }
    void TearDown() override {
        databases_.reset();
        SignalStoreTest::TearDown();
    }

    const dbc::Message& Message(uint32_t id, bool extended) const {
        return *databases_->Find(id, extended).Message;
    }
    TExportSignal Chosen(uint32_t id, bool extended, const char* signal) const {
        return {id, extended, Message(id, extended).SignalIndex(signal)};
    }
    TRxLine Frame(uint32_t id, bool extended, const std::map<std::string, std::string>& values,
                  int64_t timeUs, uint8_t len = 8) const {
        return ReceivedLine(Encode(Message(id, extended), values, len), timeUs);
    }
    static TFrameLogRange Range(const TFrameLog& log) { return log.Range(0, log.Count()); }

    // Every signal of every message, in the databases' order.
    std::vector<TExportSignal> Everything() const {
        std::vector<TExportSignal> all;
        for (const auto& db : databases_->List())
            for (const dbc::Message& m : db->Database.messages())
                for (size_t i = 0; i < m.signalList.size(); ++i)
                    all.push_back({m.id, m.extended, static_cast<int>(i)});
        return all;
    }

    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TSignalDatabases& Databases() { return *databases_; }

private:
    std::unique_ptr<TSignalDatabases> databases_;
};

// Names with the unit where there is one, repeats and signals no database has left out.
TEST_F(SignalExportTest, TheHeaderNamesMessageAndSignalWithTheUnitWhereThereIsOne) {
    const TExportSignal chosen[] = {Chosen(0x100, false, "EngineSpeed"),
                                    Chosen(0x100, false, "Gear"),
                                    Chosen(0x100, true, "Level"),
                                    Chosen(0x100, false, "EngineSpeed"),
                                    {0x555, false, 0},
                                    {0x100, false, 99}};
    const TSignalExport exporter(Databases(), chosen);
    EXPECT_EQ(exporter.ColumnCount(), 3u);
    std::string header;
    exporter.AppendHeader(header);
    EXPECT_EQ(header, "time,Engine.EngineSpeed [rpm],Engine.Gear,EngineExt.Level [%]\r\n");
}

// One row per frame that carries a chosen signal, the time from the first row's frame, empty
// cells where the frame does not carry a signal.
TEST_F(SignalExportTest, RowsHoldTheSignalsEachFrameCarries) {
    const TExportSignal chosen[] = {Chosen(0x100, false, "EngineSpeed"),
                                    Chosen(0x100, false, "Torque"), Chosen(0x100, true, "Level"),
                                    Chosen(0x200, false, "Current"),
                                    Chosen(0x200, false, "Voltage")};
    CAN_msg remote = Encode(Message(0x100, false), {{"EngineSpeed", "5"}});
    remote.Typ = 1;
    TFrameLog log;
    log.AppendNote(QStringLiteral("======== 打开记录 ========"), kT0);
    const std::vector<TRxLine> lines = {
        Frame(0x100, false, {{"EngineSpeed", "1000.125"}, {"Torque", "-100.5"}}, kT0 + 1000),
        // The same number as an extended ID is another message.
        Frame(0x100, true, {{"Level", "50"}}, kT0 + 2500),
        Frame(0x200, false, {{"Mode", "1"}, {"Current", "2.5"}}, kT0 + 3000),
        Frame(0x200, false, {{"Mode", "2"}, {"Voltage", "-3.2"}}, kT0 + 4000),
        // A switch value that selects neither: no row.
        Frame(0x200, false, {{"Mode", "3"}, {"Counter", "9"}}, kT0 + 5000),
        // Too short for Torque.
        Frame(0x100, false, {{"EngineSpeed", "8"}}, kT0 + 6000, 2),
        ReceivedLine(remote, kT0 + 7000),
        // A message none of whose signals is chosen.
        Frame(0x300, false, {{"Ratio", "1.5"}}, kT0 + 8000),
        SentLine(Encode(Message(0x100, false), {}), kT0 + 9000),
        // Earlier than the first row, as a capture opened after live lines can be.
        Frame(0x100, true, {{"Level", "0.5"}}, kT0 - 500),
        // Too short for the switch itself.
        Frame(0x200, false, {}, kT0 + 3'600'000'000 + 1000, 0),
        Frame(0x200, false, {{"Mode", "1"}, {"Current", "0.01"}}, kT0 + 3'600'000'000 + 1000),
    };
    log.Append(lines);
    TSignalExport exporter(Databases(), chosen);
    std::string text;
    exporter.AppendHeader(text);
    int64_t origin = 0;
    bool started = false;
    const TFrameLogRange range = Range(log);
    for (qsizetype i = 0; i < range.Count(); ++i) {
        if (!started) origin = range.Line(i).TimeUs;
        started = exporter.AppendRow(text, range.Line(i), origin) || started;
    }
    EXPECT_EQ(text,
              "time,Engine.EngineSpeed [rpm],Engine.Torque [Nm],EngineExt.Level [%],"
              "Modes.Current [A],Modes.Voltage [V]\r\n"
              "0.000000,1000.125,-100.5,,,\r\n"
              "0.001500,,,50.0,,\r\n"
              "0.002000,,,,2.50,\r\n"
              "0.003000,,,,,-3.2\r\n"
              "0.005000,8.000,,,,\r\n"
              "0.008000,0.000,0.0,,,\r\n"
              "-0.001500,,,0.5,,\r\n"
              "3600.000000,,,,0.01,\r\n");

    // Write gives the same text, the file's first row its own origin.
    const QString path = File("rows.csv");
    TCaptureJob::Control control;
    const TSignalExportResult result = exporter.Write(range, path, control);
    EXPECT_TRUE(result.Written) << result.Error.toStdString();
    EXPECT_EQ(result.Rows, 8);
    EXPECT_EQ(Read(path).toStdString(), text);
    EXPECT_EQ(control.Permille(), 1000);
}

// Every signal of every message in frames of random bytes and lengths: each cell is what the
// codec decodes for that signal alone, as the per-ID view shows it.
TEST_F(SignalExportTest, EveryCellIsTheCodecsDecodingOfItsSignal) {
    const std::vector<TExportSignal> all = Everything();
    TSignalExport exporter(Databases(), all);
    ASSERT_EQ(exporter.ColumnCount(), all.size());
    const uint32_t ids[][2] = {{0x100, 0}, {0x100, 1}, {0x200, 0}, {0x300, 0}};
    std::mt19937 rng(11);
    for (int n = 0; n < 2000; ++n) {
        const auto& [id, extended] = ids[rng() % 4];
        CAN_msg msg{};
        msg.ID = id;
        msg.Fmt = static_cast<uint8_t>(extended);
        msg.Len = static_cast<uint8_t>(rng() % 9);
        for (uint8_t& b : msg.Data) b = static_cast<uint8_t>(rng());
        const int64_t time = kT0 + n * 1234;
        std::string row;
        const bool written = exporter.AppendRow(row, ReceivedLine(msg, time), kT0);

        std::string expected = std::to_string(n * 1234 / 1'000'000) + '.';
        const std::string micros = std::to_string(n * 1234 % 1'000'000);
        expected += std::string(6 - micros.size(), '0') + micros;
        bool any = false;
        for (const TExportSignal& signal : all) {
            expected += ',';
            if (signal.Id != id || signal.Extended != (extended != 0)) continue;
            const dbc::Message& message = Message(signal.Id, signal.Extended);
            const dbc::SignalValue value = dbc::DecodeSignal(
                message, static_cast<size_t>(signal.Index), std::span(msg.Data, msg.Len));
            if (!value.present) continue;
            any = true;
            expected += dbc::FormatPhysical(message.signalList[static_cast<size_t>(signal.Index)],
                                            value.physical);
        }
        expected += "\r\n";
        ASSERT_EQ(written, any) << n;
        if (any)
            ASSERT_EQ(row, expected) << n;
        else
            ASSERT_TRUE(row.empty()) << n;
    }
}

// Cancelled or failed, nothing is left under the name, and a file there before stays as it was.
TEST_F(SignalExportTest, ACancelOrAFailureLeavesNoFileAndAFailureSaysWhy) {
    TFrameLog log;
    log.Append(std::vector<TRxLine>{Frame(0x100, false, {{"EngineSpeed", "1"}}, kT0)});
    const TExportSignal chosen[] = {Chosen(0x100, false, "EngineSpeed")};

    struct Case {
        const char* name;
        QString path;
        bool cancel;
        QByteArray before;  // the file's content before; empty: no file
    };
    const Case cases[] = {
        {"cancelled", File("cancelled.csv"), true, {}},
        {"cancelled over a file", File("kept.csv"), true, "kept\r\n"},
        {"no such folder", File("missing/out.csv"), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(WriteText(c.path, c.before));
        }
        TSignalExport exporter(Databases(), chosen);
        TCaptureJob::Control control;
        control.Cancelled.store(c.cancel);
        const TSignalExportResult result = exporter.Write(Range(log), c.path, control);
        EXPECT_FALSE(result.Written);
        EXPECT_EQ(result.Cancelled, c.cancel);
        EXPECT_EQ(result.Error.isEmpty(), c.cancel);
        EXPECT_EQ(QFileInfo::exists(c.path), !c.before.isEmpty());
        if (!c.before.isEmpty()) {
            EXPECT_EQ(Read(c.path), c.before);
        }
        const QFileInfo target(c.path);
        if (target.dir().exists()) {
            EXPECT_EQ(target.dir().entryList(QDir::Files).filter(target.fileName()).size(),
                      c.before.isEmpty() ? 0 : 1)
                << "no temporary file is left behind";
        }
    }
}

// Lines that carry nothing write nothing, yet a cancel stops the export among them.
TEST_F(SignalExportTest, ACancelStopsTheExportAmongLinesThatCarryNothing) {
    TFrameLog log;
    log.Append(std::vector<TRxLine>(200'000, Frame(0x300, false, {}, kT0)));
    const TExportSignal chosen[] = {Chosen(0x100, false, "EngineSpeed")};
    TSignalExport exporter(Databases(), chosen);
    const QString path = File("nothing.csv");
    TCaptureJob::Control control;
    control.Cancelled.store(true);
    EXPECT_TRUE(exporter.Write(Range(log), path, control).Cancelled);
    EXPECT_LT(control.Done.load(), log.Count());
    EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
