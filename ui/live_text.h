#pragma once

#include <QString>

class QLabel;

namespace korvex::ui {

// Sets the text of a label that changes many times a second (counts, figures). A QLabel asks its
// layout for room at every new text, and that lays out and repaints the window around it; here the
// label keeps a fixed size that only grows with its texts, so a new figure repaints the label
// alone.
void SetLiveText(QLabel* label, const QString& text);

}  // namespace korvex::ui
