#include "contrast_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include "contrast.h"

namespace {

enum class TOutline { Square, Rounded };

// A one-pixel line along the inside of the rectangle, where the styles draw their own.
void DrawOutline(const QStyleOption& option, QPainter* painter, TOutline shape) {
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled;
    const QColor edge = EdgeColor(option.palette.color(group, QPalette::Window),
                                  option.palette.color(group, QPalette::Base),
                                  option.palette.color(group, QPalette::WindowText));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, shape == TOutline::Rounded);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(Qt::NoBrush);
    const QRectF line = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (shape == TOutline::Rounded) {
        painter->drawRoundedRect(line, 2, 2);
    } else {
        painter->drawRect(line);
    }
    painter->restore();
}

}  // namespace

TContrastStyle::TContrastStyle(const QString& key) : QProxyStyle(QStyleFactory::create(key)) {}

void TContrastStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    switch (element) {
        case PE_IndicatorCheckBox:
            DrawOutline(*option, painter, TOutline::Square);
            break;
        case PE_PanelLineEdit:
            if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
                frame && frame->lineWidth > 0)
                DrawOutline(*option, painter, TOutline::Rounded);
            break;
        default:
            break;
    }
}

void TContrastStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_SpinBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
            box && box->frame)
            DrawOutline(*option, painter, TOutline::Rounded);
    } else if (control == CC_ComboBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            box && box->frame)
            DrawOutline(*option, painter, TOutline::Rounded);
    }
}
