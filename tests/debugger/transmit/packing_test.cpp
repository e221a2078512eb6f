#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tx_packing.h"

namespace {

std::vector<uint8_t> Bytes(const CAN_msg& msg) { return {msg.Data, msg.Data + 8}; }

TEST(HexCellToInt, ReadsHexDigitsAndGivesZeroForAnythingElse) {
    const struct {
        const char* cell;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"FFF", 0xFFF},
        {"fff", 0xFFF},
        {"18FF50E5", 0x18FF50E5},
        {"80000000", INT32_MIN},  // wraps; the bit pattern is what counts
        {"FFFFFFFF", -1},
        {"100000000", 0},  // more than 32 bits
        {"xyz", 0},
        {"0x12", 0},  // the cell is prefixed with 0x itself, so a typed prefix is no number
        {"-1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(HexCellToInt(c.cell), c.value) << c.cell;
}

TEST(PackDataGroup, PutsEachByteOfTheValueAtItsListedPosition) {
    const struct {
        const char* type;
        const char* value;
        QList<int> positions;
        std::vector<uint8_t> data;
        int highest;
    } cases[] = {
        {"u16", "4660", {0, 1}, {0x34, 0x12, 0, 0, 0, 0, 0, 0}, 1},
        {"u16", "4660", {1, 0}, {0x12, 0x34, 0, 0, 0, 0, 0, 0}, 1},
        {"s8", "-1", {0}, {0xFF, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"u8", "256", {0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"u8", "300", {0}, {0x2C, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"u8", "-1", {3}, {0, 0, 0, 0xFF, 0, 0, 0, 0}, 3},
        {"float", "1", {0, 1, 2, 3}, {0, 0, 0x80, 0x3F, 0, 0, 0, 0}, 3},
        {"float", "1", {4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0x80, 0x3F}, 7},
        {"double", "1", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 7},
        {"s32", "-2", {3, 2, 1, 0}, {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0}, 3},
        {"u64", "18446744073709551615", {0, 1, 2, 3, 4, 5, 6, 7}, std::vector<uint8_t>(8, 0xFF), 7},
        {"s64",
         "-2",
         {0, 1, 2, 3, 4, 5, 6, 7},
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         7},
        {"u16", "", {0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}, 1},             // empty packs as 0
        {"u32", "abc", {0, 1, 2, 3}, std::vector<uint8_t>(8, 0), 3},  // no number: 0
        // More positions than the type is wide: the extra bytes are 0.
        {"u8", "255", {0, 1, 2}, {0xFF, 0, 0, 0, 0, 0, 0, 0}, 2},
        // Positions outside the frame are skipped.
        {"u16", "4660", {9, 1}, {0, 0x12, 0, 0, 0, 0, 0, 0}, 1},
        {"U16", "4660", {0, 1}, std::vector<uint8_t>(8, 0), -1},  // unknown type: nothing
    };
    for (const auto& c : cases) {
        uint8_t data[8] = {};
        bool ok = false;
        const int highest = PackDataGroup(c.value, {c.positions, c.type}, data, &ok);
        EXPECT_TRUE(ok) << c.type << " " << c.value;
        EXPECT_EQ(std::vector<uint8_t>(data, data + 8), c.data) << c.type << " " << c.value;
        EXPECT_EQ(highest, c.highest) << c.type << " " << c.value;
    }
}

TEST(PackDataGroup, WideAndFloatingTypesRefuseTextThatIsNoNumber) {
    for (const char* type : {"u64", "s64", "float", "double"}) {
        uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        bool ok = true;
        PackDataGroup("1.2.3", {{0, 1, 2, 3, 4, 5, 6, 7}, type}, data, &ok);
        EXPECT_FALSE(ok) << type;
        EXPECT_EQ(data[0], 1) << type << ": nothing written";
    }
}

TEST(BasicRowToMsg, TakesTheCellsAsTyped) {
    TBasicRowCells row;
    row.ID = "18FF50E5";
    row.Len = "8";
    row.Data = {"11", "22", "33", "44", "55", "66", "77", "88"};
    row.Format = kExtendedFrame;
    row.Type = kDataFrame;
    CAN_msg msg = BasicRowToMsg(row);
    EXPECT_EQ(msg.ID, 0x18FF50E5u);
    EXPECT_EQ(Bytes(msg), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(msg.Len, 8);
    EXPECT_EQ(msg.Cmd, 0);
    EXPECT_EQ(msg.Fmt, 1);
    EXPECT_EQ(msg.Typ, 0);

    // A standard identifier is not masked to 11 bits; Len is the typed digit.
    row = {};
    row.ID = "FFF";
    row.Len = "3";
    row.Data[7] = "f";
    row.Format = kStandardFrame;
    row.Type = kRemoteFrame;
    msg = BasicRowToMsg(row);
    EXPECT_EQ(msg.ID, 0xFFFu);
    EXPECT_EQ(msg.Len, 3);
    EXPECT_EQ(msg.Data[7], 0x0F);
    EXPECT_EQ(msg.Fmt, 0);
    EXPECT_EQ(msg.Typ, 1);

    // Empty format and type cells mean standard data frames.
    row.Format.clear();
    row.Type.clear();
    msg = BasicRowToMsg(row);
    EXPECT_EQ(msg.Fmt, 0);
    EXPECT_EQ(msg.Typ, 0);
}

TEST(PageRowToMsg, LengthIsOnePastTheHighestPositionWritten) {
    const struct {
        const char* name;
        QList<TDataGroup> groups;
        QStringList values;
        std::vector<uint8_t> data;
        int len;
    } cases[] = {
        {"gap", {{{0}, "u8"}, {{2, 3}, "u16"}}, {"7", "4660"}, {7, 0, 0x34, 0x12, 0, 0, 0, 0}, 4},
        {"two doubles overlap",
         {{{0, 1, 2, 3, 4, 5, 6, 7}, "double"}, {{0, 1, 2, 3, 4, 5, 6, 7}, "double"}},
         {"2", "1"},
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         8},
        {"in order", {{{0, 1}, "u16"}}, {"4660"}, {0x34, 0x12, 0, 0, 0, 0, 0, 0}, 2},
        {"no groups", {}, {}, std::vector<uint8_t>(8, 0), 0},
        {"empty value", {{{0}, "u8"}}, {""}, std::vector<uint8_t>(8, 0), 1},
        {"high byte only", {{{7}, "u8"}}, {"1"}, {0, 0, 0, 0, 0, 0, 0, 1}, 8},
    };
    for (const auto& c : cases) {
        CAN_msg msg;
        ASSERT_TRUE(PageRowToMsg("18FF50E5", c.values, c.groups, true, false, &msg)) << c.name;
        EXPECT_EQ(Bytes(msg), c.data) << c.name;
        EXPECT_EQ(msg.Len, c.len) << c.name;
        EXPECT_EQ(msg.ID, 0x18FF50E5u) << c.name;
    }
}

TEST(PageRowToMsg, FrameFormatAndTypeComeFromThePage) {
    CAN_msg msg;
    ASSERT_TRUE(PageRowToMsg("7FF", {"1"}, {{{0}, "u8"}}, false, true, &msg));
    EXPECT_EQ(msg.Fmt, 0);
    EXPECT_EQ(msg.Typ, 1);
    EXPECT_EQ(msg.Cmd, 0);
    ASSERT_TRUE(PageRowToMsg("7FF", {"1"}, {{{0}, "u8"}}, true, false, &msg));
    EXPECT_EQ(msg.Fmt, 1);
    EXPECT_EQ(msg.Typ, 0);
}

TEST(PageRowToMsg, ConversionErrorNamesTheValueAndBuildsNoFrame) {
    CAN_msg msg{};
    msg.ID = 42;
    QString bad;
    EXPECT_FALSE(PageRowToMsg("1", {"5", "x"}, {{{0}, "u8"}, {{0, 1, 2, 3}, "float"}}, true, false,
                              &msg, &bad));
    EXPECT_EQ(bad, "x");
    EXPECT_EQ(msg.ID, 42u);
}

}  // namespace
