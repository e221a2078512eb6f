// libFuzzer entry: any byte stream through the decoders of both adapter protocols: the binary
// framing at a tight and at the channel's capacity, and the slcan text lines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame_codec.h"
#include "slcan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static korvex::FrameDecoder tight(34);
    static korvex::FrameDecoder wide(8194);
    for (size_t i = 0; i < size; ++i) {
        for (korvex::FrameDecoder* d : {&tight, &wide}) {
            if (d->Feed(data[i]) == korvex::FrameDecoder::Result::kFrame) {
                // Touch every delivered byte so the sanitizers see any overrun.
                volatile uint8_t sink = 0;
                for (int k = 0; k < d->FrameLength(); ++k) sink = sink + d->Frame()[k];
                if (d->FrameLength() >= d->Capacity()) __builtin_trap();
            }
        }
    }

    // Every frame the slcan decoder yields must encode again: in range, stamp included.
    static korvex::slcan::Decoder slcan;
    std::vector<korvex::slcan::Item> items;
    slcan.Feed(data, size, items);
    for (const korvex::slcan::Item& item : items) {
        if (item.kind != korvex::slcan::ItemKind::kFrame) continue;
        char line[korvex::slcan::kMaxLineLength + 1];
        if (korvex::slcan::EncodeFrame(item.frame, item.stampMs, line) == 0) __builtin_trap();
    }
    return 0;
}
