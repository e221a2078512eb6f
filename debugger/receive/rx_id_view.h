#pragma once

#include <QBasicTimer>
#include <QTreeView>

#include "rx_id_model.h"

// The per-ID view "RxIdView": one top-level row per ID over a TRxIdModel, sortable by every
// column, the data bytes that changed lit up while they fade. While shown and not held, it moves
// the model's time columns on ten times a second; the model itself is fed whether or not the
// view is shown.
class TRxIdView : public QTreeView {
    Q_OBJECT

public:
    TRxIdView(TRxIdModel* model, QWidget* parent = nullptr);

    TRxIdModel* IdModel() const { return model_; }
    TRxIdProxyModel* Proxy() const { return proxy_; }

    // Held, the picture stands still (the display's pause); the model goes on counting.
    void SetHeld(bool held);
    bool IsHeld() const { return held_; }
    // Moves the time columns on now.
    void TickNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void StartTicking();

    TRxIdModel* model_;
    TRxIdProxyModel* proxy_;
    QBasicTimer tickTimer_;
    bool held_ = false;
};
