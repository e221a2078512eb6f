// The per-ID view with the signal databases: message names, signals as child rows, multiplexed
// signals following the switch, the cycle check in the state column, and a database list that
// changes while frames arrive.
#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>

#include "rx_id_model.h"
#include "rx_id_view.h"
#include "signal_commands.h"
#include "signal_databases.h"
#include "signal_decoder.h"
#include "signal_fixture.h"
#include "signal_id_details.h"

namespace {

constexpr int64_t kT0 = 1'700'000'000'000'000;
constexpr int64_t kMs = 1000;

class RxIdSignalsTest : public SignalStoreTest {
protected:
    void SetUp() override {
        SignalStoreTest::SetUp();
        databases_ = std::make_unique<TSignalDatabases>(Query());
        ASSERT_TRUE(databases_->Import(Write("powertrain.dbc", kPowertrainDbc)).Loaded);
        decoder_ = std::make_unique<TSignalDecoder>(*databases_);
        details_ = std::make_unique<TSignalIdDetails>(*databases_, *decoder_);
        model_.SetDetails(details_.get());
    }
    void TearDown() override {
        model_.SetDetails(nullptr);
        details_.reset();
        decoder_.reset();
        databases_.reset();
        SignalStoreTest::TearDown();
    }

    // Received as the main window does it: the decoder at the drain, the model at its feed.
    void Receive(std::vector<TRxLine> lines) {
        decoder_->TakeBlock(lines);
        model_.Feed(lines);
    }
    TRxLine Frame(uint32_t id, bool extended, const std::map<std::string, std::string>& values,
                  int64_t timeUs = kT0) {
        return ReceivedLine(Encode(*databases_->Find(id, extended).Message, values), timeUs);
    }
    QModelIndex Row(uint32_t id, bool extended = false) const {
        return model_.index(static_cast<int>(model_.Stats().RowOf({id, extended, false})), 0);
    }
    QString Cell(const QModelIndex& parent, int row, int column) const {
        return model_.index(row, column, parent).data().toString();
    }
    QString State(uint32_t id) const {
        return Row(id).siblingAtColumn(TRxIdModel::kState).data().toString();
    }

    TSignalDatabases& Databases() { return *databases_; }
    TSignalDecoder& Decoder() { return *decoder_; }
    TRxIdModel& Model() { return model_; }

private:
    std::unique_ptr<TSignalDatabases> databases_;
    std::unique_ptr<TSignalDecoder> decoder_;
    std::unique_ptr<TSignalIdDetails> details_;
    TRxIdModel model_;
    QAbstractItemModelTester tester_{&model_,
                                     QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// Name, value with unit and value-table text, and raw value of a child row, in the columns a
// user reads them in.
TEST_F(RxIdSignalsTest, DescribedMessagesHaveTheirNameAndSignalsAsChildRows) {
    CAN_msg unknown{};
    unknown.ID = 0x101;
    unknown.Len = 8;
    Receive({Frame(0x100, false,
                   {{"EngineSpeed", "1000.125"}, {"Gear", "First"}, {"Torque", "-100.5"}}),
             Frame(0x100, true, {{"Level", "50"}}), ReceivedLine(unknown, kT0)});

    struct Case {
        uint32_t id;
        bool extended;
        const char* name;
        std::vector<std::array<const char*, 3>> children;  // name, data, raw
    };
    const Case cases[] = {
        {0x100,
         false,
         "Engine",
         {{"EngineSpeed", "1000.125 rpm", "8001"},
          {"CoolantTemp", "-40 degC", "0"},
          {"Gear", "1 (First)", "1"},
          {"Torque", "-100.5 Nm", "-201"}}},
        {0x100, true, "EngineExt", {{"Level", "50.0 %", "100"}}},
        {0x101, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex parent = Row(c.id, c.extended);
        ASSERT_TRUE(parent.isValid());
        EXPECT_EQ(parent.siblingAtColumn(TRxIdModel::kName).data().toString(),
                  QString::fromLatin1(c.name));
        EXPECT_EQ(Model().hasChildren(parent), !c.children.empty());
        ASSERT_EQ(Model().rowCount(parent), static_cast<int>(c.children.size()));
        for (int i = 0; i < static_cast<int>(c.children.size()); ++i) {
            const auto& expected = c.children[static_cast<size_t>(i)];
            EXPECT_EQ(Cell(parent, i, TRxIdModel::kName), expected[0]);
            EXPECT_EQ(Cell(parent, i, TRxIdModel::kData), expected[1]);
            EXPECT_EQ(Cell(parent, i, TRxIdModel::kRaw), expected[2]);
            // The frame's own columns say nothing on a signal's row.
            EXPECT_EQ(Cell(parent, i, TRxIdModel::kId), QString());
            EXPECT_EQ(Cell(parent, i, TRxIdModel::kCount), QString());
            EXPECT_EQ(Cell(parent, i, TRxIdModel::kState), QString());
        }
    }
}

TEST_F(RxIdSignalsTest, MultiplexedSignalsFollowTheSwitch) {
    QSignalSpy removed(&Model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&Model(), &QAbstractItemModel::rowsInserted);
    const auto names = [this] {
        QStringList list;
        const QModelIndex parent = Row(0x200);
        for (int i = 0; i < Model().rowCount(parent); ++i)
            list << Cell(parent, i, TRxIdModel::kName);
        return list;
    };
    Receive({Frame(0x200, false, {{"Mode", "1"}, {"Current", "12.34"}}, kT0)});
    EXPECT_EQ(names(), QStringList({"Mode", "Current", "Counter"}));
    EXPECT_EQ(Cell(Row(0x200), 1, TRxIdModel::kData), QStringLiteral("12.34 A"));

    // A switch value nothing is multiplexed for: the multiplexed row goes.
    Receive({Frame(0x200, false, {{"Mode", "9"}}, kT0 + 10 * kMs)});
    EXPECT_EQ(names(), QStringList({"Mode", "Counter"}));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][0].value<QModelIndex>(), Row(0x200));

    Receive({Frame(0x200, false, {{"Mode", "2"}, {"Voltage", "-1.5"}}, kT0 + 20 * kMs)});
    EXPECT_EQ(names(), QStringList({"Mode", "Voltage", "Counter"}));
    EXPECT_EQ(Cell(Row(0x200), 1, TRxIdModel::kData), QStringLiteral("-1.5 V"));
    EXPECT_EQ(inserted.last()[0].value<QModelIndex>(), Row(0x200));
}

// Only the children a view shows are refreshed; sorting and the ID filter keep them under their
// message, expanded.
TEST_F(RxIdSignalsTest, ExpandedChildrenUpdateAndStayUnderTheirMessage) {
    TRxIdView view(&Model());
    view.resize(1200, 400);
    view.show();
    Receive({Frame(0x100, false, {{"CoolantTemp", "20"}}, kT0), Frame(0x200, false, {}, kT0),
             Frame(0x300, false, {}, kT0)});
    TRxIdProxyModel* proxy = view.Proxy();
    const auto shownRow = [&](uint32_t id) { return proxy->mapFromSource(Row(id)); };
    view.expand(shownRow(0x100));

    QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);
    Receive({Frame(0x100, false, {{"CoolantTemp", "21"}}, kT0 + 10 * kMs),
             Frame(0x200, false, {{"Mode", "1"}}, kT0 + 10 * kMs)});
    int engineChildren = 0;
    for (const QList<QVariant>& signal : changed) {
        const QModelIndex parent = signal[0].value<QModelIndex>().parent();
        EXPECT_NE(parent, Row(0x200)) << "Modes is not expanded";
        if (parent == Row(0x100)) ++engineChildren;
    }
    EXPECT_EQ(engineChildren, 1);
    EXPECT_EQ(proxy->index(1, TRxIdModel::kData, shownRow(0x100)).data().toString(),
              QStringLiteral("21 degC"));

    // Sorted by name, descending: the signals stay in the database's order.
    view.sortByColumn(TRxIdModel::kName, Qt::DescendingOrder);
    const QModelIndex engine = shownRow(0x100);
    EXPECT_TRUE(view.isExpanded(engine));
    QStringList names;
    for (int i = 0; i < proxy->rowCount(engine); ++i)
        names << proxy->index(i, TRxIdModel::kName, engine).data().toString();
    EXPECT_EQ(names, QStringList({"EngineSpeed", "CoolantTemp", "Gear", "Torque"}));

    // The filter hides messages, not signals.
    const TRxIdFilterParse parsed = ParseRxIdFilter(QStringLiteral("0x100"));
    ASSERT_TRUE(parsed.Filter.has_value());
    proxy->SetFilter(*parsed.Filter);
    ASSERT_EQ(proxy->rowCount(), 1);
    EXPECT_EQ(proxy->rowCount(proxy->index(0, 0)), 4);
    EXPECT_TRUE(view.isExpanded(proxy->index(0, 0)));
}

// The decoder takes every drained block, the model a batch ten times a second: the signal rows
// must still decode the frame whose bytes the row's Data cell shows, not a newer one.
TEST_F(RxIdSignalsTest, TheSignalRowsDecodeTheFrameTheDataCellShows) {
    TRxIdView view(&Model());
    view.show();
    Receive({Frame(0x100, false, {{"CoolantTemp", "20"}, {"Gear", "First"}}, kT0)});
    view.expand(view.Proxy()->mapFromSource(Row(0x100)));
    const QString shownBytes = Row(0x100).siblingAtColumn(TRxIdModel::kData).data().toString();

    // Drained, not yet handed to the model.
    Decoder().TakeBlock(std::vector<TRxLine>{
        Frame(0x100, false, {{"CoolantTemp", "-24"}, {"Gear", "Second"}}, kT0 + 10 * kMs)});
    struct Case {
        int signal;
        const char* before;  // the frame the Data cell shows
        const char* after;   // once the model has the newer frame
    };
    const Case cases[] = {{1, "20 degC", "-24 degC"}, {2, "1 (First)", "2 (Second)"}};
    ASSERT_EQ(Row(0x100).siblingAtColumn(TRxIdModel::kData).data().toString(), shownBytes);
    for (const Case& c : cases)
        EXPECT_EQ(Cell(Row(0x100), c.signal, TRxIdModel::kData), QString::fromUtf8(c.before));
    view.grab();

    Model().Feed(std::vector<TRxLine>{
        Frame(0x100, false, {{"CoolantTemp", "-24"}, {"Gear", "Second"}}, kT0 + 10 * kMs)});
    EXPECT_NE(Row(0x100).siblingAtColumn(TRxIdModel::kData).data().toString(), shownBytes);
    for (const Case& c : cases)
        EXPECT_EQ(Cell(Row(0x100), c.signal, TRxIdModel::kData), QString::fromUtf8(c.after));
}

// What the state column says of a message with a cycle time (100 ms for Engine) and of one
// without (Modes): the silence, as before.
TEST_F(RxIdSignalsTest, TheStateColumnSaysTheCycleCheck) {
    struct Case {
        const char* label;
        int frames;
        int64_t periodMs;
        int64_t quietMs;  // after the last frame
        const char* engine;
        bool fault;
        const char* modes;
    };
    const Case cases[] = {
        {"first frames", 3, 100, 10, "周期 100 ms：测量中", false, ""},
        {"on time", 20, 100, 10, "周期正常：100.0 ms（应为 100 ms）", false, ""},
        {"within 10 %", 20, 109, 10, "周期正常：109.0 ms（应为 100 ms）", false, ""},
        {"more than 10 % slow", 20, 112, 10, "周期异常：112.0 ms，应为 100 ms（+12%）", true, ""},
        {"more than 10 % fast", 20, 85, 10, "周期异常：85.0 ms，应为 100 ms（-15%）", true, ""},
        {"missing three cycles", 20, 100, 400, "报文丢失：已 0.4 s 未收到（周期 100 ms）", true,
         "静默 400 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Model().Clear();
        Decoder().Clear();
        int64_t t = kT0;
        for (int i = 0; i < c.frames; ++i, t += c.periodMs * kMs)
            Receive({Frame(0x100, false, {}, t), Frame(0x200, false, {}, t)});
        const int64_t last = t - c.periodMs * kMs;
        Model().Tick(last + c.quietMs * kMs);
        EXPECT_EQ(State(0x100), QString::fromUtf8(c.engine));
        EXPECT_EQ(Row(0x100).siblingAtColumn(TRxIdModel::kState).data(Qt::ForegroundRole).isValid(),
                  c.fault);
        EXPECT_EQ(State(0x200), QString::fromUtf8(c.modes));
    }
}

// "清除计数" and "清空" start the cycle checks again: a fault before them is not held against
// the frames after.
TEST_F(RxIdSignalsTest, ResettingTheCountsOrClearingStartsTheCycleCheckAgain) {
    int64_t t = kT0;
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "清空" : "清除计数");
        for (int i = 0; i < 20; ++i, t += 112 * kMs) Receive({Frame(0x100, false, {}, t)});
        Model().Tick(t);
        ASSERT_EQ(State(0x100), QStringLiteral("周期异常：112.0 ms，应为 100 ms（+12%）"));
        if (clear) {
            // As the window wires it: the decoder follows the log's clear.
            Model().Clear();
            Decoder().Clear();
        } else {
            Model().ResetCounts();
        }
        for (int i = 0; i < 2; ++i, t += 100 * kMs) Receive({Frame(0x100, false, {}, t)});
        Model().Tick(t);
        EXPECT_EQ(State(0x100), QStringLiteral("周期 100 ms：测量中"));
        for (int i = 0; i < 20; ++i, t += 100 * kMs) Receive({Frame(0x100, false, {}, t)});
        Model().Tick(t);
        EXPECT_EQ(State(0x100), QStringLiteral("周期正常：100.0 ms（应为 100 ms）"));
    }
}

// A database imported or taken off while frames arrive: the rows are built again, expanded ones
// included, and nothing shown refers to what went.
TEST_F(RxIdSignalsTest, AChangedDatabaseListRebuildsTheRows) {
    TRxIdView view(&Model());
    view.show();
    CAN_msg doors{};
    doors.ID = 0x400;
    doors.Len = 2;
    doors.Data[0] = 1;
    Receive({ReceivedLine(doors, kT0), Frame(0x100, false, {}, kT0)});
    view.expand(view.Proxy()->mapFromSource(Row(0x100)));
    EXPECT_FALSE(Model().hasChildren(Row(0x400)));

    QSignalSpy reset(&Model(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(Databases().Import(Write("body.dbc", kBodyDbc)).Loaded);
    // The children decode the row's own bytes with the list as it is now, also before the model
    // follows.
    EXPECT_EQ(Cell(Row(0x100), 0, TRxIdModel::kName), QStringLiteral("EngineSpeed"));
    view.grab();
    Model().Tick(kT0 + 5 * kMs);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(Model().rowCount(Row(0x100)), 4);
    EXPECT_EQ(Row(0x400).siblingAtColumn(TRxIdModel::kName).data().toString(),
              QStringLiteral("Doors"));
    // A newly described ID shows its signals from the bytes it already has.
    ASSERT_EQ(Model().rowCount(Row(0x400)), 1);

    Receive({ReceivedLine(doors, kT0 + 10 * kMs), Frame(0x100, false, {}, kT0 + 10 * kMs)});
    ASSERT_EQ(Model().rowCount(Row(0x400)), 1);
    EXPECT_EQ(Cell(Row(0x400), 0, TRxIdModel::kName), QStringLiteral("DriverDoor"));
    EXPECT_EQ(Model().rowCount(Row(0x100)), 4);
    view.expand(view.Proxy()->mapFromSource(Row(0x400)));
    view.grab();

    ASSERT_TRUE(Databases().Remove(File("body.dbc")));
    Receive({ReceivedLine(doors, kT0 + 20 * kMs)});
    EXPECT_EQ(reset.count(), 2);
    EXPECT_FALSE(Model().hasChildren(Row(0x400)));
    EXPECT_EQ(Row(0x400).siblingAtColumn(TRxIdModel::kName).data().toString(), QString());
    view.grab();
}

// Shown through the signal commands, the view follows the list at once: with body.dbc moved
// first, 0x100 is named after its message there without waiting for a frame or a tick.
TEST_F(SignalStoreTest, ThroughTheCommandsTheViewFollowsTheListAtOnce) {
    TSignalCommands commands(Store(), nullptr);
    TRxIdModel model;
    commands.ShowIn(&model);
    ASSERT_TRUE(commands.Databases().Import(Write("powertrain.dbc", kPowertrainDbc)).Loaded);
    ASSERT_TRUE(commands.Databases().Import(Write("body.dbc", kBodyDbc)).Loaded);
    CAN_msg engine{};
    engine.ID = 0x100;
    engine.Len = 8;
    const std::vector<TRxLine> lines = {ReceivedLine(engine, kT0)};
    commands.TakeBlock(lines);
    model.Feed(lines);
    const auto name = [&] { return model.index(0, TRxIdModel::kName).data().toString(); };
    EXPECT_EQ(name(), QStringLiteral("Engine"));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(commands.Databases().Move(1, -1));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(name(), QStringLiteral("ShadowEngine"));
    commands.ShowIn(nullptr);
    model.SetDetails(nullptr);
}

}  // namespace
