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
    // Every capture type at once first, then each type, then any file; the content tells the
    // format whatever the name.
    static const QStringList& OpenFilters();

    TCaptureCommands(TFrameLogView* log, QWidget* window);
    ~TCaptureCommands() override;

    // "保存记录…" of the log's context menu: the selected lines, or the whole log.
    QAction* ContextSaveAction() const { return contextSave_; }
    // The action is disabled while a save or open runs (the context menu's entry already is).
    void DisableWhileBusy(QAction* action);

    // Where SaveShownLines takes its lines: the rows a filtered view shows (see
    // TRxShownLines::Range), asked for once the file name is chosen. Without it, the whole log.
    void SetShownLines(std::function<TFrameLogRange()> shownLines);

    // The whole log, or the lines the view shows (SetShownLines), as they are now.
    TFrameLogRange Lines(bool shownOnly) const;

    // Asks, through the message-box seam, whether the existing file at path is to be replaced.
    static bool AskReplace(QWidget* window, const QString& path);

    // Runs work as the one job beside reception, under the progress dialog with label; done runs
    // on the user-interface thread once it has ended, cancelled or not. Other file commands run
    // their work here too, so that one job runs at a time and the busy actions follow it. Does
    // nothing while busy.
    void Start(const QString& label, std::function<void(TCaptureJob::Control&)> work,
               std::function<void()> done);
    bool IsBusy() const { return job_ != nullptr; }
    // Waits for the running save or open to end and shows its outcome, as happens by itself
    // when the job's end reaches the event loop.
    void Finish();

public Q_SLOTS:
    void SaveLog();
    void SaveSelection();
    // "保存显示的记录…": only the lines the view shows.
    void SaveShownLines();
    void OpenLog();

private:
    void SaveLines(qsizetype first, qsizetype count);
    // take gives the lines once the file is chosen: lines that arrive meanwhile go in too.
    void SaveTaken(const std::function<TFrameLogRange()>& take);
    void CloseProgress();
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
    std::function<TFrameLogRange()> shownLines_;
    TCaptureSaveResult saveResult_;
    TCaptureOpenResult openResult_;
};
