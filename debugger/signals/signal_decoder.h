#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codec.h"
#include "cycle_check.h"
#include "database.h"
#include "reader.h"
#include "rx_id_stats.h"
#include "rx_line.h"

class TSignalDatabases;
struct TSignalDatabase;

// One message's last frame, decoded.
struct TDecodedMessage {
    TRxIdKey Key;
    const korvex::dbc::Message* Message = nullptr;
    const TSignalDatabase* Database = nullptr;
    std::array<uint8_t, 8> Data{};
    uint8_t Len = 0;
    uint64_t Count = 0;
    int64_t LastUs = 0;
    // Values[i] belongs to Message->signalList[i]; a signal the frame does not hold (outside its
    // length, or multiplexed for another switch value) is not present.
    std::vector<korvex::dbc::SignalValue> Values;
    TCycleCheck Cycle;
};

// One signal of a decoded frame as a user reads it.
struct TSignalRow {
    QString Name;
    QString Value;  // the physical value to the precision its scaling implies, without the unit
    QString Unit;
    QString ValueText;  // the value table's text for the raw value; empty when there is none
    QString Raw;        // the raw value, exactly
    double Physical = 0;
    uint64_t Bits = 0;
    bool IsMultiplexor = false;
};

// Decodes received frames with the loaded signal databases: for each frame, the message of its ID
// and format, every signal's value, and the message's cycle check. Fed with each drained block;
// keeps the last frame of each message. Frames the program sent are kept apart from received
// ones (TRxIdKey), as the per-ID view keeps them; notes and remote frames are skipped.
//
// User-interface thread only. The pointers Find returns stay valid until the next TakeBlock,
// Take or Clear, or until the database list changes.
class TSignalDecoder {
public:
    explicit TSignalDecoder(const TSignalDatabases& databases);

    void TakeBlock(std::span<const TRxLine> block);
    void Take(const TRxLine& line);
    // Forgets every frame; the databases stay.
    void Clear();

    // The message's last frame; nullptr when none arrived or no database describes it.
    const TDecodedMessage* Find(const TRxIdKey& key);
    // The signals the last frame holds, in the message's order; multiplexed ones only where the
    // frame's switch selects them.
    static std::vector<TSignalRow> Rows(const TDecodedMessage& message);
    static TSignalRow Row(const TDecodedMessage& message, size_t signal);
    // The cycle check at nowUs on the frames since sinceUs (INT64_MIN: all of them).
    static TCycleStatus Cycle(const TDecodedMessage& message, int64_t nowUs,
                              int64_t sinceUs = INT64_MIN);

    // Messages seen that a database describes.
    size_t DecodedCount() const { return messages_.size(); }

private:
    static uint64_t Packed(const TRxIdKey& key) {
        return uint64_t{key.Id} | uint64_t{key.Extended} << 32 | uint64_t{key.Tx} << 33;
    }
    // Drops everything decoded with a list that has since changed.
    void Follow();

    const TSignalDatabases& databases_;
    uint64_t generation_;
    // The keys a database describes, and those it does not: each key is looked up once.
    std::unordered_map<uint64_t, TDecodedMessage> messages_;
    std::unordered_set<uint64_t> unknown_;
};
