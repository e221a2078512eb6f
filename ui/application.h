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

// Connects a signal to a handler without arguments; an error the handler raises is shown by the
// error display right there, so it never unwinds through the toolkit's own event code.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)()) {
    return QObject::connect(sender, signal, receiver, [receiver, handler] {
        try {
            (receiver->*handler)();
        } catch (const std::exception& error) {
            ShowError(error);
        }
    });
}

}  // namespace korvex::ui
