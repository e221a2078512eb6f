#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Checksums a frame carries over its other bytes, as receivers on the bus check them.
namespace korvex::tx {

// CRC-8 SAE J1850: polynomial 0x1D, MSB first, no reflection. A data ID, when given, is folded
// in before the bytes (the AUTOSAR E2E way of tying the CRC to the message). The published check
// value, "123456789" with start 0xFF and final XOR 0xFF, is 0x4B.
uint8_t Crc8J1850(std::span<const uint8_t> bytes, uint8_t start = 0xFF, uint8_t finalXor = 0xFF,
                  std::optional<uint8_t> dataId = std::nullopt);
// The bytes added up, modulo 2^bits (bits 1-64).
uint64_t ByteSum(std::span<const uint8_t> bytes, unsigned bits);
uint8_t ByteXor(std::span<const uint8_t> bytes);

}  // namespace korvex::tx
