#include "capture_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "capture_writer.h"

namespace {

// Text is handed to the file in pieces of about this size; cancelling is checked between them.
constexpr std::size_t kFlushBytes = 256 * 1024;
constexpr std::size_t kOpenBlockLines = 4096;

}  // namespace

TCaptureSaveResult SaveCapture(const TFrameLogRange& lines, const QString& path,
                               korvex::capture::Format format, TCaptureJob::Control& control) {
    TCaptureSaveResult result;
    control.Total.store(lines.Count());

    // The capture starts at its earliest line: opened captures may sit after later lines.
    int64_t start = std::numeric_limits<int64_t>::max();
    for (qsizetype i = 0; i < lines.Count(); ++i) start = std::min(start, lines.Line(i).TimeUs);
    if (lines.Count() == 0) {
        start = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.Error = file.errorString();
        return result;
    }
    const korvex::capture::CaptureWriter writer(format, start);
    std::string text;
    text.reserve(kFlushBytes + 256);
    const auto flush = [&] {
        const bool written = file.write(text.data(), static_cast<qint64>(text.size())) ==
                             static_cast<qint64>(text.size());
        text.clear();
        return written;
    };

    writer.Begin(text);
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const TRxLine& line = lines.Line(i);
        writer.Append(text, line.Msg, line.TimeUs);
        if (text.size() >= kFlushBytes) {
            if (!flush()) break;
            control.Done.store(i + 1, std::memory_order_relaxed);
            if (control.Cancelled.load()) break;
        }
    }
    if (control.Cancelled.load()) {
        file.cancelWriting();
        result.Cancelled = true;
        return result;
    }
    writer.End(text);
    flush();
    // A failed write above makes commit fail too, with the reason.
    if (!file.commit()) {
        result.Error = file.errorString();
        return result;
    }
    control.Done.store(lines.Count());
    result.Saved = true;
    return result;
}

TCaptureOpenResult OpenCapture(const QString& path, TCaptureJob::Control& control) {
    TCaptureOpenResult result;
    {
        // QFile names the reason when the file cannot be opened.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            result.Error = probe.errorString();
            return result;
        }
    }
    control.Total.store(QFileInfo(path).size());
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in) {
        result.Error = QStringLiteral("cannot read %1").arg(path);
        return result;
    }

    korvex::capture::CaptureReader reader(in);
    korvex::capture::TimedFrame frame;
    std::vector<TRxLine> block;
    block.reserve(kOpenBlockLines);
    while (reader.Next(&frame)) {
        block.push_back(TRxLine{frame.frame, frame.timestampUs});
        if (block.size() == kOpenBlockLines) {
            result.Lines.Append(block);
            block.clear();
            control.Done.store(static_cast<int64_t>(reader.BytesRead()), std::memory_order_relaxed);
            if (control.Cancelled.load()) {
                result.Lines.Clear();
                result.Cancelled = true;
                return result;
            }
        }
    }
    result.Lines.Append(block);
    if (reader.Failed()) {
        result.Lines.Clear();
        result.Error = QStringLiteral("read error in %1").arg(path);
        return result;
    }
    control.Done.store(static_cast<int64_t>(reader.BytesRead()));
    result.BadLines = reader.BadLines();
    result.FirstBadLine = reader.FirstBadLine();
    result.Read = true;
    return result;
}
