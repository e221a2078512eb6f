#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QList>
#include <QPoint>
#include <span>

#include "frame_log.h"
#include "rx_search.h"
#include "rx_shown_lines.h"

class QAction;

// The received-frame text area: a read-only view over a TFrameLog that formats only the lines
// on screen, so it stays fast with millions of lines. Fixed line height, monospace font. While
// the user is at the bottom it follows new lines; scrolled up, it stays put. Whole lines are
// selected with the mouse (click, shift+click, drag) or the keyboard (arrows, Page Up/Down,
// Home/End, Ctrl+A) and copied as text (Ctrl+C, context menu).
//
// The view shows rows: the lines an ID filter lets through (all of them by default), in the
// chosen line format. The log keeps every line whatever is shown. A frozen view keeps showing the
// rows it had while lines go on arriving in the log; thawed, it shows them. Row numbers below
// (selection, top, current) count rows, which are the log's lines while the filter shows all.
class TFrameLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TFrameLogView(QWidget* parent = nullptr);

    // Courier New at 11 px, or the system's fixed font at that size where Courier New is missing.
    static QFont DefaultFont();

    const TFrameLog& Log() const { return log_; }
    const TRxShownLines& Shown() const { return shown_; }
    // Rows on screen: the shown rows, or while frozen those of the lines the log had then.
    qsizetype RowCount() const { return rows_; }

    // A new filter keeps the current line, or the nearest shown after it, at hand; over a long
    // log the rows change when the new index is built, a step at a time between events.
    void SetFilter(const TRxIdFilter& filter);
    bool IsFiltering() const { return shown_.IsRebuilding(); }
    void SetFormat(const TRxLineFormat& format);
    const TRxLineFormat& Format() const { return format_; }
    void SetFrozen(bool frozen);
    bool IsFrozen() const { return frozenLines_ >= 0; }

    // Looks for the query from the current row on (backward: before it), selects the row found
    // and scrolls it into view.
    TRxSearchHit Find(const TRxSearchQuery& query, bool backward);

    // One tick's lines. Scroll range and picture follow within 33 ms, merged over appends.
    void AppendBlock(std::span<const TRxLine> block);
    // Every line of lines at the end, as one block.
    void AppendLog(TFrameLog&& lines);
    // Drops every line and gives their memory back to the system.
    void Clear();
    // Brings scroll range, position and picture up to date now instead of at the next refresh.
    void UpdateNow();

    int LineHeight() const { return lineHeight_; }
    // Whole lines that fit into the viewport (at least 1).
    qsizetype LinesPerPage() const;
    qsizetype TopLine() const;
    bool IsFollowingEnd() const { return followEnd_; }
    void ScrollToLine(qsizetype top);

    // The selection is the lines between the anchor and the current line, both included.
    bool HasSelection() const { return anchor_ >= 0; }
    qsizetype SelectionFirst() const;
    qsizetype SelectionCount() const;
    qsizetype CurrentLine() const { return current_; }
    void SelectLines(qsizetype anchor, qsizetype current);
    void SelectAll();
    void ClearSelection();
    QString SelectedText() const;
    // Puts the selected lines on the clipboard; without a selection the clipboard is left alone.
    void Copy() const;

    // "复制" of the context menu; enabled while lines are selected.
    QAction* CopyAction() const { return copyAction_; }
    // Further context menu entries, shown after "复制".
    void AddContextAction(QAction* action);
    QList<QAction*> ContextActions() const;

signals:
    // Rows, filter or format changed on screen (at most about 30 times a second).
    void Refreshed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void SetSelection(qsizetype anchor, qsizetype current);
    void SyncScrollRange();
    void UpdateFontMetrics();
    // The line under a viewport y coordinate, clipped to the stored lines.
    qsizetype LineAt(int y) const;
    void MoveCurrent(qsizetype line, bool extend);
    void EnsureVisible(qsizetype line);
    void DragTo(QPoint pos);
    // Brings the rows up to the log: index the new lines unless frozen.
    void SyncRows();
    // The filter's new rows took over: the lines that were top, anchor and current keep their
    // place as far as they are still shown.
    struct TAnchors {
        qsizetype Top = -1, Anchor = -1, Current = -1;
    };
    TAnchors AnchorLines() const;
    void Reanchor(const TAnchors& lines);
    void StepFilter();

    TFrameLog log_;
    TRxShownLines shown_;
    TRxLineFormat format_;
    qsizetype rows_ = 0;
    qsizetype frozenLines_ = -1;  // lines of the log when frozen, -1 while live
    QBasicTimer filterTimer_;
    int lineHeight_ = 1;
    int ascent_ = 0;
    bool followEnd_ = true;

    qsizetype anchor_ = -1;
    qsizetype current_ = -1;

    bool dragging_ = false;
    QPoint dragPos_;
    QBasicTimer autoScrollTimer_;
    QBasicTimer refreshTimer_;

    QAction* copyAction_;
    QList<QAction*> contextActions_;
};
