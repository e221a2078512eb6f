// The emulator over a real pseudo-terminal, driven by the link's RT_CAN as a host program would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "adapter_emulator.h"
#include "frame_codec.h"
#include "pseudo_terminal.h"
#include "rt_can.h"
#include "test_support.h"

namespace korvex::sim {
namespace {

using test::BusFrame;
using test::FilterBytes;
using test::U32Bytes;
using test::WaitUntil;

constexpr int kReplyMs = 2000;
// For requests that must go unanswered.
constexpr int kSilenceMs = 300;

uint64_t Sequence(const CAN_msg& frame) {
    uint64_t value;
    std::memcpy(&value, frame.Data, sizeof value);
    return value;
}

// Bus frames as RT_CAN's reader thread delivers them.
class Received {
public:
    static void Callback(void* user, const uint8_t* frame, int length) {
        if (length != kCanMsgSize) return;
        auto* self = static_cast<Received*>(user);
        std::lock_guard lock(self->mutex_);
        self->frames_.push_back(CanMsgFromBytes(frame));
    }
    std::vector<CAN_msg> Frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        frames_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<CAN_msg> frames_;
};

class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override { can_.SetFrameCallback(&Received::Callback, &received_); }

    void StartEmulator(EmulatorOptions options = {}) {
        emulator_ = std::make_unique<AdapterEmulator>(options);
        std::string error;
        ASSERT_TRUE(emulator_->Start(&error)) << error;
        ASSERT_GT(emulator_->Port(), 0);
    }

    void OpenLink(int baud = 115200) { ASSERT_TRUE(can_.Open(emulator_->Port(), baud)); }

    int Read(uint32_t id, std::vector<uint8_t>* value, int timeoutMs = kReplyMs) {
        uint8_t buffer[8] = {};
        int length = sizeof buffer;
        const int result = can_.RequestRead(id, buffer, &length, timeoutMs);
        if (value != nullptr) value->assign(buffer, buffer + length);
        return result;
    }

    int Write(uint32_t id, std::vector<uint8_t> value) {
        int length = static_cast<int>(value.size());
        return can_.RequestWrite(id, value.data(), &length, kReplyMs);
    }

    test::TempPortDir dir_;
    std::unique_ptr<AdapterEmulator> emulator_;
    Received received_;
    RT_CAN can_{kConfiguratorReadChunk};  // closed first: its reader must not outlive the rest
};

TEST_F(EmulatorTest, ReadsTheSerialNumber) {
    EmulatorOptions options;
    options.serialNumber = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B};
    StartEmulator(options);
    OpenLink();
    std::vector<uint8_t> a, b;
    ASSERT_EQ(Read(CMD_SERIAL_A, &a), kLinkSuccess);
    ASSERT_EQ(Read(CMD_SERIAL_B, &b), kLinkSuccess);
    EXPECT_EQ(a,
              std::vector<uint8_t>(options.serialNumber.begin(), options.serialNumber.begin() + 8));
    EXPECT_EQ(b,
              std::vector<uint8_t>(options.serialNumber.begin() + 8, options.serialNumber.end()));
}

TEST_F(EmulatorTest, SettingsWrittenReadBack) {
    StartEmulator();
    OpenLink();
    const struct {
        uint32_t id;
        std::vector<uint8_t> value;
    } writes[] = {
        {CMD_CAN_BITRATE, U32Bytes(250000)},
        {CMD_ART, {0}},
        {CMD_ABOM, {0}},
        {CMD_FILTER, FilterBytes(0xC0012345, 0x1FFFFFFF)},
        {CMD_FILTER + 13, FilterBytes(0x80000321, 0x7F0)},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.id);
        ASSERT_EQ(Write(w.id, w.value), kLinkSuccess);
        std::vector<uint8_t> back;
        ASSERT_EQ(Read(w.id, &back), kLinkSuccess);
        EXPECT_EQ(back, w.value);
    }
    const AdapterSettings settings = emulator_->Settings();
    EXPECT_EQ(settings.bitRate, 250000u);
    EXPECT_EQ(settings.art, 0);
    EXPECT_EQ(settings.abom, 0);
    EXPECT_EQ(settings.filters[13].maskWord, 0x7F0u);
    EXPECT_EQ(emulator_->Counts().commandsAnswered, 10u);
}

TEST_F(EmulatorTest, SilentAtAnotherBaudRate) {
    StartEmulator();
    OpenLink(57600);
    // Injected first: the emulator takes it up long before the request below times out.
    emulator_->InjectFrame(BusFrame(0x123, false, {1}));
    std::vector<uint8_t> value;
    EXPECT_EQ(Read(CMD_ART, &value, kSilenceMs), kLinkTimeout);
    OpenLink(115200);
    EXPECT_EQ(Read(CMD_ART, &value), kLinkSuccess);
    EXPECT_EQ(emulator_->Counts().commandsAnswered, 1u);
    EXPECT_EQ(emulator_->Counts().framesSent, 0u);
    EXPECT_EQ(received_.Count(), 0u);
}

// A frame sent at a wrong rate is garbage to the adapter even when its last byte arrives after
// the host has switched to the right rate.
TEST_F(EmulatorTest, BytesSentAtAnotherRateStayGarbageAfterTheHostSwitches) {
    StartEmulator();
    OpenLink(600);  // a frame takes about 370 ms on the line
    const CAN_msg frame = BusFrame(0x123, false, {1});
    ASSERT_EQ(can_.Send(&frame, kReplyMs), kLinkSuccess);
    OpenLink(115200);
    // The request queues behind the frame still on the line.
    EXPECT_EQ(Read(CMD_ART, nullptr), kLinkSuccess);
    EXPECT_EQ(emulator_->Counts().hostFrames, 0u);
    EXPECT_TRUE(emulator_->HostFrames().empty());
}

TEST_F(EmulatorTest, SerialBaudChangeAcknowledgedThenTaken) {
    StartEmulator();
    OpenLink();
    ASSERT_EQ(Write(CMD_USART_BAUD, U32Bytes(230400)), kLinkSuccess);
    EXPECT_EQ(emulator_->SerialBaud(), 230400u);
    EXPECT_EQ(Read(CMD_ART, nullptr, kSilenceMs), kLinkTimeout);

    OpenLink(230400);
    std::vector<uint8_t> value;
    ASSERT_EQ(Read(CMD_ART, &value), kLinkSuccess);
    EXPECT_EQ(value, std::vector<uint8_t>{1});
    EXPECT_EQ(emulator_->Settings().serialBaud, 230400u);
    // A factory reset leaves the serial side where it is.
    ASSERT_EQ(Write(CMD_FACTORY_RESET, U32Bytes(1)), kLinkSuccess);
    EXPECT_EQ(Read(CMD_ART, &value), kLinkSuccess);
}

TEST_F(EmulatorTest, FiltersApplyToTraffic) {
    StartEmulator();
    OpenLink();
    ASSERT_EQ(Write(CMD_FILTER, FilterBytes(kFilterEnabled | 0x123, 0x7FF)), kLinkSuccess);
    emulator_->InjectFrame(BusFrame(0x124, false, {1}));
    emulator_->InjectFrame(BusFrame(0x123, true, {2}));
    emulator_->InjectFrame(BusFrame(0x123, false, {3}));  // the one to pass, sent last
    ASSERT_TRUE(WaitUntil([&] { return received_.Count() >= 1; }));
    auto frames = received_.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(test::SameRecord(frames[0], BusFrame(0x123, false, {3})));
    EXPECT_EQ(emulator_->Counts().framesFiltered, 2u);

    ASSERT_EQ(Write(CMD_FILTER, FilterBytes(0, 0)), kLinkSuccess);
    emulator_->InjectFrame(BusFrame(0x124, false, {4}));
    ASSERT_TRUE(WaitUntil([&] { return received_.Count() >= 2; }));
    EXPECT_EQ(received_.Frames()[1].ID, 0x124u);
}

TEST_F(EmulatorTest, DemoTrafficThroughAFilter) {
    EmulatorOptions options;
    options.traffic = TrafficKind::kDemo;
    StartEmulator(options);
    OpenLink();
    const auto seen = [this](uint32_t id) {
        for (const CAN_msg& f : received_.Frames())
            if (f.ID == id) return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return seen(0x100) && seen(0x18FF50E5); }));

    ASSERT_EQ(Write(CMD_FILTER + 4,
                    FilterBytes(kFilterEnabled | kFilterExtended | 0x18FF50E5, 0x1FFFFFFF)),
              kLinkSuccess);
    // Whatever came before the acknowledgement was sent before the filter.
    received_.Clear();
    ASSERT_TRUE(WaitUntil([&] { return received_.Count() >= 3; }));
    for (const CAN_msg& f : received_.Frames()) {
        EXPECT_EQ(f.ID, 0x18FF50E5u);
        EXPECT_EQ(f.Fmt, 1);
        float value;
        std::memcpy(&value, f.Data, sizeof value);
        EXPECT_LE(std::abs(value), 100.0f);
    }
}

TEST_F(EmulatorTest, LoadRunStartedAfterTheReceiverOpened) {
    StartEmulator();
    OpenLink();
    emulator_->StartLoad(5000, 1000);
    ASSERT_TRUE(WaitUntil([&] { return received_.Count() >= 1000; }, 10000));
    const auto frames = received_.Frames();
    ASSERT_EQ(frames.size(), 1000u);
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(Sequence(frames[i]), i);
    EXPECT_EQ(emulator_->Counts().framesSent, 1000u);
    EXPECT_EQ(emulator_->Counts().framesDropped, 0u);
}

TEST_F(EmulatorTest, ReplaysALogFileRoundAfterRound) {
    char path[] = "/tmp/korvex-replay-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string log =
        "(100.000000) can0 101#01\n"
        "(100.020000) can0 not-a-frame\n"
        "(100.020000) can0 00000102#0202\n"
        "(100.040000) can0 103#R3\n";
    ASSERT_EQ(write(fd, log.data(), log.size()), static_cast<ssize_t>(log.size()));
    close(fd);
    EmulatorOptions options;
    options.traffic = TrafficKind::kReplay;
    options.replayFile = path;
    options.replayLoop = true;
    StartEmulator(options);
    unlink(path);
    OpenLink();
    ASSERT_TRUE(WaitUntil([&] { return received_.Count() >= 7; }));
    // The port was opened at some point of a round; from there the rounds repeat in order.
    const auto frames = received_.Frames();
    const CAN_msg recorded[] = {BusFrame(0x101, false, {1}), BusFrame(0x102, true, {2, 2}),
                                BusFrame(0x103, false, {}, true, 3)};
    size_t first = 0;
    while (first < 3 && frames[0].ID != recorded[first].ID) ++first;
    ASSERT_LT(first, 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(test::SameRecord(frames[i], recorded[(first + i) % 3])) << "frame " << i;
    }
}

TEST_F(EmulatorTest, KeepsTheHostsBusFrames) {
    StartEmulator();
    OpenLink();
    const CAN_msg sent[] = {BusFrame(0x7FF, false, {0xAA, 0x55, 0xA5}),
                            BusFrame(0x1ABCDEF0, true, {1, 2, 3, 4, 5, 6, 7, 8}),
                            BusFrame(0x321, false, {}, true, 2)};
    for (const CAN_msg& f : sent) ASSERT_EQ(can_.Send(&f, kReplyMs), kLinkSuccess);
    ASSERT_TRUE(WaitUntil([&] { return emulator_->HostFrames().size() >= 3; }));
    const auto kept = emulator_->HostFrames();
    ASSERT_EQ(kept.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(test::SameRecord(kept[i], sent[i]));
    EXPECT_EQ(emulator_->Counts().hostFrames, 3u);
}

// Receive stamps of the host's frames in the emulator's log, in microseconds.
std::vector<int64_t> HostStamps(const std::string& log) {
    std::vector<int64_t> stamps;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        long long seconds = 0, micros = 0;
        char kind[8] = {};
        if (std::sscanf(line.c_str(), "(%lld.%lld) %7s", &seconds, &micros, kind) == 3 &&
            std::string(kind) == "host") {
            stamps.push_back(seconds * 1000000 + micros);
        }
    }
    return stamps;
}

// Frames written in one go arrive one after another at the serial rate, as over a real line.
TEST_F(EmulatorTest, HostFramesArriveNoFasterThanTheSerialRate) {
    const struct {
        const char* name;
        bool pacing;
        uint32_t baud;
    } cases[] = {{"115200", true, 115200}, {"921600", true, 921600}, {"unpaced", false, 115200}};
    constexpr int kFrames = 20;
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::vector<double> lineUs;  // each frame's time on the line
        for (int i = 0; i < kFrames; ++i) {
            const CAN_msg frame =
                BusFrame(0x100 + i, false, {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(i)});
            uint8_t encoded[MaxEncodedLength(kCanMsgSize)];
            const int n = EncodeFrame(reinterpret_cast<const uint8_t*>(&frame), kCanMsgSize,
                                      encoded, static_cast<int>(sizeof encoded));
            bytes.insert(bytes.end(), encoded, encoded + n);
            lineUs.push_back(n * 10e6 / c.baud);
        }
        EmulatorOptions options;
        options.serialBaud = c.baud;
        options.pacing = c.pacing;
        options.log = true;
        testing::internal::CaptureStderr();
        StartEmulator(options);
        OpenLink(static_cast<int>(c.baud));
        ASSERT_EQ(can_.WritePort(bytes.data(), static_cast<int>(bytes.size()), kReplyMs),
                  static_cast<int>(bytes.size()));
        const bool all = WaitUntil([&] { return emulator_->Counts().hostFrames == kFrames; }, 5000);
        can_.Close();
        emulator_.reset();
        const std::vector<int64_t> stamps = HostStamps(testing::internal::GetCapturedStderr());
        ASSERT_TRUE(all) << c.name;
        ASSERT_EQ(stamps.size(), static_cast<size_t>(kFrames)) << c.name;
        double span = 0;
        for (int i = 1; i < kFrames; ++i) {
            span += lineUs[i];
            // Stamps are whole microseconds.
            if (c.pacing) {
                EXPECT_GE(stamps[i] - stamps[i - 1], lineUs[i] - 1) << c.name << ", frame " << i;
            }
        }
        if (c.pacing) {
            EXPECT_GE(stamps.back() - stamps.front(), span - 1) << c.name;
        } else {
            EXPECT_LT(stamps.back() - stamps.front(), span) << c.name;
        }
    }
}

TEST_F(EmulatorTest, GarbageFromTheHostIsSurvived) {
    StartEmulator();
    OpenLink();
    std::vector<uint8_t> junk = {0xAA, 0xAA, 0x01, 0x55, 0x55, 0xAA, 0xAA, 0x55,
                                 0x55, 0xA5, 0xA5, 0xAA, 0xAA, 0x12, 0x34};
    for (int i = 0; i < 3000; ++i) junk.push_back(static_cast<uint8_t>(i * 37 + (i >> 3)));
    // A whole record with a wrong checksum.
    junk.insert(junk.end(), {0xAA, 0xAA});
    junk.insert(junk.end(), 16, 0x01);
    junk.insert(junk.end(), {0x00, 0x55, 0x55});
    ASSERT_EQ(can_.WritePort(junk.data(), static_cast<int>(junk.size()), kReplyMs),
              static_cast<int>(junk.size()));
    std::vector<uint8_t> value;
    EXPECT_EQ(Read(CMD_CAN_BITRATE, &value), kLinkSuccess);
    EXPECT_EQ(value, U32Bytes(1000000));
    EXPECT_GT(emulator_->Counts().decodeErrors, 0u);
}

TEST_F(EmulatorTest, SwitchesForLinkTests) {
    StartEmulator();
    OpenLink();
    emulator_->SetAnswerCommands(false);
    EXPECT_EQ(Read(CMD_ART, nullptr, kSilenceMs), kLinkTimeout);
    emulator_->SetAnswerCommands(true);
    EXPECT_EQ(Read(CMD_ART, nullptr), kLinkSuccess);

    emulator_->SetReplyDelayMs(500);
    EXPECT_EQ(Read(CMD_ABOM, nullptr, 100), kLinkTimeout);
    // The late reply still comes.
    EXPECT_TRUE(WaitUntil([&] { return can_.LastReply().ID == CMD_ABOM; }));
    EXPECT_EQ(Read(CMD_CAN_BITRATE, nullptr), kLinkSuccess);
}

TEST_F(EmulatorTest, StartRemovesDeadLinksAndKeepsLiveOnes) {
    std::ofstream(dir_.path() + "/plainfile") << "x";
    tools::PseudoTerminal live;
    ASSERT_EQ(live.LinkAs(3), 3);
    // Left by an emulator that was killed: its pseudo-terminal went with it.
    ASSERT_EQ(symlink("/dev/pts/korvex-gone", dir_.Link(1).c_str()), 0);
    struct Case {
        std::string name;
        std::string target;
        bool kept;
    };
    const Case cases[] = {
        {"COM2", dir_.path() + "/plainfile", false},
        {"COM4", "/dev/null", true},              // another live device
        {"COM05", "/dev/pts/korvex-gone", true},  // not a port link
    };
    for (const Case& c : cases)
        ASSERT_EQ(symlink(c.target.c_str(), (dir_.path() + "/" + c.name).c_str()), 0) << c.name;

    EmulatorOptions options;
    options.comPort = 1;
    StartEmulator(options);
    EXPECT_EQ(std::filesystem::read_symlink(dir_.Link(1)).string(), emulator_->DevicePath());
    EXPECT_EQ(std::filesystem::read_symlink(dir_.Link(3)).string(), live.SlavePath());
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::is_symlink(dir_.path() + "/" + c.name), c.kept) << c.name;
}

// Reads the slave side raw and decodes it, as a host that keeps every byte would, until
// `expected` frames came or nothing came for quietMs.
std::vector<CAN_msg> ReadAll(int fd, uint64_t expected, int quietMs) {
    FrameDecoder decoder(64);
    std::vector<CAN_msg> frames;
    uint8_t buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (frames.size() < expected && poll(&p, 1, quietMs) > 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const auto result = decoder.Feed(buffer[i]);
            EXPECT_NE(result, FrameDecoder::Result::kError);
            if (result == FrameDecoder::Result::kFrame && decoder.FrameLength() == kCanMsgSize)
                frames.push_back(CanMsgFromBytes(decoder.Frame()));
        }
    }
    return frames;
}

class OverrunTest : public EmulatorTest, public ::testing::WithParamInterface<bool> {};

// Nobody reads while a load run fills the pty; then everything there is gets read. Without
// backpressure frames are lost whole, never cut; with it none are lost.
TEST_P(OverrunTest, SlowReader) {
    const bool backpressure = GetParam();
    EmulatorOptions options;
    options.backpressure = backpressure;
    StartEmulator(options);
    const int fd = open(emulator_->DevicePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    constexpr uint64_t kCount = 20000;
    emulator_->StartLoad(backpressure ? 0 : 40000, kCount);
    if (backpressure) {
        WaitUntil([] { return false; }, 300);  // let the pty fill up
    } else {
        ASSERT_TRUE(WaitUntil(
            [&] {
                const EmulatorCounts c = emulator_->Counts();
                return c.framesSent + c.framesDropped == kCount;
            },
            10000));
    }

    const std::vector<CAN_msg> frames = ReadAll(fd, backpressure ? kCount : UINT64_MAX, 500);
    close(fd);
    const EmulatorCounts counts = emulator_->Counts();
    EXPECT_EQ(frames.size(), counts.framesSent);
    EXPECT_EQ(counts.framesSent + counts.framesDropped, kCount);
    for (size_t i = 1; i < frames.size(); ++i) {
        ASSERT_LT(Sequence(frames[i - 1]), Sequence(frames[i]));
    }
    if (backpressure) {
        EXPECT_EQ(counts.framesDropped, 0u);
    } else {
        EXPECT_GT(counts.framesDropped, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Emulator, OverrunTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Backpressure" : "Drops");
});

}  // namespace
}  // namespace korvex::sim
