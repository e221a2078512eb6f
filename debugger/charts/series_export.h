#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <span>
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

// "导出全部曲线数据": every series of a chart in one CSV file (UTF-8, comma, CR LF). The header
// names the first column and each series; values are written in the shortest form that reads
// back as the same double, without an exponent.

// A series' column header: its name, and " [unit]" when it has a unit.
QString CsvColumnHeader(const QString& name, const QString& unit);
// The unit a series' values are in: its signal's, unless K and B scale the values away from it;
// empty for none.
QString SeriesValueUnit(const TSeriesInfo& info);

// The points of one Y-T series as the chart keeps them, breaks left out.
struct TYTCsvSeries {
    QString Header;
    std::vector<double> Values;
    std::vector<long long> TimesUs;  // on a time axis: ascending, since the chart's first point
    long long FirstNumber = 1;       // on a sample axis: the number of Values[0]
};
// A time axis: "time" in seconds with 6 decimals, a row per time any series has a point at (a
// series with two points at one time fills two rows), empty cells where a series has none.
QByteArray YTTimeCsv(std::span<const TYTCsvSeries> series);
// A sample axis: "sample", row n holding each series' point number n, empty cells where a series
// has none (not yet, or no longer under a point limit).
QByteArray YTSampleCsv(std::span<const TYTCsvSeries> series);

// The pairs of one X-Y series: two columns, X and Y.
struct TXYCsvSeries {
    QString XHeader;
    QString YHeader;
    const std::deque<TXYPoint>* Points = nullptr;
};
// "point", then row n holding each series' n-th pair kept (the oldest first), empty cells where a
// series has fewer.
QByteArray XYCsv(std::span<const TXYCsvSeries> series);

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
