#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#include "signal_choices.h"

class TSignalDatabases;
namespace korvex::dbc {
struct Message;
}

// A chart series that plots a signal of the loaded signal databases: the signal found by its
// message's ID and format and its name, and its physical value in a received frame. The lists the
// series editor offers to choose from are those of signal_choices.h.

// A signal of a message in the loaded databases; empty when none of them has it.
struct TSignalRef {
    const korvex::dbc::Message* Message = nullptr;
    int Index = -1;
    explicit operator bool() const { return Message != nullptr; }
};
TSignalRef FindChartSignal(const TSignalDatabases& databases, uint32_t id, bool extended,
                           const QString& name);

// The signal's physical value, bit-exact; nullopt when the frame does not hold it (too short, or
// a multiplexed signal its switch does not select).
std::optional<double> ChartSignalValue(TSignalRef signal, std::span<const uint8_t> data);

// The signal's unit, empty for none.
QString ChartSignalUnit(TSignalRef signal);
