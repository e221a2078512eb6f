/*
 * Paints the status bar's lamp as an outlined, filled circle in the colour StateColor gives for
 * the current state. It repaints only when the state changes, and asks for a fixed 16 by 16 size.
 */
#include "status_lamp.h"

#include <QPainter>
#include <algorithm>

TStatusLamp::TStatusLamp(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TStatusLamp::SetState(TLampState state) {
    if (state == state_) return;
    state_ = state;
    update();
}

QColor TStatusLamp::StateColor(TLampState state) {
    switch (state) {
        case TLampState::Yellow:
            return QColor(0xf5, 0xc4, 0x00);
        case TLampState::Red:
            return QColor(0xd9, 0x1e, 0x18);
        case TLampState::Green:
            break;
    }
    // Green falls through to here.
    return QColor(0x2e, 0xb8, 0x2e);
}

QSize TStatusLamp::sizeHint() const { return QSize(16, 16); }

void TStatusLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle is 2 px smaller than the shorter side and centred, so the 1 px outline is not
    // clipped. At 16 by 16 it is 14 px across, starting at (1, 1).
    const int side = std::min(width(), height()) - 2;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor fill = StateColor(state_);
    painter.setPen(QPen(fill.darker(160), 1.0));
    painter.setBrush(fill);
    painter.drawEllipse(circle);
}
