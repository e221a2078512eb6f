#include "application.h"
#include "mainfrm.h"

int main(int argc, char** argv) {
    korvex::ui::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KorvexDebug"));
    try {
        TMainForm form(QCoreApplication::applicationDirPath());
        form.FormCreate();
        form.show();
        return app.exec();
    } catch (const std::exception& error) {
        // The store or the stored port settings could not be read: nothing to show but why.
        korvex::ui::ShowError(error);
        return 1;
    }
}
