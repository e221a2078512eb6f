#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "adapter_state.h"
#include "host_side.h"
#include "slcan.h"

namespace korvex::sim {

// Time a frame holds the bus at bitRate: the nominal bits (with the 3-bit gap to the next frame)
// plus one stuff bit for every 8 of the stuffed part, near the average of real traffic. An 8-byte
// standard frame takes 123 bits: about 8,100 frames/s at 1 Mbit/s.
int BusBits(const CAN_msg& frame);
std::chrono::nanoseconds BusTime(const CAN_msg& frame, uint32_t bitRate);

// The adapter side of the slcan protocol. Bus frames reach the host only while the channel is
// open ("O", or "L" listening only), with a millisecond stamp after "Z1". Settings ("S", "Z")
// are taken while the channel is closed; frames from the host while it is open for sending.
// Whatever is not allowed is answered '\a'. With answers off (HostSink::Answering) the commands
// are carried out silently, as some adapters do.
class SlcanSide : public HostSide {
public:
    static constexpr std::string_view kVersion = "1013";

    // start: the zero of the time stamps. The serial reply is the number's last two bytes.
    SlcanSide(TimePoint start, const SerialNumber& serial);

    void Take(uint8_t byte, TimePoint arrived, uint32_t baud, HostSink& sink) override;
    void AppendFrame(const CAN_msg& frame, TimePoint now, std::vector<uint8_t>& out) override;
    bool Reporting() const override { return open_; }
    bool LineOk(uint32_t, uint32_t) const override { return true; }
    // A USB adapter takes bytes at any serial rate: the host's frames are taken as fast as they
    // cross the bus, text of an 8-byte frame (22 characters) per BusBits of one.
    uint32_t PacingBaud(uint32_t hostBaud) const override;
    uint32_t BusBitRate() const override { return bitRate_; }
    void Overrun() override { flags_ |= slcan::kStatusDataOverrun; }

    bool Open() const { return open_; }
    bool Stamps() const { return stamps_; }

private:
    void Line(std::string_view line, TimePoint arrived, HostSink& sink);
    // Whether the command is one the protocol allows now; carries it out when it is.
    bool Command(std::string_view line, std::string* reply);

    TimePoint start_;
    std::string serial_;
    char line_[slcan::kMaxLineLength];
    size_t length_ = 0;
    bool skipping_ = false;
    bool open_ = false;
    bool listenOnly_ = false;
    bool stamps_ = false;
    uint32_t bitRate_ = kDefaultBitRate;
    uint8_t flags_ = 0;
};

}  // namespace korvex::sim
