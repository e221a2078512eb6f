#include "rx_id_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

void AddPeriod(TRxIdEntry& entry, int64_t periodUs) {
    const auto period =
        static_cast<uint32_t>(std::min<int64_t>(periodUs, std::numeric_limits<uint32_t>::max()));
    if (entry.PeriodCount == TRxIdEntry::kWindow) {
        entry.PeriodSumUs -= entry.Periods[entry.PeriodNext];
    } else {
        ++entry.PeriodCount;
    }
    entry.Periods[entry.PeriodNext] = period;
    entry.PeriodSumUs += period;
    entry.PeriodNext = static_cast<uint16_t>((entry.PeriodNext + 1) % TRxIdEntry::kWindow);
}

void Take(TRxIdEntry& entry, const TRxLine& line, bool first) {
    const CAN_msg& msg = line.Msg;
    const int64_t time = line.TimeUs;
    if (!first && !std::exchange(entry.NoPeriod, false)) {
        const int64_t period = time - entry.LastUs;
        // A time that goes back (a clock set back) gives no period.
        if (period >= 0) {
            AddPeriod(entry, period);
            entry.LastPeriodUs = period;
        }
    }
    if (entry.Count++ == 0) entry.FirstUs = time;
    entry.LastUs = time;
    entry.Typ = msg.Typ;
    entry.Len = msg.Len;
    if (msg.Typ == 0) {
        const uint8_t length = std::min<uint8_t>(msg.Len, 8);
        for (int i = 0; i < length; ++i) {
            if (!first && (i >= entry.DataLen || entry.Data[i] != msg.Data[i]))
                entry.ChangedUs[i] = time;
            entry.Data[i] = msg.Data[i];
        }
        entry.DataLen = length;
    }
}

void ForgetPeriods(TRxIdEntry& entry) {
    entry.LastPeriodUs = -1;
    entry.PeriodCount = 0;
    entry.PeriodNext = 0;
    entry.PeriodSumUs = 0;
}

}  // namespace

std::optional<double> TRxIdEntry::MeanPeriodUs() const {
    if (PeriodCount == 0) return std::nullopt;
    return static_cast<double>(PeriodSumUs) / PeriodCount;
}

std::optional<TRxJitter> TRxIdEntry::Jitter() const {
    if (PeriodCount < 2) return std::nullopt;
    const double mean = static_cast<double>(PeriodSumUs) / PeriodCount;
    uint32_t low = std::numeric_limits<uint32_t>::max();
    uint32_t high = 0;
    double squares = 0;
    for (int i = 0; i < PeriodCount; ++i) {
        const uint32_t period = Periods[static_cast<std::size_t>(i)];
        low = std::min(low, period);
        high = std::max(high, period);
        squares += (period - mean) * (period - mean);
    }
    return TRxJitter{int64_t{high} - low, std::sqrt(squares / PeriodCount), PeriodCount};
}

std::optional<int64_t> TRxIdEntry::Silence(int64_t nowUs) const {
    const std::optional<double> mean = MeanPeriodUs();
    if (!mean) return std::nullopt;
    const int64_t quiet = SinceLastUs(nowUs);
    if (quiet <= kMinSilenceUs || static_cast<double>(quiet) <= 3 * *mean) return std::nullopt;
    return quiet;
}

int TRxIdEntry::ByteFade(int i, int64_t nowUs) const {
    const int64_t changed = ChangedUs[static_cast<std::size_t>(i)];
    if (changed == kNever || i >= DataLen) return 0;
    const int64_t age = nowUs - changed;
    if (age >= kFadeUs) return 0;
    if (age <= 0) return 255;
    return static_cast<int>(255 * (kFadeUs - age) / kFadeUs);
}

void TRxIdStats::Feed(std::span<const TRxLine> block) {
    for (const TRxLine& line : block) {
        if (line.IsNote()) continue;
        const TRxIdKey key = TRxIdKey::Of(line);
        const auto [at, added] =
            rows_.try_emplace(Packed(key), static_cast<uint32_t>(entries_.size()));
        if (added) {
            TRxIdEntry& entry = entries_.emplace_back();
            entry.Key = key;
            entry.ChangedUs.fill(TRxIdEntry::kNever);
        }
        TRxIdEntry& entry = entries_[at->second];
        Take(entry, line, added);
        if (!entry.Dirty) {
            entry.Dirty = true;
            changed_.push_back(at->second);
        }
    }
}

void TRxIdStats::Clear() {
    std::vector<TRxIdEntry>().swap(entries_);
    std::unordered_map<uint64_t, uint32_t>().swap(rows_);
    changed_.clear();
    taken_ = 0;
}

void TRxIdStats::ResetCounts() {
    for (TRxIdEntry& entry : entries_) {
        entry.Count = 0;
        ForgetPeriods(entry);
    }
}

void TRxIdStats::RestartPeriods() {
    for (TRxIdEntry& entry : entries_) {
        ForgetPeriods(entry);
        entry.NoPeriod = true;
    }
}

qsizetype TRxIdStats::RowOf(const TRxIdKey& key) const {
    const auto at = rows_.find(Packed(key));
    return at == rows_.end() ? -1 : static_cast<qsizetype>(at->second);
}

TRxIdStats::TChanges TRxIdStats::TakeChanges() {
    TChanges changes;
    changes.NewFrom = taken_;
    changes.Changed.swap(changed_);
    std::sort(changes.Changed.begin(), changes.Changed.end());
    for (qsizetype row : changes.Changed) entries_[static_cast<std::size_t>(row)].Dirty = false;
    taken_ = Count();
    return changes;
}

std::size_t TRxIdStats::MemoryBytes() const {
    // A node of the table holds the pair and the next pointer, and the table a bucket pointer.
    constexpr std::size_t kNodeBytes = sizeof(void*) + sizeof(std::pair<const uint64_t, uint32_t>);
    return entries_.capacity() * sizeof(TRxIdEntry) + rows_.size() * kNodeBytes +
           rows_.bucket_count() * sizeof(void*) + changed_.capacity() * sizeof(qsizetype);
}
