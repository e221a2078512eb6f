// Transmit rows and page checks against a store in a temporary folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "edittxfrm.h"
#include "store.h"
#include "store_error.h"
#include "store_query.h"
#include "tx_page_store.h"
#include "tx_rows_store.h"
#include "tx_statements.h"
#include "tx_table.h"

namespace {

// Makes count default columns and marks the last one as a counter column, the layout every table
// in these tests uses. count has to be at least one for back().
std::vector<TTxColumn> Columns(int count) {
    std::vector<TTxColumn> columns(static_cast<size_t>(count));
    columns.back().Kind = TTxColumnKind::Counter;
    return columns;
}

class TxStoreTest : public ::testing::Test {
protected:
    // Each test gets a fresh store in its own temporary folder, with the query and rows helpers
    // built on it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<TStore>(dir.path());
        query = std::make_unique<TStoreQuery>(*store);
        rows = std::make_unique<TTxRowsStore>(*store);
    }
    // Released in the reverse order of creation, so the helpers made from the store go before it.
    void TearDown() override {
        rows.reset();
        query.reset();
        store.reset();
    }

    // Column c of every stored row of a page, in the store's order.
    QStringList Stored(int pageId, const QString& column) {
        // A NULL becomes "<null>" so it can be told apart from an empty string, which the Data2
        // check needs.
        QStringList values;
        // The basic-row tests read page -1, which is where a table without a PageId set writes its
        // rows.
        OpenQuery(*query, stmt::SelectTxRecords(pageId));
        for (; !query->Eof(); query->Next()) {
            const QVariant value = query->Value(column);
            values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        CloseQuery(*query);
        return values;
    }

    // Appends a row through InsertRow(-1) and fills only the message ID and the remark. Rows come
    // back in the order they were added.
    void AddBasicRow(TTxTableModel& table, const QString& id, const QString& remark) {
        const int row = table.InsertRow(-1);
        table.SetCell(row, basic_column::kMsgID, id);
        table.SetCell(row, basic_column::kRemark, remark);
    }

    QTemporaryDir dir;
    std::unique_ptr<TStore> store;
    std::unique_ptr<TStoreQuery> query;
    std::unique_ptr<TTxRowsStore> rows;
};

TEST_F(TxStoreTest, BasicRowsRoundTripInTableOrderWithQuotesKept) {
    TTxTableModel table;
    table.SetColumns(Columns(basic_column::kCount));
    AddBasicRow(table, "123", "it's");
    AddBasicRow(table, "7FF", "");
    // Only row 0 is checked. Row 1's empty check cell is expected to be stored, and to load, as 0.
    table.SetCell(0, basic_column::kChecked, "1");
    table.SetCell(0, basic_column::kData0 + 7, "88");
    // A counter is left on row 0 to show that rewriting basic rows does not reset it.
    table.RemainingTicks(0) = 5;
    rows->RewriteTxRecords(table);
    EXPECT_EQ(Stored(-1, "MsgID"), (QStringList{"123", "7FF"}));
    EXPECT_EQ(Stored(-1, "Checked"), (QStringList{"1", "0"})) << "an empty check cell stores 0";
    EXPECT_EQ(Stored(-1, "Remark"), (QStringList{"it's", ""}));
    EXPECT_EQ(Stored(-1, "DataLen"), (QStringList{"", ""}));
    // Column 0 receives the ID the store gave the row during the rewrite.
    EXPECT_EQ(table.Cell(0, 0), Stored(-1, "ID")[0]);
    EXPECT_EQ(table.RemainingTicks(0), 5) << "a basic row keeps its counter";

    TTxTableModel loaded;
    loaded.SetColumns(Columns(basic_column::kCount));
    rows->LoadDefaultRecords(loaded);
    ASSERT_EQ(loaded.rowCount(), 2);
    // Every column except the last, the counter column, is compared. Row 1's check cell comes back
    // as 0, not empty.
    for (int c = 0; c < basic_column::kCount - 1; ++c) {
        for (int r = 0; r < 2; ++r) {
            const QString expected =
                r == 1 && c == basic_column::kChecked ? QStringLiteral("0") : table.Cell(r, c);
            EXPECT_EQ(loaded.Cell(r, c), expected) << r << "," << c;
        }
    }
}

TEST_F(TxStoreTest, EveryRewriteGivesEveryRowANewIdAndDeleteRemovesExactlyOne) {
    TTxTableModel table;
    table.SetColumns(Columns(basic_column::kCount));
    for (const char* id : {"1", "2", "3"}) AddBasicRow(table, id, "");
    rows->RewriteTxRecords(table);
    // The ID is read from the table after the first rewrite, so the second one can be seen to
    // replace it.
    const QString firstId = table.Cell(0, 0);
    rows->RewriteTxRecords(table);
    EXPECT_NE(table.Cell(0, 0), firstId);
    EXPECT_EQ(Stored(-1, "ID"),
              (QStringList{table.Cell(0, 0), table.Cell(1, 0), table.Cell(2, 0)}));

    // Called before RemoveRow, while table row 1 still holds the record to delete; only the row
    // with MsgID 2 goes.
    rows->DeleteTxRecord(table, 1);
    table.RemoveRow(1);
    EXPECT_EQ(Stored(-1, "MsgID"), (QStringList{"1", "3"}));
}

TEST_F(TxStoreTest, StructuredRowsStoreDecimalValuesAndNothingBeyondTheirGroups) {
    TTxTableModel table;
    table.PageId = 12;
    // Two groups: cells 3 and 4 hold the group values, stored in Data0 and Data1. Data2 belongs to
    // no group and stays NULL.
    table.SetColumns(Columns(kPageFixedColumns + 2));
    const int row = table.InsertRow(-1);
    table.SetCell(row, 1, "1");
    // Cell 2 holds the message ID, as the loaded checks below confirm.
    table.SetCell(row, 2, "18FF50E5");
    table.SetCell(row, 3, "-1");
    table.SetCell(row, 4, "2.75");
    table.SetCell(row, 6, "0");
    // A counter set before the rewrite, expected to be zero after it.
    table.RemainingTicks(row) = 9;
    rows->RewriteTxRecords(table);
    // Group values are stored as the decimal text typed, -1 and 2.75, not as bytes.
    EXPECT_EQ(Stored(12, "Data0"), QStringList{"-1"});
    EXPECT_EQ(Stored(12, "Data1"), QStringList{"2.75"});
    EXPECT_EQ(Stored(12, "Data2"), QStringList{"<null>"});
    EXPECT_EQ(Stored(12, "DataLen"), QStringList{"8"});
    EXPECT_EQ(Stored(12, "Format"), QStringList{"扩展帧"});
    EXPECT_EQ(table.RemainingTicks(row), 0) << "a structured row's counter starts over";

    TTxTableModel loaded;
    loaded.SetColumns(Columns(kPageFixedColumns + 2));
    rows->LoadTxPageRecords(12, loaded);
    ASSERT_EQ(loaded.rowCount(), 1);
    EXPECT_EQ(loaded.Cell(0, 3), "-1");
    EXPECT_EQ(loaded.Cell(0, 4), "2.75");
    EXPECT_EQ(loaded.Cell(0, 2), "18FF50E5");
}

TEST_F(TxStoreTest, APageWithoutGroupsStoresItsRows) {
    TTxTableModel table;
    table.PageId = 3;
    table.SetColumns(Columns(kPageFixedColumns));
    table.InsertRow(-1);
    // Cell 2 is the message ID here as well; with no groups the fixed columns alone are written.
    table.SetCell(0, 2, "100");
    rows->RewriteTxRecords(table);
    EXPECT_EQ(Stored(3, "MsgID"), QStringList{"100"});
}

TEST_F(TxStoreTest, AFailingRewriteLeavesThePagesRowsAsTheyWere) {
    TTxTableModel good;
    good.PageId = 4;
    good.SetColumns(Columns(kPageFixedColumns + 1));
    good.InsertRow(-1);
    good.SetCell(0, 2, "AA");
    rows->RewriteTxRecords(good);
    // The good row's ID is kept to show the failed rewrite left it untouched.
    const QString id = good.Cell(0, 0);

    // Nine groups: there is no Data8 column, so the insert fails after the delete.
    TTxTableModel bad;
    bad.PageId = 4;
    bad.SetColumns(Columns(kPageFixedColumns + 9));
    bad.InsertRow(-1);
    // The old row is expected back after the throw, so deleting the page's rows and inserting the
    // new ones succeed or fail together.
    EXPECT_THROW(rows->RewriteTxRecords(bad), TStoreError);
    EXPECT_EQ(Stored(4, "MsgID"), QStringList{"AA"});
    EXPECT_EQ(Stored(4, "ID"), QStringList{id});
    EXPECT_EQ(bad.Cell(0, 0), "") << "no ID handed out by a rolled-back rewrite";
}

// Name, type and position text of each group.
QStringList GroupTexts(const TTxPage& page) {
    QStringList texts;
    for (const TDataGroup& g : page.Groups)
        texts << g.Name + QLatin1Char('/') + g.TypeName + QLatin1Char('/') + ListToStr(g.Positions);
    return texts;
}

TEST_F(TxStoreTest, PagesRoundTripWithTheirGroupsAndASaveReplacesGroupsAndRows) {
    TTxPageStore pages(*store);
    // ID -1 marks a new page, and SavePage returns the page with the positive ID the store gave
    // it.
    TTxPage engine{-1,
                   "发动机",
                   "18FF50E5",
                   {{{0, 1}, "u16", "转速"}, {{2}, "s8", "it's"}, {{4, 5, 6, 7}, "float", "f"}}};
    engine = pages.SavePage(engine);
    EXPECT_GT(engine.ID, 0);
    const TTxPage other = pages.SavePage({-1, "B", "", {}});
    // A group row without a name is no group.
    ExecQuery(*query, stmt::InsertDataGroup(other.ID, "", "u8", "0"));

    // Pages come back in save order, each with its groups in saved order. The nameless group row
    // added directly is not loaded as a group.
    std::vector<TTxPage> loaded = pages.LoadPages();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].ID, engine.ID);
    EXPECT_EQ(loaded[0].Name, "发动机");
    EXPECT_EQ(loaded[0].MsgID, "18FF50E5");
    EXPECT_EQ(GroupTexts(loaded[0]), (QStringList{"转速/u16/0,1", "it's/s8/2", "f/float/4,5,6,7"}));
    EXPECT_EQ(loaded[1].Name, "B");
    EXPECT_TRUE(loaded[1].Groups.isEmpty());

    TTxTableModel table;
    table.PageId = engine.ID;
    table.SetColumns(Columns(kPageFixedColumns + 3));
    // A row is stored on the page so the next save can be seen to remove it.
    table.InsertRow(-1);
    rows->RewriteTxRecords(table);
    engine.MsgID = "7";
    engine.Groups = {{{3}, "u8", "x"}};
    // Saving a page that already has an ID updates it in place and keeps that ID, while replacing
    // its groups.
    EXPECT_EQ(pages.SavePage(engine).ID, engine.ID);
    loaded = pages.LoadPages();
    EXPECT_EQ(loaded[0].MsgID, "7");
    EXPECT_EQ(GroupTexts(loaded[0]), QStringList{"x/u8/3"});
    EXPECT_TRUE(Stored(engine.ID, "ID").isEmpty()) << "a changed page starts without rows";

    pages.DeletePage(engine.ID);
    loaded = pages.LoadPages();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Name, "B");
}

TEST_F(TxStoreTest, APageSaveThatFailsMidwayLeavesThePageItsGroupsAndItsRows) {
    TTxPageStore pages(*store);
    const TTxPage page = pages.SavePage({-1, "P", "1", {{{0}, "u8", "a"}}});
    TTxTableModel table;
    table.PageId = page.ID;
    table.SetColumns(Columns(kPageFixedColumns + 1));
    table.InsertRow(-1);
    // One row is stored so that its survival can be checked after the failed save.
    rows->RewriteTxRecords(table);

    // The rows go, then the groups cannot.
    ExecQuery(*query, "ALTER TABLE KXTxDataGroup RENAME TO KXTxDataGroupGone");
    TTxPage changed = page;
    changed.MsgID = "2";
    // The save throws after deleting the rows. Since the row is found again afterwards, the whole
    // save is undone together, and DeletePage fails the same way.
    EXPECT_THROW(pages.SavePage(changed), TStoreError);
    EXPECT_THROW(pages.DeletePage(page.ID), TStoreError);
    // The table gets its name back so LoadPages can read the groups again.
    ExecQuery(*query, "ALTER TABLE KXTxDataGroupGone RENAME TO KXTxDataGroup");
    const std::vector<TTxPage> loaded = pages.LoadPages();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].MsgID, "1");
    EXPECT_EQ(GroupTexts(loaded[0]), QStringList{"a/u8/0"});
    EXPECT_EQ(Stored(page.ID, "ID").size(), 1);
}

// A page made from a database message keeps the message it names and what was typed for each
// signal, in signal order; values are replaced on their own and go with the page.
TEST_F(TxStoreTest, PagesMadeFromAMessageRoundTripWithTheirValues) {
    TTxPageStore pages(*store);
    TTxPage drive{-1, "Drive", "123", {}};
    // The quotes in the path and in a value check that text is stored as is.
    drive.SignalDatabase = "/dbc/it's.dbc";
    drive.SignalMessage = "Drive";
    drive.SignalValues = {{"Speed", "100.5"}, {"Gear", "D"}, {"Note", "it's"}};
    drive = pages.SavePage(drive);
    TTxPage floats{-1, "Floats", "18FF0001", {}};
    floats.SignalDatabase = "/dbc/b.dbc";
    floats.SignalMessage = "Floats";
    floats.SignalExtended = true;
    floats = pages.SavePage(floats);
    // A group page with no message, to check that FromMessage is false for it.
    pages.SavePage({-1, "Groups", "1", {{{0}, "u8", "a"}}});

    std::vector<TTxPage> loaded = pages.LoadPages();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_TRUE(loaded[0].FromMessage());
    EXPECT_EQ(loaded[0].SignalDatabase, "/dbc/it's.dbc");
    EXPECT_EQ(loaded[0].SignalMessage, "Drive");
    EXPECT_FALSE(loaded[0].SignalExtended);
    EXPECT_EQ(loaded[0].SignalValues, drive.SignalValues);
    EXPECT_TRUE(loaded[1].SignalExtended);
    EXPECT_TRUE(loaded[1].SignalValues.isEmpty());
    EXPECT_FALSE(loaded[2].FromMessage());
    EXPECT_EQ(loaded[2].Groups.size(), 1);

    // SaveSignalValues replaces the page's values as a whole, so Note is gone afterwards.
    pages.SaveSignalValues(drive.ID, {{"Speed", "7"}, {"Gear", "N"}});
    EXPECT_EQ(pages.LoadPages()[0].SignalValues, (TSignalValues{{"Speed", "7"}, {"Gear", "N"}}));
    EXPECT_TRUE(pages.LoadPages()[1].SignalValues.isEmpty()) << "another page's values stay";

    pages.DeletePage(drive.ID);
    // No value rows remain: Drive's went with the page, and Floats never had any.
    OpenQuery(*query, "SELECT COUNT(*) AS N FROM KXTxSignalValue");
    EXPECT_EQ(query->AsInteger("N"), 0);
    CloseQuery(*query);
}

// What a page's signals send instead of their values goes with the page: saved with it, replaced
// on its own, another page's left alone, gone with it.
TEST_F(TxStoreTest, TheGeneratorsOfAPagesSignalsRoundTripAndGoWithThePage) {
    TTxPageStore pages(*store);
    TTxPage drive{-1, "Drive", "123", {}};
    drive.SignalDatabase = "/dbc/a.dbc";
    drive.SignalMessage = "Drive";
    drive.SignalValues = {{"Speed", "1"}, {"Gear", "D"}, {"Crc", "0"}};
    // Generator kinds and parameters are kept as text, including a quote inside a list parameter.
    drive.SignalGenerators = {{"Speed", "ramp", "from=0;to=100;step=0.5"},
                              {"Gear", "list", "values=P|it's|D"},
                              {"Crc", "checksum", "algo=crc8;start=0xFF;xor=0xFF;id=0x12"}};
    drive = pages.SavePage(drive);
    TTxPage modes{-1, "Modes", "200", {}};
    modes.SignalDatabase = "/dbc/a.dbc";
    modes.SignalMessage = "Modes";
    modes.SignalGenerators = {{"Counter", "counter", "step=1;min=0;max=255"}};
    modes = pages.SavePage(modes);

    std::vector<TTxPage> loaded = pages.LoadPages();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].SignalGenerators, drive.SignalGenerators);
    EXPECT_EQ(loaded[1].SignalGenerators, modes.SignalGenerators);

    const TSignalGenerators counterOnly{{"Crc", "counter", "step=2;min=0;max=15"}};
    // Replacing Drive's generators with one entry on another signal leaves Drive's values and
    // Modes' generators as they were.
    pages.SaveSignalGenerators(drive.ID, counterOnly);
    loaded = pages.LoadPages();
    EXPECT_EQ(loaded[0].SignalGenerators, counterOnly);
    EXPECT_EQ(loaded[0].SignalValues, drive.SignalValues) << "the values stay";
    EXPECT_EQ(loaded[1].SignalGenerators, modes.SignalGenerators) << "another page's stay";

    pages.DeletePage(drive.ID);
    // Only Modes' counter remains once Drive is deleted.
    OpenQuery(*query, "SELECT COUNT(*) AS N FROM KXTxSignalGenerator");
    EXPECT_EQ(query->AsInteger("N"), 1);
    CloseQuery(*query);
}

// A store of the programs before generators: its pages made from messages come back sending
// their values, and take generators from then on.
TEST_F(TxStoreTest, AnOlderStoreGainsTheGeneratorTableAndKeepsItsSignalPages) {
    TTxPage drive{-1, "Drive", "123", {}};
    drive.SignalDatabase = "/dbc/a.dbc";
    drive.SignalMessage = "Drive";
    drive.SignalValues = {{"Speed", "1"}};
    drive = TTxPageStore(*store).SavePage(drive);
    // With the generator table dropped, a fresh TStore on the same folder has to create it again,
    // as the later save shows.
    ExecQuery(*query, "DROP TABLE KXTxSignalGenerator");
    // The helpers built on the old store are released before it is replaced; rows is not rebuilt
    // because this test does not use it.
    rows.reset();
    query.reset();
    store = std::make_unique<TStore>(dir.path());
    query = std::make_unique<TStoreQuery>(*store);

    TTxPageStore pages(*store);
    std::vector<TTxPage> loaded = pages.LoadPages();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].SignalValues, drive.SignalValues);
    EXPECT_TRUE(loaded[0].SignalGenerators.isEmpty());
    pages.SaveSignalGenerators(drive.ID, {{"Speed", "counter", "step=1;min=0;max=15"}});
    loaded = pages.LoadPages();
    ASSERT_EQ(loaded[0].SignalGenerators.size(), 1);
    EXPECT_EQ(loaded[0].SignalGenerators[0].Kind, "counter");
}

// A store of the programs before pages made from messages: its pages stay pages of data groups,
// and it takes pages made from messages from then on.
TEST_F(TxStoreTest, AnOlderStoreGainsTheSignalColumnsAndTableAndKeepsItsPages) {
    TTxPageStore(*store).SavePage({-1, "Old", "1", {{{0}, "u8", "a"}}});
    ExecQuery(*query, "DROP TABLE KXTxSignalValue");
    // Dropping the three signal columns and the value table leaves the schema of a store that
    // knows only group pages.
    for (const char* column : {"SignalDatabase", "SignalMessage", "SignalExtended"}) {
        ExecQuery(*query, QStringLiteral("ALTER TABLE KXTxPage DROP COLUMN %1").arg(column));
    }
    rows.reset();
    query.reset();
    // Reopening the folder has to add the columns and the table back, or saving Drive below would
    // fail.
    store = std::make_unique<TStore>(dir.path());
    query = std::make_unique<TStoreQuery>(*store);

    TTxPageStore pages(*store);
    TTxPage drive{-1, "Drive", "123", {}};
    drive.SignalDatabase = "/dbc/a.dbc";
    drive.SignalMessage = "Drive";
    drive.SignalValues = {{"Speed", "1"}};
    pages.SavePage(drive);
    const std::vector<TTxPage> loaded = pages.LoadPages();
    ASSERT_EQ(loaded.size(), 2u);
    // The old page comes first and stays a group page, while the new page keeps its message and
    // values.
    EXPECT_FALSE(loaded[0].FromMessage());
    EXPECT_EQ(loaded[0].Groups.size(), 1);
    EXPECT_TRUE(loaded[1].FromMessage());
    EXPECT_EQ(loaded[1].SignalValues, drive.SignalValues);
}

TEST(CheckTxPageInput, ReportsTheFirstProblemInTheOrderOfTheChecks) {
    using Groups = std::vector<std::array<QString, 3>>;
    // Names already in use, which a new page may not take.
    const QStringList taken = {"基本数据发送", "发动机", "TXDELETEDPAGE0"};
    // Row and column are -1 when the problem lies in the name; otherwise they point at the group
    // and field at fault. An empty message means the input passes.
    const struct {
        const char* name;
        bool isNew;
        Groups groups;
        const char* message;
        int row;
        int column;
    } cases[] = {
        {"", true, {}, "名称不能为空!", -1, -1},
        {"   ", true, {}, "名称不能为空!", -1, -1},
        {"a b", true, {}, "名称包含非法字符!", -1, -1},
        {"a-b", true, {}, "名称包含非法字符!", -1, -1},
        {"发动机", true, {}, "页名称不能相同!", -1, -1},
        {"基本数据发送", true, {}, "页名称不能相同!", -1, -1},
        {"TXDELETEDPAGE0", true, {}, "页名称不能相同!", -1, -1},
        {"New", true, {}, "页名称不能相同!", -1, -1},  // would take the add tab's name
        {"发动机", false, {}, "", -1, -1},             // editing keeps its own name
        {"变速箱_2", true, {}, "", -1, -1},
        {"p", true, {{"", "u8", "0"}}, "\"名称\"字段不能为空!", 0, 0},
        {"p", true, {{"a", "", "0"}}, "\"类型\"字段不能为空!", 0, 1},
        {"p", true, {{"a", "u8", "0"}, {"b", "u8", ""}}, "\"占用字节\"字段不能为空!", 1, 2},
        {"p", true, {{"a", "u32", "0,1"}}, "\"u32类型需要占用4个字节!\"", 0, 2},
        {"p", true, {{"a", "u16", "0"}}, "\"u16类型需要占用2个字节!\"", 0, 2},
        {"p", true, {{"b", "float", "0,1,2,3"}}, "", -1, -1},
        {"p", true, {{"c", "double", "0,1,2,3"}}, "\"double类型需要占用8个字节!\"", 0, 2},
        {"p", true, {{"c", "float", "0,1"}}, "\"float类型需要占用4个字节!\"", 0, 2},
        {"p", true, {{"d", "s64", "0,1,2,3,4,5,6,7"}}, "", -1, -1},
        {"p", true, Groups(8, {"g", "u8", "0"}), "", -1, -1},
        {"p", true, Groups(9, {"g", "u8", "0"}), "数据组不能超过8个!", 8, 0},
    };
    // Only the first problem is reported: an empty field in the second group comes back at row 1,
    // and a ninth group at row 8, column 0. float passes with four positions and s64 with eight,
    // while u32 with two, u16 with one and double with four are refused.
    for (const auto& c : cases) {
        const TTxPageProblem problem = CheckTxPageInput({c.name, c.isNew, taken, c.groups});
        EXPECT_EQ(problem.Message, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(problem.Row, c.row) << c.name << " " << c.message;
        EXPECT_EQ(problem.Column, c.column) << c.name << " " << c.message;
    }
}

}  // namespace
