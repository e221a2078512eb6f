#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace korvex::ui {

// The save-file dialog of the program, behind a seam like the message boxes so that tests can
// answer it without a modal loop.
struct SaveRequest {
    QWidget* parent = nullptr;
    QString title;
    QString filter;  // Qt form: "文本文档(.txt) (*.txt)"
};

// Returns the chosen file name, empty when the user cancelled.
using SaveHandler = std::function<QString(const SaveRequest&)>;

// Asks before overwriting an existing file; resizable.
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter);

// Replaces the real dialog; an empty handler restores it. Returns the previous handler.
SaveHandler SetSaveHandler(SaveHandler handler);

}  // namespace korvex::ui
