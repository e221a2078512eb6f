#pragma once

#include <QBasicTimer>
#include <QWidget>
#include <span>
#include <vector>

#include "rx_id_filter.h"
#include "rx_line.h"

class QHeaderView;
class QLabel;
class QLineEdit;
class QStackedWidget;
class TFrameLogView;
class TRxFindBar;
class TRxIdModel;
class TRxIdView;

// The content of the "文本显示" tab: the filter field "RxFilterEdit" with the count of shown
// lines and the bus figures, the find bar, and either the column header "HeaderControl1" (its
// Time column named after the time display) over the frame log view "Memo1" or the per-ID view
// "RxIdView". Every drained block goes into the log and
// the per-ID model, whatever is shown and whether or not the display is paused; the filter and the
// pause only change what is on screen.
class TRxTextPanel : public QWidget {
    Q_OBJECT

public:
    explicit TRxTextPanel(QWidget* parent = nullptr);

    TFrameLogView* Memo1() const { return memo1_; }
    QHeaderView* HeaderControl1() const { return headerControl1_; }
    QLineEdit* FilterEdit() const { return filterEdit_; }
    // "RxBusFigures" at the right of the filter row, above the log and the per-ID view alike:
    // frames per second and bus load, written by whoever measures them.
    QLabel* BusFigures() const { return busFigures_; }
    TRxFindBar* FindBar() const { return findBar_; }
    TRxIdView* IdView() const { return idView_; }
    TRxIdModel* IdModel() const { return idModel_; }

    // The switch "显示文本数据": off, the log and the per-ID view stand still while both go on
    // taking every frame; on again, they show what came meanwhile.
    void SetTextShown(bool shown);
    bool IsTextShown() const { return textShown_; }
    // The per-ID view in place of the log.
    void SetIdViewShown(bool shown);
    bool IsIdViewShown() const;
    // The Time column of the log, its copies and the per-ID view.
    void SetTimeDisplay(TRxTimeDisplay display);
    // Frames the program sends go into the log and the per-ID view, with the "Dir" column.
    void SetSentShown(bool shown);
    bool IsSentShown() const { return sentShown_; }

    // Applies the filter field's text; text that does not parse marks the field and keeps the
    // last valid filter (see TRxFilterTyping). True when it parsed.
    bool ApplyFilter();
    // "显示 N / M 行" under the filter: the shown rows of the log's lines.
    QString ShownCountText() const;

    // "清空": the log and the per-ID rows; Cleared tells whoever keeps frames of its own.
    void Clear();
    // "清除计数": the per-ID counts and periods start again.
    void ResetCounts();
    // The port was opened (true) or closed at nowUs: the per-ID view follows
    // (TRxIdModel::FollowPortState), after taking the frames that came before.
    void FollowPortState(bool open, int64_t nowUs);

    // One drained block of records, received and sent.
    void TakeBlock(std::span<const TRxLine> block);
    // Hands the lines taken since the last time to the per-ID model now rather than at its next
    // batch.
    void FeedIdModel();

signals:
    // "清空" emptied the log and the per-ID rows.
    void Cleared();
    // The log gave way to the per-ID view or back, also when a search brought the log back.
    void IdViewShownChanged(bool shown);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void ShowCount();
    void ShowTimeCaption();
    void ShowLogForSearch();

    QLineEdit* filterEdit_;
    TRxFilterTyping filterTyping_;
    QLabel* countLabel_;
    QLabel* busFigures_;
    TRxFindBar* findBar_ = nullptr;
    QStackedWidget* stack_;
    QWidget* logPage_;
    QHeaderView* headerControl1_;
    TFrameLogView* memo1_;
    TRxIdModel* idModel_;
    TRxIdView* idView_;
    TRxTimeDisplay timeDisplay_ = TRxTimeDisplay::kTimeOfDay;
    int64_t idFirstUs_ = 0;
    // Lines for the per-ID model, handed over ten times a second, the rate its view moves its
    // time columns at: each update re-sorts and repaints the view.
    std::vector<TRxLine> idPending_;
    QBasicTimer idFeedTimer_;
    bool textShown_ = true;
    bool sentShown_ = false;
};
