#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class TSignalDatabases;
namespace korvex::dbc {
struct Message;
}

// A chart series that plots a signal of the loaded signal databases: the signal found by its
// message's ID and format and its name, and its physical value in a received frame. The lists the
// series editor offers to choose from.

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

// What the series editor lists: messages by name with their ID, and a message's signals with
// their units, in the databases' order.
struct TMessageChoice {
    QString Name;
    uint32_t Id = 0;
    bool Extended = false;
    QString File;  // the database it comes from
    // "Name (0x123)", extended IDs with eight digits.
    QString Text() const;
};
struct TSignalChoice {
    QString Name;
    QString Unit;
    QString Text() const;  // "Name [unit]", or the name alone
};
// Each message once: where two databases describe one, the one a frame is decoded by.
std::vector<TMessageChoice> MessageChoices(const TSignalDatabases& databases);
std::vector<TSignalChoice> SignalChoices(const TSignalDatabases& databases, uint32_t id,
                                         bool extended);
