#include "rx_line.h"

#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

char* PutByte(char* p, uint8_t value) {
    *p++ = ' ';
    *p++ = '0';
    *p++ = 'x';
    *p++ = kHexDigits[value >> 4];
    *p++ = kHexDigits[value & 0x0F];
    return p;
}

// "0x" and at least minDigits lower-case hex digits, more when the value needs them (printf
// "%0Nx").
char* PutId(char* p, uint32_t value, int minDigits) {
    int digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    if (digits < minDigits) digits = minDigits;
    *p++ = '0';
    *p++ = 'x';
    for (int i = digits - 1; i >= 0; --i) *p++ = kHexDigits[(value >> (4 * i)) & 0x0F];
    return p;
}

char* PutWord(char* p, const char* word, std::size_t length) {
    *p++ = ' ';
    std::memcpy(p, word, length);
    return p + length;
}

char* PutTwoDigits(char* p, uint32_t value) {
    *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

// Local seconds of the day for a time since the epoch. Asking the time zone costs about a
// microsecond; consecutive lines mostly fall into the same second, so the last answer is kept.
uint32_t LocalSecondsOfDay(int64_t timeUs) {
    int64_t seconds = timeUs / 1'000'000;
    if (timeUs % 1'000'000 < 0) --seconds;
    thread_local int64_t lastSecond = INT64_MIN;
    thread_local uint32_t lastOfDay = 0;
    if (seconds != lastSecond) {
        const QTime time = QDateTime::fromSecsSinceEpoch(seconds).time();
        lastOfDay = static_cast<uint32_t>(time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0);
        lastSecond = seconds;
    }
    return lastOfDay;
}

// Seconds of a time difference, "-" when negative and six decimals: 0.000250, 3600.000000.
char* PutSeconds(char* p, int64_t fromUs, int64_t toUs) {
    int64_t delta = 0;
    if (__builtin_sub_overflow(toUs, fromUs, &delta)) delta = toUs < fromUs ? INT64_MIN : INT64_MAX;
    uint64_t magnitude = static_cast<uint64_t>(delta);
    if (delta < 0) {
        *p++ = '-';
        magnitude = 0 - magnitude;
    }
    char digits[20];
    int count = 0;
    uint64_t whole = magnitude / 1'000'000;
    do {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (count > 0) *p++ = digits[--count];
    *p++ = '.';
    uint64_t fraction = magnitude % 1'000'000;
    for (int i = 5; i >= 0; --i, fraction /= 10) p[i] = static_cast<char>('0' + fraction % 10);
    return p + 6;
}

// Local HH:mm:ss, then a fraction of the second with 0, 3 or 6 digits.
char* PutTimeOfDay(char* p, int64_t timeUs, int fractionDigits) {
    const uint32_t seconds = LocalSecondsOfDay(timeUs) % 86400;
    p = PutTwoDigits(p, seconds / 3600);
    *p++ = ':';
    p = PutTwoDigits(p, seconds / 60 % 60);
    *p++ = ':';
    p = PutTwoDigits(p, seconds % 60);
    if (fractionDigits == 0) return p;
    int64_t micros = timeUs % 1'000'000;
    if (micros < 0) micros += 1'000'000;
    if (fractionDigits == 3) micros /= 1000;
    *p++ = '.';
    for (int i = fractionDigits - 1; i >= 0; --i, micros /= 10)
        p[i] = static_cast<char>('0' + micros % 10);
    return p + fractionDigits;
}

char* PutTime(char* p, int64_t timeUs, TRxTimeDisplay display, const TRxTimeOrigin& origin) {
    switch (display) {
        case TRxTimeDisplay::kTimeOfDay:
            break;
        case TRxTimeDisplay::kMilliseconds:
            return PutTimeOfDay(p, timeUs, 3);
        case TRxTimeDisplay::kMicroseconds:
            return PutTimeOfDay(p, timeUs, 6);
        case TRxTimeDisplay::kSincePrevious:
            return PutSeconds(p, origin.PreviousUs, timeUs);
        case TRxTimeDisplay::kSinceFirst:
            return PutSeconds(p, origin.FirstUs, timeUs);
    }
    return PutTimeOfDay(p, timeUs, 0);
}

// Everything before the time: ID, data bytes, Len, format and type words.
char* PutRecord(char* p, const CAN_msg& msg) {
    if (msg.Fmt == 1) {
        p = PutId(p, msg.ID, 8);
    } else {
        std::memset(p, ' ', 5);
        p = PutId(p + 5, msg.ID, 3);
    }
    // A byte the frame does not carry is blank, so that the columns after it stay in place.
    const int shown = RxLineDataBytes(msg);
    for (int i = 0; i < 8; ++i) {
        if (i < shown) {
            p = PutByte(p, msg.Data[i]);
        } else {
            std::memset(p, ' ', 5);
            p += 5;
        }
    }
    p = PutByte(p, msg.Len);
    // The layout follows Fmt == 1 but the word Fmt != 0, so an odd Fmt value shows both ways.
    p = msg.Fmt == 0 ? PutWord(p, "Standard", 8) : PutWord(p, "Extended", 8);
    return msg.Typ == 0 ? PutWord(p, "Data  ", 6) : PutWord(p, "Remote", 6);
}

}  // namespace

int RxLineDataBytes(const CAN_msg& msg) { return msg.Typ != 0 ? 0 : std::min<int>(msg.Len, 8); }

TRxLine ReceivedLine(const CAN_msg& msg, int64_t timeUs) {
    TRxLine line{msg, timeUs};
    line.Msg.Cmd = 0;
    return line;
}

TRxLine SentLine(const CAN_msg& msg, int64_t timeUs) {
    TRxLine line{msg, timeUs};
    line.Msg.Cmd = kTxLineMark;
    return line;
}

TRxTimeDisplay RxTimeDisplayFromStored(int value) {
    return value >= 0 && value < kRxTimeDisplayCount ? static_cast<TRxTimeDisplay>(value)
                                                     : TRxTimeDisplay::kTimeOfDay;
}

QString RxTimeDisplayCaption(TRxTimeDisplay display) {
    switch (display) {
        case TRxTimeDisplay::kTimeOfDay:
            break;
        case TRxTimeDisplay::kMilliseconds:
            return QStringLiteral("毫秒");
        case TRxTimeDisplay::kMicroseconds:
            return QStringLiteral("微秒");
        case TRxTimeDisplay::kSincePrevious:
            return QStringLiteral("距上一行");
        case TRxTimeDisplay::kSinceFirst:
            return QStringLiteral("距第一行");
    }
    return QStringLiteral("时:分:秒");
}

QString RxTimeColumnCaption(TRxTimeDisplay display) {
    return QStringLiteral("时间 (%1)").arg(RxTimeDisplayCaption(display));
}

int FormatRxLine(const TRxLine& line, char* out) {
    char* p = PutRecord(out, line.Msg);
    *p++ = ' ';
    p = PutTimeOfDay(p, line.TimeUs, 0);
    return static_cast<int>(p - out);
}

QString FormatRxLine(const TRxLine& line) {
    char buffer[kRxLineMaxChars];
    return QString::fromLatin1(buffer, FormatRxLine(line, buffer));
}

QString FormatRxLine(const CAN_msg& msg, int64_t timeUs) {
    return FormatRxLine(TRxLine{msg, timeUs});
}

int FormatRxLine(const TRxLine& line, const TRxLineFormat& format, const TRxTimeOrigin& origin,
                 char* out) {
    char* p = PutRecord(out, line.Msg);
    if (format.Direction) p = line.IsTx() ? PutWord(p, "Tx", 2) : PutWord(p, "Rx", 2);
    *p++ = ' ';
    p = PutTime(p, line.TimeUs, format.Time, origin);
    return static_cast<int>(p - out);
}

QString FormatRxLine(const TRxLine& line, const TRxLineFormat& format,
                     const TRxTimeOrigin& origin) {
    char buffer[kRxLineMaxChars];
    return QString::fromLatin1(buffer, FormatRxLine(line, format, origin, buffer));
}

int FormatRxTime(int64_t timeUs, TRxTimeDisplay display, const TRxTimeOrigin& origin, char* out) {
    return static_cast<int>(PutTime(out, timeUs, display, origin) - out);
}

QString FormatRxTime(int64_t timeUs, TRxTimeDisplay display, const TRxTimeOrigin& origin) {
    char buffer[kRxTimeMaxChars];
    return QString::fromLatin1(buffer, FormatRxTime(timeUs, display, origin, buffer));
}
