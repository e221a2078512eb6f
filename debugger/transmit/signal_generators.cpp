/*
 * Produces values for signals a page sends again and again: counters over raw values, ramps over
 * physical values, cycling value lists, and checksums over a frame's other bytes. Settings are
 * kept as text such as step=1;min=0;max=15, with a backslash escaping the separators.
 * ParseSettings reads that text over the signal's DefaultSettings and validates the result with
 * CheckSettings; FormatParams writes it back. A SignalGenerator's Peek encodes its current value
 * without moving, and Advance moves it on, so the caller decides when a value has been used.
 */
#include "signal_generators.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "checksums.h"
#include "codec.h"
#include "database.h"

namespace korvex::tx {

namespace {

// Indexed by the GeneratorKind and ChecksumKind values in enum order. KindName, KindFromName,
// FormatParams and the algo key all rely on this order.
constexpr const char* kKindNames[] = {"fixed", "counter", "ramp", "list", "checksum"};
constexpr const char* kChecksumNames[] = {"crc8", "sum", "xor"};

bool IsInteger(const dbc::Signal& signal) { return signal.valueType == dbc::ValueType::kInteger; }

// Brings lengths outside 1 … 64 into range for ByteSum.
uint32_t Length(const dbc::Signal& signal) { return std::clamp<uint32_t>(signal.length, 1, 64); }

// How many values a counter runs through; 0 stands for 2^64.
uint64_t CounterRange(const GeneratorSettings& s) {
    // Unsigned arithmetic handles negative bounds. Min -2 and max 1 give 4, min 0 and max 15 give
    // 16, and the full int64 span gives 2^64, which wraps to 0.
    return static_cast<uint64_t>(s.max) - static_cast<uint64_t>(s.min) + 1;
}

// Sends from one end of a ramp to the other; the last may be shorter than a step.
uint64_t RampSteps(const GeneratorSettings& s) {
    const double span = std::fabs(s.to - s.from);
    if (!(s.rampStep > 0) || !(span > 0)) return 0;
    // The 1e-9 keeps a span that is a whole number of steps, up to floating error, from gaining an
    // extra step. 0 to 10 by 2.5 gives 4; 0 to 10 by 3 also gives 4, with a last step of 1. A
    // non-positive or NaN step, or a zero span, gives 0.
    const double steps = std::ceil(span / s.rampStep - 1e-9);
    // A ramp too fine to ever reach its end still turns, in a billion sends.
    return steps > 1e9 ? uint64_t{1000000000} : static_cast<uint64_t>(steps);
}

std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Each character that Split or Unescaped treats specially gets a leading backslash, so a;b
        // becomes a\;b.
        if (c == ';' || c == '|' || c == '=' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string Unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash drops out and the character after it is kept as is. A lone backslash at the
        // end stays.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Splits at each separator that is not escaped; the parts keep their escapes.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Skips the escaped character, so an escaped separator never splits. Empty text gives
            // one empty part.
            ++i;
        } else if (text[i] == separator) {
            parts.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    parts.push_back(text.substr(begin));
    return parts;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Number(double value) {
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Hex(uint8_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Two uppercase digits, one per nibble, so 10 gives 0x0A.
    return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0xF];
}

bool ReadInteger(std::string_view text, int64_t* value) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Only a prefix followed by more characters switches the base. "0x" alone stays decimal and
    // fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return false;
    }
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // A negative number may reach one more than INT64_MAX, so -9223372036854775808 reads as
    // INT64_MIN. Negating in unsigned arithmetic avoids a signed overflow.
    if (magnitude > kMax + (negative ? 1 : 0)) return false;
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool ReadDouble(std::string_view text, double* value) {
    text = Trim(text);
    // from_chars takes no leading plus. It does accept inf and nan, which isfinite then refuses;
    // trailing text is refused as well.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           std::isfinite(*value);
}

bool ReadByte(std::string_view text, uint8_t* value) {
    int64_t number = 0;
    // Any form ReadInteger takes, from 0 to 255, such as 0x1D or 29.
    if (!ReadInteger(text, &number) || number < 0 || number > 0xFF) return false;
    *value = static_cast<uint8_t>(number);
    return true;
}

}  // namespace

// The kind indexes the name table, so it must be one of the five kinds.
const char* KindName(GeneratorKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

std::optional<GeneratorKind> KindFromName(std::string_view name) {
    for (size_t i = 0; i < std::size(kKindNames); ++i) {
        if (name == kKindNames[i]) return static_cast<GeneratorKind>(i);
    }
    return std::nullopt;
}

GeneratorSettings DefaultSettings(const dbc::Signal& signal, GeneratorKind kind) {
    GeneratorSettings settings;
    settings.kind = kind;
    settings.min = dbc::RawMinimum(signal);
    settings.max = dbc::RawMaximum(signal);
    // Ramp ends are the physical range where the signal has one, else, for an integer signal, the
    // raw range scaled. A signal with neither keeps the settings' own from and to.
    if (dbc::HasRange(signal)) {
        settings.from = signal.minimum;
        settings.to = signal.maximum;
    } else if (IsInteger(signal)) {
        settings.from = static_cast<double>(settings.min) * signal.factor + signal.offset;
        settings.to = static_cast<double>(settings.max) * signal.factor + signal.offset;
    }
    // One scaling step for an integer signal, so factor -0.5 gives 0.5; otherwise 1.
    settings.rampStep = IsInteger(signal) && signal.factor != 0 ? std::fabs(signal.factor) : 1;
    return settings;
}

std::string FormatParams(const GeneratorSettings& s) {
    switch (s.kind) {
        case GeneratorKind::kFixed:
            return {};
        case GeneratorKind::kCounter:
            // Each kind writes only its own keys, which ParseSettings reads back under the same
            // names.
            return "step=" + std::to_string(s.step) + ";min=" + std::to_string(s.min) +
                   ";max=" + std::to_string(s.max);
        case GeneratorKind::kRamp:
            return "from=" + Number(s.from) + ";to=" + Number(s.to) + ";step=" + Number(s.rampStep);
        case GeneratorKind::kList: {
            std::string text = "values=";
            for (size_t i = 0; i < s.values.size(); ++i) {
                if (i > 0) text += '|';
                text += Escaped(s.values[i]);
            }
            return text;
        }
        case GeneratorKind::kChecksum: {
            std::string text =
                std::string("algo=") + kChecksumNames[static_cast<size_t>(s.checksum)];
            // Start, final xor and data id are written only for CRC-8. An absent data id writes no
            // id key.
            if (s.checksum == ChecksumKind::kCrc8J1850) {
                text += ";start=" + Hex(s.start) + ";xor=" + Hex(s.finalXor);
                if (s.dataId) text += ";id=" + Hex(*s.dataId);
            }
            return text;
        }
    }
    return {};
}

bool ParseSettings(const dbc::Signal& signal, GeneratorKind kind, std::string_view params,
                   GeneratorSettings* settings, std::string* reason) {
    // Keys left out keep the signal's defaults, and a repeated key takes its last value.
    GeneratorSettings s = DefaultSettings(signal, kind);
    for (const std::string_view part : Split(params, ';')) {
        if (Trim(part).empty()) continue;
        const std::vector<std::string_view> pair = Split(part, '=');
        if (pair.size() < 2) {
            *reason = "“" + std::string(Trim(part)) + "” 不是 名称=值";
            return false;
        }
        const std::string key = Unescaped(Trim(pair[0]));
        // The value is everything after the first unescaped =, so further = signs stay in it.
        const std::string_view raw = part.substr(pair[0].size() + 1);
        const std::string value = Unescaped(Trim(raw));
        bool ok = true;
        if (kind == GeneratorKind::kCounter && key == "step") {
            ok = ReadInteger(value, &s.step);
        } else if (kind == GeneratorKind::kCounter && key == "min") {
            ok = ReadInteger(value, &s.min);
        } else if (kind == GeneratorKind::kCounter && key == "max") {
            ok = ReadInteger(value, &s.max);
        } else if (kind == GeneratorKind::kRamp && key == "from") {
            ok = ReadDouble(value, &s.from);
        } else if (kind == GeneratorKind::kRamp && key == "to") {
            ok = ReadDouble(value, &s.to);
        } else if (kind == GeneratorKind::kRamp && key == "step") {
            ok = ReadDouble(value, &s.rampStep);
        } else if (kind == GeneratorKind::kList && key == "values") {
            s.values.clear();
            // Items are split while still escaped, so a | survives inside an item only when
            // escaped.
            for (const std::string_view item : Split(Trim(raw), '|')) {
                s.values.push_back(Unescaped(Trim(item)));
            }
        } else if (kind == GeneratorKind::kChecksum && key == "algo") {
            const auto* found =
                std::find(std::begin(kChecksumNames), std::end(kChecksumNames), value);
            ok = found != std::end(kChecksumNames);
            if (ok) s.checksum = static_cast<ChecksumKind>(found - std::begin(kChecksumNames));
        } else if (kind == GeneratorKind::kChecksum && key == "start") {
            ok = ReadByte(value, &s.start);
        } else if (kind == GeneratorKind::kChecksum && key == "xor") {
            ok = ReadByte(value, &s.finalXor);
        } else if (kind == GeneratorKind::kChecksum && key == "id") {
            uint8_t id = 0;
            ok = value.empty() || ReadByte(value, &id);
            s.dataId = value.empty() ? std::nullopt : std::optional<uint8_t>(id);
        } else {
            *reason = "不认识的参数 " + key;
            return false;
        }
        if (!ok) {
            *reason = key + " 的值 “" + value + "” 无效";
            return false;
        }
    }
    *reason = CheckSettings(signal, s);
    if (!reason->empty()) return false;
    *settings = std::move(s);
    return true;
}

std::string CheckSettings(const dbc::Signal& signal, const GeneratorSettings& s) {
    switch (s.kind) {
        case GeneratorKind::kFixed:
            return {};
        case GeneratorKind::kCounter:
            if (!IsInteger(signal)) return "计数器只用于整数信号";
            if (s.min > s.max) return "min 大于 max";
            if (s.min < dbc::RawMinimum(signal) || s.max > dbc::RawMaximum(signal)) {
                return "min … max 超出信号的原始值范围 " + std::to_string(dbc::RawMinimum(signal)) +
                       " … " + std::to_string(dbc::RawMaximum(signal));
            }
            if (s.step < 1) return "step 须至少为 1";
            return {};
        case GeneratorKind::kRamp: {
            if (!(s.rampStep > 0)) return "step 须大于 0";
            for (const double end : {s.from, s.to}) {
                // Only the two ends are encoded here; a value between them is checked when Peek
                // encodes it.
                const dbc::Encoded encoded = dbc::EncodePhysical(signal, end);
                if (!encoded.ok) return encoded.reason;
            }
            return {};
        }
        case GeneratorKind::kList:
            if (s.values.empty()) return "列表为空";
            for (const std::string& value : s.values) {
                const dbc::Encoded encoded = dbc::EncodeText(signal, value);
                if (!encoded.ok) return encoded.reason;
            }
            return {};
        case GeneratorKind::kChecksum:
            if (!IsInteger(signal)) return "校验和只用于整数信号";
            return {};
    }
    return {};
}

bool SignalGenerator::GivesValue() const {
    return settings_.kind == GeneratorKind::kCounter || settings_.kind == GeneratorKind::kRamp ||
           settings_.kind == GeneratorKind::kList;
}

int64_t SignalGenerator::Count() const {
    // Adds in unsigned arithmetic and converts back, so min -2 with 3 counted gives 1.
    return static_cast<int64_t>(static_cast<uint64_t>(settings_.min) + counted_);
}

double SignalGenerator::RampValue() const {
    // With steps 0 (no positive step, or no span), phase_ stays 0, k equals steps, and to is sent
    // every time.
    const uint64_t steps = RampSteps(settings_);
    // phase_ runs from 0 to 2·steps−1, and k climbs then falls back. With 4 steps, phases 0 … 7
    // give k 0,1,2,3,4,3,2,1.
    const uint64_t k = phase_ <= steps ? phase_ : 2 * steps - phase_;
    const double span = std::fabs(settings_.to - settings_.from);
    // The far end exactly, however the steps add up.
    if (k == steps) return settings_.to;
    // The last step may be shorter than rampStep: 0 to 10 by 3 gives 0, 3, 6, 9, then 10 at k 4.
    const double moved = std::min(static_cast<double>(k) * settings_.rampStep, span);
    return settings_.to >= settings_.from ? settings_.from + moved : settings_.from - moved;
}

Generated SignalGenerator::Peek(const dbc::Signal& signal) const {
    dbc::Encoded encoded;
    switch (settings_.kind) {
        case GeneratorKind::kCounter:
            encoded = dbc::EncodeRaw(signal, Count());
            break;
        case GeneratorKind::kRamp:
            encoded = dbc::EncodePhysical(signal, RampValue());
            break;
        case GeneratorKind::kList:
            if (settings_.values.empty()) return {false, 0, "列表为空"};
            // Taking the index modulo the list's size keeps it inside the list.
            encoded = dbc::EncodeText(signal, settings_.values[index_ % settings_.values.size()]);
            break;
        case GeneratorKind::kFixed:
        case GeneratorKind::kChecksum:
            // Fixed and checksum kinds give no value here. Build reads the typed text for the
            // first and places the second after all other signals.
            return {false, 0, "不生成值"};
    }
    return {encoded.ok, encoded.bits, encoded.reason};
}

void SignalGenerator::Advance() {
    switch (settings_.kind) {
        case GeneratorKind::kCounter: {
            const uint64_t range = CounterRange(settings_);
            const uint64_t step = static_cast<uint64_t>(settings_.step);
            // With a full 2^64 range, counted_ simply wraps modulo 2^64.
            if (range == 0) {
                counted_ += step;
                break;
            }
            const uint64_t s = step % range;
            // counted_ stays below range, and this adds step modulo range without overflow. For
            // example, range 16, step 5 and counted 14 give s 5; since 14 ≥ 11 the result is 3,
            // which is (14+5) mod 16.
            counted_ = counted_ >= range - s ? counted_ - (range - s) : counted_ + s;
            break;
        }
        case GeneratorKind::kRamp: {
            const uint64_t steps = RampSteps(settings_);
            // Counts through both legs of the ramp, up and then back.
            phase_ = steps == 0 ? 0 : (phase_ + 1) % (2 * steps);
            break;
        }
        case GeneratorKind::kList:
            if (!settings_.values.empty()) index_ = (index_ + 1) % settings_.values.size();
            break;
        case GeneratorKind::kFixed:
        case GeneratorKind::kChecksum:
            break;
    }
}

std::vector<bool> OccupiedBytes(const dbc::Signal& signal, size_t frameSize) {
    std::vector<uint8_t> probe(frameSize, 0);
    std::vector<bool> occupied(frameSize, false);
    if (!dbc::FitsIn(signal, frameSize)) return occupied;
    // All ones go into a blank frame, so each byte that comes out non-zero holds some of the
    // signal's bits. A signal that does not fit marks no byte.
    dbc::InsertBits(signal, ~uint64_t{0}, probe);
    for (size_t i = 0; i < frameSize; ++i) occupied[i] = probe[i] != 0;
    return occupied;
}

void PlaceChecksum(const dbc::Signal& signal, const GeneratorSettings& settings,
                   std::span<uint8_t> frame) {
    const std::vector<bool> occupied = OccupiedBytes(signal, frame.size());
    std::vector<uint8_t> covered;
    for (size_t i = 0; i < frame.size(); ++i) {
        // Every byte the checksum signal touches is left out whole, along with any other signal's
        // bits that share it. An 8-byte frame with the checksum in byte 0 covers bytes 1 … 7, in
        // order.
        if (!occupied[i]) covered.push_back(frame[i]);
    }
    uint64_t value = 0;
    switch (settings.checksum) {
        case ChecksumKind::kCrc8J1850:
            value = Crc8J1850(covered, settings.start, settings.finalXor, settings.dataId);
            break;
        case ChecksumKind::kSum:
            // The sum is given the signal's length in bits.
            value = ByteSum(covered, Length(signal));
            break;
        case ChecksumKind::kXor:
            value = ByteXor(covered);
            break;
    }
    dbc::InsertBits(signal, value, frame);
}

}  // namespace korvex::tx
