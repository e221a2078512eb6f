#include "look_and_feel_commands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>

#include "application.h"
#include "look_and_feel.h"
#include "look_and_feel_controller.h"
#include "toolbar_glyphs.h"

namespace {

QString ToolbarSheet(const QColor& start, const QColor& end) {
    return QStringLiteral(
               "QToolBar#RzToolbar1 { border: none; background: qlineargradient(x1:0, y1:0, "
               "x2:1, y2:0, stop:0 %1, stop:1 %2); }")
        .arg(start.name(), end.name());
}

}  // namespace

TLookAndFeelCommands::TLookAndFeelCommands(QAction* nativeItem, QMenu* styleMenu, QMenu* skinMenu,
                                           QToolBar* toolbar, TToolbarGlyphs& glyphs,
                                           TStoreQuery& query, const QStringList& skinNames,
                                           QWidget* window)
    : QObject(window),
      controller_(new TLookAndFeelController(window)),
      menus_(nativeItem, styleMenu, skinMenu, *controller_, skinNames),
      toolbar_(toolbar),
      glyphs_(glyphs),
      query_(query) {
    connect(controller_, &TLookAndFeelController::Applied, this,
            &TLookAndFeelCommands::FollowSkinInToolbar);
    FollowSkinInToolbar();
    using korvex::ui::ConnectHandler;
    ConnectHandler(nativeItem, &QAction::triggered, this, &TLookAndFeelCommands::N15Click);
    for (QAction* item : styleMenu->actions())
        ConnectHandler(item, &QAction::triggered, this, [this, item] { SkinKindClick(item); });
}

void TLookAndFeelCommands::LoadLookAndFeel() { controller_->Assign(ReadLookAndFeel(query_)); }

void TLookAndFeelCommands::SaveLookAndFeel() { WriteLookAndFeel(query_, controller_->Settings()); }

void TLookAndFeelCommands::BuildSkinMenu() {
    for (QAction* item : menus_.Build()) {
        korvex::ui::ConnectHandler(item, &QAction::triggered, this,
                                   [this, item] { SkinItemClick(item); });
    }
}

void TLookAndFeelCommands::N15Click() {
    menus_.NativeClick();
    SaveLookAndFeel();
}

void TLookAndFeelCommands::SkinKindClick(QAction* item) {
    menus_.KindClick(item);
    SaveLookAndFeel();
}

void TLookAndFeelCommands::SkinItemClick(QAction* item) {
    menus_.SkinClick(item);
    SaveLookAndFeel();
}

// Shaded from the panel colour of the current look, in place of the layout's sky blue, to the
// look's base colour (white in the light looks); the glyphs in the look's text colour.
void TLookAndFeelCommands::FollowSkinInToolbar() {
    toolbar_->setStyleSheet(ToolbarSheet(TLookAndFeelController::PanelColor(),
                                         QApplication::palette().color(QPalette::Base)));
    glyphs_.Tint(QApplication::palette());
}
