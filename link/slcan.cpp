/*
 * Converts CAN frames to and from slcan text lines and decodes an adapter's byte stream into
 * items. Decoder::FeedByte collects characters into a fixed buffer. On '\r', EndLine hands the
 * line to ParseLine, which picks a form by its first letter and uses ParseFrame for frame lines.
 * CompleteLength and MaxLength let the decoder see that a '\r' was lost when a line-starting
 * letter arrives. EncodeFrame writes the reverse form, and StampUnwrapper carries a base across
 * wraps of the stamp counter.
 */
#include "slcan.h"

#include <array>

namespace korvex::slcan {
namespace {

// The index of a rate is the digit sent after 'S', so 500000 at index 6 becomes "S6".
constexpr std::array<uint32_t, 9> kBitRates = {10000,  20000,  50000,  100000, 125000,
                                               250000, 500000, 800000, 1000000};
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of count hex digits at text, or -1 when one is not a digit.
int64_t HexNumber(const char* text, size_t count) {
    int64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return -1;
        // Callers pass at most 8 digits, so the value stays within 32 bits and int64_t cannot
        // overflow; "7FF" gives 2047.
        value = value << 4 | digit;
    }
    return value;
}

char* PutHex(char* out, uint32_t value, int digits) {
    // Writes the most significant digit first and drops bits above 4*digits, so PutHex(0x123, 2)
    // writes "23"; callers range-check values before calling.
    for (int i = digits - 1; i >= 0; --i) *out++ = kHexDigits[(value >> (4 * i)) & 0xF];
    return out;
}

bool IsFrameLetter(char c) { return c == 't' || c == 'T' || c == 'r' || c == 'R'; }

// Letters an adapter begins a line with.
bool StartsLine(char c) {
    return IsFrameLetter(c) || c == 'z' || c == 'Z' || c == 'F' || c == 'V' || c == 'N';
}

size_t IdDigits(char letter) { return letter == 'T' || letter == 'R' ? 8 : 3; }

// Shortest length at which the line begun so far could be whole; 0 while unknown.
size_t CompleteLength(const char* line, size_t length) {
    const char letter = line[0];
    if (letter == 'z' || letter == 'Z') return 1;
    if (letter == 'F') return 3;
    if (letter == 'V' || letter == 'N') return 2;
    if (!IsFrameLetter(letter)) return 0;
    // lengthAt is the index of the length digit: 4 for 't', 9 for 'T'.
    const size_t lengthAt = 1 + IdDigits(letter);
    if (length <= lengthAt) return 0;
    const int dlc = HexValue(line[lengthAt]);
    if (dlc < 0 || dlc > 8) return 0;
    const bool remote = letter == 'r' || letter == 'R';
    // "t1232AABB" gives 4 + 1 + 2*2 = 9; the remote "r1238" gives 5, because remote frames carry
    // no data digits.
    return lengthAt + 1 + (remote ? 0 : 2 * static_cast<size_t>(dlc));
}

// Longest such length; past it only '\r' may follow.
size_t MaxLength(const char* line, size_t length) {
    const char letter = line[0];
    if (letter == 'z' || letter == 'Z') return 1;
    if (letter == 'F') return 3;
    if (IsFrameLetter(letter)) {
        const size_t complete = CompleteLength(line, length);
        // The 4 extra characters are an optional time stamp. While the length digit is not yet
        // known, only the buffer limit applies.
        return complete == 0 ? kMaxLineLength : complete + 4;
    }
    return kMaxLineLength;
}

Item ErrorItem(DecodeError error) {
    Item item;
    item.kind = ItemKind::kError;
    item.error = error;
    return item;
}

Item ParseLine(std::string_view line) {
    Item item;
    // line is never empty here, because EndLine calls this only when length_ > 0.
    switch (line[0]) {
        case 't':
        case 'T':
        case 'r':
        case 'R': {
            const DecodeError error = ParseFrame(line, &item.frame, &item.stampMs);
            if (error != DecodeError::kNone) return ErrorItem(error);
            item.kind = ItemKind::kFrame;
            return item;
        }
        case 'z':
        case 'Z':
            if (line.size() != 1) return ErrorItem(DecodeError::kBadLength);
            item.kind = ItemKind::kSent;
            return item;
        case 'F': {
            if (line.size() != 3) return ErrorItem(DecodeError::kBadLength);
            // Two hex digits are at most 255, so the cast to uint8_t keeps the value.
            const int64_t flags = HexNumber(line.data() + 1, 2);
            if (flags < 0) return ErrorItem(DecodeError::kBadHex);
            item.kind = ItemKind::kStatus;
            item.flags = static_cast<uint8_t>(flags);
            return item;
        }
        case 'V':
        case 'N':
            // Adapters differ in the length and form of these; the text is shown as it is.
            item.kind = line[0] == 'V' ? ItemKind::kVersion : ItemKind::kSerial;
            item.text = std::string(line.substr(1));
            return item;
        default:
            return ErrorItem(DecodeError::kUnknown);
    }
}

}  // namespace

std::optional<int> BitRateCode(uint32_t bitRate) {
    for (size_t i = 0; i < kBitRates.size(); ++i) {
        if (kBitRates[i] == bitRate) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<uint32_t> BitRateOfCode(int code) {
    if (code < 0 || code >= static_cast<int>(kBitRates.size())) return std::nullopt;
    return kBitRates[static_cast<size_t>(code)];
}

std::string BitRateCommand(uint32_t bitRate) {
    const auto code = BitRateCode(bitRate);
    if (!code) return {};
    // code is 0 to 8, so it is a single digit.
    return std::string{'S', static_cast<char>('0' + *code), '\r'};
}

size_t EncodeFrame(const CAN_msg& frame, int stampMs, char* out) {
    const bool extended = frame.Fmt != 0;
    const bool remote = frame.Typ != 0;
    if (frame.ID > (extended ? 0x1FFFFFFFu : 0x7FFu) || frame.Len > 8) return 0;
    // -1 means no stamp and is accepted; any other negative value is rejected.
    if (stampMs >= kStampPeriodMs || stampMs < -1) return 0;
    char* p = out;
    *p++ = remote ? (extended ? 'R' : 'r') : (extended ? 'T' : 't');
    p = PutHex(p, frame.ID, extended ? 8 : 3);
    *p++ = static_cast<char>('0' + frame.Len);
    if (!remote) {
        for (int i = 0; i < frame.Len; ++i) p = PutHex(p, frame.Data[i], 2);
    }
    if (stampMs >= 0) p = PutHex(p, static_cast<uint32_t>(stampMs), 4);
    *p++ = '\r';
    // The longest output is 1 + 8 + 1 + 16 + 4 + 1 = 31 bytes, which is kMaxLineLength + 1.
    return static_cast<size_t>(p - out);
}

const char* DescribeError(DecodeError error) {
    switch (error) {
        case DecodeError::kNone:
            return "no error";
        case DecodeError::kBadHex:
            return "a character that is not a hexadecimal digit";
        case DecodeError::kBadLength:
            return "a line of the wrong length for its form";
        case DecodeError::kBadValue:
            return "an identifier or data length out of range";
        case DecodeError::kTooLong:
            return "a line too long, skipped";
        case DecodeError::kLostTerminator:
            return "a line without its end";
        case DecodeError::kUnknown:
            return "a line of unknown kind";
    }
    return "unknown error";
}

DecodeError ParseFrame(std::string_view line, CAN_msg* frame, int* stampMs) {
    if (line.empty() || !IsFrameLetter(line[0])) return DecodeError::kUnknown;
    const char letter = line[0];
    const bool extended = letter == 'T' || letter == 'R';
    const bool remote = letter == 'r' || letter == 'R';
    const size_t idDigits = IdDigits(letter);
    // The line needs at least the letter, every ID digit and the length digit before any of them
    // is read.
    if (line.size() < 2 + idDigits) return DecodeError::kBadLength;
    const int64_t id = HexNumber(line.data() + 1, idDigits);
    const int dlc = HexValue(line[1 + idDigits]);
    if (id < 0 || dlc < 0) return DecodeError::kBadHex;
    if (id > (extended ? 0x1FFFFFFF : 0x7FF) || dlc > 8) return DecodeError::kBadValue;
    const size_t dataAt = 2 + idDigits;
    const size_t base = dataAt + (remote ? 0 : 2 * static_cast<size_t>(dlc));
    // Only two lengths are valid: exactly the frame, or the frame plus 4 stamp digits.
    if (line.size() != base && line.size() != base + 4) return DecodeError::kBadLength;
    // The frame is built locally and copied out only at the end, so frame and stampMs stay
    // untouched on any error return.
    CAN_msg parsed{};
    parsed.ID = static_cast<uint32_t>(id);
    parsed.Len = static_cast<uint8_t>(dlc);
    parsed.Fmt = extended ? 1 : 0;
    parsed.Typ = remote ? 1 : 0;
    if (!remote) {
        for (int i = 0; i < dlc; ++i) {
            const int64_t byte = HexNumber(line.data() + dataAt + 2 * static_cast<size_t>(i), 2);
            if (byte < 0) return DecodeError::kBadHex;
            parsed.Data[i] = static_cast<uint8_t>(byte);
        }
    }
    int stamp = -1;
    if (line.size() == base + 4) {
        const int64_t value = HexNumber(line.data() + base, 4);
        if (value < 0) return DecodeError::kBadHex;
        if (value >= kStampPeriodMs) return DecodeError::kBadValue;
        stamp = static_cast<int>(value);
    }
    *frame = parsed;
    *stampMs = stamp;
    return DecodeError::kNone;
}

size_t Decoder::Feed(const uint8_t* bytes, size_t length, std::vector<Item>& out) {
    const size_t before = out.size();
    for (size_t i = 0; i < length; ++i) FeedByte(bytes[i], out);
    return out.size() - before;
}

void Decoder::Reset() {
    length_ = 0;
    skipping_ = false;
}

void Decoder::FeedByte(uint8_t b, std::vector<Item>& out) {
    const char c = static_cast<char>(b);
    // '\a' is checked before skipping_, so a refusal is reported even inside an over-long line,
    // and it also ends the skip.
    if (c == '\a') {
        // A refusal is a whole reply of its own; a line cut short by it is broken.
        if (length_ > 0) out.push_back(ErrorItem(DecodeError::kLostTerminator));
        length_ = 0;
        skipping_ = false;
        Item item;
        item.kind = ItemKind::kRefused;
        out.push_back(std::move(item));
        return;
    }
    // The '\r' that ends a skip produces no kOk item, since the kTooLong item already stands for
    // that line.
    if (skipping_) {
        if (c == '\r') skipping_ = false;
        return;
    }
    if (c == '\r') {
        EndLine(out);
        return;
    }
    // Some boards end their lines with "\r\n".
    if (c == '\n' && length_ == 0) return;
    if (length_ > 0 && StartsLine(c)) {
        // A hex letter ('F') may still be a digit of this line until the line is full.
        const size_t complete = CompleteLength(line_, length_);
        // Example: with "t1230" buffered (complete 5), an arriving 't' is not hex, so
        // kLostTerminator is reported and 't' starts a new line. An 'F' instead is hex and 5 <
        // MaxLength 9, so it is kept as a stamp digit.
        if (complete != 0 && length_ >= complete &&
            (HexValue(c) < 0 || length_ >= MaxLength(line_, length_))) {
            out.push_back(ErrorItem(DecodeError::kLostTerminator));
            length_ = 0;
        }
    }
    // This check runs after the lost-terminator reset, so a new letter that follows a full, broken
    // line is still stored. The stored byte is not the '\r'.
    if (length_ == kMaxLineLength) {
        out.push_back(ErrorItem(DecodeError::kTooLong));
        length_ = 0;
        skipping_ = true;
        return;
    }
    line_[length_++] = c;
}

void Decoder::EndLine(std::vector<Item>& out) {
    // A bare '\r' is the adapter's reply that a command was done.
    if (length_ == 0) {
        Item item;
        item.kind = ItemKind::kOk;
        out.push_back(std::move(item));
        return;
    }
    out.push_back(ParseLine(std::string_view(line_, length_)));
    length_ = 0;
}

int64_t StampUnwrapper::Unwrap(int stampMs) {
    // The double modulo maps negative and too-large inputs into 0 to 59999; 60005 becomes 5 and -1
    // becomes 59999.
    const int stamp = ((stampMs % kStampPeriodMs) + kStampPeriodMs) % kStampPeriodMs;
    // Example: last_ 59990 and then stamp 10 adds one period, so the result is 60010. An equal
    // stamp does not count as a wrap.
    if (started_ && stamp < last_) base_ += kStampPeriodMs;
    started_ = true;
    last_ = stamp;
    return base_ + stamp;
}

}  // namespace korvex::slcan
