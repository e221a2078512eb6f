/*
 * Parses DBC text into a Database and records each problem as a ReadIssue with its line, without
 * stopping. ReadDbc converts the bytes to UTF-8 and runs a Reader over them. VERSION, BS_, BU_,
 * BO_ and SG_ are read one line each; other statements run to their ';', which FindEnd locates.
 * Each statement is tokenised by a Scanner whose failures are thrown as Unreadable and turned into
 * issues by Try. Statements that refer to messages, signals, nodes or definitions are queued and
 * run in Finish, which then links multiplexors, applies known attributes, moves each pending
 * message into the database and sorts the issues by line.
 */
#include "reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "codec.h"
#include "text_encoding.h"

namespace korvex::dbc {
namespace {

// The largest message a DBC holds: a J1939 transport-protocol message.
constexpr uint32_t kMaxMessageSize = 1785;
// A text in quotes longer than this is taken as a quote left open.
constexpr size_t kMaxTextSpan = 64 * 1024;
// The editors' pseudo-messages that hold signals belonging to no message:
// VECTOR__INDEPENDENT_SIG_MSG at 0xC0000000, and the same at 0x40000000 as some editors write it
// (bit 31 left clear).
bool IsPlaceholderMessage(uint64_t raw) { return raw == 0xC0000000u || raw == 0x40000000u; }
// As a transmitter or receiver, this name is dropped instead of being stored.
constexpr std::string_view kNoNode = "Vector__XXX";

// kNone marks a word that is not in the table. Run still passes over such a word up to its ';'
// when LooksLikeKeyword accepts it, and discards it unread.
enum class Keyword {
    kNone,
    kVersion,
    kNs,
    kBs,
    kBu,
    kBo,
    kSg,
    kCm,
    kBaDef,
    kBaDefDef,
    kBa,
    kVal,
    kValTable,
    kSigValType,
    kSgMulVal,
    kBoTxBu,
    kSkipped,  // known, of no use to the tools: skipped without a word
};

Keyword Lookup(std::string_view word) {
    // The map is built on the first call. Its keys view string literals, so they outlive it.
    // Matching is exact and case-sensitive.
    static const std::unordered_map<std::string_view, Keyword> keywords = {
        {"VERSION", Keyword::kVersion},
        {"NS_", Keyword::kNs},
        {"BS_", Keyword::kBs},
        {"BU_", Keyword::kBu},
        {"BO_", Keyword::kBo},
        {"SG_", Keyword::kSg},
        {"CM_", Keyword::kCm},
        {"BA_DEF_", Keyword::kBaDef},
        {"BA_DEF_DEF_", Keyword::kBaDefDef},
        {"BA_", Keyword::kBa},
        {"VAL_", Keyword::kVal},
        {"VAL_TABLE_", Keyword::kValTable},
        {"SIG_VALTYPE_", Keyword::kSigValType},
        {"SG_MUL_VAL_", Keyword::kSgMulVal},
        {"BO_TX_BU_", Keyword::kBoTxBu},
        {"EV_", Keyword::kSkipped},
        {"ENVVAR_DATA_", Keyword::kSkipped},
        {"EV_DATA_", Keyword::kSkipped},
        {"SGTYPE_", Keyword::kSkipped},
        {"SGTYPE_VAL_", Keyword::kSkipped},
        {"SIG_TYPE_REF_", Keyword::kSkipped},
        {"SIG_GROUP_", Keyword::kSkipped},
        {"BA_DEF_SGTYPE_", Keyword::kSkipped},
        {"BA_SGTYPE_", Keyword::kSkipped},
        {"BA_DEF_REL_", Keyword::kSkipped},
        {"BA_DEF_DEF_REL_", Keyword::kSkipped},
        {"BA_REL_", Keyword::kSkipped},
        {"BU_SG_REL_", Keyword::kSkipped},
        {"BU_EV_REL_", Keyword::kSkipped},
        {"BU_BO_REL_", Keyword::kSkipped},
        {"CAT_DEF_", Keyword::kSkipped},
        {"CAT_", Keyword::kSkipped},
        {"FILTER", Keyword::kSkipped},
    };
    const auto it = keywords.find(word);
    return it == keywords.end() ? Keyword::kNone : it->second;
}

// Sections of newer editors look like the known ones: capitals, digits and underscores, ending
// in an underscore.
bool LooksLikeKeyword(std::string_view word) {
    // The word needs at least two characters, a leading capital and a trailing underscore.
    // "NEW_THING_" passes, "Version_" fails on its lowercase letters and "CM" fails for lack of an
    // underscore.
    if (word.size() < 2 || word.back() != '_' || word.front() < 'A' || word.front() > 'Z') {
        return false;
    }
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsDelimiter(char c) {
    // The NUL check is needed because strchr finds the terminator when asked for '\0', which would
    // make every NUL byte a delimiter.
    return IsSpace(c) || (c != '\0' && std::strchr(":;,|@()[]\"", c) != nullptr);
}

// A piece of the file for a reason text: its start, cut between UTF-8 characters.
std::string Quoted(std::string_view text) {
    constexpr size_t kShown = 24;
    if (text.size() <= kShown) return "'" + std::string(text) + "'";
    // Texts longer than 24 bytes are cut at 24. The cut steps back over continuation bytes
    // (10xxxxxx) so that no multi-byte character is split.
    size_t cut = kShown;
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
    return "'" + std::string(text.substr(0, cut)) + "...'";
}

// A backslash before a quote keeps the quote in the text, unless the quote comes right before
// the statement's ';': a Windows path in a comment ends in a backslash.
bool EscapedQuote(std::string_view text, size_t at) {
    // Only a backslash can escape, and one at the very end of the text has nothing after it to
    // escape.
    if (text[at] != '\\' || at + 1 >= text.size()) return false;
    // A doubled backslash counts as an escape so that the second backslash cannot escape a
    // following quote: in \\" the text keeps one backslash and the quote closes it.
    if (text[at + 1] == '\\') return true;
    if (text[at + 1] != '"') return false;
    // Spaces, tabs and CRs are skipped, but LF is not. A quote followed on its line by ';'
    // therefore closes the text: in CM_ "C:\dir\"; the backslash is kept and the quote ends the
    // text.
    size_t next = at + 2;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r')) {
        ++next;
    }
    return next < text.size() && text[next] != ';';
}

// Why a statement, or the part of it that refers to something, could not be read.
struct Unreadable {
    std::string reason;
};

// The readers throw this on malformed input. Reader::Try catches it and records its reason as an
// issue at the statement's line.
[[noreturn]] void Fail(std::string reason) { throw Unreadable{std::move(reason)}; }

// A number or a text in quotes, as attribute values are written.
struct Literal {
    // Selects which of text and number holds the value.
    bool isText = false;
    std::string text;
    double number = 0;
};

// The tokens of one statement.
class Scanner {
public:
    // Keeps only a view, so the text must outlive the Scanner.
    explicit Scanner(std::string_view text) : text_(text) {}

    // Skips blanks as a side effect, so Peek and Accept see the next token and not whitespace.
    bool AtEnd() {
        SkipSpace();
        return pos_ >= text_.size();
    }
    char Peek() { return AtEnd() ? '\0' : text_[pos_]; }
    bool Accept(char c) {
        if (AtEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    void Expect(char c, std::string_view where) {
        if (!Accept(c)) Fail(std::string("expected '") + c + "' " + std::string(where) + Found());
    }
    void ExpectEnd(std::string_view after) {
        if (!AtEnd()) Fail("unexpected text after " + std::string(after) + Found());
    }

    // Names run up to a blank or a punctuation mark of the format; they may start with a digit.
    std::string_view Name(std::string_view what) {
        SkipSpace();
        const size_t begin = pos_;
        while (pos_ < text_.size() && !IsDelimiter(text_[pos_])) ++pos_;
        // An empty name means pos_ sits on a delimiter such as ':' or a quote.
        if (pos_ == begin) Fail("expected " + std::string(what) + Found());
        return text_.substr(begin, pos_ - begin);
    }

    std::string Text(std::string_view what) {
        // Accept has already skipped the blanks. The text then runs to the next unescaped quote.
        if (!Accept('"')) Fail("expected " + std::string(what) + " in quotes" + Found());
        std::string text;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            if (EscapedQuote(text_, pos_)) ++pos_;
            const char c = text_[pos_++];
            if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') {
                continue;  // a text over several lines keeps its line breaks as LF
            }
            text.push_back(c);
        }
        // Reaching the end without a closing quote fails the statement.
        if (pos_ >= text_.size()) Fail("the text in quotes is not closed");
        ++pos_;
        return text;
    }

    double Number(std::string_view what) {
        SkipSpace();
        const char* begin = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        // from_chars does not accept a leading '+', so it is stepped over here. pos_ still
        // advances from begin, so the '+' is consumed.
        const char* from = (begin != end && *begin == '+') ? begin + 1 : begin;
        double value = 0;
        const auto parsed = std::from_chars(from, end, value);
        // from_chars also reads "inf" and "nan"; these are refused as if no number were there.
        if (parsed.ptr == from || !std::isfinite(value)) {
            Fail("expected " + std::string(what) + Found());
        }
        // A value such as 1e999 sets ec but still moves ptr and leaves value at 0, so it passes
        // the check above and is reported here as out of range, not as missing.
        if (parsed.ec != std::errc()) Fail(std::string(what) + " is out of range");
        pos_ += static_cast<size_t>(parsed.ptr - begin);
        return value;
    }

    // No sign is accepted: a '-' leaves ptr at begin and is reported as a missing number. Values
    // above 2^64-1 are reported as out of range.
    uint64_t Unsigned(std::string_view what) {
        SkipSpace();
        const char* begin = text_.data() + pos_;
        uint64_t value = 0;
        const auto parsed = std::from_chars(begin, text_.data() + text_.size(), value);
        if (parsed.ptr == begin) Fail("expected " + std::string(what) + Found());
        if (parsed.ec != std::errc()) Fail(std::string(what) + " is out of range");
        pos_ += static_cast<size_t>(parsed.ptr - begin);
        return value;
    }

    // A raw value of a value table: an integer, negative ones in two's complement.
    int64_t RawValue() {
        SkipSpace();
        const char* begin = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        int64_t value = 0;
        auto parsed = std::from_chars(begin, end, value);
        // The value is taken as int64_t only when its digits end at a delimiter or at the end, so
        // "1.5" is not cut down to 1.
        if (parsed.ec == std::errc() && (parsed.ptr == end || IsDelimiter(*parsed.ptr))) {
            pos_ += static_cast<size_t>(parsed.ptr - begin);
            return value;
        }
        // Values above INT64_MAX are parsed as uint64_t and cast, keeping their bits:
        // 18446744073709551615 becomes -1.
        uint64_t large = 0;
        parsed = std::from_chars(begin, end, large);
        if (parsed.ec == std::errc() && (parsed.ptr == end || IsDelimiter(*parsed.ptr))) {
            pos_ += static_cast<size_t>(parsed.ptr - begin);
            return static_cast<int64_t>(large);
        }
        // Some editors write "1.0".
        const double number = Number("a raw value");
        // "3.0" becomes 3. A fraction, or a magnitude beyond about 9.2e18 (the int64_t range), is
        // refused.
        if (number != std::trunc(number) || std::fabs(number) > 9.2e18) {
            Fail("a raw value must be an integer");
        }
        return static_cast<int64_t>(number);
    }

    Literal Value(std::string_view what) {
        Literal literal;
        // A quote starts a text; anything else must be a number.
        if (Peek() == '"') {
            literal.isText = true;
            literal.text = Text(what);
        } else {
            literal.number = Number(what);
        }
        return literal;
    }

private:
    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    }

    std::string Found() {
        if (AtEnd()) return ", found the end of the statement";
        // Scanning from one past pos_ shows at least one character, so a lone delimiter is named
        // too, as in ", found ':'".
        size_t end = pos_ + 1;
        while (end < text_.size() && !IsSpace(text_[end])) ++end;
        return ", found " + Quoted(text_.substr(pos_, end - pos_));
    }

    std::string_view text_;
    // The index of the next unread character in text_.
    size_t pos_ = 0;
};

// Where a statement that ends in ';' ends.
struct Extent {
    size_t end = 0;              // past the ';', or at the line that opens the next statement
    std::string_view body;       // without the ';'
    bool textOpen = false;       // a quote is never closed
    bool textOverLines = false;  // a text in quotes runs over a line break
};

// What SG_ and SG_MUL_VAL_ said about one signal's multiplexing. LinkMultiplexors turns it into
// Signal fields.
struct MuxMark {
    bool multiplexed = false;  // m<n>
    // The n of an m<n> mark.
    uint64_t value = 0;
    int switchIndex = -1;  // from SG_MUL_VAL_
    std::vector<MuxRange> ranges;
    // The line of the SG_MUL_VAL_ that set the ranges, or 0 when none did; it places a loop
    // report.
    int64_t rangesLine = 0;
};

// signalLines and mux run parallel to message.signalList by index, because ReadSignal appends to
// all three together.
struct PendingMessage {
    Message message;
    int64_t line = 0;
    std::vector<int64_t> signalLines;
    std::vector<MuxMark> mux;
};

std::string IdText(uint64_t raw) { return std::to_string(raw); }

// Gives the shortest text that reads back to the same double; 32 characters hold any such form.
std::string NumberText(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Integers are widened, doubles are kept as they are, and texts are parsed from their start, so
// "100ms" gives 100. The result is nullopt for a missing value or a text that does not start with
// a number.
std::optional<double> NumberOf(const AttributeValue* value) {
    if (value == nullptr) return std::nullopt;
    if (const auto* i = std::get_if<int64_t>(value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(value)) return *d;
    const std::string& text = std::get<std::string>(*value);
    double number = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    if (parsed.ec != std::errc() || parsed.ptr == text.data()) return std::nullopt;
    return number;
}

// Reads one text in a single pass through Run. result_ and db_ alias the ReadResult passed in.
// messages_ holds messages until Finish moves them into db_, and byKey_ indexes them by the same
// key scheme that Database uses.
class Reader {
public:
    Reader(std::string_view text, ReadResult* result)
        : text_(text), result_(*result), db_(result->database) {}

    // Each iteration starts at a statement's first non-blank character. line_ must agree with pos_
    // there, so pos_ passes a newline only through SkipBlank or Advance, both of which count it.
    void Run() {
        for (;;) {
            SkipBlank();
            if (pos_ >= text_.size()) break;
            const int64_t line = line_;
            const size_t start = pos_;
            // Lines starting with "//" are comments and are dropped whole.
            if (text_.substr(pos_).starts_with("//")) {
                SkipLine();
                continue;
            }
            const std::string_view word = WordAt(pos_);
            const Keyword keyword = Lookup(word);
            // Words that look like keywords, as newer sections do, are passed over silently up to
            // their ';'. Anything else is reported and its line is dropped.
            if (keyword == Keyword::kNone && !LooksLikeKeyword(word)) {
                Report(line, word.empty() ? "not a DBC statement"
                                          : "not a DBC statement: " + Quoted(word));
                SkipLine();
                continue;
            }
            // Every statement other than SG_ ends the current message, so a later stray SG_ fails
            // as a signal outside a message.
            if (keyword != Keyword::kSg) current_ = kNoMessage;
            switch (keyword) {
                // The NS_ line holds nothing worth keeping. SkipNewSymbols then eats the symbol
                // list below it.
                case Keyword::kNs:
                    SkipLine();
                    SkipNewSymbols();
                    continue;
                case Keyword::kBu:
                    // The BU_ line is read on its own; any following lines of bare names add more
                    // nodes.
                    ReadLineStatement(keyword, line, TakeLine().substr(word.size()));
                    ReadNodeLines();
                    continue;
                case Keyword::kVersion:
                case Keyword::kBs:
                case Keyword::kBo:
                case Keyword::kSg:
                    // These statements are read up to their line break, with no ';' looked for.
                    ReadLineStatement(keyword, line, TakeLine().substr(word.size()));
                    continue;
                default:
                    break;
            }
            // Other statements end at their ';', or where a following line opens a known
            // statement.
            const Extent extent = FindEnd(start);
            // With the quote never closed there is no end to trust, so only this line is dropped
            // and reading resumes after it.
            if (extent.textOpen) {
                Report(line, "a text in quotes is not closed");
                SkipLine();
                continue;
            }
            bool read = true;
            // kNone and kSkipped statements are stepped over by Advance without being read.
            if (keyword != Keyword::kNone && keyword != Keyword::kSkipped) {
                Scanner scanner(extent.body.substr(word.size()));
                // The Scanner gets the body after the keyword. A failure becomes an issue at the
                // statement's first line.
                read = Try(line, [&] { ReadStatement(keyword, line, scanner); });
            }
            // A statement that went wrong inside a text over several lines may have taken in
            // the lines after it: they are read again on their own.
            if (!read && extent.textOverLines) {
                SkipLine();
            } else {
                // Moves past the ';', or to the newline before the next statement, counting the
                // lines in between.
                Advance(extent.end);
            }
        }
        Finish();
    }

private:
    // The negative values current_ can take. kSkippedMessage holds while a BO_ line is read and
    // stays when that BO_ fails or names the pseudo-message, so the SG_ lines under it are dropped
    // silently.
    static constexpr int kNoMessage = -1;
    static constexpr int kSkippedMessage = -2;  // its signals go unread, without a word

    // --- moving through the text -----------------------------------------------------------------

    void Advance(size_t to) {
        line_ += std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos_),
                            text_.begin() + static_cast<std::ptrdiff_t>(to), '\n');
        pos_ = to;
    }

    void SkipBlank() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
    }

    // The newline itself is not consumed, so whoever passes it later counts it.
    size_t LineEnd(size_t from) const {
        const size_t newline = text_.find('\n', from);
        return newline == std::string_view::npos ? text_.size() : newline;
    }

    // Leaves pos_ on the newline, uncounted; the next SkipBlank counts it.
    void SkipLine() { pos_ = LineEnd(pos_); }

    std::string_view TakeLine() {
        const size_t end = LineEnd(pos_);
        const std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = end;
        return line;
    }

    // Returns the run of non-delimiters at `at`: "BU_:" gives "BU_", and a position on a quote
    // gives an empty word.
    std::string_view WordAt(size_t at) const {
        size_t end = at;
        while (end < text_.size() && !IsDelimiter(text_[end])) ++end;
        return text_.substr(at, end - at);
    }

    // The NS_ block lists one symbol a line; pos_ is at the end of the NS_ line.
    void SkipNewSymbols() {
        while (pos_ < text_.size()) {
            // pos_ sits on the newline that ends the previous line, so the next line starts one
            // past it.
            const size_t lineStart = pos_ + 1;
            const size_t end = LineEnd(lineStart);
            size_t first = lineStart;
            while (first < end && IsSpace(text_[first])) ++first;
            size_t last = end;
            while (last > first && IsSpace(text_[last - 1])) --last;
            const bool blank = first == last;
            // After trimming, a line holding a single word is a symbol, and blank lines are eaten.
            // A line with a delimiter inside, such as "BS_:", ends the block.
            if (!blank && WordAt(first).size() != last - first) return;
            // Advance counts the newline at pos_ and leaves pos_ on this line's newline.
            Advance(end);
        }
    }

    // Some writers list BU_'s nodes one a line below it, up to the next statement; pos_ is at
    // the end of the BU_ line.
    void ReadNodeLines() {
        size_t at = pos_;
        while (at < text_.size()) {
            // at is either pos_ or the newline of the last line looked at, so at + 1 starts the
            // next line.
            const size_t end = LineEnd(at + 1);
            const std::string_view body = text_.substr(at + 1, end - (at + 1));
            at = end;
            // Blank lines are looked past but not consumed: when no name line follows them, pos_
            // stays at the end of the last line that was read.
            if (std::all_of(body.begin(), body.end(), IsSpace)) continue;
            // The first line holding punctuation, a keyword or a comment ends the list and is left
            // for Run.
            if (!HoldsOnlyNames(body)) return;
            Scanner scanner(body);
            ReadNodeNames(scanner);
            Advance(end);
        }
    }

    // Names apart from blanks and commas, none of them a keyword or a comment.
    static bool HoldsOnlyNames(std::string_view body) {
        size_t at = 0;
        while (at < body.size()) {
            if (IsSpace(body[at]) || body[at] == ',') {
                ++at;
                continue;
            }
            // Any other delimiter, such as ':', a quote or a bracket, means this is not a list of
            // names.
            if (IsDelimiter(body[at])) return false;
            size_t end = at;
            while (end < body.size() && !IsDelimiter(body[end])) ++end;
            const std::string_view name = body.substr(at, end - at);
            // "//" is not a delimiter, so a comment shows up as a name starting with "//". A
            // keyword, known or keyword-like, means the next statement has started, as "BO_ 100
            // ..." does.
            if (name.starts_with("//") || Lookup(name) != Keyword::kNone || LooksLikeKeyword(name))
                return false;
            at = end;
        }
        return true;
    }

    // True when the line that starts at `at` opens a statement.
    bool OpensStatement(size_t at) const {
        while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t')) ++at;
        // Only a known keyword counts here. A line starting an unknown new section therefore does
        // not end a statement that lacks its ';'.
        return Lookup(WordAt(at)) != Keyword::kNone;
    }

    // Looks for a ';' outside quotes. A newline outside quotes that is followed by a line opening
    // a known statement also ends the statement. Inside quotes, escapes are stepped over, and a
    // text is given up at a line break that comes more than kMaxTextSpan bytes after its opening
    // quote.
    Extent FindEnd(size_t start) const {
        Extent extent;
        bool inText = false;
        size_t textStart = 0;
        size_t i = start;
        while (i < text_.size()) {
            const char c = text_[i];
            if (inText) {
                if (EscapedQuote(text_, i)) {
                    // Both characters of an escape are stepped over, so an escaped quote does not
                    // close the text.
                    i += 2;
                    continue;
                }
                if (c == '"') inText = false;
                if (c == '\n') {
                    extent.textOverLines = true;
                    // The span is checked only at line breaks, so a text that stays on one line is
                    // never given up for its length.
                    if (i - textStart > kMaxTextSpan) break;
                }
                ++i;
                continue;
            }
            if (c == '"') {
                inText = true;
                textStart = i;
            } else if (c == ';') {
                extent.body = text_.substr(start, i - start);
                extent.end = i + 1;
                return extent;
            } else if (c == '\n' && OpensStatement(i + 1)) {
                // The ';' is missing; the next statement ends this one.
                break;
            }
            ++i;
        }
        // Still inside a text here means the end of the file or the span limit was reached; Run
        // then drops only the statement's first line.
        if (inText) {
            extent.textOpen = true;
            return extent;
        }
        // Without a ';' the body runs to the newline before the next statement, or to the end of
        // the text, and end points there.
        extent.body = text_.substr(start, i - start);
        extent.end = i;
        return extent;
    }

    // --- reporting -------------------------------------------------------------------------------

    void Report(int64_t line, std::string reason) {
        // Issues are appended in the order they are found; Finish sorts them by line.
        result_.issues.push_back(ReadIssue{line, std::move(reason)});
    }

    template <typename Work>
    bool Try(int64_t line, Work work) {
        try {
            work();
            return true;
        } catch (const Unreadable& unreadable) {
            Report(line, unreadable.reason);
            return false;
        }
    }

    // Statements that refer to messages, signals, nodes or attribute definitions are applied
    // after the whole file is read, in file order, so that order in the file does not matter.
    void Later(int64_t line, std::function<void()> apply) {
        // The closures capture this and copies of the parsed parts. Finish runs them while
        // messages_ still holds the pending messages.
        deferred_.push_back({line, std::move(apply)});
    }

    // --- statements ------------------------------------------------------------------------------

    void ReadLineStatement(Keyword keyword, int64_t line, std::string_view body) {
        // SG_ lines under a BO_ that failed or was skipped are ignored without an issue.
        if (keyword == Keyword::kSg && current_ == kSkippedMessage) return;
        // Set before reading, so a failing BO_ leaves current_ at kSkippedMessage; a successful
        // ReadMessage replaces it with the new index.
        if (keyword == Keyword::kBo) current_ = kSkippedMessage;
        Scanner scanner(body);
        Try(line, [&] { ReadStatement(keyword, line, scanner); });
    }

    // Each reader takes its tokens from the Scanner and calls Fail on malformed input.
    void ReadStatement(Keyword keyword, int64_t line, Scanner& scanner) {
        switch (keyword) {
            case Keyword::kVersion:
                db_.version = scanner.Text("the version");
                scanner.ExpectEnd("the version");
                break;
            case Keyword::kBu:
                ReadNodes(scanner);
                break;
            case Keyword::kBo:
                ReadMessage(line, scanner);
                break;
            case Keyword::kSg:
                ReadSignal(line, scanner);
                break;
            case Keyword::kCm:
                ReadComment(line, scanner);
                break;
            case Keyword::kBaDef:
                ReadAttributeDefinition(scanner);
                break;
            case Keyword::kBaDefDef:
                ReadAttributeDefault(line, scanner);
                break;
            case Keyword::kBa:
                ReadAttribute(line, scanner);
                break;
            case Keyword::kVal:
                ReadValueDescriptions(line, scanner);
                break;
            case Keyword::kValTable: {
                NamedValueTable table;
                // Value tables are kept as they come, with no check for repeated names.
                table.name = std::string(scanner.Name("the value table's name"));
                table.entries = ReadValueEntries(scanner);
                db_.valueTables.push_back(std::move(table));
                break;
            }
            case Keyword::kSigValType:
                ReadValueType(line, scanner);
                break;
            case Keyword::kSgMulVal:
                ReadMuxRanges(line, scanner);
                break;
            case Keyword::kBoTxBu:
                ReadTransmitters(line, scanner);
                break;
            default:  // BS_ (bit timing, unused these thirty years) and sections of no use here
                break;
        }
    }

    void ReadNodes(Scanner& scanner) {
        scanner.Expect(':', "after BU_");
        ReadNodeNames(scanner);
    }

    // Names may be separated by blanks or commas. A name already listed is not added again, so a
    // repeated BU_ or continued lines merge into one list.
    void ReadNodeNames(Scanner& scanner) {
        while (!scanner.AtEnd()) {
            if (scanner.Accept(',')) continue;
            const std::string_view name = scanner.Name("a node name");
            const bool known = std::any_of(db_.nodes.begin(), db_.nodes.end(),
                                           [&](const Node& node) { return node.name == name; });
            if (!known) db_.nodes.push_back(Node{std::string(name), {}, {}});
        }
    }

    // Bit 31 of the DBC identifier marks an extended one, and an identifier above 0x7FF without
    // that bit counts as extended too. 0x100 gives key 0x100, while 0x80000100 gives 0x80000100,
    // and so does 0x12345, which gives 0x80012345.
    static uint32_t MessageKey(uint64_t raw) {
        const uint32_t id = static_cast<uint32_t>(raw) & 0x7FFFFFFFu;
        const bool extended = (raw & 0x80000000u) != 0 || id > 0x7FFu;
        return extended ? (id | 0x80000000u) : id;
    }

    void ReadMessage(int64_t line, Scanner& scanner) {
        const uint64_t raw = scanner.Unsigned("the message identifier");
        // A BO_ of the pseudo-message is dropped here, leaving current_ at kSkippedMessage so that
        // its signals are skipped too.
        if (IsPlaceholderMessage(raw)) return;
        const std::string_view name = scanner.Name("the message name");
        scanner.Expect(':', "after the message name");
        const uint64_t size = scanner.Unsigned("the message length");
        std::string_view transmitter;
        // The transmitter is optional.
        if (!scanner.AtEnd()) transmitter = scanner.Name("the transmitter");
        // The message is worth having without whatever was appended to its line.
        const bool trailing = !scanner.AtEnd();
        // Only bits 0-30 are checked, letting bit 31 through as the extended mark: 0x9FFFFFFF
        // passes and 0x3FFFFFFF fails.
        if (raw > 0xFFFFFFFFu || (raw & 0x7FFFFFFFu) > 0x1FFFFFFFu) {
            Fail("identifier " + IdText(raw) + " has more than 29 bits");
        }
        if (size > kMaxMessageSize) {
            Fail("message length " + std::to_string(size) + " is over " +
                 std::to_string(kMaxMessageSize) + " bytes");
        }
        const uint32_t key = MessageKey(raw);
        // Duplicates are found by key. A standard 0x100 and 0x80000100 are different messages,
        // while 0x12345 and 0x80012345 collide.
        const auto [it, added] = byKey_.emplace(key, messages_.size());
        if (!added) {
            Fail("a message with identifier " + IdText(raw) + " is already defined on line " +
                 std::to_string(messages_[it->second].line));
        }
        PendingMessage pending;
        pending.line = line;
        // The stored identifier drops the mark; the format comes from the key.
        pending.message.id = key & 0x7FFFFFFFu;
        pending.message.extended = (key & 0x80000000u) != 0;
        pending.message.name = std::string(name);
        pending.message.size = static_cast<uint32_t>(size);
        if (transmitter != kNoNode) pending.message.transmitter = std::string(transmitter);
        messages_.push_back(std::move(pending));
        // The SG_ lines that follow go to this message.
        current_ = static_cast<int>(messages_.size() - 1);
        // Reported only after the message is kept, so the trailing text costs an issue and not the
        // message.
        if (trailing) Report(line, "the text after the transmitter was left out");
    }

    void ReadSignal(int64_t line, Scanner& scanner) {
        // current_ is negative outside a message. kSkippedMessage never reaches this point because
        // ReadLineStatement returns first.
        if (current_ < 0) Fail("a signal outside a message");
        PendingMessage& pending = messages_[static_cast<size_t>(current_)];
        Signal signal;
        MuxMark mux;
        signal.name = std::string(scanner.Name("the signal name"));
        // Anything before the ':' is a multiplexer mark: "M" for a switch, "m<n>" for a signal
        // multiplexed on value n, and "m<n>M" for both.
        if (scanner.Peek() != ':') {
            const std::string_view mark = scanner.Name("a multiplexer mark");
            if (mark == "M") {
                signal.isMultiplexor = true;
            } else if (mark.size() >= 2 && mark[0] == 'm') {
                const char* end = mark.data() + mark.size();
                const auto parsed = std::from_chars(mark.data() + 1, end, mux.value);
                // Both means the number is followed by exactly one final 'M', as in "m3M".
                const bool both = parsed.ptr + 1 == end && *parsed.ptr == 'M';
                // Refused when no digits follow 'm', the number overflows, or anything other than
                // a single final 'M' trails it, as in "mx" or "m3X".
                if (parsed.ec != std::errc() || parsed.ptr == mark.data() + 1 ||
                    (parsed.ptr != end && !both)) {
                    Fail("unknown multiplexer mark " + Quoted(mark));
                }
                mux.multiplexed = true;
                signal.isMultiplexor = both;
            } else {
                Fail("unknown multiplexer mark " + Quoted(mark));
            }
        }
        scanner.Expect(':', "after the signal name");
        const uint64_t start = scanner.Unsigned("the start bit");
        scanner.Expect('|', "after the start bit");
        const uint64_t length = scanner.Unsigned("the length");
        scanner.Expect('@', "after the length");
        // Accept skips blanks first, so "@ 1" is taken too.
        if (scanner.Accept('1')) {
            signal.byteOrder = ByteOrder::kIntel;
        } else if (scanner.Accept('0')) {
            signal.byteOrder = ByteOrder::kMotorola;
        } else {
            Fail("expected @1 (Intel) or @0 (Motorola)");
        }
        if (scanner.Accept('-')) {
            signal.isSigned = true;
        } else if (!scanner.Accept('+')) {
            Fail("expected '+' (unsigned) or '-' (signed) after the byte order");
        }
        scanner.Expect('(', "before the factor");
        signal.factor = scanner.Number("the factor");
        scanner.Expect(',', "after the factor");
        signal.offset = scanner.Number("the offset");
        scanner.Expect(')', "after the offset");
        scanner.Expect('[', "before the minimum");
        signal.minimum = scanner.Number("the minimum");
        scanner.Expect('|', "after the minimum");
        signal.maximum = scanner.Number("the maximum");
        scanner.Expect(']', "after the maximum");
        signal.unit = scanner.Text("the unit");
        // Receivers may be separated by blanks or commas.
        while (!scanner.AtEnd()) {
            if (scanner.Accept(',')) continue;
            const std::string_view receiver = scanner.Name("a receiving node");
            if (receiver != kNoNode) signal.receivers.emplace_back(receiver);
        }
        if (length < 1 || length > 64)
            Fail("a signal is 1 to 64 bits long, not " + std::to_string(length));
        // Checked before the uint32_t casts below, so a huge start bit cannot wrap.
        if (start >= 8 * kMaxMessageSize)
            Fail("start bit " + std::to_string(start) + " lies beyond the largest message");
        signal.startBit = static_cast<uint32_t>(start);
        signal.length = static_cast<uint32_t>(length);
        // Checked against the largest message, so a signal failing here is refused outright, while
        // one that only overruns its own message is kept with an issue below.
        if (!FitsIn(signal, kMaxMessageSize)) {
            Fail("the signal runs past the end of the largest message");
        }
        // Repeated names within a message are refused. CM_, BA_, VAL_, SIG_VALTYPE_ and
        // SG_MUL_VAL_ reach signals by name through SignalFor.
        if (pending.message.SignalIndex(signal.name) >= 0) {
            Fail("signal " + Quoted(signal.name) + " is already defined in this message");
        }
        // Kept, as frames longer than the file says still carry it; but the file is wrong.
        if (!FitsIn(signal, pending.message.size)) {
            Report(line, "signal " + Quoted(signal.name) + " at " + std::to_string(start) + "|" +
                             std::to_string(length) + " lies outside its message of " +
                             std::to_string(pending.message.size) + " bytes");
        }
        // The three lists grow together, so index i means the same signal in each.
        pending.message.signalList.push_back(std::move(signal));
        pending.signalLines.push_back(line);
        pending.mux.push_back(std::move(mux));
    }

    // --- statements that refer to others ---------------------------------------------------------

    // nullptr for references to the editors' pseudo-message, which is skipped.
    PendingMessage* MessageFor(uint64_t raw) {
        // Callers return quietly on nullptr, so statements about the pseudo-message are dropped
        // without an issue.
        if (IsPlaceholderMessage(raw)) return nullptr;
        // An identifier wider than 32 bits cannot be a key and is reported as missing.
        const auto it = raw > 0xFFFFFFFFu ? byKey_.end() : byKey_.find(MessageKey(raw));
        if (it == byKey_.end()) Fail("no message with identifier " + IdText(raw));
        return &messages_[it->second];
    }

    // A missing signal fails the whole deferred statement.
    static size_t SignalFor(PendingMessage& pending, std::string_view name) {
        const int index = pending.message.SignalIndex(name);
        if (index < 0) {
            Fail("message " + Quoted(pending.message.name) + " has no signal " + Quoted(name));
        }
        return static_cast<size_t>(index);
    }

    Node& NodeFor(std::string_view name) {
        for (Node& node : db_.nodes) {
            if (node.name == name) return node;
        }
        // Fail is [[noreturn]], so no return is needed after the loop.
        Fail("no node " + Quoted(name));
    }

    void ReadComment(int64_t line, Scanner& scanner) {
        // A comment naming no object belongs to the network; a later one replaces an earlier one.
        if (scanner.Peek() == '"') {
            db_.comment = scanner.Text("the comment");
            scanner.ExpectEnd("the comment");
            return;
        }
        const std::string_view object = scanner.Name("BU_, BO_, SG_ or EV_");
        if (object == "BU_") {
            std::string node(scanner.Name("the node name"));
            std::string text = scanner.Text("the comment");
            scanner.ExpectEnd("the comment");
            // Node, message and signal comments are deferred, so a CM_ may come before the BU_ or
            // BO_ it names. A later comment on the same object overwrites an earlier one.
            Later(line, [this, node, text] { NodeFor(node).comment = text; });
        } else if (object == "BO_") {
            const uint64_t raw = scanner.Unsigned("the message identifier");
            std::string text = scanner.Text("the comment");
            scanner.ExpectEnd("the comment");
            Later(line, [this, raw, text] {
                if (PendingMessage* pending = MessageFor(raw)) pending->message.comment = text;
            });
        } else if (object == "SG_") {
            const uint64_t raw = scanner.Unsigned("the message identifier");
            std::string name(scanner.Name("the signal name"));
            std::string text = scanner.Text("the comment");
            scanner.ExpectEnd("the comment");
            Later(line, [this, raw, name, text] {
                if (PendingMessage* pending = MessageFor(raw)) {
                    pending->message.signalList[SignalFor(*pending, name)].comment = text;
                }
            });
        } else if (object == "EV_") {
            // Comments on environment variables are checked for shape and then dropped.
            scanner.Name("the variable name");
            scanner.Text("the comment");
            scanner.ExpectEnd("the comment");
        } else {
            Fail("a comment on " + Quoted(object) + ", not on BU_, BO_, SG_ or EV_");
        }
    }

    void ReadAttributeDefinition(Scanner& scanner) {
        AttributeDefinition definition;
        // Without an object type the definition belongs to the network, and the default kNetwork
        // stays.
        if (scanner.Peek() != '"') {
            const std::string_view object = scanner.Name("the object type");
            if (object == "BU_") {
                definition.object = AttributeObject::kNode;
            } else if (object == "BO_") {
                definition.object = AttributeObject::kMessage;
            } else if (object == "SG_") {
                definition.object = AttributeObject::kSignal;
            } else if (object == "EV_") {
                definition.object = AttributeObject::kEnvironmentVariable;
            } else {
                Fail("attributes of " + Quoted(object) + " are not known");
            }
        }
        definition.name = scanner.Text("the attribute name");
        const std::string_view type = scanner.Name("the attribute type");
        if (type == "INT" || type == "HEX" || type == "FLOAT") {
            definition.type = type == "INT"   ? AttributeType::kInt
                              : type == "HEX" ? AttributeType::kHex
                                              : AttributeType::kFloat;
            // The range is optional, but when it is given both numbers are needed.
            if (!scanner.AtEnd()) {
                definition.minimum = scanner.Number("the minimum");
                definition.maximum = scanner.Number("the maximum");
            }
        } else if (type == "STRING") {
            definition.type = AttributeType::kString;
        } else if (type == "ENUM") {
            definition.type = AttributeType::kEnum;
            while (!scanner.AtEnd()) {
                if (scanner.Accept(',')) continue;
                definition.enumValues.push_back(scanner.Text("an enumeration value"));
            }
        } else {
            Fail("unknown attribute type " + Quoted(type));
        }
        scanner.ExpectEnd("the attribute definition");
        auto& definitions = db_.attributeDefinitions;
        const auto same = std::find_if(definitions.begin(), definitions.end(), [&](auto& d) {
            return d.name == definition.name && d.object == definition.object;
        });
        // A definition with the same name and object replaces the earlier one whole. No default is
        // lost, because BA_DEF_DEF_ is applied later, in Finish.
        if (same != definitions.end()) {
            *same = std::move(definition);
        } else {
            definitions.push_back(std::move(definition));
        }
    }

    // The literal as the definition types it; an enumeration's index becomes its label.
    static AttributeValue Typed(const AttributeDefinition* definition, const Literal& literal) {
        // Some editors put numbers in quotes too.
        const auto number = [&]() -> double {
            if (!literal.isText) return literal.number;
            const char* end = literal.text.data() + literal.text.size();
            double value = 0;
            const auto parsed = std::from_chars(literal.text.data(), end, value);
            // The whole quoted text must be a finite number: "12" passes, while "12 ms" and "inf"
            // fail.
            if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value)) {
                Fail("expected a number, found " + Quoted(literal.text));
            }
            return value;
        };
        const auto integer = [&]() -> AttributeValue {
            const double value = number();
            // Bounded below INT64_MAX's 9.22e18 so the llround stays in range. The value is
            // rounded, so 2.6 for an INT attribute gives 3.
            if (std::fabs(value) > 9.2e18) Fail("the value is out of range");
            return static_cast<int64_t>(std::llround(value));
        };
        // With no definition, the literal's own form decides: a text stays text, a whole number
        // becomes int64_t (5.0 gives 5) and any other number stays a double.
        if (definition == nullptr) {
            if (literal.isText) return literal.text;
            if (literal.number == std::trunc(literal.number)) return integer();
            return literal.number;
        }
        switch (definition->type) {
            case AttributeType::kInt:
            case AttributeType::kHex:
                return integer();
            case AttributeType::kFloat:
                return number();
            case AttributeType::kString:
                if (literal.isText) return literal.text;
                // A number given for a STRING attribute is kept as its shortest text, so 2.5 gives
                // "2.5".
                return NumberText(literal.number);
            case AttributeType::kEnum:
                break;
        }
        // An enumeration value given as text is kept as written, without being compared to the
        // labels.
        if (literal.isText) return literal.text;
        const double index = literal.number;
        // A number is a zero-based index into the labels: with labels A, B and C, 1 gives "B" and
        // 3 fails.
        if (index < 0 || index >= static_cast<double>(definition->enumValues.size()) ||
            index != std::trunc(index)) {
            Fail("value " + NumberText(index) + " of " + Quoted(definition->name) +
                 " is not one of its " + std::to_string(definition->enumValues.size()) + " labels");
        }
        return definition->enumValues[static_cast<size_t>(index)];
    }

    void ReadAttributeDefault(int64_t line, Scanner& scanner) {
        std::string name = scanner.Text("the attribute name");
        Literal literal = scanner.Value("the default value");
        scanner.ExpectEnd("the default value");
        Later(line, [this, name, literal] {
            bool defined = false;
            // The default goes to every definition of that name, whatever its object, and each
            // typed by its own definition.
            for (AttributeDefinition& definition : db_.attributeDefinitions) {
                if (definition.name != name) continue;
                definition.defaultValue = Typed(&definition, literal);
                defined = true;
            }
            if (!defined) Fail("no attribute " + Quoted(name) + " is defined");
        });
    }

    // A later value of the same name replaces the earlier one; a new name is appended.
    static void Set(std::vector<Attribute>& attributes, const std::string& name,
                    AttributeValue value) {
        for (Attribute& attribute : attributes) {
            if (attribute.name == name) {
                attribute.value = std::move(value);
                return;
            }
        }
        attributes.push_back(Attribute{name, std::move(value)});
    }

    void ReadAttribute(int64_t line, Scanner& scanner) {
        std::string name = scanner.Text("the attribute name");
        const char next = scanner.Peek();
        // A value straight after the name (a quote, sign, dot or digit) makes this a network
        // attribute; otherwise an object keyword follows.
        if (next == '"' || next == '-' || next == '+' || next == '.' ||
            (next >= '0' && next <= '9')) {
            Literal literal = scanner.Value("the value");
            scanner.ExpectEnd("the value");
            Later(line, [this, name, literal] {
                // The definition may be absent, in which case Typed falls back to the literal's
                // own form.
                const auto* definition = db_.FindDefinition(name, AttributeObject::kNetwork);
                Set(db_.attributes, name, Typed(definition, literal));
            });
            return;
        }
        const std::string_view object = scanner.Name("BU_, BO_, SG_ or EV_");
        if (object == "BU_") {
            std::string node(scanner.Name("the node name"));
            Literal literal = scanner.Value("the value");
            scanner.ExpectEnd("the value");
            Later(line, [this, name, node, literal] {
                const auto* definition = db_.FindDefinition(name, AttributeObject::kNode);
                Set(NodeFor(node).attributes, name, Typed(definition, literal));
            });
        } else if (object == "BO_") {
            const uint64_t raw = scanner.Unsigned("the message identifier");
            Literal literal = scanner.Value("the value");
            scanner.ExpectEnd("the value");
            Later(line, [this, name, raw, literal] {
                PendingMessage* pending = MessageFor(raw);
                if (pending == nullptr) return;
                const auto* definition = db_.FindDefinition(name, AttributeObject::kMessage);
                Set(pending->message.attributes, name, Typed(definition, literal));
            });
        } else if (object == "SG_") {
            const uint64_t raw = scanner.Unsigned("the message identifier");
            std::string signal(scanner.Name("the signal name"));
            Literal literal = scanner.Value("the value");
            scanner.ExpectEnd("the value");
            Later(line, [this, name, raw, signal, literal] {
                PendingMessage* pending = MessageFor(raw);
                if (pending == nullptr) return;
                const size_t index = SignalFor(*pending, signal);
                const auto* definition = db_.FindDefinition(name, AttributeObject::kSignal);
                Set(pending->message.signalList[index].attributes, name,
                    Typed(definition, literal));
            });
        } else if (object == "EV_") {
            scanner.Name("the variable name");
            scanner.Value("the value");
            scanner.ExpectEnd("the value");
        } else {
            Fail("an attribute of " + Quoted(object) + ", not of BU_, BO_, SG_ or EV_");
        }
    }

    // Reads pairs of raw value and quoted text up to the end, keeping them in the order written,
    // repeats included.
    static ValueTable ReadValueEntries(Scanner& scanner) {
        ValueTable table;
        while (!scanner.AtEnd()) {
            ValueEntry entry;
            entry.value = scanner.RawValue();
            entry.text = scanner.Text("the value's text");
            table.push_back(std::move(entry));
        }
        return table;
    }

    void ReadValueDescriptions(int64_t line, Scanner& scanner) {
        const char next = scanner.Peek();
        // A statement not starting with a digit names an environment variable; its entries are
        // checked for shape and dropped.
        if (next < '0' || next > '9') {
            // Values of an environment variable.
            scanner.Name("the variable name");
            ReadValueEntries(scanner);
            return;
        }
        const uint64_t raw = scanner.Unsigned("the message identifier");
        std::string name(scanner.Name("the signal name"));
        ValueTable table = ReadValueEntries(scanner);
        // The table replaces the signal's whole table, so a later VAL_ for the same signal wins.
        Later(line, [this, raw, name, table = std::move(table)] {
            if (PendingMessage* pending = MessageFor(raw)) {
                pending->message.signalList[SignalFor(*pending, name)].values = table;
            }
        });
    }

    void ReadValueType(int64_t line, Scanner& scanner) {
        const uint64_t raw = scanner.Unsigned("the message identifier");
        std::string name(scanner.Name("the signal name"));
        // The ':' is optional.
        scanner.Accept(':');
        const uint64_t type = scanner.Unsigned("the value type");
        scanner.ExpectEnd("the value type");
        // 0 means integer, 1 float and 2 double.
        if (type > 2) Fail("value type " + std::to_string(type) + " is not 0, 1 or 2");
        Later(line, [this, raw, name, type] {
            PendingMessage* pending = MessageFor(raw);
            if (pending == nullptr) return;
            Signal& signal = pending->message.signalList[SignalFor(*pending, name)];
            // A float signal must be 32 bits long and a double 64; type 0 puts no rule on the
            // length.
            const uint32_t length = type == 1 ? 32 : 64;
            if (type != 0 && signal.length != length) {
                Fail(std::string(type == 1 ? "a float" : "a double") + " signal is " +
                     std::to_string(length) + " bits long, " + Quoted(name) + " is " +
                     std::to_string(signal.length));
            }
            signal.valueType = type == 0   ? ValueType::kInteger
                               : type == 1 ? ValueType::kFloat
                                           : ValueType::kDouble;
        });
    }

    void ReadMuxRanges(int64_t line, Scanner& scanner) {
        const uint64_t raw = scanner.Unsigned("the message identifier");
        std::string name(scanner.Name("the signal name"));
        std::string switchName(scanner.Name("the multiplexor's name"));
        std::vector<MuxRange> ranges;
        // One or more "from-to" ranges separated by commas, as in "0-3, 7-7". Unsigned stops at
        // the '-', which Expect then takes.
        do {
            MuxRange range;
            range.from = scanner.Unsigned("the range's first value");
            scanner.Expect('-', "inside the range");
            range.to = scanner.Unsigned("the range's last value");
            if (range.from > range.to) Fail("the range runs backwards");
            ranges.push_back(range);
        } while (scanner.Accept(','));
        scanner.ExpectEnd("the ranges");
        // Applied later, and preferred over the m<n> mark by LinkMultiplexors.
        Later(line, [this, line, raw, name, switchName, ranges] {
            PendingMessage* pending = MessageFor(raw);
            if (pending == nullptr) return;
            const size_t index = SignalFor(*pending, name);
            MuxMark& mux = pending->mux[index];
            // The switch is looked up by name in the same message. A signal naming itself is
            // caught as a loop in LinkMultiplexors.
            mux.switchIndex = static_cast<int>(SignalFor(*pending, switchName));
            mux.ranges = ranges;
            mux.rangesLine = line;
        });
    }

    void ReadTransmitters(int64_t line, Scanner& scanner) {
        const uint64_t raw = scanner.Unsigned("the message identifier");
        scanner.Expect(':', "after the message identifier");
        std::vector<std::string> nodes;
        while (!scanner.AtEnd()) {
            if (scanner.Accept(',')) continue;
            nodes.emplace_back(scanner.Name("a node name"));
        }
        Later(line, [this, raw, nodes] {
            // The names are stored as written, and a later BO_TX_BU_ replaces an earlier list.
            if (PendingMessage* pending = MessageFor(raw)) pending->message.transmitters = nodes;
        });
    }

    // --- after the last line ---------------------------------------------------------------------

    void Finish() {
        // Deferred statements run first, in file order, each in its own Try so that one failure
        // does not stop the rest. They need messages_ to still hold the pending messages.
        for (auto& [line, apply] : deferred_) Try(line, apply);
        for (PendingMessage& pending : messages_) {
            LinkMultiplexors(pending);
            ApplyKnownAttributes(pending);
            // Messages enter db_ in file order, once their multiplexing and attributes are
            // settled.
            db_.Add(std::move(pending.message));
        }
        // The stable sort keeps issues on the same line in the order they were found. Issues from
        // deferred statements, found last, move back to their lines.
        std::stable_sort(result_.issues.begin(), result_.issues.end(),
                         [](const ReadIssue& a, const ReadIssue& b) { return a.line < b.line; });
    }

    void LinkMultiplexors(PendingMessage& pending) {
        std::vector<Signal>& signals = pending.message.signalList;
        // Plain multiplexing has one switch: the signal marked M alone.
        int plainSwitch = -1;
        int switches = 0;
        for (size_t i = 0; i < signals.size(); ++i) {
            // A switch counts for plain multiplexing only when it is not itself multiplexed, that
            // is an M without an m<n>.
            if (signals[i].isMultiplexor && !pending.mux[i].multiplexed) {
                plainSwitch = static_cast<int>(i);
                ++switches;
            }
        }
        for (size_t i = 0; i < signals.size(); ++i) {
            const MuxMark& mux = pending.mux[i];
            Signal& signal = signals[i];
            // SG_MUL_VAL_ wins over an m<n> mark and marks its switch as a multiplexor even where
            // the file did not.
            if (mux.switchIndex >= 0) {
                signal.multiplexorIndex = mux.switchIndex;
                signal.multiplexValues = mux.ranges;
                signals[static_cast<size_t>(mux.switchIndex)].isMultiplexor = true;
            } else if (mux.multiplexed && switches == 1) {
                signal.multiplexorIndex = plainSwitch;
                signal.multiplexValues = {MuxRange{mux.value, mux.value}};
            } else if (mux.multiplexed) {
                Report(pending.signalLines[i], switches == 0
                                                   ? "multiplexed signal " + Quoted(signal.name) +
                                                         " has no multiplexor (M) in its message"
                                                   : "multiplexed signal " + Quoted(signal.name) +
                                                         " needs SG_MUL_VAL_ to tell which of the "
                                                         "message's multiplexors it follows");
            }
        }
        // Switches that lead round in a loop are cut where the loop is found.
        enum : uint8_t { kOpen, kOnPath, kDone };
        // Walks each signal's chain of switches. kOnPath marks the current walk and kDone marks
        // signals already walked; meeting kOnPath again closes a loop.
        std::vector<uint8_t> state(signals.size(), kOpen);
        std::vector<size_t> path;
        for (size_t i = 0; i < signals.size(); ++i) {
            path.clear();
            size_t current = i;
            while (state[current] == kOpen) {
                state[current] = kOnPath;
                path.push_back(current);
                const int next = signals[current].multiplexorIndex;
                if (next < 0) break;
                // If A follows B and B follows A, the walk from A marks A, moves to B, finds A on
                // the path and cuts B's link, so A keeps following B.
                if (state[static_cast<size_t>(next)] == kOnPath) {
                    const MuxMark& mux = pending.mux[current];
                    Report(mux.rangesLine != 0 ? mux.rangesLine : pending.signalLines[current],
                           "the multiplexors of " + Quoted(signals[current].name) +
                               " lead round in a loop");
                    signals[current].multiplexorIndex = -1;
                    signals[current].multiplexValues.clear();
                    break;
                }
                current = static_cast<size_t>(next);
            }
            // Every visited signal is marked done, so each is walked at most once.
            for (const size_t done : path) state[done] = kDone;
        }
    }

    void ApplyKnownAttributes(PendingMessage& pending) {
        Message& message = pending.message;
        // GenMsgCycleTime comes from the message itself or from the definition's default. Only
        // values above 0 and below INT_MAX are taken, rounded to whole milliseconds, so 99.6 gives
        // 100.
        const auto cycle = NumberOf(
            db_.AttributeOf(message.attributes, AttributeObject::kMessage, "GenMsgCycleTime"));
        if (cycle && *cycle > 0 && *cycle < std::numeric_limits<int>::max()) {
            message.cycleTimeMs = static_cast<int>(std::lround(*cycle));
        }
        const AttributeValue* format =
            db_.AttributeOf(message.attributes, AttributeObject::kMessage, "VFrameFormat");
        // Only a text value counts, as a label or a STRING.
        if (const auto* label = format ? std::get_if<std::string>(format) : nullptr) {
            message.frameFormat = *label;
            // A file that says so in the message's own attribute, though not in bit 31 of the
            // identifier, still means an extended frame.
            const bool own = FindAttribute(message.attributes, "VFrameFormat") != nullptr;
            // Only the message's own attribute can change the format, so a default of
            // "ExtendedCAN" does not make every message extended.
            if (own && !message.extended &&
                (label->starts_with("Extended") || label->starts_with("J1939"))) {
                // When another message already holds the extended key, the message stays standard
                // and an issue is reported, since Add would refuse the duplicate.
                const auto taken = byKey_.find(message.id | 0x80000000u);
                if (taken == byKey_.end()) {
                    message.extended = true;
                } else {
                    Report(pending.line, "VFrameFormat says extended, but the extended message " +
                                             std::to_string(message.id) + " is defined on line " +
                                             std::to_string(messages_[taken->second].line));
                }
            }
        }
        for (Signal& signal : message.signalList) {
            const auto start = NumberOf(
                db_.AttributeOf(signal.attributes, AttributeObject::kSignal, "GenSigStartValue"));
            // The start value comes from the signal's own attribute or from the default;
            // non-finite values are not kept.
            if (start && std::isfinite(*start)) signal.startValue = *start;
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    int64_t line_ = 1;
    ReadResult& result_;
    Database& db_;
    std::vector<PendingMessage> messages_;
    std::unordered_map<uint32_t, size_t> byKey_;  // by identifier, bit 31 set for extended ones
    int current_ = kNoMessage;                    // the message the next SG_ lines belong to
    // Each deferred closure is paired with the line of its statement and run in order by Finish.
    std::vector<std::pair<int64_t, std::function<void()>>> deferred_;
};

}  // namespace

ReadResult ReadDbc(std::string_view bytes, const ReadOptions& options) {
    ReadResult result;
    std::optional<Utf8Text> text = ToUtf8(bytes, options.encoding);
    if (!text) {
        result.issues.push_back(
            ReadIssue{0, "unknown encoding " + Quoted(options.encoding) + ", read as UTF-8"});
        text = ToUtf8(bytes);
    }
    result.encoding = text->codePage;
    // The Reader holds views into text->text, which lives until ReadDbc returns.
    Reader(text->text, &result).Run();
    return result;
}

std::optional<ReadResult> ReadDbcFile(const std::string& path, const ReadOptions& options,
                                      std::string* error) {
    // A folder would open as a file that reads as empty.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        // error is optional; with nullptr, no message is written.
        if (error != nullptr) *error = std::strerror(EISDIR);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) *error = std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream bytes;
    // The whole file is read in binary mode, so CR bytes reach the reader as they are.
    bytes << in.rdbuf();
    if (in.bad()) {
        if (error != nullptr) *error = "the file could not be read";
        return std::nullopt;
    }
    // An empty file gives an empty result, not nullopt.
    return ReadDbc(bytes.view(), options);
}

}  // namespace korvex::dbc
