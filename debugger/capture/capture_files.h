#pragma once

#include <QString>
#include <cstdint>

#include "capture_job.h"
#include "frame_log.h"
#include "timed_frame.h"

// Saving frame log lines to a capture file and reading a capture file into lines; both run as a
// TCaptureJob's work, on any thread.

struct TCaptureSaveResult {
    bool Saved = false;
    bool Cancelled = false;
    QString Error;  // why it failed, when neither saved nor cancelled
};

// Writes the lines to a temporary file beside path and gives it the name only when complete, so
// a cancel, a failure or a crash never leaves part of a capture under that name.
TCaptureSaveResult SaveCapture(const TFrameLogRange& lines, const QString& path,
                               korvex::capture::Format format, TCaptureJob::Control& control);

struct TCaptureOpenResult {
    bool Read = false;
    bool Cancelled = false;
    QString Error;
    TFrameLog Lines;
    int64_t BadLines = 0;
    int64_t FirstBadLine = 0;  // 1-based
};

// Reads a candump log or an ASC file, whichever it is.
TCaptureOpenResult OpenCapture(const QString& path, TCaptureJob::Control& control);
