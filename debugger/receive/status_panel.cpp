/*
 * Builds the port-state texts for panel 0 and implements the two kinds of status panel. A sized
 * panel holds a callback that lists the longest texts it may show; sizeHint measures them in the
 * current font, and the panel is fixed at the widest. A filling panel has no callback and ignores
 * its width hint. When its text overflows, it paints the text elided and, if no tool tip is set,
 * shows the whole text as one.
 */
#include "status_panel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace {

QString OpenedText(const QString& port, const QString& baudRate) {
    return QStringLiteral("串口打开成功,COM%1, %2").arg(port, baudRate);
}

QString LostText(const QString& port) { return QStringLiteral("串口已断开,COM%1").arg(port); }

}  // namespace

QString PortClosedText() { return QStringLiteral("串口已关闭"); }

QString PortOpenedText(int port, int baudRate) {
    return OpenedText(QString::number(port), QString::number(baudRate));
}

// 500000 reads "500k", 1000000 "1M".
QString SlcanOpenedText(int port, int bitRate) {
    // Whole megabits read as M, and anything else is truncated to whole kilobits: 2000000 reads
    // 2M, 83333 reads 83k, and 0 reads 0k.
    const QString rate = bitRate % 1000000 == 0 && bitRate > 0
                             ? QString::number(bitRate / 1000000) + QLatin1Char('M')
                             : QString::number(bitRate / 1000) + QLatin1Char('k');
    return OpenedText(QString::number(port), QStringLiteral("slcan ") + rate);
}

QString PortLostText(int port) { return LostText(QString::number(port)); }

QString PortLostAdvice() { return QStringLiteral("设备已断开，请关闭串口，检查设备后重新打开"); }

QStringList LongestPortStateTexts(const QFontMetrics& metrics) {
    const QChar digit = WidestDigit(metrics);
    // Every number is filled with the widest digit, so each measured width is an upper bound for
    // that count of digits.
    const QString port(3, digit);
    return {PortClosedText(), OpenedText(port, QString(7, digit)),
            OpenedText(port, QStringLiteral("slcan ") + QString(4, digit) + QLatin1Char('k')),
            LostText(port)};
}

QChar WidestDigit(const QFontMetrics& metrics) {
    QChar widest = QLatin1Char('0');
    // It starts at '0' and switches only on a strictly wider advance, so ties keep the lower
    // digit.
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    return widest;
}

TStatusPanel::TStatusPanel(int designWidth, TLongestTexts longestTexts, QWidget* parent)
    : QLabel(parent), designWidth_(designWidth), longestTexts_(std::move(longestTexts)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

int TStatusPanel::Overhead() const {
    const QMargins margins = contentsMargins();
    // This covers the frame on both sides, the contents margins, QLabel's margin on both sides,
    // and the indent, where a negative indent counts as 0.
    return 2 * frameWidth() + margins.left() + margins.right() + 2 * margin() +
           std::max(indent(), 0);
}

QSize TStatusPanel::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    if (!longestTexts_) return hint;
    const QFontMetrics metrics = fontMetrics();
    // The width is at least the design width and QLabel's own hint, then grows to any longest
    // text's advance plus Overhead. For example, with a design of 170, a text measuring 180 and an
    // overhead of 4, the width is 184.
    int width = std::max(designWidth_, hint.width());
    for (const QString& text : longestTexts_(metrics))
        width = std::max(width, metrics.horizontalAdvance(text) + Overhead());
    hint.setWidth(width);
    return hint;
}

QSize TStatusPanel::minimumSizeHint() const {
    // A sized panel's minimum equals its hint, so layouts cannot squeeze it; a filling panel may
    // shrink to zero width.
    if (longestTexts_) return sizeHint();
    return QSize(0, QLabel::minimumSizeHint().height());
}

bool TStatusPanel::Cut() const {
    return fontMetrics().horizontalAdvance(text()) + Overhead() > width();
}

void TStatusPanel::paintEvent(QPaintEvent* event) {
    // Sized panels, and filling panels whose text fits, keep QLabel's own painting; only an
    // overflowing filling panel is drawn here.
    if (longestTexts_ || !Cut()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

bool TStatusPanel::event(QEvent* event) {
    // A tool tip set by the caller takes precedence. Otherwise an overflowing filling panel shows
    // its whole text, and returning true ends the event's handling.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !longestTexts_ && Cut()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}
