#pragma once

#include <QWidget>

class QHeaderView;
class TFrameLogView;

// The content of the "文本显示" tab: the column header "HeaderControl1" over the frame log view
// "Memo1". The main window appends each tick's block to Memo1() and clears it there.
class TRxTextPanel : public QWidget {
    Q_OBJECT

public:
    explicit TRxTextPanel(QWidget* parent = nullptr);

    TFrameLogView* Memo1() const { return memo1_; }
    QHeaderView* HeaderControl1() const { return headerControl1_; }

private:
    QHeaderView* headerControl1_;
    TFrameLogView* memo1_;
};
