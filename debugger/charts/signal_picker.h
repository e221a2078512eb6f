#pragma once

#include <QDialog>
#include <vector>

#include "signal_series.h"

class QLabel;
class QListWidget;
class QPushButton;

// "选择信号": a message of the loaded signal databases (by name with its ID), then one of its
// signals (with its unit).
class TSignalPickerForm : public QDialog {
    Q_OBJECT

public:
    // Starts on the message id/extended and its signal named signal, where the databases have
    // them.
    TSignalPickerForm(const TSignalDatabases& databases, uint32_t id, bool extended,
                      const QString& signal, QWidget* parent);

    // The choice once accepted; Message is empty while none is chosen.
    const TMessageChoice* Message() const;
    QString Signal() const;

    QListWidget* cxListMessages = nullptr;
    QListWidget* cxListSignals = nullptr;
    QPushButton* cxButtonOK = nullptr;
    QPushButton* cxButtonCancle = nullptr;

private:
    void ShowSignals();

    const TSignalDatabases& databases_;
    std::vector<TMessageChoice> messages_;
    std::vector<TSignalChoice> signals_;
};
