#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "can_msg.h"
#include "port_error.h"

// Results of Send and of the command requests.
enum LinkResult : int {
    kLinkFailure = 0,      // nothing written, or a read reply carried another ID
    kLinkSuccess = 1,      // sent; for requests the reply arrived (with the asked ID for reads)
    kLinkTimeout = 2,      // no reply within the time-out
    kLinkRefused = 3,      // Send was handed a command record
    kLinkBadArgument = 4,  // null pointer, not a command ID, buffer too short, value over 8 bytes
};

namespace korvex {

// The kinds of adapter the debugger speaks to. The numbers are stored: keep them.
enum class AdapterKind : int {
    kKorvex = 0,  // the Korvex adapter's binary framing
    kSlcan = 1,   // the Lawicel ASCII protocol
    kAuto = 2,    // ask slcan's version command, then the Korvex serial-number read
};

// What an adapter reports of its CAN controller; known stays false for adapters that report
// nothing.
struct AdapterState {
    bool known = false;
    bool errorPassive = false;
    bool busOff = false;
    bool overrun = false;
    // Frames the adapter refused to send, and the last of them as the adapter's protocol wrote it.
    uint64_t refusedSends = 0;
    std::string lastRefused;
};

// One adapter behind a serial port, whatever its protocol: what the receive path and the
// transmit side need of it.
//
// Threads: the owner calls everything, except that the frame callback runs on the link's reader
// thread (FrameTimeUs with it) and the sent callback on the sending thread. Only one thread may
// send.
class CanLink {
public:
    // frame: a CAN_msg as its bytes (length kCanMsgSize).
    using FrameCallback = void (*)(void* user, const uint8_t* frame, int length);
    using SentCallback = void (*)(void* user, const uint8_t* payload, int length, int64_t timeUs);

    virtual ~CanLink() = default;

    // The available COM numbers.
    virtual std::vector<int> ComPorts() const = 0;

    // Set while closed.
    virtual void SetFrameCallback(FrameCallback callback, void* user) = 0;
    // Reader thread, in the frame callback: when the frame was received, in microseconds since
    // the Unix epoch on the clock of RT_COM::NowUs.
    virtual int64_t FrameTimeUs() const = 0;
    // Set while no send runs: called for every frame written whole, with the time the write ended.
    virtual void SetSentCallback(SentCallback callback, void* user) = 0;

    // baud: the serial line's rate. A failed Open leaves the link closed; LastError says why.
    virtual bool Open(int port, int baud) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Reads have failed since the last Open: the device is gone or broken.
    virtual bool PortLost() const = 0;
    virtual int Port() const = 0;
    virtual PortError LastError() const = 0;

    // Traffic of the user's frames only, not the link's own exchange with the adapter.
    virtual void ClearCounters() = 0;
    virtual uint64_t RxBytes() const = 0;
    virtual uint64_t RxMsgs() const = 0;
    virtual uint64_t TxMsgs() const = 0;
    virtual uint64_t TxBytes() const = 0;
    virtual uint64_t RxErrors() const = 0;

    // A bus frame; a LinkResult (kLinkSuccess when written whole).
    virtual int Send(const CAN_msg* msg, int timeoutMs) = 0;

    // The protocol actually spoken (after an automatic choice, the one found).
    virtual AdapterKind Kind() const = 0;
    // The bus's bit rate where the adapter says it or it was set; nullopt when unknown. May wait
    // up to timeoutMs for the adapter.
    virtual std::optional<uint32_t> BusBitRate(int /*timeoutMs*/) { return std::nullopt; }
    // Owner thread, about once a second while open: asks the adapter for its state where it
    // must be asked; the answer shows in State later.
    virtual void PollState() {}
    virtual AdapterState State() const { return {}; }
    // The adapter's version and serial number as it gave them; empty when it gives none.
    virtual std::string Identity() const { return {}; }
};

}  // namespace korvex
