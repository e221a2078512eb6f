#include "signal_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

#include "file_dialog.h"
#include "message_box.h"
#include "rx_id_model.h"
#include "signal_databases_dialog.h"
#include "status_bar.h"

namespace {

const QString kWarning = QStringLiteral("警告");

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

QString ShadowedLines(const std::vector<TShadowedMessage>& shadowed) {
    QStringList lines;
    for (const TShadowedMessage& entry : shadowed) {
        if (lines.size() == TSignalCommands::kIssuesShown) break;
        const korvex::dbc::Message& message = *entry.Message;
        lines << QStringLiteral("%1 (%2%3)：%4")
                     .arg(QString::fromStdString(message.name))
                     .arg(message.id, message.extended ? 8 : 3, 16, QLatin1Char('0'))
                     .arg(message.extended ? QStringLiteral("x") : QString(),
                          Native(entry.By->FilePath));
    }
    const qsizetype more = static_cast<qsizetype>(shadowed.size()) - lines.size();
    if (more > 0) lines << QStringLiteral("……另有 %1 个报文").arg(more);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

const QStringList& TSignalCommands::ImportFilters() {
    static const QStringList filters = {QStringLiteral("DBC 数据库 (*.dbc)"),
                                        QStringLiteral("所有文件 (*)")};
    return filters;
}

TSignalCommands::TSignalCommands(const TStore& store, QWidget* window)
    : window_(window),
      query_(store),
      databases_(query_),
      decoder_(databases_),
      idDetails_(databases_, decoder_),
      watcher_(std::make_unique<QFileSystemWatcher>()) {
    // Editors save by writing a new file over the old one: the folder is watched too, so a file
    // replaced, gone or back is seen.
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(),
                     [this] { CheckFiles(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(),
                     [this] { CheckFiles(); });
    QObject::connect(&databases_, &TSignalDatabases::Changed, watcher_.get(), [this] { Watch(); });
}

TSignalCommands::~TSignalCommands() {
    delete dialog_;
    QObject::disconnect(idModelLink_);
}

void TSignalCommands::Load() {
    const QString report = LoadReport(databases_.Load());
    if (!report.isEmpty()) {
        korvex::ui::ShowMessage(window_, kWarning, report, QMessageBox::Warning);
    }
}

void TSignalCommands::ImportDbc() {
    const auto choice =
        korvex::ui::ChooseFile({window_, QStringLiteral("导入数据库"), ImportFilters(), false});
    if (!choice) return;
    QWidget* parent = dialog_ != nullptr ? static_cast<QWidget*>(dialog_) : window_;
    const TDatabaseImport result =
        databases_.Import(choice->path, [&](const TSignalDatabase& same) {
            return korvex::ui::ShowMessage(
                       parent, kWarning, ReplaceQuestion(choice->path, same), QMessageBox::Question,
                       QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        });
    const QString report = ImportReport(choice->path, result);
    if (!report.isEmpty()) {
        korvex::ui::ShowMessage(parent, kWarning, report, QMessageBox::Warning);
    }
}

void TSignalCommands::ShowDatabases() {
    if (dialog_ == nullptr) {
        dialog_ = new TSignalDatabasesDialog(
            databases_, [this] { ImportDbc(); }, [this](int index) { ReloadDatabase(index); },
            window_);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

TSignalDatabasesDialog* TSignalCommands::DatabasesDialog() const { return dialog_; }

void TSignalCommands::ReloadDatabase(int index) {
    const TDatabaseImport result = databases_.Reload(index);
    if (result.Database == nullptr) return;
    const QString report = ImportReport(result.Database->FilePath, result);
    if (!report.isEmpty()) {
        korvex::ui::ShowMessage(dialog_ != nullptr ? static_cast<QWidget*>(dialog_) : window_,
                                kWarning, report, QMessageBox::Warning);
    }
}

void TSignalCommands::CheckFiles() {
    QStringList notices;
    for (const TDatabaseFileChange& change : databases_.CheckFiles())
        notices << ChangeNotice(change);
    if (!notices.isEmpty()) Tell(notices.join(QStringLiteral("；")));
}

void TSignalCommands::Tell(const QString& notice) {
    notice_ = notice;
    if (auto* bar = window_ != nullptr ? window_->findChild<TStatusBar*>() : nullptr)
        bar->ShowNotice(notice);
}

void TSignalCommands::Watch() {
    QSet<QString> paths;
    for (const auto& database : databases_.List()) {
        const QFileInfo file(database->FilePath);
        if (file.exists()) paths.insert(file.absoluteFilePath());
        if (file.absoluteDir().exists()) paths.insert(file.absolutePath());
    }
    const QStringList watched = watcher_->files() + watcher_->directories();
    for (const QString& path : watched) {
        if (!paths.contains(path)) watcher_->removePath(path);
    }
    // A file replaced on disk drops out of the watch: added again whenever the list changes.
    for (const QString& path : paths) {
        if (!watched.contains(path)) watcher_->addPath(path);
    }
}

void TSignalCommands::ShowIn(TRxIdModel* model) {
    QObject::disconnect(idModelLink_);
    if (model != nullptr) {
        model->SetDetails(&idDetails_);
        idModelLink_ = QObject::connect(&databases_, &TSignalDatabases::Changed, model,
                                        [model] { model->FollowDetails(); });
    }
}

QString TSignalCommands::ReplaceQuestion(const QString& path, const TSignalDatabase& same) {
    return QStringLiteral(
               "%1 描述的报文与已载入的数据库 %2 相同。\n要用它替换 %2 吗？\n"
               "（取消：两者都保留，相同的报文按先载入的数据库解码）")
        .arg(Native(path), Native(same.FilePath));
}

QString TSignalCommands::ChangeNotice(const TDatabaseFileChange& change) {
    // Short, for the status bar beside the counters; the list of databases says why.
    const QString name = QFileInfo(change.Database->FilePath).fileName();
    switch (change.State) {
        case TDatabaseState::Loaded:
            return QStringLiteral("已重新读取 %1").arg(name);
        case TDatabaseState::FileGone:
            return QStringLiteral("%1 已不在磁盘上").arg(name);
        case TDatabaseState::ChangedOnDisk:
            return QStringLiteral("%1 已改动，未能读取").arg(name);
        case TDatabaseState::NotRead:
            return QStringLiteral("%1 未能读取").arg(name);
    }
    return {};
}

QString TSignalCommands::ImportReport(const QString& path, const TDatabaseImport& result) {
    QString text;
    if (!result.Loaded) {
        text = QStringLiteral("数据库导入失败：%1\n%2").arg(Native(path), result.Error);
        if (!result.Issues.empty()) {
            text += QStringLiteral("\n\n未能读取的行：\n") + IssueLines(result.Issues);
        }
        return text;
    }
    if (!result.Issues.empty()) {
        text = QStringLiteral("数据库 %1 已%2，其中 %3 行未能读取，其余已读入：\n")
                   .arg(Native(path),
                        result.Reloaded ? QStringLiteral("重新载入") : QStringLiteral("导入"))
                   .arg(result.Issues.size()) +
               IssueLines(result.Issues);
    }
    if (!result.Shadowed.empty()) {
        if (!text.isEmpty()) text += QStringLiteral("\n\n");
        text += QStringLiteral(
                    "数据库 %1 中有 %2 个报文已由先载入的数据库描述，这些报文按先载入的"
                    "数据库解码：\n")
                    .arg(Native(path))
                    .arg(result.Shadowed.size()) +
                ShadowedLines(result.Shadowed);
    }
    if (!result.StoreError.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("\n\n");
        text += QStringLiteral("数据库 %1 未能记入数据文件，下次启动时不会载入：\n%2")
                    .arg(Native(path), result.StoreError);
    }
    return text;
}

QString TSignalCommands::LoadReport(const std::vector<const TSignalDatabase*>& failed) {
    if (failed.empty()) return {};
    QStringList lines{QStringLiteral("以下数据库未能载入，其余已载入：")};
    for (const TSignalDatabase* database : failed) {
        lines << QStringLiteral("%1：%2").arg(Native(database->FilePath), database->Error);
    }
    return lines.join(QLatin1Char('\n'));
}
