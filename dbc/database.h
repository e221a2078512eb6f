#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

// A CAN database as a DBC file describes it: nodes, messages keyed by identifier and format, their
// signals with scaling, multiplexing, value tables, comments and attributes. Plain data; the codec
// (codec.h) reads and writes signal values in frames, the reader (reader.h) fills it from a file.
// Texts are UTF-8.
namespace korvex::dbc {

enum class ByteOrder : uint8_t {
    kIntel,     // "@1": little-endian, the start bit is the least significant bit
    kMotorola,  // "@0": big-endian, the start bit is the most significant bit
};

enum class ValueType : uint8_t {
    kInteger,
    kFloat,   // IEEE 754 single, 32 bits
    kDouble,  // IEEE 754 double, 64 bits
};

// One raw value and its text, from VAL_ or VAL_TABLE_. The value is the raw integer as written,
// negative ones in two's complement.
struct ValueEntry {
    int64_t value = 0;
    std::string text;
};
using ValueTable = std::vector<ValueEntry>;

struct NamedValueTable {
    std::string name;
    ValueTable entries;
};

// ENUM attributes hold their label, INT and HEX an integer, FLOAT a double, STRING a text.
using AttributeValue = std::variant<int64_t, double, std::string>;

struct Attribute {
    std::string name;
    AttributeValue value;
};

enum class AttributeObject : uint8_t { kNetwork, kNode, kMessage, kSignal, kEnvironmentVariable };
enum class AttributeType : uint8_t { kInt, kHex, kFloat, kString, kEnum };

struct AttributeDefinition {
    std::string name;
    AttributeObject object = AttributeObject::kNetwork;
    AttributeType type = AttributeType::kString;
    double minimum = 0;
    double maximum = 0;
    std::vector<std::string> enumValues;
    std::optional<AttributeValue> defaultValue;  // BA_DEF_DEF_
};

// The values of a multiplexer switch for which a signal is in the frame, both ends included.
struct MuxRange {
    uint64_t from = 0;
    uint64_t to = 0;
};

struct Signal {
    std::string name;
    // As the DBC numbers bits: bit n is bit n % 8 of byte n / 8, bit 7 the byte's most
    // significant. Intel signals start at their least significant bit, Motorola ones at their
    // most significant bit and run on through the lower bits and into the next byte's bit 7.
    uint32_t startBit = 0;
    uint32_t length = 1;  // 1-64
    ByteOrder byteOrder = ByteOrder::kIntel;
    bool isSigned = false;
    ValueType valueType = ValueType::kInteger;
    double factor = 1;
    double offset = 0;
    // Physical range; 0 and 0 mean none is given.
    double minimum = 0;
    double maximum = 0;
    std::string unit;
    std::vector<std::string> receivers;

    // Multiplexing. A multiplexor's raw value selects which multiplexed signals a frame holds.
    bool isMultiplexor = false;
    // The switch this signal depends on, an index into its message's signals; -1: the signal is
    // in every frame of its message.
    int multiplexorIndex = -1;
    std::vector<MuxRange> multiplexValues;  // the switch's raw values that bring this signal

    std::string comment;
    ValueTable values;
    std::optional<double> startValue;  // GenSigStartValue, raw
    std::vector<Attribute> attributes;
};

struct Message {
    uint32_t id = 0;  // 11 or 29 bits, without the DBC's extended mark
    bool extended = false;
    std::string name;
    uint32_t size = 8;                      // bytes
    std::string transmitter;                // empty when the file names none
    std::vector<std::string> transmitters;  // BO_TX_BU_: every node that may send it
    std::vector<Signal> signalList;
    std::string comment;
    int cycleTimeMs = 0;      // GenMsgCycleTime; 0: not sent periodically
    std::string frameFormat;  // VFrameFormat's label ("StandardCAN", "ExtendedCAN_FD", ...), or ""
    std::vector<Attribute> attributes;

    const Signal* FindSignal(std::string_view signalName) const;
    int SignalIndex(std::string_view signalName) const;  // -1 when absent
};

struct Node {
    std::string name;
    std::string comment;
    std::vector<Attribute> attributes;
};

class Database {
public:
    std::string version;
    std::string comment;
    std::vector<Node> nodes;
    std::vector<NamedValueTable> valueTables;
    std::vector<AttributeDefinition> attributeDefinitions;
    std::vector<Attribute> attributes;  // the network's own

    // In file order.
    const std::vector<Message>& messages() const { return messages_; }
    // False, and nothing added, when a message with the same identifier and format exists or
    // the identifier is too wide for its format.
    bool Add(Message message);
    // By identifier and format: an extended identifier never matches a standard one.
    const Message* Find(uint32_t id, bool extended) const;
    const Message* FindByName(std::string_view name) const;

    const AttributeDefinition* FindDefinition(std::string_view name, AttributeObject object) const;
    // The object's own value, else the definition's default; nullptr when neither exists.
    const AttributeValue* AttributeOf(const std::vector<Attribute>& own, AttributeObject object,
                                      std::string_view name) const;

private:
    static uint32_t Key(uint32_t id, bool extended) { return extended ? (id | 0x80000000u) : id; }

    std::vector<Message> messages_;
    std::unordered_map<uint32_t, size_t> index_;
};

const Attribute* FindAttribute(const std::vector<Attribute>& attributes, std::string_view name);

}  // namespace korvex::dbc
