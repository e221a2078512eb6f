#pragma once

#include <QString>

#include "send_engine.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TTxGrid;

// The send state of one transmit page: its controls and its walk. The main window keeps one per
// transmit tab in SendControls, indexed like the tabs.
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
    TSendEngine Engine;
    TTickClock Clock;
    // A message box of this page is open: its ticks wait instead of walking again.
    bool InTick = false;
    // A conversion error has been shown since the last start; it is not shown again until the
    // next one.
    bool ErrorReported = false;
};
