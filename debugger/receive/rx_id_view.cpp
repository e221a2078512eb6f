#include "rx_id_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimerEvent>

#include "frame_log_view.h"
#include "rt_com.h"

namespace {

constexpr int kTickMs = 100;

// Lights each changed byte of the data column behind its two digits, as strongly as it still
// shows as changed.
class TByteFadeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QByteArray fades = index.data(TRxIdModel::kByteFadeRole).toByteArray();
        if (index.column() == TRxIdModel::kData && !fades.isEmpty() &&
            !option.state.testFlag(QStyle::State_Selected)) {
            const QFontMetricsF metrics(option.font);
            const double digits = metrics.horizontalAdvance(QStringLiteral("00"));
            const double step = metrics.horizontalAdvance(QStringLiteral("00 "));
            // The text starts after the style's item margin.
            const double left = option.rect.left() + 4;
            QColor light(255, 170, 0);
            for (int i = 0; i < fades.size(); ++i) {
                const int fade = static_cast<uint8_t>(fades[i]);
                if (fade == 0) continue;
                light.setAlpha(fade * 3 / 5);
                painter->fillRect(QRectF(left + i * step - 1, option.rect.top() + 1, digits + 2,
                                         option.rect.height() - 2),
                                  light);
            }
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

}  // namespace

TRxIdView::TRxIdView(TRxIdModel* model, QWidget* parent)
    : QTreeView(parent), model_(model), proxy_(new TRxIdProxyModel(this)) {
    setObjectName(QStringLiteral("RxIdView"));
    proxy_->setSourceModel(model_);
    setModel(proxy_);
    setFont(TFrameLogView::DefaultFont());
    // Described messages open to their signals there; the other rows have no expander.
    setTreePosition(TRxIdModel::kName);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    sortByColumn(TRxIdModel::kId, Qt::AscendingOrder);
    setItemDelegate(new TByteFadeDelegate(this));
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    const QFontMetrics metrics(font());
    const auto chars = [&](int n) { return metrics.horizontalAdvance(QString(n, '0')) + 12; };
    const int widths[TRxIdModel::kColumnCount] = {
        chars(8), chars(10), chars(18), chars(3), chars(6),  chars(3),  chars(23), chars(10),
        chars(8), chars(9),  chars(9),  chars(9), chars(10), chars(42), chars(15)};
    for (int column = 0; column < TRxIdModel::kColumnCount; ++column)
        setColumnWidth(column, widths[column]);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        model_->SetExpanded(proxy_->mapToSource(index).row(), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        model_->SetExpanded(proxy_->mapToSource(index).row(), false);
    });
}

void TRxIdView::SetHeld(bool held) {
    held_ = held;
    viewport()->setUpdatesEnabled(!held);
    if (held) {
        tickTimer_.stop();
    } else {
        StartTicking();
        viewport()->update();
    }
}

void TRxIdView::TickNow() { model_->Tick(RT_COM::NowUs()); }

void TRxIdView::StartTicking() {
    if (isVisible() && !held_ && !tickTimer_.isActive()) {
        TickNow();
        tickTimer_.start(kTickMs, this);
    }
}

void TRxIdView::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    StartTicking();
}

void TRxIdView::hideEvent(QHideEvent* event) {
    QTreeView::hideEvent(event);
    tickTimer_.stop();
}

void TRxIdView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == tickTimer_.timerId()) {
        TickNow();
    } else {
        QTreeView::timerEvent(event);
    }
}
