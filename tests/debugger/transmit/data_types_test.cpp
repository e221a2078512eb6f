#include "data_types.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

TEST(DataTypes, NamesWidthsAndUnknownNames) {
    const struct {
        const char* name;
        int width;
    } cases[] = {{"u8", 1},  {"s8", 1},  {"u16", 2}, {"s16", 2},   {"u32", 4},
                 {"s32", 4}, {"u64", 8}, {"s64", 8}, {"float", 4}, {"double", 8}};
    for (const auto& c : cases) {
        const TDataType* type = FindDataType(c.name);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(type->Width, c.width) << c.name;
    }
    EXPECT_EQ(FindDataType("U8"), nullptr);
    EXPECT_EQ(FindDataType(""), nullptr);
    EXPECT_EQ(FindDataType("int"), nullptr);
}

TEST(StrToList, ReadsEveryAcceptedTextAndDegradesLikeTheOriginalParser) {
    const struct {
        const char* text;
        QList<int> positions;
    } cases[] = {
        {"0,1,2", {0, 1, 2}},
        {"", {0}},
        {"3", {3}},
        {"3,2,1,0", {3, 2, 1, 0}},
        {"0,1,2,3,4,5,6,7", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"1,1", {1, 1}},
        {"x,2", {0, 2}},    // a piece that is no number reads as 0
        {"2,", {2, 0}},     // nothing after the last comma reads as 0
        {"12", {1}},        // only the first character after the last comma counts
        {"12,3", {12, 3}},  // before a comma the whole piece counts
    };
    for (const auto& c : cases) EXPECT_EQ(StrToList(c.text), c.positions) << c.text;
}

TEST(ListToStr, IsTheInverseOfStrToListForValidLists) {
    for (const char* text : {"0", "7", "0,1", "3,2,1,0", "0,1,2,3,4,5,6,7", "5,5"})
        EXPECT_EQ(ListToStr(StrToList(text)), QString(text));
    EXPECT_EQ(ListToStr({}), QString());
}

TEST(ScatterGather, PlaceBytesLeastSignificantFirstAndInvertEachOther) {
    const struct {
        uint64_t bits;
        QList<int> positions;
        uint8_t expected[8];
        int highest;
    } cases[] = {
        {0x1234, {0, 1}, {0x34, 0x12}, 1},      // little-endian
        {0x1234, {1, 0}, {0x12, 0x34}, 1},      // big-endian
        {0xAB, {5}, {0, 0, 0, 0, 0, 0xAB}, 5},  // a gap before it
        {0x11223344, {7, 6, 5, 4}, {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, 7},
        {0x0102030405060708, {0, 1, 2, 3, 4, 5, 6, 7}, {8, 7, 6, 5, 4, 3, 2, 1}, 7},
    };
    for (const auto& c : cases) {
        uint8_t data[8] = {};
        EXPECT_EQ(ScatterBytes(c.bits, c.positions, data), c.highest);
        EXPECT_EQ(std::memcmp(data, c.expected, 8), 0) << ListToStr(c.positions).toStdString();
        EXPECT_EQ(GatherBytes(data, c.positions), c.bits);
    }
}

TEST(ScatterGather, PositionsOutsideTheFrameAreSkippedNotWritten) {
    uint8_t data[8] = {};
    EXPECT_EQ(ScatterBytes(0xFFFF, {12, -1}, data), -1);
    for (uint8_t b : data) EXPECT_EQ(b, 0);
    data[0] = 0x5A;
    EXPECT_EQ(GatherBytes(data, {9, 0}), 0x5A00u);
}

TEST(BitsToDouble, InterpretsTheTypesLowBytes) {
    const struct {
        const char* type;
        uint64_t bits;
        double value;
    } cases[] = {
        {"u8", 0xFF, 255},
        {"s8", 0xFF, -1},
        {"s8", 0x1FF, -1},  // bytes above the type's width do not count
        {"u16", 0xFFFF, 65535},
        {"s16", 0x8000, -32768},
        {"u32", 0xFFFFFFFF, 4294967295.0},
        {"s32", 0x80000000, -2147483648.0},
        {"s64", ~uint64_t{0}, -1},
        {"u64", uint64_t{1} << 63, 9223372036854775808.0},
        {"float", std::bit_cast<uint32_t>(2.75f), 2.75},
        {"double", std::bit_cast<uint64_t>(-0.1), -0.1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BitsToDouble(*FindDataType(c.type), c.bits), c.value) << c.type;
}
