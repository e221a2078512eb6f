/*
 * Keeps the last decoded frame of each message seen, keyed by ID, format and direction packed into
 * one number. Each key is looked up in the databases once: a hit is stored in messages_ with its
 * message and database, and a miss goes into unknown_. Every entry point first calls Follow, which
 * drops both maps once the list's Generation has moved, because the stored pointers may no longer
 * point into the list.
 */
#include "signal_decoder.h"

#include <algorithm>

#include "signal_databases.h"

namespace dbc = korvex::dbc;

TSignalDecoder::TSignalDecoder(const TSignalDatabases& databases)
    : databases_(databases), generation_(databases.Generation()) {}

// unknown_ is cleared too, because a file loaded since then may describe a key that had no match
// before.
void TSignalDecoder::Follow() {
    if (generation_ == databases_.Generation()) return;
    generation_ = databases_.Generation();
    Clear();
}

void TSignalDecoder::Clear() {
    messages_.clear();
    unknown_.clear();
}

void TSignalDecoder::TakeBlock(std::span<const TRxLine> block) {
    Follow();
    if (databases_.IsEmpty()) return;
    for (const TRxLine& line : block) Take(line);
}

void TSignalDecoder::Take(const TRxLine& line) {
    Follow();
    // Notes and lines whose Typ is not 0 leave no entry in either map.
    if (line.IsNote() || line.Msg.Typ != 0) return;
    const TRxIdKey key = TRxIdKey::Of(line);
    const uint64_t packed = Packed(key);
    auto it = messages_.find(packed);
    if (it == messages_.end()) {
        if (unknown_.contains(packed)) return;
        const TSignalDatabases::TMatch match = databases_.Find(key.Id, key.Extended);
        if (!match) {
            unknown_.insert(packed);
            return;
        }
        it = messages_.try_emplace(packed).first;
        it->second.Key = key;
        it->second.Message = match.Message;
        it->second.Database = match.Database;
    }
    TDecodedMessage& message = it->second;
    // Len is held to 8 so that the decoded span stays inside Data: a line with Len 12 decodes 8
    // bytes. All 8 data bytes are copied whatever Len says.
    message.Len = std::min<uint8_t>(line.Msg.Len, 8);
    std::copy_n(line.Msg.Data, 8, message.Data.begin());
    ++message.Count;
    message.LastUs = line.TimeUs;
    dbc::DecodeMessage(*message.Message, std::span(message.Data.data(), message.Len),
                       &message.Values);
    // The cycle check is fed the time of every frame, together with the message's cycle time from
    // the database.
    message.Cycle.Take(line.TimeUs, message.Message->cycleTimeMs);
}

const TDecodedMessage* TSignalDecoder::Find(const TRxIdKey& key) {
    Follow();
    const auto it = messages_.find(Packed(key));
    return it == messages_.end() ? nullptr : &it->second;
}

TSignalRow TSignalDecoder::Row(const TDecodedMessage& message, size_t signal) {
    const dbc::Signal& definition = message.Message->signalList[signal];
    const dbc::SignalValue& value = message.Values[signal];
    TSignalRow row;
    row.Name = QString::fromStdString(definition.name);
    row.Unit = QString::fromStdString(definition.unit);
    row.IsMultiplexor = definition.isMultiplexor;
    row.Physical = value.physical;
    row.Bits = value.bits;
    row.Value = QString::fromStdString(dbc::FormatPhysical(definition, value.physical));
    row.Raw = QString::fromStdString(dbc::FormatRaw(definition, value.bits));
    if (const std::string* text = dbc::ValueText(definition, value.bits)) {
        row.ValueText = QString::fromStdString(*text);
    }
    return row;
}

std::vector<TSignalRow> TSignalDecoder::Rows(const TDecodedMessage& message) {
    std::vector<TSignalRow> rows;
    for (size_t i = 0; i < message.Values.size(); ++i) {
        if (message.Values[i].present) rows.push_back(Row(message, i));
    }
    return rows;
}

TCycleStatus TSignalDecoder::Cycle(const TDecodedMessage& message, int64_t nowUs, int64_t sinceUs) {
    return message.Cycle.Status(nowUs, message.Message->cycleTimeMs, sinceUs);
}
