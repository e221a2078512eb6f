#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <vector>

#include "rx_series.h"

// The text files "保存数据" writes: one line per point, ended by CR LF, values in full precision.

// Y-T: "%d, %f" with the point's 1-based number and its value; the first value is point
// firstNumber (not 1 once a chart's limit has let the oldest points go).
QByteArray YTDataLines(const std::vector<double>& values, long long firstNumber = 1);
// Y-T on a time axis: "%lld, %f" with the point's time in microseconds since the chart's first
// point and its value.
QByteArray YTTimeDataLines(const std::vector<long long>& timesUs,
                           const std::vector<double>& values);
// X-Y: "%f, %f" with each pair, the end of the arrow that points to it.
QByteArray XYDataLines(const std::deque<TXYPoint>& points);

// The name as typed, with suffix (".txt", ".bmp") appended unless it already ends so, in any case.
QString WithSuffix(const QString& fileName, const QString& suffix);

// What "保存图片" writes, in the order of its dialog's filters.
enum class TPictureKind { Bmp, Png, Svg, Pdf };
struct TPictureFile {
    QString Name;
    TPictureKind Kind = TPictureKind::Bmp;
    bool operator==(const TPictureFile&) const = default;
};
// The kind a typed name asks for by its extension (in any case); a name without one of the four
// gets the chosen filter's extension appended.
TPictureFile PictureFileOf(const QString& typed, TPictureKind chosen);

// Replaces the file with the bytes; TChartError with the reason when it cannot be written.
void WriteFileBytes(const QString& fileName, const QByteArray& bytes);
