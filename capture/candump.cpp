#include "candump.h"

#include <algorithm>
#include <iterator>

namespace korvex::capture {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

constexpr uint32_t kErrorFlag = 0x20000000;

std::optional<TimedFrame> Fail(LineError* error, const char* reason,
                               BadLine kind = BadLine::kFormat) {
    if (error != nullptr) {
        error->kind = kind;
        error->detail = reason;
    }
    return std::nullopt;
}

// "(seconds.fraction)"; the fraction is cut or padded to microseconds.
bool ParseTimestamp(std::string_view s, int64_t* us) {
    if (s.size() < 3 || s.front() != '(' || s.back() != ')') return false;
    s = s.substr(1, s.size() - 2);
    const size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : s.substr(dot + 1);
    if (whole.empty() || whole.size() > 12 || (dot != std::string_view::npos && fraction.empty()))
        return false;
    int64_t seconds = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        seconds = seconds * 10 + (c - '0');
    }
    int64_t micro = 0;
    int digits = 0;
    for (char c : fraction) {
        if (c < '0' || c > '9') return false;
        if (digits < 6) {
            micro = micro * 10 + (c - '0');
            ++digits;
        }
    }
    for (; digits < 6; ++digits) micro *= 10;
    *us = seconds * 1000000 + micro;
    return true;
}

}  // namespace

std::optional<TimedFrame> ParseCandumpLine(std::string_view line, LineError* error) {
    line = Trim(line);
    if (line.empty()) return Fail(error, "empty line");

    const size_t stampEnd = line.find_first_of(" \t");
    if (stampEnd == std::string_view::npos) return Fail(error, "expected '(time) interface frame'");
    TimedFrame out;
    if (!ParseTimestamp(line.substr(0, stampEnd), &out.timestampUs))
        return Fail(error, "bad timestamp, expected (seconds.microseconds)");

    std::string_view rest = Trim(line.substr(stampEnd));
    const size_t interfaceEnd = rest.find_first_of(" \t");
    if (interfaceEnd == std::string_view::npos) return Fail(error, "missing interface or frame");
    std::string_view frameText = Trim(rest.substr(interfaceEnd));
    const size_t frameEnd = frameText.find_first_of(" \t");
    if (frameEnd != std::string_view::npos) {
        // Newer tools mark the direction after the frame: R received, T transmitted.
        const std::string_view mark = Trim(frameText.substr(frameEnd));
        if (mark != "R" && mark != "T") return Fail(error, "unexpected text after the frame");
        out.tx = mark == "T";
        frameText = frameText.substr(0, frameEnd);
    }

    const size_t hash = frameText.find('#');
    if (hash == std::string_view::npos)
        return Fail(error, "missing '#' between identifier and data");
    const std::string_view idText = frameText.substr(0, hash);
    std::string_view dataText = frameText.substr(hash + 1);
    if (!dataText.empty() && dataText.front() == '#')
        return Fail(error, "CAN FD frames are not supported", BadLine::kCanFd);

    CAN_msg& frame = out.frame;
    if (idText.size() != 3 && idText.size() != 8)
        return Fail(error, "identifier must have 3 (standard) or 8 (extended) hex digits");
    uint32_t id = 0;
    for (char c : idText) {
        const int v = HexValue(c);
        if (v < 0) return Fail(error, "identifier is not hexadecimal");
        id = id << 4 | static_cast<uint32_t>(v);
    }
    frame.Fmt = idText.size() == 8 ? 1 : 0;
    if (frame.Fmt != 0 && (id & ~0x1FFFFFFFu) == kErrorFlag)
        return Fail(error, "error frame", BadLine::kErrorFrame);
    if (id > (frame.Fmt ? 0x1FFFFFFFu : 0x7FFu))
        return Fail(error, "identifier out of range for its format", BadLine::kIdRange);
    frame.ID = id;

    if (!dataText.empty() && (dataText.front() == 'R' || dataText.front() == 'r')) {
        frame.Typ = 1;
        dataText.remove_prefix(1);
        if (dataText.size() > 1 ||
            (dataText.size() == 1 && (dataText[0] < '0' || dataText[0] > '8')))
            return Fail(error, "remote frame length must be one digit 0-8");
        frame.Len = dataText.empty() ? 0 : static_cast<uint8_t>(dataText[0] - '0');
        return out;
    }

    if (dataText.size() % 2 != 0) return Fail(error, "odd number of data digits");
    if (dataText.size() > 16) return Fail(error, "more than 8 data bytes");
    for (size_t i = 0; i < dataText.size(); i += 2) {
        const int hi = HexValue(dataText[i]);
        const int lo = HexValue(dataText[i + 1]);
        if (hi < 0 || lo < 0) return Fail(error, "data is not hexadecimal");
        frame.Data[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
    }
    frame.Len = static_cast<uint8_t>(dataText.size() / 2);
    return out;
}

void AppendCandumpLine(std::string& out, const CAN_msg& frame, int64_t timestampUs,
                       std::string_view interface, DirectionMark mark) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (timestampUs < 0) timestampUs = 0;
    // "(seconds.micros) ": at most 20 digits of seconds and 6 of microseconds.
    char stamp[32];
    char* p = std::end(stamp);
    int64_t micros = timestampUs % 1000000;
    for (int i = 0; i < 6; ++i, micros /= 10) *--p = static_cast<char>('0' + micros % 10);
    *--p = '.';
    int64_t seconds = timestampUs / 1000000;
    do {
        *--p = static_cast<char>('0' + seconds % 10);
        seconds /= 10;
    } while (seconds > 0);
    *--p = '(';
    out.append(p, std::end(stamp));
    out += ") ";
    out.append(interface.substr(0, 16));
    out += ' ';

    const bool extended = frame.Fmt != 0;
    const uint32_t id = frame.ID & (extended ? 0x1FFFFFFFu : 0x7FFu);
    for (int shift = extended ? 28 : 8; shift >= 0; shift -= 4) out += kHex[(id >> shift) & 0xF];
    out += '#';
    const int length = frame.Len > 8 ? 8 : frame.Len;
    if (frame.Typ != 0) {
        out += 'R';
        if (length > 0) out += static_cast<char>('0' + length);
    } else {
        for (int i = 0; i < length; ++i) {
            out += kHex[frame.Data[i] >> 4];
            out += kHex[frame.Data[i] & 0xF];
        }
    }
    if (mark != DirectionMark::kNone) out += mark == DirectionMark::kTx ? " T" : " R";
    out += '\n';
}

std::string FormatCandumpLine(const CAN_msg& frame, int64_t timestampUs, std::string_view interface,
                              DirectionMark mark) {
    std::string line;
    AppendCandumpLine(line, frame, timestampUs, interface, mark);
    line.pop_back();
    return line;
}

}  // namespace korvex::capture
