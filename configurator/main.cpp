#include "application.h"
#include "mainfrm.h"

int main(int argc, char** argv) {
    korvex::ui::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KorvexConfigPrj"));
    TMainForm form;
    form.show();
    return app.exec();
}
