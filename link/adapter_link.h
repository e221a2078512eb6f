#pragma once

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
    int64_t FrameTimeUs() const override { return active_->FrameTimeUs(); }
    void SetSentCallback(SentCallback callback, void* user) override;

    bool Open(int port, int baud) override;
    void Close() override { active_->Close(); }
    bool IsOpen() const override { return active_->IsOpen(); }
    bool PortLost() const override { return active_->PortLost(); }
    int Port() const override { return active_->Port(); }
    const PortError& LastError() const override;

    void ClearCounters() override { active_->ClearCounters(); }
    uint64_t RxBytes() const override { return active_->RxBytes(); }
    uint64_t RxMsgs() const override { return active_->RxMsgs(); }
    uint64_t TxMsgs() const override { return active_->TxMsgs(); }
    uint64_t TxBytes() const override { return active_->TxBytes(); }
    uint64_t RxErrors() const override { return active_->RxErrors(); }

    int Send(const CAN_msg* msg, int timeoutMs) override { return active_->Send(msg, timeoutMs); }
    AdapterKind Kind() const override { return active_->Kind(); }
    std::optional<uint32_t> BusBitRate(int timeoutMs) override {
        return active_->BusBitRate(timeoutMs);
    }
    void PollState() override { active_->PollState(); }
    AdapterState State() const override { return active_->State(); }
    std::string Identity() const override { return active_->Identity(); }

    // The link of each kind, for what only it can do.
    RT_CAN& Korvex() { return korvex_; }
    SlcanLink& Slcan() { return slcan_; }

private:
    bool OpenFound(int port, int baud);

    RT_CAN korvex_;
    SlcanLink slcan_;
    CanLink* active_;
    AdapterKind chosen_ = AdapterKind::kKorvex;
    // Why an automatic choice found nothing; the links' own errors otherwise.
    PortError noAnswer_;
    bool unanswered_ = false;
};

}  // namespace korvex
