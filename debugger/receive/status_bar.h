#pragma once

#include <QStatusBar>
#include <QString>

#include "traffic_status.h"

class RT_CAN;
class TStatusLamp;
class TStatusPanel;

// The debugger's status bar: the port's state (panel 0), the link's counters (panel 1), the
// link-state lamp (panel 2) and what the lamp means (panel 3), refreshed every 100 ms.
class TStatusBar : public QStatusBar {
    Q_OBJECT

public:
    TStatusBar(const RT_CAN& link, QWidget* parent);

    // Panel 0: the port was opened, closed, or found gone.
    void ShowPortState(const QString& text);
    // One refresh. pendingRemoteCount: remote frames sent since the last data frame arrived.
    // sendFailure names the pages a failed write stopped (empty for none); cause is the link's
    // word for it, which panel 3's tool tip adds.
    void Refresh(int pendingRemoteCount, const QString& sendFailure, const QString& cause);
    // A word on something that happened beside the link (a database read again), shown at the
    // right until the next one.
    void ShowNotice(const QString& text);

    TStatusPanel* StatusPanel0 = nullptr;
    TStatusPanel* StatusPanel1 = nullptr;
    TStatusLamp* StatusLamp = nullptr;
    TStatusPanel* StatusPanel3 = nullptr;
    TStatusPanel* StatusNotice = nullptr;  // hidden until there is a notice

private:
    const RT_CAN& link_;
    TTrafficStatus traffic_;
};
