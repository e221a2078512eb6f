// The walks the sending thread runs, driven with chosen times: periods, edits while sending,
// failures, refusals and the generators of a page made from a database message.
#include "send_walks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader.h"

namespace dbc = korvex::dbc;

namespace {

// Times are in microseconds: kT0 is an arbitrary start, and tick n falls n*1000 after it, one per
// millisecond.
constexpr int kPage = 7;
constexpr int64_t kT0 = 1'000'000'000;

CAN_msg Frame(uint32_t id) {
    CAN_msg msg{};
    msg.ID = id;
    msg.Len = 1;
    return msg;
}

TSendRow Row(uint32_t id, const QString& delay = "0") {
    TSendRow row;
    row.Checked = true;
    row.Delay = delay;
    row.Frame = Frame(id);
    return row;
}

TSendDefinition Periodic(std::vector<TSendRow> rows, const QString& interval) {
    TSendDefinition page;
    page.Rows = std::move(rows);
    page.AutoSend = true;
    page.Interval = interval;
    return page;
}

// A writer that keeps what it was handed and answers as told.
struct Line {
    // Only Written keeps the frame; Failed also fills the cause; PortClosed only answers.
    TWriteResult answer = TWriteResult::Written;
    std::vector<CAN_msg> written;
    TSendWalks::Writer Writer() {
        return [this](const CAN_msg& msg, QString* cause) {
            if (answer == TWriteResult::Written) written.push_back(msg);
            if (answer == TWriteResult::Failed) *cause = QStringLiteral("设备已拔出");
            return answer;
        };
    }
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        for (const CAN_msg& msg : written) ids.push_back(msg.ID);
        return ids;
    }
};

// Runs the ticks from..to (ms after kT0) one by one, as the thread does.
void RunTicks(TSendWalks& walks, int from, int to) {
    for (int tick = from; tick <= to; ++tick) walks.Run(kT0 + int64_t{tick} * 1000);
}

TEST(SendWalks, APeriodicPageSendsOncePerIntervalAndTheNextTickIsDue) {
    const struct {
        QString interval;
        size_t sentIn100Ms;
    } cases[] = {{"1", 100}, {"10", 10}, {"100", 1}};
    // With one tick per ms, 100 ticks give 100 sends at interval 1, 10 at interval 10 and 1 at
    // interval 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval.toStdString());
        Line line;
        TSendWalks walks(line.Writer());
        EXPECT_FALSE(walks.NextDueUs());
        walks.Define(kPage, Periodic({Row(0x10)}, c.interval));
        ASSERT_TRUE(walks.SwitchAutoSend(kPage, true, kT0).isEmpty());
        // The first send is due one tick after the start, whatever the interval.
        EXPECT_EQ(walks.NextDueUs(), kT0 + 1000);
        RunTicks(walks, 1, 100);
        EXPECT_EQ(line.written.size(), c.sentIn100Ms);
        // In each case sends fall on ticks 1, 1+interval and so on (1, 11, ..., 91 at interval
        // 10), and every interval divides 100, so the next is due at tick 101.
        EXPECT_EQ(walks.NextDueUs(), kT0 + 101'000);
        EXPECT_TRUE(walks.Running(kPage));
        ASSERT_TRUE(walks.SwitchAutoSend(kPage, false, kT0 + 100'000).isEmpty());
        // With no page running nothing is due, as before the first Define.
        EXPECT_FALSE(walks.NextDueUs());
    }
}

TEST(SendWalks, AnEditTakesEffectAtTheRowsNextSendAndTheWalkKeepsItsPlace) {
    Line line;
    TSendWalks walks(line.Writer());
    walks.Define(kPage, Periodic({Row(0x1), Row(0x2, "3")}, "10"));
    walks.SwitchAutoSend(kPage, true, kT0);
    RunTicks(walks, 1, 2);  // row 0 went out, row 1 counts down its delay
    TSendDefinition edited = Periodic({Row(0x11), Row(0x12, "3"), Row(0x13)}, "10");
    // The edit lands while row 1 of the old page waits out its delay. The walk stays at row 1 and
    // sends the edited row there (0x12), then the added 0x13, and the next period begins again at
    // 0x11.
    walks.Define(kPage, edited);
    RunTicks(walks, 3, 20);
    EXPECT_EQ(line.Ids(), (std::vector<uint32_t>{0x1, 0x12, 0x13, 0x11, 0x12, 0x13}));
    const std::vector<TSendReport> reports = walks.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].PageId, kPage);
    // A single report for the page sums all six frames, before and after the edit.
    EXPECT_EQ(reports[0].Sent, 6);
    EXPECT_EQ(reports[0].Remaining.size(), 3u) << "a counter for the row added";
    EXPECT_TRUE(walks.TakeReports().empty()) << "nothing changed since";
}

TEST(SendWalks, AFailedWriteStopsThePageAndSaysWhy) {
    Line line;
    TSendWalks walks(line.Writer());
    walks.Define(kPage, Periodic({Row(0x1)}, "1"));
    walks.SwitchAutoSend(kPage, true, kT0);
    RunTicks(walks, 1, 3);
    // Ticks 1 to 3 write three frames. The failed write at tick 4 is not counted, so Sent stays 3,
    // and the page stops there.
    line.answer = TWriteResult::Failed;
    RunTicks(walks, 4, 10);
    EXPECT_FALSE(walks.Running(kPage));
    // With the only page stopped, nothing is due.
    EXPECT_FALSE(walks.NextDueUs());
    const std::vector<TSendReport> reports = walks.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].WriteFailed);
    EXPECT_EQ(reports[0].Cause, QStringLiteral("设备已拔出"));
    EXPECT_FALSE(reports[0].Running);
    EXPECT_EQ(reports[0].Sent, 3);
}

TEST(SendWalks, AClosedPortTakesNothingAndTheWalkGoesOn) {
    Line line;
    TSendWalks walks(line.Writer());
    walks.Define(kPage, Periodic({Row(0x1)}, "1"));
    walks.SwitchAutoSend(kPage, true, kT0);
    // A closed port takes the frames of ticks 1 to 5 without writing them, yet the walk keeps
    // running, so ticks 6 to 8 write three.
    line.answer = TWriteResult::PortClosed;
    RunTicks(walks, 1, 5);
    line.answer = TWriteResult::Written;
    RunTicks(walks, 6, 8);
    EXPECT_EQ(line.written.size(), 3u);
    const std::vector<TSendReport> reports = walks.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    // Unlike Failed, PortClosed records no failure and leaves the page running.
    EXPECT_FALSE(reports[0].WriteFailed);
    EXPECT_TRUE(reports[0].Running);
}

TEST(SendWalks, ARowThatCannotBeSentIsSaidOncePerStartAndTheOthersGoOn) {
    Line line;
    TSendWalks walks(line.Writer());
    // The refusal is set on the row itself: the walk skips that row and says why, while 0x55 still
    // goes out.
    TSendRow empty = Row(0);
    empty.Refusal = QStringLiteral("ID不能为空");
    walks.Define(kPage, Periodic({empty, Row(0x55)}, "1"));
    walks.SwitchAutoSend(kPage, true, kT0);
    RunTicks(walks, 1, 5);
    // Five ticks give five frames, all from the second row.
    EXPECT_EQ(line.Ids(), std::vector<uint32_t>(5, 0x55));
    std::vector<TSendReport> reports = walks.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Refusal, QStringLiteral("ID不能为空"));
    RunTicks(walks, 6, 7);
    reports = walks.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].Refusal.isEmpty()) << "said once";
    // Start arms the page again, and with it the once-per-start refusal.
    walks.Start(kPage, kT0 + 7000);
    RunTicks(walks, 8, 8);
    reports = walks.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Refusal, QStringLiteral("ID不能为空")) << "said again after a start";
}

TEST(SendWalks, AMessagePagesCounterMovesOnOnlyWithFramesWrittenAndGoesOnAcrossEdits) {
    // Message 291 has one byte: Alive is its low nibble and Mode its high nibble, so each frame's
    // byte is Mode*16+Alive.
    const dbc::ReadResult read = dbc::ReadDbc(
        "VERSION \"\"\n\nBU_: Ecu\n\nBO_ 291 Status: 1 Ecu\n"
        " SG_ Alive : 0|4@1+ (1,0) [0|15] \"\" Ecu\n"
        " SG_ Mode : 4|4@1+ (1,0) [0|15] \"\" Ecu\n");
    ASSERT_TRUE(read.issues.empty());
    const dbc::Message& message = *read.database.FindByName("Status");
    // Builds the page's signal frame: Alive counts by step up to 15, and Mode is fixed at the
    // given text.
    const auto frame = [&](const char* mode, int64_t step) {
        TSignalFrame built(&message);
        korvex::tx::GeneratorSettings counter;
        counter.kind = korvex::tx::GeneratorKind::kCounter;
        counter.step = step;
        counter.max = 15;
        built.Rows.push_back({"Alive", "0", {}, korvex::tx::SignalGenerator(counter)});
        built.Rows.push_back({"Mode", mode, {}, {}});
        // The thread's copy owns its message: the database may go meanwhile.
        return built.Detached();
    };
    Line line;
    TSendWalks walks(line.Writer());
    TSendDefinition page;
    page.Signal = frame("1", 1);
    page.AutoSend = true;
    page.Interval = "1";
    walks.Define(kPage, page);
    walks.SwitchAutoSend(kPage, true, kT0);
    RunTicks(walks, 1, 3);
    // Ticks 1 to 3 sent 0x10, 0x11 and 0x12. With the port closed, ticks 4 and 5 write nothing and
    // the counter stays at 3.
    line.answer = TWriteResult::PortClosed;
    RunTicks(walks, 4, 5);
    line.answer = TWriteResult::Written;
    page.Signal = frame("2", 1);  // the window's copy still counts from 0
    // The counter settings are the same, so the thread keeps its own count: 0x23, then 0x24.
    walks.Define(kPage, page);
    RunTicks(walks, 6, 7);
    page.Signal = frame("2", 2);  // another counter: it starts again
    // A counter with step 2 counts anew from 0: 0x20, then 0x22.
    walks.Define(kPage, page);
    RunTicks(walks, 8, 9);
    std::vector<uint8_t> sent;
    for (const CAN_msg& msg : line.written) {
        EXPECT_EQ(msg.ID, 291u);
        sent.push_back(msg.Data[0]);
    }
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x23, 0x24, 0x20, 0x22}));
    const std::vector<TSendReport> reports = walks.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].SignalState);
    // The report carries the bytes of the last frame written, 0x22.
    EXPECT_EQ(reports[0].SignalData, (std::vector<uint8_t>{0x22}));
}

TEST(SendWalks, ReportsMergedWhileTheWindowWasBusyAddUpAndKeepWhatWasSaid) {
    TSendReport first;
    first.Sent = 3;
    first.RemoteSent = 1;
    first.Refusal = "ID不能为空";
    first.WriteFailed = true;
    first.Cause = "gone";
    TSendReport later;
    later.Sent = 2;
    later.Running = false;
    later.Remaining = {4};
    later.Refusal = "other";
    // Merging folds a later report into an earlier one. Counts add (3+2), the earlier refusal,
    // failure and cause stay, and Remaining takes the later value.
    first.Merge(later);
    EXPECT_EQ(first.Sent, 5);
    // The later report sent no remote frames, so RemoteSent stays 1.
    EXPECT_EQ(first.RemoteSent, 1);
    EXPECT_EQ(first.Refusal, QStringLiteral("ID不能为空"));
    EXPECT_TRUE(first.WriteFailed);
    EXPECT_EQ(first.Cause, QStringLiteral("gone"));
    EXPECT_EQ(first.Remaining, std::vector<int>{4});
}

// The delay is checked whatever the button, the interval only for periodic sending, so an empty
// interval passes for a single send.
TEST(SendWalks, ADefinitionIsCheckedAsTheButtonsWouldMeetIt) {
    const struct {
        const char* name;
        QString delay;
        QString interval;
        bool autoSend;
        QString error;
    } cases[] = {
        {"fine", "5", "10", true, ""},
        {"bad delay, send", "x", "10", false, "'x' is not a valid integer value"},
        {"bad delay, periodic", "x", "10", true, "'x' is not a valid integer value"},
        {"bad interval, periodic", "0", "", true, "'' is not a valid integer value"},
        {"bad interval, send once", "0", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string means the definition is accepted; otherwise the text says what is wrong.
        EXPECT_EQ(CheckSendDefinition(Periodic({Row(1, c.delay)}, c.interval), c.autoSend),
                  c.error);
    }
}

}  // namespace
