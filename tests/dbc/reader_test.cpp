/*
 * Runs ReadDbc over DBC texts and checks both parts of its ReadResult: the Database it builds, and
 * the ordered list of issues, each a line number with a reason. Most tests call the Read wrapper
 * and compare issues through the text Issues builds, so a mismatch prints every issue at once. Two
 * parameterized suites work through tables of cases: one for code pages, where every text must
 * come out in UTF-8, and one for files whose issue list must match exactly. The last tests pass
 * the parsed messages to the codec's DecodeMessage and read files from disk through ReadDbcFile.
 */
#include "reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "codec.h"

namespace korvex::dbc {
namespace {

// A file as the common editor writes it, with one of everything the reader takes.
constexpr std::string_view kFull = R"(VERSION "1.2"


NS_ :
	NS_DESC_
	CM_
	BA_DEF_
	BA_
	VAL_
	BA_DEF_DEF_
	SIG_VALTYPE_
	SG_MUL_VAL_
	BO_TX_BU_

BS_:

BU_: Engine Gateway Dash

VAL_TABLE_ GearTable 0 "Park" 1 "Reverse" 2 "Neutral" 3 "Drive" ;


BO_ 256 EngineData: 8 Engine
 SG_ Speed : 7|16@0+ (0.125,0) [0|8031.875] "rpm" Gateway,Dash
 SG_ Temperature : 16|8@1- (1,-40) [-40|215] "degC" Dash
 SG_ Gear : 24|2@1+ (1,0) [0|3] "" Dash
 SG_ Ratio : 32|32@1- (1,0) [0|0] "" Vector__XXX

BO_ 2147484160 Diagnostics: 8 Gateway
 SG_ Mode M : 0|8@1+ (1,0) [0|0] "" Dash
 SG_ Page m1M : 8|8@1+ (1,0) [0|0] "" Dash
 SG_ Counter m0 : 8|8@1+ (1,0) [0|255] "" Dash
 SG_ Deep m3 : 16|16@1+ (0.01,0) [0|0] "V" Dash
 SG_ Level : 63|64@0- (1,0) [0|0] "" Dash

BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX
 SG_ Orphan : 0|8@1+ (1,0) [0|0] "" Vector__XXX

BO_TX_BU_ 256 : Engine,Gateway;

EV_ Ignition: 0 [0|1] "" 0 1 DUMMY_NODE_VECTOR0 Vector__XXX;

ENVVAR_DATA_ Ignition: 4;

SIG_GROUP_ 256 Group 1 : Speed Temperature;

CM_ "The network.";
CM_ BU_ Engine "Engine controller";
CM_ BO_ 256 "Sent every 10 ms.";
CM_ SG_ 256 Speed "Crankshaft speed";
CM_ EV_ Ignition "Key position";
BA_DEF_ "BusType" STRING ;
BA_DEF_ BO_ "GenMsgCycleTime" INT 0 65535;
BA_DEF_ BO_ "VFrameFormat" ENUM "StandardCAN","ExtendedCAN","reserved","J1939PG";
BA_DEF_ SG_ "GenSigStartValue" FLOAT -1e9 1e9;
BA_DEF_ BU_ "NodeAddress" HEX 0 255;
BA_DEF_ EV_ "Unused" INT 0 1;
BA_DEF_DEF_ "BusType" "";
BA_DEF_DEF_ "GenMsgCycleTime" 0;
BA_DEF_DEF_ "VFrameFormat" "StandardCAN";
BA_DEF_DEF_ "GenSigStartValue" 0;
BA_DEF_DEF_ "NodeAddress" 0;
BA_ "BusType" "CAN";
BA_ "NodeAddress" BU_ Engine 17;
BA_ "GenMsgCycleTime" BO_ 256 10;
BA_ "VFrameFormat" BO_ 2147484160 1;
BA_ "GenSigStartValue" SG_ 256 Temperature 40;
VAL_ 256 Gear 0 "Park" 1 "Reverse" 2 "Neutral" 3 "Drive" ;
VAL_ 2147484160 Mode 0 "Counter" 1 "Paged" ;
VAL_ Ignition 0 "Off" 1 "On" ;
SIG_VALTYPE_ 256 Ratio : 1;
SG_MUL_VAL_ 2147484160 Deep Page 3-3, 5-7;
SG_MUL_VAL_ 2147484160 Page Mode 1-1;
SG_MUL_VAL_ 2147484160 Counter Mode 0-0;
)";

// Lets tests omit the options. A default ReadOptions names no code page, and the encoding cases
// show that the reader then chooses one itself.
ReadResult Read(std::string_view text, const ReadOptions& options = {}) {
    return ReadDbc(text, options);
}

// Writes one "line: reason" row per issue, in reader order. Whole expected strings such as
// kFullIssues can then be compared, and a failing test prints the full list. A result with no
// issues gives the empty string.
std::string Issues(const ReadResult& result) {
    std::string text;
    for (const ReadIssue& issue : result.issues) {
        text += std::to_string(issue.line) + ": " + issue.reason + "\n";
    }
    return text;
}

// Puts a carriage return before every line feed, including those inside quoted texts, so "a\nb"
// becomes "a\r\nb". Carriage returns already present are left alone.
std::string WithCrLf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The one word on the full file: Level does not fit its message (kept all the same).
constexpr const char* kFullIssues =
    "33: signal 'Level' at 63|64 lies outside its message of 8 bytes\n";

// kFull is pure ASCII, so no code page is reported and the encoding stays empty. The only issue is
// the one for Level.
TEST(DbcReaderTest, ReadsEverySectionItKnows) {
    const ReadResult result = Read(kFull);
    EXPECT_EQ(Issues(result), kFullIssues);
    EXPECT_EQ(result.encoding, "");
    const Database& db = result.database;
    EXPECT_EQ(db.version, "1.2");
    EXPECT_EQ(db.comment, "The network.");
    ASSERT_EQ(db.nodes.size(), 3u);
    EXPECT_EQ(db.nodes[0].name, "Engine");
    EXPECT_EQ(db.nodes[0].comment, "Engine controller");
    // NodeAddress has a HEX definition, and its value comes back as the integer 17, not as text.
    ASSERT_EQ(db.nodes[0].attributes.size(), 1u);
    EXPECT_EQ(db.nodes[0].attributes[0].value, AttributeValue(int64_t{17}));
    ASSERT_EQ(db.valueTables.size(), 1u);
    EXPECT_EQ(db.valueTables[0].name, "GearTable");
    EXPECT_EQ(db.valueTables[0].entries.size(), 4u);
    // Only the BusType BA_ names no object. The other BA_ lines land on nodes, messages and
    // signals, so the database-level list holds one entry.
    ASSERT_EQ(db.attributes.size(), 1u);
    EXPECT_EQ(db.attributes[0].value, AttributeValue(std::string("CAN")));
    // All six BA_DEF_ lines are kept, including the EV_ one, although no environment-variable
    // value is ever set.
    EXPECT_EQ(db.attributeDefinitions.size(), 6u);

    // The editors' pseudo-message for signals without a message is left out.
    ASSERT_EQ(db.messages().size(), 2u);
    // 256 has bit 31 clear, so it is a standard identifier and is looked up with extended set to
    // false.
    const Message* engine = db.Find(256, false);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->name, "EngineData");
    EXPECT_EQ(engine->size, 8u);
    EXPECT_EQ(engine->transmitter, "Engine");
    // transmitter is the node named on the BO_ line. transmitters is the list from BO_TX_BU_ 256.
    EXPECT_EQ(engine->transmitters, (std::vector<std::string>{"Engine", "Gateway"}));
    EXPECT_EQ(engine->comment, "Sent every 10 ms.");
    // Both fields are filled from attributes: 10 comes from the BA_ on 256, and StandardCAN is the
    // VFrameFormat default, because 256 has no VFrameFormat BA_ of its own.
    EXPECT_EQ(engine->cycleTimeMs, 10);
    EXPECT_EQ(engine->frameFormat, "StandardCAN");
    ASSERT_EQ(engine->signalList.size(), 4u);

    const Signal& speed = engine->signalList[0];
    EXPECT_EQ(speed.name, "Speed");
    EXPECT_EQ(speed.startBit, 7u);
    EXPECT_EQ(speed.length, 16u);
    // @0 means Motorola and @1 Intel; + means unsigned and - signed.
    EXPECT_EQ(speed.byteOrder, ByteOrder::kMotorola);
    EXPECT_FALSE(speed.isSigned);
    EXPECT_EQ(speed.factor, 0.125);
    EXPECT_EQ(speed.maximum, 8031.875);
    EXPECT_EQ(speed.unit, "rpm");
    EXPECT_EQ(speed.receivers, (std::vector<std::string>{"Gateway", "Dash"}));
    EXPECT_EQ(speed.comment, "Crankshaft speed");
    // Speed has no GenSigStartValue BA_, so it takes the BA_DEF_DEF_ default of 0. Temperature's
    // own BA_ gives it 40.
    EXPECT_EQ(speed.startValue, 0.0);

    const Signal& temperature = engine->signalList[1];
    EXPECT_EQ(temperature.byteOrder, ByteOrder::kIntel);
    EXPECT_TRUE(temperature.isSigned);
    EXPECT_EQ(temperature.offset, -40);
    EXPECT_EQ(temperature.minimum, -40);
    EXPECT_EQ(temperature.startValue, 40.0);
    EXPECT_EQ(engine->signalList[2].values.size(), 4u);
    EXPECT_EQ(engine->signalList[2].values[3].text, "Drive");
    // SIG_VALTYPE_ 256 Ratio : 1 makes this 32-bit signal a float. Its only receiver, Vector__XXX,
    // is read as no receiver at all.
    EXPECT_EQ(engine->signalList[3].valueType, ValueType::kFloat);
    EXPECT_TRUE(engine->signalList[3].receivers.empty());

    // 2147484160 is 0x80000200. Bit 31 marks the identifier as extended, and the remaining 0x200
    // is the identifier itself, so a standard lookup of 0x200 finds nothing.
    const Message* diagnostics = db.Find(0x200, true);
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(db.Find(0x200, false), nullptr);
    // The BA_ value 1 selects the second label, ExtendedCAN. No GenMsgCycleTime BA_ names this
    // message, so its cycle time is the default of 0.
    EXPECT_EQ(diagnostics->frameFormat, "ExtendedCAN");
    EXPECT_EQ(diagnostics->cycleTimeMs, 0);
    // multiplexorIndex is the position in signalList of the signal that switches this one, or -1
    // for none. Mode (M) is the top switch. Page (m1M) is switched by Mode and is itself a switch.
    // Counter (m0) hangs on Mode. Deep (m3) hangs on Page through its SG_MUL_VAL_ line, whose
    // ranges 3-3 and 5-7 become its two multiplexValues.
    const auto& mux = diagnostics->signalList;
    ASSERT_EQ(mux.size(), 5u);
    EXPECT_TRUE(mux[0].isMultiplexor);
    EXPECT_EQ(mux[0].multiplexorIndex, -1);
    EXPECT_TRUE(mux[1].isMultiplexor);
    EXPECT_EQ(mux[1].multiplexorIndex, 0);
    EXPECT_EQ(mux[2].multiplexorIndex, 0);
    ASSERT_EQ(mux[3].multiplexorIndex, 1);
    ASSERT_EQ(mux[3].multiplexValues.size(), 2u);
    EXPECT_EQ(mux[3].multiplexValues[1].from, 5u);
    EXPECT_EQ(mux[3].multiplexValues[1].to, 7u);
    // Level carries no mark, so it has no switch. It keeps all 64 bits even though it lies outside
    // its message.
    EXPECT_EQ(mux[4].multiplexorIndex, -1);
    EXPECT_EQ(mux[4].length, 64u);
}

// The same statements with CRLF endings must give no issues and the same texts. The line feed
// inside the quoted comment must come back without its carriage return.
TEST(DbcReaderTest, CrLfFileReadsAsTheLfOne) {
    const ReadResult lf =
        Read("BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n\nCM_ SG_ 1 S \"two\nlines\";\n");
    const ReadResult crlf = Read(WithCrLf(
        "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n\nCM_ SG_ 1 S \"two\nlines\";\n"));
    EXPECT_TRUE(crlf.issues.empty()) << Issues(crlf);
    ASSERT_EQ(crlf.database.messages().size(), 1u);
    const Signal& signal = crlf.database.messages()[0].signalList.at(0);
    // Receivers come back without a trailing carriage return: "X", not "X\r".
    EXPECT_EQ(signal.receivers, std::vector<std::string>{"X"});
    EXPECT_EQ(signal.comment, "two\nlines");
    EXPECT_EQ(signal.comment, lf.database.messages()[0].signalList.at(0).comment);

    const ReadResult full = Read(WithCrLf(kFull));
    EXPECT_EQ(Issues(full), kFullIssues);
    EXPECT_EQ(full.database.messages().size(), 2u);
    EXPECT_EQ(full.database.messages()[1].signalList.size(), 5u);
}

// Statements whose keywords the reader does not keep are skipped without an issue. The
// NEW_SECTION_ statement spans two lines and holds a semicolon inside quotes, yet the BO_ that
// follows still starts a message.
TEST(DbcReaderTest, SkipsSectionsItDoesNotKnow) {
    const ReadResult result = Read(R"(BO_ 1 First: 8 X
 SG_ A : 0|8@1+ (1,0) [0|0] "" X
NEW_SECTION_ 1 "text; with a semicolon"
  spread over lines ;
BA_DEF_REL_ BU_SG_REL_ "Relation" INT 0 10;
CAT_DEF_ 1 Category 0;
FILTER 0 Something;
FUTURE_THING_
BO_ 2 Second: 8 X
 SG_ B : 0|8@1+ (1,0) [0|0] "" X
)");
    EXPECT_TRUE(result.issues.empty()) << Issues(result);
    ASSERT_EQ(result.database.messages().size(), 2u);
    // Finding B shows that the skipped statements did not swallow the second BO_.
    EXPECT_EQ(result.database.messages()[1].signalList.at(0).name, "B");
}

// Names of nodes, messages, signals and attributes that begin with digits are read as names, not
// numbers, in every statement that refers to them.
TEST(DbcReaderTest, NamesMayStartWithDigits) {
    const ReadResult result = Read(R"(BU_: 2ndNode 3rd_Node
BO_ 100 1stMessage: 8 2ndNode
 SG_ 4thSignal : 0|8@1+ (1,0) [0|0] "" 3rd_Node
CM_ SG_ 100 4thSignal "ok";
BA_DEF_ BU_ "9Attribute" INT 0 9;
BA_ "9Attribute" BU_ 2ndNode 5;
)");
    EXPECT_TRUE(result.issues.empty()) << Issues(result);
    const Message* message = result.database.Find(100, false);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->name, "1stMessage");
    EXPECT_EQ(message->transmitter, "2ndNode");
    ASSERT_NE(message->FindSignal("4thSignal"), nullptr);
    EXPECT_EQ(message->FindSignal("4thSignal")->comment, "ok");
    EXPECT_EQ(result.database.nodes.at(0).attributes.at(0).name, "9Attribute");
}

// A quoted text runs to its closing quote across lines, so the semicolon and the BO_ inside the
// comment belong to the text. An ENUM list, VAL_ pairs and a BA_DEF_DEF_ value may also continue
// onto later lines.
TEST(DbcReaderTest, StatementsOverSeveralLines) {
    const ReadResult result = Read(R"(BO_ 1 M: 8 X
 SG_ S : 0|8@1+ (1,0) [0|0] "" X
CM_ SG_ 1 S "First line;
second line with \"quotes\"
BO_ 2 NotAMessage: 8 X";
BA_DEF_ BO_ "GenMsgSendType" ENUM "Cyclic","NotUsed",
  "IfActive",
  "NoMsgSendType";
VAL_ 1 S
  0 "Zero"
  1 "One" ;
BA_DEF_DEF_ "GenMsgSendType"
  "IfActive";
CM_ "Path C:\Projects\";
)");
    EXPECT_TRUE(result.issues.empty()) << Issues(result);
    EXPECT_EQ(result.database.messages().size(), 1u);
    const Signal& signal = result.database.messages()[0].signalList.at(0);
    // Each \" in the text becomes a plain quote, and the line breaks are kept as line feeds.
    EXPECT_EQ(signal.comment, "First line;\nsecond line with \"quotes\"\nBO_ 2 NotAMessage: 8 X");
    EXPECT_EQ(signal.values.size(), 2u);
    const AttributeDefinition* sendType =
        result.database.FindDefinition("GenMsgSendType", AttributeObject::kMessage);
    ASSERT_NE(sendType, nullptr);
    EXPECT_EQ(sendType->enumValues.size(), 4u);
    EXPECT_EQ(sendType->defaultValue, AttributeValue(std::string("IfActive")));
    // A backslash just before the closing quote stays a backslash, and that quote still ends the
    // text, so the path keeps its trailing backslash.
    EXPECT_EQ(result.database.comment, "Path C:\\Projects\\");
}

// With no semicolon, a statement ends where the next line begins a known keyword. Here the CM_
// stops at VAL_ and the VAL_ stops at BO_, and neither raises an issue.
TEST(DbcReaderTest, MissingSemicolonEndsAtTheNextStatement) {
    const ReadResult result = Read(R"(BO_ 1 M: 8 X
 SG_ S : 0|8@1+ (1,0) [0|0] "" X
CM_ SG_ 1 S "no semicolon"
VAL_ 1 S 0 "Zero"
BO_ 2 N: 8 X
)");
    EXPECT_TRUE(result.issues.empty()) << Issues(result);
    ASSERT_EQ(result.database.messages().size(), 2u);
    EXPECT_EQ(result.database.messages()[0].signalList.at(0).comment, "no semicolon");
    EXPECT_EQ(result.database.messages()[0].signalList.at(0).values.size(), 1u);
}

// "车速" in GBK, "°C" and "é" in Windows-1252.
constexpr std::string_view kGbkComment = "CM_ SG_ 1 S \"\xB3\xB5\xCB\xD9\";\n";
// The literal is split after \xB0 because C is a hex digit, and \xB0C would be read as one longer
// escape.
constexpr std::string_view kCp1252Unit =
    " SG_ T : 8|8@1+ (1,0) [0|0] \"\xB0"
    "C\" X\n";
constexpr std::string_view kCp1252Comment = "CM_ SG_ 1 T \"Temp\xE9rature du moteur\";\n";

// Describes one code-page case. The text follows a fixed head that defines message 1 with signal
// S. asked goes into ReadOptions, and read is what the result must report. The last three fields
// are the expected UTF-8 texts for T's unit and for the two comments, empty where the case has no
// such text.
struct EncodingCase {
    const char* name;
    std::string text;
    std::string asked;  // ReadOptions::encoding
    std::string read;   // ReadResult::encoding
    std::string unitOfT;
    std::string commentOfS;
    std::string commentOfT;
};

// GoogleTest prints a parameter through this PrintTo, so failures name the case instead of dumping
// its bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class DbcEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DbcEncodingTest, TextsEndUpInUtf8) {
    const EncodingCase& c = GetParam();
    const std::string head = "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n";
    // ReadOptions{c.asked} sets the code page to ask for. An empty name leaves the choice to the
    // reader.
    const ReadResult result = Read(head + c.text, ReadOptions{c.asked});
    EXPECT_EQ(result.encoding, c.read);
    const Message* message = result.database.Find(1, false);
    ASSERT_NE(message, nullptr) << Issues(result);
    EXPECT_EQ(message->signalList.at(0).comment, c.commentOfS);
    // Only the cases built on kCp1252Unit add the signal T, so T is checked only when a second
    // signal exists.
    if (message->signalList.size() > 1) {
        EXPECT_EQ(message->signalList[1].unit, c.unitOfT);
        EXPECT_EQ(message->signalList[1].comment, c.commentOfT);
    }
}

// Test names come from each case's name field. Plain UTF-8 reports no code page. Undeclared bytes
// that are not UTF-8 are detected as GBK or CP1252. A named code page is used even for bytes that
// are valid UTF-8, so C3 A9 becomes two characters. An unknown name falls back to detection. A
// byte the code page lacks becomes U+FFFD, written EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    CodePages, DbcEncodingTest,
    ::testing::Values(
        EncodingCase{"Utf8", "CM_ SG_ 1 S \"车速 °C\";\n", "", "", "", "车速 °C", ""},
        EncodingCase{"Gbk", std::string(kGbkComment), "", "GBK", "", "车速", ""},
        EncodingCase{"Cp1252", std::string(kCp1252Unit) + std::string(kCp1252Comment), "", "CP1252",
                     "°C", "", "Température du moteur"},
        // A file edited in two editors: only the lines that are not UTF-8 are converted.
        EncodingCase{
            "MixedUtf8AndCp1252",
            std::string(kCp1252Unit) + "CM_ SG_ 1 S \"车速\";\n" + std::string(kCp1252Comment), "",
            "CP1252", "°C", "车速", "Température du moteur"},
        EncodingCase{"AskedForGbk", std::string(kGbkComment), "GBK", "GBK", "", "车速", ""},
        // Bytes that are valid UTF-8 too are read in the code page asked for.
        EncodingCase{"AskedForCp1252", "CM_ SG_ 1 S \"\xC3\xA9\";\n", "CP1252", "CP1252", "", "Ã©",
                     ""},
        EncodingCase{"AskedForUnknown", std::string(kGbkComment), "NO-SUCH-CODE-PAGE", "GBK", "",
                     "车速", ""},
        // 0x81 is no character in Windows-1252.
        EncodingCase{"UnconvertibleByte", "CM_ SG_ 1 S \"a\x81z\";\n", "CP1252", "CP1252", "",
                     "a\xEF\xBF\xBDz", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbcEncodingTest, UnknownCodePageIsReported) {
    const ReadResult result = Read("VERSION \"1\"\n", ReadOptions{"NO-SUCH-CODE-PAGE"});
    ASSERT_EQ(result.issues.size(), 1u);
    EXPECT_EQ(result.issues[0].line, 0);
    EXPECT_NE(result.issues[0].reason.find("NO-SUCH-CODE-PAGE"), std::string::npos);
    EXPECT_EQ(result.database.version, "1");
}

// The UTF-8 byte order mark before the first statement is dropped, so VERSION is recognised and no
// issue is raised.
TEST(DbcEncodingTest, ByteOrderMarkIsDropped) {
    const ReadResult result = Read("\xEF\xBB\xBFVERSION \"2\"\n");
    EXPECT_TRUE(result.issues.empty()) << Issues(result);
    EXPECT_EQ(result.database.version, "2");
}

// Each bad line is reported with its number and why, and everything else is read.
TEST(DbcReaderTest, ReportsBadLinesAndReadsTheRest) {
    // Each bad line gives exactly one issue, and the good lines give none: the second signal B and
    // the BA_ for the undefined attribute are both accepted. Lost raises no issue of its own,
    // because it belongs to the refused duplicate message 100.
    const ReadResult result = Read(R"(VERSION ""
BO_ 100 Good: 8 X
 SG_ A : 0|8@1+ (1,0) [0|0] "" X
 SG_ ZeroLength : 8|0@1+ (1,0) [0|0] "" X
 SG_ NoOrder : 16|8 (1,0) [0|0] "" X
 SG_ A : 24|8@1+ (1,0) [0|0] "" X
 SG_ B : 24|8@1+ (1,0) [0|0] "" X
this line means nothing
BO_ 100 Again: 8 X
 SG_ Lost : 0|8@1+ (1,0) [0|0] "" X
BO_ 4294967295 TooWide: 8 X
BO_ 200 Other: 8 X
 SG_ C : 0|8@1+ (1,0) [0|0] "" X
CM_ SG_ 100 Nobody "x";
SG_ Stray : 0|8@1+ (1,0) [0|0] "" X
VAL_ 400 C 0 "x";
BA_ "Undefined" BO_ 200 1;
SIG_VALTYPE_ 200 C : 1;
CM_ BO_ 200 "never closed;
BO_ 300 Last: 8 X // spare
 SG_ D : 7|8@0+ (1,0) [0|0] "" X
)");
    // 4294967295 is 0xFFFFFFFF, above 0x1FFFFFFF, the largest value that fits in 29 bits.
    const std::vector<std::pair<int64_t, std::string>> expected = {
        {4, "a signal is 1 to 64 bits long, not 0"},
        {5, "expected '@' after the length, found '(1,0)'"},
        {6, "signal 'A' is already defined in this message"},
        {8, "not a DBC statement: 'this'"},
        {9, "a message with identifier 100 is already defined on line 2"},
        {11, "identifier 4294967295 has more than 29 bits"},
        {14, "message 'Good' has no signal 'Nobody'"},
        {15, "a signal outside a message"},
        {16, "no message with identifier 400"},
        {18, "a float signal is 32 bits long, 'C' is 8"},
        {19, "a text in quotes is not closed"},
        {20, "the text after the transmitter was left out"},
    };
    ASSERT_EQ(result.issues.size(), expected.size()) << Issues(result);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.issues[i].line, expected[i].first) << Issues(result);
        EXPECT_EQ(result.issues[i].reason, expected[i].second);
    }
    const Database& db = result.database;
    ASSERT_EQ(db.messages().size(), 3u);
    // ZeroLength and NoOrder are rejected, the second A is refused as a duplicate, and Lost
    // belonged to the refused message, which leaves A and B.
    EXPECT_EQ(db.Find(100, false)->signalList.size(), 2u);  // A and B
    EXPECT_EQ(db.Find(100, false)->name, "Good");
    // An attribute without a definition is still kept, typed as it is written.
    EXPECT_EQ(db.Find(200, false)->attributes.at(0).value, AttributeValue(int64_t{1}));
    // The unclosed quote loses the comment, so message 200 keeps an empty one.
    EXPECT_EQ(db.Find(200, false)->comment, "");
    ASSERT_NE(db.Find(300, false), nullptr);
    // The stray text after the transmitter is reported, but message 300 and its signal D are still
    // kept.
    EXPECT_EQ(db.Find(300, false)->signalList.at(0).byteOrder, ByteOrder::kMotorola);
}

// Files the reader must take without a word, and signals that lie outside their message, which
// are kept (frames longer than the file says still carry them) but reported on their line.
struct ReportCase {
    const char* name;
    std::string text;
    // issues lists the expected (line, reason) pairs in reader order. nodes and messages are the
    // counts the database must hold afterwards.
    std::vector<std::pair<int64_t, std::string>> issues;
    size_t nodes;
    size_t messages;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class DbcReportTest : public ::testing::TestWithParam<ReportCase> {};

// The count is asserted before the pairs are compared, so a missing or extra issue fails first
// with the whole list printed.
TEST_P(DbcReportTest, ReportsWhatIsWrongAndNothingElse) {
    const ReportCase& c = GetParam();
    const ReadResult result = Read(c.text);
    ASSERT_EQ(result.issues.size(), c.issues.size()) << Issues(result);
    for (size_t i = 0; i < c.issues.size(); ++i) {
        EXPECT_EQ(result.issues[i].line, c.issues[i].first);
        EXPECT_EQ(result.issues[i].reason, c.issues[i].second);
    }
    // Node names may sit on the BU_ line or on indented lines below it, separated by spaces, tabs
    // or commas, which gives 4 nodes in NodesOneALine. In NotANodeLine, "B : C" is no node line,
    // so only A counts.
    EXPECT_EQ(result.database.nodes.size(), c.nodes);
    EXPECT_EQ(result.database.messages().size(), c.messages);
}

// Bit ranges worked through. A 4-byte message holds bits 0-31: Fits, at 16|16, ends at bit 31, and
// Past, at 40|16, begins beyond it. In 8 bytes, bit 63 is the last bit, so Last fits and Far, at
// 99, does not. Motorola B 0|9 has its MSB at bit 0 of byte 0 and then takes all of byte 1, so it
// fits in two bytes, while C 15|16 needs byte 2. The placeholder messages 0x40000000 and
// 0xC0000000 are dropped, and statements that refer to them raise no issue.
INSTANTIATE_TEST_SUITE_P(
    Reports, DbcReportTest,
    ::testing::Values(
        // One node a line below BU_, as some generators write it.
        ReportCase{"NodesOneALine",
                   "VERSION \"\"\n\nBU_:\n    NEO\n    MCU\n\tGTW, EPAS\n\nBO_ 1 A: 8 NEO\n"
                   " SG_ S : 0|8@1+ (1,0) [0|0] \"\" MCU\n",
                   {},
                   4,
                   1},
        ReportCase{"NodesOnTheLineAndBelow", "BU_: NEO\n  MCU\nBO_ 1 A: 8 NEO\n", {}, 2, 1},
        ReportCase{"NoNodes", "BU_:\n\nBO_ 1 A: 8 X\n", {}, 0, 1},
        // A line that is no node list after BU_ is still reported.
        ReportCase{"NotANodeLine",
                   "BU_: A\nB : C\nBO_ 1 M: 8 X\n",
                   {{2, "not a DBC statement: 'B'"}},
                   1,
                   1},
        ReportCase{"IntelPastTheEnd",
                   "BO_ 1 Short: 4 X\n SG_ Fits : 16|16@1+ (1,0) [0|0] \"\" X\n"
                   " SG_ Past : 40|16@1+ (1,0) [0|0] \"\" X\n",
                   {{3, "signal 'Past' at 40|16 lies outside its message of 4 bytes"}},
                   0,
                   1},
        ReportCase{"StartBitBeyondEightBytes",
                   "BO_ 2 Long: 8 X\n SG_ Far : 99|4@1+ (1,0) [0|0] \"\" X\n"
                   " SG_ Last : 63|1@1+ (1,0) [0|0] \"\" X\n",
                   {{2, "signal 'Far' at 99|4 lies outside its message of 8 bytes"}},
                   0,
                   1},
        // Motorola: 7|16 covers bytes 0-1, 0|16 bytes 0-1 too (its MSB is bit 0 of byte 0),
        // 15|16 bytes 1-2.
        ReportCase{"MotorolaPastTheEnd",
                   "BO_ 3 Two: 2 X\n SG_ A : 7|16@0+ (1,0) [0|0] \"\" X\n"
                   " SG_ B : 0|9@0+ (1,0) [0|0] \"\" X\n"
                   " SG_ C : 15|16@0+ (1,0) [0|0] \"\" X\n",
                   {{4, "signal 'C' at 15|16 lies outside its message of 2 bytes"}},
                   0,
                   1},
        ReportCase{"EmptyMessage",
                   "BO_ 4 Empty: 0 X\n SG_ S : 0|1@1+ (1,0) [0|0] \"\" X\n",
                   {{2, "signal 'S' at 0|1 lies outside its message of 0 bytes"}},
                   0,
                   1},
        // The editors' placeholders for signals of no message, with bit 31 set or not.
        ReportCase{"PlaceholderMessages",
                   "BO_ 1073741824 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n"
                   " SG_ Orphan : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
                   "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n"
                   " SG_ Other : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
                   "CM_ SG_ 1073741824 Orphan \"x\";\n"
                   "BA_DEF_ SG_ \"GenSigStartValue\" INT 0 100;\n"
                   "BA_ \"GenSigStartValue\" SG_ 1073741824 Orphan 1;\n"
                   "VAL_ 1073741824 Orphan 0 \"Off\" ;\n",
                   {},
                   0,
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// 256 and 2147483904 (0x80000100) are both identifier 256, one standard and one extended, and each
// gets its own comment. 4096 is above 0x7FF, so it is extended even without bit 31. Its
// VFrameFormat attribute would make 257 extended, but an extended 257 (Taken, 0x80000101) already
// exists, so the BO_ 257 line is reported and 257 stays standard.
TEST(DbcReaderTest, StandardAndExtendedFramesWithTheSameNumberStayApart) {
    const ReadResult result = Read(R"(BO_ 256 Standard: 8 X
 SG_ S : 0|8@1+ (1,0) [0|0] "" X
BO_ 2147483904 Extended: 8 X
 SG_ E : 0|8@1+ (1,0) [0|0] "" X
BO_ 4096 NoMarkButTooWide: 8 X
BO_ 257 SaysExtended: 8 X
BO_ 2147483905 Taken: 8 X
BA_DEF_ BO_ "VFrameFormat" ENUM "StandardCAN","ExtendedCAN";
BA_ "VFrameFormat" BO_ 257 1;
CM_ BO_ 256 "standard";
CM_ BO_ 2147483904 "extended";
CM_ BO_ 4096 "wide";
)");
    ASSERT_EQ(result.issues.size(), 1u) << Issues(result);
    // 257 says it is extended, and an extended 257 exists already.
    EXPECT_EQ(result.issues[0].line, 6);
    const Database& db = result.database;
    ASSERT_NE(db.Find(256, false), nullptr);
    ASSERT_NE(db.Find(256, true), nullptr);
    EXPECT_EQ(db.Find(256, false)->name, "Standard");
    EXPECT_EQ(db.Find(256, false)->comment, "standard");
    EXPECT_EQ(db.Find(256, true)->name, "Extended");
    EXPECT_EQ(db.Find(256, true)->comment, "extended");
    // Beyond 11 bits an identifier can only be extended.
    ASSERT_NE(db.Find(4096, true), nullptr);
    EXPECT_EQ(db.Find(4096, true)->comment, "wide");
    EXPECT_EQ(db.Find(257, true)->name, "Taken");
    EXPECT_EQ(db.Find(257, false)->name, "SaysExtended");
}

// Each value follows its definition's type. The BA_DEF_DEF_ text "100" becomes the INT default, so
// cycleTimeMs is 100. 12 given for a STRING is kept as the text "12". An ENUM value indexes its
// labels: 1 is OnChange, and 2 lies past the two labels. "often" is refused for an INT, so the
// default of 100 stays.
TEST(DbcReaderTest, AttributeValuesTakeTheirDefinitionsType) {
    const ReadResult result = Read(R"(BO_ 1 M: 8 X
BA_DEF_ BO_ "GenMsgCycleTime" INT 0 65535;
BA_DEF_ BO_ "Ratio" FLOAT 0 1;
BA_DEF_ BO_ "Name" STRING;
BA_DEF_ BO_ "SendType" ENUM "Cyclic","OnChange";
BA_DEF_DEF_ "GenMsgCycleTime" "100";
BA_ "Ratio" BO_ 1 0.25;
BA_ "Name" BO_ 1 12;
BA_ "SendType" BO_ 1 1;
BA_ "SendType" BO_ 1 2;
BA_ "GenMsgCycleTime" BO_ 1 "often";
)");
    ASSERT_EQ(result.issues.size(), 2u) << Issues(result);
    EXPECT_EQ(result.issues[0].line, 10);
    EXPECT_EQ(result.issues[0].reason, "value 2 of 'SendType' is not one of its 2 labels");
    EXPECT_EQ(result.issues[1].line, 11);
    EXPECT_EQ(result.issues[1].reason, "expected a number, found 'often'");
    const Message& message = result.database.messages().at(0);
    EXPECT_EQ(message.cycleTimeMs, 100);
    EXPECT_EQ(FindAttribute(message.attributes, "Ratio")->value, AttributeValue(0.25));
    EXPECT_EQ(FindAttribute(message.attributes, "Name")->value, AttributeValue(std::string("12")));
    EXPECT_EQ(FindAttribute(message.attributes, "SendType")->value,
              AttributeValue(std::string("OnChange")));
}

// VFrameFormat 3 on 291 selects J1939PG, which still makes 291 extended. 292 gets only the
// ExtendedCAN default, which sets its frameFormat but leaves its identifier standard.
TEST(DbcReaderTest, FrameFormatAttributeMakesAMessageExtended) {
    const ReadResult result = Read(R"(BO_ 291 J1939: 8 X
BA_DEF_ BO_ "VFrameFormat" ENUM "StandardCAN","ExtendedCAN","reserved","J1939PG";
BA_DEF_DEF_ "VFrameFormat" "ExtendedCAN";
BA_ "VFrameFormat" BO_ 291 3;
BO_ 292 ByDefault: 8 X
)");
    EXPECT_TRUE(result.issues.empty()) << Issues(result);
    ASSERT_NE(result.database.Find(291, true), nullptr);
    EXPECT_EQ(result.database.Find(291, true)->frameFormat, "J1939PG");
    // A default alone does not overrule the identifier.
    ASSERT_NE(result.database.Find(292, false), nullptr);
    EXPECT_EQ(result.database.Find(292, false)->frameFormat, "ExtendedCAN");
}

// Each fault gives one issue. Orphan is switched, but its message has no switch. C has two
// switches, A and B, to choose from, and its reason names SG_MUL_VAL_. mx is no known mark. Q
// under P would close a loop, since P was just put under Q. Nobody names no signal. The range 4-2
// ends below its start.
TEST(DbcReaderTest, MultiplexingFaultsAreReported) {
    const ReadResult result = Read(R"(BO_ 1 NoSwitch: 8 X
 SG_ Orphan m1 : 0|8@1+ (1,0) [0|0] "" X
BO_ 2 TwoSwitches: 8 X
 SG_ A M : 0|8@1+ (1,0) [0|0] "" X
 SG_ B M : 8|8@1+ (1,0) [0|0] "" X
 SG_ C m1 : 16|8@1+ (1,0) [0|0] "" X
BO_ 3 Loop: 8 X
 SG_ P m1M : 0|8@1+ (1,0) [0|0] "" X
 SG_ Q m1M : 8|8@1+ (1,0) [0|0] "" X
 SG_ R mx : 8|8@1+ (1,0) [0|0] "" X
SG_MUL_VAL_ 3 P Q 1-1;
SG_MUL_VAL_ 3 Q P 1-1;
SG_MUL_VAL_ 3 Q Nobody 1-1;
SG_MUL_VAL_ 3 Q P 4-2;
)");
    const std::vector<int64_t> lines = {2, 6, 10, 12, 13, 14};
    ASSERT_EQ(result.issues.size(), lines.size()) << Issues(result);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(result.issues[i].line, lines[i]);
    EXPECT_NE(result.issues[1].reason.find("SG_MUL_VAL_"), std::string::npos);
    EXPECT_NE(result.issues[2].reason.find("unknown multiplexer mark 'mx'"), std::string::npos);
    EXPECT_NE(result.issues[3].reason.find("loop"), std::string::npos);
    // Signals left without a switch are read as plain signals.
    const Database& db = result.database;
    EXPECT_EQ(db.Find(1, false)->signalList.at(0).multiplexorIndex, -1);
    EXPECT_EQ(db.Find(2, false)->signalList.at(2).multiplexorIndex, -1);
    const Message* loop = db.Find(3, false);
    // Only the first SG_MUL_VAL_ is kept, putting P under Q. The refused lines leave Q without a
    // switch, so P points at index 1 and Q at -1.
    EXPECT_EQ(loop->signalList.at(0).multiplexorIndex, 1);
    EXPECT_EQ(loop->signalList.at(1).multiplexorIndex, -1);
}

// Raw values may be negative, may reach the full unsigned 64-bit range, or may be written with a
// decimal point if they are whole. -1 is matched by all ones and 2.0 by 2. 1.5 is not whole, so
// its line is reported and S keeps 3 entries.
TEST(DbcReaderTest, ValueTablesTakeNegativeAndLargeRawValues) {
    const ReadResult result = Read(R"(BO_ 1 M: 8 X
 SG_ S : 0|64@1- (1,0) [0|0] "" X
 SG_ U : 0|64@1+ (1,0) [0|0] "" X
VAL_ 1 S -1 "minus one" 9223372036854775807 "top" 2.0 "two" ;
VAL_ 1 U 18446744073709551615 "all ones" ;
VAL_ 1 S 1.5 "half" ;
)");
    ASSERT_EQ(result.issues.size(), 1u) << Issues(result);
    EXPECT_EQ(result.issues[0].line, 6);
    const Message& message = result.database.messages().at(0);
    const Signal& s = message.signalList.at(0);
    ASSERT_EQ(s.values.size(), 3u);
    EXPECT_EQ(*ValueText(s, ~uint64_t{0}), "minus one");
    EXPECT_EQ(*ValueText(s, 0x7FFFFFFFFFFFFFFF), "top");
    EXPECT_EQ(*ValueText(s, 2), "two");
    EXPECT_EQ(*ValueText(message.signalList.at(1), ~uint64_t{0}), "all ones");
}

// The file's own signals decode as worked out by hand.
TEST(DbcReaderTest, FileSignalsDecode) {
    const ReadResult result = Read(kFull);
    const Message* engine = result.database.Find(256, false);
    ASSERT_NE(engine, nullptr);
    // Speed 0x1F40 * 0.125 = 1000 rpm, Temperature 0x5A - 40 = 50, Gear 3, Ratio 1.5f.
    const uint8_t frame[8] = {0x1F, 0x40, 0x5A, 0x03, 0x00, 0x00, 0xC0, 0x3F};
    std::vector<SignalValue> values;
    DecodeMessage(*engine, frame, &values);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_DOUBLE_EQ(values[0].physical, 1000);
    EXPECT_DOUBLE_EQ(values[1].physical, 50);
    EXPECT_EQ(*ValueText(engine->signalList[2], values[2].bits), "Drive");
    EXPECT_DOUBLE_EQ(values[3].physical, 1.5);
    EXPECT_EQ(FormatPhysical(engine->signalList[0], values[0].physical), "1000.000");

    const Message* diagnostics = result.database.Find(0x200, true);
    ASSERT_NE(diagnostics, nullptr);
    // Mode 1, Page 6 (in 5-7): Deep present; Counter (Mode 0) absent.
    const uint8_t paged[8] = {0x01, 0x06, 0x10, 0x27, 0x00, 0x00, 0x00, 0xFF};
    DecodeMessage(*diagnostics, paged, &values);
    // The same vector is passed again, and it now holds one entry for each of the five signals.
    ASSERT_EQ(values.size(), 5u);
    EXPECT_TRUE(values[1].present);
    EXPECT_FALSE(values[2].present);
    ASSERT_TRUE(values[3].present);
    EXPECT_DOUBLE_EQ(values[3].physical, 100);  // 0x2710 * 0.01
    // Level runs from byte 7's top bit on through seven bytes a classic frame does not have.
    EXPECT_FALSE(values[4].present);
}

// On failure ReadDbcFile returns no value and puts the system's text for the error into error. A
// directory fails with "Is a directory" instead of reading as an empty file.
TEST(DbcReaderFileTest, MissingFileOrFolderSaysWhy) {
    std::string error;
    EXPECT_FALSE(ReadDbcFile("/nonexistent/korvex.dbc", {}, &error).has_value());
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(ReadDbcFile(::testing::TempDir(), {}, &error).has_value());
    EXPECT_EQ(error, "Is a directory");
}

TEST(DbcReaderFileTest, ReadsAFile) {
    const std::string path = ::testing::TempDir() + "korvex_reader_test.dbc";
    {
        // Binary mode writes kFull's line feeds without any translation.
        std::ofstream out(path, std::ios::binary);
        out << kFull;
    }
    const auto result = ReadDbcFile(path);
    // The file is removed before the asserts, because a failing ASSERT returns at once and would
    // leave the file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->database.messages().size(), 2u);
}

}  // namespace
}  // namespace korvex::dbc
