#include "look_and_feel_menus.h"

#include <QAction>
#include <QMenu>

#include "look_and_feel_controller.h"

namespace {
// Tag of the style menu's first item; the kinds follow with their own numbers.
constexpr int kUseSkinsTag = -1;
}  // namespace

TLookAndFeelMenus::TLookAndFeelMenus(QAction* nativeItem, QMenu* styleMenu, QMenu* skinMenu,
                                     TLookAndFeelController& controller,
                                     const QStringList& skinNames)
    : nativeItem_(nativeItem),
      styleMenu_(styleMenu),
      skinMenu_(skinMenu),
      controller_(controller),
      skinNames_(skinNames) {
    nativeItem_->setCheckable(true);
    int tag = kUseSkinsTag;
    for (QAction* item : styleMenu_->actions()) {
        item->setCheckable(true);
        item->setData(tag++);
    }
}

QList<QAction*> TLookAndFeelMenus::Build() {
    const TLookAndFeel& settings = controller_.Settings();
    QList<QAction*> items;
    for (int i = 0; i < skinNames_.size(); ++i) {
        QAction* item = skinMenu_->addAction(skinNames_[i]);
        item->setCheckable(true);
        item->setData(i);
        item->setChecked(skinNames_[i] == settings.SkinName);
        items << item;
    }
    const QList<QAction*> styles = styleMenu_->actions();
    if (settings.UseSkins) {
        styles.front()->setChecked(true);
    } else {
        // A stored kind without an item checks none.
        if (settings.Kind >= 0 && settings.Kind + 1 < styles.size())
            styles[settings.Kind + 1]->setChecked(true);
        skinMenu_->menuAction()->setEnabled(false);
    }
    if (settings.NativeStyle) {
        styleMenu_->menuAction()->setEnabled(false);
        skinMenu_->menuAction()->setEnabled(false);
        nativeItem_->setChecked(true);
    }
    return items;
}

void TLookAndFeelMenus::NativeClick() {
    const bool native = nativeItem_->isChecked();
    TLookAndFeel settings = controller_.Settings();
    settings.NativeStyle = native;
    styleMenu_->menuAction()->setEnabled(!native);
    skinMenu_->menuAction()->setEnabled(!native);
    controller_.Assign(settings);
}

void TLookAndFeelMenus::KindClick(QAction* item) {
    CheckOnly(styleMenu_, item);
    TLookAndFeel settings = controller_.Settings();
    const int tag = item->data().toInt();
    settings.UseSkins = tag == kUseSkinsTag;
    if (!settings.UseSkins) settings.Kind = tag;
    skinMenu_->menuAction()->setEnabled(settings.UseSkins);
    controller_.Assign(settings);
}

void TLookAndFeelMenus::SkinClick(QAction* item) {
    CheckOnly(skinMenu_, item);
    const int tag = item->data().toInt();
    if (tag < 0 || tag >= skinNames_.size()) return;
    TLookAndFeel settings = controller_.Settings();
    settings.SkinName = skinNames_[tag];
    controller_.Assign(settings);
}

void TLookAndFeelMenus::CheckOnly(QMenu* menu, QAction* item) {
    for (QAction* other : menu->actions()) other->setChecked(false);
    item->setChecked(true);
}
