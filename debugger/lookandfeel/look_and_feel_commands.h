#pragma once

#include <QObject>
#include <QStringList>

#include "look_and_feel_menus.h"

class QAction;
class QMenu;
class QToolBar;
class TLookAndFeelController;
class TStoreQuery;
class TToolbarGlyphs;

// The look and feel at work in the main window: the controller that draws every window, the
// display menus' handlers, each storing the settings after its click, and the toolbar, shaded
// from the look's panel colour with glyphs in its text colour.
class TLookAndFeelCommands : public QObject {
    Q_OBJECT

public:
    // nativeItem, styleMenu and skinMenu are the display menus' "使用本地外观", "显示风格" and
    // "皮肤设定"; query runs on the store; skinNames must outlive this object. window: the parent
    // of the controller.
    TLookAndFeelCommands(QAction* nativeItem, QMenu* styleMenu, QMenu* skinMenu, QToolBar* toolbar,
                         TToolbarGlyphs& glyphs, TStoreQuery& query, const QStringList& skinNames,
                         QWidget* window);

    // Applies the stored settings. Raises TStoreError.
    void LoadLookAndFeel();
    // Adds one item per skin to the skin menu, and every check mark.
    void BuildSkinMenu();

    // Handlers; the clicked item has already toggled its check mark.
    void N15Click();
    void SkinKindClick(QAction* item);
    void SkinItemClick(QAction* item);

private:
    void SaveLookAndFeel();
    void FollowSkinInToolbar();

    TLookAndFeelController* controller_;
    TLookAndFeelMenus menus_;
    QToolBar* toolbar_;
    TToolbarGlyphs& glyphs_;
    TStoreQuery& query_;
};
