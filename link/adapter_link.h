#pragma once

#include <atomic>
#include <mutex>

#include "can_link.h"
#include "rt_can.h"
#include "slcan_link.h"

namespace korvex {

// The debugger's link: the adapter of the chosen kind, or of the kind an automatic choice finds
// at Open. Everything else is the chosen link's own.
class AdapterLink : public CanLink {
public:
    AdapterLink();

    // Set while closed. slcanBitRate: the bus rate an slcan adapter is opened at.
    void Choose(AdapterKind kind, uint32_t slcanBitRate);
    AdapterKind Chosen() const { return chosen_; }

    // How long the automatic choice waits for each kind's answer.
    static constexpr int kProbeMs = 300;

    std::vector<int> ComPorts() const override { return korvex_.ComPorts(); }
    void SetFrameCallback(FrameCallback callback, void* user) override;
    int64_t FrameTimeUs() const override { return Active()->FrameTimeUs(); }
    void SetSentCallback(SentCallback callback, void* user) override;

    bool Open(int port, int baud) override;
    void Close() override { Active()->Close(); }
    bool IsOpen() const override { return Active()->IsOpen(); }
    bool PortLost() const override { return Active()->PortLost(); }
    int Port() const override { return Active()->Port(); }
    PortError LastError() const override;

    void ClearCounters() override { Active()->ClearCounters(); }
    uint64_t RxBytes() const override { return Active()->RxBytes(); }
    uint64_t RxMsgs() const override { return Active()->RxMsgs(); }
    uint64_t TxMsgs() const override { return Active()->TxMsgs(); }
    uint64_t TxBytes() const override { return Active()->TxBytes(); }
    uint64_t RxErrors() const override { return Active()->RxErrors(); }

    int Send(const CAN_msg* msg, int timeoutMs) override { return Active()->Send(msg, timeoutMs); }
    AdapterKind Kind() const override { return Active()->Kind(); }
    std::optional<uint32_t> BusBitRate(int timeoutMs) override {
        return Active()->BusBitRate(timeoutMs);
    }
    void PollState() override { Active()->PollState(); }
    AdapterState State() const override { return Active()->State(); }
    std::string Identity() const override { return Active()->Identity(); }

    // The link of each kind, for what only it can do.
    RT_CAN& Korvex() { return korvex_; }
    SlcanLink& Slcan() { return slcan_; }

private:
    bool OpenFound(int port, int baud);
    CanLink* Active() const { return active_.load(); }

    RT_CAN korvex_;
    SlcanLink slcan_;
    // Atomic, and the automatic choice's error under a lock: frames are sent from another thread.
    std::atomic<CanLink*> active_;
    AdapterKind chosen_ = AdapterKind::kKorvex;
    mutable std::mutex errorMutex_;
    // Why an automatic choice found nothing; the links' own errors otherwise.
    PortError noAnswer_;
    bool unanswered_ = false;
};

}  // namespace korvex
