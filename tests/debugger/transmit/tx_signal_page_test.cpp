// The table of a page made from a database message: typed physical values encoded bit-exactly,
// refusals with their reasons, value-table texts, multiplexing and start values.
#include "tx_signal_page.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <vector>

#include "checksums.h"
#include "tx_signal_bus.h"

namespace dbc = korvex::dbc;

namespace {

class SignalPageModelTest : public ::testing::Test {
protected:
    // Reads the test database once for the whole suite into the shared static database_, so every
    // Message lookup in every test points into the same object. The streamed reason is only built
    // when the assertion fails, so front() only runs on a non-empty issue list.
    static void SetUpTestSuite() {
        const dbc::ReadResult read = dbc::ReadDbc(kTxSignalDbc);
        ASSERT_TRUE(read.issues.empty()) << read.issues.front().reason;
        database_ = read.database;
    }

    // Dereferences the lookup directly, so every name passed here has to exist in the test
    // database.
    const dbc::Message& Message(const char* name) { return *database_.FindByName(name); }

    // With the default empty values every row takes its start value, as
    // NewRowsStartAtTheStartValueElseAtZeroBroughtIntoRange checks.
    void ShowMessage(const char* name, const TSignalValues& values = {}) {
        model.Show(&Message(name), values);
    }
    // Finds a signal's row by the text in its name column. A missing name records a failure but
    // returns row 0, so the test goes on instead of indexing past the table.
    int Row(const QString& signal) {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (Cell(row, TSignalPageModel::kName) == signal) return row;
        }
        ADD_FAILURE() << signal.toStdString();
        return 0;
    }
    QString Cell(int row, int column) {
        return model.data(model.index(row, column), Qt::DisplayRole).toString();
    }
    // Types text into the value cell as an editor would. The bool says whether the model took it;
    // a refused text leaves the cell as it was and emits Refused.
    bool Type(const QString& signal, const QString& text) {
        return model.setData(model.index(Row(signal), TSignalPageModel::kValue), text,
                             Qt::EditRole);
    }
    // Encodes the current rows and fails the test with the model's reason if encoding is refused.
    // The vector is returned even then, so a following comparison fails too.
    std::vector<uint8_t> Frame() {
        std::vector<uint8_t> data;
        QString why;
        EXPECT_TRUE(model.Encode(&data, &why)) << why.toStdString();
        return data;
    }

    // Shared by every test of the suite and filled once in SetUpTestSuite, while each test gets
    // its own fresh model.
    static dbc::Database database_;
    TSignalPageModel model;
};

dbc::Database SignalPageModelTest::database_;

// One encode case: the message shown, the texts typed into its rows in order, and the whole frame
// expected afterwards.
struct EncodeCase {
    const char* label;
    const char* message;
    TSignalValues typed;
    std::vector<uint8_t> frame;
};

// Prints only the label, so a failing parameter is reported by name rather than dumped byte by
// byte.
void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.label; }

class SignalPageEncodeTest : public SignalPageModelTest,
                             public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(SignalPageEncodeTest, TypedPhysicalValuesGiveTheFrameBitExactly) {
    const EncodeCase& c = GetParam();
    ShowMessage(c.message);
    // Texts are typed in the listed order, and multiplexed cases depend on it: in
    // MultiplexedSecond, Current is typed before Mode 2 takes its row out of the frame.
    for (const auto& [signal, text] : c.typed) {
        EXPECT_TRUE(Type(signal, text)) << signal.toStdString() << " = " << text.toStdString();
    }
    EXPECT_EQ(Frame(), c.frame);
}

// Float and Double follow IEEE 754, little-endian: 1.5 is 0x3FC00000, giving bytes 00 00 C0 3F,
// and -2.5 is 0xC004000000000000, ending in 04 C0. In the edges case Speed 2000 gives raw 4000 =
// 0xFA0, shifted up four bits into bytes 00 FA. Trim -8 is 0x8 in byte 4's high nibble, and Raw8
// 255 fills byte 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignalPageEncodeTest,
    ::testing::Values(
        // Speed 100.5 -> raw 201 (0x0C9) at bits 4-15. Temp -20 -> raw -40 = 0xFD8, from byte 2's
        // bit 7 down into byte 3's high nibble. Gear "D" = 3 and Trim -3 = 0xD share byte 4.
        EncodeCase{"IntelAndMotorolaAcrossBytesSignedAndValueText",
                   "Drive",
                   {{"Speed", "100.5"}, {"Temp", "-20"}, {"Gear", "D"}, {"Trim", "-3"}},
                   {0x90, 0x0C, 0xFD, 0x80, 0xD3, 0x00, 0x00, 0x00}},
        // The largest raw values each signal's width and range allow.
        EncodeCase{"EdgesOfWidthAndRange",
                   "Drive",
                   {{"Speed", "2000"}, {"Temp", "-10.25"}, {"Trim", "-8"}, {"Raw8", "255"}},
                   {0x00, 0xFA, 0xFF, 0xF0, 0x80, 0x00, 0xFF, 0x00}},
        EncodeCase{"Float", "Floats", {{"F", "1.5"}}, {0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0}},
        EncodeCase{
            "Double", "Doubles", {{"D", "-2.5"}}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}},
        // Mode 1 selects Current: 12.34 A -> raw 1234 = 0x04D2.
        EncodeCase{"MultiplexedFirst",
                   "Modes",
                   {{"Mode", "1"}, {"Current", "12.34"}, {"Counter", "7"}},
                   {0x01, 0xD2, 0x04, 0x07}},
        // Mode 2 selects Voltage: -1.5 V -> raw -15 = 0xFFF1; Current's value stays out.
        EncodeCase{"MultiplexedSecond",
                   "Modes",
                   {{"Current", "12.34"}, {"Mode", "2"}, {"Voltage", "-1.5"}},
                   {0x02, 0xF1, 0xFF, 0x00}}),
    [](const auto& info) { return std::string(info.param.label); });

// One refusal case: the Drive signal typed into, the text typed, and the reason the model has to
// give.
struct RefusalCase {
    const char* signal;
    const char* typed;
    const char* reason;  // a part of it
};

class SignalPageRefusalTest : public SignalPageModelTest,
                              public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SignalPageRefusalTest, AValueThatDoesNotFitIsRefusedWithTheReasonAndChangesNothing) {
    const RefusalCase& c = GetParam();
    ShowMessage("Drive");
    const int row = Row(c.signal);
    // The value cell and the frame are captured before typing, so the test can show that a refusal
    // changes neither.
    const QString before = Cell(row, TSignalPageModel::kValue);
    const std::vector<uint8_t> frame = Frame();
    QStringList said;
    // Collects every Refused emission, because exactly one is expected for each refused text.
    QObject::connect(&model, &TSignalPageModel::Refused,
                     [&](int, const QString& reason) { said << reason; });

    EXPECT_FALSE(Type(c.signal, c.typed));
    EXPECT_EQ(Cell(row, TSignalPageModel::kValue), before);
    EXPECT_EQ(Frame(), frame) << "nothing is cut into the frame";
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(c.reason)) << said[0].toStdString();
    // The refusal reason is also what the value cell shows as its tool tip.
    EXPECT_EQ(model.data(model.index(row, TSignalPageModel::kValue), Qt::ToolTipRole).toString(),
              said[0]);

    // The editor refuses the same text while it is typed.
    QWidget editor;
    // The validator checks the text against the signal alone, without the model, and reports the
    // same reason through its parent widget's tool tip. Intermediate, rather than Invalid, keeps
    // the text in the editor without accepting it.
    TSignalValueValidator validator(*Message("Drive").FindSignal(c.signal), &editor);
    QString text = c.typed;
    int pos = 0;
    EXPECT_EQ(validator.validate(text, pos), QValidator::Intermediate);
    EXPECT_EQ(editor.toolTip(), said[0]);

    // The next value taken clears it.
    EXPECT_TRUE(Type(c.signal, "0"));
    // Accepting "0" clears the refusal stored for the row.
    EXPECT_TRUE(model.Refusal(row).isEmpty());
}

// Each number is one past what EdgesOfWidthAndRange accepts: Speed 2000, Trim -8…7 and Raw8 255.
// "fast" is not numeric, and "Drive" is not one of Gear's value texts.
INSTANTIATE_TEST_SUITE_P(Cases, SignalPageRefusalTest,
                         ::testing::Values(RefusalCase{"Speed", "2000.5", "outside the range"},
                                           RefusalCase{"Trim", "8", "outside the range"},
                                           RefusalCase{"Raw8", "256", "does not fit in 8 bits"},
                                           RefusalCase{"Speed", "fast", "neither a number"},
                                           RefusalCase{"Gear", "Drive", "value table"}),
                         [](const auto& info) {
                             // Speed has two cases, so the index is appended to keep the generated
                             // test names distinct.
                             return std::string(info.param.signal) + "_" +
                                    std::to_string(info.index);
                         });

// 100.3 is not a multiple of Speed's 0.5 step. 100.3 / 0.5 = 200.6 rounds to raw 201, and the cell
// then shows 100.5, the value the frame carries.
TEST_F(SignalPageModelTest, TheCellShowsWhatIsSentAfterRoundingToTheSignalsStep) {
    ShowMessage("Drive");
    ASSERT_TRUE(Type("Speed", "100.3"));
    EXPECT_EQ(Cell(Row("Speed"), TSignalPageModel::kValue), "100.5");
    EXPECT_EQ(Cell(Row("Speed"), TSignalPageModel::kRaw), "201");
    EXPECT_EQ(Cell(Row("Speed"), TSignalPageModel::kUnit), "km/h");
    EXPECT_EQ(Cell(Row("Speed"), TSignalPageModel::kRange), "0.0 … 2000.0");
}

// Gear's value texts are offered through their own role. N gives raw 2, which is checked in the
// raw column and in byte 4's low nibble, where Gear sits.
TEST_F(SignalPageModelTest, APickedValueTextStaysAndGivesItsRawValue) {
    ShowMessage("Drive");
    const int gear = Row("Gear");
    EXPECT_EQ(
        model.data(model.index(gear, TSignalPageModel::kValue), TSignalPageModel::ValueTextsRole)
            .toStringList(),
        QStringList({"P", "R", "N", "D"}));
    ASSERT_TRUE(Type("Gear", "N"));
    EXPECT_EQ(Cell(gear, TSignalPageModel::kValue), "N");
    EXPECT_EQ(Cell(gear, TSignalPageModel::kRaw), "2");
    EXPECT_EQ(Frame()[4] & 0x0F, 2);
}

// Mode is the multiplexor: 1 keeps Current and leaves Voltage out, and 2 does the reverse. Mode
// and Counter are in every frame.
TEST_F(SignalPageModelTest, TheMultiplexorsValueSaysWhichRowsAreInTheFrame) {
    ShowMessage("Modes", {{"Mode", "1"}});
    EXPECT_TRUE(model.IsActive(Row("Mode")));
    EXPECT_TRUE(model.IsActive(Row("Current")));
    EXPECT_FALSE(model.IsActive(Row("Voltage")));
    EXPECT_TRUE(model.IsActive(Row("Counter")));
    ASSERT_TRUE(Type("Mode", "2"));
    EXPECT_FALSE(model.IsActive(Row("Current")));
    EXPECT_TRUE(model.IsActive(Row("Voltage")));
    // A value refused in a row the frame leaves out does not stop the frame.
    ShowMessage("Modes", {{"Mode", "1"}, {"Voltage", "900"}});
    // Voltage 900 is stored and refused, yet with Mode 1 its row is left out, so Encode still
    // succeeds and byte 0 holds the mode.
    EXPECT_FALSE(model.Refusal(Row("Voltage")).isEmpty());
    EXPECT_EQ(Frame()[0], 1);
}

// A starts at its start value of 10. B has none, and zero lies outside its range, so it is brought
// into range as 25.0, which encodes as raw 50.
TEST_F(SignalPageModelTest, NewRowsStartAtTheStartValueElseAtZeroBroughtIntoRange) {
    ShowMessage("Starts");
    EXPECT_EQ(Cell(Row("A"), TSignalPageModel::kValue), "10");
    EXPECT_EQ(Cell(Row("B"), TSignalPageModel::kValue), "25.0");
    EXPECT_EQ(Frame(), std::vector<uint8_t>({10, 50}));
}

// A stored value is shown even when refused. Trim 9 is out of range, so the row carries a refusal
// and Encode fails with a reason prefixed by the signal name.
TEST_F(SignalPageModelTest, StoredValuesComeBackAndAStoredValueNowRefusedSaysSoAndBlocksSending) {
    ShowMessage("Drive", {{"Speed", "12.5"}, {"Trim", "9"}});
    EXPECT_EQ(Cell(Row("Speed"), TSignalPageModel::kValue), "12.5");
    EXPECT_EQ(Cell(Row("Trim"), TSignalPageModel::kValue), "9");
    EXPECT_FALSE(model.Refusal(Row("Trim")).isEmpty());
    std::vector<uint8_t> data;
    QString why;
    EXPECT_FALSE(model.Encode(&data, &why));
    EXPECT_TRUE(why.startsWith("Trim: ")) << why.toStdString();
}

// With no message there are no rows to edit or encode, but Values still returns exactly what was
// stored.
TEST_F(SignalPageModelTest, WithoutItsMessageThePageKeepsTheStoredValuesAndEncodesNothing) {
    const TSignalValues stored = {{"Speed", "12.5"}, {"Gear", "D"}};
    model.Show(nullptr, stored);
    EXPECT_EQ(model.Values(), stored);
    EXPECT_FALSE(model.flags(model.index(0, TSignalPageModel::kValue)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, TSignalPageModel::kValue), "1", Qt::EditRole));
    std::vector<uint8_t> data;
    QString why;
    EXPECT_FALSE(model.Encode(&data, &why));
    EXPECT_FALSE(why.isEmpty());
}

// Drive's bytes: Speed 0-1, Temp 2-3, Gear and Trim 4, Raw8 6. With Raw8 a CRC over the others
// and Gear a counter, the frame shown is the coming send's, the counter moves on only with a
// frame sent, and the CRC follows the counter.
TEST_F(SignalPageModelTest, GeneratorsGiveTheComingSendAndMoveOnOnlyWhenTheFrameWasSent) {
    // Gear gets no value here because its generator supplies it. Byte 4 holds Trim -3 (0xD) in its
    // high nibble and Gear in its low one.
    ShowMessage("Drive", {{"Speed", "100.5"}, {"Temp", "-20"}, {"Trim", "-3"}});
    QString why;
    // SetGenerator completes the parameters it keeps, adding step=1 for the counter and start and
    // xor for crc8, as the Generators check shows.
    ASSERT_TRUE(model.SetGenerator(Row("Gear"), "counter", "min=0;max=2", &why))
        << why.toStdString();
    ASSERT_TRUE(model.SetGenerator(Row("Raw8"), "checksum", "algo=crc8", &why))
        << why.toStdString();
    EXPECT_EQ(Cell(Row("Gear"), TSignalPageModel::kGenerator), "计数器 step=1;min=0;max=2");
    EXPECT_EQ(model.Generators(),
              (TSignalGenerators{{"Gear", "counter", "step=1;min=0;max=2"},
                                 {"Raw8", "checksum", "algo=crc8;start=0xFF;xor=0xFF"}}));
    // The CRC is taken over the frame without byte 6, the byte Raw8 itself occupies.
    const auto crcOver = [](std::vector<uint8_t> frame) {
        frame.erase(frame.begin() + 6);
        return korvex::tx::Crc8J1850(frame);
    };
    const std::vector<uint8_t> first = Frame();
    // Encoding twice gives the same frame; the counter only moves on through Sent.
    EXPECT_EQ(Frame(), first) << "showing the frame moves nothing on";
    // 0xD0 is Trim's 0xD in the high nibble and the counter's first value, 0, in the low one.
    EXPECT_EQ(first[4], 0xD0);
    EXPECT_EQ(first[6], crcOver(first));
    EXPECT_TRUE(model.LastSent().empty());
    std::vector<int> gears;
    for (int send = 0; send < 4; ++send) {
        const std::vector<uint8_t> frame = Frame();
        EXPECT_EQ(frame[6], crcOver(frame)) << send;
        gears.push_back(frame[4] & 0x0F);
        // Sent as the sending thread sends it: a copy of the frame moves on and comes back.
        TSignalFrame sent = model.Frame();
        std::vector<uint8_t> data;
        std::vector<bool> active;
        QString unsent;
        ASSERT_TRUE(sent.Build(&data, &active, &unsent)) << unsent.toStdString();
        sent.Advance(active);
        model.Sent(sent, data);
        EXPECT_EQ(model.LastSent(), frame);
    }
    // With max=2 the counter wraps: 0, 1, 2, then 0 again on the fourth send.
    EXPECT_EQ(gears, (std::vector<int>{0, 1, 2, 0}));

    // What the signal cannot take is refused and leaves the generator as it was.
    EXPECT_FALSE(model.SetGenerator(Row("Gear"), "counter", "max=16", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(model.Generators().size(), 2);
    // Switching to fixed removes Gear's generator rather than storing a fixed entry.
    ASSERT_TRUE(model.SetGenerator(Row("Gear"), "fixed", "", &why));
    EXPECT_EQ(model.Generators().size(), 1) << "a fixed signal keeps no generator";
    EXPECT_EQ(Cell(Row("Gear"), TSignalPageModel::kGenerator), "固定");
}

// A stored generator the database's signal now refuses stays, says so and blocks sending, as a
// refused stored value does; without the message it is kept as stored.
TEST_F(SignalPageModelTest, AStoredGeneratorNowRefusedSaysSoAndIsKeptWithoutTheMessage) {
    // max=99 is more than Gear's four bits can hold.
    const TSignalGenerators stored{{"Gear", "counter", "step=1;min=0;max=99"}};
    ShowMessage("Drive");
    // The page is shown again with its current values and the stored generators, so the refused
    // counter is checked against the message.
    model.Show(&Message("Drive"), model.Values(), nullptr, stored);
    std::vector<uint8_t> data;
    QString why;
    // Encoding is blocked, and the reason names the signal first, just as for a refused stored
    // value.
    EXPECT_FALSE(model.Encode(&data, &why));
    EXPECT_TRUE(why.startsWith("Gear: ")) << why.toStdString();
    EXPECT_EQ(model.Generators(), stored);
    // Without a message nothing is checked, and the stored generators come back unchanged.
    model.Show(nullptr, {}, nullptr, stored);
    EXPECT_EQ(model.Generators(), stored);
}

}  // namespace
