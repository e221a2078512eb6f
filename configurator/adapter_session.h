#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapter_settings.h"

class RT_CAN;

namespace korvex::config {

// Every exchange waits this long for the adapter's reply.
inline constexpr int kReplyTimeoutMs = 1000;
// How long the slcan question waits.
inline constexpr int kSlcanProbeMs = 300;

// What a connect attempt found, for the window to show.
struct ConnectOutcome {
    // kSlcanAdapter: no serial number, and the port holds an slcan adapter (RecognizeSlcan).
    enum class Status { kConnected, kOpenFailed, kNoSerialNumber, kSlcanAdapter, kCancelled };
    Status status = Status::kNoSerialNumber;
    int rateIndex = -1;  // the baud list entry that connected
    // Serial number text read so far; a failed attempt may leave the first half here.
    std::optional<std::string> serial;
};

// Opens the port at one rate and reads the serial number; closes the port again on failure.
ConnectOutcome ConnectAtRate(RT_CAN& can, int port, int baud);

// The baud list indexes in the order a probe tries them: the rate that last connected first
// (when it is in the list), then the list in its order.
std::vector<int> ProbeOrder(int lastConnectedBaud);

// Tries the baud list entries in ProbeOrder until the serial number can be read. A port that
// cannot be opened stops at once. before(index) runs ahead of each attempt; false cancels the
// probe.
ConnectOutcome ProbeRates(RT_CAN& can, int port, int lastConnectedBaud,
                          const std::function<bool(int index)>& before);

// After an attempt that read no serial number: kSlcanAdapter when the adapter at the port speaks
// slcan instead (it answers slcan's version question); such an adapter has none of the settings
// this program sets. baud: the rate tried, 0 after a probe of every rate. Opens and closes the
// port itself; the adapter's channel is left as it was.
void RecognizeSlcan(ConnectOutcome& outcome, int port, int baud);

// Reads and writes of the adapter settings; each returns the link's result code.
int ReadFilter(RT_CAN& can, int row, FilterWords* words);
int WriteFilter(RT_CAN& can, int row, const FilterWords& words);
int ReadFlag(RT_CAN& can, uint32_t command, bool* on);
int WriteFlag(RT_CAN& can, uint32_t command, bool on);
int ReadU32(RT_CAN& can, uint32_t command, uint32_t* value);
int WriteU32(RT_CAN& can, uint32_t command, uint32_t value);

}  // namespace korvex::config
