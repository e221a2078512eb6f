#pragma once

#include <QWidget>

#include "traffic_status.h"

// Panel 2 of the status bar: one round light in the lamp state's colour.
class TStatusLamp : public QWidget {
    Q_OBJECT

public:
    explicit TStatusLamp(QWidget* parent = nullptr);

    TLampState State() const { return state_; }
    void SetState(TLampState state);

    static QColor StateColor(TLampState state);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TLampState state_ = TLampState::Green;
};
