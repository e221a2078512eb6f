#include "rx_line.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <array>
#include <cstdio>

namespace {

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
    return QDateTime(QDate(2026, 1, 15), time).toMSecsSinceEpoch() * 1000 + 321;
}

struct LineCase {
    const char* name;
    CAN_msg msg;
    QTime time;
    const char* expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class RxLineFormat : public ::testing::TestWithParam<LineCase> {};

TEST_P(RxLineFormat, GivesTheLine) {
    const LineCase& c = GetParam();
    EXPECT_EQ(FormatRxLine(c.msg, LocalUs(c.time)).toStdString(), c.expected);
}

const std::array<uint8_t, 8> kZero{};
const std::array<uint8_t, 8> kSample{0x01, 0x02, 0xAA, 0x04, 0x05, 0x06, 0x07, 0x08};

INSTANTIATE_TEST_SUITE_P(
    Cases, RxLineFormat,
    ::testing::Values(
        LineCase{
            "StandardData", Msg(0x123, kSample, 8, 0, 0), QTime(14, 3, 27),
            "     0x123 0x01 0x02 0xaa 0x04 0x05 0x06 0x07 0x08 0x08 Standard Data   14:03:27"},
        LineCase{
            "ExtendedRemoteStartsAtFirstColumn", Msg(0x18FF50E5, kZero, 0, 1, 1), QTime(9, 5, 7),
            "0x18ff50e5 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 Extended Remote 09:05:07"},
        LineCase{
            "StandardIdPaddedToThreeDigits", Msg(0x5, kZero, 1, 0, 0), QTime(0, 0, 0),
            "     0x005 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x01 Standard Data   00:00:00"},
        LineCase{"StandardIdAbove0x7FFKeepsItsDigits", Msg(0x1ABCD, kZero, 2, 0, 0),
                 QTime(23, 59, 59),
                 "     0x1abcd 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x02 Standard Data   "
                 "23:59:59"},
        LineCase{"StandardIdUsesAll32Bits", Msg(0xFFFFFFFF, kZero, 0, 0, 1), QTime(12, 0, 0),
                 "     0xffffffff 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 Standard Remote "
                 "12:00:00"},
        LineCase{
            "ExtendedIdAbove29BitsNotMasked", Msg(0xE0000001, kZero, 0, 1, 0), QTime(1, 2, 3),
            "0xe0000001 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 Extended Data   01:02:03"},
        LineCase{
            "AllEightBytesWhateverLen", Msg(0x7FF, kSample, 2, 0, 0), QTime(10, 20, 30),
            "     0x7ff 0x01 0x02 0xaa 0x04 0x05 0x06 0x07 0x08 0x02 Standard Data   10:20:30"},
        LineCase{
            "LenOutOfRangeShownAsIs", Msg(0x10, kZero, 0x0F, 0, 0), QTime(10, 20, 30),
            "     0x010 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x0f Standard Data   10:20:30"},
        // Layout by Fmt == 1, words by Fmt != 0 / Typ != 0.
        LineCase{
            "OtherFmtStandardLayoutExtendedWord", Msg(0x123, kZero, 0, 2, 2), QTime(10, 20, 30),
            "     0x123 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 Extended Remote 10:20:30"},
        LineCase{"TimeShowsWholeSecondsNotRounded", Msg(0x1, kZero, 0, 0, 0),
                 QTime(23, 59, 59, 999),
                 "     0x001 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 Standard Data   "
                 "23:59:59"},
        LineCase{"MidnightIsTheDaysStart", Msg(0x1, kZero, 0, 0, 0), QTime(0, 0, 0, 1),
                 "     0x001 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 Standard Data   "
                 "00:00:00"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The hand-written formatter against printf with the line's own format strings.
TEST(RxLineFormat, MatchesPrintfForRandomRecords) {
    QRandomGenerator random(12345);
    for (int n = 0; n < 5000; ++n) {
        CAN_msg msg{};
        msg.ID = random.generate() >> random.bounded(32);
        for (uint8_t& byte : msg.Data) byte = static_cast<uint8_t>(random.bounded(256));
        msg.Len = static_cast<uint8_t>(random.bounded(256));
        msg.Fmt = static_cast<uint8_t>(random.bounded(3));
        msg.Typ = static_cast<uint8_t>(random.bounded(2));
        const QTime time = QTime::fromMSecsSinceStartOfDay(random.bounded(86'400'000));

        const char* fmt = msg.Fmt == 0 ? "Standard" : "Extended";
        const char* typ = msg.Typ == 0 ? "Data  " : "Remote";
        const QByteArray clock = time.toString(QStringLiteral("HH:mm:ss")).toLatin1();
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      msg.Fmt == 1 ? "0x%08x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x "
                                     "0x%02x 0x%02x %s %s %s"
                                   : "     0x%03x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x "
                                     "0x%02x 0x%02x 0x%02x %s %s %s",
                      msg.ID, msg.Data[0], msg.Data[1], msg.Data[2], msg.Data[3], msg.Data[4],
                      msg.Data[5], msg.Data[6], msg.Data[7], msg.Len, fmt, typ, clock.constData());

        const QString line = FormatRxLine(msg, LocalUs(time));
        ASSERT_EQ(line.toStdString(), expected) << "record " << n;
        ASSERT_LE(line.size(), kRxLineMaxChars);
    }
}

}  // namespace
