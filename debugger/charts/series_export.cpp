#include "series_export.h"

#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "csv_field.h"

namespace {

template <typename... Args>
void AppendLine(QByteArray& out, const char* format, Args... args) {
    // "%f" of a double can be long (a large u64 has 20 digits before the point).
    char line[2 * 330];
    const int n = std::snprintf(line, sizeof line, format, args...);
    out.append(line, std::min<int>(n, sizeof line - 1));
}

void AppendCsvField(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    korvex::capture::csv::AppendField(out, std::string_view(utf8.constData(), utf8.size()));
}

void AppendInteger(QByteArray& out, unsigned long long n) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, n).ptr;
    out.append(text, end - text);
}

// Fixed notation, as few digits as read back as the same double: spreadsheets and scripts take it
// as it is, and no precision is lost. NaN marks a break in a line, which holds no value.
void AppendValue(QByteArray& out, double value) {
    if (std::isnan(value)) return;
    // The longest fixed text of a double (the smallest subnormal) has 327 digits after the point.
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (ec != std::errc()) end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end - text);
}

void AppendSeconds(QByteArray& out, long long us) {
    if (us < 0) out.push_back('-');
    const unsigned long long magnitude =
        us < 0 ? 0ULL - static_cast<unsigned long long>(us) : static_cast<unsigned long long>(us);
    AppendInteger(out, magnitude / 1'000'000);
    char fraction[7] = {'.'};
    unsigned long long micro = magnitude % 1'000'000;
    for (int i = 6; i > 0; --i, micro /= 10) fraction[i] = static_cast<char>('0' + micro % 10);
    out.append(fraction, 7);
}

void AppendHeaderLine(QByteArray& out, const char* first, const QStringList& headers) {
    out.append(first);
    for (const QString& header : headers) {
        out.push_back(',');
        AppendCsvField(out, header);
    }
    out.append("\r\n");
}

// The rows of Y-T series keyed by keyOf(series, point), ascending within each series: a merge
// that writes, for the smallest key still ahead, a row with the next point of each series that
// has it at that key.
template <typename KeyOf, typename AppendKey>
QByteArray MergedYTCsv(const char* keyHeader, std::span<const TYTCsvSeries> series,
                       const std::vector<size_t>& counts, KeyOf keyOf, AppendKey appendKey) {
    QByteArray out;
    QStringList headers;
    size_t total = 0;
    for (size_t s = 0; s < series.size(); ++s) {
        headers << series[s].Header;
        total += counts[s];
    }
    AppendHeaderLine(out, keyHeader, headers);
    // About 12 bytes per value and key: one allocation for most files.
    out.reserve(out.size() + static_cast<qsizetype>(total * 24));
    std::vector<size_t> next(series.size(), 0);
    for (;;) {
        bool any = false;
        long long key = 0;
        for (size_t s = 0; s < series.size(); ++s) {
            if (next[s] == counts[s]) continue;
            const long long k = keyOf(s, next[s]);
            if (!any || k < key) key = k;
            any = true;
        }
        if (!any) break;
        appendKey(out, key);
        for (size_t s = 0; s < series.size(); ++s) {
            out.push_back(',');
            if (next[s] == counts[s] || keyOf(s, next[s]) != key) continue;
            AppendValue(out, series[s].Values[next[s]]);
            ++next[s];
        }
        out.append("\r\n");
    }
    return out;
}

}  // namespace

QString CsvColumnHeader(const QString& name, const QString& unit) {
    if (unit.isEmpty()) return name;
    return name + QStringLiteral(" [") + unit + QLatin1Char(']');
}

QString SeriesValueUnit(const TSeriesInfo& info) {
    if (!info.IsSignalSeries() || info.KValue != 1.0 || info.BValue != 0.0) return {};
    return ChartSignalUnit(info.YSignalRef);
}

QByteArray YTTimeCsv(std::span<const TYTCsvSeries> series) {
    std::vector<size_t> counts;
    for (const TYTCsvSeries& s : series)
        counts.push_back(std::min(s.Values.size(), s.TimesUs.size()));
    return MergedYTCsv(
        "time", series, counts, [&](size_t s, size_t i) { return series[s].TimesUs[i]; },
        AppendSeconds);
}

QByteArray YTSampleCsv(std::span<const TYTCsvSeries> series) {
    std::vector<size_t> counts;
    for (const TYTCsvSeries& s : series) counts.push_back(s.Values.size());
    return MergedYTCsv(
        "sample", series, counts,
        [&](size_t s, size_t i) { return series[s].FirstNumber + static_cast<long long>(i); },
        [](QByteArray& out, long long n) {
            if (n < 0) out.push_back('-');
            AppendInteger(out, n < 0 ? 0ULL - static_cast<unsigned long long>(n)
                                     : static_cast<unsigned long long>(n));
        });
}

QByteArray XYCsv(std::span<const TXYCsvSeries> series) {
    QByteArray out;
    QStringList headers;
    size_t rows = 0;
    for (const TXYCsvSeries& s : series) {
        headers << s.XHeader << s.YHeader;
        rows = std::max(rows, s.Points->size());
    }
    AppendHeaderLine(out, "point", headers);
    for (size_t n = 0; n < rows; ++n) {
        AppendInteger(out, n + 1);
        for (const TXYCsvSeries& s : series) {
            out.push_back(',');
            if (n < s.Points->size()) AppendValue(out, (*s.Points)[n].X);
            out.push_back(',');
            if (n < s.Points->size()) AppendValue(out, (*s.Points)[n].Y);
        }
        out.append("\r\n");
    }
    return out;
}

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
