#include "rx_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

namespace {

// ---- Query text

std::vector<QStringView> Words(QStringView text) {
    std::vector<QStringView> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (blank && start >= 0) {
            words.push_back(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return words;
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Two hex digits or "??"; the byte, -1 for any byte.
std::optional<int> PatternByte(QStringView word) {
    if (word == u"??") return -1;
    if (word.size() != 2) return std::nullopt;
    const int high = HexValue(word[0].unicode());
    const int low = HexValue(word[1].unicode());
    if (high < 0 || low < 0) return std::nullopt;
    return high << 4 | low;
}

std::optional<std::vector<int>> Pattern(const std::vector<QStringView>& words) {
    std::vector<int> bytes;
    for (QStringView word : words) {
        const std::optional<int> byte = PatternByte(word);
        if (!byte) return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

// ---- Matching one line

bool MatchesId(const TRxLine& line, const TRxId& id) {
    return !line.IsNote() && (line.Msg.Fmt != 0) == id.Extended && line.Msg.ID == id.Id;
}

bool MatchesBytes(const TRxLine& line, const std::vector<int>& pattern) {
    if (line.IsNote() || line.Msg.Typ != 0) return false;
    const std::size_t length = std::min<std::size_t>(line.Msg.Len, 8);
    const std::size_t n = pattern.size();
    for (std::size_t at = 0; at + n <= length; ++at) {
        std::size_t i = 0;
        while (i < n && (pattern[i] < 0 || pattern[i] == line.Msg.Data[at + i])) ++i;
        if (i == n) return true;
    }
    return false;
}

// Text search without writing out every line. Apart from its time, a line's text is a fixed
// template per layout (ID width, format and type words, direction) whose other characters are
// hex digits of the record's nibbles. Matched once against each template, the text turns into a
// few alignments, each "these nibbles hold these digits" plus, where the text runs on into the
// time column, a prefix of the time text; a line then costs two masked compares per alignment,
// and the time is written only where an alignment needs it.
class TTextMatcher {
public:
    TTextMatcher(const QString& text, const TRxLineFormat& format, int64_t firstUs)
        : format_(format), firstUs_(firstUs), noteText_(text) {
        const QString lower = text.toLower();
        ascii_ = std::all_of(lower.begin(), lower.end(),
                             [](QChar c) { return c.unicode() > 0 && c.unicode() < 0x80; });
        if (ascii_) needle_ = lower.toStdString();
        timeInside_ = ascii_ && IsTimeText(needle_);
        if (ascii_) {
            for (int key = 0; key < kKeys; ++key) {
                Compile(key);
                framesCanMatch_ =
                    framesCanMatch_ || !compiled_[static_cast<std::size_t>(key)].empty();
            }
        }
        framesCanMatch_ = framesCanMatch_ || timeInside_;
        ofDay_ = format.Time == TRxTimeDisplay::kTimeOfDay ||
                 format.Time == TRxTimeDisplay::kMilliseconds ||
                 format.Time == TRxTimeDisplay::kMicroseconds;
    }

    // False when no line of a frame can hold the text in any layout: only notes can.
    bool FramesCanMatch() const { return framesCanMatch_; }

    bool MatchesNote(const QString& text) const {
        return text.contains(noteText_, Qt::CaseInsensitive);
    }

    bool UsesPrevious() const { return format_.Time == TRxTimeDisplay::kSincePrevious; }

    bool MatchesFrame(const TRxLine& line, int64_t previousUs) const {
        if (!framesCanMatch_) return false;
        const std::vector<TAlignment>& alignments =
            compiled_[static_cast<std::size_t>(KeyOf(line))];
        uint64_t record[2];
        std::memcpy(record, &line.Msg, sizeof record);
        char time[kRxTimeMaxChars];
        int timeLength = -1;
        const auto timeText = [&] {
            if (timeLength < 0)
                timeLength = FormatRxTime(line.TimeUs, format_.Time, {firstUs_, previousUs}, time);
            return std::string_view(time, static_cast<std::size_t>(timeLength));
        };
        for (const TAlignment& alignment : alignments) {
            if ((record[0] & alignment.Mask[0]) != alignment.Value[0] ||
                (record[1] & alignment.Mask[1]) != alignment.Value[1])
                continue;
            if (alignment.TimePrefix == 0) return true;
            const std::string_view rest =
                std::string_view(needle_).substr(needle_.size() - alignment.TimePrefix);
            // Most lines fail on the time's whole seconds, which many lines share.
            const std::string_view head = Head(line.TimeUs, previousUs);
            if (head.substr(0, rest.size()) != rest.substr(0, head.size())) continue;
            if (rest.size() <= head.size()) return true;
            if (timeText().starts_with(rest)) return true;
        }
        if (!timeInside_) return false;
        if (format_.Time == TRxTimeDisplay::kTimeOfDay)
            return Head(line.TimeUs, previousUs).find(needle_) != std::string_view::npos;
        return timeText().find(needle_) != std::string_view::npos;
    }

private:
    // The time text up to its fraction of a second (HH:mm:ss, or the signed whole seconds of a
    // relative time), written again only when it changes.
    std::string_view Head(int64_t timeUs, int64_t previousUs) const {
        int64_t key;
        if (ofDay_) {
            key = timeUs / 1'000'000;
            if (timeUs % 1'000'000 < 0) --key;
        } else {
            const int64_t from =
                format_.Time == TRxTimeDisplay::kSincePrevious ? previousUs : firstUs_;
            int64_t delta = 0;
            if (__builtin_sub_overflow(timeUs, from, &delta))
                delta = timeUs < from ? INT64_MIN : INT64_MAX;
            // Apart by sign too: -0.5 s and 0.5 s share their whole seconds.
            key = delta / 1'000'000 * 2 + (delta < 0 ? 1 : 0);
        }
        if (key != headKey_ || headLength_ < 0) {
            const int length =
                FormatRxTime(timeUs, format_.Time, {firstUs_, previousUs}, head_.data());
            const std::string_view text(head_.data(), static_cast<std::size_t>(length));
            headLength_ = static_cast<int>(std::min(text.find('.'), text.size()));
            headKey_ = key;
        }
        return std::string_view(head_.data(), static_cast<std::size_t>(headLength_));
    }

    // One character of a template: a literal, or the lower-case hex digit of a record nibble.
    struct TSlot {
        char Literal = 0;
        int8_t Byte = -1;  // of the 16-byte record; -1 for a literal
        uint8_t Shift = 0;
    };
    // One place the text can stand in a layout: the record, seen as two little-endian 64-bit
    // words, masked to the nibbles the text covers, holds the text's digits; and where the text
    // runs on into the time column, the time text begins with its last TimePrefix characters.
    struct TAlignment {
        uint64_t Mask[2] = {0, 0};
        uint64_t Value[2] = {0, 0};
        std::size_t TimePrefix = 0;
    };

    // Layouts: 0 extended, 1 .. 6 standard with 3 .. 8 ID digits; times the data bytes shown
    // (0 .. 8, the others blank); times format word, type word and direction.
    static constexpr int kKeys = 7 * 9 * 8;

    static bool IsTimeText(std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == ':' || c == '.' || c == '-';
        });
    }

    int KeyOf(const TRxLine& line) const {
        const CAN_msg& msg = line.Msg;
        const int digits = (static_cast<int>(std::bit_width(msg.ID)) + 3) / 4;
        const int layout = msg.Fmt == 1 ? 0 : std::max(3, digits) - 2;
        return (layout * 9 + RxLineDataBytes(msg)) * 8 + (msg.Fmt != 0 ? 4 : 0) +
               (msg.Typ != 0 ? 2 : 0) + (format_.Direction && line.IsTx() ? 1 : 0);
    }

    // The line's text up to and with the blank before the time, lower case, as FormatRxLine
    // writes it.
    std::vector<TSlot> Template(int key) const {
        std::vector<TSlot> cells;
        const auto literal = [&](std::string_view text) {
            for (char c : text) cells.push_back({c, -1, 0});
        };
        const auto nibble = [&](int byte, int shift) {
            cells.push_back({0, static_cast<int8_t>(byte), static_cast<uint8_t>(shift)});
        };
        const int layout = key / 72;
        const int shown = key / 8 % 9;
        const int idDigits = layout == 0 ? 8 : layout + 2;
        literal(layout == 0 ? "0x" : "     0x");
        for (int digit = idDigits - 1; digit >= 0; --digit) nibble(digit / 2, digit % 2 * 4);
        for (int byte = 4; byte <= 12; ++byte) {  // Data[0 .. 7], then Len
            if (byte < 12 && byte - 4 >= shown) {
                literal("     ");
                continue;
            }
            literal(" 0x");
            nibble(byte, 4);
            nibble(byte, 0);
        }
        literal(key & 4 ? " extended" : " standard");
        literal(key & 2 ? " remote" : " data  ");
        if (format_.Direction) literal(key & 1 ? " tx" : " rx");
        literal(" ");
        return cells;
    }

    void Compile(int key) {
        std::vector<TAlignment>& alignments = compiled_[static_cast<std::size_t>(key)];
        const std::vector<TSlot> cells = Template(key);
        const std::size_t length = cells.size();
        const std::size_t n = needle_.size();
        for (std::size_t at = 0; at < length; ++at) {
            const std::size_t inTemplate = std::min(n, length - at);
            TAlignment alignment;
            bool fits = true;
            for (std::size_t i = 0; i < inTemplate && fits; ++i) {
                const TSlot& slot = cells[at + i];
                const char c = needle_[i];
                if (slot.Byte < 0) {
                    fits = slot.Literal == c;
                    continue;
                }
                const int digit = HexValue(static_cast<char16_t>(c));
                fits = digit >= 0;
                const int word = slot.Byte / 8;
                const int shift = slot.Byte % 8 * 8 + slot.Shift;
                alignment.Mask[word] |= uint64_t{0xF} << shift;
                alignment.Value[word] |= static_cast<uint64_t>(std::max(digit, 0)) << shift;
            }
            alignment.TimePrefix = n - inTemplate;
            if (fits && alignment.TimePrefix <= static_cast<std::size_t>(kRxTimeMaxChars) &&
                IsTimeText(std::string_view(needle_).substr(inTemplate)))
                alignments.push_back(alignment);
        }
    }

    TRxLineFormat format_;
    int64_t firstUs_;
    QString noteText_;
    std::string needle_;
    bool ascii_ = false;
    bool timeInside_ = false;
    bool framesCanMatch_ = false;
    // The time column shows the local time of day.
    bool ofDay_ = false;
    mutable int64_t headKey_ = 0;
    mutable int headLength_ = -1;
    mutable std::array<char, kRxTimeMaxChars> head_{};
    std::array<std::vector<TAlignment>, kKeys> compiled_;
};

// The first row of [begin, end) (stepping by step, end excluded) that match accepts; -1 when
// none.
template <typename Match>
qsizetype Scan(qsizetype begin, qsizetype end, qsizetype step, Match& match) {
    for (qsizetype row = begin; row != end; row += step) {
        if (match(row)) return row;
    }
    return -1;
}

// Rows a search takes in one go; with a second core the block after it is searched meanwhile.
constexpr qsizetype kBlockRows = qsizetype{1} << 18;

// The same as Scan with a matcher from makeMatch. A long stretch is taken in pairs of blocks, the
// second on another thread with a matcher of its own, so a step through a long log takes about
// half the time on a machine of two cores or more. The log and its shown rows are only read: they
// change on the user-interface thread alone, which waits here.
template <typename MakeMatch>
qsizetype FirstMatch(qsizetype begin, qsizetype end, qsizetype step, MakeMatch&& makeMatch) {
    auto match = makeMatch();
    static const bool twoCores = std::thread::hardware_concurrency() > 1;
    if (!twoCores || (end - begin) * step <= kBlockRows) return Scan(begin, end, step, match);
    auto other = makeMatch();
    for (qsizetype at = begin; at != end;) {
        const qsizetype left = (end - at) * step;
        const qsizetype mid = at + std::min(left, kBlockRows) * step;
        const qsizetype stop = mid + std::min((end - mid) * step, kBlockRows) * step;
        qsizetype later = -1;
        {
            std::jthread helper;
            if (mid != stop) helper = std::jthread([&] { later = Scan(mid, stop, step, other); });
            const qsizetype first = Scan(at, mid, step, match);
            if (first >= 0) return first;
        }
        if (later >= 0) return later;
        at = stop;
    }
    return -1;
}

}  // namespace

TRxSearchQuery TRxSearchQuery::Parse(QStringView text) {
    TRxSearchQuery query;
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) return query;
    if (trimmed.size() >= 2 && trimmed.front() == u'"' && trimmed.back() == u'"') {
        query.text_ = trimmed.mid(1, trimmed.size() - 2).toString();
        if (!query.text_.isEmpty()) query.kind_ = TKind::kText;
        return query;
    }
    const bool marked = trimmed.front() == u'#';
    const std::vector<QStringView> words = Words(marked ? trimmed.mid(1) : trimmed);
    if (!words.empty() && (marked || words.size() >= 2)) {
        if (std::optional<std::vector<int>> bytes = Pattern(words)) {
            query.kind_ = TKind::kBytes;
            query.bytes_ = std::move(*bytes);
            return query;
        }
    }
    if (words.size() == 1 && !marked) {
        if (const TRxIdParse id = ParseRxId(trimmed); id.Id) {
            query.kind_ = TKind::kId;
            query.id_ = *id.Id;
            return query;
        }
    }
    query.kind_ = TKind::kText;
    query.text_ = trimmed.toString();
    return query;
}

TRxSearchHit FindRxLine(const TFrameLog& log, const TRxShownLines& shown,
                        const TRxSearchQuery& query, const TRxLineFormat& format,
                        qsizetype currentRow, bool backward) {
    const qsizetype rows = shown.Count();
    if (rows == 0 || query.Kind() == TRxSearchQuery::TKind::kNone) return {};
    const qsizetype current = std::clamp<qsizetype>(currentRow, -1, rows - 1);

    // The two stretches: from the current row on to the end, then round from the other end.
    // makeMatch gives a matcher for one thread.
    const auto search = [&](auto&& makeMatch) -> TRxSearchHit {
        qsizetype row;
        if (!backward) {
            row = FirstMatch(current + 1, rows, 1, makeMatch);
            if (row >= 0) return {row, false};
            row = FirstMatch(0, current + 1, 1, makeMatch);
        } else {
            const qsizetype from = current < 0 ? rows - 1 : current - 1;
            row = FirstMatch(from, -1, -1, makeMatch);
            if (row >= 0) return {row, false};
            row = current < 0 ? -1 : FirstMatch(rows - 1, current - 1, -1, makeMatch);
        }
        return {row, row >= 0};
    };
    const auto lineOf = [&](qsizetype row) -> const TRxLine& {
        return log.Line(shown.LineOfRow(row));
    };

    switch (query.Kind()) {
        case TRxSearchQuery::TKind::kNone:
            break;
        case TRxSearchQuery::TKind::kId:
            return search(
                [&] { return [&](qsizetype row) { return MatchesId(lineOf(row), query.Id()); }; });
        case TRxSearchQuery::TKind::kBytes:
            return search([&] {
                return [&](qsizetype row) { return MatchesBytes(lineOf(row), query.Bytes()); };
            });
        case TRxSearchQuery::TKind::kText: {
            const TTextMatcher compiled(query.Text(), format, log.Line(0).TimeUs);
            const bool usesPrevious = compiled.UsesPrevious();
            // Each thread has its own copy: a matcher keeps the last time text it wrote.
            if (!compiled.FramesCanMatch()) {
                return search([&] {
                    return [&, matcher = compiled](qsizetype row) {
                        const qsizetype line = shown.LineOfRow(row);
                        return log.Line(line).IsNote() && matcher.MatchesNote(log.NoteText(line));
                    };
                });
            }
            return search([&] {
                return [&, matcher = compiled](qsizetype row) {
                    const qsizetype line = shown.LineOfRow(row);
                    const TRxLine& rxLine = log.Line(line);
                    if (rxLine.IsNote()) return matcher.MatchesNote(log.NoteText(line));
                    const int64_t previous =
                        usesPrevious && row > 0 ? lineOf(row - 1).TimeUs : rxLine.TimeUs;
                    return matcher.MatchesFrame(rxLine, previous);
                };
            });
        }
    }
    return {};
}
