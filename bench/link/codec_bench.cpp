// Throughput of the frame encoder and decoder on CAN_msg-sized payloads.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "can_msg.h"
#include "frame_codec.h"

namespace {

// Frames as a busy bus produces them: random data, a share of bytes that need escaping.
std::vector<CAN_msg> SampleRecords(size_t count) {
    // A fixed seed makes every run encode the same records, so figures from separate runs compare.
    std::mt19937 rng(7);
    std::vector<CAN_msg> records(count);
    for (CAN_msg& m : records) {
        // The mask keeps the identifier to its low 29 bits.
        m.ID = rng() & 0x1FFFFFFF;
        // About one data byte in eight is forced to 0xAA and the rest are random, which gives the
        // encoder a steady share of bytes to escape.
        for (uint8_t& b : m.Data) b = (rng() % 8 == 0) ? 0xAA : static_cast<uint8_t>(rng());
        m.Len = 8;
        m.Cmd = 0;
        m.Fmt = static_cast<uint8_t>(rng() & 1);
        m.Typ = 0;
    }
    return records;
}

void BM_Encode(benchmark::State& state) {
    const std::vector<CAN_msg> records = SampleRecords(1024);
    // The buffer's size is passed to the encoder as its capacity.
    uint8_t out[64];
    int64_t bytes = 0;
    size_t i = 0;
    for (auto _ : state) {
        const int n = korvex::EncodeFrame(reinterpret_cast<const uint8_t*>(&records[i]),
                                          korvex::kCanMsgSize, out, sizeof out);
        benchmark::DoNotOptimize(out);
        bytes += n;
        // Each iteration encodes the next of the 1024 records in turn, so the cost is averaged
        // over mixed payloads rather than one record.
        i = (i + 1) % records.size();
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Encode);

void BM_Decode(benchmark::State& state) {
    const std::vector<CAN_msg> records = SampleRecords(1024);
    std::vector<uint8_t> wire;
    // The wire stream is built once, outside the timed loop, from the same records the encoder
    // benchmark uses.
    for (const CAN_msg& m : records) {
        uint8_t out[64];
        const int n = korvex::EncodeFrame(reinterpret_cast<const uint8_t*>(&m), korvex::kCanMsgSize,
                                          out, sizeof out);
        wire.insert(wire.end(), out, out + n);
    }
    korvex::FrameDecoder decoder(8194);
    int64_t frames = 0;
    for (auto _ : state) {
        // Each iteration feeds the whole stream of 1024 frames byte by byte, and counts a frame
        // only when Feed reports one complete.
        for (uint8_t b : wire) {
            if (decoder.Feed(b) == korvex::FrameDecoder::Result::kFrame) ++frames;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
    // Items here are decoded frames, not iterations as in BM_Encode.
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Decode);

}  // namespace

BENCHMARK_MAIN();
