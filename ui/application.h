#pragma once

#include <QApplication>

namespace korvex::ui {

// The application object of both programs: an error that escapes an event handler is shown in
// a message box with its text, and the program goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The message shown for an error that nothing else caught.
void ShowError(const std::exception& error);

}  // namespace korvex::ui
