#pragma once

#include <cstdint>
#include <vector>

#include "can_msg.h"
#include "traffic.h"

namespace korvex::sim {

enum class HostProtocol { kKorvex, kSlcan };

// What the emulator does with what a host side makes of the host's bytes.
class HostSink {
public:
    virtual ~HostSink() = default;
    // A record the host sent, complete at arrived: logged, and kept when it is a bus frame.
    virtual void HostRecord(const CAN_msg& record, TimePoint arrived, bool command) = 0;
    // Whether replies go out at all (tests switch them off).
    virtual bool Answering() const = 0;
    // Bytes that answer the host, never dropped; command: they answer a command, and count as
    // one. newBaud, when not 0, is the adapter's serial rate from the moment they are queued.
    virtual void Answer(std::vector<uint8_t> bytes, TimePoint arrived, uint32_t newBaud,
                        bool command) = 0;
    virtual void DecodeError() = 0;
};

// The protocol the adapter speaks to the host over the pty: what the host's bytes mean and how
// bus frames are reported. Used by the emulator's loop thread only.
class HostSide {
public:
    virtual ~HostSide() = default;
    // One byte of the host's, arrived when its last bit did, sent at baud.
    virtual void Take(uint8_t byte, TimePoint arrived, uint32_t baud, HostSink& sink) = 0;
    // Appends the bytes that report a bus frame received at now.
    virtual void AppendFrame(const CAN_msg& frame, TimePoint now, std::vector<uint8_t>& out) = 0;
    // Whether bus frames reach the host now.
    virtual bool Reporting() const = 0;
    // Whether bytes pass between a host at hostBaud and an adapter at adapterBaud.
    virtual bool LineOk(uint32_t hostBaud, uint32_t adapterBaud) const = 0;
    // The rate the host's bytes are taken at when pacing is on.
    virtual uint32_t PacingBaud(uint32_t hostBaud) const = 0;
    // The CAN bit rate that bounds the traffic reported, 0 when only the pty bounds it.
    virtual uint32_t BusBitRate() const = 0;
    // Bus frames were dropped because the host did not read.
    virtual void Overrun() = 0;
};

}  // namespace korvex::sim
