#pragma once

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

// The send state of one transmit page: its controls and, once sending exists, its walk state.
// The main window keeps one per transmit tab in SendControls, indexed like the tabs.
struct TSendControl {
    QWidget* Page = nullptr;
    QGroupBox* GroupBox = nullptr;
    QPushButton* SendButton = nullptr;
    QCheckBox* AutoSendCheckBox = nullptr;
    QLineEdit* IntervalEdit = nullptr;
    QTimer* Timer = nullptr;
};
