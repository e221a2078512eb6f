#include "rx_series.h"

#include <algorithm>

#include "data_types.h"

TFrameKey FrameKeyOf(uint32_t id, uint8_t fmt) {
    if (fmt == 1) return {id & 0x1FFFFFFFu, 1};
    return {id & 0x7FFu, 0};
}

TSideMatch CompileSide(const QString& id, const QString& format) {
    TSideMatch match;
    if (format == kStandardFrame) match.Fmt = 0;
    if (format == kExtendedFrame) match.Fmt = 1;
    // "%08x" text: exactly eight hexadecimal digits; upper case equals it once lower-cased.
    bool ok = id.size() == 8;
    for (QChar c : id)
        ok = ok && ((c >= '0' && c <= '9') || (c.toLower() >= 'a' && c.toLower() <= 'f'));
    if (ok) match.Id = static_cast<int64_t>(id.toUInt(nullptr, 16));
    return match;
}

namespace {

std::optional<double> Number(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

void TSeriesInfo::Prepare() {
    YMatch = CompileSide(YID, YFormat);
    YType = FindDataType(YDataType.toLower());
    KValue = Number(K);
    BValue = Number(B);
}

void TSeriesInfo::ResolveSignal(const TSignalDatabases* databases) {
    YSignalRef = {};
    if (!IsSignalSeries() || databases == nullptr || YMatch.Id < 0) return;
    YSignalRef =
        FindChartSignal(*databases, static_cast<uint32_t>(YMatch.Id), YMatch.Fmt == 1, YSignal);
}

void TArrowSeriesInfo::Prepare() {
    TSeriesInfo::Prepare();
    XMatch = CompileSide(XID, XFormat);
    XType = FindDataType(XDataType.toLower());
}

void TArrowSeriesInfo::ResetPairing() {
    XReady = YReady = false;
    X = Y = PrevX = PrevY = 0;
}

std::optional<TXYPoint> TArrowSeriesInfo::OfferX(double x) {
    X = x;
    XReady = true;
    return Pair();
}

std::optional<TXYPoint> TArrowSeriesInfo::OfferY(double y) {
    Y = y;
    YReady = true;
    return Pair();
}

std::optional<TXYPoint> TArrowSeriesInfo::Pair() {
    if (!XReady || !YReady) return std::nullopt;
    XReady = YReady = false;
    PrevX = X;
    PrevY = Y;
    return TXYPoint{X, Y};
}

double GetSeriesRawValue(const TSeriesInfo& info, const uint8_t (&data)[8], bool xSide) {
    const std::optional<QList<int>>* items = &info.YItem;
    const TDataType* type = info.YType;
    if (xSide) {
        items = &info.XItem;
        type = dynamic_cast<const TArrowSeriesInfo&>(info).XType;
    }
    if (!items->has_value()) throw TChartError("series without byte positions");
    if (type == nullptr) return 0;
    return BitsToDouble(*type, GatherBytes(data, **items));
}

double ScaleValue(const TSeriesInfo& info, double raw) {
    if (!info.KValue || !info.BValue) throw TChartError("scale factor or offset is no number");
    const double value = *info.KValue * raw + *info.BValue;
    // No negative zero: a zero is written "0.000000" however it came about.
    return value == 0 ? 0.0 : value;
}

std::optional<double> SeriesYValue(const TSeriesInfo& info, const uint8_t (&data)[8], uint8_t len) {
    if (!info.IsSignalSeries()) return ScaleValue(info, GetSeriesRawValue(info, data, false));
    if (!info.YSignalRef) return std::nullopt;
    const std::optional<double> physical =
        ChartSignalValue(info.YSignalRef, std::span<const uint8_t>(data, std::min<size_t>(len, 8)));
    if (!physical) return std::nullopt;
    return ScaleValue(info, *physical);
}

QString SeriesTitle(const TSeriesInfo& info) {
    if (info.IsSignalSeries()) {
        QString title = info.SeriesName + QLatin1Char('(') + info.YSignal;
        if (const QString unit = ChartSignalUnit(info.YSignalRef); !unit.isEmpty())
            title += QStringLiteral(", ") + unit;
        if (info.KValue != 1.0 || info.BValue != 0.0)
            title += QStringLiteral(", K=") + info.K + QStringLiteral(", B=") + info.B;
        return title + QLatin1Char(')');
    }
    return info.SeriesName + QStringLiteral("(K=") + info.K + QStringLiteral(", B=") + info.B +
           QLatin1Char(')');
}
