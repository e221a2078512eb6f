/*
 * Pure helpers behind the configurator window: the fixed serial and CAN rate tables with a lookup
 * of the nearest usual CAN rates, text forms of the serial number and of filter identifier and
 * mask words, a strict hexadecimal parser for typed cells, and little-endian packing of command
 * values. No state is kept beyond the two static tables.
 */
#include "adapter_settings.h"

#include <algorithm>
#include <cstdio>

namespace korvex::config {

const std::vector<int>& BaudRates() {
    // Built once on first call and shared; the combo boxes list it in this order, so an index into
    // either names the same rate.
    static const std::vector<int> rates = {
        300,    600,    1200,   1800,   2400,   4000,   4800,   7200,   9600,  14400,
        16000,  19200,  28800,  38400,  51200,  56000,  57600,  64000,  76800, 115200,
        128000, 153600, 230400, 250000, 256000, 460800, 500000, 576000, 921600};
    return rates;
}

const std::vector<uint32_t>& StandardCanBitRates() {
    // Must stay ascending, because the two functions below search it with binary_search and
    // lower_bound.
    static const std::vector<uint32_t> rates = {10000,  20000,  50000,  100000, 125000,
                                                250000, 500000, 800000, 1000000};
    return rates;
}

bool IsStandardCanBitRate(uint32_t rate) {
    const std::vector<uint32_t>& rates = StandardCanBitRates();
    return std::binary_search(rates.begin(), rates.end(), rate);
}

std::vector<uint32_t> NearestStandardCanBitRates(uint32_t rate) {
    const std::vector<uint32_t>& rates = StandardCanBitRates();
    // lower_bound finds the first rate not below the input. For 120000 that is 125000, with 100000
    // below it; 5000 is less than 20000, so the result is {125000, 100000}. An exact tie, as at
    // 112500, puts the lower rate first. Below 10000 only 10000 comes back, and above 1000000 only
    // 1000000.
    const auto above = std::lower_bound(rates.begin(), rates.end(), rate);
    if (above == rates.begin()) return {*above};
    if (above == rates.end()) return {rates.back()};
    const uint32_t below = *(above - 1);
    if (*above - rate < rate - below) return {*above, below};
    return {below, *above};
}

std::string SerialPartA(const uint8_t bytes[8]) {
    char text[32];
    // Each byte becomes two lowercase hex digits; the 19 characters and the terminator fit the
    // buffer.
    std::snprintf(text, sizeof text, "%02x%02x-%02x%02x-%02x%02x-%02x%02x", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
    return text;
}

std::string SerialPartB(const uint8_t bytes[4]) {
    char text[16];
    // The 10 characters and the terminator fit the buffer.
    std::snprintf(text, sizeof text, "-%02x%02x-%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::string CellText(uint32_t value, bool extended) {
    char text[16];
    // Extended prints all 32 bits, zero-padded to eight uppercase digits, with no masking here.
    // Standard keeps only the low 11 bits in three digits, so 0x1234 shows as "234".
    if (extended) {
        std::snprintf(text, sizeof text, "%08X", value);
    } else {
        std::snprintf(text, sizeof text, "%03X", value & kStandardIdBits);
    }
    return text;
}

FilterCells CellsFromWords(const FilterWords& words) {
    FilterCells cells;
    // Bit 31 of the identifier word is the enable flag and bit 30 the format. Id and mask are cut
    // to the same width; for example, id word 0xC0000123 gives enabled, extended and "00000123".
    cells.enabled = (words.id & kFilterEnabledBit) != 0;
    cells.extended = (words.id & kFilterExtendedBit) != 0;
    const uint32_t bits = cells.extended ? kExtendedIdBits : kStandardIdBits;
    cells.id = CellText(words.id & bits, cells.extended);
    cells.mask = CellText(words.mask & bits, cells.extended);
    return cells;
}

uint32_t IdWord(uint32_t id, bool enabled, bool extended) {
    return id | (enabled ? kFilterEnabledBit : 0) | (extended ? kFilterExtendedBit : 0);
}

std::optional<uint32_t> ParseHex32(const std::string& text) {
    // The eight-digit limit keeps the shifts below within 32 bits. A prefix such as 0x, or a sign,
    // fails as a non-hex character.
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

void PutU32(uint32_t value, uint8_t* out) {
    // Byte 0 is the lowest, so 0x12345678 is stored as 78 56 34 12. out must hold four bytes, and
    // GetU32 reads them back in the same order.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}  // namespace korvex::config
