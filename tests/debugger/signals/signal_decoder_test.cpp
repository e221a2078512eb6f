// Received frames decoded with the loaded databases: frames made with the codec, read back as the
// rows a user sees.
#include "signal_decoder.h"

#include <cstring>
#include <map>
#include <string>

#include "signal_databases.h"
#include "signal_fixture.h"

namespace dbc = korvex::dbc;

namespace {

// A base time in microseconds; frame times are offsets from it, so 125'000 below is 125 ms.
constexpr int64_t kT0 = 1'700'000'000'000'000;

// One parameterised case: the ID and frame format to encode, the signal values handed to Encode by
// name as text, and the rows expected back from the decoder.
struct RowCase {
    const char* label;
    uint32_t id;
    bool extended;
    std::map<std::string, std::string> values;
    // Name, value, unit, value text, raw, of every row shown, in order.
    std::vector<std::array<const char*, 5>> rows;
};

// GoogleTest prints a parameter with this in failure output and test names, so only the label
// shows instead of the whole struct.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.label; }

class SignalDecoderTest : public SignalStoreTest {
protected:
    // Order matters: the base fixture's SetUp comes first because Query and Write rely on it, then
    // the powertrain database loads, and only then is the decoder built over those databases; a
    // failed import aborts the test here.
    void SetUp() override {
        SignalStoreTest::SetUp();
        databases_ = std::make_unique<TSignalDatabases>(Query());
        ASSERT_TRUE(databases_->Import(Write("powertrain.dbc", kPowertrainDbc)).Loaded);
        decoder_ = std::make_unique<TSignalDecoder>(*databases_);
    }
    // Releases in reverse order of construction: the decoder, built from the databases, goes
    // first, then the databases, then the base fixture's state.
    void TearDown() override {
        decoder_.reset();
        databases_.reset();
        SignalStoreTest::TearDown();
    }

    // Dereferences Find's result unchecked, so callers must pass an ID and format the loaded
    // databases describe.
    const dbc::Message& Message(uint32_t id, bool extended) {
        return *databases_->Find(id, extended).Message;
    }

    TSignalDatabases& Databases() { return *databases_; }
    TSignalDecoder& Decoder() { return *decoder_; }

private:
    std::unique_ptr<TSignalDatabases> databases_;
    std::unique_ptr<TSignalDecoder> decoder_;
};

class SignalRowsTest : public SignalDecoderTest, public ::testing::WithParamInterface<RowCase> {};

// Encodes the named values into a frame, feeds it as a received line, and looks it up with the
// direction flag false; all five strings of every row are compared in order.
TEST_P(SignalRowsTest, ShowEverySignalTheFrameHolds) {
    const RowCase& c = GetParam();
    const CAN_msg msg = Encode(Message(c.id, c.extended), c.values);
    Decoder().Take(ReceivedLine(msg, kT0));
    const TDecodedMessage* decoded = Decoder().Find({c.id, c.extended, false});
    ASSERT_NE(decoded, nullptr);
    std::vector<std::array<std::string, 5>> rows;
    for (const TSignalRow& row : TSignalDecoder::Rows(*decoded)) {
        rows.push_back({row.Name.toStdString(), row.Value.toStdString(), row.Unit.toStdString(),
                        row.ValueText.toStdString(), row.Raw.toStdString()});
    }
    std::vector<std::array<std::string, 5>> expected;
    for (const auto& r : c.rows) expected.push_back({r[0], r[1], r[2], r[3], r[4]});
    EXPECT_EQ(rows, expected);
}

// The Raw column is the integer before scaling: 8001 with 1000.125 fits a factor of 0.125, and
// -201 with -100.5 fits 0.5. Signals left out of the values encode as 0, which is why Counter
// shows 0 for switch value 2. Mode 9 selects no multiplexed signal, so only Mode and Counter
// appear.
INSTANTIATE_TEST_SUITE_P(
    Frames, SignalRowsTest,
    ::testing::Values(RowCase{"IntelMotorolaScaledSignedAndAValueTable",
                              0x100,
                              false,
                              {{"EngineSpeed", "1000.125"},
                               {"CoolantTemp", "85"},
                               {"Gear", "First"},
                               {"Torque", "-100.5"}},
                              {{"EngineSpeed", "1000.125", "rpm", "", "8001"},
                               {"CoolantTemp", "85", "degC", "", "125"},
                               {"Gear", "1", "", "First", "1"},
                               {"Torque", "-100.5", "Nm", "", "-201"}}},
                      RowCase{"TheSameIdExtendedIsAnotherMessage",
                              0x100,
                              true,
                              {{"Level", "50"}},
                              {{"Level", "50.0", "%", "", "100"}}},
                      RowCase{"MultiplexedForSwitchValue1",
                              0x200,
                              false,
                              {{"Mode", "1"}, {"Current", "12.34"}, {"Counter", "7"}},
                              {{"Mode", "1", "", "", "1"},
                               {"Current", "12.34", "A", "", "1234"},
                               {"Counter", "7", "", "", "7"}}},
                      RowCase{"MultiplexedForSwitchValue2",
                              0x200,
                              false,
                              {{"Mode", "2"}, {"Voltage", "-1.5"}},
                              {{"Mode", "2", "", "", "2"},
                               {"Voltage", "-1.5", "V", "", "-15"},
                               {"Counter", "0", "", "", "0"}}},
                      RowCase{"MultiplexedForNoDefinedValue",
                              0x200,
                              false,
                              {{"Mode", "9"}},
                              {{"Mode", "9", "", "", "9"}, {"Counter", "0", "", "", "0"}}},
                      RowCase{"FloatToSixSignificantDigits",
                              0x300,
                              false,
                              {{"Ratio", "3.14159274"}},
                              {{"Ratio", "3.14159", "", "", "3.1415927"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// A 3-byte frame: only the first two signals come back as rows, and signals lying past the frame's
// end are left out rather than shown as zero.
TEST_F(SignalDecoderTest, SignalsBeyondAShortFrameAreNotShown) {
    const CAN_msg msg = Encode(Message(0x100, false), {{"EngineSpeed", "1"}}, 3);
    Decoder().Take(ReceivedLine(msg, kT0));
    const TDecodedMessage* decoded = Decoder().Find({0x100, false, false});
    ASSERT_NE(decoded, nullptr);
    QStringList names;
    for (const TSignalRow& row : TSignalDecoder::Rows(*decoded)) names << row.Name;
    EXPECT_EQ(names, QStringList({"EngineSpeed", "CoolantTemp"}));
}

// The last frame holds; sent frames are kept apart; remote frames, notes and IDs no database
// describes leave nothing.
TEST_F(SignalDecoderTest, KeepsTheLastFrameOfEachMessageAndDirection) {
    // The remote frame sets Typ to 1, the unknown one changes only the ID to 0x101, and the note
    // carries kCommandMark; none of them may add or update an entry.
    const dbc::Message& engine = Message(0x100, false);
    CAN_msg remote = Encode(engine, {});
    remote.Typ = 1;
    CAN_msg unknown = Encode(engine, {});
    unknown.ID = 0x101;
    CAN_msg note{};
    note.Cmd = korvex::kCommandMark;
    note.ID = 0x100;
    const TRxLine block[] = {
        ReceivedLine(Encode(engine, {{"CoolantTemp", "20"}}), kT0),
        SentLine(Encode(engine, {{"CoolantTemp", "-40"}}), kT0 + 5),
        ReceivedLine(Encode(engine, {{"CoolantTemp", "21"}}), kT0 + 10),
        ReceivedLine(remote, kT0 + 20),
        ReceivedLine(unknown, kT0 + 30),
        TRxLine{note, kT0 + 40},
    };
    Decoder().TakeBlock(block);

    const TDecodedMessage* received = Decoder().Find({0x100, false, false});
    ASSERT_NE(received, nullptr);
    // Count is 2 because only the frames at kT0 and kT0 + 10 count; the remote frame at kT0 + 20
    // does not, and LastUs stays at the later received frame.
    EXPECT_EQ(received->Count, 2u);
    EXPECT_EQ(received->LastUs, kT0 + 10);
    // Row 1 is CoolantTemp, the second signal in the row order shown above.
    EXPECT_EQ(TSignalDecoder::Row(*received, 1).Value, QStringLiteral("21"));
    const TDecodedMessage* sent = Decoder().Find({0x100, false, true});
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(TSignalDecoder::Row(*sent, 1).Value, QStringLiteral("-40"));
    EXPECT_EQ(Decoder().Find({0x101, false, false}), nullptr);
    // Two entries: received and sent 0x100 are kept apart by the direction flag.
    EXPECT_EQ(Decoder().DecodedCount(), 2u);

    Decoder().Clear();
    EXPECT_EQ(Decoder().Find({0x100, false, false}), nullptr);
}

// A database imported while frames arrive describes the IDs it knows from the next frame on.
TEST_F(SignalDecoderTest, FollowsTheDatabaseList) {
    // A 2-byte frame for 0x400, which no database describes yet, so the first Take leaves nothing.
    CAN_msg doors{};
    doors.ID = 0x400;
    doors.Len = 2;
    doors.Data[0] = 1;
    Decoder().Take(ReceivedLine(doors, kT0));
    EXPECT_EQ(Decoder().Find({0x400, false, false}), nullptr);

    ASSERT_TRUE(Databases().Import(Write("body.dbc", kBodyDbc)).Loaded);
    Decoder().Take(ReceivedLine(doors, kT0 + 1000));
    const TDecodedMessage* decoded = Decoder().Find({0x400, false, false});
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->Message->name, "Doors");
    EXPECT_EQ(TSignalDecoder::Rows(*decoded).at(0).Value, QStringLiteral("1"));

    // After the database is removed the entry is gone at once, without another frame arriving.
    ASSERT_TRUE(Databases().Remove(File("body.dbc")));
    EXPECT_EQ(Decoder().Find({0x400, false, false}), nullptr);
}

TEST_F(SignalDecoderTest, TheCycleCheckUsesTheMessagesCycleTime) {
    const dbc::Message& engine = Message(0x100, false);
    const dbc::Message& modes = Message(0x200, false);
    for (int i = 0; i < 20; ++i) {
        // The database's cycle time for Engine is 100 ms; 125 ms spacing is (125 - 100) / 100 =
        // +25 %.
        const int64_t t = kT0 + i * 125'000;  // 25 % slower than the 100 ms the database gives
        Decoder().Take(ReceivedLine(Encode(engine, {}), t));
        Decoder().Take(ReceivedLine(Encode(modes, {}), t));
    }
    // The check runs 1 ms after the last frame, well before a further frame would be due.
    const int64_t now = kT0 + 19 * 125'000 + 1000;
    const TCycleStatus engineCycle =
        TSignalDecoder::Cycle(*Decoder().Find({0x100, false, false}), now);
    EXPECT_EQ(engineCycle.State, TCycleState::kOff);
    EXPECT_EQ(CycleText(engineCycle), QStringLiteral("周期异常：125.0 ms，应为 100 ms（+25%）"));
    // Modes frames arrive at the same 125 ms spacing yet come back kNotChecked.
    EXPECT_EQ(TSignalDecoder::Cycle(*Decoder().Find({0x200, false, false}), now).State,
              TCycleState::kNotChecked);
}

}  // namespace
