#include "live_text.h"

#include <QLabel>
#include <algorithm>

namespace korvex::ui {

void SetLiveText(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    // Fixed in both directions, a widget's new size hint reaches no layout.
    label->setText(text);
    const QSize need = label->sizeHint();
    const bool fixed = label->minimumSize() == label->maximumSize();
    const int width = fixed ? std::max(need.width(), label->maximumWidth()) : need.width();
    if (!fixed || width != label->maximumWidth() || need.height() != label->maximumHeight())
        label->setFixedSize(width, need.height());
}

}  // namespace korvex::ui
