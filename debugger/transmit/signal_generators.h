#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::dbc {
struct Signal;
}

// What a signal of a page made from a database message sends at each send of its frame, when
// the page stands in for an ECU: its typed value (fixed), a rolling counter, a ramp, a list of
// values in turn, or a checksum over the frame's other bytes. Plain C++ on the DBC codec.
namespace korvex::tx {

enum class GeneratorKind : uint8_t { kFixed, kCounter, kRamp, kList, kChecksum };
enum class ChecksumKind : uint8_t { kCrc8J1850, kSum, kXor };

struct GeneratorSettings {
    GeneratorKind kind = GeneratorKind::kFixed;
    // Counter, in raw integers: min, min + step, ..., wrapping past max back to min.
    int64_t step = 1;
    int64_t min = 0;
    int64_t max = 0;
    // Ramp, in physical values: from towards to by rampStep, then back, turning at both ends.
    double from = 0;
    double to = 0;
    double rampStep = 1;
    // List: the texts sent in turn (numbers or value-table texts).
    std::vector<std::string> values;
    // Checksum.
    ChecksumKind checksum = ChecksumKind::kCrc8J1850;
    uint8_t start = 0xFF;
    uint8_t finalXor = 0xFF;
    std::optional<uint8_t> dataId;

    bool operator==(const GeneratorSettings&) const = default;
};

// The kind as the store keeps it: "fixed", "counter", "ramp", "list", "checksum".
const char* KindName(GeneratorKind kind);
std::optional<GeneratorKind> KindFromName(std::string_view name);

// A kind's settings as a new one starts: a counter over the signal's raw range by 1, a ramp over
// its physical range (the raw range scaled when it has none) by one step, an empty list, a
// CRC-8 SAE J1850 with start and final XOR 0xFF.
GeneratorSettings DefaultSettings(const dbc::Signal& signal, GeneratorKind kind);
// The settings as a short text, "step=1;min=0;max=15"; ';', '|', '=' and '\' inside values are
// escaped with '\'. Fixed has none.
std::string FormatParams(const GeneratorSettings& settings);
// Reads a kind's text (keys left out keep their defaults). False, with the reason, for a text
// that cannot be read or settings the signal cannot take (CheckSettings).
bool ParseSettings(const dbc::Signal& signal, GeneratorKind kind, std::string_view params,
                   GeneratorSettings* settings, std::string* reason);
// Empty when the signal can take the settings, else why not.
std::string CheckSettings(const dbc::Signal& signal, const GeneratorSettings& settings);

// The bits a generator gives for a send, or why it gives none.
struct Generated {
    bool ok = false;
    uint64_t bits = 0;
    std::string reason;
};

// One signal's generator: where its counter, ramp or list stands.
class SignalGenerator {
public:
    SignalGenerator() = default;
    explicit SignalGenerator(GeneratorSettings settings) : settings_(std::move(settings)) {}

    const GeneratorSettings& Settings() const { return settings_; }
    // Whether it gives the signal's value (counter, ramp, list); fixed and checksum do not.
    bool GivesValue() const;
    // The bits for the coming send, without moving on: the page shows them before it sends.
    Generated Peek(const dbc::Signal& signal) const;
    // The frame was sent: the next send takes the next value.
    void Advance();

private:
    int64_t Count() const;
    double RampValue() const;

    GeneratorSettings settings_;
    uint64_t counted_ = 0;  // counter: steps taken past min, modulo the range
    uint64_t phase_ = 0;    // ramp: sends since from, modulo a way there and back
    size_t index_ = 0;      // list
};

// Which of a frame's bytes hold some bit of the signal.
std::vector<bool> OccupiedBytes(const dbc::Signal& signal, size_t frameSize);
// Computes the checksum over every byte of the frame but the signal's own and puts it in the
// signal's place. The frame must hold the signal.
void PlaceChecksum(const dbc::Signal& signal, const GeneratorSettings& settings,
                   std::span<uint8_t> frame);

}  // namespace korvex::tx
