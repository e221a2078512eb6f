#include "application.h"
#include "command_line.h"
#include "mainfrm.h"
#include "serial_port.h"
#include "store_location.h"

int main(int argc, char** argv) {
    korvex::ui::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KorvexDebug"));
    app.setApplicationVersion(QStringLiteral(KORVEX_PROGRAM_VERSION));
    app.setDesktopFileName(QStringLiteral(KORVEX_DESKTOP_ID));

    korvex::ui::TCommandLine commandLine(
        QStringLiteral("CAN bus debugger for the Korvex USB-CAN adapter."));
    const QCommandLineOption storeOption(
        QStringLiteral("store"),
        QStringLiteral("Keep the settings in this store file, or in data.mdb in this folder."),
        QStringLiteral("PATH"));
    commandLine.Parser().addOption(storeOption);
    if (const auto status = commandLine.Parse(app.arguments())) return *status;
    const TStoreChoice store = ChooseStoreFile(
        StoreFacts(commandLine.Parser().value(storeOption), app.applicationDirPath()));
    const QString portLinks = QString::fromStdString(korvex::os::PortLinkDirectory());
    if (const auto status = commandLine.Answer({QStringLiteral("store: ") + store.file.Path(),
                                                QStringLiteral("port links: ") + portLinks}))
        return *status;
    app.TranslateToolkit();

    PrepareStoreFolder(store);
    try {
        korvex::debugger::TMainForm form(store.file);
        form.FormCreate();
        form.show();
        return app.exec();
    } catch (const std::exception& error) {
        // The store or the stored port settings could not be read: nothing to show but why.
        korvex::ui::ShowError(error);
        return 1;
    }
}
