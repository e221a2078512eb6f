#include "frame_log.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic<qsizetype> liveChunks{0};
std::atomic<qsizetype> freedChunks{0};

// About 6 MB: below this, handing memory back is not worth a walk through the allocator.
constexpr qsizetype kReturnAfterChunks = 64;

// The note of a line among notes in line order, or nullptr.
const TFrameLogNote* FindNote(const std::vector<TFrameLogNote>& notes, qsizetype line) {
    const auto at = std::lower_bound(
        notes.begin(), notes.end(), line,
        [](const TFrameLogNote& note, qsizetype wanted) { return note.Line < wanted; });
    return at != notes.end() && at->Line == line ? &*at : nullptr;
}

}  // namespace

TFrameLogChunk::TFrameLogChunk() { liveChunks.fetch_add(1, std::memory_order_relaxed); }

TFrameLogChunk::~TFrameLogChunk() {
    liveChunks.fetch_sub(1, std::memory_order_relaxed);
    freedChunks.fetch_add(1, std::memory_order_relaxed);
}

QString TFrameLogRange::NoteText(qsizetype index) const {
    const TFrameLogNote* note = FindNote(notes_, index);
    return note != nullptr ? note->Text : QString();
}

void TFrameLog::Append(std::span<const TRxLine> block) {
    const TRxLine* from = block.data();
    std::size_t left = block.size();
    while (left > 0) {
        const auto offset = static_cast<std::size_t>(count_ % kChunkLines);
        if (offset == 0) chunks_.push_back(std::make_shared<TFrameLogChunk>());
        const std::size_t n = std::min(left, static_cast<std::size_t>(kChunkLines) - offset);
        std::memcpy(&chunks_.back()->Lines[offset], from, n * sizeof(TRxLine));
        from += n;
        left -= n;
        count_ += static_cast<qsizetype>(n);
    }
}

void TFrameLog::AppendNote(const QString& text, int64_t timeUs) {
    TRxLine line{};
    line.Msg.Cmd = korvex::kCommandMark;
    line.TimeUs = timeUs;
    notes_.push_back({count_, text});
    Append(std::span<const TRxLine>(&line, 1));
}

void TFrameLog::Append(TFrameLog&& other) {
    Q_ASSERT(&other != this);
    for (const TFrameLogNote& note : other.notes_)
        notes_.push_back({count_ + note.Line, note.Text});
    if (count_ % kChunkLines == 0) {
        // On a chunk boundary the chunks themselves change hands; the next Append fills the
        // last one's free lines.
        chunks_.insert(chunks_.end(), std::make_move_iterator(other.chunks_.begin()),
                       std::make_move_iterator(other.chunks_.end()));
        count_ += other.count_;
        other.Reset();
        return;
    }
    qsizetype left = other.count_;
    for (auto& chunk : other.chunks_) {
        const qsizetype n = std::min(left, kChunkLines);
        Append(std::span<const TRxLine>(chunk->Lines.data(), static_cast<std::size_t>(n)));
        left -= n;
        chunk.reset();
    }
    other.Reset();
}

void TFrameLog::Reset() {
    // swap rather than clear(): the tables' own capacity goes too.
    std::vector<std::shared_ptr<TFrameLogChunk>>().swap(chunks_);
    std::vector<TFrameLogNote>().swap(notes_);
    count_ = 0;
}

void TFrameLog::Clear() {
    Reset();
    ReturnFreedMemory();
}

QString TFrameLog::LineText(qsizetype index) const {
    const TRxLine& line = Line(index);
    return line.IsNote() ? NoteText(index) : FormatRxLine(line);
}

QString TFrameLog::NoteText(qsizetype index) const {
    const TFrameLogNote* note = FindNote(notes_, index);
    return note != nullptr ? note->Text : QString();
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
        const TRxLine& line = Line(i);
        if (line.IsNote()) {
            text.append(NoteText(i));
        } else {
            text.append(QLatin1StringView(buffer, FormatRxLine(line, buffer)));
        }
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
    for (const TFrameLogNote& note : notes_) {
        if (note.Line >= first && note.Line < end)
            range.notes_.push_back({note.Line - first, note.Text});
    }
    return range;
}

TFrameLogRange TFrameLog::Pick(std::vector<uint32_t> lines) const {
    TFrameLogRange range;
    if (lines.empty()) return range;
    Q_ASSERT(std::is_sorted(lines.begin(), lines.end()) && lines.back() < count_);
    const qsizetype firstChunk = lines.front() / kChunkLines;
    const auto base = static_cast<uint32_t>(firstChunk * kChunkLines);
    range.count_ = static_cast<qsizetype>(lines.size());
    range.chunks_.assign(chunks_.begin() + firstChunk,
                         chunks_.begin() + lines.back() / kChunkLines + 1);
    for (const TFrameLogNote& note : notes_) {
        const auto at = std::lower_bound(lines.begin(), lines.end(), note.Line);
        if (at != lines.end() && *at == note.Line)
            range.notes_.push_back({at - lines.begin(), note.Text});
    }
    for (uint32_t& line : lines) line -= base;
    range.picks_ = std::move(lines);
    return range;
}

std::size_t TFrameLog::MemoryBytes() const {
    return chunks_.size() * sizeof(TFrameLogChunk) + chunks_.capacity() * sizeof(chunks_[0]);
}

qsizetype TFrameLog::LiveChunks() { return liveChunks.load(std::memory_order_relaxed); }

void TFrameLog::ReturnFreedMemory() {
    if (freedChunks.load(std::memory_order_relaxed) < kReturnAfterChunks) return;
    freedChunks.store(0, std::memory_order_relaxed);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
