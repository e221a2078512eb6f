#include "rt_can.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "pty_peer.h"
#include "wait_until.h"

namespace {

using korvex::test::PtyPeer;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Short enough to keep the suite quick, long enough for a loaded machine to answer.
constexpr int kReplyTimeoutMs = 400;

CAN_msg Frame(uint32_t id, Bytes data, uint8_t cmd = 0, uint8_t fmt = 0, uint8_t typ = 0) {
    CAN_msg m{};
    m.ID = id;
    std::copy(data.begin(), data.end(), m.Data);
    m.Len = static_cast<uint8_t>(data.size());
    m.Cmd = cmd;
    m.Fmt = fmt;
    m.Typ = typ;
    return m;
}

CAN_msg Reply(uint32_t id, Bytes data) { return Frame(id, std::move(data), 0xFF, 1, 0); }

Bytes Encoded(const CAN_msg& m) {
    Bytes out(64);
    out.resize(static_cast<size_t>(
        korvex::EncodeFrame(reinterpret_cast<const uint8_t*>(&m), 16, out.data(), 64)));
    return out;
}

using korvex::test::WaitUntil;

// Collects what the reader thread hands over through the frame callback.
struct Received {
    std::mutex mutex;
    std::vector<CAN_msg> frames;
    static void Callback(void* user, const uint8_t* frame, int length) {
        auto* self = static_cast<Received*>(user);
        ASSERT_EQ(length, 16);
        std::lock_guard lock(self->mutex);
        self->frames.push_back(korvex::CanMsgFromBytes(frame));
    }
    size_t size() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

class RtCanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(peer.port(), 0);
        can.SetFrameCallback(&Received::Callback, &received);
        ASSERT_TRUE(can.Open(peer.port(), 115200));
    }

    PtyPeer peer;
    RT_CAN can;
    Received received;
};

TEST(RtComOpen, FailsForMissingPortAndStaysClosed) {
    korvex::test::TempPortDir dir;
    RT_CAN can;
    EXPECT_FALSE(can.Open(9999, 115200));
    EXPECT_FALSE(can.IsOpen());
}

TEST(RtComOpen, SetsEveryOfferedBaudRateOnTheLine) {
    PtyPeer peer;
    RT_CAN can;
    for (int baud : {300,    600,    1200,   1800,   2400,   4000,   4800,   7200,   9600,  14400,
                     16000,  19200,  28800,  38400,  51200,  56000,  57600,  64000,  76800, 115200,
                     128000, 153600, 230400, 250000, 256000, 460800, 500000, 576000, 921600}) {
        ASSERT_TRUE(can.Open(peer.port(), baud)) << baud;
        EXPECT_EQ(peer.pty().BaudRate(), static_cast<uint32_t>(baud));
    }
}

TEST(RtComOpen, SameSettingsKeepThePortOtherRateReopens) {
    PtyPeer peer;
    RT_CAN can;
    ASSERT_TRUE(can.Open(peer.port(), 115200));
    // Change the line behind the channel's back: only a real reopen sets it again.
    ASSERT_TRUE(peer.pty().SetBaudRate(1200));
    ASSERT_TRUE(can.Open(peer.port(), 115200));
    EXPECT_EQ(peer.pty().BaudRate(), 1200u);
    ASSERT_TRUE(can.Open(peer.port(), 9600));
    EXPECT_EQ(peer.pty().BaudRate(), 9600u);
    EXPECT_TRUE(can.IsOpen());
}

TEST(RtComOpen, PortIsExclusive) {
    PtyPeer peer;
    RT_CAN first;
    RT_CAN second;
    ASSERT_TRUE(first.Open(peer.port(), 115200));
    EXPECT_FALSE(second.Open(peer.port(), 115200));
    first.Close();
    EXPECT_TRUE(second.Open(peer.port(), 115200));
}

TEST(RtComOpen, FailedReopenLeavesTheChannelClosed) {
    PtyPeer peer;
    RT_CAN can;
    ASSERT_TRUE(can.Open(peer.port(), 115200));
    EXPECT_FALSE(can.Open(peer.port() + 1000, 115200));
    EXPECT_FALSE(can.IsOpen());
}

// A channel that cannot start its reader thread, as in a process out of threads.
class ThreadlessChannel : public RT_COM {
public:
    ThreadlessChannel() : RT_COM(16) {}
    bool failStart = true;

protected:
    void StartReader() override {
        if (failStart)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        RT_COM::StartReader();
    }
};

TEST(RtComOpen, ReaderThatCannotStartLeavesThePortClosedAndFree) {
    PtyPeer peer;
    ThreadlessChannel com;
    EXPECT_FALSE(com.Open(peer.port(), 115200));
    EXPECT_FALSE(com.IsOpen());
    // The device's lock goes only with its last descriptor: another channel opening it shows
    // nothing was left open.
    RT_CAN other;
    EXPECT_TRUE(other.Open(peer.port(), 115200));
    other.Close();
    com.failStart = false;
    EXPECT_TRUE(com.Open(peer.port(), 115200));
    EXPECT_TRUE(com.IsOpen());
}

TEST(RtComClose, ReturnsPromptlyOnASilentLine) {
    PtyPeer peer;
    for (int chunk : {kDebuggerReadChunk, kConfiguratorReadChunk}) {
        RT_CAN can(chunk);
        ASSERT_TRUE(can.Open(peer.port(), 115200));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto start = Clock::now();
        can.Close();
        // The bound users of the original tool were promised; ours wakes the reader at once.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1100));
        EXPECT_FALSE(can.IsOpen());
        can.Close();  // harmless twice
    }
}

TEST_F(RtCanTest, BusFramesReachTheCallbackInOrderAndAreCounted) {
    Bytes wire;
    for (uint32_t i = 0; i < 50; ++i) {
        const Bytes f = Encoded(Frame(0x100 + i, {uint8_t(i), 0xAA, 0x55, 0xA5}));
        wire.insert(wire.end(), f.begin(), f.end());
    }
    peer.Write(wire);
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 50; }));
    {
        std::lock_guard lock(received.mutex);
        for (uint32_t i = 0; i < 50; ++i) {
            EXPECT_EQ(received.frames[i].ID, 0x100 + i);
            EXPECT_EQ(received.frames[i].Data[1], 0xAA);
        }
    }
    EXPECT_EQ(can.RxMsgs(), 50u);
    EXPECT_EQ(can.RxBytes(), wire.size());
    EXPECT_EQ(can.RxErrors(), 0u);

    can.ClearCounters();
    EXPECT_EQ(can.RxMsgs() + can.RxBytes() + can.TxMsgs() + can.TxBytes() + can.RxErrors(), 0u);
}

// Each frame carries the wall-clock time its bytes were read, in the order of reception.
TEST(RtComFrameTime, FramesAreStampedWithTheirReceptionTime) {
    struct Stamps {
        RT_CAN* can;
        std::mutex mutex;
        std::vector<int64_t> us;
        static void Callback(void* user, const uint8_t*, int) {
            auto* self = static_cast<Stamps*>(user);
            std::lock_guard lock(self->mutex);
            self->us.push_back(self->can->FrameTimeUs());
        }
        size_t size() {
            std::lock_guard lock(mutex);
            return us.size();
        }
    };
    const auto wallUs = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    PtyPeer peer;
    ASSERT_GT(peer.port(), 0);
    RT_CAN can;
    Stamps stamps{&can, {}, {}};
    can.SetFrameCallback(&Stamps::Callback, &stamps);
    ASSERT_TRUE(can.Open(peer.port(), 115200));

    const int64_t before = wallUs();
    peer.Write(Encoded(Frame(0x101, {1})));
    ASSERT_TRUE(WaitUntil([&] { return stamps.size() == 1; }));
    peer.Write(Encoded(Frame(0x102, {2})));
    ASSERT_TRUE(WaitUntil([&] { return stamps.size() == 2; }));
    const int64_t after = wallUs();
    can.Close();

    // A millisecond either side for the rounding of two clocks read at different moments.
    EXPECT_GE(stamps.us[0], before - 1000);
    EXPECT_LE(stamps.us[0], stamps.us[1]);
    EXPECT_LE(stamps.us[1], after + 1000);
}

TEST_F(RtCanTest, CommandRepliesAndOddLengthsNeverReachTheCallback) {
    peer.WriteFrame(Reply(CMD_ART, {1}));
    const uint8_t shortPayload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes shortWire(32);
    shortWire.resize(size_t(korvex::EncodeFrame(shortPayload, 8, shortWire.data(), 32)));
    peer.Write(shortWire);
    peer.WriteFrame(Frame(0x7FF, {9}));
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(can.RxMsgs(), 1u);
    EXPECT_EQ(can.LastReply().ID, CMD_ART);
}

TEST_F(RtCanTest, DecodeErrorsAreCountedAndTrafficGoesOn) {
    Bytes bad = Encoded(Frame(0x123, {1, 2, 3}));
    bad[bad.size() - 3] ^= 0x01;  // checksum
    peer.Write(bad);
    peer.Write({0xAA, 0xAA, 1, 2, 3});  // cut short by the next header
    peer.WriteFrame(Frame(0x124, {4}));
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(can.RxErrors(), 2u);
    EXPECT_EQ(can.RxMsgs(), 1u);
}

TEST_F(RtCanTest, SendWritesTheFramedRecordAndCountsIt) {
    const CAN_msg msg = Frame(0x123, {0x01, 0x02, 0xAA, 0x04, 0x05, 0x06, 0x07, 0x08});
    EXPECT_EQ(can.Send(&msg, -1), kLinkSuccess);
    ASSERT_TRUE(peer.WaitForFrames(1, 2000));
    EXPECT_EQ(peer.ReceivedBytes(),
              (Bytes{0xAA, 0xAA, 0x23, 0x01, 0x00, 0x00, 0x01, 0x02, 0xA5, 0xAA, 0x04,
                     0x05, 0x06, 0x07, 0x08, 0x08, 0x00, 0x00, 0x00, 0xF7, 0x55, 0x55}));
    EXPECT_EQ(can.TxMsgs(), 1u);
    EXPECT_EQ(can.TxBytes(), 22u);
}

// The counters show the user's traffic: the link's own requests to the adapter (the bit rate
// read when the port opens) and the adapter's replies leave them as they were.
TEST_F(RtCanTest, CommandsAndRepliesAreNotCounted) {
    peer.SetResponder([](const CAN_msg& req) -> std::optional<CAN_msg> {
        if (req.Cmd != 0xFF) return std::nullopt;
        return Reply(req.ID, {0x20, 0xA1, 0x07, 0x00});
    });
    const CAN_msg bus = Frame(0x7AA, {0xAA, 0x55});
    struct Step {
        const char* label;
        std::function<void()> act;
        uint64_t txMsgs, txBytes, rxMsgs, rxBytes;
    };
    const uint64_t busWire = Encoded(bus).size();
    const Step steps[] = {
        {"bit rate read",
         [&] {
             uint8_t rate[4];
             int length = 4;
             ASSERT_EQ(can.RequestRead(CMD_CAN_BITRATE, rate, &length, kReplyTimeoutMs),
                       kLinkSuccess);
         },
         0, 0, 0, 0},
        {"setting written",
         [&] {
             const uint8_t on = 1;
             int length = 1;
             ASSERT_EQ(can.RequestWrite(CMD_ART, &on, &length, kReplyTimeoutMs), kLinkSuccess);
         },
         0, 0, 0, 0},
        {"frame sent", [&] { ASSERT_EQ(can.Send(&bus, -1), kLinkSuccess); }, 1, busWire, 0, 0},
        {"frame received between replies",
         [&] {
             peer.WriteFrame(Reply(CMD_ABOM, {1}));
             peer.WriteFrame(bus);
             peer.WriteFrame(Reply(CMD_USART_BAUD, {1}));
             ASSERT_TRUE(WaitUntil([&] { return can.LastReply().ID == CMD_USART_BAUD; }));
         },
         1, busWire, 1, busWire},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(can.TxMsgs(), step.txMsgs) << step.label;
        EXPECT_EQ(can.TxBytes(), step.txBytes) << step.label;
        EXPECT_EQ(can.RxMsgs(), step.rxMsgs) << step.label;
        EXPECT_EQ(can.RxBytes(), step.rxBytes) << step.label;
    }
}

TEST_F(RtCanTest, SendRefusesCommandRecordsAndNull) {
    const CAN_msg command = Reply(CMD_ART, {1});
    EXPECT_EQ(can.Send(&command, -1), kLinkRefused);
    EXPECT_EQ(can.Send(nullptr, -1), kLinkBadArgument);
    can.Close();
    const CAN_msg plain = Frame(0x1, {});
    EXPECT_EQ(can.Send(&plain, -1), kLinkFailure);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(peer.ReceivedBytes().empty());
    EXPECT_EQ(can.TxMsgs() + can.TxBytes(), 0u);
}

TEST_F(RtCanTest, RequestsSendTheDocumentedBytes) {
    peer.SetResponder([](const CAN_msg& req) { return Reply(req.ID, {}); });
    uint8_t serial[8];
    int length = 8;
    ASSERT_EQ(can.RequestRead(CMD_SERIAL_A, serial, &length, kReplyTimeoutMs), kLinkSuccess);
    EXPECT_EQ(peer.ReceivedBytes(),
              (Bytes{0xAA, 0xAA, 0xF0, 0xFF, 0xFF, 0x01, 0,    0,    0,    0,   0,
                     0,    0,    0,    0x08, 0xFF, 0x01, 0x01, 0xF8, 0x55, 0x55}));
    peer.ClearReceived();
    const uint8_t on = 1;
    length = 1;
    ASSERT_EQ(can.RequestWrite(CMD_ART, &on, &length, kReplyTimeoutMs), kLinkSuccess);
    EXPECT_EQ(peer.ReceivedBytes(),
              (Bytes{0xAA, 0xAA, 0xA0, 0xFE, 0xFF, 0x01, 0x01, 0,    0,    0,   0,
                     0,    0,    0,    0x01, 0xFF, 0x01, 0x00, 0xA0, 0x55, 0x55}));
}

TEST_F(RtCanTest, RequestReadCopiesTheValueAndSetsItsLength) {
    peer.SetResponder([](const CAN_msg& req) { return Reply(req.ID, {0xDE, 0xAD, 0xBE, 0xEF}); });
    uint8_t out[8] = {};
    int length = 8;
    EXPECT_EQ(can.RequestRead(CMD_SERIAL_B, out, &length, kReplyTimeoutMs), kLinkSuccess);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0}));
}

TEST_F(RtCanTest, BadArgumentsAreRefusedWithoutSending) {
    uint8_t out[8];
    int length = 2;
    const uint8_t value[9] = {};
    int nine = 9;
    struct Case {
        const char* name;
        int result;
    };
    const Case cases[] = {
        {"buffer shorter than the value", can.RequestRead(CMD_SERIAL_B, out, &length, 100)},
        {"not a command ID",
         [&] {
             int n = 8;
             return can.RequestRead(0x1FFFEC0, out, &n, 100);
         }()},
        {"null output",
         [&] {
             int n = 8;
             return can.RequestRead(CMD_ART, nullptr, &n, 100);
         }()},
        {"null length", can.RequestRead(CMD_ART, out, nullptr, 100)},
        {"write of an unknown ID",
         [&] {
             int n = 8;
             return can.RequestWrite(0x123, value, &n, 100);
         }()},
        {"null value",
         [&] {
             int n = 8;
             return can.RequestWrite(CMD_ART, nullptr, &n, 100);
         }()},
        {"more than eight value bytes", can.SendCommandWrite(CMD_ART, value, nine, 100)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, kLinkBadArgument) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(peer.ReceivedBytes().empty());
}

TEST_F(RtCanTest, ReadReplyWithAnotherIdFailsWriteTakesAnyReply) {
    peer.SetResponder([](const CAN_msg&) { return Reply(CMD_ABOM, {1}); });
    uint8_t out[4];
    int length = 4;
    EXPECT_EQ(can.RequestRead(CMD_CAN_BITRATE, out, &length, kReplyTimeoutMs), kLinkFailure);
    const uint8_t rate[4] = {0x20, 0xA1, 0x07, 0x00};
    length = 4;
    EXPECT_EQ(can.RequestWrite(CMD_CAN_BITRATE, rate, &length, kReplyTimeoutMs), kLinkSuccess);
}

TEST_F(RtCanTest, LateReplyDoesNotAnswerTheNextRequest) {
    uint8_t out[4];
    int length = 4;
    EXPECT_EQ(can.RequestRead(CMD_CAN_BITRATE, out, &length, kReplyTimeoutMs), kLinkTimeout);
    // The adapter answers after the requester gave up, before the next request is sent.
    peer.WriteFrame(Reply(CMD_CAN_BITRATE, {0x40, 0x42, 0x0F, 0x00}));
    ASSERT_TRUE(WaitUntil([&] { return can.LastReply().ID == CMD_CAN_BITRATE; }));
    EXPECT_EQ(can.RequestRead(CMD_CAN_BITRATE, out, &length, kReplyTimeoutMs), kLinkTimeout);

    peer.SetResponder([](const CAN_msg& req) { return Reply(req.ID, {0x20, 0xA1, 0x07, 0x00}); });
    EXPECT_EQ(can.RequestRead(CMD_CAN_BITRATE, out, &length, kReplyTimeoutMs), kLinkSuccess);
    uint32_t rate = 0;
    std::memcpy(&rate, out, 4);
    EXPECT_EQ(rate, 500000u);
}

TEST_F(RtCanTest, RequestOnAClosedPortFailsAtOnce) {
    can.Close();
    uint8_t out[8];
    int length = 8;
    const auto start = Clock::now();
    EXPECT_EQ(can.RequestRead(CMD_SERIAL_A, out, &length, 5000), kLinkFailure);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000));
}

TEST(ReplyLength, KnowsEveryCommand) {
    RT_CAN can;
    struct Case {
        uint32_t id;
        int length;
    };
    const Case cases[] = {
        {CMD_USART_BAUD, 4},     {CMD_ART, 1},         {CMD_ABOM, 1},        {CMD_CAN_BITRATE, 4},
        {CMD_FILTER, 8},         {CMD_FILTER + 13, 8}, {CMD_FILTER + 14, 0}, {CMD_FACTORY_RESET, 4},
        {CMD_SERIAL_A, 8},       {CMD_SERIAL_B, 4},    {0x1FFFEC0, 0},       {0, 0},
        {CMD_USART_BAUD - 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(can.ReplyLength(c.id), c.length) << std::hex << c.id;
}

}  // namespace
