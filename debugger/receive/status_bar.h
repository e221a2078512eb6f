#pragma once

#include <QStatusBar>
#include <QString>

#include "traffic_status.h"

namespace korvex {
class CanLink;
}
class TStatusLamp;
class TStatusPanel;

// The debugger's status bar: the port's state (panel 0), the link's counters (panel 1), the
// link-state lamp (panel 2) and what the lamp means (panel 3), refreshed every 100 ms.
class TStatusBar : public QStatusBar {
    Q_OBJECT

public:
    TStatusBar(korvex::CanLink& link, QWidget* parent);

    // Panel 0: the port was opened, closed, or found gone.
    void ShowPortState(const QString& text);
    // Panel 0 once the link is open: the port and baud rate, or for an slcan adapter its kind
    // and the bus's bit rate.
    void ShowOpened(int port, int baudRate, int bitRate);
    // The about box's port line: "串口：COM5, slcan 500k, V1013, NA1B2" while open (with what the
    // adapter says of itself), "串口：未打开" while closed.
    QString PortLine() const;
    // One refresh; every tenth asks the adapter for its state. pendingRemoteCount: remote frames
    // sent since the last data frame arrived. sendFailure names the pages a failed write stopped
    // (empty for none); cause is the link's word for it, which panel 3's tool tip adds.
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
    korvex::CanLink& link_;
    TTrafficStatus traffic_;
    int ticks_ = 0;
    QString opened_;  // "COM5, slcan 500k" since the last ShowOpened
    uint64_t refusedSends_ = 0;
};
