#include "checksums.h"

namespace korvex::tx {

namespace {

uint8_t Crc8Step(uint8_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x80) != 0 ? static_cast<uint8_t>((crc << 1) ^ 0x1D)
                                : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

}  // namespace

uint8_t Crc8J1850(std::span<const uint8_t> bytes, uint8_t start, uint8_t finalXor,
                  std::optional<uint8_t> dataId) {
    uint8_t crc = start;
    if (dataId) crc = Crc8Step(crc, *dataId);
    for (const uint8_t byte : bytes) crc = Crc8Step(crc, byte);
    return static_cast<uint8_t>(crc ^ finalXor);
}

uint64_t ByteSum(std::span<const uint8_t> bytes, unsigned bits) {
    uint64_t sum = 0;
    for (const uint8_t byte : bytes) sum += byte;
    return bits >= 64 ? sum : sum & ((uint64_t{1} << bits) - 1);
}

uint8_t ByteXor(std::span<const uint8_t> bytes) {
    uint8_t result = 0;
    for (const uint8_t byte : bytes) result ^= byte;
    return result;
}

}  // namespace korvex::tx
