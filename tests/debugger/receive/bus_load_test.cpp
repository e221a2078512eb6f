#include "bus_load.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

CAN_msg Frame(uint32_t id, bool extended, std::initializer_list<uint8_t> data, bool remote = false,
              uint8_t remoteLen = 0) {
    CAN_msg msg{};
    msg.ID = id;
    msg.Fmt = extended ? 1 : 0;
    msg.Typ = remote ? 1 : 0;
    msg.Len = remote ? remoteLen : static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), msg.Data);
    return msg;
}

struct BitsCase {
    const char* name;
    CAN_msg msg;
    int nominal;
    int exact;  // -1: not worked by hand
    int worstCase;
};

void PrintTo(const BitsCase& c, std::ostream* os) { *os << c.name; }

class CanFrameBitsTest : public ::testing::TestWithParam<BitsCase> {};

TEST_P(CanFrameBitsTest, CountsTheFieldsAndStuffBits) {
    const TCanFrameBits bits = CanFrameBits(GetParam().msg);
    EXPECT_EQ(bits.Nominal, GetParam().nominal);
    EXPECT_EQ(bits.WorstCase, GetParam().worstCase);
    if (GetParam().exact >= 0) {
        EXPECT_EQ(bits.Exact, GetParam().exact);
    }
    EXPECT_GE(bits.Exact, bits.Nominal);
    EXPECT_LE(bits.Exact, bits.WorstCase);
}

// Standard: 19 bits to the data (SOF 1, ID 11, RTR, IDE, r0, DLC 4), 15 CRC, 13 after it (CRC
// delimiter, ACK slot and delimiter, EOF 7, interframe space 3). Extended: 39 to the data.
// Worst case stuffing is (stuffed bits - 1) / 4 over SOF .. CRC (34 + 8n or 54 + 8n bits).
// ID 0 with no data: 19 zeros, whose CRC is 0, so 34 zeros in a row: a stuff bit after every 5
// (the stuff bit, a one, starts the next run), 6 of them.
INSTANTIATE_TEST_SUITE_P(
    Frames, CanFrameBitsTest,
    ::testing::Values(
        BitsCase{"StandardEightBytes", Frame(0x123, false, {1, 2, 3, 4, 5, 6, 7, 8}), 111, -1, 135},
        BitsCase{"ExtendedEightBytes", Frame(0x18FF50E5, true, {1, 2, 3, 4, 5, 6, 7, 8}), 131, -1,
                 160},
        BitsCase{"StandardIdZeroNoData", Frame(0, false, {}), 47, 53, 55},
        BitsCase{"StandardOneByte", Frame(0x7FF, false, {0xFF}), 55, -1, 65},
        BitsCase{"ExtendedNoData", Frame(0, true, {}), 67, -1, 80},
        // A remote frame's DLC asks for bytes it does not carry.
        BitsCase{"StandardRemoteWithDlc8", Frame(0x7DF, false, {}, true, 8), 47, -1, 55},
        BitsCase{"ExtendedRemote", Frame(0x18DB33F1, true, {}, true, 8), 67, -1, 80}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<uint8_t> BitsOf(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> bits;
    for (uint8_t byte : bytes)
        for (int i = 7; i >= 0; --i) bits.push_back((byte >> i) & 1);
    return bits;
}

TEST(CanCrc15, CheckValueOfTheCatalogue) {
    // CRC-15/CAN of the ASCII digits "123456789".
    EXPECT_EQ(CanCrc15(BitsOf({'1', '2', '3', '4', '5', '6', '7', '8', '9'})), 0x059E);
    EXPECT_EQ(CanCrc15(std::vector<uint8_t>(19, 0)), 0);
}

TEST(CanCrc15, MessageFollowedByItsCrcLeavesNoRemainder) {
    QRandomGenerator random(15);
    for (int n = 0; n < 200; ++n) {
        std::vector<uint8_t> bits(static_cast<std::size_t>(19 + random.bounded(100)));
        for (uint8_t& bit : bits) bit = static_cast<uint8_t>(random.bounded(2));
        const uint16_t crc = CanCrc15(bits);
        for (int i = 14; i >= 0; --i) bits.push_back((crc >> i) & 1);
        ASSERT_EQ(CanCrc15(bits), 0) << n;
    }
}

TRxLine LineAt(int64_t timeUs, const CAN_msg& msg) { return ReceivedLine(msg, timeUs); }

TEST(BusLoadMeter, FramesAndLoadOverTheLastWholeSecond) {
    TBusLoadMeter meter;
    meter.SetBitRate(500'000);
    const CAN_msg frame = Frame(0x123, false, {1, 2, 3, 4, 5, 6, 7, 8});
    const TCanFrameBits bits = CanFrameBits(frame);
    const int64_t t0 = 1'700'000'000'000'000;  // on a 100 ms boundary
    std::vector<TRxLine> block;
    // 1000 frames a second for 3 s, and a note that does not count.
    for (int i = 0; i < 3000; ++i) block.push_back(LineAt(t0 + int64_t{i} * 1000, frame));
    TRxLine note{};
    note.Msg.Cmd = korvex::kCommandMark;
    note.TimeUs = t0 + 500;
    block.push_back(note);
    meter.Feed(block);

    const TBusLoadMeter::TFigures figures = meter.Figures(t0 + 3'050'000);
    EXPECT_EQ(figures.Frames, 1000);
    EXPECT_DOUBLE_EQ(figures.NominalPercent, 100.0 * 1000 * 111 / 500'000);
    EXPECT_DOUBLE_EQ(figures.WorstCasePercent, 100.0 * 1000 * 135 / 500'000);
    EXPECT_DOUBLE_EQ(figures.ExactPercent, 100.0 * 1000 * bits.Exact / 500'000);

    // The stretch still filling does not count; a quiet bus reads zero.
    EXPECT_EQ(meter.Figures(t0 + 2'999'999).Frames, 1000);
    EXPECT_EQ(meter.Figures(t0 + 3'500'000).Frames, 500);
    EXPECT_EQ(meter.Figures(t0 + 10'000'000).Frames, 0);

    meter.SetBitRate(0);
    EXPECT_EQ(meter.Figures(t0 + 3'050'000).NominalPercent, 0.0) << "no bit rate, no load";
    meter.Clear();
    EXPECT_EQ(meter.Figures(t0 + 3'050'000).Frames, 0);
}

TEST(BusLoadMeter, LateFramesCountWhereTheyBelongOrNotAtAll) {
    TBusLoadMeter meter;
    const CAN_msg frame = Frame(0x1, false, {});
    const int64_t t0 = 1'700'000'000'000'000;
    meter.Feed(std::vector<TRxLine>{LineAt(t0 + 5'000'000, frame)});
    // Within the kept second: counted. Older: too late.
    meter.Feed(std::vector<TRxLine>{LineAt(t0 + 4'450'000, frame), LineAt(t0 + 1'000'000, frame)});
    EXPECT_EQ(meter.Figures(t0 + 5'000'000).Frames, 1);
    EXPECT_EQ(meter.Figures(t0 + 5'100'000).Frames, 2);
}

}  // namespace
