/*
 * Converts a message's signals between frame bytes, raw bits, raw integers and physical values,
 * and turns them into text. PlaceOf finds a signal's byte span and bit shift, and ExtractBits and
 * InsertBits build on it: they gather those bytes into one 128-bit number in Intel or Motorola
 * order, then shift and mask. A signal decodes as present only when its bytes fit the data and
 * each switch up its multiplexor chain selects it. The Encode functions turn a physical value, raw
 * integer or text into bits, or refuse with a reason. StartFrame writes start values with switches
 * first, and FormatPhysical picks its decimals from the factor and offset.
 */
#include "codec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace korvex::dbc {
namespace {

using Wide = unsigned __int128;  // a 64-bit signal at an odd bit spans nine bytes

// Where a signal lies: bytes first..last, and how far its lowest bit sits above the lowest bit
// of the bytes gathered in the signal's own order.
struct Place {
    uint64_t first;
    uint64_t last;
    unsigned shift;
};

// Intel example: start bit 12, length 8 gives bytes 1..2 and shift 4. Motorola example: start bit
// 4, length 4 gives msb 3, last byte 0 and shift 8 - 7 = 1, so the signal's lowest bit is bit 1 of
// byte 0.
Place PlaceOf(const Signal& signal) {
    const uint64_t start = signal.startBit;
    const uint64_t length = std::clamp<uint32_t>(signal.length, 1, 64);
    if (signal.byteOrder == ByteOrder::kIntel) {
        return {start / 8, (start + length - 1) / 8, static_cast<unsigned>(start % 8)};
    }
    // Counted from the most significant bit of byte 0, a Motorola signal is one straight run.
    const uint64_t msb = start / 8 * 8 + (7 - start % 8);
    // msb counts down from the top of byte 0, so the run ends at msb + length - 1, and last is the
    // byte holding that end.
    const uint64_t last = (msb + length - 1) / 8;
    // The shift is the number of bits left over below the run's end inside its last byte.
    return {start / 8, last, static_cast<unsigned>(8 * (last + 1) - (msb + length))};
}

// Length 64 is handled apart because shifting a 64-bit one by 64 is undefined; length 12 gives
// 0xFFF.
uint64_t Mask(const Signal& signal) {
    const uint32_t length = std::clamp<uint32_t>(signal.length, 1, 64);
    return length == 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
}

// Gives the shortest text that reads back as the same double; 32 characters hold any such text.
std::string Number(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

template <typename Integer>
std::string Number(Integer value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

Encoded Refuse(std::string reason) { return Encoded{false, 0, std::move(reason)}; }

std::string WidthText(const Signal& signal) {
    return std::to_string(signal.length) + " bits " + (signal.isSigned ? "signed" : "unsigned");
}

// A signed signal takes non-negative raws only up to half its mask: 8 bits allow 127 signed and
// 255 unsigned.
Encoded FromUnsigned(const Signal& signal, uint64_t raw) {
    const uint64_t mask = Mask(signal);
    const uint64_t limit = signal.isSigned ? mask >> 1 : mask;
    if (raw > limit) {
        return Refuse("raw value " + Number(raw) + " does not fit in " + WidthText(signal));
    }
    return Encoded{true, raw, {}};
}

// A negative raw is accepted only for a signed signal and no lower than RawMinimum. It is stored
// as two's complement cut to the width: -1 in 8 bits becomes 0xFF.
Encoded FromSigned(const Signal& signal, int64_t raw) {
    if (raw >= 0) return FromUnsigned(signal, static_cast<uint64_t>(raw));
    const bool fits = signal.isSigned && raw >= RawMinimum(signal);
    if (!fits) return Refuse("raw value " + Number(raw) + " does not fit in " + WidthText(signal));
    return Encoded{true, static_cast<uint64_t>(raw) & Mask(signal), {}};
}

// Checks the physical range; empty when the value is inside it or no range is given.
std::string OutsideRange(const Signal& signal, double physical) {
    // Minimum and maximum both 0, or a minimum above the maximum, means no range is checked.
    if (!HasRange(signal) || signal.minimum > signal.maximum) return {};
    if (physical >= signal.minimum && physical <= signal.maximum) return {};
    return Number(physical) + " is outside the range [" + Number(signal.minimum) + ", " +
           Number(signal.maximum) + "]";
}

// An empty multiplexValues list selects nothing, so such a multiplexed signal is never present.
bool Selects(const Signal& signal, uint64_t switchBits) {
    return std::any_of(
        signal.multiplexValues.begin(), signal.multiplexValues.end(),
        [switchBits](const MuxRange& r) { return switchBits >= r.from && switchBits <= r.to; });
}

// Follows the signal's switches up to one that is always present. `bitsOf` gives a switch's
// bits; a loop of switches (a hand-made message can have one) leaves the signal absent.
template <typename BitsOf>
bool SwitchesSelect(const Message& message, size_t index, size_t dataLength, BitsOf bitsOf) {
    const size_t count = message.signalList.size();
    size_t current = index;
    // The loop ends at a signal that has no switch. steps grows by one each hop, so a chain longer
    // than the signal count must contain a loop.
    for (size_t steps = 0; message.signalList[current].multiplexorIndex >= 0; ++steps) {
        const auto switchIndex = static_cast<size_t>(message.signalList[current].multiplexorIndex);
        if (steps >= count || switchIndex >= count) return false;
        const Signal& switchSignal = message.signalList[switchIndex];
        // A switch whose bytes lie beyond the data cannot be read, so the signal it selects is
        // absent.
        if (!FitsIn(switchSignal, dataLength)) return false;
        if (!Selects(message.signalList[current], bitsOf(switchIndex))) return false;
        current = switchIndex;
    }
    return true;
}

// Decimal places of the shortest text that reads back as the value; -1 beyond 9.
int WrittenDecimals(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, std::fabs(value));
    const std::string_view written(text, static_cast<size_t>(result.ptr - text));
    int decimals = 0;
    const size_t e = written.find('e');
    const std::string_view mantissa = written.substr(0, e);
    const size_t point = mantissa.find('.');
    if (point != std::string_view::npos) decimals = static_cast<int>(mantissa.size() - point - 1);
    if (e != std::string_view::npos) {
        const char* from = written.data() + e + 1;
        // from_chars does not accept a leading '+', so it is skipped before the exponent is read.
        if (*from == '+') ++from;
        int exponent = 0;
        std::from_chars(from, written.data() + written.size(), exponent);
        decimals -= exponent;
    }
    decimals = std::max(decimals, 0);
    return decimals > 9 ? -1 : decimals;
}

// Zero and non-finite values need no decimals. A value like 0.00123456789012 has 14 written
// decimals, so the fallback uses ceil(2.9) + 2 = 5 decimals and shows 0.00123.
int DecimalsOf(double value) {
    if (value == 0 || !std::isfinite(value)) return 0;
    const int written = WrittenDecimals(value);
    if (written >= 0) return written;
    // Three significant digits of the step.
    const int decimals = static_cast<int>(std::ceil(-std::log10(std::fabs(value)))) + 2;
    return std::clamp(decimals, 0, 9);
}

// The text std::to_chars gives in fixed notation, worked out with integers where the rounding is
// sure: the scaled value lies below 2^32, where the product's error stays under 2^-21, and
// further than 2^-16 from a half. nullptr where it is not sure; the caller then asks to_chars.
// A value that rounds to zero has no sign, as FormatPhysical shows it.
char* FixedByIntegers(double value, int decimals, char* out) {
    static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr uint64_t kTens[] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};
    if (decimals < 0 || decimals > 9) return nullptr;
    const double scaled = value * kScales[decimals];
    // The negated comparison also sends NaN to the to_chars path.
    if (!(std::fabs(scaled) < 4294967296.0)) return nullptr;
    const double below = std::floor(scaled);
    // Example: 12.3456 with 2 decimals scales to 1234.56 and rounds to 1235, giving "12.35". A
    // value such as 2.345 scales to within 1/65536 of 234.5, so the result is left to to_chars.
    if (std::fabs(scaled - below - 0.5) <= 1.0 / 65536) return nullptr;
    const auto rounded = static_cast<int64_t>(scaled - below < 0.5 ? below : below + 1);
    if (rounded < 0) *out++ = '-';
    // The magnitude is split at 10^decimals: 1235 / 100 gives integer part 12 and remainder 35.
    const uint64_t magnitude = static_cast<uint64_t>(rounded < 0 ? -rounded : rounded);
    const uint64_t ten = kTens[decimals];
    out = std::to_chars(out, out + 24, magnitude / ten).ptr;
    if (decimals == 0) return out;
    *out++ = '.';
    uint64_t fraction = magnitude % ten;
    // Digits are filled from the right so leading zeros stay: remainder 5 with 2 decimals becomes
    // "05".
    for (int i = decimals - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return out + decimals;
}

// Only spaces and tabs are stripped; other whitespace stays and fails the number parse.
std::string Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

bool HasRange(const Signal& signal) { return signal.minimum != 0 || signal.maximum != 0; }

// A 12-bit signed signal gives -2048; length 64 gives the int64 minimum directly, since 1 << 63
// would overflow.
int64_t RawMinimum(const Signal& signal) {
    if (!signal.isSigned) return 0;
    const uint32_t length = std::clamp<uint32_t>(signal.length, 1, 64);
    return length == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t{1} << (length - 1));
}

// A 12-bit signal gives 4095 unsigned and 2047 signed; 64-bit unsigned is capped at the int64
// maximum.
int64_t RawMaximum(const Signal& signal) {
    const uint32_t length = std::clamp<uint32_t>(signal.length, 1, 64);
    const uint32_t bits = signal.isSigned ? length - 1 : length;
    return bits >= 63 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << bits) - 1;
}

// Only the last byte needs checking, because PlaceOf never puts first after last.
bool FitsIn(const Signal& signal, size_t dataLength) { return PlaceOf(signal).last < dataLength; }

// Callers must check FitsIn first, because the bytes are indexed without bounds checks. Intel
// example: data[1] = 0xAB, data[2] = 0xCD, start 12, length 8 gathers 0xCDAB, shifts to 0xCDA and
// masks to 0xDA.
uint64_t ExtractBits(const Signal& signal, std::span<const uint8_t> data) {
    const Place place = PlaceOf(signal);
    Wide gathered = 0;
    if (signal.byteOrder == ByteOrder::kIntel) {
        // Intel reads from the last byte down so the first byte ends lowest; Motorola puts the
        // first byte highest.
        for (uint64_t i = place.last + 1; i-- > place.first;) gathered = gathered << 8 | data[i];
    } else {
        for (uint64_t i = place.first; i <= place.last; ++i) gathered = gathered << 8 | data[i];
    }
    return static_cast<uint64_t>(gathered >> place.shift) & Mask(signal);
}

// Only the signal's own bits change in each byte; other signals sharing the bytes keep theirs.
// Bits above the signal's length are dropped.
void InsertBits(const Signal& signal, uint64_t bits, std::span<uint8_t> data) {
    const Place place = PlaceOf(signal);
    const Wide mask = Wide{Mask(signal)} << place.shift;
    const Wide value = Wide{bits & Mask(signal)} << place.shift;
    for (uint64_t i = place.first; i <= place.last; ++i) {
        // Intel gathers its bytes from the last, Motorola from the first.
        const uint64_t fromLow =
            signal.byteOrder == ByteOrder::kIntel ? i - place.first : place.last - i;
        const auto byteMask = static_cast<uint8_t>(mask >> (8 * fromLow));
        const auto byteValue = static_cast<uint8_t>(value >> (8 * fromLow));
        data[i] = static_cast<uint8_t>((data[i] & ~byteMask) | byteValue);
    }
}

int64_t RawInteger(const Signal& signal, uint64_t bits) {
    const uint32_t length = std::clamp<uint32_t>(signal.length, 1, 64);
    // Sign extension: an 8-bit signed 0xFF becomes -1, while 64-bit values already fill the word.
    if (signal.isSigned && length < 64 && (bits >> (length - 1) & 1) != 0) bits |= ~Mask(signal);
    return static_cast<int64_t>(bits);
}

double RawNumber(const Signal& signal, uint64_t bits) {
    switch (signal.valueType) {
        case ValueType::kFloat:
            // A float signal's value sits in the low 32 bits.
            return std::bit_cast<float>(static_cast<uint32_t>(bits));
        case ValueType::kDouble:
            return std::bit_cast<double>(bits);
        case ValueType::kInteger:
            break;
    }
    if (signal.isSigned) return static_cast<double>(RawInteger(signal, bits));
    return static_cast<double>(bits);
}

double ToPhysical(const Signal& signal, uint64_t bits) {
    // Example: raw 100 with factor 0.5 and offset -40 gives 10.
    return RawNumber(signal, bits) * signal.factor + signal.offset;
}

const std::string* ValueText(const Signal& signal, uint64_t bits) {
    // Only integer signals are looked up, and the sign-extended raw is compared, so the first
    // entry equal to it wins.
    if (signal.values.empty() || signal.valueType != ValueType::kInteger) return nullptr;
    const int64_t raw = RawInteger(signal, bits);
    for (const ValueEntry& entry : signal.values) {
        if (entry.value == raw) return &entry.text;
    }
    return nullptr;
}

void DecodeMessage(const Message& message, std::span<const uint8_t> data,
                   std::vector<SignalValue>* out) {
    const size_t count = message.signalList.size();
    // Every signal gets an entry, including absent ones, which carry bits and physical value 0.
    out->resize(count);
    for (size_t i = 0; i < count; ++i) {
        const Signal& signal = message.signalList[i];
        SignalValue& value = (*out)[i];
        value.present = FitsIn(signal, data.size());
        value.bits = value.present ? ExtractBits(signal, data) : 0;
        value.physical = value.present ? ToPhysical(signal, value.bits) : 0;
    }
    // The second pass reads switch bits from the first pass's results, so switches may come after
    // the signals they select.
    const auto bitsOf = [out](size_t index) { return (*out)[index].bits; };
    for (size_t i = 0; i < count; ++i) {
        SignalValue& value = (*out)[i];
        if (value.present && message.signalList[i].multiplexorIndex >= 0 &&
            !SwitchesSelect(message, i, data.size(), bitsOf)) {
            value.present = false;
        }
    }
}

// Follows the same selection rule as DecodeMessage for a single signal, extracting each switch's
// bits as needed. A bad index, or bytes beyond the data, returns the value as default-constructed.
SignalValue DecodeSignal(const Message& message, size_t index, std::span<const uint8_t> data) {
    SignalValue value;
    if (index >= message.signalList.size()) return value;
    const Signal& signal = message.signalList[index];
    if (!FitsIn(signal, data.size())) return value;
    const auto bitsOf = [&](size_t i) { return ExtractBits(message.signalList[i], data); };
    if (!SwitchesSelect(message, index, data.size(), bitsOf)) return value;
    value.present = true;
    value.bits = ExtractBits(signal, data);
    value.physical = ToPhysical(signal, value.bits);
    return value;
}

Encoded EncodePhysical(const Signal& signal, double physical) {
    // Checks run in order: finite input, physical range, usable factor, then the raw value's
    // width.
    if (!std::isfinite(physical)) return Refuse("not a number");
    std::string outside = OutsideRange(signal, physical);
    if (!outside.empty()) return Refuse(std::move(outside));
    if (signal.factor == 0 || !std::isfinite(signal.factor)) {
        // With no usable factor, only the offset itself can be sent, as raw 0.
        if (physical == signal.offset) return Encoded{true, 0, {}};
        return Refuse("the factor is 0: only " + Number(signal.offset) + " can be sent");
    }
    // Example: factor 0.5 and offset -40 turn physical 10 into raw 100.
    const double raw = (physical - signal.offset) / signal.factor;
    if (!std::isfinite(raw)) return Refuse(Number(physical) + " is beyond the signal's scaling");
    switch (signal.valueType) {
        case ValueType::kFloat:
            if (std::fabs(raw) > std::numeric_limits<float>::max()) {
                return Refuse(Number(physical) + " is beyond what a float holds");
            }
            return Encoded{true, std::bit_cast<uint32_t>(static_cast<float>(raw)), {}};
        case ValueType::kDouble:
            return Encoded{true, std::bit_cast<uint64_t>(raw), {}};
        case ValueType::kInteger:
            break;
    }
    const double rounded = std::round(raw);
    // 2^63 and 2^64 are exact doubles; anything at or past them does not convert.
    if (rounded >= 0) {
        // Rounded values from 0 up to just below 2^64 convert to unsigned; negative ones down to
        // -2^63 convert to signed.
        if (rounded < 18446744073709551616.0) {
            return FromUnsigned(signal, static_cast<uint64_t>(rounded));
        }
    } else if (rounded >= -9223372036854775808.0) {
        return FromSigned(signal, static_cast<int64_t>(rounded));
    }
    return Refuse(Number(physical) + " needs raw value " + Number(rounded) +
                  ", which does not fit in " + WidthText(signal));
}

Encoded EncodeRaw(const Signal& signal, int64_t raw) {
    if (signal.valueType != ValueType::kInteger) {
        return Refuse("a float signal takes a physical value");
    }
    return FromSigned(signal, raw);
}

Encoded EncodeText(const Signal& signal, std::string_view text) {
    // Value-table texts are tried first, compared exactly after trimming, and only for integer
    // signals.
    const std::string value = Trimmed(text);
    if (signal.valueType == ValueType::kInteger) {
        for (const ValueEntry& entry : signal.values) {
            if (entry.text != value) continue;
            return signal.isSigned ? FromSigned(signal, entry.value)
                                   : FromUnsigned(signal, static_cast<uint64_t>(entry.value));
        }
    }
    const char* begin = value.data();
    const char* end = begin + value.size();
    // A leading '+' is skipped because from_chars rejects it.
    if (begin != end && *begin == '+') ++begin;
    double physical = 0;
    const auto parsed = std::from_chars(begin, end, physical);
    if (begin == end || parsed.ec != std::errc() || parsed.ptr != end) {
        if (parsed.ec == std::errc::result_out_of_range) return Refuse(value + " is too large");
        return Refuse("\"" + value + "\" is neither a number nor a text of the value table");
    }
    const bool unscaled = signal.factor == 1 && signal.offset == 0;
    // "18446744073709551615" parses exactly as an unsigned integer, whereas as a double it would
    // round to 2^64 and be refused. The range is still checked with the double.
    if (unscaled && signal.valueType == ValueType::kInteger) {
        // Beyond 2^53 a double loses the low digits of a 64-bit raw value.
        const auto whole = [&](auto* integer) {
            const auto result = std::from_chars(begin, end, *integer);
            return result.ec == std::errc() && result.ptr == end;
        };
        uint64_t positive = 0;
        int64_t negative = 0;
        // A leading '-' makes the unsigned parse fail, so the signed one is then tried.
        const bool isPositive = whole(&positive);
        if (isPositive || whole(&negative)) {
            std::string outside = OutsideRange(signal, physical);
            if (!outside.empty()) return Refuse(std::move(outside));
            return isPositive ? FromUnsigned(signal, positive) : FromSigned(signal, negative);
        }
    }
    return EncodePhysical(signal, physical);
}

// The frame has message.size zero bytes. depth is the length of each signal's switch chain, capped
// by the signal count so a loop of switches still ends.
std::vector<uint8_t> StartFrame(const Message& message) {
    std::vector<uint8_t> frame(message.size, 0);
    const size_t count = message.signalList.size();
    // Switches first, so that a multiplexed signal is written only where its switch selects it.
    std::vector<size_t> depth(count, 0);
    size_t deepest = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t current = i;
        while (message.signalList[current].multiplexorIndex >= 0 && depth[i] <= count) {
            current = static_cast<size_t>(message.signalList[current].multiplexorIndex);
            if (current >= count) break;
            ++depth[i];
        }
        deepest = std::max(deepest, depth[i]);
    }
    // Levels are written from 0 up. DecodeSignal on the partly built frame then writes a
    // multiplexed signal only when the switches already written select it.
    for (size_t level = 0; level <= std::min(deepest, count); ++level) {
        for (size_t i = 0; i < count; ++i) {
            const Signal& signal = message.signalList[i];
            if (depth[i] != level || !DecodeSignal(message, i, frame).present) continue;
            // A missing or non-finite start value counts as 0.
            const double start =
                std::isfinite(signal.startValue.value_or(0)) ? signal.startValue.value_or(0) : 0;
            Encoded encoded;
            switch (signal.valueType) {
                case ValueType::kFloat:
                    encoded.bits = std::bit_cast<uint32_t>(static_cast<float>(start));
                    break;
                case ValueType::kDouble:
                    encoded.bits = std::bit_cast<uint64_t>(start);
                    break;
                case ValueType::kInteger:
                    // The value is clamped inside the int64 range before conversion. If EncodeRaw
                    // refuses, Refuse leaves bits at 0, so the signal stays zero.
                    encoded = EncodeRaw(signal, static_cast<int64_t>(std::clamp(std::round(start),
                                                                                -9.2e18, 9.2e18)));
                    break;
            }
            InsertBits(signal, encoded.bits, frame);
        }
    }
    return frame;
}

int Decimals(const Signal& signal) {
    // Factor 0.1 with offset -40 gives 1 decimal.
    return std::max(DecimalsOf(signal.factor), DecimalsOf(signal.offset));
}

std::string FormatPhysical(const Signal& signal, double physical) {
    char text[kPhysicalTextMax];
    return std::string(text, FormatPhysical(signal, physical, Decimals(signal), text));
}

// Integer signals show fixed decimals, trying the integer path before to_chars. Float and double
// signals show 6 significant digits in general format.
char* FormatPhysical(const Signal& signal, double physical, int decimals, char* out) {
    char* const end = out + kPhysicalTextMax;
    std::to_chars_result result;
    if (signal.valueType == ValueType::kInteger) {
        if (char* written = FixedByIntegers(physical, decimals, out)) return written;
        result = std::to_chars(out, end, physical, std::chars_format::fixed, decimals);
    } else {
        result = std::to_chars(out, end, physical, std::chars_format::general, 6);
    }
    // A small negative value rounded to zero shows as zero.
    if (*out == '-' &&
        std::all_of(out + 1, result.ptr, [](char c) { return c == '0' || c == '.'; })) {
        std::move(out + 1, result.ptr, out);
        return result.ptr - 1;
    }
    return result.ptr;
}

// A float raw shows the shortest text of the 32-bit float, and a signed integer raw is
// sign-extended first.
std::string FormatRaw(const Signal& signal, uint64_t bits) {
    switch (signal.valueType) {
        case ValueType::kFloat: {
            char text[32];
            const float value = std::bit_cast<float>(static_cast<uint32_t>(bits));
            return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
        }
        case ValueType::kDouble:
            return Number(std::bit_cast<double>(bits));
        case ValueType::kInteger:
            break;
    }
    return signal.isSigned ? Number(RawInteger(signal, bits)) : Number(bits);
}

}  // namespace korvex::dbc
