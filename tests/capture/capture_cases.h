#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "can_msg.h"

namespace korvex::capture::test {

// A bus frame; a remote frame carries remoteLength and no data.
inline CAN_msg BusFrame(uint32_t id, bool extended, std::vector<uint8_t> data = {},
                        bool remote = false, uint8_t remoteLength = 0) {
    CAN_msg frame{};
    frame.ID = id;
    frame.Fmt = extended ? 1 : 0;
    frame.Typ = remote ? 1 : 0;
    frame.Len = remote ? remoteLength : static_cast<uint8_t>(data.size());
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 8), frame.Data);
    return frame;
}

inline bool SameRecord(const CAN_msg& a, const CAN_msg& b) {
    return a.ID == b.ID && a.Len == b.Len && a.Cmd == b.Cmd && a.Fmt == b.Fmt && a.Typ == b.Typ &&
           std::equal(a.Data, a.Data + 8, b.Data);
}

}  // namespace korvex::capture::test
