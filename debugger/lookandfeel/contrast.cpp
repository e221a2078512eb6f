#include "contrast.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

namespace {

// A little above the least contrast, so that smoothed edges still reach it.
constexpr double kEdgeContrast = kMinShapeContrast + 0.6;

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor Mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(a.redF() * (1 - share) + b.redF() * share,
                            a.greenF() * (1 - share) + b.greenF() * share,
                            a.blueF() * (1 - share) + b.blueF() * share);
}

}  // namespace

double RelativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double first = RelativeLuminance(a);
    const double second = RelativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor EdgeColor(const QColor& window, const QColor& base, const QColor& text) {
    // From half-way towards the panel back to the text colour itself, in small steps.
    for (int step = 10; step > 0; --step) {
        const QColor edge = Mix(text, window, step * 0.05);
        if (ContrastRatio(edge, window) >= kEdgeContrast &&
            ContrastRatio(edge, base) >= kEdgeContrast)
            return edge.toRgb();
    }
    return text.toRgb();
}

QColor EdgeColor(const QPalette& palette) {
    return EdgeColor(palette.color(QPalette::Window), palette.color(QPalette::Base),
                     palette.color(QPalette::WindowText));
}
