#include "capture_commands.h"

#include <QAction>
#include <QProgressDialog>
#include <QTimer>

#include "file_dialog.h"
#include "frame_log_view.h"
#include "message_box.h"

namespace {

const QString kSaveCaption = QStringLiteral("保存记录");
const QString kOpenCaption = QStringLiteral("打开记录");
constexpr int kPollMs = 50;
// A quick save or open finishes before its progress dialog would show.
constexpr int kProgressDelayMs = 400;

}  // namespace

const QStringList& TCaptureCommands::SaveFilters() {
    static const QStringList filters{QStringLiteral("candump 记录 (*.log)"),
                                     QStringLiteral("Vector ASC 记录 (*.asc)")};
    return filters;
}

TCaptureCommands::TCaptureCommands(TFrameLogView* log, QWidget* window)
    : QObject(window),
      log_(log),
      window_(window),
      contextSave_(new QAction(QStringLiteral("保存记录…"), this)),
      poll_(new QTimer(this)) {
    contextSave_->setObjectName("FrameLogSave");
    connect(contextSave_, &QAction::triggered, this, &TCaptureCommands::SaveSelection);
    log->AddContextAction(contextSave_);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &TCaptureCommands::Poll);
}

// The job is cancelled and waited for before the results it writes into go.
TCaptureCommands::~TCaptureCommands() { job_.reset(); }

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

void TCaptureCommands::SaveLines(qsizetype first, qsizetype count) {
    if (IsBusy()) return;
    const auto choice = korvex::ui::ChooseFile({window_, kSaveCaption, SaveFilters(), true});
    if (!choice) return;
    const auto format =
        choice->filter == 1 ? korvex::capture::Format::kAsc : korvex::capture::Format::kCandump;
    // Taken now: lines that arrive while the file is written are not part of it.
    TFrameLogRange lines = log_->Log().Range(first, count);
    const QString path = choice->path;
    Start(
        QStringLiteral("正在保存记录…"),
        [this, lines = std::move(lines), path, format](TCaptureJob::Control& control) {
            saveResult_ = SaveCapture(lines, path, format, control);
        },
        [this, path] {
            if (saveResult_.Saved || saveResult_.Cancelled) return;
            korvex::ui::ShowMessage(
                window_, QStringLiteral("警告"),
                QStringLiteral("保存记录失败：%1\n%2").arg(path, saveResult_.Error),
                QMessageBox::Warning);
        });
}

void TCaptureCommands::OpenLog() {
    if (IsBusy() || log_ == nullptr) return;
    const auto choice = korvex::ui::ChooseFile(
        {window_,
         kOpenCaption,
         {QStringLiteral("CAN 记录 (*.log *.asc)"), QStringLiteral("所有文件 (*)")},
         false});
    if (!choice) return;
    const QString path = choice->path;
    Start(
        QStringLiteral("正在打开记录…"),
        [this, path](TCaptureJob::Control& control) { openResult_ = OpenCapture(path, control); },
        [this, path] {
            TCaptureOpenResult result = std::move(openResult_);
            openResult_ = {};
            if (result.Cancelled) return;
            if (!result.Read) {
                korvex::ui::ShowMessage(
                    window_, QStringLiteral("警告"),
                    QStringLiteral("打开记录失败：%1\n%2").arg(path, result.Error),
                    QMessageBox::Warning);
                return;
            }
            if (log_ != nullptr) log_->AppendLog(std::move(result.Lines));
            if (result.BadLines > 0) {
                korvex::ui::ShowMessage(window_, QStringLiteral("提示"),
                                        QStringLiteral("%1 行无法识别，已跳过；第一行是第 %2 行。")
                                            .arg(result.BadLines)
                                            .arg(result.FirstBadLine),
                                        QMessageBox::Information);
            }
        });
}

void TCaptureCommands::Start(const QString& label, std::function<void(TCaptureJob::Control&)> work,
                             std::function<void()> done) {
    done_ = std::move(done);
    progress_ = new QProgressDialog(label, QStringLiteral("取消"), 0, 1000, window_);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(kProgressDelayMs);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    job_ = std::make_unique<TCaptureJob>(std::move(work));
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        if (job_ != nullptr) job_->Cancel();
    });
    progress_->setValue(0);
    poll_->start();
}

void TCaptureCommands::Poll() {
    if (job_ == nullptr) return;
    if (!job_->IsFinished()) {
        progress_->setValue(job_->Permille());
        return;
    }
    Finish();
}

void TCaptureCommands::Finish() {
    if (job_ == nullptr) return;
    job_->Wait();
    job_.reset();
    poll_->stop();
    progress_->deleteLater();
    progress_->hide();
    progress_ = nullptr;
    const std::function<void()> done = std::move(done_);
    done_ = nullptr;
    done();
}
