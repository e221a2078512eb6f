/*
 * Starts the debugger in two steps. First a core application that lives only inside the braces
 * parses the command line and picks the store file. It may end the program early with the parser's
 * status, for example for --help, or with Answer's status, which gets the chosen store path and
 * the port link folder as lines to report. Then the GUI application is built, the store folder is
 * prepared, and the main window is constructed, loaded and run. An exception thrown while the
 * window is built is shown and ends the program with status 1.
 */
#include <QCoreApplication>
#include <optional>

#include "application.h"
#include "command_line.h"
#include "mainfrm.h"
#include "serial_port.h"
#include "store_location.h"

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("KorvexDebug"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVEX_PROGRAM_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVEX_DESKTOP_ID));

    // Filled inside the braces but read after them, so it cannot be a plain local of that block.
    std::optional<TStoreChoice> store;
    {
        // The options are answered before a window system is needed: --help works over ssh.
        const QCoreApplication commandLineApp(argc, argv);
        korvex::ui::TCommandLine commandLine(
            QStringLiteral("CAN bus debugger for the Korvex USB-CAN adapter."));
        const QCommandLineOption storeOption(
            QStringLiteral("store"),
            QStringLiteral("Keep the settings in this store file, or in data.mdb in this folder."),
            QStringLiteral("PATH"));
        commandLine.Parser().addOption(storeOption);
        if (const auto status = commandLine.Parse(QCoreApplication::arguments())) return *status;
        store = ChooseStoreFile(StoreFacts(commandLine.Parser().value(storeOption),
                                           QCoreApplication::applicationDirPath()));
        const QString portLinks = QString::fromStdString(korvex::os::PortLinkDirectory());
        if (const auto status = commandLine.Answer({QStringLiteral("store: ") + store->file.Path(),
                                                    QStringLiteral("port links: ") + portLinks}))
            return *status;
    }

    // Only one application object may exist at a time, so this is created only after the
    // command-line application has been destroyed at the closing brace.
    korvex::ui::TApplication app(argc, argv);
    app.TranslateToolkit();
    PrepareStoreFolder(*store);
    try {
        // The block above either returns or sets store, so dereferencing it here always finds a
        // value.
        korvex::debugger::TMainForm form(store->file);
        form.FormCreate();
        form.show();
        return app.exec();
    } catch (const std::exception& error) {
        // The store or the stored port settings could not be read: nothing to show but why.
        korvex::ui::ShowError(error);
        return 1;
    }
}
