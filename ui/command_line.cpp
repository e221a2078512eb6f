#include "command_line.h"

#include <QCoreApplication>
#include <cstdio>

namespace korvex::ui {
namespace {

constexpr int kUsageError = 2;

void Print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

TCommandLine::TCommandLine(const QString& description)
    : help_(parser_.addHelpOption()), version_(parser_.addVersionOption()) {
    parser_.setApplicationDescription(description);
    // The options are read before the window system starts, so the window system's own options
    // (-platform, -style, ...) are still on the line: let them through for it to take.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "style", "stylesheet",
          "session", "display", "geometry", "qwindowgeometry", "qwindowicon", "qwindowtitle"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser_.addOption(option);
    }
    QCommandLineOption reverse(QStringLiteral("reverse"));
    reverse.setFlags(QCommandLineOption::HiddenFromHelp);
    parser_.addOption(reverse);
}

std::optional<int> TCommandLine::Parse(const QStringList& arguments) {
    const QString name = QCoreApplication::applicationName();
    QString error;
    if (!parser_.parse(arguments)) {
        error = parser_.errorText();
    } else if (!parser_.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser_.positionalArguments()[0]);
    }
    if (error.isEmpty()) return std::nullopt;
    Print(stderr,
          QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(name, error));
    return kUsageError;
}

std::optional<int> TCommandLine::Answer(const QStringList& locations) {
    QString text;
    if (parser_.isSet(help_)) {
        text = parser_.helpText() + QLatin1Char('\n');
    } else if (parser_.isSet(version_)) {
        text = QCoreApplication::applicationName() + QLatin1Char(' ') +
               QCoreApplication::applicationVersion() + QLatin1Char('\n');
    } else {
        return std::nullopt;
    }
    Print(stdout, text + locations.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return 0;
}

}  // namespace korvex::ui
