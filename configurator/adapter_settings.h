#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Plain logic of the configurator: serial number text, filter words and cells, hex input.
namespace korvex::config {

// The serial baud rates offered for connecting and for the adapter's own setting, in order.
const std::vector<int>& BaudRates();

// The CAN bit rates in common use, ascending: 10k, 20k, 50k, 100k, 125k, 250k, 500k, 800k, 1M.
const std::vector<uint32_t>& StandardCanBitRates();
bool IsStandardCanBitRate(uint32_t rate);
// The standard rates on either side of rate, nearest first (one at either end of the list).
std::vector<uint32_t> NearestStandardCanBitRates(uint32_t rate);

// Serial number bytes 0-7 as "0123-4567-89ab-cdef", bytes 8-11 as "-0011-2233".
std::string SerialPartA(const uint8_t bytes[8]);
std::string SerialPartB(const uint8_t bytes[4]);

inline constexpr int kFilterRowCount = 14;
inline constexpr uint32_t kFilterEnabledBit = 0x80000000u;
inline constexpr uint32_t kFilterExtendedBit = 0x40000000u;
inline constexpr uint32_t kStandardIdBits = 0x7FFu;
inline constexpr uint32_t kExtendedIdBits = 0x1FFFFFFFu;

// One row of the filter grid as the user sees it.
struct FilterCells {
    bool enabled = false;
    bool extended = false;
    std::string id;
    std::string mask;
};

struct FilterWords {
    uint32_t id = 0;
    uint32_t mask = 0;
};

// A row read from the adapter: values cut to 29 bits (8 digits) or 11 bits (3 digits).
FilterCells CellsFromWords(const FilterWords& words);

// Identifier word from a typed value: enable and format go into bits 31 and 30.
uint32_t IdWord(uint32_t id, bool enabled, bool extended);

// A cell rewritten after a write: 8 digits in extended format, 3 digits of the low 11 bits else.
std::string CellText(uint32_t value, bool extended);

// Hexadecimal text of at most 8 digits; nothing for empty, longer or non-hex text.
std::optional<uint32_t> ParseHex32(const std::string& text);

// Value bytes of the commands, little-endian.
void PutU32(uint32_t value, uint8_t* out);
uint32_t GetU32(const uint8_t* in);

}  // namespace korvex::config
