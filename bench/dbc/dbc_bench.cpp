// Reading a large DBC and decoding signals. The file is made here: 2,000 messages of 20 signals
// each (Intel and Motorola, signed, scaled, some multiplexed, value tables, comments and
// attributes), 5 MB, once in UTF-8 and once with its comments in GBK.
//
//   dbc_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codec.h"
#include "reader.h"

namespace {

using namespace korvex::dbc;

// CheckRead expects exactly this many messages, and kMessages * kSignals = 40,000 signals.
constexpr int kMessages = 2000;
constexpr int kSignals = 20;

// "发动机转速信号" (engine speed signal) in GBK and in UTF-8.
constexpr const char* kGbkWords = "\xB7\xA2\xB6\xAF\xBB\xFA\xD7\xAA\xCB\xD9\xD0\xC5\xBA\xC5";
constexpr const char* kUtf8Words = "发动机转速信号";

// Builds the file in two strings: text takes the header, every BO_ with its SG_ lines, then the
// attribute definitions, while tail gathers the CM_, VAL_ and BA_ lines and is appended last. gbk
// only changes the words in the signal comments.
std::string MakeDbc(bool gbk) {
    std::string text = R"(VERSION "bench"

NS_ :
	CM_
	BA_DEF_
	BA_
	VAL_
	BA_DEF_DEF_

BS_:

BU_: Engine Body Chassis Gateway

)";
    char line[512];
    std::string tail;
    for (int m = 0; m < kMessages; ++m) {
        const bool extended = m % 3 == 0;
        // Every third message is extended: 0x18F00000 + m with bit 31 set. The rest are standard,
        // and since m stays below 2,000 the standard id is m itself, so no two messages share an
        // id.
        const unsigned id = extended ? (0x18F00000u + static_cast<unsigned>(m)) | 0x80000000u
                                     : static_cast<unsigned>(m % 0x7FF);
        std::snprintf(line, sizeof line, "BO_ %u Message_%d: 8 Engine\n", id, m);
        text += line;
        for (int s = 0; s < kSignals; ++s) {
            // Three bits each, in both orders, some signed; signal 0 multiplexes 10-19.
            const bool motorola = s % 2 == 1;
            // Signal s takes bits s*3 to s*3+2, so 20 signals use 60 of the frame's 64 bits. An
            // Intel signal starts at s*3. A Motorola one starts at the same byte with the bit
            // mirrored, e.g. s=3: bit 9 is byte 1, bit 1, giving 8 + 7 - 1 = 14.
            const int start = motorola ? (s * 3) / 8 * 8 + 7 - (s * 3) % 8 : s * 3;
            // Signal 0 is the multiplexor, and signals 10 to 19 belong to multiplexer value 1.
            const char* mux = s == 0 ? " M" : (s >= 10 ? " m1" : "");
            // @0 marks Motorola and @1 Intel. Every third signal is signed, every fourth has
            // factor 0.125, and every fifth has offset -40.
            std::snprintf(
                line, sizeof line,
                " SG_ Signal_%d_%d%s : %d|%d@%d%c (%g,%g) [%g|%g] \"unit\" Body,Chassis\n", m, s,
                mux, start, 3, motorola ? 0 : 1, s % 3 == 0 ? '-' : '+', s % 4 == 0 ? 0.125 : 0.1,
                s % 5 == 0 ? -40.0 : 0.0, -1000.0, 1000.0);
            text += line;
            // Even signals get a comment, which is 10 per message.
            if (s % 2 == 0) {
                std::snprintf(line, sizeof line, "CM_ SG_ %u Signal_%d_%d \"%s %d, filtered\";\n",
                              id, m, s, gbk ? kGbkWords : kUtf8Words, s);
                tail += line;
            }
            // Signals 0, 5, 10 and 15 get a value table.
            if (s % 5 == 0) {
                std::snprintf(line, sizeof line,
                              "VAL_ %u Signal_%d_%d 0 \"Off\" 1 \"On\" 2 \"Error\" 3 \"Not "
                              "available\" ;\n",
                              id, m, s);
                tail += line;
            }
        }
        text += "\n";
        std::snprintf(line, sizeof line, "CM_ BO_ %u \"Message %d of the bench file\";\n", id, m);
        tail += line;
        // Cycle times run from 10 to 99 as m goes round 90.
        std::snprintf(line, sizeof line, "BA_ \"GenMsgCycleTime\" BO_ %u %d;\n", id, 10 + m % 90);
        tail += line;
        // The start value is set only on each message's signal 1.
        std::snprintf(line, sizeof line, "BA_ \"GenSigStartValue\" SG_ %u Signal_%d_1 5;\n", id, m);
        tail += line;
    }
    // These definitions go into text, so they come before every BA_ line in tail.
    text += R"(BA_DEF_ BO_ "GenMsgCycleTime" INT 0 65535;
BA_DEF_ SG_ "GenSigStartValue" FLOAT -1e9 1e9;
BA_DEF_DEF_ "GenMsgCycleTime" 0;
BA_DEF_DEF_ "GenSigStartValue" 0;
)";
    return text + tail;
}

// The function statics build both texts once, on the first call of either kind, and every
// benchmark run then shares them.
const std::string& Dbc(bool gbk) {
    static const std::string utf8 = MakeDbc(false);
    static const std::string legacy = MakeDbc(true);
    return gbk ? legacy : utf8;
}

// Aborts unless the read reported no issues and found all 2,000 messages and 40,000 signals. It
// prints the first issue's reason to say why.
void CheckRead(const ReadResult& result) {
    size_t signals = 0;
    for (const Message& m : result.database.messages()) signals += m.signalList.size();
    if (!result.issues.empty() || result.database.messages().size() != kMessages ||
        signals != kMessages * kSignals) {
        std::fprintf(stderr, "bench file read wrongly: %zu issues, first: %s\n",
                     result.issues.size(),
                     result.issues.empty() ? "" : result.issues[0].reason.c_str());
        std::abort();
    }
}

void BM_ReadDbc(benchmark::State& state) {
    const bool gbk = state.range(0) != 0;
    const std::string& text = Dbc(gbk);
    // The parse is checked once, outside the timed loop, so a misread file stops the run before
    // any figure is printed.
    CheckRead(ReadDbc(text));
    for (auto _ : state) {
        ReadResult result = ReadDbc(text);
        benchmark::DoNotOptimize(result);
    }
    // Bytes per iteration are the whole text, so the reported rate is text read per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetLabel(gbk ? "comments in GBK" : "UTF-8");
}
BENCHMARK(BM_ReadDbc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every message of the file decoded from random frames: signals a second.
void BM_DecodeMessages(benchmark::State& state) {
    const ReadResult read = ReadDbc(Dbc(false));
    const std::vector<Message>& messages = read.database.messages();
    // The fixed seed gives the same 256 random frames on every run.
    std::mt19937 rng(3);
    std::vector<std::vector<uint8_t>> frames(256, std::vector<uint8_t>(8));
    for (auto& frame : frames) {
        for (uint8_t& b : frame) b = static_cast<uint8_t>(rng());
    }
    std::vector<SignalValue> values;
    int64_t signals = 0;
    size_t i = 0;
    for (auto _ : state) {
        // Messages and frames advance together, so the same message-frame pairs come back every
        // 32,000 iterations (the lcm of 2,000 and 256).
        const Message& message = messages[i % messages.size()];
        DecodeMessage(message, frames[i % frames.size()], &values);
        benchmark::DoNotOptimize(values.data());
        // Items are the decoded values summed over iterations, not messages.
        signals += static_cast<int64_t>(values.size());
        ++i;
    }
    state.SetItemsProcessed(signals);
    state.SetLabel("items = signals");
}
BENCHMARK(BM_DecodeMessages);

// One signal at a time, as a chart series takes it: a 64-bit Motorola signal across the frame.
void BM_DecodeSignal64(benchmark::State& state) {
    Message message;
    Signal signal;
    // A 64-bit Motorola signal starting at bit 7 spans all eight bytes.
    signal.startBit = 7;
    signal.length = 64;
    signal.byteOrder = ByteOrder::kMotorola;
    signal.isSigned = true;
    signal.factor = 0.001;
    message.signalList.push_back(signal);
    uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeSignal(message, 0, frame));
        // The last byte changes each round, so every decode sees a different frame.
        ++frame[7];
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeSignal64);

void BM_EncodeText(benchmark::State& state) {
    Signal signal;
    signal.startBit = 12;
    signal.length = 16;
    signal.factor = 0.1;
    signal.offset = -40;
    signal.minimum = -40;
    signal.maximum = 1000;
    uint8_t frame[8] = {};
    for (auto _ : state) {
        const Encoded encoded = EncodeText(signal, "123.4");
        // Each round encodes the same text and writes its bits into the same frame.
        InsertBits(signal, encoded.bits, frame);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeText);

}  // namespace

BENCHMARK_MAIN();
