#include "rx_text_panel.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <iterator>

#include "frame_log_view.h"

namespace {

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
};

constexpr HeaderSection kSections[] = {
    {"ID", 74},  {"Da0", 35}, {"Da1", 35}, {"Da2", 35}, {"Da3", 35}, {"Da4", 35},   {"Da5", 35},
    {"Da6", 35}, {"Da7", 35}, {"Len", 35}, {"Fmt", 50}, {"Typ", 60}, {"Time", 100},
};

}  // namespace

TRxTextPanel::TRxTextPanel(QWidget* parent)
    : QWidget(parent),
      headerControl1_(new CaptionHeader(Qt::Horizontal, this)),
      memo1_(new TFrameLogView(this)) {
    headerControl1_->setObjectName(QStringLiteral("HeaderControl1"));
    memo1_->setObjectName(QStringLiteral("Memo1"));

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
    for (int i = 0; i < static_cast<int>(std::size(kSections)); ++i) {
        headerControl1_->resizeSection(i, kSections[i].width);
    }
    headerControl1_->setFocusPolicy(Qt::NoFocus);
    headerControl1_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(headerControl1_);
    layout->addWidget(memo1_, 1);
}

void TRxTextPanel::TakeBlock(std::span<const TRxLine> block) {
    if (textShown_) memo1_->AppendBlock(block);
}
