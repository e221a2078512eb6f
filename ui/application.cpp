#include "application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include "message_box.h"

namespace korvex::ui {

namespace {

// Qt's own texts (the buttons of dialogs, the file dialog, the edit menus) in the programs'
// language. Without the translations installed they stay English, which is no reason to stop.
void LoadToolkitTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    LoadToolkitTranslations(*this);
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
