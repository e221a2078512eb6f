#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The rules a chart's axes and layout follow, apart from the widgets that apply them.

enum class TAxisMode {
    Keep,        // axes stay as they are
    AutoBoth,    // both axes follow the points
    AutoBottom,  // the bottom axis follows the points; the left one stays
    Window,      // the bottom axis shows Lo .. Hi
};

struct TAxisStep {
    TAxisMode Mode = TAxisMode::Keep;
    double Lo = 0;
    double Hi = 0;
    bool operator==(const TAxisStep&) const = default;
};

// After each received frame. m: the largest X of the chart's series that took the frame (0 when
// none did).
TAxisStep AxisAfterFrame(bool scrolling, double width, bool zoomed, double m);

// The scrolling tick box was clicked and is now ticked (or not). largestX: over all series of the
// chart; the window ends at 2.0 at least.
TAxisStep AxisAfterScrollingClicked(bool hasSeries, bool portOpen, bool ticked, double width,
                                    double largestX);

// The display width changed; applies whether or not scrolling is ticked.
TAxisStep AxisAfterWidthChanged(bool portOpen, double width, double largestX);

// A drag on the plot from one point to another: towards the lower right zooms into the rectangle,
// towards the left or up undoes the zoom; a click is neither.
enum class TZoomGesture { None, Zoom, Undo };
TZoomGesture ZoomGestureOf(QPoint from, QPoint to);

// Which axes the mouse wheel zooms at a point of the chart: over the plot both, over an axis's
// labels (left of or below the plot) that axis alone.
enum class TWheelTarget { None, Bottom, Left, Both };
TWheelTarget WheelTargetOf(QRect plot, QPoint at);
// The factor a range is scaled by for a turn of the wheel in steps of 15°: turned away from the
// user it zooms in.
double WheelZoomFactor(double steps);

// A page is cut into columns × rows of equal cells (a count of 0 counts as 1); the remainder
// stays as an empty strip at the right and bottom.
struct TCellSize {
    int Width = 0;
    int Height = 0;
};
TCellSize CellSize(QSize client, int widthDivNum, int heightDivNum);
QRect ChartRect(TCellSize cell, int left, int top, int width, int height);

// Where each control of a chart's toolbar sits on the chart.
enum class TToolbarControl {
    BtnConfig,
    BtnClear,
    BtnSaveData,
    BtnSavePic,
    DisplayModeCheckBox,
    DisplayModeWidthLabel,
    DisplayModeWidthEdit
};
QRect ToolbarGeometry(TToolbarControl control);
// Height of the band the toolbar takes at the chart's top.
inline constexpr int kToolbarBand = 58;
