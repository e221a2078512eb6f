#pragma once

#include <array>
#include <cstdint>

#include "can_msg.h"
#include "rt_can.h"

namespace korvex::sim {

inline constexpr int kSerialNumberLength = 12;
using SerialNumber = std::array<uint8_t, kSerialNumberLength>;

inline constexpr uint32_t kDefaultBitRate = 1000000;
inline constexpr uint32_t kDefaultSerialBaud = 115200;
inline constexpr SerialNumber kDefaultSerialNumber = {0x4B, 0x56, 0x58, 0x01, 0x20, 0x24,
                                                      0x06, 0x15, 0x00, 0x00, 0x2A, 0x17};

// Identifier word: bit 31 enabled, bit 30 extended, bits 28-0 identifier. Mask word: bits 28-0.
inline constexpr uint32_t kFilterEnabled = 0x80000000u;
inline constexpr uint32_t kFilterExtended = 0x40000000u;
inline constexpr uint32_t kStandardIdMask = 0x7FFu;
inline constexpr uint32_t kExtendedIdMask = 0x1FFFFFFFu;

struct FilterRow {
    uint32_t idWord = 0;
    uint32_t maskWord = 0;
    bool operator==(const FilterRow&) const = default;
};

struct AdapterSettings {
    uint32_t bitRate = kDefaultBitRate;
    uint8_t art = 1;
    uint8_t abom = 1;
    std::array<FilterRow, kFilterRows> filters{};
    uint32_t serialBaud = kDefaultSerialBaud;
    SerialNumber serialNumber = kDefaultSerialNumber;
    bool operator==(const AdapterSettings&) const = default;
};

// The adapter's settings and its answers to command records. Not thread-safe.
class AdapterState {
public:
    explicit AdapterState(const SerialNumber& serial = kDefaultSerialNumber,
                          uint32_t serialBaud = kDefaultSerialBaud);

    // The one record the adapter sends back for a command request. serialBaudChanged, when
    // given, tells whether the request moved the serial baud rate.
    CAN_msg HandleCommand(const CAN_msg& request, bool* serialBaudChanged = nullptr);

    // Acceptance filtering of a bus frame on its way to the host.
    bool Accepts(const CAN_msg& frame) const;

    // Bit rate, ART, ABOM and filters back to their defaults; serial baud and number stay.
    void FactoryReset();

    const AdapterSettings& Settings() const { return settings_; }

private:
    CAN_msg HandleRead(const CAN_msg& request) const;
    void HandleWrite(const CAN_msg& request, bool* serialBaudChanged);

    AdapterSettings settings_;
};

}  // namespace korvex::sim
