#include "look_and_feel_controller.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

#include "contrast_style.h"
#include "skin_table.h"

bool TAppearance::operator==(const TAppearance& other) const {
    return StyleKey.compare(other.StyleKey, Qt::CaseInsensitive) == 0 &&
           OwnPalette == other.OwnPalette && (!OwnPalette || Palette == other.Palette) &&
           StyleSheet == other.StyleSheet;
}

QString NativeStyleKey() {
    // Taken once, before any look replaces the style the application started with.
    static const QString key = [] {
        QStyle* style = QApplication::style();
        if (const auto* proxy = qobject_cast<QProxyStyle*>(style)) style = proxy->baseStyle();
        const QString name = style->name();
        // "windows" is only Qt's last resort when the platform theme names no style.
        if (name.isEmpty() || name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("fusion");
        return name;
    }();
    return key;
}

TAppearance ResolveAppearance(const TLookAndFeel& settings, const TSkinTable& table,
                              const QString& nativeStyleKey) {
    if (settings.NativeStyle) return {nativeStyleKey, false, QPalette(), QString()};
    const TLook* look = settings.UseSkins ? table.FindSkin(settings.SkinName) : nullptr;
    if (look == nullptr) look = &table.KindLook(settings.Kind);
    return {QStringLiteral("fusion"), true, look->Palette, look->StyleSheet};
}

TLookAndFeelController::TLookAndFeelController(QObject* parent)
    : QObject(parent), settings_(LayoutLookAndFeel()) {
    setObjectName(QStringLiteral("dxSkinController1"));
    Apply();
}

void TLookAndFeelController::Assign(const TLookAndFeel& settings) {
    settings_ = settings;
    Apply();
}

QColor TLookAndFeelController::PanelColor() {
    return QApplication::palette().color(QPalette::Window);
}

void TLookAndFeelController::Apply() {
    TAppearance wanted = ResolveAppearance(settings_, TSkinTable::BuiltIn(), NativeStyleKey());
    if (applied_ && *applied_ == wanted) return;
    // A widget not yet polished when a style sheet goes keeps the sheet's mark, and with it the
    // colours of the look it was made in: the native look after a skin would differ from a fresh
    // start. Polished, every widget takes each change of look alike.
    for (QWidget* widget : QApplication::allWidgets()) widget->ensurePolished();
    if ((!applied_ || applied_->StyleKey.compare(wanted.StyleKey, Qt::CaseInsensitive) != 0) &&
        QStyleFactory::keys().contains(wanted.StyleKey, Qt::CaseInsensitive))
        QApplication::setStyle(new TContrastStyle(wanted.StyleKey));
    // An empty palette hands the colours back to the platform and the style.
    QApplication::setPalette(wanted.OwnPalette ? wanted.Palette : QPalette());
    qApp->setStyleSheet(wanted.StyleSheet);
    applied_ = std::move(wanted);
    emit Applied();
}
