#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Series colours: the text the store keeps, the palette a new series takes its colour from, and
// the colour dialog, which tests answer through SetColorHandler.

// A decimal integer: red in the low byte, then green, then blue.
QString ColorToText(const QColor& color);
QColor ColorFromText(const QString& text);

// Distinct colours that stay visible on light and dark backgrounds alike.
const QList<QColor>& SeriesPalette();
// The first palette colour that no colour of used is; when every one is used, the palette comes
// round again.
QColor NextSeriesColor(const QList<QColor>& used);

using TColorHandler = std::function<std::optional<QColor>(const QColor& current, QWidget* parent)>;
// Asks for a colour, starting at current (or hands the request to the installed handler);
// nullopt when cancelled.
std::optional<QColor> ChooseColor(const QColor& current, QWidget* parent);
// Replaces the real dialog; an empty handler restores it. Returns the previous handler.
TColorHandler SetColorHandler(TColorHandler handler);
