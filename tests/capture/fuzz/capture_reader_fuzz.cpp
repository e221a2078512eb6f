// libFuzzer entry: any bytes as a capture file. Every frame read must be one the log can hold.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "capture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    korvex::capture::CaptureReader reader(in);
    korvex::capture::TimedFrame frame;
    int64_t frames = 0;
    while (reader.Next(&frame)) {
        const CAN_msg& m = frame.frame;
        if (m.Len > 8 || m.Fmt > 1 || m.Typ > 1 || m.Cmd != 0) __builtin_trap();
        if (m.ID > (m.Fmt == 1 ? 0x1FFFFFFFu : 0x7FFu)) __builtin_trap();
        ++frames;
    }
    if (frames + reader.BadLines() > reader.Lines() || reader.BytesRead() != size) __builtin_trap();
    if ((reader.BadLines() == 0) != (reader.FirstBadLine() == 0)) __builtin_trap();
    int64_t byKind = 0;
    for (int kind = 0; kind < korvex::capture::kBadLineKinds; ++kind)
        byKind += reader.BadLines(static_cast<korvex::capture::BadLine>(kind));
    if (byKind != reader.BadLines()) __builtin_trap();
    return 0;
}
