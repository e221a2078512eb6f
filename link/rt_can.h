#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "can_msg.h"
#include "rt_com.h"

// Adapter command IDs, carried in CAN_msg::ID of command records.
inline constexpr uint32_t CMD_USART_BAUD = 0x1FFFE90;     // u32 serial baud rate, write
inline constexpr uint32_t CMD_ART = 0x1FFFEA0;            // u8 automatic retransmission
inline constexpr uint32_t CMD_ABOM = 0x1FFFEB0;           // u8 automatic bus-off management
inline constexpr uint32_t CMD_CAN_BITRATE = 0x1FFFED0;    // u32 bit/s
inline constexpr uint32_t CMD_FILTER = 0x1FFFEE0;         // + row 0-13: id word, mask word
inline constexpr uint32_t CMD_FACTORY_RESET = 0x1FFFEFF;  // u32 1, write
inline constexpr uint32_t CMD_SERIAL_A = 0x1FFFFF0;       // serial number bytes 0-7, read
inline constexpr uint32_t CMD_SERIAL_B = 0x1FFFFF1;       // serial number bytes 8-11, read
inline constexpr int kFilterRows = 14;

// The CAN channel: payloads are CAN_msg records. Bus frames go to the frame callback; command
// replies go to a one-slot mailbox that the synchronous requests wait on.
class RT_CAN : public RT_COM {
public:
    explicit RT_CAN(int readChunk = kDebuggerReadChunk);
    ~RT_CAN() override;

    std::optional<uint32_t> BusBitRate(int timeoutMs) override;
    int SendCommandWrite(uint32_t id, const uint8_t* value, int length, int timeoutMs);
    int SendCommandRead(uint32_t id, int timeoutMs);
    // length: in, the size of out; on return, the value's length.
    int RequestRead(uint32_t id, uint8_t* out, int* length, int timeoutMs);
    int RequestWrite(uint32_t id, const uint8_t* value, int* length, int timeoutMs);
    // Value length of a command ID: 1, 4 or 8; 0 for anything that is not a command.
    virtual int ReplyLength(uint32_t id) const;

    // The last command reply received, kept until the next one.
    CAN_msg LastReply();

protected:
    void OnFrame(const uint8_t* frame, int length) override;
    // Command records and their replies.
    bool IsOwnTraffic(const uint8_t* payload, int length) const override;

private:
    int SendCommand(const CAN_msg& request, int timeoutMs);
    bool WaitReply(int timeoutMs);

    // Auto-reset reply event and the slot it guards; the reader thread fills both.
    std::mutex replyMutex_;
    std::condition_variable replyArrived_;
    bool replySignalled_ = false;
    CAN_msg replySlot_{};
    // The reply as it was when the waiting request woke; owner thread only.
    CAN_msg answer_{};
};
