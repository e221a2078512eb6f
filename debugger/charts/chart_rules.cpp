#include "chart_rules.h"

#include <algorithm>
#include <cmath>

TAxisStep AxisAfterFrame(bool scrolling, double width, bool zoomed, double m) {
    if (scrolling) {
        if (m > width) return {TAxisMode::Window, m - width, m};
        return {};
    }
    if (!zoomed) return {TAxisMode::AutoBoth};
    return {};
}

TAxisStep AxisAfterScrollingClicked(bool hasSeries, bool portOpen, bool ticked, double width,
                                    double largestX) {
    if (!hasSeries || portOpen) return {};
    if (!ticked) return {TAxisMode::AutoBottom};
    const double right = std::max(2.0, largestX);
    return {TAxisMode::Window, right - width, right};
}

TAxisStep AxisAfterWidthChanged(bool portOpen, double width, double largestX) {
    if (portOpen || width <= 0) return {};
    const double right = std::max(2.0, largestX);
    return {TAxisMode::Window, right - width, right};
}

TZoomGesture ZoomGestureOf(QPoint from, QPoint to) {
    // Shorter drags are taken for clicks.
    constexpr int kMinTravel = 3;
    const QPoint d = to - from;
    if (std::abs(d.x()) < kMinTravel && std::abs(d.y()) < kMinTravel) return TZoomGesture::None;
    if (d.x() < 0 || d.y() < 0) return TZoomGesture::Undo;
    if (d.x() < kMinTravel || d.y() < kMinTravel) return TZoomGesture::None;
    return TZoomGesture::Zoom;
}

TWheelTarget WheelTargetOf(QRect plot, QPoint at) {
    if (plot.contains(at)) return TWheelTarget::Both;
    if (at.x() < plot.left() && at.y() >= plot.top() && at.y() <= plot.bottom())
        return TWheelTarget::Left;
    if (at.y() > plot.bottom() && at.x() >= plot.left() && at.x() <= plot.right())
        return TWheelTarget::Bottom;
    return TWheelTarget::None;
}

double WheelZoomFactor(double steps) { return std::pow(0.85, steps); }

TCellSize CellSize(QSize client, int widthDivNum, int heightDivNum) {
    return {client.width() / std::max(widthDivNum, 1), client.height() / std::max(heightDivNum, 1)};
}

QRect ChartRect(TCellSize cell, int left, int top, int width, int height) {
    return {left * cell.Width, top * cell.Height, width * cell.Width, height * cell.Height};
}

QRect ToolbarGeometry(TToolbarControl control) {
    switch (control) {
        case TToolbarControl::BtnConfig:
            return {2, 2, 40, 25};
        case TToolbarControl::BtnClear:
            return {2 + 42, 2, 40, 25};
        case TToolbarControl::BtnSaveData:
            return {86, 2, 60, 25};
        case TToolbarControl::BtnSavePic:
            return {86 + 62, 2, 60, 25};
        case TToolbarControl::DisplayModeCheckBox:
            return {2, 31, 70, 25};
        case TToolbarControl::DisplayModeWidthLabel:
            return {75, 32, 50, 25};
        case TToolbarControl::DisplayModeWidthEdit:
            return {130, 30, 60, 25};
    }
    return {};
}
