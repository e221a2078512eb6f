#include "adapter_link.h"

namespace korvex {

AdapterLink::AdapterLink() : active_(&korvex_) {}

void AdapterLink::Choose(AdapterKind kind, uint32_t slcanBitRate) {
    chosen_ = kind;
    slcan_.SetBitRate(slcanBitRate);
    if (kind == AdapterKind::kSlcan) active_ = &slcan_;
    if (kind == AdapterKind::kKorvex) active_ = &korvex_;
}

void AdapterLink::SetFrameCallback(FrameCallback callback, void* user) {
    korvex_.SetFrameCallback(callback, user);
    slcan_.SetFrameCallback(callback, user);
}

void AdapterLink::SetSentCallback(SentCallback callback, void* user) {
    korvex_.SetSentCallback(callback, user);
    slcan_.SetSentCallback(callback, user);
}

PortError AdapterLink::LastError() const {
    {
        std::lock_guard lock(errorMutex_);
        if (unanswered_) return noAnswer_;
    }
    return Active()->LastError();
}

bool AdapterLink::Open(int port, int baud) {
    {
        std::lock_guard lock(errorMutex_);
        unanswered_ = false;
    }
    // Whichever was open last, at whatever kind, makes way.
    korvex_.Close();
    slcan_.Close();
    if (chosen_ != AdapterKind::kAuto) return Active()->Open(port, baud);
    return OpenFound(port, baud);
}

// slcan's version question first: to a Korvex adapter it is two bytes of noise, which its
// decoder drops, while a Korvex frame could leave an slcan adapter's line in disorder.
bool AdapterLink::OpenFound(int port, int baud) {
    active_ = &slcan_;
    if (!slcan_.OpenPort(port, baud)) return false;
    if (slcan_.AskVersion(kProbeMs)) return slcan_.StartChannel();
    slcan_.Close();

    active_ = &korvex_;
    if (!korvex_.Open(port, baud)) return false;
    uint8_t serial[8] = {};
    int length = sizeof serial;
    if (korvex_.RequestRead(CMD_SERIAL_A, serial, &length, kProbeMs) == kLinkSuccess) return true;
    korvex_.Close();
    std::lock_guard lock(errorMutex_);
    noAnswer_ = {};
    noAnswer_.fault = PortFault::kNoAnswer;
    noAnswer_.port = port;
    noAnswer_.baud = baud;
    unanswered_ = true;
    return false;
}

}  // namespace korvex
