/*
 * Checks the text forms of a frame line. FormatRxLine builds the fixed-width log line: ID, eight
 * byte slots, length, format and type words, an optional direction, and a time. FormatRxTime
 * builds the time column alone. Parameterized cases pin exact lines for edge frames, and a seeded
 * random run compares the formatter with snprintf using the same layout. Further cases cover the
 * time displays and their origin, stored display values and captions, the buffer overload's
 * length, and how received, sent and note lines are told apart.
 */
#include "rx_line.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "test_lines.h"

namespace {

// Copies all eight bytes whatever len says, so cases can check that bytes past Len, or in a remote
// frame, are left blank.
CAN_msg Msg(uint32_t id, std::array<uint8_t, 8> data, uint8_t len, uint8_t fmt, uint8_t typ) {
    CAN_msg msg{};
    msg.ID = id;
    std::copy(data.begin(), data.end(), msg.Data);
    msg.Len = len;
    msg.Fmt = fmt;
    msg.Typ = typ;
    return msg;
}

// The reception time of a day without a daylight-saving change, at the given local time.
int64_t LocalUs(QTime time) {
    // Local milliseconds since the epoch on a fixed day are multiplied by 1000, then 321 µs are
    // added so the microsecond display has digits below the millisecond: 14:03:27.045 becomes
    // .045321.
    return QDateTime(QDate(2026, 1, 15), time).toMSecsSinceEpoch() * 1000 + 321;
}

// One exact-line case holds the frame, the local time of reception and the whole expected line.
struct LineCase {
    const char* name;
    CAN_msg msg;
    QTime time;
    std::string expected;
};

// Eight data bytes the frame does not carry.
const std::string kBlank8(40, ' ');

// Names the case in gtest output.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class RxLineFormat : public ::testing::TestWithParam<LineCase> {};

TEST_P(RxLineFormat, GivesTheLine) {
    const LineCase& c = GetParam();
    EXPECT_EQ(FormatRxLine(c.msg, LocalUs(c.time)).toStdString(), c.expected);
}

const std::array<uint8_t, 8> kZero{};
// Distinct bytes, with 0xAA showing that hex digits come out in lower case.
const std::array<uint8_t, 8> kSample{0x01, 0x02, 0xAA, 0x04, 0x05, 0x06, 0x07, 0x08};

INSTANTIATE_TEST_SUITE_P(
    Cases, RxLineFormat,
    ::testing::Values(
        LineCase{
            "StandardData", Msg(0x123, kSample, 8, 0, 0), QTime(14, 3, 27),
            "     0x123 0x01 0x02 0xaa 0x04 0x05 0x06 0x07 0x08 0x08 Standard Data   14:03:27"},
        LineCase{"ExtendedRemoteStartsAtFirstColumn", Msg(0x18FF50E5, kZero, 0, 1, 1),
                 QTime(9, 5, 7), "0x18ff50e5" + kBlank8 + " 0x00 Extended Remote 09:05:07"},
        // 321#R4: a remote frame carries no data bytes, whatever its Len.
        LineCase{"RemoteShowsNoDataBytes", Msg(0x321, kSample, 4, 0, 1), QTime(9, 5, 7),
                 "     0x321" + kBlank8 + " 0x04 Standard Remote 09:05:07"},
        LineCase{"BytesPastLenAreBlank", Msg(0x238, kSample, 4, 0, 0), QTime(9, 5, 7),
                 "     0x238 0x01 0x02 0xaa 0x04" + std::string(20, ' ') +
                     " 0x04 Standard Data   09:05:07"},
        LineCase{"StandardIdPaddedToThreeDigits", Msg(0x5, kZero, 1, 0, 0), QTime(0, 0, 0),
                 "     0x005 0x00" + std::string(35, ' ') + " 0x01 Standard Data   00:00:00"},
        LineCase{"StandardIdAbove0x7FFKeepsItsDigits", Msg(0x1ABCD, kZero, 2, 0, 0),
                 QTime(23, 59, 59),
                 "     0x1abcd 0x00 0x00" + std::string(30, ' ') + " 0x02 Standard Data   " +
                     "23:59:59"},
        LineCase{"StandardIdUsesAll32Bits", Msg(0xFFFFFFFF, kZero, 0, 0, 1), QTime(12, 0, 0),
                 "     0xffffffff" + kBlank8 + " 0x00 Standard Remote 12:00:00"},
        LineCase{
            "ExtendedIdAbove29BitsNotMasked", Msg(0xE0000001, kSample, 8, 1, 0), QTime(1, 2, 3),
            "0xe0000001 0x01 0x02 0xaa 0x04 0x05 0x06 0x07 0x08 0x08 Extended Data   01:02:03"},
        LineCase{"OnlyTheBytesOfLen", Msg(0x7FF, kSample, 2, 0, 0), QTime(10, 20, 30),
                 "     0x7ff 0x01 0x02" + std::string(30, ' ') + " 0x02 Standard Data   10:20:30"},
        LineCase{
            "LenOutOfRangeShownAsIsWithEightBytes", Msg(0x10, kZero, 0x0F, 0, 0), QTime(10, 20, 30),
            "     0x010 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x0f Standard Data   10:20:30"},
        // Layout by Fmt == 1, words by Fmt != 0 / Typ != 0.
        LineCase{"OtherFmtStandardLayoutExtendedWord", Msg(0x123, kZero, 0, 2, 2),
                 QTime(10, 20, 30), "     0x123" + kBlank8 + " 0x00 Extended Remote 10:20:30"},
        LineCase{"TimeShowsWholeSecondsNotRounded", Msg(0x1, kZero, 0, 0, 0),
                 QTime(23, 59, 59, 999), "     0x001" + kBlank8 + " 0x00 Standard Data   23:59:59"},
        LineCase{"MidnightIsTheDaysStart", Msg(0x1, kZero, 0, 0, 0), QTime(0, 0, 0, 1),
                 "     0x001" + kBlank8 + " 0x00 Standard Data   00:00:00"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The hand-written formatter against printf with the line's own format strings.
TEST(RxLineFormat, MatchesPrintfForRandomRecords) {
    // A fixed seed repeats the same 5000 records on each run.
    QRandomGenerator random(12345);
    for (int n = 0; n < 5000; ++n) {
        const CAN_msg msg = RandomFrame(random);
        // A random millisecond of the day, from 0 to 86,399,999.
        const QTime time = QTime::fromMSecsSinceStartOfDay(random.bounded(86'400'000));

        const char* fmt = msg.Fmt == 0 ? "Standard" : "Extended";
        const char* typ = msg.Typ == 0 ? "Data  " : "Remote";
        const QByteArray clock = time.toString(QStringLiteral("HH:mm:ss")).toLatin1();
        // The bytes of Len, none of a remote frame; five blanks for each other byte.
        const int shown = msg.Typ != 0 ? 0 : std::min<int>(msg.Len, 8);
        char part[32];
        // Only Fmt 1 gets the extended layout; any other Fmt is padded like a standard ID, while
        // the word says Extended for any nonzero Fmt.
        std::snprintf(part, sizeof part, msg.Fmt == 1 ? "0x%08x" : "     0x%03x", msg.ID);
        std::string expected = part;
        for (int i = 0; i < 8; ++i) {
            std::snprintf(part, sizeof part, " 0x%02x", msg.Data[i]);
            expected += i < shown ? std::string(part) : std::string(5, ' ');
        }
        // Len in hex, the two words, then one blank before the clock; "Data  " carries two spaces
        // so both type words are six wide.
        std::snprintf(part, sizeof part, " 0x%02x %s %s ", msg.Len, fmt, typ);
        expected += part;
        expected += clock.constData();

        const QString line = FormatRxLine(msg, LocalUs(time));
        ASSERT_EQ(line.toStdString(), expected) << "record " << n;
        // No line is longer than kRxLineMaxChars.
        ASSERT_LE(line.size(), kRxLineMaxChars);
    }
}

// TRxTimeOrigin holds the first time, then the previous one: the since-first case reads {1, 0} as
// first = 1, and the since-previous case reads {0, 5'000'000} as previous = 5 s.
struct TimeCase {
    const char* name;
    TRxTimeDisplay display;
    int64_t timeUs;
    TRxTimeOrigin origin;
    const char* expected;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class RxTimeFormat : public ::testing::TestWithParam<TimeCase> {};

// LocalUs adds 321 us to the given local time.
const int64_t kAt = LocalUs(QTime(14, 3, 27, 45));

TEST_P(RxTimeFormat, GivesTheTimeColumn) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(FormatRxTime(c.timeUs, c.display, c.origin).toStdString(), c.expected);
}

// Since previous, 5,000,250 − 5,000,000 = 250 µs gives 0.000250. Since first, 3,723,500,001 − 1 µs
// gives 3723.500000. Milliseconds are not rounded, so .999678 stays .999. The widest case expects
// INT64_MIN microseconds written in seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, RxTimeFormat,
    ::testing::Values(
        TimeCase{"TimeOfDay", TRxTimeDisplay::kTimeOfDay, kAt, {}, "14:03:27"},
        TimeCase{"Milliseconds", TRxTimeDisplay::kMilliseconds, kAt, {}, "14:03:27.045"},
        TimeCase{"Microseconds", TRxTimeDisplay::kMicroseconds, kAt, {}, "14:03:27.045321"},
        TimeCase{"MillisecondsCutNotRounded",
                 TRxTimeDisplay::kMilliseconds,
                 LocalUs(QTime(23, 59, 59, 999)) + 678,
                 {},
                 "23:59:59.999"},
        TimeCase{
            "SincePrevious", TRxTimeDisplay::kSincePrevious, 5'000'250, {0, 5'000'000}, "0.000250"},
        TimeCase{"SincePreviousOfTheFirstLineIsZero",
                 TRxTimeDisplay::kSincePrevious,
                 7,
                 {0, 7},
                 "0.000000"},
        TimeCase{"SincePreviousGoingBack",
                 TRxTimeDisplay::kSincePrevious,
                 1'000'000,
                 {0, 2'500'000},
                 "-1.500000"},
        TimeCase{"SinceFirst", TRxTimeDisplay::kSinceFirst, 3'723'500'001, {1, 0}, "3723.500000"},
        TimeCase{"WidestDifference",
                 TRxTimeDisplay::kSinceFirst,
                 INT64_MIN,
                 {INT64_MAX, 0},
                 "-9223372036854.775808"}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

// Every stored value below kRxTimeDisplayCount maps back to its display, and any value below or
// above that range falls back to the time of day.
TEST(RxTimeFormat, StoredValuesMapBackAndUnknownOnesAreTheTimeOfDay) {
    for (int i = 0; i < kRxTimeDisplayCount; ++i)
        EXPECT_EQ(static_cast<int>(RxTimeDisplayFromStored(i)), i);
    EXPECT_EQ(RxTimeDisplayFromStored(-1), TRxTimeDisplay::kTimeOfDay);
    EXPECT_EQ(RxTimeDisplayFromStored(kRxTimeDisplayCount), TRxTimeDisplay::kTimeOfDay);
    EXPECT_EQ(RxTimeDisplayCaption(TRxTimeDisplay::kMilliseconds), QStringLiteral("毫秒"));
    EXPECT_EQ(RxTimeDisplayCaption(TRxTimeDisplay::kMicroseconds), QStringLiteral("微秒"));
}

TEST(RxLineFormat, DefaultFormatIsTheLogsOwnText) {
    QRandomGenerator random(777);
    for (int n = 0; n < 2000; ++n) {
        // Shifting right by 12 keeps the random time non-negative and below 2^52 µs.
        const TRxLine line{RandomFrame(random), static_cast<int64_t>(random.generate64() >> 12)};
        // With a default TRxLineFormat the origin has no effect, and the three-argument form gives
        // the same text as the one-argument one.
        ASSERT_EQ(FormatRxLine(line, TRxLineFormat{}, TRxTimeOrigin{123, 456}), FormatRxLine(line))
            << "record " << n;
    }
}

TEST(RxLineFormat, DirectionColumnStandsBeforeTheTime) {
    const CAN_msg msg = Msg(0x123, kSample, 8, 0, 0);
    // Millisecond time with the direction column turned on.
    const TRxLineFormat format{TRxTimeDisplay::kMilliseconds, true};
    const int64_t at = LocalUs(QTime(14, 3, 27, 5));
    EXPECT_EQ(FormatRxLine(ReceivedLine(msg, at), format, {}).toStdString(),
              "     0x123 0x01 0x02 0xaa 0x04 0x05 0x06 0x07 0x08 0x08 Standard Data   Rx "
              "14:03:27.005");
    EXPECT_EQ(FormatRxLine(SentLine(msg, at), format, {}).toStdString(),
              "     0x123 0x01 0x02 0xaa 0x04 0x05 0x06 0x07 0x08 0x08 Standard Data   Tx "
              "14:03:27.005");
    // The widest line fits the buffer size callers use.
    const TRxLine widest = SentLine(Msg(0xFFFFFFFF, kZero, 0, 0, 1), INT64_MIN);
    char buffer[kRxLineMaxChars];
    // This combines the widest parts: a 32-bit ID in the standard layout, a remote sent frame, and
    // since-first time from INT64_MIN against an origin of INT64_MAX. The buffer form returns the
    // number of characters it wrote.
    EXPECT_EQ(FormatRxLine(widest, {TRxTimeDisplay::kSinceFirst, true}, {INT64_MAX, 0}, buffer),
              kRxLineMaxChars);
}

TEST(RxLineKinds, ReceivedSentAndNoteLinesAreToldApart) {
    CAN_msg msg = Msg(0x123, kSample, 8, 0, 0);
    // Whatever a received record carries in its command byte, it is a received frame.
    for (uint8_t cmd : {uint8_t{0}, uint8_t{1}, kTxLineMark, korvex::kCommandMark}) {
        msg.Cmd = cmd;
        const TRxLine received = ReceivedLine(msg, 5);
        EXPECT_FALSE(received.IsTx());
        EXPECT_FALSE(received.IsNote());
        EXPECT_EQ(received.TimeUs, 5);
        // SentLine marks the line as sent for each of these command bytes too, and neither kind of
        // line is a note.
        const TRxLine sent = SentLine(msg, 6);
        EXPECT_TRUE(sent.IsTx());
        EXPECT_FALSE(sent.IsNote());
    }
}

}  // namespace
