#include "signal_series.h"

#include "signal_databases.h"

namespace dbc = korvex::dbc;

TSignalRef FindChartSignal(const TSignalDatabases& databases, uint32_t id, bool extended,
                           const QString& name) {
    const TSignalDatabases::TMatch match = databases.Find(id, extended);
    if (!match) return {};
    const int index = match.Message->SignalIndex(name.toStdString());
    if (index < 0) return {};
    return {match.Message, index};
}

std::optional<double> ChartSignalValue(TSignalRef signal, std::span<const uint8_t> data) {
    const dbc::SignalValue value =
        dbc::DecodeSignal(*signal.Message, static_cast<size_t>(signal.Index), data);
    if (!value.present) return std::nullopt;
    return value.physical;
}

QString ChartSignalUnit(TSignalRef signal) {
    if (!signal) return {};
    return QString::fromStdString(
        signal.Message->signalList[static_cast<size_t>(signal.Index)].unit);
}
