/*
 * Tests the DBC signal codec: reading and writing a signal's bits in Intel and Motorola frames,
 * turning bits into raw and physical values, encoding typed text with width and range checks,
 * decoding multiplexed messages, building start frames, and formatting values as text. Most suites
 * are table-driven gtest parameterized tests. Each case struct carries its inputs and expected
 * results, PrintTo prints only its name, and each instantiation's lambda turns the name into the
 * test name. MakeSignal and Bytes build the signals and hex frames the tables use.
 */
#include "codec.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace korvex::dbc {
namespace {

// Short aliases so the case tables below stay on few lines.
constexpr ByteOrder kIntel = ByteOrder::kIntel;
constexpr ByteOrder kMotorola = ByteOrder::kMotorola;

// Builds a signal named "S" with the given layout; the defaults give an unsigned integer with
// factor 1 and offset 0, so physical equals raw. Every other field (range, value table,
// multiplexing, start value) stays as Signal default-constructs it.
Signal MakeSignal(uint32_t start, uint32_t length, ByteOrder order, bool isSigned = false,
                  ValueType type = ValueType::kInteger, double factor = 1, double offset = 0) {
    Signal signal;
    signal.name = "S";
    signal.startBit = start;
    signal.length = length;
    signal.byteOrder = order;
    signal.isSigned = isSigned;
    signal.valueType = type;
    signal.factor = factor;
    signal.offset = offset;
    return signal;
}

// "12 AB" -> {0x12, 0xAB}
std::vector<uint8_t> Bytes(std::string_view hex) {
    // Reads two hex digits every three characters, so any single character may separate bytes. A
    // trailing lone digit is dropped because i + 1 must stay below the size, an empty string gives
    // an empty frame, and text stoul cannot parse makes it throw. For "12 AB", i = 0 reads "12", i
    // = 3 reads "AB", and i = 6 ends the loop.
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 3) {
        bytes.push_back(
            static_cast<uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// Frames worked out by hand: the value's frame with every other bit clear, and which bits of
// the frame are the signal's.
struct BitsCase {
    // Case name, also used as the test name.
    const char* name;
    Signal signal;
    // Expected frame in hex: the signal's value with every bit outside the signal clear.
    const char* data;
    // Hex mask with a 1 for every frame bit that belongs to the signal; same length as data.
    const char* mask;
    // The signal's bits right-aligned, as ExtractBits returns them and InsertBits takes them.
    uint64_t bits;
    int64_t raw;  // RawInteger, for integer signals
    // Expected value after factor and offset, or the reinterpreted float or double scaled the same
    // way.
    double physical;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const BitsCase& c, std::ostream* os) { *os << c.name; }

class SignalBitsTest : public ::testing::TestWithParam<BitsCase> {};

// Checks one hand-worked layout in both directions: FitsIn against the frame length, extraction,
// insertion into cleared and filled frames, and the raw and physical readings.
TEST_P(SignalBitsTest, DecodesAndEncodesTheHandWorkedFrame) {
    const BitsCase& c = GetParam();
    const std::vector<uint8_t> data = Bytes(c.data);
    const std::vector<uint8_t> mask = Bytes(c.mask);
    // The mask is applied byte by byte, so both frames must have the same length.
    ASSERT_EQ(data.size(), mask.size());
    // lastByte is the highest byte holding any of the signal's bits. FitsIn must accept a frame of
    // exactly lastByte + 1 bytes and refuse one a byte shorter; Intel64NineBytes, for example,
    // needs nine bytes.
    size_t lastByte = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != 0) lastByte = i;
    }
    EXPECT_TRUE(FitsIn(c.signal, lastByte + 1));
    EXPECT_FALSE(FitsIn(c.signal, lastByte));

    EXPECT_EQ(ExtractBits(c.signal, data), c.bits);
    std::vector<uint8_t> othersSet = data;
    // Sets every bit the signal does not own, so the extraction below fails if it reads past the
    // signal's edges.
    for (size_t i = 0; i < data.size(); ++i) othersSet[i] |= static_cast<uint8_t>(~mask[i]);
    EXPECT_EQ(ExtractBits(c.signal, othersSet), c.bits) << "bits of other signals leak in";

    // Inserting into an all-zero frame must give the hand-worked frame exactly.
    std::vector<uint8_t> cleared(data.size(), 0x00);
    InsertBits(c.signal, c.bits, cleared);
    EXPECT_EQ(cleared, data);
    // Inserting into an all-ones frame must clear the signal's zero bits and leave every other bit
    // set, which is exactly othersSet.
    std::vector<uint8_t> set(data.size(), 0xFF);
    InsertBits(c.signal, c.bits, set);
    EXPECT_EQ(set, othersSet) << "bits of other signals were changed";

    // Float and double cases carry raw 0, so RawInteger is checked only for integer signals.
    if (c.signal.valueType == ValueType::kInteger) {
        EXPECT_EQ(RawInteger(c.signal, c.bits), c.raw);
    }
    EXPECT_DOUBLE_EQ(ToPhysical(c.signal, c.bits), c.physical);
}

// Worked scalings: IntelAcrossBytes gives 0xABC = 2748, and 2748 * 0.5 - 100 = 1274.
// IntelSignedScaled reads 0xFFFE as -2, and -2 * 0.5 + 10 = 9. MotorolaSignedScaled reads 0xFED4
// as -300, giving -30. IntelFloat gives 1.5 * 2 + 1 = 4, and MotorolaDouble gives -2.5 * 10 = -25.
// The nine-byte cases have masks reaching byte 8, so FitsIn needs nine bytes.
INSTANTIATE_TEST_SUITE_P(
    HandWorked, SignalBitsTest,
    ::testing::Values(
        BitsCase{"IntelByte", MakeSignal(0, 8, kIntel), "7B 00 00 00 00 00 00 00",
                 "FF 00 00 00 00 00 00 00", 0x7B, 123, 123},
        // LSB at byte 0 bit 4: the low nibble C goes to the top of byte 0, AB to byte 1.
        BitsCase{"IntelAcrossBytes",
                 MakeSignal(4, 12, kIntel, false, ValueType::kInteger, 0.5, -100),
                 "C0 AB 00 00 00 00 00 00", "F0 FF 00 00 00 00 00 00", 0xABC, 2748, 1274},
        BitsCase{"IntelSignedScaled", MakeSignal(8, 16, kIntel, true, ValueType::kInteger, 0.5, 10),
                 "00 FE FF 00 00 00 00 00", "00 FF FF 00 00 00 00 00", 0xFFFE, -2, 9},
        // -5 in 7 bits is 1111011: 011 in byte 1 bits 5-7, 1111 in byte 2 bits 0-3.
        BitsCase{"IntelSigned7AtBit13", MakeSignal(13, 7, kIntel, true), "00 60 0F 00 00 00 00 00",
                 "00 E0 0F 00 00 00 00 00", 0x7B, -5, -5},
        BitsCase{"IntelSigned1Bit", MakeSignal(63, 1, kIntel, true), "00 00 00 00 00 00 00 80",
                 "00 00 00 00 00 00 00 80", 1, -1, -1},
        BitsCase{"Intel64", MakeSignal(0, 64, kIntel), "EF CD AB 89 67 45 23 01",
                 "FF FF FF FF FF FF FF FF", 0x0123456789ABCDEF, 0x0123456789ABCDEF,
                 81985529216486895.0},
        BitsCase{"Intel64TopBitSet", MakeSignal(0, 64, kIntel), "10 32 54 76 98 BA DC FE",
                 "FF FF FF FF FF FF FF FF", 0xFEDCBA9876543210,
                 static_cast<int64_t>(0xFEDCBA9876543210), 18364758544493064720.0},
        // 64 bits from bit 4 need nine bytes (a CAN FD frame): the value shifted up a nibble.
        BitsCase{"Intel64NineBytes", MakeSignal(4, 64, kIntel),
                 "90 21 43 65 87 A9 CB ED 0F 00 00 00", "F0 FF FF FF FF FF FF FF 0F 00 00 00",
                 0xFEDCBA9876543219, static_cast<int64_t>(0xFEDCBA9876543219),
                 18364758544493064729.0},
        BitsCase{"MotorolaWord", MakeSignal(7, 16, kMotorola), "12 34 00 00 00 00 00 00",
                 "FF FF 00 00 00 00 00 00", 0x1234, 0x1234, 4660},
        // MSB at byte 0 bit 3: A in byte 0 bits 3-0, BC in byte 1.
        BitsCase{"MotorolaAcrossBytes", MakeSignal(3, 12, kMotorola), "0A BC 00 00 00 00 00 00",
                 "0F FF 00 00 00 00 00 00", 0xABC, 0xABC, 2748},
        // 1011010101: 10110 in byte 1 bits 4-0, 10101 in byte 2 bits 7-3.
        BitsCase{"MotorolaMidFrame", MakeSignal(12, 10, kMotorola), "00 16 A8 00 00 00 00 00",
                 "00 1F F8 00 00 00 00 00", 0x2D5, 725, 725},
        BitsCase{"MotorolaSignedScaled",
                 MakeSignal(23, 16, kMotorola, true, ValueType::kInteger, 0.1),
                 "00 00 FE D4 00 00 00 00", "00 00 FF FF 00 00 00 00", 0xFED4, -300, -30},
        BitsCase{"MotorolaBit0", MakeSignal(0, 1, kMotorola), "01 00 00 00 00 00 00 00",
                 "01 00 00 00 00 00 00 00", 1, 1, 1},
        BitsCase{"MotorolaInLastByte", MakeSignal(60, 4, kMotorola), "00 00 00 00 00 00 00 16",
                 "00 00 00 00 00 00 00 1E", 0xB, 11, 11},
        BitsCase{"Motorola64", MakeSignal(7, 64, kMotorola), "01 23 45 67 89 AB CD EF",
                 "FF FF FF FF FF FF FF FF", 0x0123456789ABCDEF, 0x0123456789ABCDEF,
                 81985529216486895.0},
        BitsCase{"MotorolaSigned64Min", MakeSignal(7, 64, kMotorola, true),
                 "80 00 00 00 00 00 00 00", "FF FF FF FF FF FF FF FF", 0x8000000000000000,
                 std::numeric_limits<int64_t>::min(), -9223372036854775808.0},
        BitsCase{"Motorola64NineBytes", MakeSignal(3, 64, kMotorola),
                 "0F ED CB A9 87 65 43 21 90 00 00 00", "0F FF FF FF FF FF FF FF F0 00 00 00",
                 0xFEDCBA9876543219, static_cast<int64_t>(0xFEDCBA9876543219),
                 18364758544493064729.0},
        // 1.5f is 0x3FC00000.
        BitsCase{"IntelFloat", MakeSignal(0, 32, kIntel, false, ValueType::kFloat, 2, 1),
                 "00 00 C0 3F 00 00 00 00", "FF FF FF FF 00 00 00 00", 0x3FC00000, 0, 4},
        // -0.25f is 0xBE800000, shifted up a nibble from byte 1.
        BitsCase{"IntelFloatAcrossBytes", MakeSignal(12, 32, kIntel, false, ValueType::kFloat),
                 "00 00 00 00 E8 0B 00 00", "00 F0 FF FF FF 0F 00 00", 0xBE800000, 0, -0.25},
        BitsCase{"MotorolaFloat", MakeSignal(7, 32, kMotorola, false, ValueType::kFloat),
                 "3F C0 00 00 00 00 00 00", "FF FF FF FF 00 00 00 00", 0x3FC00000, 0, 1.5},
        // -2.5 is 0xC004000000000000.
        BitsCase{"IntelDouble", MakeSignal(0, 64, kIntel, false, ValueType::kDouble),
                 "00 00 00 00 00 00 04 C0", "FF FF FF FF FF FF FF FF", 0xC004000000000000, 0, -2.5},
        BitsCase{"MotorolaDouble", MakeSignal(7, 64, kMotorola, true, ValueType::kDouble, 10),
                 "C0 04 00 00 00 00 00 00", "FF FF FF FF FF FF FF FF", 0xC004000000000000, 0, -25}),
    [](const auto& info) { return std::string(info.param.name); });

// Every signed length, in both orders, at its smallest, -1 and largest value. Intel from bit 0
// holds the value's bytes little-endian; Motorola from bit 7 holds its bits first in the frame.
struct SignedLength {
    // Signal length in bits, 1 to 64.
    uint32_t length;
    ByteOrder order;
};

// Prints a case as its length and order, such as "12 Motorola".
void PrintTo(const SignedLength& c, std::ostream* os) {
    *os << c.length << (c.order == kIntel ? " Intel" : " Motorola");
}

class SignedLengthTest : public ::testing::TestWithParam<SignedLength> {};

// For each length and order, encodes the smallest value, -1 and the largest value, then checks the
// bits, the frame they make, and that reading the frame gives the raw value back.
TEST_P(SignedLengthTest, SmallestMinusOneAndLargestRoundTrip) {
    const auto [length, order] = GetParam();
    // Intel from bit 0 and Motorola from bit 7 both begin the signal at the start of byte 0, so
    // the expected frame can be built from the bits alone.
    const Signal signal = MakeSignal(order == kIntel ? 0 : 7, length, order, true);
    // A shift by 64 is undefined for uint64_t, so a 64-bit length takes all ones directly; for 8
    // bits the mask is 0xFF.
    const uint64_t mask = length == 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
    // -(1 << 63) would overflow, so a 64-bit length uses INT64_MIN; for 8 bits smallest is -128.
    const int64_t smallest =
        length == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t{1} << (length - 1));
    // Half the mask is the largest two's complement value: 0xFF >> 1 = 127 for 8 bits.
    const int64_t largest = static_cast<int64_t>(mask >> 1);
    // Two's complement patterns: the smallest value is only the top bit, -1 is all ones, and the
    // largest is every bit but the top. For 8 bits these are 0x80, 0xFF and 0x7F.
    const struct {
        int64_t raw;
        uint64_t bits;
    } values[] = {{smallest, uint64_t{1} << (length - 1)}, {-1, mask}, {largest, mask >> 1}};
    for (const auto& [raw, bits] : values) {
        SCOPED_TRACE(raw);
        std::vector<uint8_t> expected(8);
        // Motorola bits are moved to the top of a 64-bit word so that reading it big-endian puts
        // the signal's first bit at byte 0 bit 7. For length 12 and bits 0xFFF, placed is
        // 0xFFF0000000000000, giving frame FF F0 00 ....
        const uint64_t placed = order == kIntel ? bits : bits << (64 - length);
        for (int i = 0; i < 8; ++i) {
            // Intel takes the word's bytes low first; Motorola takes them high first.
            const int shift = order == kIntel ? 8 * i : 56 - 8 * i;
            expected[static_cast<size_t>(i)] = static_cast<uint8_t>(placed >> shift);
        }
        const Encoded encoded = EncodeRaw(signal, raw);
        // ASSERT stops this value early, because the frame checks would only repeat the failure.
        ASSERT_TRUE(encoded.ok) << encoded.reason;
        EXPECT_EQ(encoded.bits, bits);
        std::vector<uint8_t> frame(8, 0);
        InsertBits(signal, encoded.bits, frame);
        EXPECT_EQ(frame, expected);
        EXPECT_EQ(RawInteger(signal, ExtractBits(signal, frame)), raw);
        EXPECT_DOUBLE_EQ(ToPhysical(signal, ExtractBits(signal, frame)), static_cast<double>(raw));
    }
    // At 64 bits, smallest - 1 and largest + 1 overflow int64_t, so the out-of-range refusals are
    // checked only below 64.
    if (length < 64) {
        EXPECT_FALSE(EncodeRaw(signal, smallest - 1).ok);
        EXPECT_FALSE(EncodeRaw(signal, largest + 1).ok);
    }
}

// Every length from 1 to 64 in both orders: 128 cases.
std::vector<SignedLength> AllSignedLengths() {
    std::vector<SignedLength> cases;
    for (uint32_t length = 1; length <= 64; ++length) {
        cases.push_back({length, kIntel});
        cases.push_back({length, kMotorola});
    }
    return cases;
}

// Test names such as "12Intel" and "64Motorola".
INSTANTIATE_TEST_SUITE_P(OneTo64, SignedLengthTest, ::testing::ValuesIn(AllSignedLengths()),
                         [](const auto& info) {
                             return std::to_string(info.param.length) +
                                    (info.param.order == kIntel ? "Intel" : "Motorola");
                         });

// What a user types, and what it encodes to or why it is refused.
struct EncodeCase {
    const char* name;
    Signal signal;
    // Text as typed, including any surrounding spaces or sign.
    const char* text;
    // Whether EncodeText must accept the text.
    bool ok;
    uint64_t bits;        // when ok
    // When refused, the reason must contain this text; it need not equal it.
    const char* refusal;  // part of the reason when refused
};

// Lets gtest print a case by its name.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

// Sets the signal's physical minimum and maximum, which EncodeText checks number input against.
Signal WithRange(Signal signal, double minimum, double maximum) {
    signal.minimum = minimum;
    signal.maximum = maximum;
    return signal;
}

// Adds a value table of 0 Off, 1 On and 255 SNA, so text can be typed instead of a number.
Signal WithValues(Signal signal) {
    signal.values = {{0, "Off"}, {1, "On"}, {255, "SNA"}};
    return signal;
}

class EncodeTextTest : public ::testing::TestWithParam<EncodeCase> {};

// An accepted encoding must give the expected bits and an empty reason; a refused one must name
// the expected cause somewhere in its reason.
TEST_P(EncodeTextTest, EncodesOrRefusesWithTheReason) {
    const EncodeCase& c = GetParam();
    const Encoded encoded = EncodeText(c.signal, c.text);
    EXPECT_EQ(encoded.ok, c.ok) << encoded.reason;
    if (c.ok) {
        EXPECT_EQ(encoded.bits, c.bits);
        EXPECT_TRUE(encoded.reason.empty());
    } else {
        EXPECT_NE(encoded.reason.find(c.refusal), std::string::npos) << encoded.reason;
    }
}

// Factor 0.5 within 0 to 100: "50" encodes to raw 100, and " 10.3 " becomes 20.6, which rounds to
// 21 with the spaces ignored.
const Signal kHalfSteps =
    WithRange(MakeSignal(0, 8, kIntel, false, ValueType::kInteger, 0.5), 0, 100);
const Signal kByte = MakeSignal(0, 8, kIntel);
const Signal kSignedByte = MakeSignal(0, 8, kIntel, true);
// Tenths: "0.3" must encode to 3 even though 0.3 / 0.1 falls just below 3 in doubles.
const Signal kTenths = MakeSignal(0, 16, kIntel, false, ValueType::kInteger, 0.1);
// Raw is (value + 40) / 0.25: -40 gives 0, 23.75 gives 255, and 24 gives 256, which does not fit
// in 8 bits.
const Signal kTemperature = MakeSignal(0, 8, kIntel, false, ValueType::kInteger, 0.25, -40);
// Range 0 to 1 with the value table, so table text can stand for 255 even though the number 2 is
// refused.
const Signal kSwitch = WithValues(WithRange(MakeSignal(0, 8, kIntel), 0, 1));
const Signal kSigned64 = MakeSignal(0, 64, kMotorola, true);
const Signal kFloat = MakeSignal(0, 32, kIntel, false, ValueType::kFloat);
const Signal kDouble = MakeSignal(0, 64, kIntel, false, ValueType::kDouble);

// Cases cover range edges, width edges for unsigned and signed widths up to 64 bits, scaling and
// offsets, value-table text, empty and non-finite input, a float too large for its type, and
// factor 0. "nan" and "inf" are refused as not a number, while the empty string and "Maybe" are
// refused as neither a number nor table text.
INSTANTIATE_TEST_SUITE_P(
    Values, EncodeTextTest,
    ::testing::Values(
        EncodeCase{"InRange", kHalfSteps, "50", true, 100, ""},
        EncodeCase{"AboveRange", kHalfSteps, "100.5", false, 0, "outside the range [0, 100]"},
        EncodeCase{"BelowRange", kHalfSteps, "-0.5", false, 0, "outside the range"},
        EncodeCase{"RoundsToNearestStep", kHalfSteps, " 10.3 ", true, 21, ""},
        EncodeCase{"WidestUnsigned", kByte, "255", true, 255, ""},
        EncodeCase{"PastTheWidth", kByte, "256", false, 0, "does not fit in 8 bits unsigned"},
        EncodeCase{"NegativeUnsigned", kByte, "-1", false, 0, "does not fit in 8 bits unsigned"},
        EncodeCase{"SignedSmallest", kSignedByte, "-128", true, 0x80, ""},
        EncodeCase{"SignedLargest", kSignedByte, "+127", true, 0x7F, ""},
        EncodeCase{"SignedPastTop", kSignedByte, "128", false, 0, "8 bits signed"},
        EncodeCase{"SignedPastBottom", kSignedByte, "-129", false, 0, "8 bits signed"},
        // 0.3 / 0.1 is 2.9999999999999996 in doubles.
        EncodeCase{"DecimalFactor", kTenths, "0.3", true, 3, ""},
        EncodeCase{"Offset", kTemperature, "-40", true, 0, ""},
        EncodeCase{"OffsetTop", kTemperature, "23.75", true, 255, ""},
        EncodeCase{"OffsetPastTop", kTemperature, "24", false, 0, "raw value 256"},
        EncodeCase{"ValueTableText", kSwitch, "On", true, 1, ""},
        // A table's text may stand for a value outside the physical range ("not available").
        EncodeCase{"ValueTableOutsideRange", kSwitch, "SNA", true, 255, ""},
        EncodeCase{"NumberOutsideRange", kSwitch, "2", false, 0, "outside the range [0, 1]"},
        EncodeCase{"NeitherNumberNorText", kSwitch, "Maybe", false, 0, "neither a number"},
        EncodeCase{"Empty", kByte, "", false, 0, "neither a number"},
        EncodeCase{"NotANumber", kByte, "nan", false, 0, "not a number"},
        EncodeCase{"Infinite", kByte, "inf", false, 0, "not a number"},
        EncodeCase{"All64BitsExactly", MakeSignal(0, 64, kIntel), "18446744073709551615", true,
                   ~uint64_t{0}, ""},
        EncodeCase{"Past64Bits", MakeSignal(0, 64, kIntel), "18446744073709551616", false, 0,
                   "64 bits unsigned"},
        EncodeCase{"Signed64Smallest", kSigned64, "-9223372036854775808", true, 0x8000000000000000,
                   ""},
        EncodeCase{"Signed64Largest", kSigned64, "9223372036854775807", true, 0x7FFFFFFFFFFFFFFF,
                   ""},
        EncodeCase{"Float", kFloat, "1.5", true, 0x3FC00000, ""},
        EncodeCase{"PastFloat", kFloat, "1e39", false, 0, "beyond what a float holds"},
        EncodeCase{"Double", kDouble, "-2.5", true, 0xC004000000000000, ""},
        EncodeCase{"FactorZero", MakeSignal(0, 8, kIntel, false, ValueType::kInteger, 0, 5), "6",
                   false, 0, "factor is 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// EncodeRaw refuses a float signal even for a plain raw value of 1.
TEST(EncodeRawTest, FloatSignalsTakePhysicalValues) { EXPECT_FALSE(EncodeRaw(kFloat, 1).ok); }

// The raw limits are the edges EncodeRaw takes; a 64-bit unsigned top is clamped to INT64_MAX.
TEST(RawLimitsTest, EdgesOfEachWidth) {
    const struct {
        uint32_t length;
        bool isSigned;
        int64_t min, max;
    } cases[] = {
        {1, false, 0, 1},
        {4, false, 0, 15},
        {4, true, -8, 7},
        {8, true, -128, 127},
        {63, false, 0, std::numeric_limits<int64_t>::max()},
        {64, false, 0, std::numeric_limits<int64_t>::max()},
        {64, true, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}};
    for (const auto& c : cases) {
        const Signal signal = MakeSignal(0, c.length, kIntel, c.isSigned);
        EXPECT_EQ(RawMinimum(signal), c.min) << c.length << c.isSigned;
        EXPECT_EQ(RawMaximum(signal), c.max) << c.length << c.isSigned;
        EXPECT_TRUE(EncodeRaw(signal, c.min).ok) << c.length << c.isSigned;
        EXPECT_TRUE(EncodeRaw(signal, c.max).ok) << c.length << c.isSigned;
        // Subtracting 1 from INT64_MIN would overflow, so that refusal is skipped for the 64-bit
        // signed case.
        if (c.min > std::numeric_limits<int64_t>::min()) {
            EXPECT_FALSE(EncodeRaw(signal, c.min - 1).ok) << c.length << c.isSigned;
        }
    }
    // A default signal has no range, and setting a maximum creates one. A minimum of -5 with a
    // maximum of 0 still counts as a range, so a zero maximum alone does not mean the signal has
    // none.
    Signal ranged = MakeSignal(0, 8, kIntel);
    EXPECT_FALSE(HasRange(ranged));
    ranged.maximum = 10;
    EXPECT_TRUE(HasRange(ranged));
    ranged.minimum = -5;
    ranged.maximum = 0;
    EXPECT_TRUE(HasRange(ranged));
}

// A message with a multiplexor and signals that depend on it, plainly and through ranges:
//   Mode    M        bits 0-7
//   Page    m1M      bits 8-15   (present for Mode 1, itself a switch)
//   Low     Mode 0   bits 8-15
//   Deep    Page 3-5 or 10, bits 16-23
//   Wide    Mode 2-4 bits 16-23
//   Always           bits 24-31
Message MultiplexedMessage() {
    // Every signal is a whole byte at a byte boundary with factor 1. multiplexorIndex is the list
    // index of a signal's switch, and multiplexValues holds inclusive {low, high} ranges;
    // PageAtRangeEdge shows 5 selects {3, 5}. Mode and Always keep the default multiplexing and
    // are present whenever they fit.
    Message message;
    message.id = 0x200;
    message.size = 8;
    message.signalList = {MakeSignal(0, 8, kIntel),  MakeSignal(8, 8, kIntel),
                          MakeSignal(8, 8, kIntel),  MakeSignal(16, 8, kIntel),
                          MakeSignal(16, 8, kIntel), MakeSignal(24, 8, kIntel)};
    // Names are assigned by list index and match the table above.
    const char* names[] = {"Mode", "Page", "Low", "Deep", "Wide", "Always"};
    for (size_t i = 0; i < message.signalList.size(); ++i) message.signalList[i].name = names[i];
    message.signalList[0].isMultiplexor = true;
    message.signalList[1].isMultiplexor = true;
    message.signalList[1].multiplexorIndex = 0;
    // Page is itself switched by Mode, which is the nested case the tests depend on.
    message.signalList[1].multiplexValues = {{1, 1}};
    message.signalList[2].multiplexorIndex = 0;
    message.signalList[2].multiplexValues = {{0, 0}};
    message.signalList[3].multiplexorIndex = 1;
    message.signalList[3].multiplexValues = {{3, 5}, {10, 10}};
    message.signalList[4].multiplexorIndex = 0;
    message.signalList[4].multiplexValues = {{2, 4}};
    return message;
}

struct MuxCase {
    const char* name;
    const char* data;
    // One letter for each signal, in list order.
    const char* present;  // one letter a signal: P present, - absent
};

void PrintTo(const MuxCase& c, std::ostream* os) { *os << c.name; }

class MultiplexTest : public ::testing::TestWithParam<MuxCase> {};

// DecodeMessage must give one value for each signal in list order, and DecodeSignal on a single
// index must agree with it on presence and bits.
TEST_P(MultiplexTest, SignalsPresentForTheSwitchValues) {
    const MuxCase& c = GetParam();
    const Message message = MultiplexedMessage();
    const std::vector<uint8_t> data = Bytes(c.data);
    std::vector<SignalValue> values;
    DecodeMessage(message, data, &values);
    ASSERT_EQ(values.size(), message.signalList.size());
    std::string present;
    for (size_t i = 0; i < values.size(); ++i) {
        present += values[i].present ? 'P' : '-';
        const SignalValue single = DecodeSignal(message, i, data);
        EXPECT_EQ(single.present, values[i].present) << message.signalList[i].name;
        if (values[i].present) {
            // Each signal is one byte at startBit / 8 with factor 1 and offset 0, so its bits
            // equal that byte and its physical value equals its bits.
            EXPECT_EQ(values[i].bits, data[message.signalList[i].startBit / 8]);
            EXPECT_EQ(single.bits, values[i].bits);
            EXPECT_EQ(values[i].physical, static_cast<double>(values[i].bits));
        }
    }
    EXPECT_EQ(present, c.present);
}

// Cases walk Mode and Page through their ranges and edges. Deep depends on Page, which depends on
// Mode, so Mode 2 hides Deep even when Page reads 4. A two-byte frame leaves only Mode and Page
// fitting, and Low stays absent there because Mode is 1.
INSTANTIATE_TEST_SUITE_P(
    Frames, MultiplexTest,
    ::testing::Values(MuxCase{"ModeZero", "00 11 22 33 00 00 00 00", "P-P--P"},
                      MuxCase{"PageInFirstRange", "01 04 22 33 00 00 00 00", "PP-P-P"},
                      MuxCase{"PageAtRangeEdge", "01 05 22 33 00 00 00 00", "PP-P-P"},
                      MuxCase{"PageBetweenRanges", "01 06 22 33 00 00 00 00", "PP---P"},
                      MuxCase{"PageInSecondRange", "01 0A 22 33 00 00 00 00", "PP-P-P"},
                      // Page would select Deep, but Page itself is absent for Mode 2.
                      MuxCase{"SwitchAbsent", "02 04 22 33 00 00 00 00", "P---PP"},
                      MuxCase{"ModeOutOfAllRanges", "07 04 22 33 00 00 00 00", "P----P"},
                      // Bytes 2 and 3 missing: Deep, Wide and Always do not fit.
                      MuxCase{"ShortFrame", "01 04", "PP----"},
                      MuxCase{"EmptyFrame", "", "------"}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes Mode depend on Page while Page depends on Mode. In that loop, Mode and Deep must be
// absent, while Always, which depends on no switch, stays present.
TEST(MultiplexTest, LoopOfSwitchesLeavesItsSignalsAbsent) {
    Message message = MultiplexedMessage();
    message.signalList[0].multiplexorIndex = 1;  // Mode now depends on Page, which depends on Mode
    message.signalList[0].multiplexValues = {{0, 255}};
    std::vector<SignalValue> values;
    const std::vector<uint8_t> data = Bytes("01 04 00 00 00 00 00 00");
    DecodeMessage(message, data, &values);
    EXPECT_FALSE(values[0].present);
    EXPECT_FALSE(values[3].present);
    EXPECT_TRUE(values[5].present);
}

// StartFrame writes a start value only where the switches' own start values make that signal
// present. Low and Wide are absent, and Always's -1 is outside an unsigned byte, so those bytes
// stay 0; the result is 01 04 07 00 ....
TEST(StartFrameTest, StartValuesWhereTheirSwitchSelectsThem) {
    Message message = MultiplexedMessage();
    message.signalList[0].startValue = 1;   // Mode 1: Page present, Low absent
    message.signalList[1].startValue = 4;   // Page 4: Deep present
    message.signalList[2].startValue = 9;   // Low: not written, it shares Page's byte
    message.signalList[3].startValue = 7;   // Deep
    message.signalList[4].startValue = 8;   // Wide: absent, it shares Deep's byte
    message.signalList[5].startValue = -1;  // out of an unsigned byte's range: left 0
    EXPECT_EQ(StartFrame(message), Bytes("01 04 07 00 00 00 00 00"));
}

struct FormatCase {
    const char* name;
    Signal signal;
    // Digits after the point that Decimals must derive from the signal's scaling.
    int decimals;
    double physical;
    const char* shown;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// FormatPhysical given only the signal must show the value with the decimals that Decimals
// derives.
TEST_P(FormatTest, ShowsThePrecisionTheScalingImplies) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(Decimals(c.signal), c.decimals);
    EXPECT_EQ(FormatPhysical(c.signal, c.physical), c.shown);
}

// A 16-bit Intel signal at bit 0, so only factor, offset and type vary between format cases.
Signal Scaled(double factor, double offset = 0, ValueType type = ValueType::kInteger) {
    return MakeSignal(0, 16, kIntel, false, type, factor, offset);
}

// A factor of 0.125 needs 3 decimals, and an offset of -0.25 raises factor 0.5 from 1 decimal to
// 2. Factors with no short decimal form get three significant digits of the step: 1/3 gives 3
// decimals and 0.0039215686 gives 5. Float and double signals report 0 decimals but show six
// significant digits, and -0.01 shown to one decimal must read "0.0", not "-0.0".
INSTANTIATE_TEST_SUITE_P(
    Factors, FormatTest,
    ::testing::Values(FormatCase{"Eighths", Scaled(0.125), 3, 1.5, "1.500"},
                      FormatCase{"Tenths", Scaled(0.1), 1, 12.34, "12.3"},
                      FormatCase{"Whole", Scaled(1), 0, 42, "42"},
                      FormatCase{"Hundreds", Scaled(100), 0, 1200, "1200"},
                      FormatCase{"LargeFactor", Scaled(1.5e20), 0, 3e20, "300000000000000000000"},
                      FormatCase{"OffsetAddsDecimals", Scaled(0.5, -0.25), 2, 1.25, "1.25"},
                      FormatCase{"TinyFactor", Scaled(1e-7), 7, 0.0000123, "0.0000123"},
                      // No short decimal form: three significant digits of the step.
                      FormatCase{"Third", Scaled(1.0 / 3), 3, 2.0 / 3, "0.667"},
                      FormatCase{"OneIn255", Scaled(0.0039215686), 5, 0.5, "0.50000"},
                      FormatCase{"NegativeZeroShownAsZero", Scaled(0.1), 1, -0.01, "0.0"},
                      FormatCase{"FloatSixDigits", Scaled(1, 0, ValueType::kFloat), 0, 123.456789,
                                 "123.457"},
                      FormatCase{"DoubleSixDigits", Scaled(1, 0, ValueType::kDouble), 0,
                                 0.000123456789, "0.000123457"}),
    [](const auto& info) { return std::string(info.param.name); });

// The text of integer signals is worked out with integers where that is sure to give to_chars's
// rounding of the exact value; ties, large values and values between steps go to to_chars.
TEST(FormatTest, GivesToCharsFixedTextForEveryValue) {
    // Reference text: to_chars fixed to the given decimals, then a leading '-' is dropped when
    // only zeros and a point follow, so a value that rounds to zero shows no sign.
    const auto reference = [](double value, int decimals) {
        char text[kPhysicalTextMax];
        std::string written(
            text,
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr);
        if (written.front() == '-' && written.find_first_not_of("0.", 1) == std::string::npos)
            written.erase(0, 1);
        return written;
    };
    // Ten factors times four offsets make 40 signals, each tried with 2000 values at its own
    // derived decimals.
    const double factors[] = {0.125, 0.1, 0.01, 0.05, 1, 0.5, 1.0 / 3, 0.0039215686, 1e-9, 2.5e-4};
    const double offsets[] = {0, -40, 0.25, -1e-3};
    // A fixed seed makes every run draw the same values.
    std::mt19937_64 rng(5);
    char text[kPhysicalTextMax];
    for (const double factor : factors) {
        for (const double offset : offsets) {
            const Signal signal = Scaled(factor, offset);
            const int decimals = Decimals(signal);
            for (int n = 0; n < 2000; ++n) {
                // A random 32-bit integer shifted right by 0 to 30 places gives raw values of
                // either sign, from a few steps to about 2^31.
                const auto raw = static_cast<double>(static_cast<int32_t>(rng()) >> (n % 31));
                const double value = raw * factor + offset;
                // This overload writes into text, and its result marks where the written text
                // ends.
                ASSERT_EQ(std::string(text, FormatPhysical(signal, value, decimals, text)),
                          reference(value, decimals))
                    << raw << " * " << factor << " + " << offset;
            }
        }
    }
    // Ties, halves either side of zero, beyond 2^32 steps, and what is not a number.
    const std::pair<double, int> edges[] = {{0.125, 2},
                                            {0.375, 2},
                                            {2.5, 0},
                                            {-0.5, 0},
                                            {-2.5, 0},
                                            {0.0005, 3},
                                            {-0.0005, 3},
                                            {-0.0, 3},
                                            {1e300, 2},
                                            {-4294967296.5, 0},
                                            {4294967295.4, 0},
                                            {12345678.123456789, 9},
                                            {std::numeric_limits<double>::infinity(), 1},
                                            {std::numeric_limits<double>::quiet_NaN(), 2}};
    for (const auto& [value, decimals] : edges) {
        const Signal signal = Scaled(1);
        EXPECT_EQ(std::string(text, FormatPhysical(signal, value, decimals, text)),
                  reference(value, decimals))
            << value << " to " << decimals;
    }
}

// Raw text reads the bits as the signal's type: 0xFB is -5 when signed and 251 when unsigned, all
// 64 ones are the full unsigned value, float bits 0x3DCCCCCD show as "0.1", and double bits show
// as -2.5.
TEST(FormatRawTest, RawValuesExactly) {
    EXPECT_EQ(FormatRaw(kSignedByte, 0xFB), "-5");
    EXPECT_EQ(FormatRaw(kByte, 0xFB), "251");
    EXPECT_EQ(FormatRaw(MakeSignal(0, 64, kIntel), ~uint64_t{0}), "18446744073709551615");
    EXPECT_EQ(FormatRaw(kFloat, 0x3DCCCCCD), "0.1");
    EXPECT_EQ(FormatRaw(kDouble, 0xC004000000000000), "-2.5");
}

// Value-table lookup uses the raw integer as the signal reads it. Signed 0xFF is -1 and finds
// "Error"; 0x01 has no entry, giving null; once unsigned, 0xFF reads as 255, which is not in the
// table.
TEST(ValueTextTest, MatchesTheRawIntegerAsTheSignalReadsIt) {
    Signal signal = MakeSignal(0, 8, kIntel, true);
    signal.values = {{-1, "Error"}, {0, "Idle"}};
    ASSERT_NE(ValueText(signal, 0xFF), nullptr);
    EXPECT_EQ(*ValueText(signal, 0xFF), "Error");
    EXPECT_EQ(ValueText(signal, 0x01), nullptr);
    signal.isSigned = false;
    EXPECT_EQ(ValueText(signal, 0xFF), nullptr);
}

}  // namespace
}  // namespace korvex::dbc
