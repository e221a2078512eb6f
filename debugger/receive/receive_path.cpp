#include "receive_path.h"

#include <QTimer>
#include <algorithm>
#include <utility>

#include "application.h"
#include "rt_com.h"

TReceivePath::TPause::TPause(TPause&& other) noexcept
    : path_(std::exchange(other.path_, nullptr)) {}

TReceivePath::TPause& TReceivePath::TPause::operator=(TPause&& other) noexcept {
    if (this != &other) {
        // The new pause is already held, so the drain does not run in between.
        Release();
        path_ = std::exchange(other.path_, nullptr);
    }
    return *this;
}

void TReceivePath::TPause::Release() {
    if (TReceivePath* path = std::exchange(path_, nullptr)) path->EndPause();
}

TReceivePath::TReceivePath(korvex::CanLink& link, QObject* parent) : QObject(parent), link_(link) {
    RxPackageTimer = new QTimer(this);
    RxPackageTimer->setObjectName("RxPackageTimer");
    RxPackageTimer->setTimerType(Qt::PreciseTimer);
    RxPackageTimer->setInterval(1);
    korvex::ui::ConnectHandler(RxPackageTimer, &QTimer::timeout, this,
                               &TReceivePath::RxPackageTimerTimer);
    link_.SetFrameCallback(&TReceivePath::RxCallback, this);
    link_.SetSentCallback(&TReceivePath::TxCallback, this);
}

TReceivePath::~TReceivePath() {
    link_.SetFrameCallback(nullptr, nullptr);
    link_.SetSentCallback(nullptr, nullptr);
}

void TReceivePath::RxCallback(void* user, const uint8_t* frame, int length) {
    if (length != korvex::kCanMsgSize) return;
    auto* self = static_cast<TReceivePath*>(user);
    // Built as received whatever its command byte says: only our own marks make notes or sent
    // lines.
    self->Queue(ReceivedLine(korvex::CanMsgFromBytes(frame), self->link_.FrameTimeUs()));
}

void TReceivePath::TxCallback(void* user, const uint8_t* payload, int length, int64_t timeUs) {
    if (length != korvex::kCanMsgSize) return;
    const CAN_msg msg = korvex::CanMsgFromBytes(payload);
    if (msg.Cmd == korvex::kCommandMark) return;
    static_cast<TReceivePath*>(user)->Queue(SentLine(msg, timeUs));
}

void TReceivePath::Queue(const TRxLine& line) {
    bool wake = false;
    {
        std::lock_guard lock(RxLock);
        RxQueue.push_back(line);
        wake = !std::exchange(draining_, true);
    }
    // The wake-up dies with the mailbox, that is with the receive path.
    if (wake) poster_.Post([this] { Wake(); });
}

TReceivePath::TPause TReceivePath::Pause() {
    if (pauses_++ == 0) RxPackageTimer->stop();
    return TPause(this);
}

void TReceivePath::EndPause() {
    if (--pauses_ > 0) return;
    {
        std::lock_guard lock(RxLock);
        draining_ = true;
    }
    // The first tick takes what waited, or finds nothing and idles.
    RxPackageTimer->start();
}

bool TReceivePath::IsDraining() const { return RxPackageTimer->isActive(); }

void TReceivePath::Wake() {
    if (pauses_ == 0 && !RxPackageTimer->isActive()) RxPackageTimer->start();
}

void TReceivePath::RxPackageTimerTimer() {
    // A local block: a consumer that runs a nested event loop may see a tick inside its own.
    std::vector<TRxLine> block;
    block.swap(spare_);
    bool idle = false;
    {
        std::lock_guard lock(RxLock);
        RxQueue.swap(block);
        rxQueuePeak_ = std::max(rxQueuePeak_, block.size());
        // Open, the drain keeps its 1 ms rhythm; closed, it idles, and a record that still comes
        // finds it idle and wakes it.
        if (block.empty() && !link_.IsOpen()) {
            draining_ = false;
            idle = true;
        }
    }
    if (idle) RxPackageTimer->stop();
    if (block.empty()) return;
    if (std::any_of(block.begin(), block.end(),
                    [](const TRxLine& l) { return l.Msg.Typ == 0 && !l.IsTx(); }))
        pendingRemoteCount_ = 0;
    emit BlockDrained(block);
    block.clear();
    spare_.swap(block);
}

void TReceivePath::FollowPortState(bool open) {
    if (!open && pauses_ == 0) RxPackageTimerTimer();
    emit PortStateChanged(open);
}
