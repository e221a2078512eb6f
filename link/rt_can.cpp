/*
 * Speaks the Korvex adapter's command protocol on top of RT_COM's serial framing. Received records
 * whose Cmd byte is kCommandMark are replies and stop here, while every other record goes on to
 * RT_COM's frame handling. A requester clears the reply flag, writes a command record, and waits
 * on a condition variable until the reader thread's OnFrame stores the reply and signals it.
 * WaitReply then copies the reply into answer_, which RequestRead checks and copies from.
 * ReplyLength fixes each command's value length, and a length of 0 marks an ID that requests
 * refuse.
 */
#include "rt_can.h"

#include <chrono>
#include <cstring>

namespace {

// Gives the waiting requester a moment before the reader decodes further bytes.
constexpr int kReplyPauseMs = 1;

// Filter commands take kFilterRows consecutive IDs starting at CMD_FILTER, each with an 8-byte
// value.
bool IsFilterCommand(uint32_t id) { return id >= CMD_FILTER && id < CMD_FILTER + kFilterRows; }

}  // namespace

RT_CAN::RT_CAN(int readChunk) : RT_COM(4096, readChunk) {}

// The reader thread calls OnFrame of this class; it must be gone before the members are.
RT_CAN::~RT_CAN() { Close(); }

int RT_CAN::ReplyLength(uint32_t id) const {
    switch (id) {
        case CMD_ART:
        case CMD_ABOM:
            return 1;
        case CMD_USART_BAUD:
        case CMD_CAN_BITRATE:
        case CMD_FACTORY_RESET:
        case CMD_SERIAL_B:
            return 4;
        case CMD_SERIAL_A:
            return 8;
        default:
            return IsFilterCommand(id) ? 8 : 0;
    }
}

std::optional<uint32_t> RT_CAN::BusBitRate(int timeoutMs) {
    uint8_t value[4] = {};
    int length = sizeof value;
    if (RequestRead(CMD_CAN_BITRATE, value, &length, timeoutMs) != kLinkSuccess)
        return std::nullopt;
    // The reply holds the value little-endian; byte 3 is widened before the 24-bit shift so that
    // it cannot reach the sign bit of int.
    return value[0] | value[1] << 8 | value[2] << 16 | static_cast<uint32_t>(value[3]) << 24;
}

int RT_CAN::SendCommandWrite(uint32_t id, const uint8_t* value, int length, int timeoutMs) {
    // Data holds 8 bytes, so longer values are refused; a length of 0 is allowed.
    if (value == nullptr || length < 0 || length > 8) return kLinkBadArgument;
    CAN_msg request{};
    request.ID = id;
    std::memcpy(request.Data, value, static_cast<size_t>(length));
    request.Len = static_cast<uint8_t>(length);
    request.Cmd = korvex::kCommandMark;
    request.Fmt = 1;
    request.Typ = 0;
    return SendCommand(request, timeoutMs);
}

int RT_CAN::SendCommandRead(uint32_t id, int timeoutMs) {
    CAN_msg request{};
    request.ID = id;
    // A read request always claims 8 bytes, whatever the command's reply length.
    request.Len = 8;
    request.Cmd = korvex::kCommandMark;
    request.Fmt = 1;
    request.Typ = 1;  // a remote frame asks the adapter for the value
    return SendCommand(request, timeoutMs);
}

int RT_CAN::RequestRead(uint32_t id, uint8_t* out, int* length, int timeoutMs) {
    const int n = ReplyLength(id);
    // On entry *length is the size of out, and on return the command's reply length; CMD_SERIAL_A
    // with *length 4 is refused, because its reply needs 8.
    if (out == nullptr || length == nullptr || n == 0 || *length < n) return kLinkBadArgument;
    *length = n;
    const int result = SendCommandRead(id, timeoutMs);
    if (result != kLinkSuccess) return result;
    // Any command record wakes the waiter, so a reply to a different command is reported as
    // failure.
    if (answer_.ID != id) return kLinkFailure;
    std::memcpy(out, answer_.Data, static_cast<size_t>(n));
    return kLinkSuccess;
}

int RT_CAN::RequestWrite(uint32_t id, const uint8_t* value, int* length, int timeoutMs) {
    const int n = ReplyLength(id);
    // Only the command's fixed value length is sent, not the caller's buffer size.
    if (value == nullptr || length == nullptr || n == 0 || *length < n) return kLinkBadArgument;
    *length = n;
    // Any command reply in time is the acknowledgement; its ID is not checked.
    return SendCommandWrite(id, value, n, timeoutMs);
}

CAN_msg RT_CAN::LastReply() {
    std::lock_guard lock(replyMutex_);
    return replySlot_;
}

bool RT_CAN::IsOwnTraffic(const uint8_t* payload, int length) const {
    return length == korvex::kCanMsgSize && payload[13] == korvex::kCommandMark;
}

void RT_CAN::OnFrame(const uint8_t* frame, int length) {
    // Records that are not exactly a CAN_msg long are dropped here without being counted.
    if (length != korvex::kCanMsgSize) return;
    if (frame[13] != korvex::kCommandMark) {
        RT_COM::OnFrame(frame, length);
        return;
    }
    {
        std::lock_guard lock(replyMutex_);
        // A newer reply overwrites the slot, so if several arrive before the requester wakes, the
        // last one wins.
        std::memcpy(&replySlot_, frame, sizeof replySlot_);
        replySignalled_ = true;
    }
    replyArrived_.notify_one();
    korvex::os::SleepMs(kReplyPauseMs);
}

int RT_CAN::SendCommand(const CAN_msg& request, int timeoutMs) {
    {
        // A reply that came after an earlier request gave up must not answer this one.
        std::lock_guard lock(replyMutex_);
        replySignalled_ = false;
    }
    // When the write fails, the request returns at once without waiting for a reply.
    if (SendFrame(reinterpret_cast<const uint8_t*>(&request), korvex::kCanMsgSize, -1) == 0)
        return kLinkFailure;
    return WaitReply(timeoutMs) ? kLinkSuccess : kLinkTimeout;
}

bool RT_CAN::WaitReply(int timeoutMs) {
    std::unique_lock lock(replyMutex_);
    const auto signalled = [this] { return replySignalled_; };
    // A negative time-out waits with no limit.
    if (timeoutMs < 0) {
        replyArrived_.wait(lock, signalled);
    } else if (!replyArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
        return false;
    }
    replySignalled_ = false;  // auto-reset
    // The reply is copied while the lock is held, so a later reply overwriting the slot cannot
    // change what this request reads.
    answer_ = replySlot_;
    return true;
}
