#pragma once

#include <QString>
#include <cstdint>

#include "can_msg.h"

// A frame the program sent is marked in the record's command byte, which a frame on the bus
// never uses (0 there) and a note uses with kCommandMark; the mark never leaves the log.
inline constexpr uint8_t kTxLineMark = 0xFE;

// One received frame as the text display keeps it: the record plus its reception time.
// The text is built only when the line is shown or copied.
// A line can also be a note of the log's own (where an opened capture starts): its record
// carries the command mark, which no frame from the bus has, and the log keeps its text.
// A line can also be a frame the program sent, at its send time (IsTx).
struct TRxLine {
    CAN_msg Msg;
    int64_t TimeUs;  // reception time, microseconds since the Unix epoch

    bool IsNote() const { return Msg.Cmd == korvex::kCommandMark; }
    bool IsTx() const { return Msg.Cmd == kTxLineMark; }
};

static_assert(sizeof(TRxLine) == 24);

// The line of a frame from the bus. The command byte, which carries no meaning in a bus frame,
// is cleared so that no received record can pass for a note or a sent frame.
TRxLine ReceivedLine(const CAN_msg& msg, int64_t timeUs);
// The line of a frame the program sent, at its send time.
TRxLine SentLine(const CAN_msg& msg, int64_t timeUs);

// How the Time column shows a line's time. The values are what the store keeps.
enum class TRxTimeDisplay : int {
    kTimeOfDay = 0,      // local HH:mm:ss, the log's own
    kMilliseconds = 1,   // local HH:mm:ss.zzz
    kMicroseconds = 2,   // local HH:mm:ss.zzzzzz
    kSincePrevious = 3,  // seconds since the previous shown line, 0.000250
    kSinceFirst = 4,     // seconds since the log's first line, 12.345678
};
inline constexpr int kRxTimeDisplayCount = 5;

// A stored value back to a display; anything unknown is the time of day.
TRxTimeDisplay RxTimeDisplayFromStored(int value);
// The caption of the display's menu item.
QString RxTimeDisplayCaption(TRxTimeDisplay display);
// The caption of the log's Time column, naming the display: "时间 (毫秒)".
QString RxTimeColumnCaption(TRxTimeDisplay display);

// What the text of a line shows beyond the fixed columns.
struct TRxLineFormat {
    TRxTimeDisplay Time = TRxTimeDisplay::kTimeOfDay;
    bool Direction = false;  // a "Dir" column, "Rx" or "Tx", between Typ and Time

    bool operator==(const TRxLineFormat&) const = default;
};

// The times the relative displays count from.
struct TRxTimeOrigin {
    int64_t FirstUs = 0;     // the log's first line
    int64_t PreviousUs = 0;  // the shown line before this one; its own time for the first
};

// Longest line in any format: a standard-layout line whose ID needs all eight hex digits, the
// direction column, and a relative time of the widest 64-bit difference.
inline constexpr int kRxLineMaxChars = 101;
// Longest time text.
inline constexpr int kRxTimeMaxChars = 21;

// How many data bytes a line shows: Len (at most 8) for a data frame, none for a remote frame.
int RxLineDataBytes(const CAN_msg& msg);

// The text of one line, "0x%08x ..." for Fmt 1 and five spaces + "0x%03x ..." otherwise, the
// reception time as the local time of day HH:mm:ss. A data byte the line does not show
// (RxLineDataBytes) is five blanks in place of " 0x00". Writes at most kRxLineMaxChars characters
// (no terminator) and returns the count.
int FormatRxLine(const TRxLine& line, char* out);
QString FormatRxLine(const TRxLine& line);
QString FormatRxLine(const CAN_msg& msg, int64_t timeUs);

// The same in a chosen format; with the default format the text is the one above.
int FormatRxLine(const TRxLine& line, const TRxLineFormat& format, const TRxTimeOrigin& origin,
                 char* out);
QString FormatRxLine(const TRxLine& line, const TRxLineFormat& format, const TRxTimeOrigin& origin);

// The time column alone (at most kRxTimeMaxChars characters).
int FormatRxTime(int64_t timeUs, TRxTimeDisplay display, const TRxTimeOrigin& origin, char* out);
QString FormatRxTime(int64_t timeUs, TRxTimeDisplay display, const TRxTimeOrigin& origin);
