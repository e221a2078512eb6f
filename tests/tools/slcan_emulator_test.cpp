// The emulator's slcan side over a real pseudo-terminal, read with the link's slcan decoder as
// a host program would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter_emulator.h"
#include "serial_port.h"
#include "slcan.h"
#include "slcan_side.h"
#include "test_support.h"

namespace korvex::sim {
namespace {

using test::BusFrame;
using test::WaitUntil;

constexpr int kReplyMs = 2000;

class SlcanEmulatorTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (port_ != os::kInvalidHandle) os::ClosePort(port_);
    }

    void Start(EmulatorOptions options = {}) {
        options.protocol = HostProtocol::kSlcan;
        emulator_ = std::make_unique<AdapterEmulator>(options);
        std::string error;
        ASSERT_TRUE(emulator_->Start(&error)) << error;
        port_ = os::OpenPort(emulator_->DevicePath());
        ASSERT_NE(port_, os::kInvalidHandle);
        // Any serial rate: the adapter is not bound to one.
        ASSERT_TRUE(os::ConfigurePort(port_, 9600));
    }

    void Write(const std::string& text) {
        ASSERT_EQ(os::WritePort(port_, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int>(text.size()), kReplyMs),
                  static_cast<int>(text.size()));
    }

    // Reads until an item other than a bus frame arrives or the time is up; frames on the way
    // are kept in frames_.
    std::optional<slcan::Item> NextReply(int timeoutMs = kReplyMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            for (size_t i = 0; i < pending_.size(); ++i) {
                if (pending_[i].kind == slcan::ItemKind::kFrame) continue;
                slcan::Item reply = pending_[i];
                for (size_t k = 0; k < i; ++k) frames_.push_back(pending_[k]);
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(i) + 1);
                return reply;
            }
            for (const slcan::Item& item : pending_) frames_.push_back(item);
            pending_.clear();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return std::nullopt;
            ReadSome(static_cast<int>(left));
        }
    }

    void ReadSome(int timeoutMs) {
        uint8_t buffer[4096];
        const int n = os::ReadPort(port_, buffer, sizeof buffer, os::kInvalidHandle, timeoutMs);
        if (n > 0) decoder_.Feed(buffer, static_cast<size_t>(n), pending_);
    }

    // The reply to a command in short notation: "OK", "BELL", "SENT", "F=xx", "V=..", "N=..".
    std::string Ask(const std::string& command) {
        Write(command);
        const auto reply = NextReply();
        if (!reply) return "(nothing)";
        switch (reply->kind) {
            case slcan::ItemKind::kOk:
                return "OK";
            case slcan::ItemKind::kRefused:
                return "BELL";
            case slcan::ItemKind::kSent:
                return "SENT";
            case slcan::ItemKind::kStatus: {
                char text[8];
                std::snprintf(text, sizeof text, "F=%02X", reply->flags);
                return text;
            }
            case slcan::ItemKind::kVersion:
                return "V=" + reply->text;
            case slcan::ItemKind::kSerial:
                return "N=" + reply->text;
            case slcan::ItemKind::kError:
                return std::string("ERR:") + slcan::DescribeError(reply->error);
            case slcan::ItemKind::kFrame:
                break;
        }
        return "?";
    }

    test::TempPortDir dir_;
    std::unique_ptr<AdapterEmulator> emulator_;
    os::Handle port_ = os::kInvalidHandle;
    slcan::Decoder decoder_;
    std::vector<slcan::Item> pending_;
    std::vector<slcan::Item> frames_;
};

TEST_F(SlcanEmulatorTest, CommandsAnsweredOrRefusedAsTheChannelAllows) {
    EmulatorOptions options;
    options.traffic = TrafficKind::kNone;
    Start(options);
    const struct {
        std::string command;
        const char* reply;
    } steps[] = {
        {"V\r", "V=1013"},
        {"N\r", "N=2A17"},
        {"F\r", "BELL"},  // status only while open
        {"C\r", "OK"},    // closing a closed channel is fine
        {"S9\r", "BELL"},
        {"S\r", "BELL"},
        {"S6\r", "OK"},
        {"Z2\r", "BELL"},
        {"Z1\r", "OK"},
        {"t1230\r", "BELL"},  // no frames while closed
        {"X\r", "BELL"},
        {"\r", "BELL"},
        {std::string(40, 'S') + "\r", "BELL"},
        {"O\r", "OK"},
        {"O\r", "BELL"},
        {"S4\r", "BELL"},  // no settings while open
        {"Z0\r", "BELL"},
        {"F\r", "F=00"},
        {"t1232AABB\r", "SENT"},
        {"T1FFFFFFF0\r", "SENT"},
        {"r7FF8\r", "SENT"},
        {"R000000003\r", "SENT"},
        {"t12G0\r", "BELL"},
        {"t1230EA5F\r", "BELL"},  // the host sends no stamps
        {"C\r", "OK"},
        {"L\r", "OK"},
        {"t1230\r", "BELL"},  // listening only
        {"C\r", "OK"},
    };
    for (const auto& step : steps) EXPECT_EQ(Ask(step.command), step.reply) << step.command;

    const std::vector<CAN_msg> expected = {
        BusFrame(0x123, false, {0xAA, 0xBB}), BusFrame(0x1FFFFFFF, true, {}),
        BusFrame(0x7FF, false, {}, true, 8), BusFrame(0x0, true, {}, true, 3)};
    const std::vector<CAN_msg> got = emulator_->HostFrames();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(test::SameRecord(got[i], expected[i])) << i;
    const EmulatorCounts counts = emulator_->Counts();
    EXPECT_EQ(counts.hostFrames, 4u);
    EXPECT_EQ(counts.decodeErrors, 3u);  // the long line, the bad digit, the stamp
}

TEST_F(SlcanEmulatorTest, LoadFramesWithStampsOnlyWhileOpen) {
    EmulatorOptions options;
    options.traffic = TrafficKind::kNone;
    Start(options);
    emulator_->InjectFrame(BusFrame(0x100, false, {1}));  // closed: nobody hears it
    ASSERT_EQ(Ask("S8\r"), "OK");
    ASSERT_EQ(Ask("Z1\r"), "OK");
    ASSERT_EQ(Ask("O\r"), "OK");
    emulator_->StartLoad(1000, 40);
    ASSERT_TRUE(WaitUntil(
        [this] {
            ReadSome(20);
            return pending_.size() >= 40;
        },
        5000));
    ASSERT_EQ(pending_.size(), 40u);
    slcan::StampUnwrapper unwrapper;
    int64_t last = -1;
    for (size_t i = 0; i < pending_.size(); ++i) {
        const slcan::Item& item = pending_[i];
        ASSERT_EQ(item.kind, slcan::ItemKind::kFrame) << i;
        EXPECT_EQ(item.frame.ID, LoadSource::kId);
        EXPECT_EQ(item.frame.Len, 8);
        uint64_t sequence = 0;
        std::memcpy(&sequence, item.frame.Data, sizeof sequence);
        EXPECT_EQ(sequence, i);
        ASSERT_GE(item.stampMs, 0) << i;
        const int64_t time = unwrapper.Unwrap(item.stampMs);
        EXPECT_GE(time, last);
        last = time;
    }
    pending_.clear();
    EXPECT_EQ(Ask("F\r"), "F=00");
    ASSERT_EQ(Ask("C\r"), "OK");
    emulator_->InjectFrame(BusFrame(0x200, false, {2}));
    ASSERT_EQ(Ask("V\r"), "V=1013");
    EXPECT_TRUE(frames_.empty());
}

// A flat-out source at 50 kbit/s: about 400 frames/s on the bus, nowhere near what the pty takes.
TEST_F(SlcanEmulatorTest, FlatOutTrafficIsBoundByTheBitRate) {
    EmulatorOptions options;
    options.traffic = TrafficKind::kNone;
    Start(options);
    ASSERT_EQ(Ask("S2\r"), "OK");
    ASSERT_EQ(Ask("O\r"), "OK");
    const auto start = std::chrono::steady_clock::now();
    emulator_->StartLoad(0, 0);
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) ReadSome(20);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double busRate = 50000.0 / BusBits(LoadSource::Make(0));
    EXPECT_GT(pending_.size(), 0u);
    // The slack lets the bus catch up a few frames; never the pty's tens of thousands.
    EXPECT_LE(static_cast<double>(pending_.size()), busRate * seconds * 1.3 + 20)
        << "in " << seconds << " s";
}

TEST_F(SlcanEmulatorTest, CommandsCarriedOutSilentlyWhenAnswersAreOff) {
    EmulatorOptions options;
    options.traffic = TrafficKind::kNone;
    Start(options);
    emulator_->SetAnswerCommands(false);
    Write("S6\rO\rt1230\r");
    EXPECT_FALSE(NextReply(300).has_value());
    EXPECT_TRUE(WaitUntil([this] { return emulator_->Counts().hostFrames == 1; }));
    emulator_->SetAnswerCommands(true);
    EXPECT_EQ(Ask("O\r"), "BELL");  // it is open
}

// What a SlcanSide hands the emulator, as text.
class RecordingSink : public HostSink {
public:
    void HostRecord(const CAN_msg&, TimePoint, bool) override { ++records; }
    bool Answering() const override { return true; }
    void Answer(std::vector<uint8_t> bytes, TimePoint, uint32_t, bool) override {
        answers.append(bytes.begin(), bytes.end());
    }
    void DecodeError() override { ++errors; }

    int records = 0;
    int errors = 0;
    std::string answers;
};

void Feed(SlcanSide& side, const std::string& text, HostSink& sink) {
    for (char c : text) side.Take(static_cast<uint8_t>(c), TimePoint{}, 0, sink);
}

TEST(SlcanSide, OverrunFlagUntilRead) {
    SlcanSide side(TimePoint{}, kDefaultSerialNumber);
    RecordingSink sink;
    Feed(side, "O\r", sink);
    side.Overrun();
    Feed(side, "F\rF\r", sink);
    EXPECT_EQ(sink.answers, "\rF08\rF00\r");
}

TEST(SlcanSide, StampsCountMillisecondsAndWrapAtAMinute) {
    const TimePoint start{};
    SlcanSide side(start, kDefaultSerialNumber);
    RecordingSink sink;
    Feed(side, "Z1\rO\r", sink);
    const CAN_msg frame = BusFrame(0x123, false, {0xAA});
    const struct {
        std::chrono::milliseconds after;
        const char* line;
    } cases[] = {
        {std::chrono::milliseconds(0), "t1231AA0000\r"},
        {std::chrono::milliseconds(59999), "t1231AAEA5F\r"},
        {std::chrono::milliseconds(61500), "t1231AA05DC\r"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        side.AppendFrame(frame, start + c.after, out);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.line);
    }
}

TEST(SlcanBusTime, FramesOfEveryForm) {
    EXPECT_EQ(BusBits(BusFrame(0x123, false, {1, 2, 3, 4, 5, 6, 7, 8})), 123);
    EXPECT_EQ(BusBits(BusFrame(0x123, false, {})), 51);
    EXPECT_EQ(BusBits(BusFrame(0x123, false, {}, true, 8)), 51);
    EXPECT_EQ(BusBits(BusFrame(0x1FFFFFFF, true, {1, 2, 3, 4, 5, 6, 7, 8})), 145);
    EXPECT_EQ(BusTime(BusFrame(0x123, false, {1, 2, 3, 4, 5, 6, 7, 8}), 1000000).count(), 123000);
}

}  // namespace
}  // namespace korvex::sim
