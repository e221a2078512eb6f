#include "file_dialog.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace korvex::ui {
namespace {

FileHandler& Handler() {
    static FileHandler handler;
    return handler;
}

// "log" of "candump 记录 (*.log)"; empty when the filter names no single extension.
QString FilterSuffix(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.(\\w+)\\)"));
    return pattern.match(filter).captured(1);
}

}  // namespace

std::optional<FileChoice> ChooseFile(const FileRequest& request) {
    if (Handler()) return Handler()(request);
    QFileDialog dialog(request.parent, request.caption);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    if (request.save && !request.filters.isEmpty()) {
        dialog.setDefaultSuffix(FilterSuffix(request.filters.first()));
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return FileChoice{
        dialog.selectedFiles().first(),
        std::max<int>(0, static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter())))};
}

FileHandler SetFileHandler(FileHandler handler) {
    FileHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

}  // namespace korvex::ui
