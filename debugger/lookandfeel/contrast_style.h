#pragma once

#include <QProxyStyle>

// Any style, with the frames of edit fields, spin boxes and combo boxes and the boxes of check
// boxes outlined in the palette's edge colour: the styles draw them in a shade of the panel
// colour that all but vanishes on dark panels and stays faint on light ones.
class TContrastStyle : public QProxyStyle {
    Q_OBJECT

public:
    // key names the style drawn underneath, as the style factory knows it.
    explicit TContrastStyle(const QString& key);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};
