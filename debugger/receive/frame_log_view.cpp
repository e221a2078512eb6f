#include "frame_log_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimerEvent>
#include <algorithm>
#include <climits>

namespace {

// Appends arrive every 1 ms tick and a page of text costs a fraction of a millisecond to paint;
// a log scrolling faster than anyone reads needs no more than about 30 pictures a second.
constexpr int kRefreshMs = 33;
constexpr int kAutoScrollMs = 50;
constexpr int kTextMargin = 3;

int ClampToInt(qsizetype value) {
    return static_cast<int>(std::clamp<qsizetype>(value, 0, INT_MAX));
}

}  // namespace

TFrameLogView::TFrameLogView(QWidget* parent)
    : QAbstractScrollArea(parent), copyAction_(new QAction(QStringLiteral("复制"), this)) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    setFont(DefaultFont());
    UpdateFontMetrics();

    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, 0);
    bar->setSingleStep(1);
    connect(bar, &QScrollBar::valueChanged, this,
            [this](int value) { followEnd_ = value >= verticalScrollBar()->maximum(); });

    copyAction_->setEnabled(false);
    connect(copyAction_, &QAction::triggered, this, &TFrameLogView::Copy);
}

QFont TFrameLogView::DefaultFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(11);
    }
    return font;
}

void TFrameLogView::AppendBlock(std::span<const TRxLine> block) {
    if (block.empty()) return;
    log_.Append(block);
    SyncRows();
}

void TFrameLogView::AppendLog(TFrameLog&& lines) {
    if (lines.IsEmpty()) return;
    log_.Append(std::move(lines));
    SyncRows();
}

void TFrameLogView::SyncRows() {
    shown_.Sync(log_);
    if (!IsFrozen() && !refreshTimer_.isActive()) refreshTimer_.start(kRefreshMs, this);
}

void TFrameLogView::SetFilter(const TRxIdFilter& filter) {
    const TAnchors lines = AnchorLines();
    if (shown_.SetFilter(filter, log_)) {
        filterTimer_.stop();
        Reanchor(lines);
    } else if (shown_.IsRebuilding()) {
        filterTimer_.start(0, this);
    }
    emit Refreshed();
}

void TFrameLogView::StepFilter() {
    const TAnchors lines = AnchorLines();
    if (shown_.Step(log_)) Reanchor(lines);
    if (!shown_.IsRebuilding()) filterTimer_.stop();
    emit Refreshed();
}

TFrameLogView::TAnchors TFrameLogView::AnchorLines() const {
    const auto line = [this](qsizetype row) {
        return row >= 0 && row < shown_.Count() ? shown_.LineOfRow(row) : qsizetype{-1};
    };
    return {rows_ > 0 ? line(TopLine()) : -1, line(anchor_), line(current_)};
}

void TFrameLogView::Reanchor(const TAnchors& lines) {
    const bool follow = followEnd_;
    SyncScrollRange();
    const auto row = [this](qsizetype line) {
        return std::min(shown_.RowAtOrAfter(line), rows_ - 1);
    };
    if (rows_ == 0 || lines.Current < 0) {
        ClearSelection();
    } else {
        SetSelection(lines.Anchor < 0 ? -1 : row(lines.Anchor), row(lines.Current));
        if (anchor_ < 0) anchor_ = current_;
    }
    if (!follow && lines.Top >= 0) ScrollToLine(row(lines.Top));
    viewport()->update();
}

void TFrameLogView::SetFormat(const TRxLineFormat& format) {
    if (format == format_) return;
    format_ = format;
    viewport()->update();
    emit Refreshed();
}

void TFrameLogView::SetFrozen(bool frozen) {
    if (frozen == IsFrozen()) return;
    frozenLines_ = frozen ? log_.Count() : -1;
    UpdateNow();
}

TRxSearchHit TFrameLogView::Find(const TRxSearchQuery& query, bool backward) {
    const auto find = [&](qsizetype from) {
        return FindRxLine(log_, shown_, query, format_, from, backward);
    };
    TRxSearchHit hit = find(current_ < rows_ ? current_ : -1);
    // A frozen view has rows not on screen yet: look again among the rows that are.
    if (hit.Found() && hit.Row >= rows_) {
        hit = find(backward ? rows_ : -1);
        if (hit.Row >= rows_) hit.Row = -1;
        hit.Wrapped =
            hit.Found() && current_ >= 0 && (backward ? hit.Row >= current_ : hit.Row <= current_);
    }
    if (hit.Found()) {
        SyncScrollRange();
        SetSelection(hit.Row, hit.Row);
        EnsureVisible(hit.Row);
    }
    return hit;
}

void TFrameLogView::AddContextAction(QAction* action) {
    contextActions_.append(action);
    connect(action, &QObject::destroyed, this,
            [this, action] { contextActions_.removeAll(action); });
}

QList<QAction*> TFrameLogView::ContextActions() const {
    return QList<QAction*>{copyAction_} + contextActions_;
}

void TFrameLogView::Clear() {
    log_.Clear();
    shown_.Clear();
    if (IsFrozen()) frozenLines_ = 0;
    ClearSelection();
    dragging_ = false;
    autoScrollTimer_.stop();
    followEnd_ = true;
    UpdateNow();
}

void TFrameLogView::UpdateNow() {
    refreshTimer_.stop();
    SyncScrollRange();
    viewport()->update();
    emit Refreshed();
}

qsizetype TFrameLogView::LinesPerPage() const {
    return std::max(1, viewport()->height() / lineHeight_);
}

qsizetype TFrameLogView::TopLine() const { return verticalScrollBar()->value(); }

void TFrameLogView::ScrollToLine(qsizetype top) {
    SyncScrollRange();
    verticalScrollBar()->setValue(ClampToInt(top));
}

qsizetype TFrameLogView::SelectionFirst() const {
    return HasSelection() ? std::min(anchor_, current_) : 0;
}

qsizetype TFrameLogView::SelectionCount() const {
    return HasSelection() ? std::max(anchor_, current_) - std::min(anchor_, current_) + 1 : 0;
}

void TFrameLogView::SelectLines(qsizetype anchor, qsizetype current) {
    SyncScrollRange();
    if (rows_ == 0) return;
    const qsizetype last = rows_ - 1;
    SetSelection(std::clamp<qsizetype>(anchor, 0, last), std::clamp<qsizetype>(current, 0, last));
}

void TFrameLogView::SelectAll() { SelectLines(0, rows_ - 1); }

void TFrameLogView::ClearSelection() { SetSelection(-1, -1); }

void TFrameLogView::SetSelection(qsizetype anchor, qsizetype current) {
    anchor_ = anchor;
    current_ = current;
    copyAction_->setEnabled(anchor_ >= 0);
    viewport()->update();
}

QString TFrameLogView::SelectedText() const {
    return shown_.Text(log_, SelectionFirst(), SelectionCount(), format_);
}

void TFrameLogView::Copy() const {
    if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void TFrameLogView::SyncScrollRange() {
    const qsizetype page = LinesPerPage();
    const bool follow = followEnd_;
    QScrollBar* bar = verticalScrollBar();
    rows_ = IsFrozen() ? shown_.RowAtOrAfter(frozenLines_) : shown_.Count();
    bar->setPageStep(ClampToInt(page));
    // Shrinking the range may move the value and with it the follow state; growing never does.
    bar->setRange(0, ClampToInt(rows_ - page));
    if (follow) bar->setValue(bar->maximum());
}

void TFrameLogView::UpdateFontMetrics() {
    const QFontMetrics metrics(font());
    lineHeight_ = std::max(1, metrics.lineSpacing());
    ascent_ = metrics.ascent();
}

qsizetype TFrameLogView::LineAt(int y) const {
    // Floor division, so that a point just above the viewport is the line above the top one.
    const int row = y >= 0 ? y / lineHeight_ : -((-y + lineHeight_ - 1) / lineHeight_);
    return std::clamp<qsizetype>(TopLine() + row, 0, std::max<qsizetype>(0, rows_ - 1));
}

void TFrameLogView::MoveCurrent(qsizetype line, bool extend) {
    line = std::clamp<qsizetype>(line, 0, rows_ - 1);
    SetSelection(extend && anchor_ >= 0 ? anchor_ : line, line);
    EnsureVisible(line);
}

void TFrameLogView::EnsureVisible(qsizetype line) {
    const qsizetype top = TopLine();
    const qsizetype page = LinesPerPage();
    if (line < top) {
        ScrollToLine(line);
    } else if (line >= top + page) {
        ScrollToLine(line - page + 1);
    }
}

void TFrameLogView::DragTo(QPoint pos) {
    if (anchor_ < 0) return;  // cleared while the button was down
    dragPos_ = pos;
    const bool outside = pos.y() < 0 || pos.y() >= viewport()->height();
    if (outside && !autoScrollTimer_.isActive()) {
        autoScrollTimer_.start(kAutoScrollMs, this);
    } else if (!outside) {
        autoScrollTimer_.stop();
    }
    const qsizetype line = LineAt(pos.y());
    if (line != current_) SetSelection(anchor_, line);
}

void TFrameLogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QPalette& pal = palette();
    painter.fillRect(area, pal.brush(group, QPalette::Base));

    const qsizetype top = TopLine();
    const qsizetype first = top + area.top() / lineHeight_;
    const qsizetype last = std::min(rows_ - 1, top + area.bottom() / lineHeight_);
    const qsizetype selFirst = SelectionFirst();
    const qsizetype selEnd = selFirst + SelectionCount();
    const int width = viewport()->width();

    painter.setFont(font());
    for (qsizetype i = first; i <= last; ++i) {
        const int y = static_cast<int>(i - top) * lineHeight_;
        const bool selected = i >= selFirst && i < selEnd;
        if (selected)
            painter.fillRect(0, y, width, lineHeight_, pal.brush(group, QPalette::Highlight));
        painter.setPen(pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(kTextMargin, y + ascent_, shown_.RowText(log_, i, format_));
    }

    if (hasFocus() && current_ >= first && current_ <= last) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = QRect(0, static_cast<int>(current_ - top) * lineHeight_, width, lineHeight_);
        option.backgroundColor =
            pal.color(group, current_ >= selFirst && current_ < selEnd ? QPalette::Highlight
                                                                       : QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TFrameLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncScrollRange();
}

void TFrameLogView::scrollContentsBy(int, int) { viewport()->update(); }

void TFrameLogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }

    const qsizetype page = LinesPerPage();
    // Without a current line, the first step lands on the top line on screen.
    const qsizetype from = current_ >= 0 ? current_ : TopLine();
    const qsizetype step = current_ >= 0 ? 1 : 0;
    qsizetype target;
    switch (event->key()) {
        case Qt::Key_Up:
            target = from - step;
            break;
        case Qt::Key_Down:
            target = from + step;
            break;
        case Qt::Key_PageUp:
            target = from - step * page;
            break;
        case Qt::Key_PageDown:
            target = from + step * page;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = rows_ - 1;
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    if (rows_ > 0) {
        SyncScrollRange();
        MoveCurrent(target, event->modifiers().testFlag(Qt::ShiftModifier));
    }
    event->accept();
}

void TFrameLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || rows_ == 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The line the user sees under the pointer, even if appended lines are about to scroll it.
    const qsizetype line = LineAt(event->position().toPoint().y());
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier) && anchor_ >= 0;
    SetSelection(extend ? anchor_ : line, line);
    dragging_ = true;
}

void TFrameLogView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && event->buttons().testFlag(Qt::LeftButton)) {
        DragTo(event->position().toPoint());
    }
}

void TFrameLogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        autoScrollTimer_.stop();
    }
}

void TFrameLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addActions(ContextActions());
    menu.exec(event->globalPos());
}

void TFrameLogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TFrameLogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TFrameLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateFontMetrics();
        SyncScrollRange();
        viewport()->update();
    }
}

void TFrameLogView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == refreshTimer_.timerId()) {
        UpdateNow();
    } else if (event->timerId() == filterTimer_.timerId()) {
        StepFilter();
    } else if (event->timerId() == autoScrollTimer_.timerId()) {
        if (!dragging_) {
            autoScrollTimer_.stop();
            return;
        }
        // Faster the further the pointer is outside the viewport.
        const int y = dragPos_.y();
        const int beyond = y < 0 ? y : y - viewport()->height() + 1;
        const int lines = beyond / lineHeight_ + (beyond < 0 ? -1 : 1);
        ScrollToLine(TopLine() + lines);
        DragTo(dragPos_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
