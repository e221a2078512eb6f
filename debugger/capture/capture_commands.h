#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "capture_files.h"
#include "capture_job.h"
#include "ui_mailbox.h"

class QAction;
class QProgressDialog;
class QWidget;
class TFrameLogView;

// "保存记录…" and "打开记录…": the frame log saved as a capture file and capture files read into
// it. The file work runs beside reception under a progress dialog that can cancel it; one at a
// time, and the actions that start one are disabled meanwhile. The main window creates this,
// connects its menu items to the slots and hands them to DisableWhileBusy.
class TCaptureCommands : public QObject {
    Q_OBJECT

public:
    // The file types of the save dialog, in this order.
    static const QStringList& SaveFilters();

    TCaptureCommands(TFrameLogView* log, QWidget* window);
    ~TCaptureCommands() override;

    // "保存记录…" of the log's context menu: the selected lines, or the whole log.
    QAction* ContextSaveAction() const { return contextSave_; }
    // The action is disabled while a save or open runs (the context menu's entry already is).
    void DisableWhileBusy(QAction* action);

    bool IsBusy() const { return job_ != nullptr; }
    // Waits for the running save or open to end and shows its outcome, as happens by itself
    // when the job's end reaches the event loop.
    void Finish();

public slots:
    void SaveLog();
    void SaveSelection();
    void OpenLog();

private:
    void SaveLines(qsizetype first, qsizetype count);
    void Start(const QString& label, std::function<void(TCaptureJob::Control&)> work,
               std::function<void()> done);
    void ShowOpened(const QString& path);
    void EnableActions(bool enabled);

    QPointer<TFrameLogView> log_;
    QWidget* window_;
    QAction* contextSave_;
    QList<QPointer<QAction>> busyActions_;
    QProgressDialog* progress_ = nullptr;
    std::unique_ptr<TCaptureJob> job_;
    // Tells the notices of the running job from late ones of a job already finished.
    uint64_t jobNumber_ = 0;
    korvex::ui::TUiMailbox mailbox_;
    std::function<void()> done_;
    TCaptureSaveResult saveResult_;
    TCaptureOpenResult openResult_;
};
