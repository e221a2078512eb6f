#include "live_text.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Counts the layout requests a widget gets.
class TLayoutRequests : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++Count;
        return false;
    }
};

// A counter beside a stretching field, as in the receive panel: new figures of the same or a
// shorter width lay nothing out; a longer text gets its room.
TEST(LiveTextTest, NewFiguresLayOutNothingUntilTheTextNeedsMoreRoom) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* label = new QLabel(&window);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(field, 1);
    row->addWidget(label);
    window.resize(600, 40);
    window.show();
    korvex::ui::SetLiveText(label, QStringLiteral("显示 100 / 100 行"));
    QCoreApplication::processEvents();
    const int width = label->width();
    EXPECT_GE(width, label->fontMetrics().horizontalAdvance(label->text()));

    TLayoutRequests requests;
    window.installEventFilter(&requests);
    for (const char* text : {"显示 101 / 101 行", "显示 202 / 202 行", "显示 9 / 9 行"}) {
        korvex::ui::SetLiveText(label, QString::fromUtf8(text));
        QCoreApplication::processEvents();
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
    }
    EXPECT_EQ(requests.Count, 0);
    EXPECT_EQ(label->width(), width) << "a shorter text keeps the room, so nothing jumps";

    korvex::ui::SetLiveText(label, QStringLiteral("显示 1000000 / 1000000 行（已暂停）"));
    QCoreApplication::processEvents();
    EXPECT_GT(label->width(), width);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_EQ(field->width() + label->width() + row->spacing() + row->contentsMargins().left() +
                  row->contentsMargins().right(),
              window.width());
}

}  // namespace
