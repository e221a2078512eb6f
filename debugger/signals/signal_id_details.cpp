/*
 * Supplies the per-ID view with message names, decoded signal cells and cycle state from the
 * loaded signal databases. Decoded keeps one cached decoding in last_, keyed on the databases'
 * generation, the ID key, and the length and bytes of up to eight data bytes. SignalCount and
 * SignalText both go through that cache, so the many cell requests for one frame decode it once.
 * The cycle state instead comes from the shared decoder's message for the key.
 */
#include "signal_id_details.h"

#include <algorithm>

#include "signal_databases.h"

namespace dbc = korvex::dbc;

TSignalIdDetails::TSignalIdDetails(const TSignalDatabases& databases, TSignalDecoder& decoder)
    : databases_(databases), decoder_(decoder) {}

uint64_t TSignalIdDetails::Generation() const { return databases_.Generation(); }

QString TSignalIdDetails::Name(const TRxIdKey& key) const {
    const TSignalDatabases::TMatch match = databases_.Find(key.Id, key.Extended);
    return match ? QString::fromStdString(match.Message->name) : QString();
}

const TDecodedMessage* TSignalIdDetails::Decoded(const TRxIdEntry& entry) const {
    // At most eight bytes are compared and decoded; a DataLen of 12 uses 8.
    const uint8_t length = std::min<uint8_t>(entry.DataLen, 8);
    const bool same =
        lastValid_ && lastGeneration_ == databases_.Generation() && last_.Key == entry.Key &&
        last_.Len == length &&
        std::equal(entry.Data.begin(), entry.Data.begin() + length, last_.Data.begin());
    // A cached frame with no describing message returns nullptr without looking it up again.
    if (same) return last_.Message != nullptr ? &last_ : nullptr;
    // The cache is filled before the lookup, so a frame that no database describes is remembered
    // too.
    lastValid_ = true;
    lastGeneration_ = databases_.Generation();
    last_.Key = entry.Key;
    last_.Len = length;
    last_.Data = entry.Data;
    const TSignalDatabases::TMatch match = databases_.Find(entry.Key.Id, entry.Key.Extended);
    last_.Message = match ? match.Message : nullptr;
    last_.Database = match ? match.Database : nullptr;
    if (last_.Message == nullptr) return nullptr;
    // Decodes the cached copy of the bytes, limited to the clamped length.
    dbc::DecodeMessage(*last_.Message, std::span(last_.Data.data(), length), &last_.Values);
    return &last_;
}

int TSignalIdDetails::SignalCount(const TRxIdEntry& entry) const {
    const TDecodedMessage* message = Decoded(entry);
    if (message == nullptr) return 0;
    int count = 0;
    // Values marked not present are skipped, so this count and SignalText's index agree.
    for (const dbc::SignalValue& value : message->Values) count += value.present ? 1 : 0;
    return count;
}

QString TSignalIdDetails::SignalText(const TRxIdEntry& entry, int signal,
                                     TSignalColumn column) const {
    const TDecodedMessage* message = Decoded(entry);
    if (message == nullptr || signal < 0) return {};
    // The signal-th of those the frame holds.
    size_t at = 0;
    // Example: with present flags yes, no, yes and signal 1, the first value brings left from 1 to
    // 0 without a match, the second is skipped and the third matches, so at is 2.
    for (int left = signal; at < message->Values.size(); ++at) {
        if (message->Values[at].present && left-- == 0) break;
    }
    // A signal index past the present values gives an empty cell.
    if (at == message->Values.size()) return {};
    TSignalRow row = TSignalDecoder::Row(*message, at);
    switch (column) {
        case TSignalColumn::kName:
            return std::move(row.Name);
        case TSignalColumn::kValue:
            // A unit is joined with one space, so value "12.5" and unit "V" give "12.5 V".
            return row.Unit.isEmpty() ? std::move(row.Value)
                                      : row.Value + QLatin1Char(' ') + row.Unit;
        case TSignalColumn::kRaw:
            return std::move(row.Raw);
        case TSignalColumn::kValueText:
            return std::move(row.ValueText);
    }
    return {};
}

TRxIdDetails::TState TSignalIdDetails::State(const TRxIdKey& key, int64_t nowUs,
                                             int64_t sinceUs) const {
    const TDecodedMessage* message = decoder_.Find(key);
    // An ID the decoder holds no message for gets the default state.
    if (message == nullptr) return {};
    const TCycleStatus status = TSignalDecoder::Cycle(*message, nowUs, sinceUs);
    return {CycleText(status), status.IsFault()};
}
