#include "rx_feed_index.h"

namespace {

uint64_t KeyOf(int64_t id, int fmt) { return (static_cast<uint64_t>(id) << 1) | (fmt & 1); }

}  // namespace

void TRxFeedIndex::Add(const TSideMatch& side, TTarget target) {
    if (side.Id < 0 || (side.Fmt != 0 && side.Fmt != 1)) return;
    targets_[KeyOf(side.Id, side.Fmt)].push_back(target);
}

const std::vector<TRxFeedIndex::TTarget>* TRxFeedIndex::Find(TFrameKey key) const {
    const auto it = targets_.find(KeyOf(key.Id, key.Fmt));
    return it == targets_.end() ? nullptr : &it->second;
}
