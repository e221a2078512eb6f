// The store file and its connection, query objects, reads and transactions.
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "database_store.h"
#include "rx_statements.h"
#include "rx_view_store.h"
#include "store_fixture.h"
#include "tx_statements.h"

namespace {

QString FileIn(const QString& folder, const char* name) {
    return QDir(folder).filePath(QLatin1String(name));
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every file and folder under root with its bytes, to show that nothing was touched.
std::map<QString, QByteArray> Snapshot(const QString& root) {
    std::map<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries[path] = it.fileInfo().isFile() ? ReadBytes(path) : QByteArray("<dir>");
    }
    return entries;
}

// Runs statements on an SQLite file through a connection of the test's own.
void MakeSqliteFile(const QString& path, const QStringList& statements) {
    const QString name = QStringLiteral("test-setup");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

int CountRows(const TStore& store, const QString& statement) {
    TStoreQuery query(store);
    OpenQuery(query, statement);
    int rows = 0;
    for (; !query.Eof(); query.Next()) {
        ++rows;
    }
    return rows;
}

// --- the file --------------------------------------------------------------------------------

TEST(StoreFile, TemplateResourceIsLinkedInWithoutExplicitInitialisation) {
    // Nothing in this program calls Q_INIT_RESOURCE: the resource must survive static linking.
    const QByteArray bytes = TemplateBytes();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.left(16), QByteArray("SQLite format 3\0", 16));
}

TEST(StoreFile, FirstOpenWritesTheTemplateByteForByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TStore store(dir.path());
    EXPECT_EQ(store.FilePath(), FileIn(dir.path(), "data.mdb"));
    EXPECT_EQ(ReadBytes(store.FilePath()), TemplateBytes());
}

TEST(StoreFile, ReopeningLeavesTheExistingFileAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        TStore store(dir.path());
        TStoreQuery query(store);
        ExecQuery(query, stmt::InsertTxPage(QStringLiteral("Engine"), QStringLiteral("18FF50E5")));
    }
    const QByteArray before = ReadBytes(FileIn(dir.path(), "data.mdb"));
    ASSERT_NE(before, TemplateBytes());

    TStore again(dir.path());
    EXPECT_EQ(ReadBytes(again.FilePath()), before);
    TStoreQuery query(again);
    OpenQuery(query, stmt::SelectTxPages());
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.AsString("PageName"), QStringLiteral("Engine"));
}

TEST(StoreFile, TwoStoresOpenAtOnceEachUseTheirOwnFile) {
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    TStore a(first.path());
    TStore b(second.path());
    TStoreQuery inA(a);
    ExecQuery(inA, stmt::InsertTxPage(QStringLiteral("OnlyInA"), QStringLiteral("1")));
    EXPECT_EQ(CountRows(a, stmt::SelectTxPages()), 1);
    EXPECT_EQ(CountRows(b, stmt::SelectTxPages()), 0);
}

// --- opening fails cleanly -------------------------------------------------------------------

struct OpenFailureCase {
    const char* label;
    // Prepares the temporary folder; returns the folder to open the store in.
    std::function<QString(const QString& temp)> prepare;
    const char* messagePart;
};

void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.label; }

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, RaisesAndTouchesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = GetParam().prepare(dir.path());
    const auto before = Snapshot(dir.path());
    const QStringList connections = QSqlDatabase::connectionNames();

    try {
        TStore store(folder);
        FAIL() << "the store opened";
    } catch (const TStoreError& error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String(GetParam().messagePart)))
            << error.what();
        EXPECT_STREQ(error.what(), error.Message().toStdString().c_str());
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_EQ(QSqlDatabase::connectionNames(), connections) << "connection left behind";
}

// Tests run as root, where permission bits do not stop a write: a folder that cannot hold the
// file is made with a regular file in its place, or not made at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(OpenFailureCase{"FolderIsARegularFile",
                                      [](const QString& temp) {
                                          const QString file = FileIn(temp, "program");
                                          WriteFile(file, "not a folder");
                                          return file;
                                      },
                                      "Cannot create file"},
                      OpenFailureCase{"FolderDoesNotExist",
                                      [](const QString& temp) { return FileIn(temp, "missing"); },
                                      "Cannot create file"},
                      OpenFailureCase{"TextFile",
                                      [](const QString& temp) {
                                          WriteFile(FileIn(temp, "data.mdb"),
                                                    "COM=3\nBaudRate=921600\n");
                                          return temp;
                                      },
                                      "Unrecognized database format"},
                      OpenFailureCase{"EmptyFile",
                                      [](const QString& temp) {
                                          WriteFile(FileIn(temp, "data.mdb"), QByteArray());
                                          return temp;
                                      },
                                      "Unrecognized database format"},
                      OpenFailureCase{"Folder",
                                      [](const QString& temp) {
                                          QDir(temp).mkdir(QStringLiteral("data.mdb"));
                                          return temp;
                                      },
                                      "data.mdb"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(StoreOpen, AFileLackingATableOpensAndOnlyStatementsOnThatTableFail) {
    QTemporaryDir dir;
    WriteFile(FileIn(dir.path(), "data.mdb"), TemplateBytes());
    MakeSqliteFile(FileIn(dir.path(), "data.mdb"), {QStringLiteral("DROP TABLE KXRxSeries")});
    TStore store(dir.path());
    TStoreQuery query(store);
    OpenQuery(query, "SELECT * FROM KXConfig");
    EXPECT_FALSE(query.Eof());
    CloseQuery(query);
    try {
        OpenQuery(query, "SELECT * FROM KXRxSeries WHERE ChartID=1");
        FAIL() << "a statement on the missing table ran";
    } catch (const TStoreError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("no such table: KXRxSeries"))
            << error.what();
    }
}

// --- upgrading a store of an older program ---------------------------------------------------

// The template as programs before the receive view's settings wrote it, with a user's row.
void OldStore(const QString& folder) {
    const QString path = FileIn(folder, "data.mdb");
    WriteFile(path, TemplateBytes());
    MakeSqliteFile(path,
                   {QStringLiteral("DROP TABLE KXRxView"), QStringLiteral("DROP TABLE KXDatabase"),
                    QStringLiteral("INSERT INTO KXTxPage (PageName, MsgID) VALUES "
                                   "('Engine', '18FF50E5')"),
                    QStringLiteral("VACUUM")});
}

TEST(StoreUpgrade, AnOlderStoreGainsTheReceiveViewTableAndKeepsItsRows) {
    QTemporaryDir dir;
    OldStore(dir.path());
    {
        TStore store(dir.path());
        TStoreQuery query(store);
        EXPECT_EQ(LoadRxTimeDisplay(query), 0);
        EXPECT_FALSE(LoadRxViewSwitch(query, TRxViewSwitch::kIdView));
        SaveRxTimeDisplay(query, 2);
        SaveRxViewSwitch(query, TRxViewSwitch::kIdView, true);
        EXPECT_EQ(LoadRxTimeDisplay(query), 2);
        EXPECT_EQ(CountRows(store, stmt::SelectTxPages()), 1);
        EXPECT_EQ(CountRows(store, stmt::SelectRxView()), 1);
    }
    // Kept, and not added a second time.
    TStore again(dir.path());
    TStoreQuery query(again);
    EXPECT_EQ(LoadRxTimeDisplay(query), 2);
    EXPECT_TRUE(LoadRxViewSwitch(query, TRxViewSwitch::kIdView));
    EXPECT_FALSE(LoadRxViewSwitch(query, TRxViewSwitch::kShowTx));
    EXPECT_EQ(CountRows(again, stmt::SelectRxView()), 1);
    OpenQuery(query, stmt::SelectTxPages());
    EXPECT_EQ(query.AsString("PageName"), QStringLiteral("Engine"));
}

TEST(StoreUpgrade, ValuesThatAreNoNumberAndMissingRowsOrTablesReadAsTheDefault) {
    QTemporaryDir dir;
    TStore store(dir.path());
    TStoreQuery query(store);
    ExecQuery(query, QStringLiteral("UPDATE KXRxView SET TimeDisplay='fast'"));
    EXPECT_EQ(LoadRxTimeDisplay(query), 0);
    ExecQuery(query, QStringLiteral("DELETE FROM KXRxView"));
    EXPECT_EQ(LoadRxTimeDisplay(query), 0);
    // As in a store that could not be upgraded.
    ExecQuery(query, QStringLiteral("DROP TABLE KXRxView"));
    EXPECT_EQ(LoadRxTimeDisplay(query), 0);
    EXPECT_FALSE(LoadRxViewSwitch(query, TRxViewSwitch::kShowTx));
    EXPECT_THROW(SaveRxTimeDisplay(query, 1), TStoreError);
    EXPECT_THROW(SaveRxViewSwitch(query, TRxViewSwitch::kShowTx, true), TStoreError);
}

// A store of the programs before signal databases: it gains their table, empty, and keeps its
// rows; the list it then keeps survives the next start, and that start adds nothing.
TEST(StoreUpgrade, AnOlderStoreGainsTheDatabaseListEmptyAndKeepsItsRows) {
    QTemporaryDir dir;
    const QString path = FileIn(dir.path(), "data.mdb");
    WriteFile(path, TemplateBytes());
    MakeSqliteFile(path, {QStringLiteral("DROP TABLE KXDatabase"),
                          QStringLiteral("UPDATE KXRxView SET TimeDisplay='3'"),
                          QStringLiteral("INSERT INTO KXTxPage (PageName, MsgID) VALUES "
                                         "('Engine', '18FF50E5')"),
                          QStringLiteral("VACUUM")});
    QByteArray upgraded;
    {
        TStore store(dir.path());
        TStoreQuery query(store);
        EXPECT_TRUE(LoadDatabaseList(query).empty());
        EXPECT_EQ(LoadRxTimeDisplay(query), 3);
        EXPECT_EQ(CountRows(store, stmt::SelectRxView()), 1);
        EXPECT_EQ(CountRows(store, stmt::SelectTxPages()), 1);
        AddDatabase(query, QStringLiteral("/bus/powertrain.dbc"));
        AddDatabase(query, QStringLiteral("/bus/body.dbc"), QStringLiteral("GBK"));
    }
    upgraded = ReadBytes(path);
    {
        TStore again(dir.path());
        TStoreQuery query(again);
        const std::vector<TStoredDatabase> list = LoadDatabaseList(query);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].FilePath, QStringLiteral("/bus/powertrain.dbc"));
        EXPECT_EQ(list[1].FilePath, QStringLiteral("/bus/body.dbc"));
        EXPECT_EQ(list[1].Encoding, QStringLiteral("GBK"));
    }
    EXPECT_EQ(ReadBytes(path), upgraded);
}

// The order is a number kept as text: 10 loads after 2, and what is no number loads first.
TEST_F(StoreTest, DatabaseListLoadsInTheNumericOrderAndForgetsRemovedFiles) {
    Exec(stmt::InsertDatabase(QStringLiteral("/ten.dbc"), 10, {}));
    Exec(stmt::InsertDatabase(QStringLiteral("/two.dbc"), 2, {}));
    Exec(QStringLiteral("INSERT INTO KXDatabase (FilePath, LoadOrder) VALUES ('/odd.dbc', 'x')"));
    Exec(QStringLiteral("INSERT INTO KXDatabase (FilePath, LoadOrder) VALUES (NULL, '1')"));
    const int last = AddDatabase(Query(), QStringLiteral("/last.dbc"));
    QStringList paths;
    for (const TStoredDatabase& entry : LoadDatabaseList(Query())) paths << entry.FilePath;
    EXPECT_EQ(paths, QStringList({"/odd.dbc", "/two.dbc", "/ten.dbc", "/last.dbc"}));

    RemoveDatabase(Query(), last);
    paths.clear();
    for (const TStoredDatabase& entry : LoadDatabaseList(Query())) paths << entry.FilePath;
    EXPECT_EQ(paths, QStringList({"/odd.dbc", "/two.dbc", "/ten.dbc"}));
    // As in a store that could not be upgraded: nothing loads, adding fails.
    Exec(QStringLiteral("DROP TABLE KXDatabase"));
    EXPECT_TRUE(LoadDatabaseList(Query()).empty());
    EXPECT_THROW(AddDatabase(Query(), QStringLiteral("/new.dbc")), TStoreError);
}

// A file written before columns were added to the template: they are added when it is opened,
// its rows stay and read NULL there; opening it again changes nothing more.
TEST(StoreOpen, AnOlderFileGetsTheAddedColumnsAndKeepsItsRows) {
    QTemporaryDir dir;
    const QString path = FileIn(dir.path(), "data.mdb");
    WriteFile(path, TemplateBytes());
    MakeSqliteFile(path,
                   {QStringLiteral("ALTER TABLE KXRxChart DROP COLUMN PointLimit"),
                    QStringLiteral("ALTER TABLE KXRxSeries DROP COLUMN ArrowsShown"),
                    QStringLiteral("ALTER TABLE KXRxChart DROP COLUMN TimeAxis"),
                    QStringLiteral("ALTER TABLE KXRxSeries DROP COLUMN YSignal"),
                    QStringLiteral("ALTER TABLE KXRxSeries DROP COLUMN YSignalFile"),
                    QStringLiteral("ALTER TABLE KXRxView DROP COLUMN IdView"),
                    QStringLiteral("ALTER TABLE KXRxView DROP COLUMN ShowTx"),
                    QStringLiteral("ALTER TABLE KXTxPage DROP COLUMN SendInterval"),
                    QStringLiteral("ALTER TABLE KXConfig DROP COLUMN SendInterval"),
                    QStringLiteral("ALTER TABLE KXConfig DROP COLUMN AdapterKind"),
                    QStringLiteral("ALTER TABLE KXConfig DROP COLUMN CanBitRate"),
                    QStringLiteral("INSERT INTO KXTxPage(PageName) VALUES('p')"),
                    QStringLiteral("INSERT INTO KXRxChart(PageID, ChartType) VALUES(1, 'X-Y')"),
                    QStringLiteral("INSERT INTO KXRxSeries(ChartID, SeriesName) VALUES(1, 'a')")});
    QByteArray upgraded;
    {
        TStore store(dir.path());
        TStoreQuery query(store);
        const struct {
            const char* table;
            const char* column;
            const char* kept;
        } cases[] = {{"KXRxChart", "PointLimit", "ChartType"},
                     {"KXRxSeries", "ArrowsShown", "SeriesName"},
                     {"KXRxChart", "TimeAxis", "ChartType"},
                     {"KXRxSeries", "YSignal", "SeriesName"},
                     {"KXRxSeries", "YSignalFile", "SeriesName"},
                     {"KXRxView", "IdView", "TimeDisplay"},
                     {"KXRxView", "ShowTx", "TimeDisplay"},
                     {"KXTxPage", "SendInterval", "PageName"},
                     {"KXConfig", "SendInterval", "BaudRate"},
                     {"KXConfig", "AdapterKind", "BaudRate"},
                     {"KXConfig", "CanBitRate", "BaudRate"}};
        for (const auto& c : cases) {
            OpenQuery(query, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(c.table)));
            ASSERT_FALSE(query.Eof()) << c.table;
            EXPECT_TRUE(query.Value(QLatin1String(c.column)).isNull()) << c.column;
            EXPECT_FALSE(query.AsString(QLatin1String(c.kept)).isEmpty()) << c.table;
            CloseQuery(query);
            ExecQuery(query, QStringLiteral("UPDATE %1 SET %2='7'")
                                 .arg(QLatin1String(c.table), QLatin1String(c.column)));
        }
    }
    upgraded = ReadBytes(path);
    TStore again(dir.path());
    EXPECT_EQ(ReadBytes(path), upgraded);
}

// A store as the first programs wrote it lacks every later table and column at once: opening it
// adds them all, and the statements that use them run.
TEST(StoreOpen, AStoreOfTheFirstProgramsGetsEveryLaterTableAndColumn) {
    QTemporaryDir dir;
    const QString path = FileIn(dir.path(), "data.mdb");
    WriteFile(path, TemplateBytes());
    MakeSqliteFile(path,
                   {QStringLiteral("DROP TABLE KXRxView"), QStringLiteral("DROP TABLE KXDatabase"),
                    QStringLiteral("ALTER TABLE KXRxChart DROP COLUMN PointLimit"),
                    QStringLiteral("ALTER TABLE KXRxSeries DROP COLUMN ArrowsShown"),
                    QStringLiteral("ALTER TABLE KXRxChart DROP COLUMN TimeAxis"),
                    QStringLiteral("ALTER TABLE KXRxSeries DROP COLUMN YSignal"),
                    QStringLiteral("ALTER TABLE KXRxSeries DROP COLUMN YSignalFile"),
                    QStringLiteral("DROP TABLE KXTxSignalValue"),
                    QStringLiteral("DROP TABLE KXTxSignalGenerator"),
                    QStringLiteral("ALTER TABLE KXTxPage DROP COLUMN SignalDatabase"),
                    QStringLiteral("ALTER TABLE KXTxPage DROP COLUMN SignalMessage"),
                    QStringLiteral("ALTER TABLE KXTxPage DROP COLUMN SignalExtended"),
                    QStringLiteral("ALTER TABLE KXTxPage DROP COLUMN SendInterval"),
                    QStringLiteral("ALTER TABLE KXConfig DROP COLUMN SendInterval"),
                    QStringLiteral("ALTER TABLE KXConfig DROP COLUMN AdapterKind"),
                    QStringLiteral("ALTER TABLE KXConfig DROP COLUMN CanBitRate")});
    TStore store(dir.path());
    TStoreQuery query(store);
    SaveRxTimeDisplay(query, 4);
    EXPECT_EQ(LoadRxTimeDisplay(query), 4);
    AddDatabase(query, QStringLiteral("/bus/powertrain.dbc"));
    EXPECT_EQ(LoadDatabaseList(query).size(), 1u);
    const struct {
        const char* table;
        const char* column;
    } added[] = {{"KXRxChart", "PointLimit"},      {"KXRxSeries", "ArrowsShown"},
                 {"KXRxChart", "TimeAxis"},        {"KXRxSeries", "YSignal"},
                 {"KXRxSeries", "YSignalFile"},    {"KXRxView", "IdView"},
                 {"KXRxView", "ShowTx"},           {"KXTxPage", "SignalDatabase"},
                 {"KXTxPage", "SignalMessage"},    {"KXTxPage", "SignalExtended"},
                 {"KXTxPage", "SendInterval"},     {"KXConfig", "SendInterval"},
                 {"KXConfig", "AdapterKind"},      {"KXConfig", "CanBitRate"},
                 {"KXTxSignalValue", "PhysValue"}, {"KXTxSignalGenerator", "Params"}};
    for (const auto& c : added) {
        OpenQuery(query, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(c.table)));
        EXPECT_TRUE(query.HasColumn(QLatin1String(c.column))) << c.table;
        CloseQuery(query);
    }
}

// --- auto-numbers ----------------------------------------------------------------------------

struct AutoNumberCase {
    const char* table;
    std::function<QString()> insert;
    std::function<QString(int id)> remove;
    std::function<QString()> maxId;
};

void PrintTo(const AutoNumberCase& c, std::ostream* out) { *out << c.table; }

class AutoNumberTest : public StoreTest, public ::testing::WithParamInterface<AutoNumberCase> {
protected:
    int InsertAndReadId() {
        Exec(GetParam().insert());
        return Scalar(GetParam().maxId(), QStringLiteral("Max_ID"));
    }
};

TEST_P(AutoNumberTest, MaxIdAfterInsertIsTheNewRowEvenAfterTheHighestWasDeleted) {
    EXPECT_EQ(InsertAndReadId(), 1);
    EXPECT_EQ(InsertAndReadId(), 2);
    EXPECT_EQ(InsertAndReadId(), 3);
    Exec(GetParam().remove(3));
    EXPECT_EQ(InsertAndReadId(), 4);
    Exec(GetParam().remove(4));
    Exec(GetParam().remove(2));
    EXPECT_EQ(InsertAndReadId(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, AutoNumberTest,
    ::testing::Values(AutoNumberCase{"KXTxRecord", [] { return stmt::InsertBasicTxRecord({}); },
                                     stmt::DeleteTxRecord, stmt::SelectMaxTxRecordId},
                      AutoNumberCase{"KXTxPage", [] { return stmt::InsertTxPage("P", "1"); },
                                     stmt::DeleteTxPage, stmt::SelectMaxTxPageId},
                      AutoNumberCase{"KXRxPage",
                                     [] { return stmt::InsertRxPage("1", "1", "P", 0); },
                                     stmt::DeleteRxPage, stmt::SelectMaxRxPageId},
                      AutoNumberCase{"KXRxChart", [] { return stmt::InsertRxChart(1, {}); },
                                     stmt::DeleteRxChart, stmt::SelectMaxRxChartId},
                      AutoNumberCase{"KXRxSeries", [] { return stmt::InsertYtSeries(1, 1, {}); },
                                     stmt::DeleteRxSeries, stmt::SelectMaxRxSeriesId}),
    [](const auto& info) { return std::string(info.param.table); });

// --- reading ---------------------------------------------------------------------------------

struct IntegerReadCase {
    const char* label;
    const char* value;            // SQL literal; text unless written without quotes
    std::optional<int> expected;  // nullopt: the read raises
};

void PrintTo(const IntegerReadCase& c, std::ostream* out) { *out << c.label; }

class IntegerReadTest : public StoreTest, public ::testing::WithParamInterface<IntegerReadCase> {};

TEST_P(IntegerReadTest, ConvertsDecimalTextAndRaisesOnAnythingElse) {
    OpenQuery(Query(), QStringLiteral("SELECT %1 AS V").arg(QLatin1String(GetParam().value)));
    if (GetParam().expected) {
        EXPECT_EQ(Query().AsInteger("V"), *GetParam().expected);
        return;
    }
    try {
        const int read = Query().AsInteger("V");
        FAIL() << "read " << read;
    } catch (const TStoreError& error) {
        // The message names the offending text, as the user will see it.
        QString shown = QLatin1String(GetParam().value);
        if (shown.startsWith(QLatin1Char('\''))) {
            shown = shown.mid(1, shown.size() - 2);
        }
        EXPECT_EQ(error.Message(), QStringLiteral("'%1' is not a valid integer value").arg(shown));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntegerReadTest,
    ::testing::Values(IntegerReadCase{"Positive", "'42'", 42},
                      IntegerReadCase{"Negative", "'-1'", -1},
                      IntegerReadCase{"Largest", "'2147483647'", 2147483647},
                      IntegerReadCase{"Smallest", "'-2147483648'", -2147483647 - 1},
                      IntegerReadCase{"StoredAsInteger", "921600", 921600},
                      IntegerReadCase{"Null", "NULL", 0},
                      IntegerReadCase{"Letters", "'abc'", std::nullopt},
                      IntegerReadCase{"Empty", "''", std::nullopt},
                      IntegerReadCase{"TrailingLetters", "'12abc'", std::nullopt},
                      IntegerReadCase{"Fraction", "'1.5'", std::nullopt},
                      IntegerReadCase{"Hexadecimal", "'0x1F'", std::nullopt},
                      IntegerReadCase{"TextBeyond32Bits", "'2147483648'", std::nullopt},
                      IntegerReadCase{"IntegerBeyond32Bits", "4294967296", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreTest, NullColumnsReadAsEmptyTextAndZero) {
    Exec(stmt::InsertPageTxRecord(5, "1", "18FF50E5", "", "0", {"100", "-3.5"}));
    OpenQuery(Query(), stmt::SelectTxRecords(5));
    ASSERT_FALSE(Query().Eof());
    EXPECT_EQ(Query().AsString("Data1"), QStringLiteral("-3.5"));
    EXPECT_TRUE(Query().Value("Data2").isNull());
    EXPECT_FALSE(Query().Value("Remark").isNull()) << "empty text is not NULL";
    EXPECT_EQ(Query().AsString("Data2"), QString());
    EXPECT_EQ(Query().AsInteger("Data7"), 0);
}

TEST_F(StoreTest, ColumnsAreFoundWithoutRegardToCase) {
    Exec(QStringLiteral("UPDATE KXConfig SET KIND='3'"));
    OpenQuery(Query(), QStringLiteral("SELECT * FROM KXConfig"));
    EXPECT_EQ(Query().AsInteger("Kind"), 3);
    EXPECT_EQ(Query().AsInteger("KIND"), 3);
    EXPECT_EQ(Query().AsString("kind"), QStringLiteral("3"));
}

TEST_F(StoreTest, ReadingAMissingColumnOrPastTheLastRowRaises) {
    OpenQuery(Query(), QStringLiteral("SELECT * FROM KXConfig"));
    EXPECT_THROW(Query().AsString("Colour"), TStoreError);
    Query().Next();
    ASSERT_TRUE(Query().Eof());
    EXPECT_THROW(Query().AsString("Kind"), TStoreError);
    EXPECT_THROW(Query().Next(), TStoreError);
    CloseQuery(Query());
    EXPECT_TRUE(Query().Eof());
    EXPECT_THROW(Query().AsString("Kind"), TStoreError);
}

TEST_F(StoreTest, QueryThatFindsNoRowIsAtTheEndRightAfterOpening) {
    OpenQuery(Query(), stmt::SelectTxRecords(stmt::kBasicPageId));
    EXPECT_TRUE(Query().Eof());
    EXPECT_EQ(Query().Statement(), stmt::SelectTxRecords(stmt::kBasicPageId));
}

TEST_F(StoreTest, NestedWalkUsesOneQueryPerLevelAndYieldsRowsInInsertionOrder) {
    for (const char* page : {"Motor", "Battery"}) {
        Exec(stmt::InsertRxPage("2", "1", QLatin1String(page), 2));
        const int pageId = Scalar(stmt::SelectMaxRxPageId(), "Max_ID");
        for (const char* type : {"Y-T", "X-Y"}) {
            Exec(stmt::InsertRxChart(pageId, {QLatin1String(type), "t", "v", "0", "0", "1", "1"}));
        }
    }
    QStringList walk;
    TStoreQuery charts(Store());
    for (OpenQuery(Query(), stmt::SelectRxPages()); !Query().Eof(); Query().Next()) {
        for (OpenQuery(charts, stmt::SelectRxCharts(Query().AsInteger("ID"))); !charts.Eof();
             charts.Next()) {
            walk << Query().AsString("PageName") + QLatin1Char('/') + charts.AsString("ChartType");
        }
        CloseQuery(charts);
    }
    EXPECT_EQ(walk, QStringList({"Motor/Y-T", "Motor/X-Y", "Battery/Y-T", "Battery/X-Y"}));
}

// --- failing statements ----------------------------------------------------------------------

struct FailingStatementCase {
    const char* label;
    const char* statement;
    bool opens;  // OpenQuery, else ExecQuery
    const char* engineMessage;
};

void PrintTo(const FailingStatementCase& c, std::ostream* out) { *out << c.label; }

class FailingStatementTest : public StoreTest,
                             public ::testing::WithParamInterface<FailingStatementCase> {};

TEST_P(FailingStatementTest, RaisesTheEngineMessageAndTheQueryStaysUsable) {
    const QString statement = QLatin1String(GetParam().statement);
    try {
        GetParam().opens ? OpenQuery(Query(), statement) : ExecQuery(Query(), statement);
        FAIL() << "the statement ran";
    } catch (const TStoreError& error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String(GetParam().engineMessage)))
            << error.what();
    }
    EXPECT_TRUE(Query().Eof());
    EXPECT_EQ(RowCount("KXConfig"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, FailingStatementTest,
    ::testing::Values(FailingStatementCase{"MissingColumn", "UPDATE KXConfig SET Theme='Dark'",
                                           false, "no such column: Theme"},
                      FailingStatementCase{"MissingTable", "SELECT * FROM KXTxGroup", true,
                                           "no such table: KXTxGroup"},
                      FailingStatementCase{"BrokenSyntax",
                                           "INSERT INTO KXTxPage(PageName) VALUES('a'", false,
                                           "incomplete input"},
                      FailingStatementCase{"TwoStatements",
                                           "DELETE FROM KXTxPage; DROP TABLE KXTxRecord", false,
                                           "multiple statements"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- transactions ----------------------------------------------------------------------------

class TransactionTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        for (const char* remark : {"first", "second"}) {
            stmt::TTxRecordValues row;
            row.Remark = QLatin1String(remark);
            Exec(stmt::InsertBasicTxRecord(row));
        }
    }

    // The basic table's rows as "ID:Remark".
    QStringList BasicRows(const TStore& store) {
        QStringList rows;
        TStoreQuery query(store);
        for (OpenQuery(query, stmt::SelectTxRecords(stmt::kBasicPageId)); !query.Eof();
             query.Next()) {
            rows << query.AsString("ID") + QLatin1Char(':') + query.AsString("Remark");
        }
        return rows;
    }

    // Deletes the basic rows and inserts one again, as a save of the table does.
    void SaveOneRow() {
        Exec(stmt::DeleteTxRecords(stmt::kBasicPageId));
        stmt::TTxRecordValues row;
        row.Remark = QStringLiteral("third");
        Exec(stmt::InsertBasicTxRecord(row));
    }
};

TEST_F(TransactionTest, CompletedSaveIsCommittedForOtherConnections) {
    Store().RunInTransaction([&] { SaveOneRow(); });
    TStore other(Folder());
    EXPECT_EQ(BasicRows(other), QStringList({"3:third"}));
}

TEST_F(TransactionTest, StatementFailingMidwayLosesNoStoredRow) {
    EXPECT_THROW(Store().RunInTransaction([&] {
        SaveOneRow();
        Exec(QStringLiteral("INSERT INTO KXTxRecord(NoSuchColumn) VALUES('x')"));
    }),
                 TStoreError);
    EXPECT_EQ(BasicRows(Store()), QStringList({"1:first", "2:second"}));
    // No transaction is left open: a later save commits. The rolled-back insert kept no number.
    Store().RunInTransaction([&] { SaveOneRow(); });
    TStore other(Folder());
    EXPECT_EQ(BasicRows(other), QStringList({"3:third"}));
}

TEST_F(TransactionTest, AnyErrorRaisedBySaveRollsBackAndPassesOn) {
    EXPECT_THROW(Store().RunInTransaction([&] {
        SaveOneRow();
        throw std::logic_error("grid row refused");
    }),
                 std::logic_error);
    EXPECT_EQ(BasicRows(Store()), QStringList({"1:first", "2:second"}));
}

TEST_F(TransactionTest, SaveInsideASaveJoinsItsTransaction) {
    EXPECT_THROW(Store().RunInTransaction([&] {
        Store().RunInTransaction([&] { SaveOneRow(); });
        Exec(QStringLiteral("DELETE FROM NoSuchTable"));
    }),
                 TStoreError);
    EXPECT_EQ(BasicRows(Store()), QStringList({"1:first", "2:second"}));
}

}  // namespace
