#include "toolbar_glyphs.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The glyphs are drawn on a 16 by 16 grid, filled shapes on whole pixels where they can be, so
// they stay solid at the toolbar's size.
constexpr int kGrid = 16;

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

void DrawTextLines(QPainter& p, const QColor& color) {
    p.fillRect(QRectF(2, 2, 12, 2), color);
    p.fillRect(QRectF(2, 6, 9, 2), color);
    p.fillRect(QRectF(2, 10, 12, 2), color);
    p.fillRect(QRectF(2, 14, 7, 2), color);
}

void DrawGlyph(QPainter& p, TGlyph glyph, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    switch (glyph) {
        case TGlyph::OpenPort:
            p.drawPath(Polygon({{4, 2}, {14, 8}, {4, 14}}));
            break;
        case TGlyph::ClosePort:
            p.fillRect(QRectF(3, 3, 10, 10), color);
            break;
        case TGlyph::PortSettings:
            // Three sliders.
            for (const auto& [y, knob] : {std::pair{2, 9}, std::pair{7, 3}, std::pair{12, 7}}) {
                p.fillRect(QRectF(1, y + 1, 14, 2), color);
                p.fillRect(QRectF(knob, y, 4, 4), color);
            }
            break;
        case TGlyph::TextOn:
            DrawTextLines(p, color);
            break;
        case TGlyph::TextOff:
            DrawTextLines(p, color);
            // Struck through, with a gap around the stroke so it reads on the lines.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(QPen(Qt::transparent, 4.5, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(1, 15), QPointF(15, 1));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(1, 15), QPointF(15, 1));
            break;
        case TGlyph::ClearText:
            // A waste bin: handle, lid, body with two slots.
            p.fillRect(QRectF(6, 0, 4, 2), color);
            p.fillRect(QRectF(2, 2, 12, 2), color);
            p.fillRect(QRectF(3, 5, 10, 11), color);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.fillRect(QRectF(6, 7, 1, 7), Qt::transparent);
            p.fillRect(QRectF(9, 7, 1, 7), Qt::transparent);
            break;
        case TGlyph::ClearCounters: {
            // Back to zero: a circular arrow.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::FlatCap));
            p.drawArc(QRectF(2.5, 2.5, 11, 11), 90 * 16, 270 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(Polygon({{8, 0}, {13, 3.75}, {8, 7.5}}));
            break;
        }
        case TGlyph::IdView:
            // One row per ID: a key column beside each row's values.
            for (int row = 0; row < 4; ++row) {
                p.fillRect(QRectF(1, 1 + row * 4, 4, 2.5), color);
                p.fillRect(QRectF(6.5, 1 + row * 4, 8.5, 2.5), color);
            }
            break;
        case TGlyph::TransmitArea:
            p.drawPath(
                Polygon({{8, 1}, {15, 8}, {10.5, 8}, {10.5, 15}, {5.5, 15}, {5.5, 8}, {1, 8}}));
            break;
        case TGlyph::ReceiveArea:
            p.drawPath(
                Polygon({{8, 15}, {15, 8}, {10.5, 8}, {10.5, 1}, {5.5, 1}, {5.5, 8}, {1, 8}}));
            break;
        case TGlyph::AddPage:
            p.fillRect(QRectF(2, 7, 12, 2), color);
            p.fillRect(QRectF(7, 2, 2, 12), color);
            break;
        case TGlyph::About:
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(color, 2));
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setPen(Qt::NoPen);
            p.fillRect(QRectF(7, 3.5, 2, 2), color);
            p.fillRect(QRectF(7, 6.5, 2, 6), color);
            break;
    }
}

QPixmap GlyphPixmap(TGlyph glyph, const QColor& color, int scale) {
    QPixmap pixmap(kGrid * scale, kGrid * scale);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.scale(scale, scale);
        DrawGlyph(painter, glyph, color);
    }
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

}  // namespace

QIcon GlyphIcon(TGlyph glyph, const QPalette& palette) {
    QIcon icon;
    for (int scale : {1, 2}) {
        icon.addPixmap(
            GlyphPixmap(glyph, palette.color(QPalette::Active, QPalette::WindowText), scale),
            QIcon::Normal);
        icon.addPixmap(
            GlyphPixmap(glyph, palette.color(QPalette::Disabled, QPalette::WindowText), scale),
            QIcon::Disabled);
    }
    return icon;
}

void TToolbarGlyphs::Set(QAction* action, TGlyph glyph) {
    for (TEntry& entry : entries_) {
        if (entry.Action == action) {
            entry.Glyph = glyph;
            action->setIcon(GlyphIcon(glyph, palette_));
            return;
        }
    }
    entries_.push_back({action, glyph});
    action->setIcon(GlyphIcon(glyph, palette_));
}

void TToolbarGlyphs::Tint(const QPalette& palette) {
    palette_ = palette;
    for (const TEntry& entry : entries_) entry.Action->setIcon(GlyphIcon(entry.Glyph, palette_));
}
