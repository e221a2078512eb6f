#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_log.h"
#include "rx_id_filter.h"
#include "rx_shown_lines.h"

// What the find bar looks for, read from its text (blanks around it do not count):
// - one ID in the filter's notation ("123", "0x7DF", "18FF50E5", "100x"): the frames of that ID;
// - two or more bytes, each two hex digits or "??" for any byte, separated by blanks
//   ("12 34 ?? 56"), or one or more after "#" ("#12"): data frames whose data bytes up to Len hold
//   the pattern at some position (remote frames carry no data);
// - any other text, or any text between double quotes ("\"0x12 0x34\""): the lines whose shown
//   text, in the view's format, holds it, case ignored; note lines by their own text.
// A single two-digit word such as "12" is an ID; "#12" finds the byte.
class TRxSearchQuery {
public:
    enum class TKind { kNone, kId, kBytes, kText };

    TRxSearchQuery() = default;
    static TRxSearchQuery Parse(QStringView text);

    TKind Kind() const { return kind_; }
    const TRxId& Id() const { return id_; }
    // Byte values, -1 for "??".
    const std::vector<int>& Bytes() const { return bytes_; }
    const QString& Text() const { return text_; }

private:
    TKind kind_ = TKind::kNone;
    TRxId id_;
    std::vector<int> bytes_;
    QString text_;
};

struct TRxSearchHit {
    qsizetype Row = -1;    // the shown row found, -1 when none
    bool Wrapped = false;  // the search went past the last (first, backwards) row to find it

    bool Found() const { return Row >= 0; }
};

// Looks through the shown rows for the query, starting after currentRow (before it, backward),
// round past the end to the other end and on up to currentRow itself. currentRow -1 (no current
// row) starts at the first row (the last, backward). format is the view's: text queries match
// what the view shows. A hit at or before (after, backward) currentRow is Wrapped.
TRxSearchHit FindRxLine(const TFrameLog& log, const TRxShownLines& shown,
                        const TRxSearchQuery& query, const TRxLineFormat& format,
                        qsizetype currentRow, bool backward);
