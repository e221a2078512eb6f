#pragma once

#include <QString>
#include <cstdint>

#include "can_msg.h"

// One received frame as the text display keeps it: the record plus its reception time.
// The text is built only when the line is shown or copied.
// A line can also be a note of the log's own (where an opened capture starts): its record
// carries the command mark, which no frame from the bus has, and the log keeps its text.
struct TRxLine {
    CAN_msg Msg;
    int64_t TimeUs;  // reception time, microseconds since the Unix epoch

    bool IsNote() const { return Msg.Cmd == korvex::kCommandMark; }
};

static_assert(sizeof(TRxLine) == 24);

// Longest line: a standard-layout line whose ID needs all eight hex digits.
inline constexpr int kRxLineMaxChars = 85;

// The text of one line, "0x%08x ..." for Fmt 1 and five spaces + "0x%03x ..." otherwise, the
// reception time as the local time of day HH:mm:ss. Writes at most kRxLineMaxChars characters (no
// terminator) and returns the count.
int FormatRxLine(const TRxLine& line, char* out);
QString FormatRxLine(const TRxLine& line);
QString FormatRxLine(const CAN_msg& msg, int64_t timeUs);
