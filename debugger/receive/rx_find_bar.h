#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class TFrameLogView;

// The find bar over the log: "RxFindEdit" takes an ID, a byte pattern or text (TRxSearchQuery);
// Enter or "下一个" finds the next row, Shift+Enter or "上一个" the previous one, Escape closes
// the bar. What came of the search, nothing found or a wrap past the end, is said in the bar's
// "RxFindStatus", never in a message box.
class TRxFindBar : public QWidget {
    Q_OBJECT

public:
    TRxFindBar(TFrameLogView* log, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return edit_; }
    QString Status() const;

    // Shows the bar with its text selected for typing over.
    void Open();
    // Finds the next (previous) row; an empty bar opens instead.
    void FindNext();
    void FindPrevious();

signals:
    // A search is about to run: whoever shows the log brings it to the front.
    void Searching();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Find(bool backward);
    void Say(const QString& text, bool warn);

    TFrameLogView* log_;
    QLineEdit* edit_;
    QLabel* status_;
};
