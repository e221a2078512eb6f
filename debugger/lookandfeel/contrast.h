#pragma once

#include <QColor>

class QPalette;

// The least contrast a glyph, a check box's box or an edit field's frame keeps against what it
// sits on, as ratios of relative luminance go (text needs more; these are shapes).
inline constexpr double kMinShapeContrast = 3.0;

// Relative luminance of an sRGB colour, 0 for black to 1 for white.
double RelativeLuminance(const QColor& color);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);

// The colour of frames and check boxes: the text colour softened towards the panel as far as
// it keeps a clear contrast against both the panel and the fields' base colour.
QColor EdgeColor(const QColor& window, const QColor& base, const QColor& text);
QColor EdgeColor(const QPalette& palette);
