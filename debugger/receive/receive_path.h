#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "rx_line.h"
#include "ui_mailbox.h"

class QTimer;
namespace korvex {
class CanLink;
}

// The way of every received frame from the link's reader thread to whoever shows or uses it:
// RxCallback appends each record with its reception time to RxQueue under RxLock; the drain,
// RxPackageTimerTimer every 1 ms on RxPackageTimer, takes the whole queue under one lock and
// hands it on as one block, in arrival order, to every consumer connected to BlockDrained, in the
// order they were connected (the text log, the charts, ...). The drain also resets
// PendingRemoteCount when the block holds a data frame.
//
// Frames the program sends come the same way: the link's sent callback queues each as a sent line
// (TRxLine::IsTx) at its send time, so a block holds both directions in the order they happened
// here; consumers that want only the bus's frames skip the sent ones.
//
// The drain idles while the link is closed and the queue is empty: the first record queued wakes
// it, and once the link is closed it drains what is left before it idles, so nothing received is
// lost. While a pause is held (the chart series editor is open), the drain waits and the records
// wait in the queue; none is dropped, the queue has no limit.
//
// Threads: RxCallback runs on the link's reader thread and holds RxLock for one append only (an
// idle drain is woken through a mailbox, outside the lock). Everything else is called on the
// user-interface thread, and BlockDrained is emitted there. Consumers must be connected directly:
// the block is valid only during the call. The link's reader must be stopped (the link closed)
// before the receive path is destroyed; the link must outlive it.
class TReceivePath : public QObject {
    Q_OBJECT

public:
    // Registers RxCallback as the link's frame callback and TxCallback as its sent callback.
    explicit TReceivePath(korvex::CanLink& link, QObject* parent = nullptr);
    // Takes the callbacks off the link again.
    ~TReceivePath() override;

    // Reader thread: user is the receive path; records of any length but 16 bytes are ignored.
    static void RxCallback(void* user, const uint8_t* frame, int length);
    // Sending thread: user is the receive path; command records are not frames and stay out.
    static void TxCallback(void* user, const uint8_t* payload, int length, int64_t timeUs);

    // Held, a pause keeps the drain waiting; it ends when released or destroyed. Pauses may be
    // held by several owners at once, and may outlive the receive path.
    class TPause {
    public:
        TPause() = default;
        TPause(TPause&& other) noexcept;
        TPause& operator=(TPause&& other) noexcept;
        ~TPause() { Release(); }

        void Release();
        bool IsHeld() const { return !path_.isNull(); }

    private:
        friend class TReceivePath;
        explicit TPause(TReceivePath* path) : path_(path) {}

        QPointer<TReceivePath> path_;
    };

    [[nodiscard]] TPause Pause();
    bool IsPaused() const { return pauses_ > 0; }
    // RxPackageTimer runs.
    bool IsDraining() const;

    // Remote frames sent since the last received data frame; the transmit side raises it.
    int PendingRemoteCount() const { return pendingRemoteCount_; }
    void CountRemoteSent() { ++pendingRemoteCount_; }

    // The longest the receive queue has been at the start of a drain tick.
    size_t RxQueuePeak() const { return rxQueuePeak_; }

    void RxPackageTimerTimer();

    // The link was opened (true) or closed (its reader stopped): announced to the receive side
    // as PortStateChanged. At a close what the reader queued before it stopped is drained first,
    // unless a pause holds the drain, so that those frames come before the announcement.
    void FollowPortState(bool open);

signals:
    // One tick's records, at least one, in arrival order.
    void BlockDrained(std::span<const TRxLine> block);
    // The port was opened (true) or closed. Frames drained after an opening came through the
    // newly opened port.
    void PortStateChanged(bool open);

private:
    void Wake();
    void EndPause();
    void Queue(const TRxLine& line);

    korvex::CanLink& link_;
    std::vector<TRxLine> RxQueue;
    std::mutex RxLock;
    // Guarded by RxLock: the drain runs, or a wake-up is on its way.
    bool draining_ = false;
    // Storage of the last block, handed to the queue again at the next tick.
    std::vector<TRxLine> spare_;
    QTimer* RxPackageTimer;
    int pauses_ = 0;
    int pendingRemoteCount_ = 0;
    size_t rxQueuePeak_ = 0;
    // Wakes the idle drain; the reader thread posts through poster_.
    korvex::ui::TUiMailbox mailbox_;
    korvex::ui::TUiPoster poster_ = mailbox_.Poster();
};
