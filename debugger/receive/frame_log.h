#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rx_line.h"

struct TFrameLogChunk;

// The text of a note line (TRxLine::IsNote) and where it stands.
struct TFrameLogNote {
    qsizetype Line;
    QString Text;
};

// A fixed range of a log's lines that another thread may read while the log grows or is
// cleared: it keeps the chunks it covers alive, and lines once stored never change.
class TFrameLogRange {
public:
    TFrameLogRange() = default;

    qsizetype Count() const { return count_; }
    // 0 <= index < Count(), counted from the range's first line.
    const TRxLine& Line(qsizetype index) const;
    // The text of a note line; empty for a frame.
    QString NoteText(qsizetype index) const;

private:
    friend class TFrameLog;
    std::vector<std::shared_ptr<const TFrameLogChunk>> chunks_;
    std::vector<TFrameLogNote> notes_;  // lines counted from the range's first line
    qsizetype offset_ = 0;              // of the first line in the first chunk
    qsizetype count_ = 0;
    // A picked range's lines, counted from the first chunk's first line; empty for a range of
    // consecutive lines.
    std::vector<uint32_t> picks_;
};

// The received-frame log: every drained line, without a length limit, as compact records in
// fixed-size chunks. Growing allocates one chunk at a time and never moves stored lines, so a
// log of many millions of lines costs no long reallocation on the user-interface thread.
// Not thread-safe; it lives on the user-interface thread (ranges taken from it may travel).
class TFrameLog {
public:
    static constexpr qsizetype kChunkLines = 4096;

    // One tick's block, in arrival order.
    void Append(std::span<const TRxLine> block);
    // A note line with the text, standing where the frames of timeUs would.
    void AppendNote(const QString& text, int64_t timeUs);
    // Moves every line of other to the end of this log, giving other's memory back as it goes.
    void Append(TFrameLog&& other);
    // Drops every line; the chunks that no range still holds go back to the system
    // (ReturnFreedMemory).
    void Clear();

    qsizetype Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // 0 <= index < Count().
    const TRxLine& Line(qsizetype index) const;
    QString LineText(qsizetype index) const;
    // The text of a note line; empty for a frame.
    QString NoteText(qsizetype index) const;

    // The texts of lines first .. first + count - 1 joined with "\n" (no newline after the
    // last), as they go to the clipboard. The range is clipped to the stored lines.
    QString Text(qsizetype first, qsizetype count) const;

    // Lines first .. first + count - 1, clipped to the stored lines.
    TFrameLogRange Range(qsizetype first, qsizetype count) const;
    // The lines with the given numbers, ascending and each below Count(), as a range whose line i
    // is lines[i]: the lines a filtered view shows.
    TFrameLogRange Pick(std::vector<uint32_t> lines) const;

    // Bytes held for the lines, chunk headers and chunk table included (heap overhead excluded).
    std::size_t MemoryBytes() const;

    // Chunks of every log and range of the process that are still allocated.
    static qsizetype LiveChunks();
    // Freed chunks lie between other allocations, where the allocator would keep them for reuse:
    // a cleared log of millions of lines would go on holding its size. This hands the free
    // memory back to the system once enough chunks were freed since the last time.
    static void ReturnFreedMemory();

private:
    void Reset();

    std::vector<std::shared_ptr<TFrameLogChunk>> chunks_;
    std::vector<TFrameLogNote> notes_;  // in line order
    qsizetype count_ = 0;
};

struct TFrameLogChunk {
    TFrameLogChunk();
    ~TFrameLogChunk();
    TFrameLogChunk(const TFrameLogChunk&) = delete;
    TFrameLogChunk& operator=(const TFrameLogChunk&) = delete;

    // Left uninitialised: the lines are written right after the chunk is made.
    std::array<TRxLine, TFrameLog::kChunkLines> Lines;
};

inline const TRxLine& TFrameLog::Line(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < count_);
    return chunks_[static_cast<std::size_t>(index / kChunkLines)]
        ->Lines[static_cast<std::size_t>(index % kChunkLines)];
}

inline const TRxLine& TFrameLogRange::Line(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < count_);
    const qsizetype at = picks_.empty() ? offset_ + index : picks_[static_cast<std::size_t>(index)];
    return chunks_[static_cast<std::size_t>(at / TFrameLog::kChunkLines)]
        ->Lines[static_cast<std::size_t>(at % TFrameLog::kChunkLines)];
}
