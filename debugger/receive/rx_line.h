#pragma once

#include <QString>
#include <QTime>
#include <cstdint>

#include "can_msg.h"

// One received frame as the text display keeps it: the record plus the time of day it was drained.
// The text is built only when the line is shown or copied.
struct TRxLine {
    CAN_msg Msg;
    uint32_t MsecsOfDay;  // local time of day at drain, 0 .. 86'399'999
};

static_assert(sizeof(TRxLine) == 20);

// Longest line: a standard-layout line whose ID needs all eight hex digits.
inline constexpr int kRxLineMaxChars = 85;

TRxLine MakeRxLine(const CAN_msg& msg, QTime drainTime);

// The text of one line, "0x%08x ..." for Fmt 1 and five spaces + "0x%03x ..." otherwise, the time
// as HH:mm:ss. Writes at most kRxLineMaxChars characters (no terminator) and returns the count.
int FormatRxLine(const TRxLine& line, char* out);
QString FormatRxLine(const TRxLine& line);
QString FormatRxLine(const CAN_msg& msg, QTime drainTime);
