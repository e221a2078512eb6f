#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"

// Reads and writes signal values in a frame's data bytes, bit-exactly: "bits" is the signal's
// bits as they lie in the frame, zero-extended to 64; the raw value is those bits read as the
// signal's type (unsigned, two's-complement signed, float or double); the physical value is
// raw * factor + offset. Stateless and thread-safe.
namespace korvex::dbc {

// Whether every bit of the signal lies within the first dataLength bytes.
bool FitsIn(const Signal& signal, size_t dataLength);
// The signal's bits; the frame must hold it (FitsIn).
uint64_t ExtractBits(const Signal& signal, std::span<const uint8_t> data);
// Puts the low `length` bits of `bits` in the signal's place, leaving every other bit as it was;
// the frame must hold it (FitsIn).
void InsertBits(const Signal& signal, uint64_t bits, std::span<uint8_t> data);

// Whether the signal gives a physical range (its minimum and maximum are not both 0).
bool HasRange(const Signal& signal);
// The raw integers the signal's bits hold: for a signed signal from -2^(length-1), else from 0;
// a 64-bit unsigned signal's top is given as INT64_MAX.
int64_t RawMinimum(const Signal& signal);
int64_t RawMaximum(const Signal& signal);

// The bits as a signed integer: sign-extended for signed signals, else unchanged.
int64_t RawInteger(const Signal& signal, uint64_t bits);
// The raw value as a number: the integer, or the float's or double's value.
double RawNumber(const Signal& signal, uint64_t bits);
double ToPhysical(const Signal& signal, uint64_t bits);
// The value table's text for the raw integer, nullptr when there is none.
const std::string* ValueText(const Signal& signal, uint64_t bits);

// One signal of a decoded frame.
struct SignalValue {
    // The frame holds the signal: its bits lie within the frame's data and, for a multiplexed
    // signal, its switch is present with a value that selects it.
    bool present = false;
    uint64_t bits = 0;
    double physical = 0;
};

// Decodes every signal of the message; (*out)[i] belongs to message.signalList[i].
void DecodeMessage(const Message& message, std::span<const uint8_t> data,
                   std::vector<SignalValue>* out);
// One signal, following its multiplexor switches.
SignalValue DecodeSignal(const Message& message, size_t index, std::span<const uint8_t> data);

// What encoding a value gave: the bits to insert, or why the value was refused.
struct Encoded {
    bool ok = false;
    uint64_t bits = 0;
    std::string reason;
};

// A physical value, rounded to the nearest raw step. Refused when outside the signal's range
// (when one is given) or when the raw value does not fit the signal's width and type.
Encoded EncodePhysical(const Signal& signal, double physical);
// A raw integer, exactly; refused when it does not fit. Not for float and double signals.
Encoded EncodeRaw(const Signal& signal, int64_t raw);
// What a user types: a text of the signal's value table, or a physical value. Integer texts of
// signals without scaling are taken exactly, all 64 bits of them.
Encoded EncodeText(const Signal& signal, std::string_view text);

// A frame of the message's size holding every signal's start value (GenSigStartValue, else 0),
// multiplexed signals only where their switch's start value selects them.
std::vector<uint8_t> StartFrame(const Message& message);

// Decimals that show every step of the signal's scaling: what its factor and offset imply
// (factor 0.125 -> 3, 0.1 -> 1, 1 -> 0). Factors without a short decimal form (1/3) get three
// significant digits of the step. At most 9.
int Decimals(const Signal& signal);
// The physical value as the user sees it: fixed to Decimals() for integer signals, 6
// significant digits for float and double signals.
std::string FormatPhysical(const Signal& signal, double physical);
// Room the text of FormatPhysical takes at most.
inline constexpr size_t kPhysicalTextMax = 400;
// The same text written at out (kPhysicalTextMax chars of room), for callers that format many
// values: decimals is Decimals(signal), worked out once. Returns the end of the text.
char* FormatPhysical(const Signal& signal, double physical, int decimals, char* out);
// The raw value exactly: the integer in decimal, a float or double to the digits that read back
// to the same value.
std::string FormatRaw(const Signal& signal, uint64_t bits);

}  // namespace korvex::dbc
