#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace korvex::ui {

// Every message box of both programs goes through here, so that tests can see what would be
// shown and answer it without a modal loop.
struct MessageRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

using MessageHandler = std::function<QMessageBox::StandardButton(const MessageRequest&)>;

// Shows the box (or hands it to the installed handler) and returns the button chosen.
QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& caption,
                                        const QString& text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Replaces the real boxes; an empty handler restores them. Returns the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace korvex::ui
