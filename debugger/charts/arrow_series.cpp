#include "arrow_series.h"

#include <algorithm>
#include <array>
#include <cmath>

TArrowSeries::TArrowSeries(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis) {
    setBrush(Qt::NoBrush);
}

void TArrowSeries::AddPoint(TXYPoint point) {
    points_.push_back(point);
    xs_.Append(point.X);
    ys_.Append(point.Y);
    Trim();
}

void TArrowSeries::Trim() {
    if (limit_ <= 0 || static_cast<qsizetype>(points_.size()) <= limit_) return;
    while (static_cast<qsizetype>(points_.size()) > limit_) points_.pop_front();
    const uint64_t first = xs_.End() - points_.size();
    xs_.DropBefore(first);
    ys_.DropBefore(first);
}

void TArrowSeries::Clear() {
    points_ = {};
    xs_.Clear();
    ys_.Clear();
}

void TArrowSeries::SetPointLimit(qsizetype limit) {
    limit_ = std::max<qsizetype>(0, limit);
    Trim();
}

void TArrowSeries::SetArrowsShown(int count) { arrowsShown_ = std::max(1, count); }

TBounds TArrowSeries::Keys() const {
    return xs_.All([this](uint64_t i) { return points_[i - xs_.First()].X; });
}

TBounds TArrowSeries::Values() const {
    return ys_.All([this](uint64_t i) { return points_[i - ys_.First()].Y; });
}

double TArrowSeries::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

namespace {

QCPRange RangeOf(const TBounds& b, bool& found, QCP::SignDomain domain) {
    found = !b.Empty && (domain == QCP::sdBoth || (domain == QCP::sdPositive && b.Hi > 0) ||
                         (domain == QCP::sdNegative && b.Lo < 0));
    return found ? QCPRange(b.Lo, b.Hi) : QCPRange();
}

}  // namespace

QCPRange TArrowSeries::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const {
    return RangeOf(Keys(), foundRange, inSignDomain);
}

QCPRange TArrowSeries::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                                     const QCPRange&) const {
    return RangeOf(Values(), foundRange, inSignDomain);
}

void TArrowSeries::draw(QCPPainter* painter) {
    drawnArrows_ = 0;
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    // An arrow needs two pairs; a single pair draws nothing.
    if (!keyAxis || !valueAxis || points_.size() < 2) return;
    // A pixel of slack: arrows along the plot's edge, where automatic ranges put the extremes,
    // are drawn.
    const QRectF clip = QRectF(clipRect()).adjusted(-1, -1, 1, 1);
    constexpr double kHead = 8;  // arrowhead length, pixels
    constexpr double kHalfWidth = 3.5;
    // Arrows of a few pixels cannot each show a head: along a run of them, a head marks the
    // direction every so many pixels, and the newest arrow always has one.
    constexpr double kHeadSpacing = 3 * kHead;
    const size_t arrows = std::min(points_.size() - 1, static_cast<size_t>(arrowsShown_));
    QVector<QLineF> shafts;
    QPainterPath heads;
    shafts.reserve(static_cast<qsizetype>(arrows));
    // The latest points drawn, so that a head on a short arrow points along the last kHead
    // pixels of the way.
    std::array<QPointF, 16> recent;
    size_t recentCount = 0;
    const auto head = [&](const QPointF& tip) {
        QPointF from = recent[(recentCount - 1) % recent.size()];
        for (size_t k = 1; k <= std::min(recentCount, recent.size()); ++k) {
            from = recent[(recentCount - k) % recent.size()];
            if (std::hypot(tip.x() - from.x(), tip.y() - from.y()) >= kHead) break;
        }
        const QPointF d = tip - from;
        const double length = std::hypot(d.x(), d.y());
        if (length <= 0) return;
        const QPointF u = d / length;
        const QPointF n(-u.y(), u.x());
        const QPointF base = tip - u * std::min(kHead, length);
        heads.moveTo(tip);
        heads.lineTo(base + n * kHalfWidth);
        heads.lineTo(base - n * kHalfWidth);
        heads.closeSubpath();
    };
    size_t i = points_.size() - 1 - arrows;
    QPointF p0 = coordsToPixels(points_[i].X, points_[i].Y);
    recent[recentCount++ % recent.size()] = p0;
    double sinceHead = kHeadSpacing;
    for (++i; i < points_.size(); ++i) {
        const QPointF p1 = coordsToPixels(points_[i].X, points_[i].Y);
        const QPointF d = p1 - p0;
        const double length = std::hypot(d.x(), d.y());
        const bool newest = i + 1 == points_.size();
        // Steps shorter than a pixel join the next arrow instead of vanishing.
        if (length < 0.5 && !newest) continue;
        // Both ends beyond the same edge: nothing of it can show.
        const bool outside = (p0.x() < clip.left() && p1.x() < clip.left()) ||
                             (p0.x() > clip.right() && p1.x() > clip.right()) ||
                             (p0.y() < clip.top() && p1.y() < clip.top()) ||
                             (p0.y() > clip.bottom() && p1.y() > clip.bottom());
        sinceHead += length;
        if (!outside && length > 0) {
            shafts.append(QLineF(p0, p1));
            if (sinceHead >= kHeadSpacing || newest) {
                sinceHead = 0;
                head(p1);
            }
        }
        recent[recentCount++ % recent.size()] = p1;
        p0 = p1;
    }
    drawnArrows_ = static_cast<int>(shafts.size());
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    painter->drawLines(shafts);
    painter->setBrush(mPen.color());
    painter->drawPath(heads);
}

void TArrowSeries::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    const double y = rect.center().y();
    painter->drawLine(QLineF(rect.left(), y, rect.right() - 4, y));
    painter->setBrush(mPen.color());
    QPolygonF head;
    head << QPointF(rect.right(), y) << QPointF(rect.right() - 5, y - 3)
         << QPointF(rect.right() - 5, y + 3);
    painter->drawPolygon(head);
}

TTickLegendItem::TTickLegendItem(QCPLegend* parent, QCPAbstractPlottable* plottable)
    : QCPPlottableLegendItem(parent, plottable) {}

int TTickLegendItem::BoxSize() const { return mParentLegend->iconSize().height(); }

void TTickLegendItem::draw(QCPPainter* painter) {
    if (!mPlottable) return;
    const int box = BoxSize();
    const int pad = mParentLegend->iconTextPadding();
    const QRect boxRect(mRect.x(), mRect.y() + (mRect.height() - box) / 2, box - 1, box - 1);
    painter->setPen(QPen(getTextColor()));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(boxRect);
    if (mPlottable->visible()) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(getTextColor(), 1.6));
        const QRectF r = QRectF(boxRect).adjusted(2, 2, -2, -2);
        const QPointF tick[] = {{r.left(), r.center().y()},
                                {r.left() + r.width() * 0.4, r.bottom()},
                                {r.right(), r.top()}};
        painter->drawPolyline(tick, 3);
    }
    // The entry itself as usual, right of the box.
    const QRect whole = mRect;
    mRect.setLeft(mRect.left() + box + pad);
    QCPPlottableLegendItem::draw(painter);
    mRect = whole;
}

QSize TTickLegendItem::minimumOuterSizeHint() const {
    QSize size = QCPPlottableLegendItem::minimumOuterSizeHint();
    size.rwidth() += BoxSize() + mParentLegend->iconTextPadding();
    return size;
}
