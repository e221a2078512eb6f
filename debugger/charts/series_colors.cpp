#include "series_colors.h"

#include <QColorDialog>

QString ColorToText(const QColor& color) {
    return QString::number(color.red() | (color.green() << 8) | (color.blue() << 16));
}

QColor ColorFromText(const QString& text) {
    bool ok = false;
    const QString t = text.trimmed();
    const uint value = t.startsWith('$') ? t.mid(1).toUInt(&ok, 16) : t.toUInt(&ok, 10);
    if (!ok) return QColor(Qt::black);
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

const QList<QColor>& SeriesPalette() {
    // The ten colours of the common "category 10" chart palette.
    static const QList<QColor> palette = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                                          QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
                                          QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                          QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
                                          QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
    return palette;
}

QColor NextSeriesColor(const QList<QColor>& used) {
    for (const QColor& color : SeriesPalette())
        if (!used.contains(color)) return color;
    return SeriesPalette()[used.size() % SeriesPalette().size()];
}

namespace {

TColorHandler& Handler() {
    static TColorHandler handler;
    return handler;
}

}  // namespace

std::optional<QColor> ChooseColor(const QColor& current, QWidget* parent) {
    if (Handler()) return Handler()(current, parent);
    const QColor chosen = QColorDialog::getColor(current, parent);
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

TColorHandler SetColorHandler(TColorHandler handler) {
    TColorHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
