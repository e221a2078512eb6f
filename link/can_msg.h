#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// One CAN frame or adapter command, byte for byte as it travels inside a serial frame.
struct CAN_msg {
    uint32_t ID;      // CAN identifier, or the command ID in a command record
    uint8_t Data[8];  // only the first Len bytes carry meaning
    uint8_t Len;      // 0-8
    uint8_t Cmd;      // kCommandMark in command records, 0 in bus frames
    uint8_t Fmt;      // 0 standard (11-bit), 1 extended (29-bit)
    uint8_t Typ;      // 0 data frame, 1 remote frame
};

static_assert(std::endian::native == std::endian::little,
              "CAN_msg is sent as it lies in memory, which must be little-endian");
static_assert(sizeof(CAN_msg) == 16);
static_assert(offsetof(CAN_msg, ID) == 0);
static_assert(offsetof(CAN_msg, Data) == 4);
static_assert(offsetof(CAN_msg, Len) == 12);
static_assert(offsetof(CAN_msg, Cmd) == 13);
static_assert(offsetof(CAN_msg, Fmt) == 14);
static_assert(offsetof(CAN_msg, Typ) == 15);

namespace korvex {

inline constexpr uint8_t kCommandMark = 0xFF;
inline constexpr int kCanMsgSize = static_cast<int>(sizeof(CAN_msg));

inline CAN_msg CanMsgFromBytes(const uint8_t* bytes) {
    CAN_msg msg;
    std::memcpy(&msg, bytes, sizeof msg);
    return msg;
}

}  // namespace korvex
