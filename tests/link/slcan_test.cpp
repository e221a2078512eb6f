/*
 * Tests the slcan text codec on its own: frames encoded into lines with an optional stamp, bit
 * rates mapped to their one-digit codes, a streaming Decoder that turns bytes into items,
 * ParseFrame for a single host line, and StampUnwrapper for stamps that wrap. Frame and Encoded
 * build inputs, while Describe renders decoded items in a short notation so that each case
 * compares one string. A Decoder keeps a partial line between Feed calls. The split tests rely on
 * that by requiring every cut of a stream to describe exactly like the whole stream.
 */
#include "slcan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace korvex::slcan {
namespace {

// For a remote frame Len comes from remoteLength, not from the data, so a remote frame can state a
// length with no payload bytes.
CAN_msg Frame(uint32_t id, bool extended, std::vector<uint8_t> data, bool remote = false,
              uint8_t remoteLength = 0) {
    CAN_msg frame{};
    frame.ID = id;
    frame.Fmt = extended ? 1 : 0;
    frame.Typ = remote ? 1 : 0;
    frame.Len = remote ? remoteLength : static_cast<uint8_t>(data.size());
    for (size_t i = 0; i < data.size(); ++i) frame.Data[i] = data[i];
    return frame;
}

// EncodeFrame returns the count of characters written, and a stampMs of -1 asks for no stamp; a
// refused frame yields an empty string, which the refusal tests rely on.
std::string Encoded(const CAN_msg& frame, int stampMs = -1) {
    char buffer[kMaxLineLength + 1];
    return std::string(buffer, EncodeFrame(frame, stampMs, buffer));
}

// Short tags for Describe; "?" covers a value outside the listed enumerators.
const char* ErrorName(DecodeError error) {
    switch (error) {
        case DecodeError::kNone:
            return "none";
        case DecodeError::kBadHex:
            return "hex";
        case DecodeError::kBadLength:
            return "length";
        case DecodeError::kBadValue:
            return "value";
        case DecodeError::kTooLong:
            return "toolong";
        case DecodeError::kLostTerminator:
            return "lost";
        case DecodeError::kUnknown:
            return "unknown";
    }
    return "?";
}

// Items in a short notation: frames re-encoded (so with their stamp), the rest by kind.
std::string Describe(const std::vector<Item>& items) {
    std::string out;
    for (const Item& item : items) {
        if (!out.empty()) out += ' ';
        switch (item.kind) {
            case ItemKind::kFrame: {
                // Re-encoding keeps a decoded stamp as four trailing hex digits; the placeholder
                // carries a '\r' so pop_back drops the terminator the same way in both cases.
                std::string line = Encoded(item.frame, item.stampMs);
                if (line.empty()) line = "(unencodable)\r";
                line.pop_back();
                out += line;
                break;
            }
            case ItemKind::kOk:
                out += "OK";
                break;
            case ItemKind::kRefused:
                out += "BELL";
                break;
            case ItemKind::kSent:
                out += "SENT";
                break;
            case ItemKind::kStatus: {
                char text[8];
                std::snprintf(text, sizeof text, "F=%02X", item.flags);
                out += text;
                break;
            }
            case ItemKind::kVersion:
                out += "V=" + item.text;
                break;
            case ItemKind::kSerial:
                out += "N=" + item.text;
                break;
            case ItemKind::kError:
                out += std::string("ERR:") + ErrorName(item.error);
                break;
        }
    }
    return out;
}

// The caller's decoder is reused, so a partial line or a skip in progress carries over from
// earlier calls.
std::string DecodeAll(Decoder& decoder, const std::string& wire) {
    std::vector<Item> items;
    decoder.Feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), items);
    return Describe(items);
}

// A fresh decoder per string, so no state leaks between table cases.
std::string DecodeAll(const std::string& wire) {
    Decoder decoder;
    return DecodeAll(decoder, wire);
}

TEST(SlcanEncode, EveryFormAndEdgeOfTheRanges) {
    struct Case {
        CAN_msg frame;
        int stampMs;
        const char* line;
    };
    // A stamp is four hex digits: 0xEA5F is 59999 ms, the largest value below the one-minute
    // period, and a stamp of 0 is still written as 0000.
    const Case cases[] = {
        {Frame(0x000, false, {}), -1, "t0000\r"},
        {Frame(0x7FF, false, {1, 2, 3, 4, 5, 6, 7, 0xFF}), -1, "t7FF801020304050607FF\r"},
        {Frame(0x123, false, {0xAB, 0xCD}), 0xEA5F, "t1232ABCDEA5F\r"},
        {Frame(0x00000000, true, {}), -1, "T000000000\r"},
        {Frame(0x1FFFFFFF, true, {0, 0, 0, 0, 0, 0, 0, 0}), -1, "T1FFFFFFF80000000000000000\r"},
        {Frame(0x18FF50E5, true, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}), 0,
         "T18FF50E5810203040506070800000\r"},
        {Frame(0x7FF, false, {}, true, 8), -1, "r7FF8\r"},
        {Frame(0x000, false, {}, true, 0), 1, "r00000001\r"},
        {Frame(0x1FFFFFFF, true, {}, true, 0), -1, "R1FFFFFFF0\r"},
        {Frame(0x00000001, true, {}, true, 8), 59999, "R000000018EA5F\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encoded(c.frame, c.stampMs), c.line);
        // The longest line fits the stated bound.
        EXPECT_LE(std::strlen(c.line), kMaxLineLength + 1);
    }
}

// 0x800 is past the 11-bit standard range and 0x20000000 past the 29-bit extended range; remote
// frames are checked the same way.
TEST(SlcanEncode, RefusesWhatTheProtocolCannotCarry) {
    CAN_msg tooLong = Frame(0x100, false, {});
    tooLong.Len = 9;
    const CAN_msg cases[] = {Frame(0x800, false, {}), Frame(0x20000000, true, {}),
                             Frame(0x800, false, {}, true, 0), tooLong};
    for (const CAN_msg& frame : cases) EXPECT_EQ(Encoded(frame), "") << frame.ID;
    // Stamps are refused at the period itself and at negative values other than -1.
    EXPECT_EQ(Encoded(Frame(0x100, false, {}), kStampPeriodMs), "");
    EXPECT_EQ(Encoded(Frame(0x100, false, {}), -2), "");
}

TEST(SlcanBitRate, CodesBothWaysAndRefusesOthers) {
    // A rate's code is its index here, so 125000 becomes "S4\r"; rates between listed ones have no
    // code.
    const uint32_t rates[] = {10000, 20000, 50000, 100000, 125000, 250000, 500000, 800000, 1000000};
    for (int code = 0; code <= 8; ++code) {
        EXPECT_EQ(BitRateCode(rates[code]), code);
        EXPECT_EQ(BitRateOfCode(code), rates[code]);
        EXPECT_EQ(BitRateCommand(rates[code]), "S" + std::to_string(code) + "\r");
    }
    for (uint32_t rate : {0u, 750000u, 83300u, 33333u, 2000000u}) {
        EXPECT_EQ(BitRateCode(rate), std::nullopt) << rate;
        EXPECT_EQ(BitRateCommand(rate), "") << rate;
    }
    EXPECT_EQ(BitRateOfCode(-1), std::nullopt);
    EXPECT_EQ(BitRateOfCode(9), std::nullopt);
}

TEST(SlcanDecode, LinesAndReplies) {
    struct Case {
        const char* name;
        std::string wire;
        const char* items;
    };
    // In "r1000FFFF" the remote frame has length 0, so FFFF is its stamp, 65535 ms, past the
    // period and thus a value error. In "t1230F00" the three characters after the frame are taken
    // as a stamp too short to read.
    const Case cases[] = {
        {"every frame form", "t0000\rt7FF80102030405060708\rT1FFFFFFF0\rr1238\rR000000000\r",
         "t0000 t7FF80102030405060708 T1FFFFFFF0 r1238 R000000000"},
        {"stamps after the data", "t1232AABB1234\rT000000010EA5F\rr1000FFFF\r",
         "t1232AABB1234 T000000010EA5F ERR:value"},
        {"lines ended with a line feed too", "t1230\r\nz\r\n\r\n", "t1230 SENT OK"},
        {"lower-case hex", "t7ff1ab\r", "t7FF1AB"},
        {"replies", "\r\a\rz\rZ\rF00\rFA8\rV1013\rNA123\r",
         "OK BELL OK SENT SENT F=00 F=A8 V=1013 N=A123"},
        {"a bad hex digit in the ID", "t12G0\rt1230\r", "ERR:hex t1230"},
        {"a bad hex digit in the data", "t1232AAXB\rt1230\r", "ERR:hex t1230"},
        {"a bad hex digit in the stamp", "t1230123G\r", "ERR:hex"},
        {"an ID out of range", "t8000\rT200000000\r", "ERR:value ERR:value"},
        {"a length digit above 8", "t1239\r", "ERR:value"},
        {"too few data bytes", "t1232AA\r", "ERR:length"},
        {"a cut ID", "T123\r", "ERR:length"},
        {"a short stamp", "t123012\r", "ERR:length"},
        {"a broken status", "F1\rFGG\r", "ERR:length ERR:hex"},
        {"an unknown line", "x\r", "ERR:unknown"},
        {"a lost terminator before a frame", "t1232AABBt1230\r", "ERR:lost t1230"},
        {"a lost terminator after a stamped frame", "t1230ABCDT000000010\r", "ERR:lost T000000010"},
        {"a lost terminator before a send acknowledgement", "t1230z\r", "ERR:lost SENT"},
        {"a status reply right after a frame is read as its stamp", "t1230F00\r", "ERR:length"},
        {"a full line followed by a status", "t1230ABCDF00\r", "ERR:lost F=00"},
        {"a lost terminator before a refusal", "t12\a", "ERR:lost BELL"},
        {"a line too long, skipped to the next end", std::string(40, '0') + "\rt1230\r",
         "ERR:toolong t1230"},
        {"the longest line still fits", "T1FFFFFFF80102030405060708EA5F\r",
         "T1FFFFFFF80102030405060708EA5F"},
    };
    // Each case uses a fresh decoder, so one case's leftover bytes never reach the next.
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.wire), c.items) << c.name;
}

TEST(SlcanDecode, BoundedWhateverComes) {
    // Long runs without a '\r' keep memory bounded and report once per run.
    Decoder decoder;
    // The second call reports no new error: no '\r' ended the first run, so the fresh garbage
    // continues the skip already reported, and only the '\r' ends it.
    std::string garbage(10000, '5');
    EXPECT_EQ(DecodeAll(decoder, garbage), "ERR:toolong");
    EXPECT_EQ(DecodeAll(decoder, garbage + "\rt1230\r"), "t1230");
    // A refusal ends the skip: it is a reply of its own.
    EXPECT_EQ(DecodeAll(decoder, garbage + "\a"), "ERR:toolong BELL");
}

TEST(SlcanDecode, LinesSplitAtEveryPositionDecodeAlike) {
    // The stream holds every reply kind, a bad hex digit, a too-long run and a lost terminator, so
    // the cuts land inside hex fields, inside a skip and between a frame and the letter that ends
    // it.
    const std::string stream =
        "\rt1232AABB1234\rZ\rT1FFFFFFF80102030405060708EA5F\r\aF08\rV1013\rr7FF0\rNA123\r"
        "t12G0\r" +
        std::string(35, '1') + "\rt0000t0010\r";
    const std::string whole = DecodeAll(stream);
    ASSERT_EQ(whole,
              "OK t1232AABB1234 SENT T1FFFFFFF80102030405060708EA5F BELL F=08 V=1013 r7FF0 "
              "N=A123 ERR:hex ERR:toolong ERR:lost t0010");
    // Cut runs through stream.size() inclusive, so an empty first or second Feed is tested as
    // well.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        Decoder decoder;
        std::vector<Item> items;
        const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
        decoder.Feed(bytes, cut, items);
        decoder.Feed(bytes + cut, stream.size() - cut, items);
        EXPECT_EQ(Describe(items), whole) << "cut at " << cut;
    }
    // And a byte at a time.
    Decoder decoder;
    std::vector<Item> items;
    for (char c : stream) {
        const auto b = static_cast<uint8_t>(c);
        decoder.Feed(&b, 1, items);
    }
    EXPECT_EQ(Describe(items), whole);
}

TEST(SlcanDecode, ResetForgetsAPartialLine) {
    Decoder decoder;
    EXPECT_EQ(DecodeAll(decoder, "t12"), "");
    decoder.Reset();
    EXPECT_EQ(DecodeAll(decoder, "t1230\r"), "t1230");
}

TEST(SlcanParseFrame, HostLinesWithoutStamps) {
    CAN_msg frame{};
    // Set beforehand so the test shows ParseFrame writes -1 when the line has no stamp.
    int stamp = 7;
    EXPECT_EQ(ParseFrame("T1FFFFFFF2ABCD", &frame, &stamp), DecodeError::kNone);
    EXPECT_EQ(frame.ID, 0x1FFFFFFFu);
    EXPECT_EQ(frame.Fmt, 1);
    EXPECT_EQ(frame.Len, 2);
    EXPECT_EQ(frame.Data[1], 0xCD);
    EXPECT_EQ(stamp, -1);
    // A failed parse leaves the frame alone.
    EXPECT_EQ(ParseFrame("t1", &frame, &stamp), DecodeError::kBadLength);
    EXPECT_EQ(ParseFrame("", &frame, &stamp), DecodeError::kUnknown);
    EXPECT_EQ(ParseFrame("O", &frame, &stamp), DecodeError::kUnknown);
    EXPECT_EQ(frame.ID, 0x1FFFFFFFu);
}

// With a 60000 ms period, a stamp lower than the last adds one period and an equal stamp adds
// none. In "wrap after wrap" 50000 and then 10000 give 70000, a second 50000 gives 110000 and a
// second 10000 gives 130000. 60001 reduces to 1, which is below 59999, so it also reads as one
// wrap: 60001.
TEST(SlcanStampUnwrapper, MonotonicAcrossTheWrap) {
    struct Case {
        const char* name;
        std::vector<int> stamps;
        std::vector<int64_t> times;
    };
    const Case cases[] = {
        {"no wrap", {100, 200, 200, 59999}, {100, 200, 200, 59999}},
        {"one wrap", {59990, 59999, 0, 5}, {59990, 59999, 60000, 60005}},
        {"a lower stamp is one wrap", {30000, 29999}, {30000, 89999}},
        {"wrap after wrap", {50000, 10000, 50000, 10000}, {50000, 70000, 110000, 130000}},
        {"stamps beyond the period are taken modulo it", {59999, 60001}, {59999, 60001}},
    };
    for (const Case& c : cases) {
        StampUnwrapper unwrapper;
        std::vector<int64_t> times;
        for (int stamp : c.stamps) times.push_back(unwrapper.Unwrap(stamp));
        EXPECT_EQ(times, c.times) << c.name;
    }
    StampUnwrapper unwrapper;
    unwrapper.Unwrap(50000);
    // Reset drops the wrap count and the last stamp, so 10 reads as 10 rather than 70010.
    unwrapper.Reset();
    EXPECT_EQ(unwrapper.Unwrap(10), 10);
}

}  // namespace
}  // namespace korvex::slcan
