#pragma once

#include <QString>
#include <memory>

#include "send_engine.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TSignalPageView;
class TTxGrid;

// The send state of one transmit page: its controls and its walk. The transmit area keeps one per
// transmit tab in SendControls, indexed like the tabs; a deleted page's entry is empty.
struct TSendControl {
    QWidget* Page = nullptr;
    QGroupBox* GroupBox = nullptr;
    QPushButton* SendButton = nullptr;
    QCheckBox* AutoSendCheckBox = nullptr;
    QLineEdit* IntervalEdit = nullptr;
    QLabel* FormatLabel = nullptr;
    QLabel* TypeLabel = nullptr;
    QComboBox* FormatComboBox = nullptr;
    QComboBox* TypeComboBox = nullptr;
    QLabel* IntervalLabel = nullptr;
    QLabel* IntervalUnitLabel = nullptr;
    QTimer* Timer = nullptr;

    TTxGrid* Grid = nullptr;
    // A page made from a database message has this instead of a grid: one frame, no rows.
    TSignalPageView* SignalView = nullptr;
    int SignalTicks = 0;
    TSendEngine Engine;
    TTickClock Clock;
    // A message box of this page is open: its ticks wait instead of walking again.
    bool InTick = false;
    // A conversion error has been shown since the last start; it is not shown again until the
    // next one.
    bool ErrorReported = false;
};

// The basic page's controls carry names of their own and no frame format or type: each basic
// row has its own.
enum class TSendControlKind { Basic, Page };

// Builds a page's "发送控制" group at the right edge of its tab (whose layout is a horizontal box)
// with the send button, the periodic box, the interval edit and the page's timer. A structured
// page's controls are named after the tab (RenameSendControl), the basic page's are
// cxGroupBoxDefault, cxButtonSendDefault, cxCheckBoxAutoSendDefault,
// cxMaskEditSendIntervalDefault, cxLabelSendIntervalDefault, cxLabelSendIntervalUnit and
// AutoSendTimerDefault. The button and the periodic box are enabled when portOpen.
std::unique_ptr<TSendControl> BuildSendControl(QWidget* tab, TSendControlKind kind, bool portOpen);

// Names each control of a structured page's record prefix + its suffix ("AutoSendTimer",
// "cxGroupBox", "cxButtonSend", ...).
void RenameSendControl(TSendControl& record, const QString& prefix);
