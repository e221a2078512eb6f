#include "series_export.h"

#include <QSaveFile>
#include <cstdio>

namespace {

template <typename... Args>
void AppendLine(QByteArray& out, const char* format, Args... args) {
    // "%f" of a double can be long (a large u64 has 20 digits before the point).
    char line[2 * 330];
    const int n = std::snprintf(line, sizeof line, format, args...);
    out.append(line, std::min<int>(n, sizeof line - 1));
}

}  // namespace

QByteArray YTDataLines(const std::vector<double>& values, long long firstNumber) {
    QByteArray out;
    for (size_t i = 0; i < values.size(); ++i)
        AppendLine(out, "%lld, %f\r\n", firstNumber + static_cast<long long>(i), values[i]);
    return out;
}

QByteArray YTTimeDataLines(const std::vector<long long>& timesUs,
                           const std::vector<double>& values) {
    QByteArray out;
    for (size_t i = 0; i < values.size() && i < timesUs.size(); ++i)
        AppendLine(out, "%lld, %f\r\n", timesUs[i], values[i]);
    return out;
}

QByteArray XYDataLines(const std::deque<TXYPoint>& points) {
    QByteArray out;
    for (const TXYPoint& p : points) AppendLine(out, "%f, %f\r\n", p.X, p.Y);
    return out;
}

QString WithSuffix(const QString& fileName, const QString& suffix) {
    if (fileName.right(suffix.size()).toLower() == suffix) return fileName;
    return fileName + suffix;
}

TPictureFile PictureFileOf(const QString& typed, TPictureKind chosen) {
    static const QString kSuffixes[] = {QStringLiteral(".bmp"), QStringLiteral(".png"),
                                        QStringLiteral(".svg"), QStringLiteral(".pdf")};
    for (int k = 0; k < 4; ++k)
        if (typed.endsWith(kSuffixes[k], Qt::CaseInsensitive))
            return {typed, static_cast<TPictureKind>(k)};
    return {typed + kSuffixes[static_cast<int>(chosen)], chosen};
}

void WriteFileBytes(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TChartError(
            QStringLiteral("无法写入文件 %1：%2").arg(fileName, file.errorString()).toStdString());
}
