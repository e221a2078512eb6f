#pragma once

#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

// The send controls of one transmit page (TTransmitPage); its walk runs on the sending thread.
struct TSendControl {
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
    // Runs while the sending thread runs the page: the table's counters are shown at its pace.
    QTimer* Timer = nullptr;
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
