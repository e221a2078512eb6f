// libFuzzer entry: any bytes as a capture file. Every frame read must be one the log can hold.
// The bytes are also read as BLF, behind a file header and inside a stored container, so that
// the search does not have to find those first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "capture_reader.h"

namespace {

void ReadAll(const std::string& bytes) {
    std::istringstream in(bytes);
    korvex::capture::CaptureReader reader(in);
    korvex::capture::TimedFrame frame;
    int64_t frames = 0;
    while (reader.Next(&frame)) {
        const CAN_msg& m = frame.frame;
        if (m.Len > 8 || m.Fmt > 1 || m.Typ > 1 || m.Cmd != 0) __builtin_trap();
        if (m.ID > (m.Fmt == 1 ? 0x1FFFFFFFu : 0x7FFu)) __builtin_trap();
        ++frames;
    }
    if (frames + reader.BadLines() > reader.Lines()) __builtin_trap();
    // A BLF reader stops at damage it cannot read past; text is read to its end.
    const bool blf = reader.DetectedFormat() == korvex::capture::Format::kBlf;
    if (blf ? reader.BytesRead() > bytes.size() : reader.BytesRead() != bytes.size())
        __builtin_trap();
    if ((reader.BadLines() == 0) != (reader.FirstBadLine() == 0)) __builtin_trap();
    int64_t byKind = 0;
    for (int kind = 0; kind < korvex::capture::kBadLineKinds; ++kind)
        byKind += reader.BadLines(static_cast<korvex::capture::BadLine>(kind));
    if (byKind != reader.BadLines()) __builtin_trap();
}

template <typename T>
void Put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAll(bytes);

    std::string header = "LOGG";
    Put<uint32_t>(header, 144);
    header.resize(144, '\0');
    ReadAll(header + bytes);

    std::string container = "LOBJ";
    Put<uint16_t>(container, 16);
    Put<uint16_t>(container, 1);
    Put<uint32_t>(container, static_cast<uint32_t>(32 + size));
    Put<uint32_t>(container, 10);
    container.append(16, '\0');  // stored, sizes unread
    ReadAll(header + container + bytes);
    return 0;
}
