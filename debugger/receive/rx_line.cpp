#include "rx_line.h"

#include <QDateTime>
#include <QTime>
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

}  // namespace

int FormatRxLine(const TRxLine& line, char* out) {
    const CAN_msg& msg = line.Msg;
    char* p = out;
    if (msg.Fmt == 1) {
        p = PutId(p, msg.ID, 8);
    } else {
        std::memset(p, ' ', 5);
        p = PutId(p + 5, msg.ID, 3);
    }
    for (uint8_t byte : msg.Data) p = PutByte(p, byte);
    p = PutByte(p, msg.Len);
    // The layout follows Fmt == 1 but the word Fmt != 0, so an odd Fmt value shows both ways.
    p = msg.Fmt == 0 ? PutWord(p, "Standard", 8) : PutWord(p, "Extended", 8);
    p = msg.Typ == 0 ? PutWord(p, "Data  ", 6) : PutWord(p, "Remote", 6);

    const uint32_t seconds = LocalSecondsOfDay(line.TimeUs) % 86400;
    *p++ = ' ';
    p = PutTwoDigits(p, seconds / 3600);
    *p++ = ':';
    p = PutTwoDigits(p, seconds / 60 % 60);
    *p++ = ':';
    p = PutTwoDigits(p, seconds % 60);
    return static_cast<int>(p - out);
}

QString FormatRxLine(const TRxLine& line) {
    char buffer[kRxLineMaxChars];
    return QString::fromLatin1(buffer, FormatRxLine(line, buffer));
}

QString FormatRxLine(const CAN_msg& msg, int64_t timeUs) {
    return FormatRxLine(TRxLine{msg, timeUs});
}
