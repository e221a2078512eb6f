#pragma once

#include <QDialog>
#include <vector>

#include "signal_choices.h"
#include "signal_export.h"

class QPushButton;
class QRadioButton;
class QTreeWidget;

// "导出信号": the signals to export, as check boxes on the messages of the loaded databases and
// their signals (all checked at the start), and which lines: "全部记录" or "显示的记录".
class TSignalExportForm : public QDialog {
    Q_OBJECT

public:
    TSignalExportForm(const TSignalDatabases& databases, QWidget* parent);

    // The checked signals, in the databases' order.
    std::vector<TExportSignal> Chosen() const;
    bool ShownLinesOnly() const;
    // Checks or unchecks every signal.
    void CheckAll(bool checked);

    QTreeWidget* cxTreeSignals = nullptr;
    QPushButton* cxButtonCheckAll = nullptr;
    QPushButton* cxButtonCheckNone = nullptr;
    QRadioButton* cxRadioAllLines = nullptr;
    QRadioButton* cxRadioShownLines = nullptr;
    QPushButton* cxButtonOK = nullptr;
    QPushButton* cxButtonCancle = nullptr;

private:
    void FollowChecks();

    std::vector<TMessageChoice> messages_;
    bool followPending_ = false;
};
