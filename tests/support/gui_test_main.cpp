// GoogleTest inside the program's own application object on the offscreen platform: real
// widgets without a display, and errors escaping handlers reach the same error display as in
// the program.
#include <gtest/gtest.h>

#include "application.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns about every top-level window it shows; that says nothing here.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
    previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(QuietHandler);
    korvex::ui::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral(KORVEX_TEST_APP_NAME));
    app.TranslateToolkit();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
