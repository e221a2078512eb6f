#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <optional>

namespace korvex::ui {

// The command line of both programs: --help, --version and the program's own options, no
// arguments beyond them. Add the program's options to Parser() before Parse.
class TCommandLine {
public:
    explicit TCommandLine(const QString& description);

    QCommandLineParser& Parser() { return parser_; }

    // The exit status when the program ends here: a bad option or argument is named on
    // standard error with a pointer to --help (status 2).
    std::optional<int> Parse(const QStringList& arguments);
    // After Parse: --help or --version, answered on standard output with the locations the
    // program uses, one per line (status 0); nothing when neither was asked for.
    std::optional<int> Answer(const QStringList& locations);

private:
    QCommandLineParser parser_;
    QCommandLineOption help_;
    QCommandLineOption version_;
};

}  // namespace korvex::ui
