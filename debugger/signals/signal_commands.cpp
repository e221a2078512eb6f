#include "signal_commands.h"

#include <QDir>

#include "file_dialog.h"
#include "message_box.h"

namespace {

const QString kWarning = QStringLiteral("警告");

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

QString IssueLines(const std::vector<korvex::dbc::ReadIssue>& issues) {
    QStringList lines;
    for (const korvex::dbc::ReadIssue& issue : issues) {
        if (lines.size() == TSignalCommands::kIssuesShown) break;
        const QString reason = QString::fromStdString(issue.reason);
        lines << (issue.line > 0 ? QStringLiteral("第 %1 行：%2").arg(issue.line).arg(reason)
                                 : QStringLiteral("文件：%1").arg(reason));
    }
    const qsizetype more = static_cast<qsizetype>(issues.size()) - lines.size();
    if (more > 0) lines << QStringLiteral("……另有 %1 行未能读取").arg(more);
    return lines.join(QLatin1Char('\n'));
}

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
      idDetails_(databases_, decoder_) {}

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
    const TDatabaseImport result = databases_.Import(choice->path);
    const QString report = ImportReport(choice->path, result);
    if (!report.isEmpty()) {
        korvex::ui::ShowMessage(window_, kWarning, report, QMessageBox::Warning);
    }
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
