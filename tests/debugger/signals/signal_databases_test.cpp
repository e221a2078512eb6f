// The list of signal databases: import, the store, start-up and the lookup by ID and format.
#include "signal_databases.h"

#include <QFile>
#include <QSignalSpy>

#include "database_store.h"
#include "signal_fixture.h"

namespace {

QStringList Names(const TSignalDatabases& databases) {
    QStringList names;
    for (const auto& entry : databases.List()) names << QFileInfo(entry->FilePath).fileName();
    return names;
}

QStringList StoredPaths(TStoreQuery& query) {
    QStringList paths;
    for (const TStoredDatabase& entry : LoadDatabaseList(query)) paths << entry.FilePath;
    return paths;
}

using SignalDatabasesTest = SignalStoreTest;

TEST_F(SignalDatabasesTest, ASecondImportAddsAndTheSameFileIsNotLoadedTwice) {
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    const QString body = Write("body.dbc", kBodyDbc);
    ASSERT_TRUE(QFile::link(powertrain, File("link.dbc")));
    TSignalDatabases databases(Query());

    const TDatabaseImport first = databases.Import(powertrain);
    ASSERT_TRUE(first.Loaded) << first.Error.toStdString();
    EXPECT_FALSE(first.Reloaded);
    EXPECT_TRUE(first.Issues.empty());
    EXPECT_TRUE(first.StoreError.isEmpty());
    const TDatabaseImport second = databases.Import(body);
    ASSERT_TRUE(second.Loaded);
    EXPECT_EQ(Names(databases), QStringList({"powertrain.dbc", "body.dbc"}));

    // The same file again, by another path to it and by a link: read again in its place.
    const uint64_t generation = databases.Generation();
    for (const QString& again : {File("sub/../powertrain.dbc"), File("link.dbc")}) {
        SCOPED_TRACE(again.toStdString());
        const TDatabaseImport result = databases.Import(again);
        EXPECT_TRUE(result.Loaded);
        EXPECT_TRUE(result.Reloaded);
        EXPECT_EQ(result.Database, databases.List()[0].get());
    }
    EXPECT_GT(databases.Generation(), generation);
    EXPECT_EQ(Names(databases), QStringList({"powertrain.dbc", "body.dbc"}));
    EXPECT_EQ(StoredPaths(Query()), QStringList({powertrain, body}));
}

// At start the stored list loads in its order; a file that has gone is said once and stays in
// the list, the rest loads, and the file loads again when it is imported once it is back.
TEST_F(SignalDatabasesTest, AtStartAFileThatHasGoneIsReportedAndTheRestLoads) {
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    const QString body = Write("body.dbc", kBodyDbc);
    {
        TSignalDatabases databases(Query());
        ASSERT_TRUE(databases.Import(body).Loaded);
        ASSERT_TRUE(databases.Import(powertrain).Loaded);
    }
    CloseStore();
    ASSERT_TRUE(QFile::remove(body));
    OpenStore();

    TSignalDatabases databases(Query());
    const std::vector<const TSignalDatabase*> failed = databases.Load();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]->FilePath, body);
    EXPECT_FALSE(failed[0]->Error.isEmpty());
    EXPECT_EQ(Names(databases), QStringList({"body.dbc", "powertrain.dbc"}));
    EXPECT_FALSE(databases.List()[0]->Loaded);
    EXPECT_TRUE(databases.List()[1]->Loaded);
    EXPECT_EQ(databases.Find(0x100, false).Message->name, "Engine");
    EXPECT_FALSE(databases.Find(0x400, false));
    EXPECT_EQ(StoredPaths(Query()), QStringList({body, powertrain}));

    Write("body.dbc", kBodyDbc);
    const TDatabaseImport back = databases.Import(body);
    EXPECT_TRUE(back.Reloaded);
    EXPECT_EQ(databases.Find(0x400, false).Message->name, "Doors");
    EXPECT_EQ(StoredPaths(Query()), QStringList({body, powertrain}));
}

TEST_F(SignalDatabasesTest, MessagesAreFoundByIdAndFormatTheFirstLoadedHolding) {
    TSignalDatabases databases(Query());
    ASSERT_TRUE(databases.Import(Write("powertrain.dbc", kPowertrainDbc)).Loaded);
    ASSERT_TRUE(databases.Import(Write("body.dbc", kBodyDbc)).Loaded);
    const struct {
        uint32_t id;
        bool extended;
        const char* message;  // nullptr: none
        const char* file;
    } cases[] = {
        {0x100, false, "Engine", "powertrain.dbc"},  // ShadowEngine of the later file loses
        {0x100, true, "EngineExt", "powertrain.dbc"},
        {0x200, false, "Modes", "powertrain.dbc"},
        {0x200, true, nullptr, nullptr},
        {0x400, false, "Doors", "body.dbc"},
        {0x400, true, nullptr, nullptr},
        {0x80000100, false, nullptr, nullptr},  // the DBC's extended mark is no ID
        {0x7FF, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << (c.extended ? " ext" : " std"));
        const TSignalDatabases::TMatch match = databases.Find(c.id, c.extended);
        if (c.message == nullptr) {
            EXPECT_FALSE(match);
            continue;
        }
        ASSERT_TRUE(match);
        EXPECT_EQ(match.Message->name, c.message);
        EXPECT_EQ(QFileInfo(match.Database->FilePath).fileName(), QLatin1String(c.file));
    }
}

// What cannot be read, or holds no message, is refused and changes nothing.
TEST_F(SignalDatabasesTest, AFileThatCannotBeReadOrHoldsNoMessageIsRefused) {
    TSignalDatabases databases(Query());
    ASSERT_TRUE(databases.Import(Write("powertrain.dbc", kPowertrainDbc)).Loaded);
    QDir().mkpath(File("folder.dbc"));
    const uint64_t generation = databases.Generation();
    for (const QString& path : {File("missing.dbc"), File("folder.dbc"), Write("empty.dbc", ""),
                                Write("notes.txt", "shopping: milk\n")}) {
        SCOPED_TRACE(path.toStdString());
        const TDatabaseImport result = databases.Import(path);
        EXPECT_FALSE(result.Loaded);
        EXPECT_FALSE(result.Error.isEmpty());
        EXPECT_EQ(result.Database, nullptr);
    }
    EXPECT_EQ(databases.Generation(), generation);
    EXPECT_EQ(Names(databases), QStringList({"powertrain.dbc"}));
    EXPECT_EQ(StoredPaths(Query()).size(), 1);
}

TEST_F(SignalDatabasesTest, LinesThatCannotBeReadAreKeptWithTheirNumbers) {
    TSignalDatabases databases(Query());
    const TDatabaseImport result = databases.Import(Write("broken.dbc", R"(VERSION ""

BO_ 256 Engine: 8 Engine
 SG_ Speed : 0|16@1+ (1,0) [0|0] "" Dash
 SG_ Broken : what|ever
BO_ 300
)"));
    ASSERT_TRUE(result.Loaded);
    ASSERT_EQ(result.Issues.size(), 2u);
    EXPECT_EQ(result.Issues[0].line, 5);
    EXPECT_EQ(result.Issues[1].line, 6);
    EXPECT_EQ(result.Database->Issues.size(), 2u);
    EXPECT_NE(databases.Find(0x100, false).Message->FindSignal("Speed"), nullptr);
}

TEST_F(SignalDatabasesTest, RemovedFilesLeaveTheListAndTheStore) {
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    const QString body = Write("body.dbc", kBodyDbc);
    TSignalDatabases databases(Query());
    databases.Import(powertrain);
    databases.Import(body);
    EXPECT_FALSE(databases.Remove(File("other.dbc")));
    EXPECT_TRUE(databases.Remove(powertrain));
    EXPECT_EQ(Names(databases), QStringList({"body.dbc"}));
    EXPECT_EQ(StoredPaths(Query()), QStringList({body}));
    EXPECT_EQ(databases.Find(0x100, false).Message->name, "ShadowEngine");
}

// A store that refuses the list (an older read-only one lacking the table) still loads the file
// for this run, and says so.
TEST_F(SignalDatabasesTest, AnImportTheStoreRefusesLoadsForThisRunAndSaysSo) {
    ExecQuery(Query(), QStringLiteral("DROP TABLE KXDatabase"));
    TSignalDatabases databases(Query());
    const TDatabaseImport result = databases.Import(Write("powertrain.dbc", kPowertrainDbc));
    EXPECT_TRUE(result.Loaded);
    EXPECT_FALSE(result.StoreError.isEmpty());
    EXPECT_TRUE(databases.Find(0x100, false));
    EXPECT_TRUE(databases.Load().empty());
    EXPECT_TRUE(databases.IsEmpty());
}

// The powertrain file as its next version: the same messages, the engine speed at a finer step.
QByteArray UpdatedPowertrain(const char* extra = "") {
    QByteArray text(kPowertrainDbc);
    text.replace("(0.125,0) [0|8031.875]", "(0.0625,0) [0|4095.9375]");
    return text + extra;
}

double SpeedFactor(const TSignalDatabases& databases) {
    const auto match = databases.Find(0x100, false);
    return match ? match.Message->FindSignal("EngineSpeed")->factor : 0;
}

// An updated copy under another name takes the place of the file it describes the same
// messages as, in the list and the store, when the user says so; else both stay and the first
// holds. A file that shares a message or two is not asked about.
TEST_F(SignalDatabasesTest, AnUpdatedCopyUnderAnotherNameReplacesTheFileWhenTheUserSaysSo) {
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    const QString body = Write("body.dbc", kBodyDbc);
    const QString updated = File("powertrain_v2.dbc");
    ASSERT_TRUE(WriteText(updated, UpdatedPowertrain()));
    {
        TSignalDatabases databases(Query());
        databases.Import(powertrain);
        QStringList asked;
        const auto ask = [&](bool answer) {
            return [&asked, answer](const TSignalDatabase& same) {
                asked << same.FilePath;
                return answer;
            };
        };
        EXPECT_TRUE(databases.Import(body, ask(true)).Loaded);
        EXPECT_TRUE(asked.isEmpty()) << "body.dbc shares one message of four";
        ASSERT_TRUE(databases.Remove(body));

        const TDatabaseImport kept = databases.Import(updated, ask(false));
        EXPECT_EQ(asked, QStringList({powertrain}));
        EXPECT_TRUE(kept.Loaded && kept.Replaced.isEmpty());
        EXPECT_EQ(SpeedFactor(databases), 0.125);
        ASSERT_TRUE(databases.Remove(updated));

        QSignalSpy changed(&databases, &TSignalDatabases::Changed);
        const TDatabaseImport replaced = databases.Import(updated, ask(true));
        EXPECT_EQ(replaced.Replaced, powertrain);
        EXPECT_FALSE(replaced.Reloaded);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(Names(databases), QStringList({"powertrain_v2.dbc"}));
        EXPECT_EQ(SpeedFactor(databases), 0.0625);
        EXPECT_TRUE(replaced.Shadowed.empty());
    }
    EXPECT_EQ(StoredPaths(Query()), QStringList({updated}));
    TSignalDatabases restarted(Query());
    EXPECT_TRUE(restarted.Load().empty());
    EXPECT_EQ(SpeedFactor(restarted), 0.0625);
}

// The first file that describes a message decodes it: moving a file changes that at once, and
// the order is what the next start loads.
TEST_F(SignalDatabasesTest, MovingAFileChangesWhichDecodesAndTheOrderIsStored) {
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    const QString body = Write("body.dbc", kBodyDbc);
    const QString updated = File("powertrain_v2.dbc");
    ASSERT_TRUE(WriteText(updated, UpdatedPowertrain()));
    TSignalDatabases databases(Query());
    for (const QString& path : {powertrain, body, updated}) databases.Import(path);
    EXPECT_EQ(databases.Find(0x100, false).Message->name, "Engine");

    QSignalSpy changed(&databases, &TSignalDatabases::Changed);
    const struct {
        int index;
        int step;
        bool moved;
        QStringList order;
    } moves[] = {
        {0, -1, false, {"powertrain.dbc", "body.dbc", "powertrain_v2.dbc"}},
        {2, +1, false, {"powertrain.dbc", "body.dbc", "powertrain_v2.dbc"}},
        {1, -1, true, {"body.dbc", "powertrain.dbc", "powertrain_v2.dbc"}},
        {1, +1, true, {"body.dbc", "powertrain_v2.dbc", "powertrain.dbc"}},
    };
    int expectedSignals = 0;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.order.join(' ').toStdString());
        EXPECT_EQ(databases.Move(move.index, move.step), move.moved);
        expectedSignals += move.moved ? 1 : 0;
        EXPECT_EQ(changed.count(), expectedSignals);
        EXPECT_EQ(Names(databases), move.order);
    }
    EXPECT_EQ(databases.Find(0x100, false).Message->name, "ShadowEngine");
    // The extended engine message is not in body.dbc: the updated file, now second, decodes it.
    EXPECT_EQ(databases.Find(0x100, true).Database->FilePath, updated);

    TSignalDatabases restarted(Query());
    restarted.Load();
    EXPECT_EQ(Names(restarted), QStringList({"body.dbc", "powertrain_v2.dbc", "powertrain.dbc"}));
}

// A file changed on disk is read again at the next look, and said once; one that cannot be read
// now, or has gone, keeps decoding with what was read before, and its state says why.
TEST_F(SignalDatabasesTest, AFileChangedOnDiskIsReadAgainAndOneGoneKeepsDecoding) {
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    TSignalDatabases databases(Query());
    databases.Import(powertrain);
    const TSignalDatabase& entry = *databases.List()[0];
    EXPECT_TRUE(databases.CheckFiles().empty());
    EXPECT_EQ(TSignalDatabases::StateOf(entry), TDatabaseState::Loaded);

    const struct {
        const char* what;
        QByteArray text;  // empty: the file is removed
        TDatabaseState state;
        double factor;
    } steps[] = {
        {"updated", UpdatedPowertrain(), TDatabaseState::Loaded, 0.0625},
        {"half written", QByteArray("VERSION \"\"\n"), TDatabaseState::ChangedOnDisk, 0.0625},
        {"gone", {}, TDatabaseState::FileGone, 0.0625},
        {"back", QByteArray(kPowertrainDbc), TDatabaseState::Loaded, 0.125},
        {"updated again", UpdatedPowertrain("\n"), TDatabaseState::Loaded, 0.0625},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.text.isEmpty()) {
            ASSERT_TRUE(QFile::remove(powertrain));
        } else {
            ASSERT_TRUE(WriteText(powertrain, step.text));
        }
        const std::vector<TDatabaseFileChange> changes = databases.CheckFiles();
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].Database, &entry);
        EXPECT_EQ(changes[0].State, step.state);
        EXPECT_EQ(TSignalDatabases::StateOf(entry), step.state);
        EXPECT_EQ(SpeedFactor(databases), step.factor);
        EXPECT_TRUE(databases.CheckFiles().empty()) << "said once";
    }
    EXPECT_EQ(entry.Database.messages().size(), 4u);
    EXPECT_EQ(entry.SignalCount(), 10);
}

// "重新载入" reads the file in its place; a file that cannot be read keeps what it had.
TEST_F(SignalDatabasesTest, ReloadReadsTheFileAgainInItsPlace) {
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    const QString body = Write("body.dbc", kBodyDbc);
    TSignalDatabases databases(Query());
    databases.Import(powertrain);
    databases.Import(body);
    ASSERT_TRUE(WriteText(powertrain, UpdatedPowertrain()));
    const TDatabaseImport read = databases.Reload(0);
    EXPECT_TRUE(read.Loaded && read.Reloaded);
    EXPECT_EQ(SpeedFactor(databases), 0.0625);
    EXPECT_EQ(Names(databases), QStringList({"powertrain.dbc", "body.dbc"}));
    ASSERT_TRUE(WriteText(powertrain, "nothing here"));
    const TDatabaseImport refused = databases.Reload(0);
    EXPECT_FALSE(refused.Loaded);
    EXPECT_FALSE(refused.Issues.empty());
    EXPECT_EQ(SpeedFactor(databases), 0.0625);
    EXPECT_FALSE(databases.Reload(2).Loaded);
}

}  // namespace
