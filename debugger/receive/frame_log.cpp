#include "frame_log.h"

#include <algorithm>
#include <cstring>
#include <iterator>

void TFrameLog::Append(std::span<const TRxLine> block) {
    const TRxLine* from = block.data();
    std::size_t left = block.size();
    while (left > 0) {
        const auto offset = static_cast<std::size_t>(count_ % kChunkLines);
        if (offset == 0) {
            // Default-initialised: the lines are written right below, zeroing them first is waste.
            chunks_.push_back(std::shared_ptr<TFrameLogChunk>(new TFrameLogChunk));
        }
        const std::size_t n = std::min(left, static_cast<std::size_t>(kChunkLines) - offset);
        std::memcpy(&chunks_.back()->Lines[offset], from, n * sizeof(TRxLine));
        from += n;
        left -= n;
        count_ += static_cast<qsizetype>(n);
    }
}

void TFrameLog::Append(TFrameLog&& other) {
    Q_ASSERT(&other != this);
    if (count_ % kChunkLines == 0) {
        // On a chunk boundary the chunks themselves change hands; the next Append fills the
        // last one's free lines.
        chunks_.insert(chunks_.end(), std::make_move_iterator(other.chunks_.begin()),
                       std::make_move_iterator(other.chunks_.end()));
        count_ += other.count_;
        other.Clear();
        return;
    }
    qsizetype left = other.count_;
    for (auto& chunk : other.chunks_) {
        const qsizetype n = std::min(left, kChunkLines);
        Append(std::span<const TRxLine>(chunk->Lines.data(), static_cast<std::size_t>(n)));
        left -= n;
        chunk.reset();
    }
    other.Clear();
}

void TFrameLog::Clear() {
    // swap rather than clear(): the chunk table's own capacity goes too.
    std::vector<std::shared_ptr<TFrameLogChunk>>().swap(chunks_);
    count_ = 0;
}

QString TFrameLog::Text(qsizetype first, qsizetype count) const {
    // The part of [first, first + count) that holds lines.
    qsizetype begin = 0;
    qsizetype end = 0;
    if (count > 0 && first < count_) {
        begin = std::max<qsizetype>(first, 0);
        end = count >= count_ - first ? count_ : first + count;
    }
    QString text;
    if (begin >= end) return text;

    // Most lines are 80 characters; the rare longer ones grow the string past this.
    text.reserve((end - begin) * 81);
    char buffer[kRxLineMaxChars];
    for (qsizetype i = begin; i < end; ++i) {
        if (i != begin) text.append(QLatin1Char('\n'));
        text.append(QLatin1StringView(buffer, FormatRxLine(Line(i), buffer)));
    }
    return text;
}

TFrameLogRange TFrameLog::Range(qsizetype first, qsizetype count) const {
    TFrameLogRange range;
    first = std::max<qsizetype>(first, 0);
    if (count <= 0 || first >= count_) return range;
    const qsizetype end = count >= count_ - first ? count_ : first + count;
    range.offset_ = first % kChunkLines;
    range.count_ = end - first;
    range.chunks_.assign(chunks_.begin() + first / kChunkLines,
                         chunks_.begin() + (end - 1) / kChunkLines + 1);
    return range;
}

std::size_t TFrameLog::MemoryBytes() const {
    return chunks_.size() * sizeof(TFrameLogChunk) + chunks_.capacity() * sizeof(chunks_[0]);
}
