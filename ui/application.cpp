#include "application.h"

#include "message_box.h"

namespace korvex::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(error);
    } catch (...) {
        ShowError(std::runtime_error(""));
    }
    return false;
}

void ShowError(const std::exception& error) {
    ShowMessage(QApplication::activeWindow(), QApplication::applicationName(),
                QString::fromUtf8(error.what()), QMessageBox::Critical);
}

}  // namespace korvex::ui
