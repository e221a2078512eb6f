#include "application.h"
#include "command_line.h"
#include "mainfrm.h"
#include "serial_port.h"

int main(int argc, char** argv) {
    korvex::ui::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KorvexConfigPrj"));
    app.setApplicationVersion(QStringLiteral(KORVEX_PROGRAM_VERSION));
    app.setDesktopFileName(QStringLiteral(KORVEX_DESKTOP_ID));

    korvex::ui::TCommandLine commandLine(
        QStringLiteral("Configurator of the Korvex USB-CAN adapter."));
    if (const auto status = commandLine.Parse(app.arguments())) return *status;
    const QString portLinks = QString::fromStdString(korvex::os::PortLinkDirectory());
    if (const auto status =
            commandLine.Answer({QStringLiteral("store: none, nothing is kept between runs"),
                                QStringLiteral("port links: ") + portLinks}))
        return *status;
    app.TranslateToolkit();

    korvex::config::TMainForm form;
    form.show();
    return app.exec();
}
