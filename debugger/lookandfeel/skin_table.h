#pragma once

#include <QByteArray>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <vector>

// One way of drawing the windows without the native look: a palette and a style sheet on top
// of the Fusion style.
struct TLook {
    QString Name;
    QPalette Palette;
    QString StyleSheet;
};

// The four kinds and the skins, read from data rather than written as code. Each look names a
// few colours and a sheet template; the palette and the sheet are derived from them.
class TSkinTable {
public:
    // The table embedded as ":/lookandfeel/skins.json".
    static const TSkinTable& BuiltIn();
    // Raises std::runtime_error naming what is wrong with the data.
    static TSkinTable FromJson(const QByteArray& json);

    // In menu order.
    QStringList SkinNames() const;
    // The skin named exactly so (case counts), or nullptr.
    const TLook* FindSkin(const QString& name) const;
    // Kind 0 Flat, 1 Standard, 2 UltraFlat, 3 Office11; the Flat look for any other number.
    const TLook& KindLook(int kind) const;

    const std::vector<TLook>& Skins() const { return skins_; }
    const std::vector<TLook>& Kinds() const { return kinds_; }

private:
    std::vector<TLook> kinds_;
    std::vector<TLook> skins_;
};
