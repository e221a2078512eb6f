#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "frame_log.h"
#include "rx_id_filter.h"

// Which lines of a frame log a filtered view shows: the rows of the view, each standing for a line
// number of the log. The log keeps every line; this only indexes it. With the filter showing
// everything it holds no index at all (row = line).
//
// Keeping up: after every append to the log, Sync indexes the new lines (a tick's block costs
// nanoseconds per line). Changing the filter: SetFilter starts a new index and Step builds it, at
// most maxLines lines a call, while the old index stays what the view shows and keeps following
// the log; when the new index has caught up with the log it takes the old one's place and Step
// returns true. A newer SetFilter drops a build under way. A log of no more than one step's lines
// is indexed at once.
//
// Threading: everything runs on the thread that owns the log, the user-interface thread; nothing
// here starts a thread. The caller drives Step from its ticks (the 1 ms drain or a zero-interval
// timer) while IsRebuilding() is true; one default step takes a millisecond or two.
//
// Limits: line numbers are kept in 32 bits, which a log in memory never exceeds (2^32 lines are
// 96 GB of lines).
class TRxShownLines {
public:
    static constexpr qsizetype kStepLines = qsizetype{1} << 18;

    // The filter of the rows shown now.
    const TRxIdFilter& Filter() const { return shown_.Filter; }
    bool IsRebuilding() const { return next_.has_value(); }
    // The share of the log the new index covers, 0 .. 1; 1 when nothing is being built.
    double RebuildProgress(const TFrameLog& log) const;

    // True when the shown rows changed right away; otherwise they change when Step says so.
    bool SetFilter(const TRxIdFilter& filter, const TFrameLog& log);
    // Indexes the lines appended to log since the last call. A log that shrank was cleared.
    void Sync(const TFrameLog& log);
    // Goes on building the new index; true when it replaced the shown rows.
    bool Step(const TFrameLog& log, qsizetype maxLines = kStepLines);
    // The log was cleared; the filter stays (a new one being built takes effect now). Call it
    // when the log is cleared: Sync sees a clear only when the log is shorter than before.
    void Clear();

    // Shown rows, note lines included; the view says "Count() of log.Count() lines".
    qsizetype Count() const;
    // 0 <= row < Count().
    qsizetype LineOfRow(qsizetype row) const;
    // The first row that shows the line or one after it; Count() when there is none. Where a view
    // keeps its current line when the filter changes.
    qsizetype RowAtOrAfter(qsizetype line) const;
    // The row that shows the line, -1 when it is not shown.
    qsizetype RowOfLine(qsizetype line) const;

    // The times the relative time displays of a row count from: the log's first line and the
    // shown row before it.
    TRxTimeOrigin OriginOfRow(const TFrameLog& log, qsizetype row) const;
    // The text of a row as the view shows it; a note's own text.
    QString RowText(const TFrameLog& log, qsizetype row, const TRxLineFormat& format) const;
    // The texts of rows firstRow .. firstRow + count - 1 joined with "\n", clipped to the rows,
    // as they go to the clipboard.
    QString Text(const TFrameLog& log, qsizetype firstRow, qsizetype count,
                 const TRxLineFormat& format) const;
    // Rows firstRow .. firstRow + count - 1, clipped to the rows, as a range another thread may
    // read (saving the shown lines).
    TFrameLogRange Range(const TFrameLog& log, qsizetype firstRow, qsizetype count) const;

    // Bytes held for the indexes.
    std::size_t MemoryBytes() const;

private:
    // Line numbers in blocks that never move: growing never copies millions of rows at once on
    // the user-interface thread, as a doubling vector would.
    class TLineIndex {
    public:
        void Add(uint32_t line) {
            if ((size_ & kMask) == 0)
                blocks_.push_back(std::make_unique_for_overwrite<uint32_t[]>(kBlock));
            blocks_.back()[static_cast<std::size_t>(size_ & kMask)] = line;
            ++size_;
        }
        qsizetype Size() const { return size_; }
        uint32_t operator[](qsizetype i) const {
            return blocks_[static_cast<std::size_t>(i >> kShift)]
                          [static_cast<std::size_t>(i & kMask)];
        }
        // The first position holding line or a later one.
        qsizetype LowerBound(uint32_t line) const;
        std::vector<uint32_t> Copy(qsizetype first, qsizetype count) const;
        std::size_t MemoryBytes() const {
            return blocks_.size() * kBlock * sizeof(uint32_t) + blocks_.capacity() * sizeof(void*);
        }

    private:
        static constexpr int kShift = 14;
        static constexpr qsizetype kBlock = qsizetype{1} << kShift;
        static constexpr qsizetype kMask = kBlock - 1;

        std::vector<std::unique_ptr<uint32_t[]>> blocks_;
        qsizetype size_ = 0;
    };

    struct TIndex {
        TRxIdFilter Filter;
        TLineIndex Lines;       // shown line numbers; unused when the filter shows all
        qsizetype Scanned = 0;  // lines of the log looked at
    };

    static void Scan(const TFrameLog& log, TIndex& index, qsizetype end);
    // [first, end) of the rows, clipped.
    std::pair<qsizetype, qsizetype> ClipRows(qsizetype firstRow, qsizetype count) const;

    TIndex shown_;
    std::optional<TIndex> next_;
};
