#pragma once

#include "rx_id_details.h"
#include "signal_decoder.h"

class TSignalDatabases;

// The per-ID view's details from the signal databases: a described ID's message name, the signals
// of the bytes its row shows and its cycle check. The signals are decoded from the row's own
// bytes rather than taken from the decoder, which is fed at every drain and so may be a frame
// ahead of the row; the last decoding is kept, since a view asks for each cell of a frame in
// turn. Formats only the cell asked for; looks the message up again for each new frame, so
// nothing it hands out outlives a change of the list. User-interface thread only.
class TSignalIdDetails : public TRxIdDetails {
public:
    TSignalIdDetails(const TSignalDatabases& databases, TSignalDecoder& decoder);

    uint64_t Generation() const override;
    QString Name(const TRxIdKey& key) const override;
    int SignalCount(const TRxIdEntry& entry) const override;
    QString SignalText(const TRxIdEntry& entry, int signal, TSignalColumn column) const override;
    TState State(const TRxIdKey& key, int64_t nowUs, int64_t sinceUs) const override;

private:
    // The entry's bytes decoded; nullptr when no database describes its ID.
    const TDecodedMessage* Decoded(const TRxIdEntry& entry) const;

    const TSignalDatabases& databases_;
    TSignalDecoder& decoder_;
    mutable TDecodedMessage last_;
    mutable uint64_t lastGeneration_ = 0;
    mutable bool lastValid_ = false;
};
