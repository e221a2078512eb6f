// The template's tables, columns, declared types, defaults and indexes, read back from SQLite.
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "store_fixture.h"

namespace {

struct Column {
    const char* name;
    const char* type;
    const char* defaultValue;  // nullptr: none declared
};

// One expected single-column index; the name often differs from the column, as DataGroupID indexes
// PageID and RecordID indexes MsgID.
struct Index {
    const char* name;
    const char* column;
};

// Everything expected of one table; the order of its columns is checked, the order of its indexes
// is not.
struct TableShape {
    const char* table;
    std::vector<Column> columns;  // in order; ID first, the auto-number primary key
    std::vector<Index> indexes;
};

// Lets gtest print a parameter as its table name instead of raw bytes.
void PrintTo(const TableShape& shape, std::ostream* out) { *out << shape.table; }

// The eleven tables. Only ID and the link columns are INTEGER and all else is TEXT. Just four
// columns declare a default, "0": KXRxPage.ChartNum, KXRxChart.PageID, KXRxSeries.ChartID and
// KXRxSeries.PageID.
std::vector<TableShape> ExpectedTables() {
    const char* integer = "INTEGER";
    const char* text = "TEXT";
    return {
        {"KXConfig",
         {{"ID", integer, nullptr},
          {"COM", text, nullptr},
          {"Kind", text, nullptr},
          {"NativeStyle", text, nullptr},
          {"SkinName", text, nullptr},
          {"UseSkins", text, nullptr},
          {"BaudRate", text, nullptr},
          {"SendInterval", text, nullptr},
          {"AdapterKind", text, nullptr},
          {"CanBitRate", text, nullptr}},
         {}},
        {"KXTxRecord",
         {{"ID", integer, nullptr},
          {"PageID", integer, nullptr},
          {"Checked", text, nullptr},
          {"MsgID", text, nullptr},
          {"DataLen", text, nullptr},
          {"Data0", text, nullptr},
          {"Data1", text, nullptr},
          {"Data2", text, nullptr},
          {"Data3", text, nullptr},
          {"Data4", text, nullptr},
          {"Data5", text, nullptr},
          {"Data6", text, nullptr},
          {"Data7", text, nullptr},
          {"Format", text, nullptr},
          {"Type", text, nullptr},
          {"Remark", text, nullptr},
          {"TxInterval", text, nullptr}},
         {{"DataGroupID", "PageID"}, {"RecordID", "MsgID"}}},
        {"KXTxPage",
         {{"ID", integer, nullptr},
          {"PageName", text, nullptr},
          {"MsgID", text, nullptr},
          {"SignalDatabase", text, nullptr},
          {"SignalMessage", text, nullptr},
          {"SignalExtended", text, nullptr},
          {"SendInterval", text, nullptr}},
         {{"MsgID", "MsgID"}}},
        {"KXTxDataGroup",
         {{"ID", integer, nullptr},
          {"PageID", integer, nullptr},
          {"DataGroupType", text, nullptr},
          {"DataGroupName", text, nullptr},
          {"DataGroupItem", text, nullptr}},
         {{"KXTxDataGroup_PageID", "PageID"}}},
        {"KXRxPage",
         {{"ID", integer, nullptr},
          {"ChartWidthDivNum", text, nullptr},
          {"ChartHeightDivNum", text, nullptr},
          {"PageName", text, nullptr},
          {"ChartNum", integer, "0"}},
         {{"ChartWidthDivNum", "ChartWidthDivNum"},
          {"ChartHeightDivNum", "ChartHeightDivNum"},
          {"ChartNum", "ChartNum"}}},
        {"KXRxChart",
         {{"ID", integer, nullptr},
          {"PageID", integer, "0"},
          {"ChartType", text, nullptr},
          {"LeftAxisName", text, nullptr},
          {"BottomAxisName", text, nullptr},
          {"SeriesNum", text, nullptr},
          {"Top", text, nullptr},
          {"Left", text, nullptr},
          {"Width", text, nullptr},
          {"Height", text, nullptr},
          {"PointLimit", text, nullptr},
          {"TimeAxis", text, nullptr}},
         {{"SeriesNum", "SeriesNum"}}},
        {"KXRxSeries",
         {{"ID", integer, nullptr},
          {"ChartID", integer, "0"},
          {"PageID", integer, "0"},
          {"SeriesName", text, nullptr},
          {"XID", text, nullptr},
          {"XItem", text, nullptr},
          {"XDataType", text, nullptr},
          {"XFormat", text, nullptr},
          {"YID", text, nullptr},
          {"YItem", text, nullptr},
          {"YDataType", text, nullptr},
          {"YFormat", text, nullptr},
          {"K", text, nullptr},
          {"B", text, nullptr},
          {"Color", text, nullptr},
          {"ArrowsShown", text, nullptr},
          {"YSignal", text, nullptr},
          {"YSignalFile", text, nullptr}},
         {{"ChartID", "ChartID"}, {"KXRxSeries_PageID", "PageID"}, {"XID", "XID"}, {"YID", "YID"}}},
        {"KXRxView",
         {{"ID", integer, nullptr},
          {"TimeDisplay", text, nullptr},
          {"IdView", text, nullptr},
          {"ShowTx", text, nullptr}},
         {}},
        {"KXDatabase",
         {{"ID", integer, nullptr},
          {"FilePath", text, nullptr},
          {"LoadOrder", text, nullptr},
          {"Encoding", text, nullptr}},
         {}},
        {"KXTxSignalValue",
         {{"ID", integer, nullptr},
          {"PageID", integer, nullptr},
          {"SignalName", text, nullptr},
          {"PhysValue", text, nullptr}},
         {}},
        {"KXTxSignalGenerator",
         {{"ID", integer, nullptr},
          {"PageID", integer, nullptr},
          {"SignalName", text, nullptr},
          {"Kind", text, nullptr},
          {"Params", text, nullptr}},
         {}},
    };
}

// Runs each test once per table shape, on the store the StoreTest fixture opens.
class SchemaTest : public StoreTest, public ::testing::WithParamInterface<TableShape> {};

TEST_P(SchemaTest, ColumnsHaveTheirNamesTypesAndDefaultsInOrder) {
    const TableShape& shape = GetParam();
    // table_info yields one row per column in declaration order, so the rows are walked in step
    // with the expected list.
    OpenQuery(Query(), QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(shape.table)));
    for (const Column& expected : shape.columns) {
        SCOPED_TRACE(expected.name);
        // ASSERT ends this table's check once the rows run out, so no row past the end is read.
        ASSERT_FALSE(Query().Eof()) << "column missing";
        EXPECT_EQ(Query().AsString("name"), QLatin1String(expected.name));
        EXPECT_EQ(Query().AsString("type"), QLatin1String(expected.type));
        EXPECT_EQ(Query().AsInteger("notnull"), 0) << "every column may be NULL";
        // dflt_value holds the default's SQL text, or NULL when no default is declared.
        const QVariant defaultValue = Query().Value("dflt_value");
        if (expected.defaultValue) {
            EXPECT_EQ(defaultValue.toString(), QLatin1String(expected.defaultValue));
        } else {
            EXPECT_TRUE(defaultValue.isNull()) << defaultValue.toString().toStdString();
        }
        const bool isId = QLatin1String(expected.name) == QLatin1String("ID");
        // pk is the column's position in the primary key and 0 outside it, so only ID may report
        // 1.
        EXPECT_EQ(Query().AsInteger("pk"), isId ? 1 : 0);
        Query().Next();
    }
    // Any row left after the expected columns is an extra column, and its name goes into the
    // failure message.
    EXPECT_TRUE(Query().Eof()) << "extra column " << Query().AsString("name").toStdString();
    CloseQuery(Query());
}

TEST_P(SchemaTest, IdIsDeclaredAnAutoIncrementKey) {
    OpenQuery(Query(),
              QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name='%1'")
                  .arg(QLatin1String(GetParam().table)));
    ASSERT_FALSE(Query().Eof());
    // A text match on the stored CREATE statement, so the exact wording, case and spacing of this
    // phrase must hold.
    EXPECT_TRUE(
        Query().AsString("sql").contains(QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT")));
}

TEST_P(SchemaTest, IndexesCarryTheirNamesAndAreNotUnique) {
    const TableShape& shape = GetParam();
    std::vector<std::pair<QString, QString>> found;  // name, indexed column
    // A second query object is needed because Query() is still walking index_list while each
    // index's columns are read.
    TStoreQuery columns(Store());
    OpenQuery(Query(), QStringLiteral("PRAGMA index_list(%1)").arg(QLatin1String(shape.table)));
    for (; !Query().Eof(); Query().Next()) {
        const QString name = Query().AsString("name");
        // unique is 0 for an index that allows duplicate values.
        EXPECT_EQ(Query().AsInteger("unique"), 0) << name.toStdString();
        OpenQuery(columns, QStringLiteral("PRAGMA index_info(%1)").arg(name));
        ASSERT_FALSE(columns.Eof());
        found.emplace_back(name, columns.AsString("name"));
        columns.Next();
        // index_info lists one row per indexed column, so a second row means a multi-column index.
        EXPECT_TRUE(columns.Eof()) << name.toStdString() << " spans more than one column";
        CloseQuery(columns);
    }
    CloseQuery(Query());

    std::vector<std::pair<QString, QString>> expected;
    for (const Index& index : shape.indexes) {
        expected.emplace_back(QLatin1String(index.name), QLatin1String(index.column));
    }
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// Each instance is named after its table, so a failure names the table; the names hold only
// letters, as gtest test names require.
INSTANTIATE_TEST_SUITE_P(Tables, SchemaTest, ::testing::ValuesIn(ExpectedTables()),
                         [](const auto& info) { return std::string(info.param.table); });

TEST_F(StoreTest, TemplateHoldsExactlyTheSevenTablesAndTheLaterOnes) {
    QStringList tables;
    // The pattern leaves out SQLite's own tables, such as sqlite_sequence, which AUTOINCREMENT
    // creates.
    OpenQuery(Query(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                      "name NOT LIKE 'sqlite_%'"));
    for (; !Query().Eof(); Query().Next()) {
        tables << Query().AsString("name");
    }
    // Sorted so the comparison ignores the order in which sqlite_master returns rows.
    tables.sort();
    EXPECT_EQ(tables, QStringList({"KXConfig", "KXDatabase", "KXRxChart", "KXRxPage", "KXRxSeries",
                                   "KXRxView", "KXTxDataGroup", "KXTxPage", "KXTxRecord",
                                   "KXTxSignalGenerator", "KXTxSignalValue"}));
}

TEST_F(StoreTest, TemplateHoldsOneSettingsRowWithLookAndFeelDefaultsAndNoPort) {
    // The settings statements select and update KXConfig without a WHERE, so they act on this
    // single row.
    EXPECT_EQ(RowCount("KXConfig"), 1);
    OpenQuery(Query(), QStringLiteral("SELECT * FROM KXConfig"));
    EXPECT_EQ(Query().AsString("Kind"), QStringLiteral("0"));
    EXPECT_EQ(Query().AsString("NativeStyle"), QStringLiteral("1"));
    EXPECT_EQ(Query().AsString("SkinName"), QStringLiteral("MoneyTwins"));
    EXPECT_EQ(Query().AsString("UseSkins"), QStringLiteral("1"));
    // COM is stored as NULL rather than as text.
    EXPECT_TRUE(Query().Value("COM").isNull());
    // What the serial settings load while no port has been chosen: the adapter's factory rate.
    EXPECT_EQ(Query().AsInteger("COM"), 0);
    EXPECT_EQ(Query().AsString("BaudRate"), QStringLiteral("115200"));
}

TEST_F(StoreTest, TemplateHoldsOneReceiveViewRowShowingTheTimeOfDay) {
    EXPECT_EQ(RowCount("KXRxView"), 1);
    OpenQuery(Query(), QStringLiteral("SELECT * FROM KXRxView"));
    EXPECT_EQ(Query().AsString("TimeDisplay"), QStringLiteral("0"));
}

TEST_F(StoreTest, TemplateHasNoRowsInThePageTables) {
    // The seven tables that start empty. KXConfig and KXRxView hold one row each, and the two
    // signal tables are not checked here.
    for (const char* table : {"KXTxRecord", "KXTxPage", "KXTxDataGroup", "KXRxPage", "KXRxChart",
                              "KXRxSeries", "KXDatabase"}) {
        EXPECT_EQ(RowCount(QLatin1String(table)), 0) << table;
    }
}

}  // namespace
