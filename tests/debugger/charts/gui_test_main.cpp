// GoogleTest inside the debugger's own application object on the offscreen platform, so errors
// escaping handlers reach the same error display as in the program.
#include <gtest/gtest.h>

#include "application.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    korvex::ui::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KorvexDebug"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
