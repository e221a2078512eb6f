#pragma once

#include <QApplication>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace korvex::ui {

// The application object of both programs: an error that escapes an event handler is shown in
// a message box with its text, and the program goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    // Qt's own texts (the buttons of dialogs, the file dialog, the edit menus) in Chinese like
    // the programs' own, when Qt's Chinese translations are installed. Called once the command
    // line is answered: its help stays English like the options it describes.
    void TranslateToolkit();

    bool notify(QObject* receiver, QEvent* event) override;
};

// The message shown for an error that nothing else caught.
void ShowError(const std::exception& error);

namespace detail {

template <typename Handler, typename Args, std::size_t... I>
constexpr bool TakesLeading(std::index_sequence<I...>) {
    return std::is_invocable_v<const Handler&, std::tuple_element_t<I, Args>...>;
}

template <typename Handler, typename Args, std::size_t... I>
void CallWith(const Handler& handler, const Args& args, std::index_sequence<I...>) {
    handler(std::get<I>(args)...);
}

// Calls the handler with as many of the signal's leading arguments as it takes, the most first,
// as a direct connection would.
template <std::size_t N, typename Handler, typename Args>
void CallWithLeading(const Handler& handler, const Args& args) {
    if constexpr (TakesLeading<Handler, Args>(std::make_index_sequence<N>{})) {
        CallWith(handler, args, std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the handler takes no leading part of the signal's arguments");
        if constexpr (N > 0) CallWithLeading<N - 1>(handler, args);
    }
}

}  // namespace detail

// Connects a signal to a handler; the handler takes the signal's leading arguments, or none. An
// error the handler raises is shown by the error display right there, so it never unwinds
// through the toolkit's own event code. The handler may be a lambda that binds what it needs
// (the clicked item).
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, QObject* context,
                                       Handler handler) {
    return QObject::connect(sender, signal, context, [handler](const auto&... args) {
        try {
            const auto arguments = std::forward_as_tuple(args...);
            detail::CallWithLeading<sizeof...(args)>(handler, arguments);
        } catch (const std::exception& error) {
            ShowError(error);
        }
    });
}

// The same for a member handler.
template <typename Sender, typename Signal, typename Receiver, typename... HandlerArgs>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)(HandlerArgs...)) {
    return ConnectHandler(sender, signal, static_cast<QObject*>(receiver),
                          [receiver, handler](HandlerArgs... args) {
                              (receiver->*handler)(std::forward<HandlerArgs>(args)...);
                          });
}

}  // namespace korvex::ui
