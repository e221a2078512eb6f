// libFuzzer entry: any bytes as a DBC file. Whatever the reader keeps must be a database the
// codec can work on: identifiers in range and found again, signals 1-64 bits that round-trip,
// multiplexor switches that lead to a signal without one, texts in UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "codec.h"
#include "reader.h"
#include "text_encoding.h"

using namespace korvex::dbc;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckSignal(const Message& message, const Signal& signal, std::vector<uint8_t>& frame) {
    Check(signal.length >= 1 && signal.length <= 64);
    Check(IsUtf8(signal.name) && IsUtf8(signal.unit) && IsUtf8(signal.comment));
    Check(signal.multiplexorIndex < static_cast<int>(message.signalList.size()));
    // The switches end at a signal without one.
    int steps = 0;
    for (int at = signal.multiplexorIndex; at >= 0;
         at = message.signalList[static_cast<size_t>(at)].multiplexorIndex) {
        Check(++steps <= static_cast<int>(message.signalList.size()));
    }
    if (!FitsIn(signal, frame.size())) return;
    const uint64_t mask = signal.length == 64 ? ~uint64_t{0} : (uint64_t{1} << signal.length) - 1;
    const uint64_t value = 0xA5C3F00FDEADBEEFu ^ signal.startBit;
    InsertBits(signal, value, frame);
    Check(ExtractBits(signal, frame) == (value & mask));
    (void)FormatPhysical(signal, ToPhysical(signal, value & mask));
    (void)EncodeText(signal, signal.values.empty() ? "1" : signal.values[0].text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ReadResult result = ReadDbc(bytes);
    int64_t lines = 1;
    for (const char c : bytes) lines += c == '\n';
    int64_t previous = 0;
    for (const ReadIssue& issue : result.issues) {
        Check(issue.line >= previous && issue.line <= lines && IsUtf8(issue.reason));
        Check(!issue.reason.empty());
        previous = issue.line;
    }
    std::vector<uint8_t> frame(64);
    for (size_t i = 0; i < frame.size() && i < size; ++i) frame[i] = data[i];
    std::vector<SignalValue> values;
    for (const Message& message : result.database.messages()) {
        Check(message.id <= (message.extended ? 0x1FFFFFFFu : 0x7FFu));
        Check(result.database.Find(message.id, message.extended) == &message);
        Check(IsUtf8(message.name) && IsUtf8(message.comment));
        for (const Signal& signal : message.signalList) CheckSignal(message, signal, frame);
        DecodeMessage(message, frame, &values);
        Check(values.size() == message.signalList.size());
        (void)StartFrame(message);
    }
    return 0;
}
