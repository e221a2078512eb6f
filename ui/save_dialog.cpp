#include "save_dialog.h"

#include <QFileDialog>

namespace korvex::ui {

namespace {

SaveHandler& Handler() {
    static SaveHandler handler;
    return handler;
}

}  // namespace

QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter) {
    if (Handler()) return Handler()({parent, title, filter});
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

SaveHandler SetSaveHandler(SaveHandler handler) {
    SaveHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

}  // namespace korvex::ui
