#include "asc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "text_fields.h"

namespace korvex::capture {
namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

using text::EqualsNoCase;
using text::Number;
using text::Words;

// "seconds[.fraction]" in microseconds; digits past the sixth are dropped.
std::optional<int64_t> Seconds(std::string_view s) { return text::Decimal(s, 6); }

int IndexOf(std::string_view word, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (EqualsNoCase(word, names[i])) return i;
    return -1;
}

template <typename... Args>
void AppendF(std::string& out, const char* format, Args... args) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n > 0) out.append(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

}  // namespace

std::string FormatAscDate(int64_t epochMs) {
    int64_t seconds = epochMs / 1000;
    int64_t ms = epochMs % 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return {};
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    std::string out;
    AppendF(out, "%s %s %d %02d:%02d:%02d.%03d %s %d", kDays[local.tm_wday % 7],
            kMonths[local.tm_mon % 12], local.tm_mday, hour12, local.tm_min, local.tm_sec,
            static_cast<int>(ms), local.tm_hour < 12 ? "am" : "pm", local.tm_year + 1900);
    return out;
}

std::optional<int64_t> ParseAscDate(std::string_view text) {
    // Weekday, month, day, time, [am|pm], year.
    const Words w(text);
    if (w.count < 5 || w.count > 6) return std::nullopt;
    const int month = IndexOf(w[1], kMonths, 12);
    const auto day = Number(w[2], 10, 2);
    if (IndexOf(w[0], kDays, 7) < 0 || month < 0 || !day || *day < 1 || *day > 31)
        return std::nullopt;
    const std::string_view clock = w[3];
    if (clock.size() < 8 || clock[2] != ':' || clock[5] != ':') return std::nullopt;
    const auto hour = Number(clock.substr(0, 2), 10, 2);
    const auto minute = Number(clock.substr(3, 2), 10, 2);
    const auto second = Seconds(clock.substr(6));
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second >= 61'000'000)
        return std::nullopt;
    int64_t h = static_cast<int64_t>(*hour);
    if (w.count == 6) {
        const bool pm = EqualsNoCase(w[4], "pm");
        if (!pm && !EqualsNoCase(w[4], "am")) return std::nullopt;
        if (h < 1 || h > 12) return std::nullopt;
        h = h % 12 + (pm ? 12 : 0);
    }
    const auto year = Number(w[w.count - 1], 10, 4);
    if (!year || *year < 1970) return std::nullopt;

    std::tm local{};
    local.tm_year = static_cast<int>(*year) - 1900;
    local.tm_mon = month;
    local.tm_mday = static_cast<int>(*day);
    local.tm_hour = static_cast<int>(h);
    local.tm_min = static_cast<int>(*minute);
    local.tm_sec = static_cast<int>(*second / 1000000);
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(t) * 1000000 + *second % 1000000;
}

int64_t AscStartUs(int64_t startUs) {
    int64_t ms = startUs / 1000;
    if (startUs % 1000 < 0) --ms;
    return ms * 1000;
}

void AppendAscHeader(std::string& out, int64_t startUs) {
    const std::string date = FormatAscDate(AscStartUs(startUs) / 1000);
    out += "date ";
    out += date;
    out += "\nbase hex  timestamps absolute\ninternal events logged\nBegin Triggerblock ";
    out += date;
    out += "\n   0.000000 Start of measurement\n";
}

void AppendAscFrame(std::string& out, const CAN_msg& frame, int64_t offsetUs, bool tx) {
    // By hand rather than printf: saving ten million lines spends most of its time here.
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (offsetUs < 0) offsetUs = 0;
    const bool extended = frame.Fmt != 0;
    const uint32_t id = frame.ID & (extended ? 0x1FFFFFFFu : 0x7FFu);
    const int length = frame.Len > 8 ? 8 : frame.Len;

    // "%4lld.%06lld": seconds right-aligned in four columns, then microseconds.
    char line[96];
    char* p = line + 24;
    int64_t micros = offsetUs % 1000000;
    for (int i = 0; i < 6; ++i, micros /= 10) *--p = static_cast<char>('0' + micros % 10);
    *--p = '.';
    int64_t seconds = offsetUs / 1000000;
    int digits = 0;
    do {
        *--p = static_cast<char>('0' + seconds % 10);
        seconds /= 10;
        ++digits;
    } while (seconds > 0);
    for (; digits < 4; ++digits) *--p = ' ';
    out.append(p, line + 24);

    // " 1  " then the identifier, "x" for extended, padded to 15 columns.
    p = line;
    std::memcpy(p, " 1  ", 4);
    p += 4;
    char* idStart = p;
    int shift = 28;
    while (shift > 0 && (id >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) *p++ = kHex[(id >> shift) & 0xF];
    if (extended) *p++ = 'x';
    while (p - idStart < 15) *p++ = ' ';
    std::memcpy(p, tx ? " Tx   " : " Rx   ", 6);
    p += 6;
    *p++ = frame.Typ != 0 ? 'r' : 'd';
    *p++ = ' ';
    *p++ = kHex[length];
    if (frame.Typ == 0) {
        for (int i = 0; i < length; ++i) {
            *p++ = ' ';
            *p++ = kHex[frame.Data[i] >> 4];
            *p++ = kHex[frame.Data[i] & 0xF];
        }
    }
    *p++ = '\n';
    out.append(line, p);
}

void AppendAscComment(std::string& out, std::string_view text) {
    out += "// ";
    for (char c : text) out += c == '\n' || c == '\r' ? ' ' : c;
    out += '\n';
}

void AppendAscFooter(std::string& out) { out += "End TriggerBlock\n"; }

AscParser::Result AscParser::Parse(std::string_view line, TimedFrame* out, LineError* error) {
    const auto bad = [error](const char* reason, BadLine kind = BadLine::kFormat) {
        if (error != nullptr) {
            error->kind = kind;
            error->detail = reason;
        }
        return Result::kBad;
    };
    const Words w(line);
    if (w.count == 0 || w[0].starts_with("//")) return Result::kOther;

    if (w[0] == "date") {
        const auto at = static_cast<size_t>(w[0].data() + w[0].size() - line.data());
        if (const auto start = ParseAscDate(line.substr(at))) startUs_ = lastUs_ = *start;
        return Result::kOther;
    }
    if (w[0] == "base") {
        // "base hex  timestamps absolute"
        if (w[1] != "hex" && w[1] != "dec") return bad("base must be hex or dec");
        hex_ = w[1] == "hex";
        if (w[2] == "timestamps") relative_ = w[3] == "relative";
        return Result::kOther;
    }
    if (w[0] == "Begin") {
        // Times count from the trigger block's start where it names one, as python-can reads it;
        // writers that put the file's creation time into the date line rely on this.
        if (EqualsNoCase(w[1], "Triggerblock")) {
            const auto at = static_cast<size_t>(w[1].data() + w[1].size() - line.data());
            if (const auto start = ParseAscDate(line.substr(at))) startUs_ = lastUs_ = *start;
        }
        return Result::kOther;
    }
    if (w[0] == "internal" || w[0] == "no" || w[0] == "End") return Result::kOther;

    const auto time = Seconds(w[0]);
    if (!time) return bad("expected a time in seconds");
    const int64_t eventUs = relative_ ? lastUs_ + *time : startUs_ + *time;
    lastUs_ = eventUs;
    // Only "<channel> <id> Rx|Tx d|r ..." is a classic frame; other events are not frames.
    if (w[1] == "CANFD") return bad("CAN FD frames are not supported", BadLine::kCanFd);
    if (!Number(w[1], 10, 3)) return Result::kOther;
    if (EqualsNoCase(w[2], "ErrorFrame")) return bad("error frame", BadLine::kErrorFrame);
    if (w[3] != "Rx" && w[3] != "Tx") return Result::kOther;

    const int base = hex_ ? 16 : 10;
    std::string_view idText = w[2];
    const bool extended = !idText.empty() && (idText.back() == 'x' || idText.back() == 'X');
    if (extended) idText.remove_suffix(1);
    const auto id = Number(idText, base, hex_ ? 8 : 9);
    if (!id) return bad("identifier is not a number");
    if (*id > (extended ? 0x1FFFFFFFu : 0x7FFu))
        return bad("identifier out of range for its format", BadLine::kIdRange);

    CAN_msg frame{};
    frame.ID = static_cast<uint32_t>(*id);
    frame.Fmt = extended ? 1 : 0;
    const std::string_view type = w[4];
    if (type != "d" && type != "r") return bad("expected d (data) or r (remote)");
    frame.Typ = type == "r" ? 1 : 0;
    // A remote frame's length is optional; what may follow it is not a number.
    const auto length = Number(w[5], base, 2);
    if (!length && frame.Typ == 0) return bad("missing data length");
    if (length && *length > 8) return bad("more than 8 data bytes");
    frame.Len = length ? static_cast<uint8_t>(*length) : 0;
    if (frame.Typ == 0) {
        if (w.count < 6 + frame.Len) return bad("fewer data bytes than the length says");
        for (int i = 0; i < frame.Len; ++i) {
            const auto byte = Number(w[6 + i], base, hex_ ? 2 : 3);
            if (!byte || *byte > 255) return bad("data byte is not a number");
            frame.Data[i] = static_cast<uint8_t>(*byte);
        }
    }
    out->timestampUs = eventUs;
    out->frame = frame;
    out->tx = w[3] == "Tx";
    return Result::kFrame;
}

}  // namespace korvex::capture
