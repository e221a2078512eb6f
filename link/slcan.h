#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "can_msg.h"

// The Lawicel ASCII serial protocol ("slcan") of CANable, USBtin, CANtact and many boards: frames
// and commands as text lines ended by '\r'. Encoding, an incremental decoder of the adapter's
// replies and the time-stamp unwrapping a receiver needs. Plain functions and classes without
// threads; one decoder per port.
namespace korvex::slcan {

// The longest line either side sends, without its '\r': "T", 8 ID digits, the length, 8 data
// bytes and a 4-digit time stamp.
inline constexpr size_t kMaxLineLength = 30;

inline constexpr std::string_view kOpen = "O\r";
inline constexpr std::string_view kClose = "C\r";
inline constexpr std::string_view kReadStatus = "F\r";
inline constexpr std::string_view kReadVersion = "V\r";
inline constexpr std::string_view kReadSerial = "N\r";
inline constexpr std::string_view kTimeStampsOn = "Z1\r";
inline constexpr std::string_view kTimeStampsOff = "Z0\r";

// "S0" to "S8": 10, 20, 50, 100, 125, 250, 500, 800 kbit/s and 1 Mbit/s. nullopt for any other
// rate or digit.
std::optional<int> BitRateCode(uint32_t bitRate);
std::optional<uint32_t> BitRateOfCode(int code);
// "S<n>\r" for bitRate; empty when the protocol has no code for it.
std::string BitRateCommand(uint32_t bitRate);

// Status flags of the 'F' reply, as the Lawicel adapter defines them.
inline constexpr uint8_t kStatusRxQueueFull = 0x01;
inline constexpr uint8_t kStatusTxQueueFull = 0x02;
inline constexpr uint8_t kStatusErrorWarning = 0x04;
inline constexpr uint8_t kStatusDataOverrun = 0x08;
inline constexpr uint8_t kStatusErrorPassive = 0x20;
inline constexpr uint8_t kStatusArbitrationLost = 0x40;
// "Bus error": adapters set it when the controller went bus off.
inline constexpr uint8_t kStatusBusError = 0x80;

// Time stamps count milliseconds from 0 to 59999, then start over.
inline constexpr int kStampPeriodMs = 60000;

// The frame line with its '\r' into out, which must hold kMaxLineLength + 1 bytes; stampMs
// (0-59999) is appended after the data, -1 for none. Returns the length, 0 for a frame the
// protocol cannot carry (ID out of range, Len above 8) or a stamp out of range.
size_t EncodeFrame(const CAN_msg& frame, int stampMs, char* out);

enum class DecodeError {
    kNone,
    kBadHex,          // a character that is not a hexadecimal digit where one belongs
    kBadLength,       // the line is too short or too long for its form
    kBadValue,        // an ID beyond its form's range, a data length above 8
    kTooLong,         // no '\r' within kMaxLineLength characters: skipped to the next one
    kLostTerminator,  // a new line began where the last should have ended
    kUnknown,         // a line that starts with no letter the protocol knows
};

const char* DescribeError(DecodeError error);

// A frame line without its '\r' ("t1232AABB", optionally with a time stamp after the data) into
// frame and stampMs (-1 when the line has none). kNone on success; frame is left as it was on
// error. Shared by both directions: an adapter's host lines are frames without stamps.
DecodeError ParseFrame(std::string_view line, CAN_msg* frame, int* stampMs);

enum class ItemKind {
    kFrame,    // a bus frame: frame, stampMs
    kOk,       // '\r': the last command was done
    kRefused,  // '\a': the last command was refused
    kSent,     // "z" or "Z": a frame the host sent went out
    kStatus,   // "Fxx": flags
    kVersion,  // "V...": text after the letter
    kSerial,   // "N...": text after the letter
    kError,    // a line dropped: error
};

struct Item {
    ItemKind kind = ItemKind::kOk;
    CAN_msg frame{};
    int stampMs = -1;
    uint8_t flags = 0;
    std::string text;
    DecodeError error = DecodeError::kNone;
};

// Decodes what an adapter sends, bytes as they come: a line may be split across any number of
// Feed calls. Memory is bounded: a line longer than kMaxLineLength is reported once and skipped
// up to the next '\r'. A lost '\r' is noticed when a letter that starts a line arrives after a
// line that could have ended there; the broken line is reported and decoding goes on from that
// letter. Frames with and without time stamps are both taken, so it need not know whether "Z1"
// was accepted; a '\n' after a line's '\r' is passed over.
class Decoder {
public:
    // Appends an item for every line or reply the bytes complete; returns how many.
    size_t Feed(const uint8_t* bytes, size_t length, std::vector<Item>& out);
    // Forgets a partial line, as after reopening the port.
    void Reset();

private:
    void FeedByte(uint8_t b, std::vector<Item>& out);
    void EndLine(std::vector<Item>& out);

    char line_[kMaxLineLength];
    size_t length_ = 0;
    bool skipping_ = false;
};

// Turns the adapter's wrapping millisecond stamps into a count that never goes back. The rule:
// a stamp lower than the last one means the counter wrapped once in between; an equal or higher
// one means it did not. So a gap of 60 s or more between two frames is taken as shorter by whole
// periods: a receiver that needs such gaps right must check the stamps against its own clock.
class StampUnwrapper {
public:
    // Milliseconds since the counter's zero before the first stamp seen. Stamps of
    // kStampPeriodMs or more are taken modulo the period.
    int64_t Unwrap(int stampMs);
    // Starts over, as after reopening the channel.
    void Reset() { started_ = false; }

private:
    bool started_ = false;
    int last_ = 0;
    int64_t base_ = 0;
};

}  // namespace korvex::slcan
