#include "capture_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <string>

#include "capture_reader.h"
#include "capture_writer.h"

namespace {

using korvex::capture::BadLine;
using korvex::capture::Format;

// Text is handed to the file in pieces of about this size; cancelling is checked between them.
constexpr std::size_t kFlushBytes = 256 * 1024;
constexpr std::size_t kOpenBlockLines = 4096;

}  // namespace

const std::vector<TCaptureFileType>& CaptureFileTypes() {
    static const std::vector<TCaptureFileType> types{
        {Format::kCandump, QStringLiteral("log"), QStringLiteral("candump 记录 (*.log)")},
        {Format::kAsc, QStringLiteral("asc"), QStringLiteral("Vector ASC 记录 (*.asc)")},
        {Format::kTrc, QStringLiteral("trc"), QStringLiteral("PEAK TRC (*.trc)")},
        {Format::kBlf, QStringLiteral("blf"), QStringLiteral("Vector BLF (*.blf)")},
    };
    return types;
}

TCaptureSaveTarget SaveTargetOf(const QString& path, int shownType) {
    const std::vector<TCaptureFileType>& types = CaptureFileTypes();
    const TCaptureFileType& shown =
        types[static_cast<std::size_t>(std::clamp<int>(shownType, 0, int(types.size()) - 1))];
    const QString suffix = QFileInfo(path).suffix();
    for (const TCaptureFileType& type : types) {
        if (suffix.compare(type.Suffix, Qt::CaseInsensitive) == 0) return {path, type.Format};
    }
    if (!suffix.isEmpty()) return {path, shown.Format};
    const QString dot = path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    return {path + dot + shown.Suffix, shown.Format, true};
}

TCaptureSaveResult SaveCapture(const TFrameLogRange& lines, const QString& path, Format format,
                               TCaptureJob::Control& control) {
    TCaptureSaveResult result;
    control.Total.store(lines.Count());

    // The capture starts at its earliest frame: opened captures may sit after later lines.
    int64_t start = std::numeric_limits<int64_t>::max();
    bool anySent = false;
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const TRxLine& line = lines.Line(i);
        if (!line.IsNote()) start = std::min(start, line.TimeUs);
        anySent = anySent || line.IsTx();
    }
    if (start == std::numeric_limits<int64_t>::max()) {
        start = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.Error = file.errorString();
        return result;
    }
    // Only a capture with sent frames marks directions, so that others stay as they were.
    korvex::capture::CaptureWriter writer(format, start, anySent);
    std::string text;
    text.reserve(kFlushBytes + 256);
    const auto flush = [&] { return WriteOut(file, text); };

    writer.Begin(text);
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const TRxLine& line = lines.Line(i);
        if (line.IsNote()) {
            writer.Comment(text, lines.NoteText(i).toStdString());
            continue;
        }
        const korvex::capture::FrameFit fit = korvex::capture::FitOf(line.Msg);
        if (fit.Changed()) {
            result.StandardIdsCut += fit.standardIdCut;
            result.ExtendedIdsCut += fit.extendedIdCut;
            result.LengthsCut += fit.lengthCut;
        }
        writer.Append(text, line.Msg, line.TimeUs, line.IsTx());
        if (text.size() >= kFlushBytes) {
            if (!flush()) break;
            control.Advance(i + 1);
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
    // BLF's header counts what follows it, so it is written again once that is known.
    const std::string header = writer.FinalHeader();
    if (!header.empty() && file.seek(0)) {
        text = header;
        flush();
    }
    // A failed write above makes commit fail too, with the reason.
    if (!file.commit()) {
        result.Error = file.errorString();
        return result;
    }
    control.Advance(lines.Count());
    result.Saved = true;
    return result;
}

bool WriteOut(QFileDevice& file, std::string& text) {
    const bool written = file.write(text.data(), static_cast<qint64>(text.size())) ==
                         static_cast<qint64>(text.size());
    text.clear();
    return written;
}

QString SaveNotice(const TCaptureSaveResult& result) {
    QStringList notice;
    if (result.StandardIdsCut > 0) {
        notice << QStringLiteral("%1 个标准帧的ID大于0x7FF，已按其低11位保存。")
                      .arg(result.StandardIdsCut);
    }
    if (result.ExtendedIdsCut > 0) {
        notice << QStringLiteral("%1 个扩展帧的ID大于0x1FFFFFFF，已按其低29位保存。")
                      .arg(result.ExtendedIdsCut);
    }
    if (result.LengthsCut > 0) {
        notice << QStringLiteral("%1 个帧的长度大于8，已按8保存。").arg(result.LengthsCut);
    }
    return notice.join(QLatin1Char('\n'));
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
        if (result.Frames++ == 0) {
            result.Lines.AppendNote(QStringLiteral("======== 打开记录：%1 ========")
                                        .arg(QDir::toNativeSeparators(path)),
                                    frame.timestampUs);
        }
        block.push_back(frame.tx ? SentLine(frame.frame, frame.timestampUs)
                                 : ReceivedLine(frame.frame, frame.timestampUs));
        if (block.size() == kOpenBlockLines) {
            result.Lines.Append(block);
            block.clear();
            control.Advance(static_cast<int64_t>(reader.BytesRead()));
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
    control.Advance(static_cast<int64_t>(reader.BytesRead()));
    result.BadLines = reader.BadLines();
    result.FirstBadLine = reader.FirstBadLine();
    result.FirstBadKind = reader.FirstError().kind;
    for (int kind = 0; kind < korvex::capture::kBadLineKinds; ++kind) {
        result.BadByKind[static_cast<std::size_t>(kind)] = reader.BadLines(BadLine(kind));
    }
    result.Read = true;
    return result;
}

QString BadLineText(BadLine kind) {
    switch (kind) {
        case BadLine::kFormat:
            break;
        case BadLine::kIdRange:
            return QStringLiteral("标识符超出范围");
        case BadLine::kTooLong:
            return QStringLiteral("行过长");
        case BadLine::kCanFd:
            return QStringLiteral("CAN FD帧不支持");
        case BadLine::kErrorFrame:
            return QStringLiteral("错误帧");
        case BadLine::kTruncated:
            return QStringLiteral("文件不完整");
        case BadLine::kCorrupt:
            return QStringLiteral("数据无法解压");
    }
    return QStringLiteral("格式错误");
}

QString OpenNotice(const TCaptureOpenResult& result, const QString& path) {
    QStringList notice;
    if (result.Frames == 0) {
        notice << QStringLiteral("文件中没有CAN帧：%1").arg(QDir::toNativeSeparators(path));
    }
    if (result.BadLines > 0) {
        notice << QStringLiteral("%1 行未读入，已跳过；第一行是第 %2 行（%3）。")
                      .arg(result.BadLines)
                      .arg(result.FirstBadLine)
                      .arg(BadLineText(result.FirstBadKind));
        QStringList kinds;
        for (int kind = 0; kind < korvex::capture::kBadLineKinds; ++kind) {
            const int64_t count = result.BadByKind[static_cast<std::size_t>(kind)];
            if (count > 0)
                kinds << QStringLiteral("%1 %2 行").arg(BadLineText(BadLine(kind))).arg(count);
        }
        if (kinds.size() > 1)
            notice << QStringLiteral("其中%1。").arg(kinds.join(QStringLiteral("，")));
    }
    return notice.join(QLatin1Char('\n'));
}
