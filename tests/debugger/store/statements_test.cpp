// Statement texts: exact, accepted by the engine, and safe for any text value.
#include <QStringList>

#include "config_statements.h"
#include "database_store.h"
#include "rx_statements.h"
#include "rx_view_store.h"
#include "sql_quote.h"
#include "store_fixture.h"
#include "tx_signal_statements.h"
#include "tx_statements.h"

namespace {

// One statement shape. label names the test instance, built is what the stmt function returned,
// and expected is the established text as UTF-8 bytes.
struct StatementCase {
    const char* label;
    QString built;
    const char* expected;
};

// gtest prints the case by its label.
void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.label; }

// A basic-page row with eight distinct data texts and an empty remark; the hostile-text tests
// overwrite single members of it.
stmt::TTxRecordValues BasicRow() {
    stmt::TTxRecordValues row;
    row.Checked = "1";
    row.MsgID = "123";
    row.DataLen = "8";
    row.Format = "扩展帧";
    row.Type = "数据帧";
    row.Remark = "";
    row.TxInterval = "0";
    row.Data = {"11", "22", "33", "44", "55", "66", "77", "88"};
    return row;
}

// Chart values shared by the insert and the update cases. The insert writes SeriesNum as the
// literal 0 whatever these hold, and Left, Top, Width and Height go in square brackets, which
// SQLite accepts as identifier quotes.
const stmt::TRxChartValues kChart{"Y-T", "Time", "Speed", "0", "1", "2", "3"};

// Every member distinct, so that a value in the wrong place shows.
const stmt::TRxSeriesValues kSeries{"rpm", "00000123", "4",      "s16", "扩展帧", "18FF50E5",
                                    "0,1", "u16",      "标准帧", "0.5", "-40",    "255"};

// One row per statement shape, in an order that also makes sense to run against a store.
std::vector<StatementCase> StatementCases() {
    using namespace stmt;
    // Worked cases worth knowing: kBasicPageId is written as PageID=-1. The page record insert
    // takes no length, format or type, and writes 8, 扩展帧 and 数据帧; it adds one DataN column per
    // group and none for an empty list. InsertYtSeries ignores the X values, writing XID
    // '00000000', XItem '0', XDataType 'u8' and YFormat for both formats. Its update likewise
    // touches only Y columns.
    return {
        {"SelectConfig", SelectConfig(), "SELECT * FROM KXConfig"},
        {"UpdateLookAndFeel", UpdateLookAndFeel(2, false, "Office2007Blue", true),
         "UPDATE KXConfig SET KIND='2', NativeStyle='0', SkinName='Office2007Blue', "
         "UseSkins='1'"},
        {"UpdateLookAndFeelQuotedSkin", UpdateLookAndFeel(0, true, "Mc'Skin", false),
         "UPDATE KXConfig SET KIND='0', NativeStyle='1', SkinName='Mc''Skin', UseSkins='0'"},
        {"UpdatePort", UpdatePort(3, 921600), "UPDATE KXConfig SET COM='3', BaudRate='921600'"},
        {"UpdateAdapter", UpdateAdapter("slcan", 500000),
         "UPDATE KXConfig SET AdapterKind='slcan', CanBitRate='500000'"},
        {"UpdateAdapterQuoted", UpdateAdapter("a'b", 0),
         "UPDATE KXConfig SET AdapterKind='a''b', CanBitRate='0'"},
        {"UpdateSendInterval", UpdateSendInterval("250"), "UPDATE KXConfig SET SendInterval='250'"},
        {"SelectRxView", SelectRxView(), "SELECT * FROM KXRxView"},
        {"UpdateRxTimeDisplay", UpdateRxTimeDisplay(2), "UPDATE KXRxView SET TimeDisplay='2'"},
        {"UpdateRxIdView", UpdateRxViewSwitch(TRxViewSwitch::kIdView, true),
         "UPDATE KXRxView SET IdView='1'"},
        {"UpdateRxShowTx", UpdateRxViewSwitch(TRxViewSwitch::kShowTx, false),
         "UPDATE KXRxView SET ShowTx='0'"},
        {"SelectDatabases", SelectDatabases(), "SELECT * FROM KXDatabase"},
        {"InsertDatabase", InsertDatabase("/home/ann/Bus O'Neil.dbc", 3, "GBK"),
         "INSERT INTO KXDatabase (FilePath, LoadOrder, Encoding) VALUES ('/home/ann/Bus "
         "O''Neil.dbc', '3', 'GBK')"},
        {"SelectMaxDatabaseId", SelectMaxDatabaseId(), "SELECT MAX(ID) AS Max_ID FROM KXDatabase"},
        {"DeleteDatabase", DeleteDatabase(4), "DELETE FROM KXDatabase WHERE ID=4"},
        {"UpdateDatabaseFile", UpdateDatabaseFile(4, "/home/ann/Bus O'Neil v2.dbc", ""),
         "UPDATE KXDatabase SET FilePath='/home/ann/Bus O''Neil v2.dbc', Encoding='' WHERE ID=4"},
        {"UpdateDatabaseOrder", UpdateDatabaseOrder(4, 2),
         "UPDATE KXDatabase SET LoadOrder='2' WHERE ID=4"},
        {"UpdateTxPageSignal", UpdateTxPageSignal(1, "/dbc/Body.dbc", "Door'Ctl", true),
         "UPDATE KXTxPage SET SignalDatabase='/dbc/Body.dbc',SignalMessage='Door''Ctl',"
         "SignalExtended='1' WHERE ID=1"},
        {"SelectTxSignalValues", SelectTxSignalValues(1),
         "SELECT * FROM KXTxSignalValue WHERE PageID=1 ORDER BY ID"},
        {"InsertTxSignalValue", InsertTxSignalValue(1, "Lock", "Open 'all'"),
         "INSERT INTO KXTxSignalValue (PageID, SignalName, PhysValue) VALUES (1, 'Lock', "
         "'Open ''all''')"},
        {"DeleteTxSignalValues", DeleteTxSignalValues(1),
         "DELETE FROM KXTxSignalValue WHERE PageID=1"},
        {"SelectTxSignalGenerators", SelectTxSignalGenerators(1),
         "SELECT * FROM KXTxSignalGenerator WHERE PageID=1 ORDER BY ID"},
        {"InsertTxSignalGenerator", InsertTxSignalGenerator(1, "Gear", "list", "values=P|'D'"),
         "INSERT INTO KXTxSignalGenerator (PageID, SignalName, Kind, Params) VALUES (1, 'Gear', "
         "'list', 'values=P|''D''')"},
        {"DeleteTxSignalGenerators", DeleteTxSignalGenerators(1),
         "DELETE FROM KXTxSignalGenerator WHERE PageID=1"},
        {"CountBasicTxRecords", CountTxRecords(kBasicPageId),
         "SELECT COUNT(*) As RecordNum FROM KXTxRecord WHERE PageID=-1"},
        {"SelectBasicTxRecords", SelectTxRecords(kBasicPageId),
         "SELECT * FROM KXTxRecord WHERE PageID=-1"},
        {"DeleteBasicTxRecords", DeleteTxRecords(kBasicPageId),
         "DELETE FROM KXTxRecord WHERE PageID=-1"},
        {"InsertBasicTxRecord", InsertBasicTxRecord(BasicRow()),
         "INSERT INTO KXTxRecord(PageID, Checked, MsgID, DataLen, Format, Type, Remark, "
         "TxInterval, Data0, Data1, Data2, Data3, Data4, Data5, Data6, Data7)VALUES(-1, '1', "
         "'123', '8', '扩展帧', '数据帧', '', '0', '11','22','33','44','55','66','77','88')"},
        {"SelectMaxTxRecordId", SelectMaxTxRecordId(), "SELECT MAX(ID) AS Max_ID FROM KXTxRecord"},
        {"DeleteTxRecord", DeleteTxRecord(123), "DELETE FROM KXTxRecord WHERE ID=123"},
        {"InsertTxPage", InsertTxPage("Engine", "18FF50E5"),
         "INSERT INTO KXTxPage(PageName, MsgID) VALUES('Engine', '18FF50E5')"},
        {"SelectMaxTxPageId", SelectMaxTxPageId(), "SELECT MAX(ID) AS Max_ID FROM KXTxPage"},
        {"SelectTxPages", SelectTxPages(), "SELECT * FROM KXTxPage"},
        {"UpdateTxPage", UpdateTxPage(12, "Engine", "18FF50E5"),
         "UPDATE KXTxPage SET PageName='Engine',MsgID='18FF50E5' WHERE ID=12"},
        {"UpdateTxPageInterval", UpdateTxPageInterval(12, "5"),
         "UPDATE KXTxPage SET SendInterval='5' WHERE ID=12"},
        {"InsertDataGroup", InsertDataGroup(12, "Speed", "u16", "0,1"),
         "INSERT INTO KXTxDataGroup(PageID, DataGroupName, DataGroupType, DataGroupItem) "
         "VALUES(12,'Speed','u16','0,1')"},
        {"SelectDataGroups", SelectDataGroups(12), "SELECT * FROM KXTxDataGroup WHERE PageID=12"},
        {"InsertPageTxRecord", InsertPageTxRecord(12, "1", "18FF50E5", "", "0", {"100", "-3.5"}),
         "INSERT INTO KXTxRecord(PageID, Checked, MsgID, DataLen, Format, Type, Remark, "
         "TxInterval, Data0,Data1) VALUES(12, '1', '18FF50E5', 8, '扩展帧', '数据帧', '', '0', "
         "'100','-3.5')"},
        {"InsertPageTxRecordOneGroup", InsertPageTxRecord(12, "0", "7FF", "r", "5", {"9"}),
         "INSERT INTO KXTxRecord(PageID, Checked, MsgID, DataLen, Format, Type, Remark, "
         "TxInterval, Data0) VALUES(12, '0', '7FF', 8, '扩展帧', '数据帧', 'r', '5', '9')"},
        {"InsertPageTxRecordNoGroups", InsertPageTxRecord(12, "0", "7FF", "r", "5", {}),
         "INSERT INTO KXTxRecord(PageID, Checked, MsgID, DataLen, Format, Type, Remark, "
         "TxInterval) VALUES(12, '0', '7FF', 8, '扩展帧', '数据帧', 'r', '5')"},
        {"CountPageTxRecords", CountTxRecords(12),
         "SELECT COUNT(*) As RecordNum FROM KXTxRecord WHERE PageID=12"},
        {"SelectPageTxRecords", SelectTxRecords(12), "SELECT * FROM KXTxRecord WHERE PageID=12"},
        {"DeletePageTxRecords", DeleteTxRecords(12), "DELETE FROM KXTxRecord WHERE PageID=12"},
        {"DeleteDataGroups", DeleteDataGroups(12), "DELETE FROM KXTxDataGroup WHERE PageID=12"},
        {"DeleteTxPage", DeleteTxPage(12), "DELETE FROM KXTxPage WHERE ID=12"},
        {"InsertRxPage", InsertRxPage("2", "3", "Motor", 4),
         "INSERT INTO KXRxPage(ChartWidthDivNum, ChartHeightDivNum, PageName, ChartNum) "
         "VALUES('2', '3', 'Motor', 4)"},
        {"SelectMaxRxPageId", SelectMaxRxPageId(), "SELECT MAX(ID) AS Max_ID FROM KXRxPage"},
        {"SelectRxPages", SelectRxPages(), "SELECT * FROM KXRxPage"},
        {"UpdateRxPage", UpdateRxPage(7, "2", "3", "Motor", 4),
         "UPDATE KXRxPage SET ChartWidthDivNum='2',  ChartHeightDivNum='3',  PageName='Motor',  "
         "ChartNum=4 WHERE ID=7"},
        {"InsertRxChart", InsertRxChart(7, kChart),
         "INSERT INTO KXRxChart(PageID, ChartType, BottomAxisName, LeftAxisName, SeriesNum, "
         "[Left], [Top], [Width], [Height]) VALUES(7, 'Y-T', 'Time', 'Speed', 0, '0', '1', '2', "
         "'3')"},
        {"SelectMaxRxChartId", SelectMaxRxChartId(), "SELECT MAX(ID) AS Max_ID FROM KXRxChart"},
        {"SelectRxCharts", SelectRxCharts(7), "SELECT *FROM KXRxChart WHERE PageID=7"},
        {"UpdateRxChart", UpdateRxChart(9, kChart),
         "UPDATE KXRxChart SET ChartType='Y-T', BottomAxisName='Time', LeftAxisName='Speed', "
         "[Left]='0', [Top]='1', [Width]='2', [Height]='3' WHERE ID=9"},
        {"UpdateRxChartSeriesNum", UpdateRxChartSeriesNum(9, 2),
         "UPDATE KXRxChart SET SeriesNum='2' WHERE ID=9"},
        {"InsertYtSeries", InsertYtSeries(9, 7, kSeries),
         "INSERT INTO KXRxSeries(ChartID, PageID, SeriesName, XID, XItem, XDataType, YID, YItem, "
         "YDataType, K, B, Color, XFormat, YFormat) VALUES(9,7, 'rpm', '00000000', '0', 'u8', "
         "'18FF50E5', '0,1', 'u16', '0.5', '-40', '255', '标准帧', '标准帧')"},
        {"InsertXySeries", InsertXySeries(9, 7, kSeries),
         "INSERT INTO KXRxSeries(ChartID, PageID, SeriesName, XID, XItem, XDataType, XFormat, YID, "
         "YItem, YDataType, YFormat, K, B, Color) VALUES(9,7, 'rpm', '00000123', '4', 's16', "
         "'扩展帧', '18FF50E5', '0,1', 'u16', '标准帧', '0.5', '-40', '255')"},
        {"SelectMaxRxSeriesId", SelectMaxRxSeriesId(), "SELECT MAX(ID) AS Max_ID FROM KXRxSeries"},
        {"SelectRxSeries", SelectRxSeries(9), "SELECT * FROM KXRxSeries WHERE ChartID=9"},
        {"UpdateYtSeries", UpdateYtSeries(11, kSeries),
         "UPDATE KXRxSeries SET SeriesName='rpm', YID='18FF50E5', YItem='0,1', YDataType='u16', "
         "YFormat='标准帧', K='0.5', B='-40', Color='255' WHERE ID=11"},
        {"UpdateXySeries", UpdateXySeries(11, kSeries),
         "UPDATE KXRxSeries SET SeriesName='rpm', XID='00000123', XItem='4', XDataType='s16', "
         "XFormat='扩展帧', YID='18FF50E5', YItem='0,1', YDataType='u16', YFormat='标准帧', "
         "K='0.5', B='-40', Color='255' WHERE ID=11"},
        {"DeleteRxSeries", DeleteRxSeries(11), "DELETE FROM KXRxSeries WHERE ID=11"},
        {"DeleteRxSeriesOfChart", DeleteRxSeriesOfChart(9),
         "DELETE FROM KXRxSeries WHERE ChartID=9"},
        {"DeleteRxChart", DeleteRxChart(9), "DELETE FROM KXRxChart WHERE ID=9"},
        {"DeleteRxPage", DeleteRxPage(7), "DELETE FROM KXRxPage WHERE ID=7"},
        {"DeleteRxChartsOfPage", DeleteRxChartsOfPage(7), "DELETE FROM KXRxChart WHERE PageID=7"},
        {"DeleteRxSeriesOfPage", DeleteRxSeriesOfPage(7), "DELETE FROM KXRxSeries WHERE PageID=7"},
    };
}

// One instance per case returned by StatementCases().
class StatementTextTest : public ::testing::TestWithParam<StatementCase> {};

// The comparison is character-exact. Spacing such as the double spaces in UpdateRxPage or "*FROM"
// in SelectRxCharts is part of the expected text, so rewording any statement fails here.
TEST_P(StatementTextTest, IsExactlyTheEstablishedText) {
    // The expected literals hold UTF-8 bytes for texts such as 扩展帧, hence fromUtf8.
    EXPECT_EQ(GetParam().built, QString::fromUtf8(GetParam().expected));
}

// Each label becomes the instance name, so labels must be distinct and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Statements, StatementTextTest, ::testing::ValuesIn(StatementCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Quoting wraps the text in single quotes and doubles each quote inside. For example, two quotes
// become four, plus one at each end, six in all. The injection text stays a single literal.
TEST(Quote, DoublesEverySingleQuoteAndWrapsTheText) {
    const struct {
        const char* value;
        const char* quoted;
    } cases[] = {{"", "''"},
                 {"Engine", "'Engine'"},
                 {"O'Brien", "'O''Brien'"},
                 {"''", "''''''"},
                 {"a'); DROP TABLE KXTxRecord; --", "'a''); DROP TABLE KXTxRecord; --'"},
                 {"扩展帧", "'扩展帧'"}};
    for (const auto& c : cases) {
        EXPECT_EQ(stmt::Quote(QString::fromUtf8(c.value)), QString::fromUtf8(c.quoted)) << c.value;
    }
}

// Runs every statement in list order on one fresh store. The engine accepts an UPDATE or DELETE
// that matches no row, so this tests the syntax and the named tables and columns, not the data.
TEST_F(StoreTest, EveryStatementRunsOnAFreshStore) {
    for (const StatementCase& c : StatementCases()) {
        SCOPED_TRACE(c.label);
        // SELECTs are opened and then closed, and all other statements are executed. A thrown
        // exception counts as the engine rejecting the text.
        if (c.built.startsWith(QLatin1String("SELECT"))) {
            EXPECT_NO_THROW(OpenQuery(Query(), c.built));
            CloseQuery(Query());
        } else {
            EXPECT_NO_THROW(ExecQuery(Query(), c.built));
        }
    }
}

// Text that would end its literal and run SQL of its own when not quoted.
const QString kHostile = QStringLiteral("O'Brien'); DROP TABLE KXTxRecord; --");

// Stores text that would break out of its literal and checks that it comes back unchanged.
class HostileTextTest : public StoreTest {
protected:
    void TearDown() override {
        // All eleven KX tables must still exist after each test, showing the DROP TABLE inside
        // kHostile never ran. The check comes before the base tear-down runs.
        EXPECT_EQ(RowCount("sqlite_master WHERE type='table' AND name LIKE 'KX%'"), 11);
        StoreTest::TearDown();
    }

    // The one row a statement returns, column by column.
    QStringList Row(const QString& statement, const QStringList& columns) {
        QStringList values;
        OpenQuery(Query(), statement);
        // EXPECT is used because an ASSERT cannot return a value. When there is no row, every
        // value is left empty, so the caller's comparison fails and shows the statement.
        EXPECT_FALSE(Query().Eof()) << statement.toStdString();
        for (const QString& column : columns) {
            values << (Query().Eof() ? QString() : Query().AsString(column));
        }
        CloseQuery(Query());
        return values;
    }
};

TEST_F(HostileTextTest, TransmitValuesAreStoredAndReadBackIntact) {
    stmt::TTxRecordValues row = BasicRow();
    row.Remark = kHostile;
    row.MsgID = kHostile;
    // MsgID, Remark and Data7 carry the text while Data0 keeps "11", showing that no quote spilled
    // into a neighbouring column.
    row.Data[7] = kHostile;
    Exec(stmt::InsertBasicTxRecord(row));
    // In the page 5 record the text goes into the remark and the first group, and the second group
    // is "2".
    Exec(stmt::InsertPageTxRecord(5, "1", "7FF", kHostile, "0", {kHostile, "2"}));
    Exec(stmt::InsertTxPage(kHostile, "7FF"));
    Exec(stmt::InsertDataGroup(5, kHostile, "u8", "0"));

    EXPECT_EQ(Row(stmt::SelectTxRecords(stmt::kBasicPageId), {"MsgID", "Remark", "Data7", "Data0"}),
              QStringList({kHostile, kHostile, kHostile, "11"}));
    // DataLen and Format come back as "8" and 扩展帧, the fixed values the page insert writes.
    EXPECT_EQ(Row(stmt::SelectTxRecords(5), {"Remark", "Data0", "Data1", "DataLen", "Format"}),
              QStringList({kHostile, kHostile, "2", "8", "扩展帧"}));
    EXPECT_EQ(Row(stmt::SelectTxPages(), {"PageName"}), QStringList({kHostile}));
    EXPECT_EQ(Row(stmt::SelectDataGroups(5), {"DataGroupName", "DataGroupType"}),
              QStringList({kHostile, "u8"}));

    // The page inserted above has ID 1, because the first row of a fresh AUTOINCREMENT table gets
    // 1.
    Exec(stmt::UpdateTxPage(1, "Engine", kHostile));
    EXPECT_EQ(Row(stmt::SelectTxPages(), {"PageName", "MsgID"}), QStringList({"Engine", kHostile}));

    // The extended flag false is stored as "0".
    Exec(stmt::UpdateTxPageSignal(1, kHostile, kHostile, false));
    EXPECT_EQ(Row(stmt::SelectTxPages(), {"SignalDatabase", "SignalMessage", "SignalExtended"}),
              QStringList({kHostile, kHostile, "0"}));
    Exec(stmt::InsertTxSignalValue(1, kHostile, kHostile));
    EXPECT_EQ(Row(stmt::SelectTxSignalValues(1), {"SignalName", "PhysValue"}),
              QStringList({kHostile, kHostile}));
    Exec(stmt::InsertTxSignalGenerator(1, kHostile, kHostile, kHostile));
    EXPECT_EQ(Row(stmt::SelectTxSignalGenerators(1), {"SignalName", "Kind", "Params"}),
              QStringList({kHostile, kHostile, kHostile}));
}

TEST_F(HostileTextTest, ChartValuesAreStoredAndReadBackIntact) {
    // This page, the chart and the series below each get ID 1 as the first row of their tables,
    // which the later calls rely on.
    Exec(stmt::InsertRxPage("2", "3", kHostile, 1));
    stmt::TRxChartValues chart = kChart;
    chart.LeftAxisName = kHostile;
    Exec(stmt::InsertRxChart(1, chart));
    EXPECT_EQ(Row(stmt::SelectRxCharts(1), {"ChartType", "BottomAxisName", "LeftAxisName", "Left",
                                            "Top", "Width", "Height", "SeriesNum"}),
              QStringList({"Y-T", "Time", kHostile, "0", "1", "2", "3", "0"}));

    stmt::TRxSeriesValues series = kSeries;
    series.SeriesName = kHostile;
    // The chart and page are both 1 here, so PageID reads back as "1".
    Exec(stmt::InsertXySeries(1, 1, series));
    EXPECT_EQ(Row(stmt::SelectRxSeries(1),
                  {"SeriesName", "XID", "XItem", "XDataType", "XFormat", "YID", "YItem",
                   "YDataType", "YFormat", "K", "B", "Color", "PageID"}),
              QStringList({kHostile, "00000123", "4", "s16", "扩展帧", "18FF50E5", "0,1", "u16",
                           "标准帧", "0.5", "-40", "255", "1"}));

    series.K = kHostile;
    // A Y-T update writes no X columns, so K changes while XID keeps "00000123".
    Exec(stmt::UpdateYtSeries(1, series));
    EXPECT_EQ(Row(stmt::SelectRxSeries(1), {"K", "XID"}), QStringList({kHostile, "00000123"}));
    // ChartNum was passed as the number 1 and reads back as the text "1".
    EXPECT_EQ(Row(stmt::SelectRxPages(), {"PageName", "ChartNum"}), QStringList({kHostile, "1"}));
}

TEST_F(HostileTextTest, SettingsValuesAreStoredAndReadBackIntact) {
    // UpdateLookAndFeel has no WHERE and so changes every row; the count afterwards shows the text
    // neither added nor removed one.
    Exec(stmt::UpdateLookAndFeel(1, false, kHostile, true));
    EXPECT_EQ(Row(stmt::SelectConfig(), {"Kind", "NativeStyle", "SkinName", "UseSkins"}),
              QStringList({"1", "0", kHostile, "1"}));
    EXPECT_EQ(RowCount("KXConfig"), 1);
}

TEST_F(HostileTextTest, DatabasePathsAreStoredAndReadBackIntact) {
    const QString path = QStringLiteral("/data/") + kHostile + QStringLiteral(".dbc");
    // The path embeds the hostile text and the encoding is the hostile text. The list must then
    // hold exactly one entry carrying the returned ID.
    const int id = AddDatabase(Query(), path, kHostile);
    const std::vector<TStoredDatabase> list = LoadDatabaseList(Query());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Id, id);
    EXPECT_EQ(list[0].FilePath, path);
    EXPECT_EQ(list[0].Encoding, kHostile);
}

}  // namespace
