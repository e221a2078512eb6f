#include "signal_id_details.h"

#include "signal_databases.h"
#include "signal_decoder.h"

namespace dbc = korvex::dbc;

TSignalIdDetails::TSignalIdDetails(const TSignalDatabases& databases, TSignalDecoder& decoder)
    : databases_(databases), decoder_(decoder) {}

uint64_t TSignalIdDetails::Generation() const { return databases_.Generation(); }

QString TSignalIdDetails::Name(const TRxIdKey& key) const {
    const TSignalDatabases::TMatch match = databases_.Find(key.Id, key.Extended);
    return match ? QString::fromStdString(match.Message->name) : QString();
}

int TSignalIdDetails::SignalCount(const TRxIdKey& key) const {
    const TDecodedMessage* message = decoder_.Find(key);
    if (message == nullptr) return 0;
    int count = 0;
    for (const dbc::SignalValue& value : message->Values) count += value.present ? 1 : 0;
    return count;
}

QString TSignalIdDetails::SignalText(const TRxIdKey& key, int signal, TSignalColumn column) const {
    const TDecodedMessage* message = decoder_.Find(key);
    if (message == nullptr || signal < 0) return {};
    // The signal-th of those the frame holds.
    size_t at = 0;
    for (int left = signal; at < message->Values.size(); ++at) {
        if (message->Values[at].present && left-- == 0) break;
    }
    if (at == message->Values.size()) return {};
    TSignalRow row = TSignalDecoder::Row(*message, at);
    switch (column) {
        case TSignalColumn::kName:
            return std::move(row.Name);
        case TSignalColumn::kValue:
            return row.Unit.isEmpty() ? std::move(row.Value)
                                      : row.Value + QLatin1Char(' ') + row.Unit;
        case TSignalColumn::kRaw:
            return std::move(row.Raw);
        case TSignalColumn::kValueText:
            return std::move(row.ValueText);
    }
    return {};
}

TRxIdDetails::TState TSignalIdDetails::State(const TRxIdKey& key, int64_t nowUs) const {
    const TDecodedMessage* message = decoder_.Find(key);
    if (message == nullptr) return {};
    const TCycleStatus status = TSignalDecoder::Cycle(*message, nowUs);
    return {CycleText(status), status.IsFault()};
}
