// What the signals of a page made from a database message send at each send: checksums against
// their published check values, counters wrapping, ramps turning, lists cycling, a checksum
// placed in a frame next to the bytes it covers, and the settings as the store keeps them.
#include "signal_generators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checksums.h"
#include "codec.h"

namespace dbc = korvex::dbc;
namespace tx = korvex::tx;

namespace {

// Builds a signal named S with the given layout; by default it is unsigned, Intel and unscaled.
dbc::Signal Integer(uint32_t startBit, uint32_t length, bool isSigned = false,
                    dbc::ByteOrder order = dbc::ByteOrder::kIntel, double factor = 1,
                    double offset = 0) {
    dbc::Signal signal;
    signal.name = "S";
    signal.startBit = startBit;
    signal.length = length;
    signal.isSigned = isSigned;
    signal.byteOrder = order;
    signal.factor = factor;
    signal.offset = offset;
    return signal;
}

// Parses a generator's stored text. A refusal fails the test with its reason, and the settings
// come back untouched, as default-constructed.
tx::GeneratorSettings Parsed(const dbc::Signal& signal, tx::GeneratorKind kind,
                             const std::string& params) {
    tx::GeneratorSettings settings;
    std::string reason;
    EXPECT_TRUE(tx::ParseSettings(signal, kind, params, &settings, &reason)) << reason;
    return settings;
}

// The raw integers a generator gives over sends, after skipping some.
std::vector<int64_t> RawSends(const dbc::Signal& signal, const tx::GeneratorSettings& settings,
                              int skip, int count) {
    tx::SignalGenerator generator(settings);
    // Advancing first lets a case start near a wrap without listing every send before it.
    for (int i = 0; i < skip; ++i) generator.Advance();
    std::vector<int64_t> raws;
    for (int i = 0; i < count; ++i) {
        const tx::Generated value = generator.Peek(signal);
        EXPECT_TRUE(value.ok) << value.reason;
        // Each value is peeked twice: Peek must not move the generator on, only Advance does.
        EXPECT_EQ(generator.Peek(signal).bits, value.bits) << "peeking does not move on";
        // RawInteger reads the raw field back from the placed bits, signed where the signal is, so
        // expected values are plain integers such as -8.
        raws.push_back(dbc::RawInteger(signal, value.bits));
        generator.Advance();
    }
    return raws;
}

std::vector<double> PhysicalSends(const dbc::Signal& signal, const tx::GeneratorSettings& settings,
                                  int count) {
    tx::SignalGenerator generator(settings);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        const tx::Generated value = generator.Peek(signal);
        EXPECT_TRUE(value.ok) << value.reason;
        // ToPhysical applies the signal's factor and offset, so ramps are checked in physical
        // units.
        values.push_back(dbc::ToPhysical(signal, value.bits));
        generator.Advance();
    }
    return values;
}

// --- checksums ---------------------------------------------------------------------------------

struct CrcCase {
    const char* label;
    std::vector<uint8_t> bytes;
    // The value the CRC register starts from.
    uint8_t start;
    // XORed into the result at the end.
    uint8_t finalXor;
    std::optional<uint8_t> dataId;
    uint8_t expected;
};

// Gives gtest the label to print in place of the raw bytes.
void PrintTo(const CrcCase& c, std::ostream* out) { *out << c.label; }

class Crc8Test : public ::testing::TestWithParam<CrcCase> {};

TEST_P(Crc8Test, GivesThePublishedValue) {
    const CrcCase& c = GetParam();
    // With no bytes, the start 0xFF is left as it is and the final XOR 0xFF clears it to 0x00. A
    // data ID '1' before "23456789" is the same input as "123456789", hence 0x4B again. ID 0
    // before three zeros is four zeros, hence 0x59.
    EXPECT_EQ(tx::Crc8J1850(c.bytes, c.start, c.finalXor, c.dataId), c.expected);
}

// The bytes of a C string, without its terminating zero.
std::vector<uint8_t> Text(const char* text) {
    return {text, text + std::char_traits<char>::length(text)};
}

// The check value of the catalogue of CRCs and the AUTOSAR CRC library's test table.
INSTANTIATE_TEST_SUITE_P(
    Values, Crc8Test,
    ::testing::Values(CrcCase{"CheckValue", Text("123456789"), 0xFF, 0xFF, std::nullopt, 0x4B},
                      CrcCase{"Zeros", {0x00, 0x00, 0x00, 0x00}, 0xFF, 0xFF, std::nullopt, 0x59},
                      CrcCase{"ThreeBytes", {0xF2, 0x01, 0x83}, 0xFF, 0xFF, std::nullopt, 0x37},
                      CrcCase{"Mixed", {0x0F, 0xAA, 0x00, 0x55}, 0xFF, 0xFF, std::nullopt, 0x79},
                      CrcCase{"NineBytes",
                              {0x33, 0x22, 0x55, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
                              0xFF,
                              0xFF,
                              std::nullopt,
                              0xCB},
                      CrcCase{"Ones", {0xFF, 0xFF, 0xFF, 0xFF}, 0xFF, 0xFF, std::nullopt, 0x74},
                      // The data ID goes in first: the same as the ID byte leading the data.
                      CrcCase{"DataIdLeads", Text("23456789"), 0xFF, 0xFF, uint8_t{'1'}, 0x4B},
                      CrcCase{
                          "DataIdWithZeros", {0x00, 0x00, 0x00}, 0xFF, 0xFF, uint8_t{0x00}, 0x59},
                      // Start 0 and no final XOR: the plain CRC-8/SAE-J1850-ZERO check value.
                      CrcCase{"ZeroStartNoXor", Text("123456789"), 0x00, 0x00, std::nullopt, 0x37},
                      CrcCase{"Empty", {}, 0xFF, 0xFF, std::nullopt, 0x00}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ByteChecksums, SumIsTakenModuloTheWidthAndXorFoldsEveryByte) {
    // 0xFF+0x01+0x10 is 0x110, cut to 0x10 in 8 bits and 0x0 in 4, and kept whole in 16. Six 0xFF
    // add to 1530, or 0x5FA, which fits 12 bits. The XOR of the first three is 0xEE, and an even
    // number of 0xFF XOR to 0. At width 64 the sum 0x80 is kept whole.
    const struct {
        std::vector<uint8_t> bytes;
        unsigned bits;
        uint64_t sum;
        uint8_t xorred;
    } cases[] = {
        {{0xFF, 0x01, 0x10}, 8, 0x10, 0xEE},
        {{0xFF, 0x01, 0x10}, 4, 0x0, 0xEE},
        {{0xFF, 0x01, 0x10}, 16, 0x110, 0xEE},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 12, 0x5FA, 0x00},
        {{}, 8, 0, 0},
        {{0x80}, 64, 0x80, 0x80},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tx::ByteSum(c.bytes, c.bits), c.sum) << c.bits;
        EXPECT_EQ(tx::ByteXor(c.bytes), c.xorred);
    }
}

// --- counters ------------------------------------------------------------------------------------

struct CounterCase {
    const char* label;
    dbc::Signal signal;
    std::string params;  // empty: the defaults
    // Advances made before the first recorded send.
    int skip;
    // The raw integers expected at each send after the skip.
    std::vector<int64_t> raws;
};

void PrintTo(const CounterCase& c, std::ostream* out) { *out << c.label; }

class CounterTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(CounterTest, CountsByItsStepAndWrapsFromMaxToMin) {
    const CounterCase& c = GetParam();
    // The range runs from min to max inclusive, and after max it wraps toward min.
    const tx::GeneratorSettings settings = Parsed(c.signal, tx::GeneratorKind::kCounter, c.params);
    // A step past max wraps around the range: with min 1, max 14 and step 3, 13+3 is 16, two past
    // 14, so it lands on 2. A step of 16 in a 4-bit range of 16 values comes back to the same
    // value. Signed fields default to their whole range, -8 to 7 for 4 bits, so 7+1 wraps to -8.
    // The 64-bit case goes from INT64_MIN to INT64_MIN+1.
    EXPECT_EQ(RawSends(c.signal, settings, c.skip, static_cast<int>(c.raws.size())), c.raws);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CounterTest,
    ::testing::Values(
        CounterCase{"FourBitsFromZero", Integer(0, 4), "", 0, {0, 1, 2, 3}},
        CounterCase{"FourBitsWrap", Integer(0, 4), "", 14, {14, 15, 0, 1}},
        CounterCase{"EightBitsWrap", Integer(8, 8), "", 254, {254, 255, 0, 1}},
        CounterCase{
            "StepThreeInARange", Integer(0, 4), "step=3;min=1;max=14", 0, {1, 4, 7, 10, 13, 2, 5}},
        CounterCase{"StepOfTheWholeRangeStands", Integer(0, 4), "step=16", 0, {0, 0}},
        CounterCase{"SignedWrapsToItsMostNegative", Integer(0, 4, true), "", 14, {6, 7, -8, -7}},
        // Scaling is no matter: a counter counts raw values.
        CounterCase{"ScaledSigned",
                    Integer(0, 8, true, dbc::ByteOrder::kIntel, 0.5, 10),
                    "min=-2;max=1",
                    0,
                    {-2, -1, 0, 1, -2}},
        CounterCase{"MotorolaTwelveBits",
                    Integer(7, 12, false, dbc::ByteOrder::kMotorola),
                    "",
                    4095,
                    {4095, 0}},
        CounterCase{"SixtyFourBitsSigned",
                    Integer(0, 64, true),
                    "min=-9223372036854775808;"
                    "max=9223372036854775807",
                    0,
                    {INT64_MIN, INT64_MIN + 1}}),
    [](const auto& info) { return std::string(info.param.label); });

// --- ramps and lists -----------------------------------------------------------------------------

TEST(Ramp, GoesUpAndBackDownTurningAtBothEnds) {
    // Ramp values in physical units: it climbs from from to to by step, walks back, and turns
    // again at from.
    const struct {
        const char* label;
        dbc::Signal signal;
        std::string params;
        std::vector<double> values;
    } cases[] = {
        {"Up", Integer(0, 8), "from=0;to=3;step=1", {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {"DownFirst", Integer(0, 8), "from=10;to=4;step=2", {10, 8, 6, 4, 6, 8, 10, 8}},
        // The far end is sent even when the steps overshoot it.
        {"UnevenSteps", Integer(0, 8), "from=0;to=5;step=2", {0, 2, 4, 5, 4, 2, 0, 2}},
        {"Scaled",
         Integer(0, 8, true, dbc::ByteOrder::kIntel, 0.5, 0),
         "from=-1;to=0.5;step=0.5",
         {-1, -0.5, 0, 0.5, 0, -0.5, -1}},
        {"OneValue", Integer(0, 8), "from=7;to=7;step=1", {7, 7, 7}},
    };
    // With uneven steps it tops out at 5, then comes back down through the points it went up by,
    // 4, 2, 0, not through 3 and 1. The scaled case moves by 0.5, one raw unit at factor 0.5. When
    // from equals to, that value is sent every time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto settings = Parsed(c.signal, tx::GeneratorKind::kRamp, c.params);
        EXPECT_EQ(PhysicalSends(c.signal, settings, static_cast<int>(c.values.size())), c.values);
    }
}

TEST(List, SendsItsValuesInTurnAndStartsOver) {
    dbc::Signal gear = Integer(0, 4);
    // The value table names the raw values 0 to 3.
    gear.values = {{0, "P"}, {1, "R"}, {2, "N"}, {3, "D"}};
    // List items are names from the value table or plain numbers: P, N and D map to 0, 2 and 3,
    // while 7, which names nothing, is sent as the number 7.
    const auto settings = Parsed(gear, tx::GeneratorKind::kList, "values=P|N|7|D");
    EXPECT_EQ(settings.values, (std::vector<std::string>{"P", "N", "7", "D"}));
    // After four sends it starts over at P, which is 0.
    EXPECT_EQ(RawSends(gear, settings, 0, 6), (std::vector<int64_t>{0, 2, 7, 3, 0, 2}));
}

// --- a checksum in its frame ---------------------------------------------------------------------

struct PlaceCase {
    const char* label;
    // The checksum signal, whose bits take the result.
    dbc::Signal signal;
    // The checksum's algorithm and settings as stored text.
    std::string params;
    std::vector<uint8_t> frame;     // the other signals already in it
    std::vector<uint8_t> expected;  // with the checksum placed
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.label; }

class PlaceChecksumTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceChecksumTest, CoversEveryOtherByteAndLandsInTheSignalsBits) {
    const PlaceCase& c = GetParam();
    const auto settings = Parsed(c.signal, tx::GeneratorKind::kChecksum, c.params);
    // A copy, since the case is const and the frame is changed in place.
    std::vector<uint8_t> frame = c.frame;
    // Every byte holding any bit of the checksum signal is left out, even bits of another signal
    // sharing it. In the 12-bit Motorola case byte 4 is 0xA7, yet the CRC covers only the nine
    // bytes 0x31 to 0x39, which is why it still gives 0x4B.
    tx::PlaceChecksum(c.signal, settings, frame);
    // In the sum case the six 0xFF bytes outside bytes 3 and 4 add to 0x5FA: 5 goes into the low
    // nibble of byte 3 beside its kept 0xA, and 0xFA fills byte 4. In the XOR case 0xF0^0x0F^0x00
    // is 0xFF, whose four bits 0xF land in the high nibble of byte 0, next to its kept 0x5.
    EXPECT_EQ(frame, c.expected);
    // Placing it again gives the same frame: its own bytes are not covered.
    tx::PlaceChecksum(c.signal, settings, frame);
    EXPECT_EQ(frame, c.expected);
}

// Where the covered bytes are "123456789" the checksum is the published check value, 0x4B, with
// the checksum's own bytes placed among them (frames longer than a classic one only for that).
INSTANTIATE_TEST_SUITE_P(
    Frames, PlaceChecksumTest,
    ::testing::Values(
        PlaceCase{"IntelLastByte",
                  Integer(72, 8),
                  "algo=crc8",
                  {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x00},
                  {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x4B}},
        PlaceCase{"MotorolaByteInTheMiddle",
                  Integer(39, 8, false, dbc::ByteOrder::kMotorola),
                  "algo=crc8",
                  {0x31, 0x32, 0x33, 0x34, 0xEE, 0x35, 0x36, 0x37, 0x38, 0x39},
                  {0x31, 0x32, 0x33, 0x34, 0x4B, 0x35, 0x36, 0x37, 0x38, 0x39}},
        // Motorola, 12 bits from bit 35: the low nibble of byte 4 (the CRC's high bits, zero)
        // and all of byte 5. The high nibble of byte 4 belongs to another signal and stays.
        PlaceCase{"MotorolaAcrossBytesInTheMiddle",
                  Integer(35, 12, false, dbc::ByteOrder::kMotorola),
                  "algo=crc8",
                  {0x31, 0x32, 0x33, 0x34, 0xA7, 0x55, 0x35, 0x36, 0x37, 0x38, 0x39},
                  {0x31, 0x32, 0x33, 0x34, 0xA0, 0x4B, 0x35, 0x36, 0x37, 0x38, 0x39}},
        // The sum 0x5FA needs all 12 bits: its high nibble lands in byte 3, the rest in byte 4.
        PlaceCase{"MotorolaSumAcrossBytes",
                  Integer(27, 12, false, dbc::ByteOrder::kMotorola),
                  "algo=sum",
                  {0xFF, 0xFF, 0xFF, 0xA0, 0x00, 0xFF, 0xFF, 0xFF},
                  {0xFF, 0xFF, 0xFF, 0xA5, 0xFA, 0xFF, 0xFF, 0xFF}},
        PlaceCase{"XorInFourBits",
                  Integer(4, 4),
                  "algo=xor",
                  {0x05, 0xF0, 0x0F, 0x00},
                  {0xF5, 0xF0, 0x0F, 0x00}},
        PlaceCase{"WithDataId",
                  Integer(0, 8),
                  "algo=crc8;id=0x31",
                  {0x00, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39},
                  {0x4B, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39}}),
    [](const auto& info) { return std::string(info.param.label); });

// --- settings as the store keeps them ------------------------------------------------------------

TEST(GeneratorSettings, ReadBackAsTheyWereWritten) {
    // The signal is signed 8 bits at factor 0.5. A counter's default range is the raw -128 to 127,
    // as the formatted text below shows.
    dbc::Signal signal = Integer(0, 8, true, dbc::ByteOrder::kIntel, 0.5, 0);
    tx::GeneratorSettings counter = tx::DefaultSettings(signal, tx::GeneratorKind::kCounter);
    counter.step = 3;
    tx::GeneratorSettings ramp = tx::DefaultSettings(signal, tx::GeneratorKind::kRamp);
    ramp.from = -1.5;
    ramp.to = 20.25;
    ramp.rampStep = 0.5;
    tx::GeneratorSettings list = tx::DefaultSettings(signal, tx::GeneratorKind::kList);
    list.values = {"1", "2.5", "-3"};
    tx::GeneratorSettings crc = tx::DefaultSettings(signal, tx::GeneratorKind::kChecksum);
    crc.start = 0x00;
    crc.finalXor = 0x5A;
    crc.dataId = 0xC3;
    tx::GeneratorSettings sum = tx::DefaultSettings(signal, tx::GeneratorKind::kChecksum);
    sum.checksum = tx::ChecksumKind::kSum;
    // Each setting must come through FormatParams and then ParseSettings unchanged, compared
    // whole.
    for (const tx::GeneratorSettings& written : {counter, ramp, list, crc, sum}) {
        const std::string text = tx::FormatParams(written);
        SCOPED_TRACE(text);
        EXPECT_EQ(Parsed(signal, written.kind, text), written);
    }
    EXPECT_EQ(tx::FormatParams(counter), "step=3;min=-128;max=127");
    // Checksum bytes are written as two hex digits, and ID comes last.
    EXPECT_EQ(tx::FormatParams(crc), "algo=crc8;start=0x00;xor=0x5A;id=0xC3");
}

TEST(GeneratorSettings, ListTextsKeepTheSeparatorsTheyHold) {
    dbc::Signal signal = Integer(0, 8);
    // The value names hold the separators ;, |, = and a backslash, and must read back whole after
    // formatting.
    signal.values = {{1, "a;b"}, {2, "c|d"}, {3, "e=f\\g"}};
    tx::GeneratorSettings list = tx::DefaultSettings(signal, tx::GeneratorKind::kList);
    list.values = {"a;b", "c|d", "e=f\\g"};
    EXPECT_EQ(Parsed(signal, tx::GeneratorKind::kList, tx::FormatParams(list)).values, list.values);
    // The list then sends the raw values 1, 2 and 3 of those table entries.
    EXPECT_EQ(RawSends(signal, list, 0, 3), (std::vector<int64_t>{1, 2, 3}));
}

TEST(GeneratorSettings, KindsReadBackByTheirStoredNames) {
    for (const auto kind :
         {tx::GeneratorKind::kFixed, tx::GeneratorKind::kCounter, tx::GeneratorKind::kRamp,
          tx::GeneratorKind::kList, tx::GeneratorKind::kChecksum}) {
        // Every kind's stored name reads back to that kind.
        EXPECT_EQ(tx::KindFromName(tx::KindName(kind)), kind);
    }
    // An unknown name gives no kind rather than a default one.
    EXPECT_EQ(tx::KindFromName("wobble"), std::nullopt);
}

TEST(GeneratorSettings, WhatTheSignalCannotTakeIsRefused) {
    // On a float signal, counters and checksums are refused.
    dbc::Signal real = Integer(0, 32);
    real.valueType = dbc::ValueType::kFloat;
    dbc::Signal ranged = Integer(0, 8);
    // Ramps and lists must stay within minimum and maximum, so to=101 and the list value 200, both
    // outside 0 to 100, are refused.
    ranged.minimum = 0;
    ranged.maximum = 100;
    const struct {
        const char* label;
        dbc::Signal signal;
        tx::GeneratorKind kind;
        const char* params;
    } cases[] = {
        {"CounterOnAFloat", real, tx::GeneratorKind::kCounter, ""},
        {"ChecksumOnAFloat", real, tx::GeneratorKind::kChecksum, ""},
        {"MaxBeyondTheBits", Integer(0, 4), tx::GeneratorKind::kCounter, "max=16"},
        {"MinBelowUnsigned", Integer(0, 4), tx::GeneratorKind::kCounter, "min=-1"},
        {"MinAboveMax", Integer(0, 4), tx::GeneratorKind::kCounter, "min=5;max=4"},
        {"NoStep", Integer(0, 4), tx::GeneratorKind::kCounter, "step=0"},
        {"NotANumber", Integer(0, 4), tx::GeneratorKind::kCounter, "step=one"},
        {"UnknownKey", Integer(0, 4), tx::GeneratorKind::kCounter, "speed=1"},
        {"NoEquals", Integer(0, 4), tx::GeneratorKind::kCounter, "step"},
        {"RampBeyondTheRange", ranged, tx::GeneratorKind::kRamp, "from=0;to=101"},
        {"RampWithoutStep", ranged, tx::GeneratorKind::kRamp, "step=0"},
        {"EmptyList", ranged, tx::GeneratorKind::kList, "values="},
        {"ListValueBeyondTheRange", ranged, tx::GeneratorKind::kList, "values=1|200"},
        {"UnknownChecksum", Integer(0, 8), tx::GeneratorKind::kChecksum, "algo=md5"},
        {"StartBeyondAByte", Integer(0, 8), tx::GeneratorKind::kChecksum, "start=0x100"},
    };
    // Among these, max=16 exceeds the 15 that 4 unsigned bits hold, min=-1 is below an unsigned
    // field, and start=0x100 does not fit a byte.
    for (const auto& c : cases) {
        tx::GeneratorSettings settings;
        // This value marks the settings: a refused parse must leave them untouched, as the last
        // check shows.
        settings.step = 42;
        std::string reason;
        EXPECT_FALSE(tx::ParseSettings(c.signal, c.kind, c.params, &settings, &reason)) << c.label;
        // Every refusal must come with a reason.
        EXPECT_FALSE(reason.empty()) << c.label;
        EXPECT_EQ(settings.step, 42) << c.label << ": left as it was";
    }
}

}  // namespace
