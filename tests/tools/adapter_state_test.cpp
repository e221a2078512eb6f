#include "adapter_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_support.h"

namespace korvex::sim {
namespace {

using test::FilterBytes;
using test::U32Bytes;

constexpr SerialNumber kSerial = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                                  0xA6, 0xA7, 0xB8, 0xB9, 0xBA, 0xBB};

CAN_msg Read(uint32_t id) {
    CAN_msg request{};
    request.ID = id;
    request.Len = 8;
    request.Cmd = kCommandMark;
    request.Fmt = 1;
    request.Typ = 1;
    return request;
}

CAN_msg Write(uint32_t id, const std::vector<uint8_t>& value) {
    CAN_msg request{};
    request.ID = id;
    request.Len = static_cast<uint8_t>(value.size());
    for (size_t i = 0; i < value.size(); ++i) request.Data[i] = value[i];
    request.Cmd = kCommandMark;
    request.Fmt = 1;
    return request;
}

struct CommandCase {
    const char* name;
    std::vector<CAN_msg> before;  // applied first, replies not looked at
    CAN_msg request;
    // A read reply carrying this value, or (when echo) the request sent back.
    std::vector<uint8_t> value;
    bool echo;
    std::function<void(AdapterSettings&)> expectedChange;  // from the defaults
    bool baudChanged = false;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

const FilterRow kRow{0xC0012345, 0x1FFFF0FF};

const CommandCase kCommandCases[] = {
    {"ReadSerialA",
     {},
     Read(CMD_SERIAL_A),
     {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7},
     false,
     nullptr},
    {"ReadSerialB", {}, Read(CMD_SERIAL_B), {0xB8, 0xB9, 0xBA, 0xBB}, false, nullptr},
    {"ReadDefaultBitRate", {}, Read(CMD_CAN_BITRATE), U32Bytes(1000000), false, nullptr},
    {"ReadDefaultArt", {}, Read(CMD_ART), {1}, false, nullptr},
    {"ReadDefaultAbom", {}, Read(CMD_ABOM), {1}, false, nullptr},
    {"ReadDefaultFilter", {}, Read(CMD_FILTER + 7), FilterBytes(0, 0), false, nullptr},
    {"WriteBitRate",
     {},
     Write(CMD_CAN_BITRATE, U32Bytes(500000)),
     {},
     true,
     [](AdapterSettings& s) { s.bitRate = 500000; }},
    {"BitRateReadsBack",
     {Write(CMD_CAN_BITRATE, U32Bytes(250000))},
     Read(CMD_CAN_BITRATE),
     U32Bytes(250000),
     false,
     [](AdapterSettings& s) { s.bitRate = 250000; }},
    {"ArtReadsBack",
     {Write(CMD_ART, {0})},
     Read(CMD_ART),
     {0},
     false,
     [](AdapterSettings& s) { s.art = 0; }},
    {"AbomReadsBack",
     {Write(CMD_ABOM, {0})},
     Read(CMD_ABOM),
     {0},
     false,
     [](AdapterSettings& s) { s.abom = 0; }},
    {"ArtNonZeroIsOne",
     {Write(CMD_ART, {0}), Write(CMD_ART, {7})},
     Read(CMD_ART),
     {1},
     false,
     nullptr},
    {"FirstFilterReadsBack",
     {Write(CMD_FILTER, FilterBytes(kRow.idWord, kRow.maskWord))},
     Read(CMD_FILTER),
     FilterBytes(kRow.idWord, kRow.maskWord),
     false,
     [](AdapterSettings& s) { s.filters[0] = kRow; }},
    {"LastFilterReadsBack",
     {Write(CMD_FILTER + 13, FilterBytes(kRow.idWord, kRow.maskWord))},
     Read(CMD_FILTER + 13),
     FilterBytes(kRow.idWord, kRow.maskWord),
     false,
     [](AdapterSettings& s) { s.filters[13] = kRow; }},
    {"FilterRowsAreSeparate",
     {Write(CMD_FILTER + 3, FilterBytes(kRow.idWord, kRow.maskWord))},
     Read(CMD_FILTER + 4),
     FilterBytes(0, 0),
     false,
     [](AdapterSettings& s) { s.filters[3] = kRow; }},
    {"WriteSerialBaud",
     {},
     Write(CMD_USART_BAUD, U32Bytes(921600)),
     {},
     true,
     [](AdapterSettings& s) { s.serialBaud = 921600; },
     true},
    {"WriteSameSerialBaud", {}, Write(CMD_USART_BAUD, U32Bytes(115200)), {}, true, nullptr},
    {"ZeroSerialBaudIgnored", {}, Write(CMD_USART_BAUD, U32Bytes(0)), {}, true, nullptr},
    {"ZeroBitRateIgnored", {}, Write(CMD_CAN_BITRATE, U32Bytes(0)), {}, true, nullptr},
    {"ShortWriteIgnored", {}, Write(CMD_CAN_BITRATE, {0x20, 0xA1}), {}, true, nullptr},
    {"UnknownReadEchoed", {}, Read(0x1FFFEC0), {}, true, nullptr},
    {"UnknownWriteEchoed", {}, Write(0x0000123, {1, 2, 3}), {}, true, nullptr},
    {"ReadOfWriteOnlyEchoed", {}, Read(CMD_USART_BAUD), {}, true, nullptr},
    {"SerialNumberIsReadOnly",
     {},
     Write(CMD_SERIAL_A, {0, 0, 0, 0, 0, 0, 0, 0}),
     {},
     true,
     nullptr},
    {"FactoryResetKeepsSerialBaud",
     {Write(CMD_CAN_BITRATE, U32Bytes(125000)), Write(CMD_ART, {0}), Write(CMD_ABOM, {0}),
      Write(CMD_FILTER, FilterBytes(kRow.idWord, kRow.maskWord)),
      Write(CMD_FILTER + 13, FilterBytes(kRow.idWord, kRow.maskWord)),
      Write(CMD_USART_BAUD, U32Bytes(460800))},
     Write(CMD_FACTORY_RESET, U32Bytes(1)),
     {},
     true,
     [](AdapterSettings& s) { s.serialBaud = 460800; }},
    {"FactoryResetNeedsOne",
     {Write(CMD_CAN_BITRATE, U32Bytes(125000))},
     Write(CMD_FACTORY_RESET, U32Bytes(2)),
     {},
     true,
     [](AdapterSettings& s) { s.bitRate = 125000; }},
};

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, RepliesAndSettings) {
    const CommandCase& c = GetParam();
    AdapterState state(kSerial);
    for (const CAN_msg& request : c.before) state.HandleCommand(request);

    bool baudChanged = !c.baudChanged;
    const CAN_msg reply = state.HandleCommand(c.request, &baudChanged);

    EXPECT_EQ(reply.Cmd, kCommandMark);
    EXPECT_EQ(reply.ID, c.request.ID);
    if (c.echo) {
        CAN_msg expected = c.request;
        expected.Cmd = kCommandMark;
        EXPECT_TRUE(test::SameRecord(reply, expected));
    } else {
        ASSERT_EQ(reply.Len, c.value.size());
        EXPECT_EQ(reply.Typ, 0);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(reply.Data[i], i < c.value.size() ? c.value[i] : 0) << "byte " << i;
        }
    }
    EXPECT_EQ(baudChanged, c.baudChanged);

    AdapterSettings expected;
    expected.serialNumber = kSerial;
    if (c.expectedChange) c.expectedChange(expected);
    EXPECT_TRUE(state.Settings() == expected);
}

INSTANTIATE_TEST_SUITE_P(AdapterState, CommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
    const char* name;
    std::vector<std::pair<int, FilterRow>> rows;
    CAN_msg frame;
    bool accepted;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kOn = kFilterEnabled;
constexpr uint32_t kExt = kFilterEnabled | kFilterExtended;

const FilterCase kFilterCases[] = {
    {"NoRowsStandardPasses", {}, test::BusFrame(0x123, false), true},
    {"NoRowsExtendedPasses", {}, test::BusFrame(0x18FF50E5, true), true},
    {"DisabledRowsDoNotNarrow",
     {{0, {0x123, 0x7FF}}, {5, {kExtendedIdMask, 0x1FFFFFFF}}},
     test::BusFrame(0x456, false),
     true},
    {"StandardExactMatch", {{0, {kOn | 0x123, 0x7FF}}}, test::BusFrame(0x123, false), true},
    {"StandardExactMiss", {{0, {kOn | 0x123, 0x7FF}}}, test::BusFrame(0x124, false), false},
    {"StandardRowIgnoresExtendedFrame",
     {{0, {kOn | 0x123, 0x7FF}}},
     test::BusFrame(0x123, true),
     false},
    {"ExtendedExactMatch",
     {{2, {kExt | 0x18FF50E5, 0x1FFFFFFF}}},
     test::BusFrame(0x18FF50E5, true),
     true},
    {"ExtendedRowIgnoresStandardFrame",
     {{2, {kExt | 0xE5, 0x1FFFFFFF}}},
     test::BusFrame(0xE5, false),
     false},
    {"MaskSelectsBits", {{0, {kOn | 0x100, 0x700}}}, test::BusFrame(0x1AB, false), true},
    {"MaskedBitsMustMatch", {{0, {kOn | 0x100, 0x700}}}, test::BusFrame(0x2AB, false), false},
    {"ZeroMaskTakesTheWholeFormat", {{0, {kExt, 0}}}, test::BusFrame(0x1234567, true), true},
    {"StandardRowCutTo11Bits",
     {{0, {kOn | 0x3F123, 0xFFFFFFFF}}},
     test::BusFrame(0x123, false),
     true},
    {"ExtendedRowCutTo29Bits",
     {{0, {kExt | 0x20001234, 0xFFFFFFFF}}},
     test::BusFrame(0x1234, true),
     true},
    {"AnyEnabledRowSuffices",
     {{0, {kOn | 0x111, 0x7FF}}, {9, {kOn | 0x222, 0x7FF}}},
     test::BusFrame(0x222, false),
     true},
    {"DisabledRowIsNotConsulted",
     {{0, {kOn | 0x111, 0x7FF}}, {9, {0x222, 0x7FF}}},
     test::BusFrame(0x222, false),
     false},
    {"RemoteFramesFilteredAlike",
     {{0, {kOn | 0x300, 0x7FF}}},
     test::BusFrame(0x300, false, {}, true),
     true},
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, Accepts) {
    const FilterCase& c = GetParam();
    AdapterState state;
    for (const auto& [index, row] : c.rows) {
        state.HandleCommand(Write(CMD_FILTER + static_cast<uint32_t>(index),
                                  FilterBytes(row.idWord, row.maskWord)));
    }
    EXPECT_EQ(state.Accepts(c.frame), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(AdapterState, FilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::sim
