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

// Connects a signal to a handler that takes no arguments of the signal; an error the handler
// raises is shown by the error display right there, so it never unwinds through the toolkit's
// own event code. The handler may be a lambda that binds what it needs (the clicked item).
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, QObject* context,
                                       Handler handler) {
    return QObject::connect(sender, signal, context, [handler] {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowError(error);
        }
    });
}

// The same for a member handler without arguments.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)()) {
    return ConnectHandler(sender, signal, static_cast<QObject*>(receiver),
                          [receiver, handler] { (receiver->*handler)(); });
}

}  // namespace korvex::ui
