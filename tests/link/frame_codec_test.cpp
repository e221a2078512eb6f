#include "frame_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using korvex::FrameDecoder;

Bytes Encode(const Bytes& payload) {
    Bytes out(static_cast<size_t>(korvex::MaxEncodedLength(static_cast<int>(payload.size()))));
    static const uint8_t kNothing = 0;  // an empty vector's data() may be null
    const uint8_t* bytes = payload.empty() ? &kNothing : payload.data();
    const int n = korvex::EncodeFrame(bytes, static_cast<int>(payload.size()), out.data(),
                                      static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

struct DecodeOutcome {
    std::vector<Bytes> frames;
    int errors = 0;
};

DecodeOutcome Decode(FrameDecoder& decoder, const Bytes& wire) {
    DecodeOutcome outcome;
    for (uint8_t b : wire) {
        switch (decoder.Feed(b)) {
            case FrameDecoder::Result::kFrame:
                outcome.frames.emplace_back(decoder.Frame(),
                                            decoder.Frame() + decoder.FrameLength());
                break;
            case FrameDecoder::Result::kError:
                ++outcome.errors;
                break;
            case FrameDecoder::Result::kNothing:
                break;
        }
    }
    return outcome;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kRecord = {0x23, 0x01, 0x00, 0x00, 0x01, 0x02, 0xAA, 0x04,
                       0x05, 0x06, 0x07, 0x08, 0x08, 0x00, 0x00, 0x00};
const Bytes kRecordWire = {0xAA, 0xAA, 0x23, 0x01, 0x00, 0x00, 0x01, 0x02, 0xA5, 0xAA, 0x04,
                           0x05, 0x06, 0x07, 0x08, 0x08, 0x00, 0x00, 0x00, 0xF7, 0x55, 0x55};

TEST(EncodeFrame, EncodesKnownPayloadsByteForByte) {
    struct Case {
        const char* name;
        Bytes payload;
        Bytes wire;
    };
    const Case cases[] = {
        {"escaped data byte", kRecord, kRecordWire},
        {"checksum 0xAA is escaped",
         {0xA0, 0, 0, 0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0},
         {0xAA, 0xAA, 0xA0, 0,    0, 0, 0x09, 0,    0,    0,    0,
          0,    0,    0,    0x01, 0, 0, 0,    0xA5, 0xAA, 0x55, 0x55}},
        {"trailer bytes and their sum escaped",
         {0x55, 0x55},
         {0xAA, 0xAA, 0xA5, 0x55, 0xA5, 0x55, 0xA5, 0xAA, 0x55, 0x55}},
        {"checksum 0x55 is escaped",
         {0x50, 0x05},
         {0xAA, 0xAA, 0x50, 0x05, 0xA5, 0x55, 0x55, 0x55}},
        {"escape byte itself", {0xA5}, {0xAA, 0xAA, 0xA5, 0xA5, 0xA5, 0xA5, 0x55, 0x55}},
        {"empty payload", {}, {0xAA, 0xAA, 0x00, 0x55, 0x55}},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.payload), c.wire) << c.name;
}

TEST(EncodeFrame, RefusesNullPayloadAndTooSmallBuffer) {
    uint8_t out[64];
    EXPECT_EQ(korvex::EncodeFrame(nullptr, 16, out, sizeof out), 0);
    // Sixteen escaped bytes need the worst-case room even when the sum needs no escape.
    const Bytes all(16, 0xAA);
    EXPECT_EQ(korvex::EncodeFrame(all.data(), 16, out, korvex::MaxEncodedLength(16) - 1), 0);
    EXPECT_EQ(korvex::EncodeFrame(all.data(), 16, out, korvex::MaxEncodedLength(16)), 37);
}

TEST(FrameDecoder, EdgeCases) {
    const Bytes validFrame = Encode(kRecord);
    const Bytes badChecksum = [&] {
        Bytes b = validFrame;
        b[b.size() - 3] ^= 0x01;  // 0xF7 -> 0xF6, needs no escape either way
        return b;
    }();
    const Bytes fiveBytes = {0xAA, 0xAA, 1, 2, 3, 4, 5};
    const Bytes sixteenBytes = Concat({{0xAA, 0xAA}, Bytes(16, 0x11)});
    const Bytes tenBytePayload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

    struct Case {
        const char* name;
        Bytes wire;
        std::vector<Bytes> frames;
        int errors;
    };
    const Case cases[] = {
        {"worked example", kRecordWire, {kRecord}, 0},
        {"noise before and between frames is ignored",
         Concat({{0x00, 0x55, 0xA5, 0x13}, validFrame, {0x55, 0x01, 0xAA}, validFrame}),
         {kRecord, kRecord},
         0},
        {"escaped trailer pair is data", Encode({0x55, 0x55}), {{0x55, 0x55}}, 0},
        {"escaped header pair is data", Encode({0xAA, 0xAA}), {{0xAA, 0xAA}}, 0},
        {"escaped checksum 0x55 accepted", Encode({0x50, 0x05}), {{0x50, 0x05}}, 0},
        {"unfinished frame of five bytes counts one error",
         Concat({fiveBytes, validFrame}),
         {kRecord},
         1},
        {"unfinished frame of sixteen bytes counts none",
         Concat({sixteenBytes, validFrame}),
         {kRecord},
         0},
        {"ten-byte frame delivered, error at next header",
         Concat({Encode(tenBytePayload), validFrame}),
         {tenBytePayload, kRecord},
         1},
        {"corrupted checksum drops the frame only",
         Concat({badChecksum, validFrame}),
         {kRecord},
         1},
        {"trailer right after header",
         Concat({{0xAA, 0xAA, 0x55, 0x55}, validFrame}),
         {kRecord},
         1},
        {"empty payload", Encode({}), {Bytes{}}, 0},
        {"trailer outside a frame", {0x55, 0x55, 0x55, 0x55}, {}, 0},
    };
    for (const Case& c : cases) {
        FrameDecoder decoder(8194);
        const DecodeOutcome outcome = Decode(decoder, c.wire);
        EXPECT_EQ(outcome.frames, c.frames) << c.name;
        EXPECT_EQ(outcome.errors, c.errors) << c.name;
    }
}

TEST(FrameDecoder, OverlongFrameRestartsAtCapacityAndRecovers) {
    // Capacity of one record plus checksum, as in a channel built with n = 16.
    FrameDecoder decoder(34);
    const Bytes wire = Concat({{0xAA, 0xAA}, Bytes(40, 0x01), {0x55, 0x55}, Encode(kRecord)});
    const DecodeOutcome outcome = Decode(decoder, wire);
    EXPECT_EQ(outcome.frames, std::vector<Bytes>{kRecord});
    // The overflow restart is silent; the leftover tail fails its checksum and, being short,
    // counts again when the next header arrives.
    EXPECT_EQ(outcome.errors, 2);
}

TEST(FrameDecoder, EndlessEscapesStayInsideTheBuffer) {
    FrameDecoder decoder(34);
    Bytes wire = {0xAA, 0xAA};
    wire.insert(wire.end(), 10000, 0xA5);
    const DecodeOutcome outcome =
        Decode(decoder, Concat({wire, {0x00, 0x55, 0x55, 0x55}, Encode(kRecord)}));
    EXPECT_EQ(outcome.frames.back(), kRecord);
}

TEST(FrameDecoder, RoundTripsRandomPayloads) {
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> length(0, 100);
    std::uniform_int_distribution<int> special(0, 5);
    FrameDecoder decoder(2 * 100 + 2);
    for (int i = 0; i < 2000; ++i) {
        Bytes payload(static_cast<size_t>(length(rng)));
        for (uint8_t& b : payload) {
            const int pick = special(rng);
            b = pick == 0   ? 0xAA
                : pick == 1 ? 0x55
                : pick == 2 ? 0xA5
                            : static_cast<uint8_t>(rng());
        }
        const DecodeOutcome outcome = Decode(decoder, Encode(payload));
        ASSERT_EQ(outcome.frames, std::vector<Bytes>{payload}) << "payload " << i;
    }
}

// Whatever the noise, a valid frame after a resynchronising tail must come through intact, and
// the decoder must stay inside its buffer (run under the sanitizers in CI).
TEST(FrameDecoder, SurvivesRandomNoiseAndResynchronises) {
    std::mt19937 rng(4189);
    const uint8_t alphabet[] = {0xAA, 0x55, 0xA5, 0x00, 0xFF, 0x17};
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<int> noiseLength(0, 200);
    // A zero byte closes any escape, then three trailer bytes end any frame.
    const Bytes resync = {0x00, 0x55, 0x55, 0x55};
    for (int capacity : {34, 8194}) {
        FrameDecoder decoder(capacity);
        for (int round = 0; round < 20000; ++round) {
            Bytes noise(static_cast<size_t>(noiseLength(rng)));
            for (uint8_t& b : noise) b = pick(rng) < 4 ? alphabet[pick(rng)] : uint8_t(rng());
            Decode(decoder, noise);
            const DecodeOutcome outcome = Decode(decoder, Concat({resync, kRecordWire}));
            ASSERT_FALSE(outcome.frames.empty()) << "capacity " << capacity << " round " << round;
            ASSERT_EQ(outcome.frames.back(), kRecord);
        }
    }
}

}  // namespace
