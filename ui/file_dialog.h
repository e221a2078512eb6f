#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace korvex::ui {

// Every file dialog of both programs goes through here, so that tests can see what would be
// asked and answer it without a modal loop.
struct FileRequest {
    QWidget* parent = nullptr;
    QString caption;
    QStringList filters;  // "name (*.ext)"; the first is chosen at the start
    bool save = false;    // a save dialog; else an open dialog for an existing file
};

struct FileChoice {
    QString path;
    int filter = 0;  // index into the request's filters
};

using FileHandler = std::function<std::optional<FileChoice>(const FileRequest&)>;

// Asks for a file (or hands the request to the installed handler); nullopt when cancelled.
// A save dialog adds the chosen filter's extension to a name typed without one.
std::optional<FileChoice> ChooseFile(const FileRequest& request);

// Replaces the real dialogs; an empty handler restores them. Returns the previous handler.
FileHandler SetFileHandler(FileHandler handler);

}  // namespace korvex::ui
