#include "capture_commands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include "file_dialog.h"
#include "frame_log_view.h"
#include "message_box.h"

namespace {

const QString kSaveCaption = QStringLiteral("保存记录");
const QString kOpenCaption = QStringLiteral("打开记录");
const QString kWarning = QStringLiteral("警告");
// A quick save or open finishes before its progress dialog would show.
constexpr int kProgressDelayMs = 400;

}  // namespace

const QStringList& TCaptureCommands::SaveFilters() {
    static const QStringList filters = [] {
        QStringList list;
        for (const TCaptureFileType& type : CaptureFileTypes()) list << type.Filter;
        return list;
    }();
    return filters;
}

const QStringList& TCaptureCommands::OpenFilters() {
    static const QStringList filters = [] {
        QStringList patterns;
        for (const TCaptureFileType& type : CaptureFileTypes())
            patterns << QStringLiteral("*.") + type.Suffix;
        QStringList list{QStringLiteral("CAN 记录 (%1)").arg(patterns.join(QLatin1Char(' ')))};
        list << SaveFilters() << QStringLiteral("所有文件 (*)");
        return list;
    }();
    return filters;
}

TCaptureCommands::TCaptureCommands(TFrameLogView* log, QWidget* window)
    : QObject(window),
      log_(log),
      window_(window),
      contextSave_(new QAction(QStringLiteral("保存记录…"), this)) {
    contextSave_->setObjectName("FrameLogSave");
    connect(contextSave_, &QAction::triggered, this, &TCaptureCommands::SaveSelection);
    log->AddContextAction(contextSave_);
}

// The job is cancelled and waited for before the results it writes into go.
TCaptureCommands::~TCaptureCommands() { job_.reset(); }

void TCaptureCommands::DisableWhileBusy(QAction* action) {
    busyActions_.append(action);
    action->setEnabled(!IsBusy());
}

void TCaptureCommands::EnableActions(bool enabled) {
    contextSave_->setEnabled(enabled);
    for (const QPointer<QAction>& action : busyActions_) {
        if (action != nullptr) action->setEnabled(enabled);
    }
}

void TCaptureCommands::SaveLog() {
    if (log_ != nullptr) SaveLines(0, log_->Log().Count());
}

void TCaptureCommands::SaveSelection() {
    if (log_ == nullptr) return;
    if (log_->HasSelection()) {
        SaveLines(log_->SelectionFirst(), log_->SelectionCount());
    } else {
        SaveLog();
    }
}

void TCaptureCommands::SetShownLines(std::function<TFrameLogRange()> shownLines) {
    shownLines_ = std::move(shownLines);
}

TFrameLogRange TCaptureCommands::Lines(bool shownOnly) const {
    if (log_ == nullptr) return {};
    if (shownOnly && shownLines_) return shownLines_();
    return log_->Log().Range(0, log_->Log().Count());
}

bool TCaptureCommands::AskReplace(QWidget* window, const QString& path) {
    return korvex::ui::ShowMessage(
               window, kWarning,
               QStringLiteral("%1 已存在。\n要替换它吗？").arg(QDir::toNativeSeparators(path)),
               QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TCaptureCommands::SaveShownLines() {
    if (!shownLines_) {
        SaveLog();
        return;
    }
    SaveTaken(shownLines_);
}

void TCaptureCommands::SaveLines(qsizetype first, qsizetype count) {
    SaveTaken([this, first, count] { return log_->Log().Range(first, count); });
}

void TCaptureCommands::SaveTaken(const std::function<TFrameLogRange()>& take) {
    if (IsBusy() || log_ == nullptr) return;
    const auto choice = korvex::ui::ChooseFile({window_, kSaveCaption, SaveFilters(), true});
    if (!choice) return;
    const TCaptureSaveTarget target = SaveTargetOf(choice->path, choice->filter);
    // The dialog asked about the name it returned, not about the one completed here.
    if (target.SuffixAdded && QFileInfo::exists(target.Path) && !AskReplace(window_, target.Path))
        return;
    // Taken now: lines that arrive while the file is written are not part of it.
    if (log_ == nullptr) return;
    TFrameLogRange lines = take();
    Start(
        QStringLiteral("正在保存记录…"),
        [this, lines = std::move(lines), target](TCaptureJob::Control& control) {
            saveResult_ = SaveCapture(lines, target.Path, target.Format, control);
        },
        [this, path = target.Path] {
            if (saveResult_.Cancelled) return;
            if (!saveResult_.Saved) {
                korvex::ui::ShowMessage(
                    window_, kWarning,
                    QStringLiteral("保存记录失败：%1\n%2").arg(path, saveResult_.Error),
                    QMessageBox::Warning);
                return;
            }
            const QString notice = SaveNotice(saveResult_);
            if (!notice.isEmpty()) {
                korvex::ui::ShowMessage(window_, kWarning, notice, QMessageBox::Information);
            }
        });
}

void TCaptureCommands::OpenLog() {
    if (IsBusy() || log_ == nullptr) return;
    const auto choice = korvex::ui::ChooseFile({window_, kOpenCaption, OpenFilters(), false});
    if (!choice) return;
    const QString path = choice->path;
    Start(
        QStringLiteral("正在打开记录…"),
        [this, path](TCaptureJob::Control& control) { openResult_ = OpenCapture(path, control); },
        [this, path] { ShowOpened(path); });
}

void TCaptureCommands::ShowOpened(const QString& path) {
    TCaptureOpenResult result = std::move(openResult_);
    openResult_ = {};
    if (result.Cancelled) return;
    if (!result.Read) {
        korvex::ui::ShowMessage(window_, kWarning,
                                QStringLiteral("打开记录失败：%1\n%2").arg(path, result.Error),
                                QMessageBox::Warning);
        return;
    }
    if (log_ != nullptr && !result.Lines.IsEmpty()) {
        // The capture's first line, the note naming the file, goes to the top of the view; live
        // lines that follow do not move it away.
        const qsizetype first = log_->Log().Count();
        log_->AppendLog(std::move(result.Lines));
        log_->ScrollToLine(first);
    }
    const QString notice = OpenNotice(result, path);
    if (!notice.isEmpty()) {
        korvex::ui::ShowMessage(window_, kWarning, notice, QMessageBox::Information);
    }
}

void TCaptureCommands::Start(const QString& label, std::function<void(TCaptureJob::Control&)> work,
                             std::function<void()> done) {
    if (IsBusy()) return;
    done_ = std::move(done);
    progress_ = new QProgressDialog(label, QStringLiteral("取消"), 0, 1000, window_);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(kProgressDelayMs);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    EnableActions(false);
    const uint64_t number = ++jobNumber_;
    TCaptureJob::Notices notices;
    notices.Poster = mailbox_.Poster();
    notices.Progress = [this, number](int permille) {
        if (number == jobNumber_ && job_ != nullptr) progress_->setValue(permille);
    };
    notices.Ended = [this, number] {
        if (number == jobNumber_) Finish();
    };
    job_ = std::make_unique<TCaptureJob>(std::move(work), std::move(notices));
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        if (job_ != nullptr) job_->Cancel();
    });
    progress_->setValue(0);
}

// Every job's progress goes here, before its report box opens. Hiding alone is not enough: a
// dialog not yet shown still holds the timer of its delayed showing, which would bring it back,
// modal, over the report box and take its clicks.
void TCaptureCommands::CloseProgress() {
    progress_->disconnect(this);
    progress_->reset();
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
}

void TCaptureCommands::Finish() {
    if (job_ == nullptr) return;
    job_->Wait();
    job_.reset();
    CloseProgress();
    EnableActions(true);
    const std::function<void()> done = std::move(done_);
    done_ = nullptr;
    done();
    // A save may have held the last lines of a log cleared meanwhile; an opened capture copied
    // into the log leaves the lines it was read into.
    TFrameLog::ReturnFreedMemory();
}
