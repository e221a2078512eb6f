#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QList>
#include <QPoint>
#include <span>

#include "frame_log.h"

class QAction;

// The received-frame text area: a read-only view over a TFrameLog that formats only the lines
// on screen, so it stays fast with millions of lines. Fixed line height, monospace font. While
// the user is at the bottom it follows new lines; scrolled up, it stays put. Whole lines are
// selected with the mouse (click, shift+click, drag) or the keyboard (arrows, Page Up/Down,
// Home/End, Ctrl+A) and copied as text (Ctrl+C, context menu).
class TFrameLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TFrameLogView(QWidget* parent = nullptr);

    // Courier New at 11 px, or the system's fixed font at that size where Courier New is missing.
    static QFont DefaultFont();

    const TFrameLog& Log() const { return log_; }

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

    TFrameLog log_;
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
