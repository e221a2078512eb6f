#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

#include "signal_export.h"

class QAction;
class QMainWindow;
class TCaptureCommands;
class TSignalDatabases;
class TSignalExportForm;

// "导出信号…" (NExportSignals, in the "文件" menu after "数据库…"): the decoded signals of the
// recorded frames to a CSV file. The user chooses the signals and the lines in
// TSignalExportForm, then the file; the file is written as a job of the capture commands, beside
// reception, and the action is disabled while any of their jobs runs.
//
// The main window creates this once its capture and signal commands exist; it finds its menu by
// name. User-interface thread only.
class TSignalExportCommands : public QObject {
    Q_OBJECT

public:
    TSignalExportCommands(const TSignalDatabases& databases, TCaptureCommands& capture,
                          QMainWindow* window);

    static const QStringList& Filters();

    // Says plainly when there is nothing to export (no database, an empty log); else opens the
    // choice of signals and lines, which goes on to the file once accepted.
    void ExportSignals();
    // The choice while it is open; nullptr once answered.
    TSignalExportForm* Form() const;

private:
    // Asks for the file and starts writing it.
    void Export(const std::vector<TExportSignal>& chosen, bool shownOnly);

    const TSignalDatabases& databases_;
    TCaptureCommands& capture_;
    QMainWindow* window_;
    QAction* NExportSignals = nullptr;
    QPointer<TSignalExportForm> form_;
};
