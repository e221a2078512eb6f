#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "rx_line.h"

// The received-frame log: every drained line, without a length limit, as compact records in
// fixed-size chunks. Growing allocates one chunk at a time and never moves stored lines, so a
// log of many millions of lines costs no long reallocation on the user-interface thread.
// Not thread-safe; it lives on the user-interface thread.
class TFrameLog {
public:
    static constexpr qsizetype kChunkLines = 4096;

    // One tick's block, in arrival order.
    void Append(std::span<const TRxLine> block);
    // Drops every line and gives the memory back.
    void Clear();

    qsizetype Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // 0 <= index < Count().
    const TRxLine& Line(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < count_);
        return chunks_[static_cast<std::size_t>(index / kChunkLines)]
            ->Lines[static_cast<std::size_t>(index % kChunkLines)];
    }
    QString LineText(qsizetype index) const { return FormatRxLine(Line(index)); }

    // The texts of lines first .. first + count - 1 joined with "\n" (no newline after the
    // last), as they go to the clipboard. The range is clipped to the stored lines.
    QString Text(qsizetype first, qsizetype count) const;

    // Bytes held for the lines, chunk headers and chunk table included (heap overhead excluded).
    std::size_t MemoryBytes() const;

private:
    struct Chunk {
        std::array<TRxLine, kChunkLines> Lines;
    };

    std::vector<std::unique_ptr<Chunk>> chunks_;
    qsizetype count_ = 0;
};
