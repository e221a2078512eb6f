#pragma once

#include <QString>

class TStoreQuery;

// Drawing styles used while skins are off, numbered as they are stored.
enum class TLookAndFeelKind { Flat = 0, Standard = 1, UltraFlat = 2, Office11 = 3 };

// The four look-and-feel settings, the whole state that is stored and restored.
struct TLookAndFeel {
    // As stored; a number outside the four kinds is kept so that saving writes it back unchanged.
    int Kind = static_cast<int>(TLookAndFeelKind::Flat);
    // Draw with the system's own look; wins over Kind and skins.
    bool NativeStyle = true;
    // Kept as given, also when no skin carries the name.
    QString SkinName = QStringLiteral("MoneyTwins");
    bool UseSkins = true;

    bool operator==(const TLookAndFeel&) const = default;
};

// Used while KXConfig holds no row.
TLookAndFeel DefaultLookAndFeel();
// What the window starts with, before the stored settings are applied.
TLookAndFeel LayoutLookAndFeel();

// Reads the first KXConfig row, or the defaults when there is none. Raises TStoreError when
// Kind, NativeStyle or UseSkins holds no decimal integer.
TLookAndFeel ReadLookAndFeel(TStoreQuery& query);
// Updates every KXConfig row; with no row nothing is stored.
void WriteLookAndFeel(TStoreQuery& query, const TLookAndFeel& settings);
