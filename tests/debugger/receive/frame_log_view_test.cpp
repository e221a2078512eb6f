#include "frame_log_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <vector>

#include "rx_text_panel.h"
#include "test_lines.h"

namespace {

constexpr int kPage = 10;  // the fixture sizes the view to show exactly this many lines

class FrameLogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_ = panel_.findChild<TFrameLogView*>(QStringLiteral("Memo1"));
        ASSERT_NE(view_, nullptr);
        panel_.resize(640, 300);
        panel_.show();
        const int chrome = panel_.height() - view_->viewport()->height();
        panel_.resize(640, chrome + kPage * view_->LineHeight() + view_->LineHeight() / 2);
        ASSERT_EQ(view_->LinesPerPage(), kPage);
    }

    // Appends lines numbered on from the log's end, in tick-sized blocks.
    void Append(uint32_t count, uint32_t blockSize = 5) {
        uint32_t next = static_cast<uint32_t>(view_->Log().Count());
        for (uint32_t done = 0; done < count; done += blockSize) {
            const std::vector<TRxLine> block =
                NumberedLines(next, std::min(blockSize, count - done));
            view_->AppendBlock(block);
            next += static_cast<uint32_t>(block.size());
        }
        view_->UpdateNow();
    }

    qsizetype LastTop() const { return view_->Log().Count() - kPage; }

    void Mouse(QEvent::Type type, int row, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF pos(20, row * view_->LineHeight() + view_->LineHeight() / 2);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, view_->viewport()->mapToGlobal(pos), button, buttons,
                          modifiers);
        QApplication::sendEvent(view_->viewport(), &event);
    }

    void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, row, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseButtonRelease, row, Qt::NoButton, modifiers);
    }

    void ExpectSelection(qsizetype first, qsizetype count) const {
        EXPECT_EQ(view_->SelectionFirst(), first);
        EXPECT_EQ(view_->SelectionCount(), count);
    }

    TRxTextPanel panel_;
    TFrameLogView* view_ = nullptr;
};

struct Section {
    const char* caption;
    int width;
};

TEST_F(FrameLogViewTest, HeaderHasTheColumnsAboveTheView) {
    auto* header = panel_.findChild<QHeaderView*>(QStringLiteral("HeaderControl1"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header, panel_.HeaderControl1());
    EXPECT_EQ(view_, panel_.Memo1());

    const Section sections[] = {{"ID", 74},  {"Da0", 35},
                                {"Da1", 35}, {"Da2", 35},
                                {"Da3", 35}, {"Da4", 35},
                                {"Da5", 35}, {"Da6", 35},
                                {"Da7", 35}, {"Len", 35},
                                {"Fmt", 50}, {"Typ", 60},
                                {"Dir", 20}, {"时间 (时:分:秒)", 100}};
    constexpr int kDir = 12;
    constexpr int kTime = 13;
    ASSERT_EQ(header->count(), static_cast<int>(std::size(sections)));
    for (int i = 0; i < header->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(header->model()->headerData(i, Qt::Horizontal).toString(),
                  QString::fromUtf8(sections[i].caption));
        if (i == kTime) {
            // The last column: as wide as its caption where that is wider.
            EXPECT_GE(header->sectionSize(i), sections[i].width);
        } else if (i != kDir) {
            EXPECT_EQ(header->sectionSize(i), sections[i].width);
        }
    }
    // The direction column shows only with the sent frames.
    EXPECT_TRUE(header->isSectionHidden(kDir));
    panel_.SetSentShown(true);
    EXPECT_FALSE(header->isSectionHidden(kDir));
    EXPECT_EQ(header->sectionSize(kDir), sections[kDir].width);
    panel_.SetSentShown(false);
    EXPECT_FALSE(header->sectionsClickable());
    // One row of captions, not stretched by the layout.
    EXPECT_EQ(header->height(), header->sizeHint().height());
    EXPECT_LE(header->geometry().bottom(), view_->geometry().top());
}

// The Time column's caption names the time display in force, and the column is wide enough for
// it.
TEST_F(FrameLogViewTest, TimeHeaderNamesTheTimeDisplay) {
    constexpr int kTime = 13;
    const struct {
        TRxTimeDisplay display;
        const char16_t* caption;
    } cases[] = {
        {TRxTimeDisplay::kMilliseconds, u"时间 (毫秒)"},
        {TRxTimeDisplay::kMicroseconds, u"时间 (微秒)"},
        {TRxTimeDisplay::kSincePrevious, u"时间 (距上一行)"},
        {TRxTimeDisplay::kSinceFirst, u"时间 (距第一行)"},
        {TRxTimeDisplay::kTimeOfDay, u"时间 (时:分:秒)"},
    };
    static_assert(std::size(cases) == kRxTimeDisplayCount);
    QHeaderView* header = panel_.HeaderControl1();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.display));
        panel_.SetTimeDisplay(c.display);
        const QString caption = header->model()->headerData(kTime, Qt::Horizontal).toString();
        EXPECT_EQ(caption, QString::fromUtf16(c.caption));
        EXPECT_GT(header->sectionSize(kTime), header->fontMetrics().horizontalAdvance(caption));
    }
}

TEST_F(FrameLogViewTest, UsesAMonospaceFontOf11Pixels) {
    EXPECT_EQ(view_->font().pixelSize(), 11);
    EXPECT_TRUE(QFontInfo(view_->font()).fixedPitch());
}

TEST_F(FrameLogViewTest, AppendingKeepsTheViewAtTheEnd) {
    Append(3);
    EXPECT_EQ(view_->TopLine(), 0);
    Append(200);
    EXPECT_EQ(view_->TopLine(), LastTop());
    EXPECT_TRUE(view_->IsFollowingEnd());
}

TEST_F(FrameLogViewTest, AppendedLinesShowWithoutAnExplicitUpdate) {
    const std::vector<TRxLine> block = NumberedLines(0, 50);
    view_->AppendBlock(block);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view_->TopLine() == 50 - kPage; }, 5000));
}

TEST_F(FrameLogViewTest, ScrolledUpStaysPutAndFollowsAgainAtTheBottom) {
    Append(200);
    view_->verticalScrollBar()->setValue(50);
    EXPECT_FALSE(view_->IsFollowingEnd());
    Append(100);
    EXPECT_EQ(view_->TopLine(), 50);

    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
    EXPECT_TRUE(view_->IsFollowingEnd());
    Append(20);
    EXPECT_EQ(view_->TopLine(), LastTop());
}

TEST_F(FrameLogViewTest, ClickAndShiftClickSelectFromTheScrolledPosition) {
    Append(200);
    view_->ScrollToLine(40);
    Click(2);
    EXPECT_EQ(view_->CurrentLine(), 42);
    ExpectSelection(42, 1);

    Click(5, Qt::ShiftModifier);
    ExpectSelection(42, 4);
    Click(0, Qt::ShiftModifier);
    ExpectSelection(40, 3);

    view_->Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), NumberedText(40, 3));
}

TEST_F(FrameLogViewTest, ClickHitsTheLineOnScreenWhileAppendsArePending) {
    Append(200);
    const std::vector<TRxLine> pending = NumberedLines(200, 50);
    view_->AppendBlock(pending);  // not yet scrolled to
    Click(2);
    EXPECT_EQ(view_->CurrentLine(), 200 - kPage + 2);
}

TEST_F(FrameLogViewTest, ShiftClickWithoutSelectionSelectsOneLine) {
    Append(20);
    view_->ScrollToLine(0);
    Click(4, Qt::ShiftModifier);
    ExpectSelection(4, 1);
}

TEST_F(FrameLogViewTest, DragSelectsTheLinesPassed) {
    Append(50);
    view_->ScrollToLine(0);
    Mouse(QEvent::MouseButtonPress, 6, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 8, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 3, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, 3, Qt::NoButton);
    ExpectSelection(3, 4);
    EXPECT_EQ(view_->CurrentLine(), 3);

    // Moving with the button up no longer changes the selection.
    Mouse(QEvent::MouseMove, 9, Qt::NoButton);
    ExpectSelection(3, 4);
}

TEST_F(FrameLogViewTest, ClickBelowTheLastLineSelectsTheLastLine) {
    Append(3);
    Click(8);
    ExpectSelection(2, 1);
}

TEST_F(FrameLogViewTest, ClickOnAnEmptyLogSelectsNothing) {
    Click(1);
    EXPECT_FALSE(view_->HasSelection());
}

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct KeyCase {
    const char* name;
    int clickRow;  // -1: no click first
    std::vector<Key> keys;
    qsizetype first;
    qsizetype count;
    qsizetype current;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class FrameLogViewKeys : public FrameLogViewTest, public ::testing::WithParamInterface<KeyCase> {};

// 200 lines, top line 0, ten lines a page.
TEST_P(FrameLogViewKeys, MoveAndSelect) {
    const KeyCase& c = GetParam();
    Append(200);
    view_->ScrollToLine(0);
    if (c.clickRow >= 0) Click(c.clickRow);
    for (const Key& key : c.keys) QTest::keyClick(view_, key.key, key.modifiers);

    ExpectSelection(c.first, c.count);
    EXPECT_EQ(view_->CurrentLine(), c.current);
    // The current line is scrolled into view.
    EXPECT_LE(view_->TopLine(), c.current);
    EXPECT_LT(c.current, view_->TopLine() + kPage);
}

const Key kDown{Qt::Key_Down};
const Key kUp{Qt::Key_Up};
const Key kShiftDown{Qt::Key_Down, Qt::ShiftModifier};
const Key kShiftUp{Qt::Key_Up, Qt::ShiftModifier};

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLogViewKeys,
    ::testing::Values(
        KeyCase{"FirstArrowLandsOnTheTopLine", -1, {kDown}, 0, 1, 0},
        KeyCase{"ArrowsMoveASingleSelection", 1, {kDown, kDown, kDown, kUp}, 3, 1, 3},
        KeyCase{"ShiftDownExtends", 1, {kShiftDown, kShiftDown}, 1, 3, 3},
        KeyCase{"ShiftUpExtendsBackwards", 5, {kShiftUp, kShiftUp}, 3, 3, 3},
        KeyCase{"UpStopsAtTheFirstLine", 0, {kUp}, 0, 1, 0},
        KeyCase{"DownScrollsPastThePage", 8, {kDown, kDown, kDown}, 11, 1, 11},
        KeyCase{"PageDownMovesOnePage", 0, {{Qt::Key_PageDown}, {Qt::Key_PageDown}}, 20, 1, 20},
        KeyCase{"ShiftPageDownExtends", 2, {{Qt::Key_PageDown, Qt::ShiftModifier}}, 2, 11, 12},
        KeyCase{"PageUpStopsAtZero", 3, {{Qt::Key_PageUp}}, 0, 1, 0},
        KeyCase{"EndGoesToTheLastLine", -1, {{Qt::Key_End}}, 199, 1, 199},
        KeyCase{"HomeAfterEnd", -1, {{Qt::Key_End}, {Qt::Key_Home}}, 0, 1, 0},
        KeyCase{"ShiftHomeSelectsToTheStart", 4, {{Qt::Key_Home, Qt::ShiftModifier}}, 0, 5, 0},
        KeyCase{"ShiftEndSelectsToTheEnd", 4, {{Qt::Key_End, Qt::ShiftModifier}}, 4, 196, 199}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(FrameLogViewTest, CtrlAThenCtrlCCopiesEveryLine) {
    Append(30);
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    ExpectSelection(0, 30);
    QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), NumberedText(0, 30));
}

TEST_F(FrameLogViewTest, CopyWithoutSelectionLeavesTheClipboard) {
    Append(30);
    QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
    QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
}

TEST_F(FrameLogViewTest, ContextCopyActionFollowsTheSelection) {
    QAction* copy = view_->CopyAction();
    EXPECT_EQ(copy->text(), QStringLiteral("复制"));
    EXPECT_FALSE(copy->isEnabled());

    Append(30);
    view_->ScrollToLine(0);
    Click(7);
    Click(8, Qt::ShiftModifier);
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), NumberedText(7, 2));

    view_->ClearSelection();
    EXPECT_FALSE(copy->isEnabled());
}

TEST_F(FrameLogViewTest, ContextMenuOffersAddedActionsWhileTheyLive) {
    auto* first = new QAction(QStringLiteral("one"));
    auto* second = new QAction(QStringLiteral("two"));
    view_->AddContextAction(first);
    view_->AddContextAction(second);
    EXPECT_EQ(view_->ContextActions(), QList<QAction*>({view_->CopyAction(), first, second}));
    delete first;
    EXPECT_EQ(view_->ContextActions(), QList<QAction*>({view_->CopyAction(), second}));
    delete second;
}

TEST_F(FrameLogViewTest, ClearDropsLinesSelectionAndScrollPosition) {
    Append(200);
    view_->verticalScrollBar()->setValue(30);
    Click(1);
    Click(3, Qt::ShiftModifier);

    view_->Clear();
    EXPECT_EQ(view_->Log().Count(), 0);
    EXPECT_FALSE(view_->HasSelection());
    EXPECT_FALSE(view_->CopyAction()->isEnabled());
    EXPECT_EQ(view_->TopLine(), 0);

    // A user scrolled up before clearing sees the new lines come in at the end again.
    Append(100);
    EXPECT_EQ(view_->TopLine(), LastTop());
}

TEST_F(FrameLogViewTest, LinesAppendedAfterCtrlAAreNotSelected) {
    Append(10);
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    Append(5);
    ExpectSelection(0, 10);
}

class FrameLogViewPaint : public FrameLogViewTest {
protected:
    QImage Picture() { return view_->viewport()->grab().toImage(); }
    QColor At(const QImage& picture, int x, int row) const {
        return picture.pixelColor(x, row * view_->LineHeight() + view_->LineHeight() / 2);
    }
    bool RowIsBlank(const QImage& picture, int row) const {
        const QColor base = view_->palette().color(QPalette::Active, QPalette::Base);
        for (int y = row * view_->LineHeight(); y < (row + 1) * view_->LineHeight(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixelColor(x, y) != base) return false;
            }
        }
        return true;
    }
};

TEST_F(FrameLogViewPaint, SelectionIsDrawnOnItsScreenRow) {
    Append(100);
    view_->ScrollToLine(30);
    Click(2);
    view_->clearFocus();  // no focus frame over the row
    const QImage picture = Picture();
    const int right = picture.width() - 2;
    const QPalette& pal = view_->palette();
    EXPECT_EQ(At(picture, right, 2), pal.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(At(picture, right, 1), pal.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(At(picture, right, 3), pal.color(QPalette::Active, QPalette::Base));
}

TEST_F(FrameLogViewPaint, DrawsTextOnlyOnRowsWithLines) {
    Append(3);
    const QImage picture = Picture();
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(RowIsBlank(picture, row)) << row;
    for (int row = 3; row < kPage; ++row) EXPECT_TRUE(RowIsBlank(picture, row)) << row;
}

}  // namespace
