/*
 * Entry point. Options are parsed and answered under a temporary core application, which is
 * destroyed before the GUI application, its toolkit translation and the main form are created and
 * the event loop runs.
 */
#include <QCoreApplication>

#include "application.h"
#include "command_line.h"
#include "mainfrm.h"
#include "serial_port.h"

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("KorvexConfigPrj"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVEX_PROGRAM_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVEX_DESKTOP_ID));

    {
        // The options are answered before a window system is needed: --help works over ssh.
        const QCoreApplication commandLineApp(argc, argv);
        korvex::ui::TCommandLine commandLine(
            QStringLiteral("Configurator of the Korvex USB-CAN adapter."));
        // When Parse or Answer returns a status, main returns it at once, so no window is opened.
        if (const auto status = commandLine.Parse(QCoreApplication::arguments())) return *status;
        const QString portLinks = QString::fromStdString(korvex::os::PortLinkDirectory());
        if (const auto status = commandLine.Answer(
                {QStringLiteral("store: none"),
                 QStringLiteral("settings: ") + korvex::config::TMainForm::SettingsFile(),
                 QStringLiteral("port links: ") + portLinks}))
            return *status;
    }

    korvex::ui::TApplication app(argc, argv);
    app.TranslateToolkit();
    korvex::config::TMainForm form;
    form.show();
    return app.exec();
}
