#pragma once

#include <QString>
#include <cstdint>

#include "rx_id_stats.h"

// What the per-ID view shows of an ID beyond its frames, from a description of the bus this
// folder does not know (the signal databases): the message's name, its signals as child rows
// and the verdict on its cycle time. The model asks only for what a view shows, when it shows it,
// so nothing is formatted for rows out of sight.
class TRxIdDetails {
public:
    enum class TSignalColumn { kName, kValue, kRaw, kValueText };

    struct TState {
        QString Text;  // empty: the frames alone say the state (silence)
        bool Fault = false;
    };

    virtual ~TRxIdDetails() = default;

    // Counts up when what is said of any ID may have changed beyond a new frame (a database
    // imported or taken off); the model then asks everything again.
    virtual uint64_t Generation() const = 0;
    // The message's name; empty when nothing describes the ID.
    virtual QString Name(const TRxIdKey& key) const = 0;
    // How many signals the row's data bytes hold (multiplexed ones only for their switch value);
    // 0 when nothing describes the ID. The signals are always those of the bytes the row shows,
    // never of a frame the row has not taken yet.
    virtual int SignalCount(const TRxIdEntry& entry) const = 0;
    // Signal i of those; empty when there is no such signal (any more).
    virtual QString SignalText(const TRxIdEntry& entry, int signal, TSignalColumn column) const = 0;
    // The state at nowUs, judged on the frames since sinceUs (when the port last opened).
    virtual TState State(const TRxIdKey& key, int64_t nowUs, int64_t sinceUs) const = 0;
};
