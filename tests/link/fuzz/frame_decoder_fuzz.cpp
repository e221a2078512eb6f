// libFuzzer entry: any byte stream through the decoder, at a tight and at the channel's capacity.
#include <cstddef>
#include <cstdint>

#include "frame_codec.h"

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
    return 0;
}
