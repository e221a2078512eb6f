#include "skin_table.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <stdexcept>

#include "contrast.h"

namespace {

const char* const kKindNames[] = {"Flat", "Standard", "UltraFlat", "Office11"};
const char* const kColorKeys[] = {"window", "windowText", "base",      "text",
                                  "button", "buttonText", "highlight", "highlightedText"};

[[noreturn]] void Fail(const QString& what) {
    throw std::runtime_error(QStringLiteral("skin table: %1").arg(what).toStdString());
}

QColor Mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(a.redF() * (1 - share) + b.redF() * share,
                            a.greenF() * (1 - share) + b.greenF() * share,
                            a.blueF() * (1 - share) + b.blueF() * share);
}

bool IsDark(const QColor& color) { return color.lightnessF() < 0.5; }

// Towards more contrast: darker on a light look, lighter on a dark one.
QColor Deeper(const QColor& color, const QColor& window, int factor) {
    return IsDark(window) ? color.lighter(factor) : color.darker(factor);
}

QHash<QString, QColor> ReadColors(const QJsonObject& look, const QString& name) {
    const QJsonObject colors = look.value(QStringLiteral("colors")).toObject();
    QHash<QString, QColor> result;
    for (const char* key : kColorKeys) {
        const QColor color = QColor::fromString(colors.value(QLatin1String(key)).toString());
        if (!color.isValid()) Fail(QStringLiteral("%1 has no valid colour '%2'").arg(name, key));
        result.insert(QLatin1String(key), color);
    }
    // Shades the sheets use besides the named colours.
    const QColor& window = result[QStringLiteral("window")];
    const QColor& button = result[QStringLiteral("button")];
    result.insert(QStringLiteral("light"), button.lighter(118));
    result.insert(QStringLiteral("dark"), button.darker(118));
    result.insert(QStringLiteral("windowLight"), window.lighter(108));
    result.insert(QStringLiteral("windowDark"), Deeper(window, window, 110));
    result.insert(QStringLiteral("frame"), Deeper(window, window, 150));
    result.insert(QStringLiteral("disabledText"),
                  Mix(result[QStringLiteral("windowText")], window, 0.55));
    // Frames of fields and boxes, plainly visible on the panel and around the field.
    result.insert(QStringLiteral("edge"), EdgeColor(window, result[QStringLiteral("base")],
                                                    result[QStringLiteral("windowText")]));
    return result;
}

QPalette MakePalette(const QHash<QString, QColor>& c) {
    const QColor window = c[QStringLiteral("window")];
    QPalette palette(c[QStringLiteral("button")], window);
    const QColor disabled = c[QStringLiteral("disabledText")];
    const auto set = [&](QPalette::ColorRole role, const QColor& active, const QColor& off) {
        palette.setColor(QPalette::Active, role, active);
        palette.setColor(QPalette::Inactive, role, active);
        palette.setColor(QPalette::Disabled, role, off);
    };
    const QColor base = c[QStringLiteral("base")];
    const QColor text = c[QStringLiteral("text")];
    set(QPalette::Window, window, window);
    set(QPalette::WindowText, c[QStringLiteral("windowText")], disabled);
    set(QPalette::Base, base, window);
    set(QPalette::AlternateBase, Mix(base, window, 0.45), window);
    set(QPalette::Text, text, disabled);
    set(QPalette::PlaceholderText, Mix(text, base, 0.5), disabled);
    set(QPalette::Button, c[QStringLiteral("button")], c[QStringLiteral("button")]);
    set(QPalette::ButtonText, c[QStringLiteral("buttonText")], disabled);
    set(QPalette::Highlight, c[QStringLiteral("highlight")], Mix(window, text, 0.3));
    set(QPalette::HighlightedText, c[QStringLiteral("highlightedText")], window);
    set(QPalette::ToolTipBase, base, base);
    set(QPalette::ToolTipText, text, disabled);
    set(QPalette::Link, c[QStringLiteral("highlight")], disabled);
    // Lines on panels and fields (chart grids, legend frames) are drawn in Mid, so it keeps
    // away from both, on dark looks too.
    set(QPalette::Mid, Mix(window, IsDark(window) ? Qt::white : Qt::black, 0.4), disabled);
    set(QPalette::BrightText, IsDark(window) ? QColor(Qt::black) : QColor(Qt::white), disabled);
    return palette;
}

// Replaces each @name by the colour of that name.
QString FillSheet(const QString& sheet, const QHash<QString, QColor>& colors, const QString& name) {
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)"));
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : token.globalMatch(sheet)) {
        const auto color = colors.constFind(match.captured(1));
        if (color == colors.constEnd())
            Fail(QStringLiteral("%1 uses the unknown colour %2").arg(name, match.captured(0)));
        result += sheet.mid(last, match.capturedStart() - last) + color->name();
        last = match.capturedEnd();
    }
    return result + sheet.mid(last);
}

std::vector<TLook> ReadLooks(const QJsonArray& looks, const QJsonObject& sheets) {
    std::vector<TLook> result;
    for (const QJsonValue& value : looks) {
        const QJsonObject look = value.toObject();
        const QString name = look.value(QStringLiteral("name")).toString();
        if (name.isEmpty()) Fail(QStringLiteral("a look without a name"));
        const QString sheetName = look.value(QStringLiteral("sheet")).toString();
        if (!sheets.contains(sheetName))
            Fail(QStringLiteral("%1 uses the unknown sheet '%2'").arg(name, sheetName));
        QStringList lines;
        for (const QJsonValue& line : sheets.value(sheetName).toArray()) lines << line.toString();
        const QHash<QString, QColor> colors = ReadColors(look, name);
        result.push_back({name, MakePalette(colors), FillSheet(lines.join('\n'), colors, name)});
    }
    return result;
}

}  // namespace

const TSkinTable& TSkinTable::BuiltIn() {
    static const TSkinTable table = [] {
        QFile file(QStringLiteral(":/lookandfeel/skins.json"));
        if (!file.open(QIODevice::ReadOnly)) Fail(QStringLiteral("resource missing"));
        return FromJson(file.readAll());
    }();
    return table;
}

TSkinTable TSkinTable::FromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (document.isNull()) Fail(error.errorString());
    const QJsonObject root = document.object();
    const QJsonObject sheets = root.value(QStringLiteral("sheets")).toObject();
    TSkinTable table;
    table.kinds_ = ReadLooks(root.value(QStringLiteral("kinds")).toArray(), sheets);
    table.skins_ = ReadLooks(root.value(QStringLiteral("skins")).toArray(), sheets);
    if (table.kinds_.size() != std::size(kKindNames)) Fail(QStringLiteral("not four kinds"));
    for (size_t i = 0; i < table.kinds_.size(); ++i) {
        if (table.kinds_[i].Name != QLatin1String(kKindNames[i]))
            Fail(QStringLiteral("kind %1 is not %2").arg(i).arg(kKindNames[i]));
    }
    return table;
}

QStringList TSkinTable::SkinNames() const {
    QStringList names;
    for (const TLook& skin : skins_) names << skin.Name;
    return names;
}

const TLook* TSkinTable::FindSkin(const QString& name) const {
    for (const TLook& skin : skins_) {
        if (skin.Name == name) return &skin;
    }
    return nullptr;
}

const TLook& TSkinTable::KindLook(int kind) const {
    return kind >= 0 && kind < static_cast<int>(kinds_.size()) ? kinds_[kind] : kinds_.front();
}
