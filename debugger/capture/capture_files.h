#pragma once

#include <QFileDevice>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture_job.h"
#include "frame_log.h"
#include "timed_frame.h"

// Saving frame log lines to a capture file and reading a capture file into lines; both run as a
// TCaptureJob's work, on any thread. What the user is told about either afterwards.

// The file types a capture is saved as, in the order the save dialog lists them.
struct TCaptureFileType {
    korvex::capture::Format Format;
    QString Suffix;  // without the dot
    QString Filter;  // "name (*.suffix)"
};
const std::vector<TCaptureFileType>& CaptureFileTypes();

struct TCaptureSaveTarget {
    QString Path;
    korvex::capture::Format Format;
    bool SuffixAdded = false;  // Path is the typed name with the shown type's suffix
};

// The file a name from the save dialog stands for. The suffix of one of the types decides the
// format, whichever type the dialog showed: "x.asc" is an ASC file; any other name is saved as
// the shown type, and a name without a suffix gets that type's.
TCaptureSaveTarget SaveTargetOf(const QString& path, int shownType);

struct TCaptureSaveResult {
    bool Saved = false;
    bool Cancelled = false;
    QString Error;  // why it failed, when neither saved nor cancelled
    // Frames the file could not hold as they are (korvex::capture::FrameFit).
    int64_t StandardIdsCut = 0;
    int64_t ExtendedIdsCut = 0;
    int64_t LengthsCut = 0;
};

// Writes the lines to a temporary file beside path and gives it the name only when complete, so
// a cancel, a failure or a crash never leaves part of a capture under that name. Note lines go
// in as comments where the format has them. Sent frames (TRxLine::IsTx) are written as sent:
// "Tx" in ASC and TRC, and in a candump log every line then carries candump -x's " R" or " T".
TCaptureSaveResult SaveCapture(const TFrameLogRange& lines, const QString& path,
                               korvex::capture::Format format, TCaptureJob::Control& control);

// Hands the text to the file and empties it; false when the file did not take all of it (the
// file's commit then fails with the reason).
bool WriteOut(QFileDevice& file, std::string& text);

// The notice after a save: which frames were written other than they are; empty when none.
QString SaveNotice(const TCaptureSaveResult& result);

struct TCaptureOpenResult {
    bool Read = false;
    bool Cancelled = false;
    QString Error;
    // A note naming the file, then its frames; empty when the file holds no frame.
    TFrameLog Lines;
    int64_t Frames = 0;
    int64_t BadLines = 0;
    int64_t FirstBadLine = 0;  // 1-based
    korvex::capture::BadLine FirstBadKind = korvex::capture::BadLine::kFormat;
    std::array<int64_t, korvex::capture::kBadLineKinds> BadByKind{};
};

// Reads a candump log or an ASC file, whichever it is; frames marked as sent become sent lines.
TCaptureOpenResult OpenCapture(const QString& path, TCaptureJob::Control& control);

// The notice after a capture was read: lines skipped and why, or that it held no frame; empty
// when there is nothing to say.
QString OpenNotice(const TCaptureOpenResult& result, const QString& path);

// What the user reads for a kind of skipped line.
QString BadLineText(korvex::capture::BadLine kind);
