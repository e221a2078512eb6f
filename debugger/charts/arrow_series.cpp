#include "arrow_series.h"

#include <cmath>

TArrowSeries::TArrowSeries(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis) {
    setBrush(Qt::NoBrush);
}

void TArrowSeries::AddArrow(const TArrow& arrow) {
    arrows_.push_back(arrow);
    keys_.Add(arrow.X0);
    keys_.Add(arrow.X1);
    values_.Add(arrow.Y0);
    values_.Add(arrow.Y1);
}

void TArrowSeries::Clear() {
    arrows_.clear();
    arrows_.shrink_to_fit();
    keys_ = {};
    values_ = {};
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
    return RangeOf(keys_, foundRange, inSignDomain);
}

QCPRange TArrowSeries::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                                     const QCPRange&) const {
    return RangeOf(values_, foundRange, inSignDomain);
}

void TArrowSeries::draw(QCPPainter* painter) {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || arrows_.empty()) return;
    const QRectF clip = clipRect();
    constexpr double kHead = 8;  // arrowhead length, pixels
    constexpr double kHalfWidth = 3.5;
    QVector<QLineF> shafts;
    QPainterPath heads;
    shafts.reserve(static_cast<qsizetype>(std::min<size_t>(arrows_.size(), 200000)));
    for (const TArrow& a : arrows_) {
        const QPointF p0 = coordsToPixels(a.X0, a.Y0);
        const QPointF p1 = coordsToPixels(a.X1, a.Y1);
        // Both ends beyond the same edge: nothing of it can show.
        if ((p0.x() < clip.left() && p1.x() < clip.left()) ||
            (p0.x() > clip.right() && p1.x() > clip.right()) ||
            (p0.y() < clip.top() && p1.y() < clip.top()) ||
            (p0.y() > clip.bottom() && p1.y() > clip.bottom()))
            continue;
        const QPointF d = p1 - p0;
        const double length = std::hypot(d.x(), d.y());
        if (length < 0.5) continue;
        shafts.append(QLineF(p0, p1));
        const QPointF u = d / length;
        const QPointF n(-u.y(), u.x());
        const double head = std::min(kHead, length);
        const QPointF base = p1 - u * head;
        heads.moveTo(p1);
        heads.lineTo(base + n * kHalfWidth);
        heads.lineTo(base - n * kHalfWidth);
        heads.closeSubpath();
    }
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
