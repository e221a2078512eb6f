// The slcan link over real pseudo-terminals: against the emulator's slcan side, and against a
// scripted adapter for the answers the emulator never gives (refusals, status flags, stamps that
// wrap). Also the debugger's link choosing its kind.
#include "slcan_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter_emulator.h"
#include "adapter_link.h"
#include "pty_peer.h"
#include "wait_until.h"

namespace {

using korvex::AdapterKind;
using korvex::PortFault;
using korvex::sim::AdapterEmulator;
using korvex::sim::EmulatorOptions;
using korvex::sim::HostProtocol;
using korvex::test::PtyPeer;
using Clock = std::chrono::steady_clock;

using korvex::test::WaitUntil;
// Waits of this file: a loaded machine may take its time.
constexpr int kWaitMs = 5000;

CAN_msg Frame(uint32_t id, std::vector<uint8_t> data, uint8_t fmt = 0, uint8_t typ = 0) {
    CAN_msg m{};
    m.ID = id;
    std::copy(data.begin(), data.end(), m.Data);
    m.Len = static_cast<uint8_t>(data.size());
    m.Fmt = fmt;
    m.Typ = typ;
    return m;
}

bool SameFrame(const CAN_msg& a, const CAN_msg& b) {
    return a.ID == b.ID && a.Len == b.Len && a.Fmt == b.Fmt && a.Typ == b.Typ &&
           (a.Typ == 1 || std::equal(a.Data, a.Data + a.Len, b.Data));
}

// What the reader thread hands over, with its times.
struct Received {
    std::mutex mutex;
    std::vector<CAN_msg> frames;
    std::vector<int64_t> times;
    korvex::CanLink* link = nullptr;
    static void Callback(void* user, const uint8_t* frame, int length) {
        auto* self = static_cast<Received*>(user);
        ASSERT_EQ(length, korvex::kCanMsgSize);
        std::lock_guard lock(self->mutex);
        self->frames.push_back(korvex::CanMsgFromBytes(frame));
        self->times.push_back(self->link->FrameTimeUs());
    }
    size_t size() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

struct Sent {
    std::mutex mutex;
    std::vector<CAN_msg> frames;
    static void Callback(void* user, const uint8_t* payload, int length, int64_t) {
        auto* self = static_cast<Sent*>(user);
        ASSERT_EQ(length, korvex::kCanMsgSize);
        std::lock_guard lock(self->mutex);
        self->frames.push_back(korvex::CanMsgFromBytes(payload));
    }
};

class SlcanLinkOnEmulator : public ::testing::Test {
protected:
    void Start(EmulatorOptions options = {}) {
        options.protocol = HostProtocol::kSlcan;
        emulator_ = std::make_unique<AdapterEmulator>(options);
        std::string error;
        ASSERT_TRUE(emulator_->Start(&error)) << error;
        received_.link = &link_;
        link_.SetFrameCallback(&Received::Callback, &received_);
        link_.SetSentCallback(&Sent::Callback, &sent_);
    }

    korvex::test::TempPortDir ports_;
    std::unique_ptr<AdapterEmulator> emulator_;
    SlcanLink link_;
    Received received_;
    Sent sent_;
};

TEST_F(SlcanLinkOnEmulator, OpensReadsItsIdentityAndCarriesFramesBothWays) {
    Start();
    link_.SetBitRate(250000);
    ASSERT_TRUE(link_.Open(emulator_->Port(), 115200))
        << korvex::DescribePortError(link_.LastError());
    EXPECT_EQ(link_.Kind(), AdapterKind::kSlcan);
    EXPECT_EQ(link_.BusBitRate(0), 250000u);
    const std::string identity = link_.Identity();
    EXPECT_EQ(identity.rfind('V', 0), 0u) << identity;
    EXPECT_NE(identity.find(", N"), std::string::npos) << identity;

    // Every form the protocol carries, at the edges of its ranges.
    const CAN_msg frames[] = {
        Frame(0x000, {}),
        Frame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}),
        Frame(0x1FFFFFFF, {0xAA}, 1),
        Frame(0x123, {}, 0, 1),
        Frame(0x12345, {}, 1, 1),
    };
    for (const CAN_msg& f : frames) EXPECT_EQ(link_.Send(&f, 1000), kLinkSuccess);
    ASSERT_TRUE(
        WaitUntil([&] { return emulator_->HostFrames().size() == std::size(frames); }, kWaitMs));
    const std::vector<CAN_msg> arrived = emulator_->HostFrames();
    for (size_t i = 0; i < std::size(frames); ++i)
        EXPECT_TRUE(SameFrame(arrived[i], frames[i])) << i;
    EXPECT_EQ(link_.TxMsgs(), std::size(frames));
    {
        std::lock_guard lock(sent_.mutex);
        EXPECT_EQ(sent_.frames.size(), std::size(frames)) << "only frames reach the sent callback";
    }

    for (const CAN_msg& f : frames) emulator_->InjectFrame(f);
    ASSERT_TRUE(WaitUntil([&] { return received_.size() == std::size(frames); }, kWaitMs));
    std::lock_guard lock(received_.mutex);
    for (size_t i = 0; i < std::size(frames); ++i)
        EXPECT_TRUE(SameFrame(received_.frames[i], frames[i])) << i;
    EXPECT_EQ(link_.RxMsgs(), std::size(frames));
    EXPECT_EQ(link_.RxErrors(), 0u);
}

// A command record is the Korvex adapter's own business; a frame the protocol cannot carry is
// refused before anything is written.
TEST_F(SlcanLinkOnEmulator, RefusesWhatSlcanCannotCarry) {
    Start();
    ASSERT_TRUE(link_.Open(emulator_->Port(), 115200));
    CAN_msg command = Frame(0x1FFFFF0, {}, 1);
    command.Cmd = korvex::kCommandMark;
    CAN_msg tooLong = Frame(0x100, {});
    tooLong.Len = 9;
    EXPECT_EQ(link_.Send(&command, 100), kLinkRefused);
    EXPECT_EQ(link_.Send(&tooLong, 100), kLinkBadArgument);
    EXPECT_EQ(link_.Send(nullptr, 100), kLinkBadArgument);
    EXPECT_EQ(link_.TxMsgs(), 0u);
}

// A load run with time stamps on: nothing lost, nothing broken, times never going back.
TEST_F(SlcanLinkOnEmulator, ReceivesALoadRunWhole) {
    Start();
    link_.SetBitRate(1000000);
    ASSERT_TRUE(link_.Open(emulator_->Port(), 115200));
    constexpr uint64_t kCount = 3000;
    emulator_->StartLoad(4000, kCount);
    ASSERT_TRUE(WaitUntil([&] { return received_.size() == kCount; }, 20000)) << received_.size();
    EXPECT_EQ(link_.RxErrors(), 0u);
    EXPECT_EQ(emulator_->Counts().framesDropped, 0u);
    std::lock_guard lock(received_.mutex);
    EXPECT_TRUE(std::is_sorted(received_.times.begin(), received_.times.end()));
    // Stamped by the adapter, anchored to our clock: within the run's wall time of now.
    EXPECT_LE(received_.times.back(), RT_COM::NowUs());
    EXPECT_GT(received_.times.front(), RT_COM::NowUs() - 60'000'000);
}

TEST_F(SlcanLinkOnEmulator, ABitRateSlcanHasNoCodeForFailsOpen) {
    Start();
    link_.SetBitRate(33333);
    EXPECT_FALSE(link_.Open(emulator_->Port(), 115200));
    EXPECT_FALSE(link_.IsOpen());
    EXPECT_EQ(link_.LastError().fault, PortFault::kBadBitRate);
    // The port is free again.
    link_.SetBitRate(500000);
    EXPECT_TRUE(link_.Open(emulator_->Port(), 115200));
}

// An adapter that carries out commands without a word: silence is consent.
TEST_F(SlcanLinkOnEmulator, ASilentAdapterStillOpens) {
    Start();
    emulator_->SetAnswerCommands(false);
    ASSERT_TRUE(link_.Open(emulator_->Port(), 115200));
    EXPECT_EQ(link_.Identity(), "");
    const CAN_msg f = Frame(0x321, {9});
    emulator_->InjectFrame(f);
    ASSERT_TRUE(WaitUntil([&] { return received_.size() == 1; }, kWaitMs));
}

// ---- A scripted adapter

class SlcanLinkOnScript : public ::testing::Test {
protected:
    void SetUp() override {
        received_.link = &link_;
        link_.SetFrameCallback(&Received::Callback, &received_);
    }

    void Answer(std::function<std::string(const std::string&)> responder) {
        peer_.SetLineResponder(std::move(responder));
    }

    void Send(const std::string& text) {
        peer_.Write(std::vector<uint8_t>(text.begin(), text.end()));
    }

    PtyPeer peer_;
    SlcanLink link_;
    Received received_;
};

// Each command the open sends, and what a refusal of it does.
TEST_F(SlcanLinkOnScript, OpenSendsItsCommandsInOrderAndARefusalNamesTheCommand) {
    struct Case {
        const char* refused;  // the command answered '\a', "" for none
        bool opens;
    } cases[] = {{"", true}, {"S6", false}, {"O", false}, {"Z1", true}, {"C", true}};
    for (const Case& c : cases) {
        peer_.ClearReceived();
        const std::string refused = c.refused;
        Answer([refused](const std::string& line) {
            if (line == refused) return std::string("\a");
            if (line == "V") return std::string("V1013\r");
            if (line == "N") return std::string("NA1B2\r");
            return std::string("\r");
        });
        link_.SetBitRate(500000);
        EXPECT_EQ(link_.Open(peer_.port(), 115200), c.opens) << c.refused;
        if (c.opens) {
            EXPECT_EQ(peer_.ReceivedLines(),
                      (std::vector<std::string>{"C", "S6", "Z1", "O", "V", "N"}))
                << c.refused;
            EXPECT_EQ(link_.Identity(), "V1013, NA1B2");
        } else {
            EXPECT_EQ(link_.LastError().fault, PortFault::kCommandRefused) << c.refused;
            EXPECT_EQ(link_.LastError().command, refused);
            EXPECT_FALSE(link_.IsOpen());
        }
        link_.Close();
    }
}

TEST_F(SlcanLinkOnScript, CloseEndsTheAdaptersChannel) {
    Answer([](const std::string&) { return std::string("\r"); });
    ASSERT_TRUE(link_.Open(peer_.port(), 115200));
    link_.Close();
    ASSERT_TRUE(peer_.WaitForLines(7, 2000));
    EXPECT_EQ(peer_.ReceivedLines().back(), "C");
}

// The status flags as the lamp reads them; a frame refused while no command waits is counted and
// named.
TEST_F(SlcanLinkOnScript, StatusFlagsAndRefusedFramesReachTheState) {
    std::mutex mutex;
    std::string flags = "00";
    Answer([&](const std::string& line) {
        if (line == "F") {
            std::lock_guard lock(mutex);
            return "F" + flags + "\r";
        }
        if (line.rfind("t", 0) == 0) return std::string("\a");
        return std::string("\r");
    });
    ASSERT_TRUE(link_.Open(peer_.port(), 115200));
    EXPECT_FALSE(link_.State().known);

    const struct {
        const char* flags;
        bool errorPassive, busOff, overrun;
    } cases[] = {{"00", false, false, false},
                 {"20", true, false, false},
                 {"80", false, true, false},
                 {"08", false, false, true},
                 {"A8", true, true, true}};
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            flags = c.flags;
        }
        const size_t before = peer_.ReceivedLines().size();
        link_.PollState();
        ASSERT_TRUE(peer_.WaitForLines(before + 1, 2000));
        ASSERT_TRUE(WaitUntil(
            [&] {
                const korvex::AdapterState s = link_.State();
                return s.known && s.errorPassive == c.errorPassive && s.busOff == c.busOff &&
                       s.overrun == c.overrun;
            },
            kWaitMs))
            << c.flags;
    }

    const CAN_msg f = Frame(0x123, {0xAA, 0xBB});
    EXPECT_EQ(link_.Send(&f, 1000), kLinkSuccess);
    ASSERT_TRUE(WaitUntil([&] { return link_.State().refusedSends == 1; }, kWaitMs));
    EXPECT_EQ(link_.State().lastRefused, "t1232AABB");
    EXPECT_EQ(link_.RxBytes(), 0u) << "the adapter's answers are not the user's traffic";
}

// Stamps wrap every minute: times go on across the wrap, by the adapter's clock while it agrees
// with ours, re-anchored to ours after a silence the stamps cannot tell.
TEST_F(SlcanLinkOnScript, TimesFollowTheAdaptersClockAcrossTheStampsWrap) {
    Answer([](const std::string&) { return std::string("\r"); });
    ASSERT_TRUE(link_.Open(peer_.port(), 115200));
    // 59990 ms; the line split across writes, as a USB adapter may deliver it.
    Send("t1001AAEA");
    Send("56\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Send("t1001BB000A\r");  // 10 ms: 20 ms later by the adapter's clock, across the wrap
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Send("t1001CC0014\r");  // 20 ms: by the stamps 10 ms later, but a second went by
    ASSERT_TRUE(WaitUntil([&] { return received_.size() == 3; }, kWaitMs));
    std::lock_guard lock(received_.mutex);
    EXPECT_EQ(received_.frames[1].Data[0], 0xBB);
    EXPECT_EQ(received_.times[1] - received_.times[0], 20'000);
    EXPECT_GE(received_.times[2] - received_.times[1], 900'000);
    EXPECT_EQ(link_.RxErrors(), 0u);
}

// ---- The debugger's link

TEST(AdapterLinkChoice, TheAutomaticChoiceFindsEachKindAndNamesSilence) {
    korvex::test::TempPortDir ports;
    for (HostProtocol protocol : {HostProtocol::kKorvex, HostProtocol::kSlcan}) {
        EmulatorOptions options;
        options.protocol = protocol;
        AdapterEmulator emulator(options);
        ASSERT_TRUE(emulator.Start());
        korvex::AdapterLink link;
        link.Choose(AdapterKind::kAuto, 125000);
        ASSERT_TRUE(link.Open(emulator.Port(), 115200))
            << korvex::DescribePortError(link.LastError());
        const AdapterKind expected =
            protocol == HostProtocol::kSlcan ? AdapterKind::kSlcan : AdapterKind::kKorvex;
        EXPECT_EQ(link.Kind(), expected);
        const CAN_msg f = Frame(0x55, {1});
        EXPECT_EQ(link.Send(&f, 1000), kLinkSuccess);
        ASSERT_TRUE(WaitUntil([&] { return emulator.HostFrames().size() == 1; }, kWaitMs));
        EXPECT_EQ(link.TxMsgs(), 1u);
        link.Close();
    }

    PtyPeer silent;
    korvex::AdapterLink link;
    link.Choose(AdapterKind::kAuto, 500000);
    EXPECT_FALSE(link.Open(silent.port(), 115200));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.LastError().fault, PortFault::kNoAnswer);
    EXPECT_EQ(link.LastError().port, silent.port());

    // A chosen kind opens without asking.
    link.Choose(AdapterKind::kKorvex, 500000);
    EXPECT_TRUE(link.Open(silent.port(), 115200));
    EXPECT_EQ(link.Kind(), AdapterKind::kKorvex);
}

}  // namespace
