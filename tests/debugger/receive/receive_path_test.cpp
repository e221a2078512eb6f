/*
 * Tests TReceivePath, which takes fixed-size records from a link's reader callback, queues them,
 * and on each drain tick hands everything queued since the last tick to every connected consumer
 * as one BlockDrained span. The fixture connects two consumers so that the order of delivery is
 * recorded, and keeps copies of what the first one got. Tests either start a drain directly with
 * RxPackageTimerTimer or let the Qt event loop run through Within. Pauses nest, hold records back
 * and may outlive the path. Remote-frame counting and port-state announcements are checked against
 * the order of arrivals.
 */
#include "receive_path.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pty_peer.h"
#include "rt_can.h"

namespace {

// The first four data bytes copy the ID, so each frame's payload differs with its ID. The
// remote-count cases pass 1 in typ for a remote frame and 0 for a data frame.
CAN_msg Frame(uint32_t id, uint8_t typ) {
    CAN_msg msg{};
    msg.ID = id;
    msg.Len = 8;
    std::memcpy(msg.Data, &id, sizeof id);
    msg.Typ = typ;
    return msg;
}

// Hands a record to the receive path as the link's reader thread does.
void Arrive(TReceivePath& path, const CAN_msg& msg, int length = korvex::kCanMsgSize) {
    uint8_t bytes[korvex::kCanMsgSize];
    std::memcpy(bytes, &msg, sizeof bytes);
    // The length is passed separately from the buffer, so a test can report a record of a wrong
    // length while the bytes stay a full record.
    TReceivePath::RxCallback(&path, bytes, length);
}

// Runs the Qt event loop until done returns true or 10000 ms pass, so posted drain wake-ups can
// fire. Returns false on timeout.
bool Within(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

class ReceivePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two consumers, connected in this order; each notes what it got.
        for (int consumer = 0; consumer < 2; ++consumer) {
            // Each consumer pushes its index into order. Only consumer 0 copies the block, so
            // Received and ReceivedIds count each record once even though two consumers see it.
            QObject::connect(path.get(), &TReceivePath::BlockDrained, &context,
                             [this, consumer](std::span<const TRxLine> block) {
                                 order.push_back(consumer);
                                 if (consumer == 0) blocks.emplace_back(block.begin(), block.end());
                             });
        }
    }

    size_t Received() const {
        size_t n = 0;
        for (const auto& block : blocks) n += block.size();
        return n;
    }
    std::vector<uint32_t> ReceivedIds() const {
        std::vector<uint32_t> ids;
        for (const auto& block : blocks)
            for (const TRxLine& line : block) ids.push_back(line.Msg.ID);
        return ids;
    }

    RT_CAN link;
    // Declared after link because members are built in declaration order and the path's
    // constructor takes the link. A unique_ptr lets tests replace or destroy the path.
    std::unique_ptr<TReceivePath> path = std::make_unique<TReceivePath>(link);
    // Receiver for the lambda connections. It is destroyed before path because destruction runs in
    // reverse declaration order.
    QObject context;
    std::vector<std::vector<TRxLine>> blocks;
    std::vector<int> order;
};

// All three records arrive while a pause is held, so they must come out in one block. Arrival
// order 0x300, 0x100, 0x200 is kept rather than sorted by ID. Consumers run in the order they were
// connected.
TEST_F(ReceivePathTest, RecordsBetweenTwoTicksReachEveryConsumerAsOneBlockInArrivalOrder) {
    {
        const TReceivePath::TPause pause = path->Pause();
        for (uint32_t id : {0x300u, 0x100u, 0x200u}) Arrive(*path, Frame(id, 0));
    }
    ASSERT_TRUE(Within([&] { return !blocks.empty(); }));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(ReceivedIds(), (std::vector<uint32_t>{0x300, 0x100, 0x200}));
    const CAN_msg second = Frame(0x100, 0);
    EXPECT_EQ(std::memcmp(&blocks[0][1].Msg, &second, sizeof second), 0);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    // Here all three records sat in the queue together while the pause held them.
    EXPECT_EQ(path->RxQueuePeak(), 3u);
}

TEST_F(ReceivePathTest, RecordsOfAnotherLengthThanSixteenBytesAreIgnored) {
    // Lengths on either side of 16, and zero, are each dropped. A direct tick then delivers
    // nothing, and no drain is left running.
    for (int length : {0, 15, 17}) Arrive(*path, Frame(0x100, 0), length);
    path->RxPackageTimerTimer();
    EXPECT_TRUE(blocks.empty());
    EXPECT_FALSE(path->IsDraining());
}

TEST_F(ReceivePathTest, ARecordIsAReceivedLineWhateverItsCommandByte) {
    // The log marks its notes and sent lines in the command byte; nothing from the bus may.
    for (uint8_t cmd : {uint8_t{0xFE}, uint8_t{0xFF}, uint8_t{0x01}}) {
        CAN_msg msg = Frame(0x100 + cmd, 0);
        msg.Cmd = cmd;
        Arrive(*path, msg);
    }
    path->RxPackageTimerTimer();
    ASSERT_EQ(Received(), 3u);
    for (const TRxLine& line : blocks[0]) {
        EXPECT_FALSE(line.IsTx()) << std::hex << line.Msg.ID;
        EXPECT_FALSE(line.IsNote()) << std::hex << line.Msg.ID;
    }
}

// Three remote sends are counted first. A block of remote frames only leaves the count at 3. A
// data frame anywhere in the block clears it, whatever its position.
TEST_F(ReceivePathTest, AReceivedDataFrameEndsThePendingRemoteCount) {
    struct Case {
        const char* name;
        std::vector<uint8_t> types;  // of the records in one block
        int pendingAfter;
    };
    const Case cases[] = {
        {"remote frames only", {1, 1}, 3},
        {"a data frame", {0}, 0},
        {"a remote frame, then a data frame", {1, 0}, 0},
        {"a data frame, then a remote frame", {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh path per case keeps counts from carrying over. The fixture's consumers stay
        // connected only to the first path, which is why this test reads PendingRemoteCount rather
        // than blocks.
        path = std::make_unique<TReceivePath>(link);
        for (int i = 0; i < 3; ++i) path->CountRemoteSent();
        for (uint8_t type : c.types) Arrive(*path, Frame(0x100, type));
        path->RxPackageTimerTimer();
        EXPECT_EQ(path->PendingRemoteCount(), c.pendingAfter);
    }
}

TEST_F(ReceivePathTest, IdleDrainWakesForTheFirstRecordAndIdlesWhenEmptyWithTheLinkClosed) {
    EXPECT_FALSE(path->IsDraining());
    // The record comes from another thread, as the link's reader does. The drain must start for it
    // and go idle again because the link was never opened.
    std::thread reader([&] { Arrive(*path, Frame(0x100, 0)); });
    reader.join();
    ASSERT_TRUE(Within([&] { return Received() == 1; }));
    EXPECT_TRUE(Within([&] { return !path->IsDraining(); }));
}

TEST_F(ReceivePathTest, RecordsWaitWhilePausedUntilTheLastPauseEnds) {
    TReceivePath::TPause first = path->Pause();
    TReceivePath::TPause second = path->Pause();
    EXPECT_TRUE(path->IsPaused());
    std::thread([&] { Arrive(*path, Frame(0x100, 0)); }).join();
    // The wake-up the record posted finds the drain paused.
    QCoreApplication::processEvents();
    EXPECT_FALSE(path->IsDraining());

    first.Release();
    // A second Release on the same pause has no further effect, so second still keeps the path
    // paused.
    first.Release();  // once only
    TReceivePath::TPause moved = std::move(second);
    second = TReceivePath::TPause();  // the moved-from pause holds nothing
    QCoreApplication::processEvents();
    EXPECT_TRUE(path->IsPaused());
    EXPECT_TRUE(blocks.empty());

    // Only when the last holder lets go does IsPaused turn false and the held record get
    // delivered.
    moved = TReceivePath::TPause();
    EXPECT_FALSE(path->IsPaused());
    ASSERT_TRUE(Within([&] { return Received() == 1; }));

    // A pause may outlive the receive path.
    TReceivePath::TPause late = path->Pause();
    path.reset();
    EXPECT_FALSE(late.IsHeld());
}

// The drain idles and wakes again and again while a reader thread queues records in bursts.
TEST_F(ReceivePathTest, RecordsFromTheReaderThreadAllArriveInOrder) {
    constexpr uint32_t kRecords = 50000;
    std::thread reader([&] {
        for (uint32_t i = 0; i < kRecords; ++i) {
            Arrive(*path, Frame(i, 0));
            // Sleeping 2 ms every 1000 records lets the queue empty, so the drain idles and wakes
            // many times during the run.
            if (i % 1000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Waits before join so the main thread's event loop drains while the reader is still queuing.
    const bool all = Within([&] { return Received() == kRecords; });
    reader.join();
    ASSERT_TRUE(all) << Received();
    const std::vector<uint32_t> ids = ReceivedIds();
    for (uint32_t i = 0; i < kRecords; ++i) ASSERT_EQ(ids[i], i);
}

// Records received before the link closes are still handed on, however late the drain runs.
TEST_F(ReceivePathTest, RecordsReceivedBeforeTheLinkClosesAreStillDrained) {
    // PtyPeer supplies a pseudo-terminal port that the link opens as a real serial port.
    korvex::test::PtyPeer peer;
    ASSERT_TRUE(link.Open(peer.port(), 115200));
    TReceivePath::TPause pause = path->Pause();
    for (uint32_t id = 1; id <= 5; ++id) peer.WriteFrame(Frame(id, 0));
    ASSERT_TRUE(Within([&] { return link.RxMsgs() == 5; }));
    // The link is closed while the pause keeps its five frames queued in the path.
    link.Close();
    pause.Release();
    ASSERT_TRUE(Within([&] { return Received() == 5; }));
    EXPECT_EQ(ReceivedIds(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_NE(blocks[0][0].TimeUs, 0) << "the reception time comes from the link";
    EXPECT_TRUE(Within([&] { return !path->IsDraining(); }));
}

// The port state goes to the receive side from here; at a close, what was queued before it is
// handed on first, so that every consumer sees those frames before the close.
TEST_F(ReceivePathTest, AClosedPortIsAnnouncedAfterTheFramesQueuedBeforeIt) {
    std::vector<std::string> events;
    QObject::connect(path.get(), &TReceivePath::BlockDrained, &context,
                     [&](std::span<const TRxLine> block) {
                         events.push_back("block of " + std::to_string(block.size()));
                     });
    QObject::connect(path.get(), &TReceivePath::PortStateChanged, &context,
                     [&](bool open) { events.push_back(open ? "opened" : "closed"); });
    // Opening emits "opened" at once. The two records are then left queued without a tick.
    path->FollowPortState(true);
    for (uint32_t id : {0x100u, 0x200u}) Arrive(*path, Frame(id, 0));
    // The close first delivers the queued records without waiting for a tick, then announces
    // "closed". The events are checked right after this call with no event loop run.
    path->FollowPortState(false);
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "block of 2", "closed"}));
    EXPECT_EQ(ReceivedIds(), (std::vector<uint32_t>{0x100, 0x200}));
}

}  // namespace
