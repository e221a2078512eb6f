#pragma once

#include <QWidget>
#include <span>

#include "rx_line.h"

class QHeaderView;
class TFrameLogView;

// The content of the "文本显示" tab: the column header "HeaderControl1" over the frame log view
// "Memo1", which takes each drained block of received records while the text display is on.
class TRxTextPanel : public QWidget {
    Q_OBJECT

public:
    explicit TRxTextPanel(QWidget* parent = nullptr);

    TFrameLogView* Memo1() const { return memo1_; }
    QHeaderView* HeaderControl1() const { return headerControl1_; }

    // The switch "显示文本数据": while it is off, blocks go by without a line.
    void SetTextShown(bool shown) { textShown_ = shown; }
    // One drained block of received records.
    void TakeBlock(std::span<const TRxLine> block);

private:
    QHeaderView* headerControl1_;
    TFrameLogView* memo1_;
    bool textShown_ = true;
};
