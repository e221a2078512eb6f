#pragma once

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "rx_line.h"

// What tells the rows of the per-ID view apart: the ID, its format and whether the program sent
// the frames (a sent frame and a received one of the same ID come from different nodes, so their
// periods are not mixed).
struct TRxIdKey {
    uint32_t Id = 0;
    bool Extended = false;  // Fmt != 0, as the log's format word says
    bool Tx = false;

    bool operator==(const TRxIdKey&) const = default;
    static TRxIdKey Of(const TRxLine& line) {
        return {line.Msg.ID, line.Msg.Fmt != 0, line.IsTx()};
    }
};

// The spread of an ID's recent periods.
struct TRxJitter {
    int64_t PeakToPeakUs = 0;
    double StdDevUs = 0;  // population standard deviation
    int Periods = 0;      // how many periods it covers
};

// One ID's state. Times are reception times in microseconds since the epoch.
struct TRxIdEntry {
    static constexpr int kWindow = 64;  // periods kept for mean and jitter
    static constexpr int64_t kNever = INT64_MIN;

    TRxIdKey Key;
    // The last frame: its type and Len; Data are the bytes of the last data frame (a remote
    // frame carries none), DataLen how many of them count.
    uint8_t Typ = 0;
    uint8_t Len = 0;
    uint8_t DataLen = 0;
    std::array<uint8_t, 8> Data{};
    uint64_t Count = 0;
    int64_t FirstUs = 0;
    int64_t LastUs = 0;
    int64_t LastPeriodUs = -1;  // -1 before the second frame, after ResetCounts and RestartPeriods
    // When each data byte last changed value, kNever when it has not since the ID was first seen.
    std::array<int64_t, 8> ChangedUs;
    // The recent periods, a ring: Periods[(PeriodNext - 1) mod kWindow] is the newest.
    std::array<uint32_t, kWindow> Periods;
    uint16_t PeriodCount = 0;
    uint16_t PeriodNext = 0;
    int64_t PeriodSumUs = 0;
    bool Dirty = false;
    // The next frame gives no period: the time since the last one was no period of the ID's
    // (the port was closed in between).
    bool NoPeriod = false;

    // Mean of the recent periods; nullopt before there is one.
    std::optional<double> MeanPeriodUs() const;
    // nullopt with fewer than two recent periods.
    std::optional<TRxJitter> Jitter() const;
    int64_t SinceLastUs(int64_t nowUs) const { return nowUs - LastUs; }
    // How long the ID has been quiet when that is more than three of its mean periods (and more
    // than kMinSilenceUs); nullopt while it is not silent or has no period yet.
    std::optional<int64_t> Silence(int64_t nowUs) const;
    // How strongly data byte i shows as changed: 255 right after it changed, falling to 0 over
    // kFadeUs.
    int ByteFade(int i, int64_t nowUs) const;
};

// Frames arrive from the link in bursts, so a fast ID's quiet time at a refresh can be a few of
// its periods; below this nothing is called silent.
inline constexpr int64_t kMinSilenceUs = 100'000;
inline constexpr int64_t kFadeUs = 1'000'000;

// The per-ID state of every frame drained, in the order the IDs first appeared (rows keep their
// place; sorting is the view's). Fed with each drained block whether or not a view shows it.
// Lives on the user-interface thread, like the log.
class TRxIdStats {
public:
    // Note lines are skipped; sent frames have rows of their own.
    void Feed(std::span<const TRxLine> block);
    // Drops every row.
    void Clear();
    // Counts and the recent periods start again; rows, last frames and byte changes stay.
    void ResetCounts();
    // The recent periods start again and the time up to each ID's next frame is no period (the
    // port was opened again); counts, rows, last frames and byte changes stay.
    void RestartPeriods();

    qsizetype Count() const { return static_cast<qsizetype>(entries_.size()); }
    const TRxIdEntry& Entry(qsizetype row) const { return entries_[static_cast<std::size_t>(row)]; }
    // -1 when the key has no row.
    qsizetype RowOf(const TRxIdKey& key) const;

    // What Feed changed since the last call: the rows that got frames, ascending; rows from
    // NewFrom on were added (they are at the end).
    struct TChanges {
        qsizetype NewFrom = 0;
        std::vector<qsizetype> Changed;
    };
    TChanges TakeChanges();

    // Bytes held: the rows and the lookup table (its nodes estimated).
    std::size_t MemoryBytes() const;

private:
    static uint64_t Packed(const TRxIdKey& key) {
        return uint64_t{key.Id} | uint64_t{key.Extended} << 32 | uint64_t{key.Tx} << 33;
    }

    std::vector<TRxIdEntry> entries_;
    std::unordered_map<uint64_t, uint32_t> rows_;
    std::vector<qsizetype> changed_;
    qsizetype taken_ = 0;  // rows that existed at the last TakeChanges
};
