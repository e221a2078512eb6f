/*
 * Adds the signal-export action to the main window and runs an export in two stages. ExportSignals
 * checks that a database is loaded and the log has lines, then shows a window-modal
 * TSignalExportForm without blocking; form_ is a QPointer, so a second trigger raises the open
 * form instead of making another. Accepting the form calls Export, which asks for a CSV path,
 * takes the log lines and hands the writing to a capture job. The job's worker fills a shared
 * result that the finishing callback reads to report a failure or a file with only its header.
 */
#include "signal_export_commands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <memory>

#include "application.h"
#include "capture_commands.h"
#include "file_dialog.h"
#include "message_box.h"
#include "named_actions.h"
#include "signal_databases.h"
#include "signal_export_form.h"

namespace {

const QString kWarning = QStringLiteral("警告");

}  // namespace

const QStringList& TSignalExportCommands::Filters() {
    static const QStringList filters = {QStringLiteral("CSV 文件 (*.csv)"),
                                        QStringLiteral("所有文件 (*)")};
    return filters;
}

TSignalExportCommands::TSignalExportCommands(const TSignalDatabases& databases,
                                             TCaptureCommands& capture, QMainWindow* window)
    : QObject(window), databases_(databases), capture_(capture), window_(window) {
    NExportSignals = korvex::ui::NamedAction(window, "NExportSignals", QStringLiteral("导出信号…"));
    // Both the menu and the anchor item are found by object name. Without the menu, the action
    // still exists and is connected but appears in no menu.
    auto* fileMenu = window->findChild<QMenu*>("N1");
    QAction* databasesItem = window->findChild<QAction*>("NDatabases");
    if (fileMenu != nullptr) {
        const QList<QAction*> items = fileMenu->actions();
        const qsizetype at = items.indexOf(databasesItem);
        // Inserts before the item after the databases entry. When that entry is absent (indexOf
        // gives -1) or is the last item, a null "before" appends the action at the end.
        fileMenu->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr,
                               NExportSignals);
    }
    korvex::ui::ConnectHandler(NExportSignals, &QAction::triggered, this,
                               &TSignalExportCommands::ExportSignals);
    capture_.DisableWhileBusy(NExportSignals);
    // The choice lists the databases as they were: it goes when they change.
    connect(&databases_, &TSignalDatabases::Changed, this, [this] {
        // Rejecting rather than accepting keeps Export from running with signal indices taken from
        // the old list.
        if (form_ != nullptr) form_->reject();
    });
}

void TSignalExportCommands::ExportSignals() {
    // Does nothing while a capture job runs, as the disabled action would.
    if (capture_.IsBusy()) return;
    // A choice once answered is hidden until its deletion comes round.
    if (form_ != nullptr && form_->isVisible()) {
        form_->raise();
        form_->activateWindow();
        return;
    }
    // Builds the message choices only to test whether any database describes a message.
    if (MessageChoices(databases_).empty()) {
        korvex::ui::ShowMessage(
            window_, kWarning,
            QStringLiteral("没有载入的数据库，无法解码信号。\n请先用“导入数据库…”载入 DBC 文件。"),
            QMessageBox::Information);
        return;
    }
    // Tests the whole log here. The shown-lines choice is not known until the form is answered, so
    // Export checks that case again.
    if (capture_.Lines(false).Count() == 0) {
        korvex::ui::ShowMessage(window_, kWarning, QStringLiteral("记录为空，没有可导出的信号。"),
                                QMessageBox::Information);
        return;
    }
    // show returns at once, so this method ends before the user answers; the rest happens in the
    // accepted handler.
    auto* form = new TSignalExportForm(databases_, window_);
    form_ = form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    korvex::ui::ConnectHandler(form, &QDialog::accepted, this,
                               [this, form] { Export(form->Chosen(), form->ShownLinesOnly()); });
    form->setWindowModality(Qt::WindowModal);
    form->show();
}

TSignalExportForm* TSignalExportCommands::Form() const {
    // The visible check makes an answered form that is waiting for deletion read as nullptr.
    return form_ != nullptr && form_->isVisible() ? form_.data() : nullptr;
}

void TSignalExportCommands::Export(const std::vector<TExportSignal>& chosen, bool shownOnly) {
    // An empty choice returns silently; the form keeps OK disabled while nothing is checked.
    if (capture_.IsBusy() || chosen.empty()) return;
    const auto choice =
        korvex::ui::ChooseFile({window_, QStringLiteral("导出信号"), Filters(), true});
    if (!choice) return;
    QString path = choice->path;
    // The dialog asked about the name it returned, not about the one completed here.
    if (QFileInfo(path).suffix().isEmpty()) {
        // Examples: "log" becomes "log.csv" and "log." becomes "log.csv"; "log.txt" is kept as it
        // is.
        path += path.endsWith(QLatin1Char('.')) ? QStringLiteral("csv") : QStringLiteral(".csv");
        if (QFileInfo::exists(path) && !TCaptureCommands::AskReplace(window_, path)) return;
    }
    // Taken now: lines that arrive while the file is written are not part of it.
    TFrameLogRange lines = capture_.Lines(shownOnly);
    // The shown-lines filter can leave nothing, even though ExportSignals found the whole log
    // non-empty.
    if (lines.Count() == 0) {
        korvex::ui::ShowMessage(window_, kWarning,
                                QStringLiteral("显示的记录为空，没有可导出的信号。"),
                                QMessageBox::Information);
        return;
    }
    // Shared pointers let the worker lambda and the finishing lambda reach the same exporter and
    // result, whichever is destroyed last.
    auto exporter = std::make_shared<TSignalExport>(databases_, chosen);
    auto result = std::make_shared<TSignalExportResult>();
    capture_.Start(
        QStringLiteral("正在导出信号…"),
        [exporter, result, lines = std::move(lines), path](TCaptureJob::Control& control) {
            *result = exporter->Write(lines, path, control);
        },
        [this, result, path] {
            // A cancelled job reports nothing.
            if (result->Cancelled) return;
            const QString native = QDir::toNativeSeparators(path);
            if (!result->Written) {
                korvex::ui::ShowMessage(
                    window_, kWarning,
                    QStringLiteral("导出信号失败：%1\n%2").arg(native, result->Error),
                    QMessageBox::Warning);
            } else if (result->Rows == 0) {
                korvex::ui::ShowMessage(
                    window_, kWarning,
                    QStringLiteral("记录中没有帧带有所选的信号，%1 中只有标题行。").arg(native),
                    QMessageBox::Information);
            }
        });
}
