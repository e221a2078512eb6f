#include "application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include "message_box.h"

namespace korvex::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Without the translations installed the texts stay English, which is no reason to stop.
void TApplication::TranslateToolkit() {
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
    } else {
        delete translator;
    }
}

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
