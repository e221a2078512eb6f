/*
 * Writes and reads PEAK TRC traces. AppendTrcHeader rounds the start down to its millisecond and
 * writes a version 2.1 header holding the start as a local day count and as a readable comment;
 * AppendTrcFrame lines then carry offsets from that start. TrcParser is fed a file's lines in
 * order. Header lines before the first frame line set the column layout, from the version or from
 * "$COLUMNS", and the start. Each frame line is split into words and its fields are found by
 * column letter. Time conversions pass through local wall time handled as if it were UTC.
 */
#include "trc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "text_fields.h"

namespace korvex::capture {
namespace {

using text::EqualsNoCase;
using text::Number;
using text::Words;

// Microseconds in one day.
constexpr int64_t kUsPerDay = 86'400'000'000;
// 1899-12-30, the day count's origin, is this many days before 1970-01-01.
constexpr int64_t kEpochDay = 25569;

// Rounds toward negative infinity: FloorDiv(-1, 1000000) is -1 where plain division gives 0, so
// times before the epoch keep a remainder between 0 and b-1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// Local wall-clock time written as if it were UTC ("wall" microseconds) and back: the day count
// is local time, without a zone.
std::optional<int64_t> WallUs(int64_t epochUs) {
    const auto t = static_cast<std::time_t>(FloorDiv(epochUs, 1'000'000));
    std::tm local{};
    // When the time cannot be broken down locally, no wall time is given.
    if (localtime_r(&t, &local) == nullptr) return std::nullopt;
    // timegm reads the local broken-down time as UTC. At UTC+2, for example, 00:00 UTC becomes
    // 02:00 "wall", and the sub-second microseconds are added back unchanged.
    return static_cast<int64_t>(timegm(&local)) * 1'000'000 + (epochUs - int64_t(t) * 1'000'000);
}

std::optional<int64_t> EpochUsOfWall(int64_t wallUs) {
    const auto t = static_cast<std::time_t>(FloorDiv(wallUs, 1'000'000));
    std::tm wall{};
    if (gmtime_r(&t, &wall) == nullptr) return std::nullopt;
    // -1 lets mktime decide from the zone rules whether daylight saving applies at that local
    // time.
    wall.tm_isdst = -1;
    const std::time_t epoch = std::mktime(&wall);
    if (epoch == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(epoch) * 1'000'000 + (wallUs - int64_t(t) * 1'000'000);
}

// "D.M.YYYY H:MM:SS[.mmm[.t]]" of the "Start time:" comment, local time; t is tenths of a
// millisecond.
std::optional<int64_t> ParseStartComment(std::string_view text) {
    const Words w(text);
    const std::string_view date = w[0];
    const std::string_view clock = w[1];
    const size_t dot1 = date.find('.');
    // When the first dot is missing, the search starts at npos, finds nothing, and the date is
    // rejected.
    const size_t dot2 = date.find('.', dot1 == std::string_view::npos ? dot1 : dot1 + 1);
    if (dot2 == std::string_view::npos) return std::nullopt;
    const auto day = Number(date.substr(0, dot1), 10, 2);
    const auto month = Number(date.substr(dot1 + 1, dot2 - dot1 - 1), 10, 2);
    const auto year = Number(date.substr(dot2 + 1), 10, 4);
    if (!day || !month || !year || *day < 1 || *day > 31 || *month < 1 || *month > 12 ||
        *year < 1970)
        return std::nullopt;
    // "H:MM:SS" is the shortest clock accepted, at 7 characters.
    if (clock.size() < 7) return std::nullopt;
    const size_t c1 = clock.find(':');
    const size_t c2 = clock.find(':', c1 == std::string_view::npos ? c1 : c1 + 1);
    if (c2 == std::string_view::npos) return std::nullopt;
    std::string_view rest = clock.substr(c2 + 1);
    const auto hour = Number(clock.substr(0, c1), 10, 2);
    const auto minute = Number(clock.substr(c1 + 1, c2 - c1 - 1), 10, 2);
    const auto second = Number(rest.substr(0, rest.find('.')), 10, 2);
    // A second of 60 is allowed so that a leap second parses.
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    int64_t micro = 0;
    if (const size_t dot = rest.find('.'); dot != std::string_view::npos) {
        rest.remove_prefix(dot + 1);
        const size_t tenth = rest.find('.');
        // The milliseconds are taken as a number, not as a fraction: "01.457.3" gives 457000 µs
        // plus 3 tenths, which is 457300 µs.
        const auto ms = Number(rest.substr(0, tenth), 10, 3);
        if (!ms) return std::nullopt;
        micro = static_cast<int64_t>(*ms) * 1000;
        if (tenth != std::string_view::npos) {
            const auto t = Number(rest.substr(tenth + 1), 10, 1);
            if (!t) return std::nullopt;
            micro += static_cast<int64_t>(*t) * 100;
        }
    }
    std::tm local{};
    local.tm_year = static_cast<int>(*year) - 1900;
    local.tm_mon = static_cast<int>(*month) - 1;
    local.tm_mday = static_cast<int>(*day);
    local.tm_hour = static_cast<int>(*hour);
    local.tm_min = static_cast<int>(*minute);
    local.tm_sec = static_cast<int>(*second);
    local.tm_isdst = -1;
    // mktime reads the fields as local time, so the comment's clock must be in the zone of the
    // machine parsing it.
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(t) * 1'000'000 + micro;
}

template <typename... Args>
void AppendF(std::string& out, const char* format, Args... args) {
    char buffer[160];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // The output is cut to 159 characters, the buffer less its terminator; a formatting error (n <
    // 0) appends nothing.
    if (n > 0) out.append(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// The columns of the versions that do not name them.
std::string_view DefaultColumns(int major, int minor) {
    // Version 2.0 gives "NOTIdlD" and other 2.x versions give "NOTBIdRLD"; any major version below
    // 2 is treated as 1.x, and a 1.x minor above 2 falls through to "NOBTIRLD".
    if (major >= 2) return minor == 0 ? "NOTIdlD" : "NOTBIdRLD";
    if (minor == 0) return "NOILD";
    if (minor == 1) return "NOTILD";
    if (minor == 2) return "NOBTILD";
    return "NOBTIRLD";
}

}  // namespace

std::string FormatTrcStartTime(int64_t epochUs) {
    const auto wall = WallUs(epochUs);
    if (!wall) return {};
    // Whole days since 1899-12-30, so the day of 1970-01-01 is 25569.
    const int64_t days = FloorDiv(*wall, kUsPerDay) + kEpochDay;
    const int64_t ofDay = *wall - FloorDiv(*wall, kUsPerDay) * kUsPerDay;
    // Ten decimals of a day are units of 8.64 µs: ofDay / 8.64, rounded.
    const int64_t fraction = std::min<int64_t>((ofDay * 25 + 108) / 216, 9'999'999'999);
    std::string out;
    AppendF(out, "%lld.%010lld", static_cast<long long>(days), static_cast<long long>(fraction));
    return out;
}

std::optional<int64_t> ParseTrcStartTime(std::string_view text) {
    const size_t dot = text.find('.');
    // At most 6 digits of day count; the fraction is optional.
    const auto days = Number(text.substr(0, dot), 10, 6);
    if (!days) return std::nullopt;
    double fraction = 0;
    if (dot != std::string_view::npos) {
        const std::string_view digits = text.substr(dot + 1);
        if (digits.empty() || digits.size() > 15) return std::nullopt;
        double scale = 0.1;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            fraction += (c - '0') * scale;
            scale /= 10;
        }
    }
    // To 10 µs: the writers' ten decimals are 8.64 µs, so a start on a whole millisecond comes
    // back exactly.
    const auto ofDay = static_cast<int64_t>(std::llround(fraction * double(kUsPerDay) / 10)) * 10;
    const int64_t wall = (static_cast<int64_t>(*days) - kEpochDay) * kUsPerDay + ofDay;
    // The day count holds local time without a zone, so mktime turns it back into epoch time.
    return EpochUsOfWall(wall);
}

// Floors to the millisecond: 1,500,999 becomes 1,500,000 and -1 becomes -1000.
int64_t TrcStartUs(int64_t startUs) { return FloorDiv(startUs, 1000) * 1000; }

void AppendTrcHeader(std::string& out, int64_t startUs) {
    const int64_t start = TrcStartUs(startUs);
    out += ";$FILEVERSION=2.1\n;$STARTTIME=";
    out += FormatTrcStartTime(start);
    out += "\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n;\n";
    // The start is a whole millisecond, so start/1000 - t*1000 gives its millisecond of the
    // second, from 0 to 999, even before the epoch.
    const auto t = static_cast<std::time_t>(FloorDiv(start, 1'000'000));
    std::tm local{};
    if (localtime_r(&t, &local) != nullptr) {
        // The trailing ".0" is tenths of a millisecond, always 0 for a start rounded to the
        // millisecond.
        AppendF(out, ";   Start time: %02d.%02d.%04d %02d:%02d:%02d.%03d.0\n", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(start / 1000 - int64_t(t) * 1000));
    }
    out +=
        ";-------------------------------------------------------------------------------\n"
        ";   Message   Time    Type ID     Rx/Tx\n"
        ";   Number    Offset  |  Bus  [hex]  |  Reserved\n"
        ";   |         [ms]    |  |    |      |  |  Data Length Code\n"
        ";   |         |       |  |    |      |  |  |    Data [hex] ...\n"
        ";   |         |       |  |    |      |  |  |    |\n"
        ";---+-- ------+------ +- +- --+----- +- +- +--- +- -- -- -- -- -- -- --\n";
}

void AppendTrcFrame(std::string& out, const CAN_msg& frame, int64_t number, int64_t offsetUs,
                    bool tx) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Negative offsets are clamped to 0.
    if (offsetUs < 0) offsetUs = 0;
    const bool extended = frame.Fmt != 0;
    const uint32_t id = frame.ID & (extended ? 0x1FFFFFFFu : 0x7FFu);
    const int length = frame.Len > 8 ? 8 : frame.Len;
    const bool remote = frame.Typ != 0;
    // Remote frames and zero-length frames get no data bytes and no padded length column.
    const bool data = !remote && length > 0;
    // The length column is four wide where data follows it.
    AppendF(out,
            data ? "%7lld %9lld.%03lld %s  1 %8.*X %s -  %-4d"
                 : "%7lld %9lld.%03lld %s  1 %8.*X %s -  %d",
            static_cast<long long>(number), static_cast<long long>(offsetUs / 1000),
            static_cast<long long>(offsetUs % 1000), remote ? "RR" : "DT", extended ? 8 : 4, id,
            tx ? "Tx" : "Rx", length);
    if (data) {
        for (int i = 0; i < length; ++i) {
            // Each byte is written as a blank and two uppercase hex digits.
            const char byte[3] = {' ', kHex[frame.Data[i] >> 4], kHex[frame.Data[i] & 0xF]};
            out.append(byte, 3);
        }
    }
    out += '\n';
}

void AppendTrcComment(std::string& out, std::string_view text) {
    out += ";   ";
    // Line breaks become blanks so the text stays on the single line that starts with ';'.
    for (char c : text) out += c == '\n' || c == '\r' ? ' ' : c;
    out += '\n';
}

int TrcParser::Column(char letter) const {
    const size_t at = columns_.find(letter);
    // The position of the letter in columns_, or -1; Words::operator[] turns -1 into an empty
    // word.
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

TrcParser::Result TrcParser::Parse(std::string_view line, TimedFrame* out, LineError* error) {
    // Fills error only when the caller passed one, and always yields kBad.
    const auto bad = [error](const char* reason, BadLine kind = BadLine::kFormat) {
        if (error != nullptr) {
            error->kind = kind;
            error->detail = reason;
        }
        return Result::kBad;
    };
    if (line.empty()) return Result::kOther;
    if (line.front() == ';') {
        // Once a frame line has been seen, every ';' line is a comment.
        if (headerDone_) return Result::kOther;
        if (line.starts_with(";$FILEVERSION=")) {
            // 14 is the length of ";$FILEVERSION="; a version without a dot counts as minor 0.
            const std::string_view version = line.substr(14);
            const size_t dot = version.find('.');
            const auto major = Number(version.substr(0, dot), 10, 2);
            const auto minor = dot == std::string_view::npos
                                   ? std::optional<uint64_t>(0)
                                   : Number(version.substr(dot + 1), 10, 2);
            if (!major || !minor) return bad("file version is not a number");
            // A later "$COLUMNS" line replaces these defaults, so the file's order decides.
            columns_ = DefaultColumns(static_cast<int>(*major), static_cast<int>(*minor));
        } else if (line.starts_with(";$STARTTIME=")) {
            const auto start = ParseTrcStartTime(line.substr(12));
            if (!start) return bad("start time is not a day count");
            startUs_ = *start;
            haveStart_ = true;
        } else if (line.starts_with(";$COLUMNS=")) {
            std::string letters;
            for (char c : line.substr(10)) {
                if (c != ',' && !text::IsSpace(c)) letters += c;
            }
            // Words keeps only its first kMax words, so further columns could never be looked up.
            if (letters.empty() || letters.size() > Words::kMax) return bad("no columns named");
            columns_ = letters;
        } else if (const size_t at = line.find("Start time:");
                   at != std::string_view::npos && !haveStart_) {
            // The comment only fills the start while no "$STARTTIME" has been seen, and does not
            // set haveStart_, so a later "$STARTTIME" still replaces it.
            if (const auto start = ParseStartComment(line.substr(at + 11))) startUs_ = *start;
        }
        return Result::kOther;
    }
    // The first line not starting with ';' ends the header.
    headerDone_ = true;

    const Words w(line);
    const auto word = [&](char letter) { return w[Column(letter)]; };
    // 1.0 has no type column: every line is a received frame.
    const std::string_view type = Column('T') < 0 ? std::string_view("Rx") : word('T');
    bool remote = false;
    // Version 2.x gives the direction its own 'd' column; 1.x puts Rx or Tx in the type column,
    // which then replaces it.
    std::string_view direction = word('d');
    if (type == "Rx" || type == "Tx") {
        direction = type;
    } else if (type == "RR") {
        remote = true;
    } else if (type == "ER" || type == "Error") {
        return bad("error frame", BadLine::kErrorFrame);
    } else if (type == "FD" || type == "FB" || type == "FE" || type == "BI") {
        return bad("CAN FD frames are not supported", BadLine::kCanFd);
    } else if (type == "ST" || type == "EC" || type == "EV" || type == "Warng") {
        // Status and event lines are skipped as not frames rather than reported as bad.
        return Result::kOther;
    } else if (type != "DT") {
        return bad("unknown message type");
    }
    // An empty direction is accepted and later read as received.
    if (!direction.empty() && direction != "Rx" && direction != "Tx")
        return bad("expected Rx or Tx");

    // Milliseconds with up to 3 decimals, in microseconds: "0.457" gives 457, and further decimals
    // are dropped.
    const auto offset = text::Decimal(word('O'), 3);
    if (!offset) return bad("expected a time offset in milliseconds");
    const std::string_view idText = word('I');
    // Version 1 marks bus errors and status with this identifier.
    if (EqualsNoCase(idText, "FFFFFFFF")) return bad("error frame", BadLine::kErrorFrame);
    const auto id = Number(idText, 16, 8);
    if (!id) return bad("identifier is not a number");
    // The width of the identifier decides its format: "0300" is standard, "00000300" is extended.
    const bool extended = idText.size() > 4;
    if (*id > (extended ? 0x1FFFFFFFu : 0x7FFu))
        return bad("identifier out of range for its format", BadLine::kIdRange);

    // Version 2.0 names its length column 'l' rather than 'L'.
    const std::string_view lengthText = Column('L') >= 0 ? word('L') : word('l');
    const auto length = Number(lengthText, 10, 2);
    if (!length) return bad("missing data length");
    if (*length > 8) return bad("more than 8 data bytes");
    const int data = Column('D');
    // Version 1 writes a remote frame as a data frame with "RTR" where the data would be.
    if (data >= 0 && w[data] == "RTR") remote = true;

    CAN_msg frame{};
    frame.ID = static_cast<uint32_t>(*id);
    frame.Fmt = extended ? 1 : 0;
    frame.Typ = remote ? 1 : 0;
    frame.Len = static_cast<uint8_t>(*length);
    if (!remote) {
        // Every data byte that the length announces must be present as a word after the data
        // column.
        if (data < 0 || w.count < data + frame.Len)
            return bad("fewer data bytes than the length says");
        for (int i = 0; i < frame.Len; ++i) {
            const auto byte = Number(w[data + i], 16, 2);
            if (!byte) return bad("data byte is not a number");
            frame.Data[i] = static_cast<uint8_t>(*byte);
        }
    }
    // Without any start, startUs_ stays 0 and the time is the offset alone.
    out->timestampUs = startUs_ + *offset;
    out->frame = frame;
    // Only "Tx" marks a sent frame; an empty direction counts as received.
    out->tx = direction == "Tx";
    return Result::kFrame;
}

}  // namespace korvex::capture
