#include "rx_shown_lines.h"

#include <algorithm>

qsizetype TRxShownLines::TLineIndex::LowerBound(uint32_t line) const {
    qsizetype low = 0;
    qsizetype high = size_;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if ((*this)[middle] < line) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::vector<uint32_t> TRxShownLines::TLineIndex::Copy(qsizetype first, qsizetype count) const {
    std::vector<uint32_t> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = first; i < first + count; ++i) lines.push_back((*this)[i]);
    return lines;
}

void TRxShownLines::Scan(const TFrameLog& log, TIndex& index, qsizetype end) {
    Q_ASSERT(end <= log.Count() && end <= qsizetype{UINT32_MAX});
    if (index.Filter.IsAll()) {
        index.Scanned = end;
        return;
    }
    for (qsizetype i = index.Scanned; i < end; ++i) {
        if (index.Filter.Shows(log.Line(i))) index.Lines.Add(static_cast<uint32_t>(i));
    }
    index.Scanned = end;
}

double TRxShownLines::RebuildProgress(const TFrameLog& log) const {
    if (!next_ || log.IsEmpty()) return 1.0;
    return static_cast<double>(next_->Scanned) / static_cast<double>(log.Count());
}

bool TRxShownLines::SetFilter(const TRxIdFilter& filter, const TFrameLog& log) {
    if (filter == shown_.Filter) {
        next_.reset();
        return false;
    }
    if (next_ && filter == next_->Filter) return false;
    next_.emplace();
    next_->Filter = filter;
    if (filter.IsAll() || log.Count() <= kStepLines) return Step(log, kStepLines);
    return false;
}

void TRxShownLines::Sync(const TFrameLog& log) {
    if (log.Count() < shown_.Scanned) Clear();
    Scan(log, shown_, log.Count());
}

bool TRxShownLines::Step(const TFrameLog& log, qsizetype maxLines) {
    if (!next_) return false;
    if (log.Count() < next_->Scanned) {
        Clear();
        Sync(log);
        return true;
    }
    const qsizetype end =
        next_->Filter.IsAll()
            ? log.Count()
            : std::min(log.Count(), next_->Scanned + std::max<qsizetype>(maxLines, 1));
    Scan(log, *next_, end);
    if (next_->Scanned < log.Count()) return false;
    shown_ = std::move(*next_);
    next_.reset();
    return true;
}

void TRxShownLines::Clear() {
    if (next_) {
        shown_.Filter = next_->Filter;
        next_.reset();
    }
    shown_.Lines = TLineIndex();
    shown_.Scanned = 0;
}

qsizetype TRxShownLines::Count() const {
    return shown_.Filter.IsAll() ? shown_.Scanned : shown_.Lines.Size();
}

qsizetype TRxShownLines::LineOfRow(qsizetype row) const {
    Q_ASSERT(row >= 0 && row < Count());
    return shown_.Filter.IsAll() ? row : qsizetype{shown_.Lines[row]};
}

qsizetype TRxShownLines::RowAtOrAfter(qsizetype line) const {
    if (shown_.Filter.IsAll()) return std::clamp<qsizetype>(line, 0, Count());
    if (line <= 0) return 0;
    if (line > qsizetype{UINT32_MAX}) return Count();
    return shown_.Lines.LowerBound(static_cast<uint32_t>(line));
}

qsizetype TRxShownLines::RowOfLine(qsizetype line) const {
    const qsizetype row = RowAtOrAfter(line);
    return row < Count() && LineOfRow(row) == line ? row : -1;
}

TRxTimeOrigin TRxShownLines::OriginOfRow(const TFrameLog& log, qsizetype row) const {
    const int64_t own = log.Line(LineOfRow(row)).TimeUs;
    return {log.Line(0).TimeUs, row > 0 ? log.Line(LineOfRow(row - 1)).TimeUs : own};
}

QString TRxShownLines::RowText(const TFrameLog& log, qsizetype row,
                               const TRxLineFormat& format) const {
    const qsizetype line = LineOfRow(row);
    if (log.Line(line).IsNote()) return log.NoteText(line);
    return FormatRxLine(log.Line(line), format, OriginOfRow(log, row));
}

std::pair<qsizetype, qsizetype> TRxShownLines::ClipRows(qsizetype firstRow, qsizetype count) const {
    const qsizetype begin = std::clamp<qsizetype>(firstRow, 0, Count());
    const qsizetype end = count <= 0 ? begin : std::min(Count(), begin + std::min(count, Count()));
    return {begin, end};
}

QString TRxShownLines::Text(const TFrameLog& log, qsizetype firstRow, qsizetype count,
                            const TRxLineFormat& format) const {
    const auto [begin, end] = ClipRows(firstRow, count);
    QString text;
    if (begin >= end) return text;
    text.reserve((end - begin) * 81);
    char buffer[kRxLineMaxChars];
    TRxTimeOrigin origin = OriginOfRow(log, begin);
    for (qsizetype row = begin; row < end; ++row) {
        if (row != begin) text.append(QLatin1Char('\n'));
        const qsizetype line = LineOfRow(row);
        const TRxLine& rxLine = log.Line(line);
        if (rxLine.IsNote()) {
            text.append(log.NoteText(line));
        } else {
            text.append(QLatin1StringView(buffer, FormatRxLine(rxLine, format, origin, buffer)));
        }
        origin.PreviousUs = rxLine.TimeUs;
    }
    return text;
}

TFrameLogRange TRxShownLines::Range(const TFrameLog& log, qsizetype firstRow,
                                    qsizetype count) const {
    const auto [begin, end] = ClipRows(firstRow, count);
    if (shown_.Filter.IsAll()) return log.Range(begin, end - begin);
    return log.Pick(shown_.Lines.Copy(begin, end - begin));
}

std::size_t TRxShownLines::MemoryBytes() const {
    return shown_.Lines.MemoryBytes() + (next_ ? next_->Lines.MemoryBytes() : 0);
}
