#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asc.h"
#include "blf.h"
#include "timed_frame.h"
#include "trc.h"

namespace korvex::capture {

// Reads a capture, candump log, ASC, TRC or BLF, one line (BLF: one object) at a time with
// bounded memory whatever the input (binary, truncated, without newlines). A file that opens with
// BLF's signature is BLF; otherwise the first line that holds something tells the format: a
// candump line opens with "(", a TRC header line with ";" and a TRC 1.x frame line with its
// number and ")". Lines that do not parse are counted and skipped; in BLF, objects that give no
// frame, and the damage that ends the reading, count as such lines.
class CaptureReader {
public:
    // Longer lines are skipped as unparsable; real lines of either format are far shorter.
    static constexpr size_t kMaxLineLength = 4096;

    explicit CaptureReader(std::istream& in);

    // The next frame in file order; false at the end of the input or when reading fails.
    bool Next(TimedFrame* frame);

    std::optional<Format> DetectedFormat() const { return format_; }
    int64_t Lines() const { return lines_; }
    int64_t BadLines() const { return badLines_; }
    int64_t BadLines(BadLine kind) const { return badByKind_[static_cast<size_t>(kind)]; }
    // 1-based number of the first unparsable line and why; 0 and empty when there is none.
    int64_t FirstBadLine() const { return firstBadLine_; }
    const LineError& FirstError() const { return firstError_; }
    uint64_t BytesRead() const { return blf_ ? blf_->BytesRead() : bytesRead_; }
    // The input failed other than by ending.
    bool Failed() const { return failed_; }

private:
    bool NextLine();
    void Refill();
    bool NextObject(TimedFrame* frame);
    void CountBad(const LineError& error);

    std::istream& in_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    std::string line_;
    bool tooLong_ = false;
    bool ended_ = false;
    bool failed_ = false;
    bool probed_ = false;
    std::unique_ptr<BlfReader> blf_;

    std::optional<Format> format_;
    AscParser asc_;
    TrcParser trc_;
    LineError error_;
    int64_t lines_ = 0;
    int64_t badLines_ = 0;
    std::array<int64_t, kBadLineKinds> badByKind_{};
    int64_t firstBadLine_ = 0;
    LineError firstError_;
    uint64_t bytesRead_ = 0;
};

// A whole capture in memory, for the emulator's replay.
struct CaptureFile {
    std::vector<TimedFrame> frames;
    int64_t badLines = 0;
    int64_t firstBadLine = 0;
    std::string firstError;
};

// nullopt when the file cannot be opened or read.
std::optional<CaptureFile> LoadCaptureFile(const std::string& path);

}  // namespace korvex::capture
