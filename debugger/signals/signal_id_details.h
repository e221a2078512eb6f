#pragma once

#include "rx_id_details.h"

class TSignalDatabases;
class TSignalDecoder;
struct TDecodedMessage;

// The per-ID view's details from the signal databases: a described ID's message name, the signals
// of its last decoded frame and its cycle check. Formats only the cell asked for; looks the
// message up again at every call, so nothing it hands out outlives a change of the list.
// User-interface thread only.
class TSignalIdDetails : public TRxIdDetails {
public:
    TSignalIdDetails(const TSignalDatabases& databases, TSignalDecoder& decoder);

    uint64_t Generation() const override;
    QString Name(const TRxIdKey& key) const override;
    int SignalCount(const TRxIdKey& key) const override;
    QString SignalText(const TRxIdKey& key, int signal, TSignalColumn column) const override;
    TState State(const TRxIdKey& key, int64_t nowUs) const override;

private:
    const TSignalDatabases& databases_;
    TSignalDecoder& decoder_;
};
