/*
 * Builds the receive tab's widgets and sends each block of drained lines to two consumers: the
 * frame log view, which takes the block at once, and the per-ID model, which takes the same lines
 * in batches through a 100 ms QBasicTimer. A stacked widget switches between the log page (a
 * caption-only header over the log) and the per-ID view. The filter field is parsed through
 * TRxFilterTyping, and the resulting filter goes to both views. The first logged line's time is
 * handed to the per-ID model along with the time display, and Clear resets it. Calls that need the
 * per-ID model to be current flush the pending batch first.
 */
#include "rx_text_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <vector>

#include "frame_log_view.h"
#include "live_text.h"
#include "rx_find_bar.h"
#include "rx_id_filter.h"
#include "rx_id_model.h"
#include "rx_id_view.h"

namespace {

// Feed period in milliseconds. TakeBlock starts the timer only when it is idle, and FeedIdModel
// stops it, so there is at most one hand-over per 100 ms.
constexpr int kIdFeedMs = 100;

// One header column: its caption and its width in pixels.
struct HeaderSection {
    const char* caption;
    int width;
};

// QHeaderView's minimum size is that of a scroll area, taller than its row of captions; outside a
// table view it would stretch the header to that height.
class CaptionHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The section is kept at least as wide as its caption, also after a change of look.
    void FitCaption(int logical, int least) {
        // Only one section is remembered, and a later call replaces it.
        fitted_ = logical;
        least_ = least;
        Fit();
    }

protected:
    void changeEvent(QEvent* event) override {
        QHeaderView::changeEvent(event);
        // The base handler runs first so that sectionSizeFromContents measures with the new font
        // or style.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) Fit();
    }

private:
    void Fit() {
        // There is nothing to fit before FitCaption names a section, and the caption is read from
        // the model.
        if (fitted_ < 0 || model() == nullptr) return;
        // The section never goes below least. With least 100, a caption measuring 130 gives 130,
        // and one measuring 80 stays at 100.
        resizeSection(fitted_, std::max(least_, sectionSizeFromContents(fitted_).width()));
    }

    int fitted_ = -1;
    int least_ = 0;
};

// The entries' positions must match kDirSection (12, "Dir") and kTimeSection (13, "Time"), so
// inserting or removing an entry shifts both.
constexpr HeaderSection kSections[] = {
    {"ID", 74},  {"Da0", 35}, {"Da1", 35}, {"Da2", 35}, {"Da3", 35}, {"Da4", 35}, {"Da5", 35},
    {"Da6", 35}, {"Da7", 35}, {"Len", 35}, {"Fmt", 50}, {"Typ", 60}, {"Dir", 20}, {"Time", 100},
};
constexpr int kDirSection = 12;
constexpr int kTimeSection = 13;

}  // namespace

// Members initialise in header declaration order, which puts stack_ before logPage_, logPage_
// before its header and log, and idModel_ before idView_; each widget here has a parent that owns
// it.
TRxTextPanel::TRxTextPanel(QWidget* parent)
    : QWidget(parent),
      filterEdit_(new QLineEdit(this)),
      countLabel_(new QLabel(this)),
      busFigures_(new QLabel(this)),
      stack_(new QStackedWidget(this)),
      logPage_(new QWidget(stack_)),
      headerControl1_(new CaptionHeader(Qt::Horizontal, logPage_)),
      memo1_(new TFrameLogView(logPage_)),
      idModel_(new TRxIdModel(this)),
      idView_(new TRxIdView(idModel_, stack_)) {
    // The object names make these widgets reachable with findChild and from style sheets.
    headerControl1_->setObjectName(QStringLiteral("HeaderControl1"));
    memo1_->setObjectName(QStringLiteral("Memo1"));
    filterEdit_->setObjectName(QStringLiteral("RxFilterEdit"));
    filterEdit_->setPlaceholderText(QStringLiteral("ID 筛选，如 100-1FF, !123, 18FF50E5"));
    filterEdit_->setClearButtonEnabled(true);
    countLabel_->setObjectName(QStringLiteral("RxShownCount"));
    busFigures_->setObjectName(QStringLiteral("RxBusFigures"));
    // findBar_ is declared before memo1_, so it cannot take memo1_ in the initializer list; it is
    // built here once memo1_ exists.
    findBar_ = new TRxFindBar(memo1_, this);
    findBar_->hide();

    // QHeaderView takes its sections from a model; this one holds nothing but the captions.
    auto* captions = new QStandardItemModel(0, static_cast<int>(std::size(kSections)), this);
    for (int i = 0; i < static_cast<int>(std::size(kSections)); ++i) {
        captions->setHeaderData(i, Qt::Horizontal, QString::fromLatin1(kSections[i].caption));
    }
    headerControl1_->setModel(captions);
    headerControl1_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    headerControl1_->setSectionsClickable(false);
    headerControl1_->setSectionsMovable(false);
    headerControl1_->setHighlightSections(false);
    headerControl1_->setStretchLastSection(false);
    // The text columns below do not move, so neither may the sections.
    headerControl1_->setSectionResizeMode(QHeaderView::Fixed);
    // "Dir" is narrower than a header's default least width.
    headerControl1_->setMinimumSectionSize(16);
    // These are design widths; ShowTimeCaption may then widen Time to fit its current caption.
    for (int i = 0; i < static_cast<int>(std::size(kSections)); ++i) {
        headerControl1_->resizeSection(i, kSections[i].width);
    }
    ShowTimeCaption();
    // "Dir" starts hidden in both the header and the per-ID view, to match sentShown_ starting
    // false.
    headerControl1_->setSectionHidden(kDirSection, true);
    headerControl1_->setFocusPolicy(Qt::NoFocus);
    // Ignored horizontally, so the fixed columns never force the panel wider. Fixed vertically, so
    // the header stays at its hint height.
    headerControl1_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    idView_->setColumnHidden(TRxIdModel::kDir, true);

    auto* logLayout = new QVBoxLayout(logPage_);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    logLayout->addWidget(headerControl1_);
    logLayout->addWidget(memo1_, 1);
    // The log page is added first, so it is the current page at start and IsIdViewShown is false.
    stack_->addWidget(logPage_);
    stack_->addWidget(idView_);

    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(2, 1, 2, 1);
    filterRow->setSpacing(4);
    auto* filterLabel = new QLabel(QStringLiteral("筛选"), this);
    filterLabel->setBuddy(filterEdit_);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filterEdit_, 1);
    filterRow->addWidget(countLabel_);
    filterRow->addSpacing(12);
    filterRow->addWidget(busFigures_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(filterRow);
    layout->addWidget(findBar_);
    layout->addWidget(stack_, 1);

    // Every edit of the text re-parses and reapplies the filter.
    connect(filterEdit_, &QLineEdit::textChanged, this, &TRxTextPanel::ApplyFilter);
    connect(memo1_, &TFrameLogView::Refreshed, this, &TRxTextPanel::ShowCount);
    // The find bar searches memo1_, so a search brings the log back in front of the per-ID view.
    connect(findBar_, &TRxFindBar::Searching, this, &TRxTextPanel::ShowLogForSearch);
    // Fills the count label before any block arrives.
    ShowCount();
}

void TRxTextPanel::SetTextShown(bool shown) {
    textShown_ = shown;
    // Only the views freeze; TakeBlock goes on appending to the log and queueing lines for the
    // per-ID model.
    memo1_->SetFrozen(!shown);
    idView_->SetHeld(!shown);
    ShowCount();
}

void TRxTextPanel::SetIdViewShown(bool shown) {
    // The early return makes IdViewShownChanged fire only on a real switch.
    if (shown == IsIdViewShown()) return;
    stack_->setCurrentWidget(shown ? static_cast<QWidget*>(idView_) : logPage_);
    emit IdViewShownChanged(shown);
}

bool TRxTextPanel::IsIdViewShown() const { return stack_->currentWidget() == idView_; }

void TRxTextPanel::ShowLogForSearch() { SetIdViewShown(false); }

void TRxTextPanel::SetTimeDisplay(TRxTimeDisplay display) {
    // The time display goes to three places: the log's line format, the per-ID model (with the
    // first line's time), and the header caption.
    timeDisplay_ = display;
    TRxLineFormat format = memo1_->Format();
    format.Time = display;
    memo1_->SetFormat(format);
    idModel_->SetTimeDisplay(display, idFirstUs_);
    ShowTimeCaption();
}

// The Time column is the last: widening it for a longer caption moves no other column.
void TRxTextPanel::ShowTimeCaption() {
    // The caption changes in the caption-only model, then the section is refitted to at least the
    // Time design width of 100, wider if the new caption needs it.
    headerControl1_->model()->setHeaderData(kTimeSection, Qt::Horizontal,
                                            RxTimeColumnCaption(timeDisplay_));
    // The downcast relies on headerControl1_ being created as a CaptionHeader in the constructor.
    static_cast<CaptionHeader*>(headerControl1_)
        ->FitCaption(kTimeSection, kSections[kTimeSection].width);
}

void TRxTextPanel::SetSentShown(bool shown) {
    // This affects later blocks only. Sent lines that TakeBlock dropped while this was off never
    // reach the log or the per-ID model.
    sentShown_ = shown;
    TRxLineFormat format = memo1_->Format();
    format.Direction = shown;
    memo1_->SetFormat(format);
    headerControl1_->setSectionHidden(kDirSection, !shown);
    idView_->setColumnHidden(TRxIdModel::kDir, !shown);
}

bool TRxTextPanel::ApplyFilter() {
    // Take parses the text, while Filter() below is the filter in force, so after a parse error
    // both views keep the previous one.
    const TRxIdFilterParse parsed = filterTyping_.Take(filterEdit_->text());
    // The dynamic "invalid" property is available to style sheet selectors, alongside the inline
    // style set below.
    filterEdit_->setProperty("invalid", !parsed.Filter.has_value());
    if (parsed.Filter) {
        // An empty style sheet and tool tip remove an earlier error mark.
        filterEdit_->setStyleSheet({});
        filterEdit_->setToolTip({});
    } else {
        // The same pale red on every look, with dark text so it reads on dark looks too.
        filterEdit_->setStyleSheet(
            QStringLiteral("QLineEdit { background: #ffc8c8; color: #000000; }"));
        filterEdit_->setToolTip(parsed.Error);
    }
    memo1_->SetFilter(filterTyping_.Filter());
    idView_->Proxy()->SetFilter(filterTyping_.Filter());
    ShowCount();
    return parsed.Filter.has_value();
}

QString TRxTextPanel::ShownCountText() const {
    QString text =
        QStringLiteral("显示 %1 / %2 行").arg(memo1_->Shown().Count()).arg(memo1_->Log().Count());
    // While a filter rebuild runs, its progress fraction is truncated to a whole percent; for
    // example, 0.437 reads 43%.
    if (memo1_->IsFiltering())
        text += QStringLiteral("（筛选中 %1%）")
                    .arg(static_cast<int>(memo1_->Shown().RebuildProgress(memo1_->Log()) * 100));
    if (!textShown_) text += QStringLiteral("（已暂停）");
    return text;
}

void TRxTextPanel::ShowCount() {
    korvex::ui::SetLiveText(countLabel_, ShownCountText());
    // An idFirstUs_ of 0 means no first time has been taken yet; the first time the log holds a
    // line, that line's time is handed over. If that time is itself 0, the check repeats on each
    // call.
    if (idFirstUs_ == 0 && !memo1_->Log().IsEmpty()) {
        idFirstUs_ = memo1_->Log().Line(0).TimeUs;
        idModel_->SetTimeDisplay(timeDisplay_, idFirstUs_);
    }
}

void TRxTextPanel::Clear() {
    memo1_->Clear();
    // Pending lines are dropped as well, so the next feed cannot bring cleared frames back into
    // the model; idFirstUs_ returns to 0 so the next first line sets the time again.
    idPending_.clear();
    idModel_->Clear();
    idFirstUs_ = 0;
    ShowCount();
    emit Cleared();
}

void TRxTextPanel::ResetCounts() {
    // Feeding first keeps frames that arrived before the reset from being counted after it.
    FeedIdModel();
    idModel_->ResetCounts();
}

void TRxTextPanel::FollowPortState(bool open, int64_t nowUs) {
    // Feeding first makes the model take the frames that arrived before the port change before it
    // follows the new state.
    FeedIdModel();
    idModel_->FollowPortState(open, nowUs);
}

void TRxTextPanel::FeedIdModel() {
    // Stopping the timer on every hand-over, timed or direct, means the next TakeBlock starts a
    // fresh 100 ms wait.
    idFeedTimer_.stop();
    if (idPending_.empty()) return;
    idModel_->Feed(idPending_);
    idPending_.clear();
    // Paused, the log does not refresh; the count still shows that capturing goes on.
    if (!textShown_) ShowCount();
}

void TRxTextPanel::timerEvent(QTimerEvent* event) {
    // QBasicTimer delivers its ticks here; any other timer id goes to the base class.
    if (event->timerId() == idFeedTimer_.timerId()) {
        FeedIdModel();
    } else {
        QWidget::timerEvent(event);
    }
}

void TRxTextPanel::TakeBlock(std::span<const TRxLine> block) {
    // When sent lines are hidden and the block holds any, a copy without them goes through the
    // same path, and the recursion ends because the copy has none. A block of 5 lines with 2 sent
    // recurses with 3. A block of only sent lines returns before the timer starts.
    if (!sentShown_ &&
        std::any_of(block.begin(), block.end(), [](const TRxLine& line) { return line.IsTx(); })) {
        std::vector<TRxLine> received;
        received.reserve(block.size());
        std::copy_if(block.begin(), block.end(), std::back_inserter(received),
                     [](const TRxLine& line) { return !line.IsTx(); });
        if (received.empty()) return;
        TakeBlock(received);
        return;
    }
    // The span does not own its lines, so they are copied into idPending_ to outlive this call.
    idPending_.insert(idPending_.end(), block.begin(), block.end());
    if (!idFeedTimer_.isActive()) idFeedTimer_.start(kIdFeedMs, this);
    // The log takes the block at once, while the per-ID model waits for the timer.
    memo1_->AppendBlock(block);
}
