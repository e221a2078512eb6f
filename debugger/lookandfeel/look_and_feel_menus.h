#pragma once

#include <QList>
#include <QStringList>

class QAction;
class QMenu;
class TLookAndFeelController;

// The rules of the display menus: the native-look switch, the style menu (use skins, then the
// four kinds, in that order) and the skin menu. The clicked action has already toggled its own
// check mark when a click handler runs.
class TLookAndFeelMenus {
public:
    // skinNames must outlive this object; its index is a skin item's tag.
    TLookAndFeelMenus(QAction* nativeItem, QMenu* styleMenu, QMenu* skinMenu,
                      TLookAndFeelController& controller, const QStringList& skinNames);

    // Adds one item per skin name and sets every check mark and enabled state from the
    // controller's settings. Returns the new skin items, for the caller to connect.
    QList<QAction*> Build();

    void NativeClick();
    void KindClick(QAction* item);
    void SkinClick(QAction* item);

private:
    static void CheckOnly(QMenu* menu, QAction* item);

    QAction* nativeItem_;
    QMenu* styleMenu_;
    QMenu* skinMenu_;
    TLookAndFeelController& controller_;
    const QStringList& skinNames_;
};
