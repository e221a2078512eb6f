#pragma once

#include <QString>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace korvex::ui {

// Menu items and toolbar commands carry the names that tests and later wiring find them by.
QAction* NamedAction(QObject* parent, const char* name, const QString& text);

// A menu whose action carries the name too, so enabling, disabling and checking it by name act on
// the item that shows it (findChild tells the two apart by type).
QMenu* NamedMenu(QWidget* parent, const char* name, const QString& title);

}  // namespace korvex::ui
