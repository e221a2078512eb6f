/*
 * Connects to the adapter over RT_CAN and exchanges its settings. A connect attempt opens the port
 * at one rate and reads the serial number in two halves. ProbeRates tries the baud list in
 * ProbeOrder, and only an attempt that opened the port but read no serial number moves it on to
 * the next rate. RecognizeSlcan then checks that case for an slcan adapter. The setting helpers
 * pack values into request bytes, or unpack the reply on success, and pass back the link's result
 * code.
 */
#include "adapter_session.h"

#include <algorithm>

#include "rt_can.h"
#include "slcan_link.h"

namespace korvex::config {
namespace {

// Reads the two halves of the serial number. After a failed first half the port is closed, so
// the second request fails at once, as the adapter's users are used to.
bool ReadSerial(RT_CAN& can, ConnectOutcome* outcome) {
    uint8_t a[8];
    int length = sizeof a;
    if (can.RequestRead(CMD_SERIAL_A, a, &length, kReplyTimeoutMs) == kLinkSuccess) {
        // The first half is stored only when its read succeeds.
        outcome->serial = SerialPartA(a);
    } else {
        can.Close();
    }
    uint8_t b[4];
    length = sizeof b;
    if (can.RequestRead(CMD_SERIAL_B, b, &length, kReplyTimeoutMs) != kLinkSuccess) {
        can.Close();
        return false;
    }
    // The serial is part A followed by part B; value_or gives B alone when no A was stored.
    outcome->serial = outcome->serial.value_or("") + SerialPartB(b);
    return true;
}

}  // namespace

ConnectOutcome ConnectAtRate(RT_CAN& can, int port, int baud) {
    ConnectOutcome outcome;
    // When the port opens but the serial read fails, status keeps its default, kNoSerialNumber.
    if (!can.Open(port, baud)) {
        outcome.status = ConnectOutcome::Status::kOpenFailed;
    } else if (ReadSerial(can, &outcome)) {
        outcome.status = ConnectOutcome::Status::kConnected;
    }
    return outcome;
}

std::vector<int> ProbeOrder(int lastConnectedBaud) {
    const std::vector<int>& rates = BaudRates();
    std::vector<int> order;
    const auto last = std::find(rates.begin(), rates.end(), lastConnectedBaud);
    // If the last rate is at index 2 of a four-entry list, the order is 2, 0, 1, 3; a rate not in
    // the list leaves the list's order.
    if (last != rates.end()) order.push_back(static_cast<int>(last - rates.begin()));
    for (int i = 0; i < static_cast<int>(rates.size()); ++i) {
        // Skips only the index already put first, so each index appears once.
        if (order.empty() || order.front() != i) order.push_back(i);
    }
    return order;
}

ConnectOutcome ProbeRates(RT_CAN& can, int port, int lastConnectedBaud,
                          const std::function<bool(int index)>& before) {
    ConnectOutcome outcome;
    const std::vector<int>& rates = BaudRates();
    for (const int i : ProbeOrder(lastConnectedBaud)) {
        if (before && !before(i)) {
            // A cancelled probe closes the port before reporting.
            can.Close();
            outcome.status = ConnectOutcome::Status::kCancelled;
            return outcome;
        }
        const ConnectOutcome attempt = ConnectAtRate(can, port, rates[static_cast<size_t>(i)]);
        // A half-read serial number stays on show until a later attempt reads more.
        if (attempt.serial) outcome.serial = attempt.serial;
        // A failed open or a connection ends the probe; only a missing serial number tries the
        // next rate.
        if (attempt.status != ConnectOutcome::Status::kNoSerialNumber) {
            outcome.status = attempt.status;
            if (attempt.status == ConnectOutcome::Status::kConnected) outcome.rateIndex = i;
            return outcome;
        }
    }
    outcome.status = ConnectOutcome::Status::kNoSerialNumber;
    return outcome;
}

void RecognizeSlcan(ConnectOutcome& outcome, int port, int baud) {
    // Runs only after an attempt that opened the port but read no serial number.
    if (outcome.status != ConnectOutcome::Status::kNoSerialNumber) return;
    // USB slcan adapters take any line rate; after a probe this one is asked.
    constexpr int kQuestionBaud = 115200;
    SlcanLink slcan(kConfiguratorReadChunk);
    // Baud 0, meaning every rate was probed, asks at 115200.
    if (slcan.OpenPort(port, baud > 0 ? baud : kQuestionBaud) &&
        slcan.AskVersion(kSlcanProbeMs).has_value()) {
        outcome.status = ConnectOutcome::Status::kSlcanAdapter;
    }
}

int ReadFilter(RT_CAN& can, int row, FilterWords* words) {
    uint8_t value[8];
    int length = sizeof value;
    const int result =
        can.RequestRead(CMD_FILTER + static_cast<uint32_t>(row), value, &length, kReplyTimeoutMs);
    if (result == kLinkSuccess) {
        // The reply holds the identifier in its first 4 bytes and the mask in the next 4; words is
        // left untouched on failure.
        words->id = GetU32(value);
        words->mask = GetU32(value + 4);
    }
    return result;
}

int WriteFilter(RT_CAN& can, int row, const FilterWords& words) {
    uint8_t value[8];
    PutU32(words.id, value);
    PutU32(words.mask, value + 4);
    int length = sizeof value;
    return can.RequestWrite(CMD_FILTER + static_cast<uint32_t>(row), value, &length,
                            kReplyTimeoutMs);
}

int ReadFlag(RT_CAN& can, uint32_t command, bool* on) {
    uint8_t value = 0;
    int length = 1;
    const int result = can.RequestRead(command, &value, &length, kReplyTimeoutMs);
    // Any nonzero byte reads as on; on is left untouched on failure.
    if (result == kLinkSuccess) *on = value != 0;
    return result;
}

int WriteFlag(RT_CAN& can, uint32_t command, bool on) {
    const uint8_t value = on ? 1 : 0;
    int length = 1;
    return can.RequestWrite(command, &value, &length, kReplyTimeoutMs);
}

int ReadU32(RT_CAN& can, uint32_t command, uint32_t* value) {
    uint8_t bytes[4];
    int length = sizeof bytes;
    const int result = can.RequestRead(command, bytes, &length, kReplyTimeoutMs);
    if (result == kLinkSuccess) *value = GetU32(bytes);
    return result;
}

int WriteU32(RT_CAN& can, uint32_t command, uint32_t value) {
    uint8_t bytes[4];
    PutU32(value, bytes);
    int length = sizeof bytes;
    return can.RequestWrite(command, bytes, &length, kReplyTimeoutMs);
}

}  // namespace korvex::config
