#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>
#include <optional>

#include "look_and_feel.h"

class TSkinTable;

// What the settings come to on screen: a style, a palette and a style sheet for the whole
// application. The native look keeps the platform's palette (OwnPalette false) and no sheet.
struct TAppearance {
    QString StyleKey;
    bool OwnPalette = false;
    QPalette Palette;
    QString StyleSheet;

    bool operator==(const TAppearance& other) const;
};

// The style the platform gives the application: its theme's choice, Fusion where it has none.
QString NativeStyleKey();

// NativeStyle wins; then the skin named by SkinName while UseSkins is on; otherwise, and also
// for a skin name the table does not know, the look of Kind.
TAppearance ResolveAppearance(const TLookAndFeel& settings, const TSkinTable& table,
                              const QString& nativeStyleKey);

// Holds the four settings and draws every window of the application with them: each change
// goes to the application's style, palette and style sheet at once.
class TLookAndFeelController : public QObject {
    Q_OBJECT

public:
    // Starts with the layout's settings, applied.
    explicit TLookAndFeelController(QObject* parent = nullptr);

    const TLookAndFeel& Settings() const { return settings_; }
    // Redraws only when the settings come to another appearance.
    void Assign(const TLookAndFeel& settings);

    // The colour of panels and group boxes as they are drawn now.
    static QColor PanelColor();

signals:
    // After a new appearance reached the application.
    void Applied();

private:
    void Apply();

    TLookAndFeel settings_;
    std::optional<TAppearance> applied_;
};
