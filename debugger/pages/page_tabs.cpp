/*
 * Keeps one area's tabs in a fixed order: the first tab at index 0, pages at 1 to count-2, and the
 * add tab last. A page's menu item carries its tab index minus one, and "新建" carries the add
 * tab's. Clicks on the tab bar and on menu items all end in Click or DblClick. These get a dialog
 * from MakeEditor and show it without blocking, and editor_ keeps at most one open at a time.
 * Deleted pages are only hidden and renamed, so the index arithmetic never shifts.
 */
#include "page_tabs.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

#include "application.h"
#include "toolbar_glyphs.h"

const QString TPageTabs::kAddTabCaption = QStringLiteral("     ");

void ShowEditorDialog(QDialog* dialog, QWidget* window) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->adjustSize();
    // adjustSize comes first so rect() has the final size. For example, a window centred at
    // (600,400) and a 200x100 dialog (rect centre 99,49) move it to (501,351).
    if (window != nullptr) dialog->move(window->geometry().center() - dialog->rect().center());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

TPageTabs::TPageTabs(QTabWidget* tabs, QMenu* menu, const QString& addTabName, QWidget* window)
    : QObject(tabs), tabs_(tabs), menu_(menu), window_(window) {
    addTab_ = new QWidget;
    addTab_->setObjectName(addTabName);
    auto* layout = new QHBoxLayout(addTab_);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_->addTab(addTab_, kAddTabCaption);
    tabs_->setTabToolTip(AddTabIndex(), QStringLiteral("新建页面"));
    TintAddTab();
    tabBar_ = tabs_->tabBar();
    tabBar_->installEventFilter(this);

    QAction* newItem = menu_->addAction(QStringLiteral("新建"));
    newItem->setData(0);
    menu_->addSeparator();
    korvex::ui::ConnectHandler(newItem, &QAction::triggered, this,
                               [this, newItem] { MenuItemClick(newItem); });

    using korvex::ui::ConnectHandler;
    // tabBarClicked arrives before the current tab changes, so the current index is set first for
    // Click to read. An index of -1 means no tab was under the cursor.
    ConnectHandler(tabs_, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index < 0) return;
        tabs_->setCurrentIndex(index);
        Click();
    });
    ConnectHandler(tabs_, &QTabWidget::tabBarDoubleClicked, this, [this](int index) {
        if (index < 0) return;
        tabs_->setCurrentIndex(index);
        DblClick();
    });
    ConnectHandler(tabs_, &QTabWidget::currentChanged, this, &TPageTabs::Change);
}

int TPageTabs::AddTabIndex() const { return tabs_->count() - 1; }

void TPageTabs::TintAddTab() {
    tabs_->setTabIcon(AddTabIndex(), GlyphIcon(TGlyph::AddPage, tabs_->tabBar()->palette()));
}

bool TPageTabs::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
        watched == tabBar_) {
        TintAddTab();
    }
    return QObject::eventFilter(watched, event);
}

// Index 0 and the add tab are excluded. Hidden, deleted tabs still count here.
bool TPageTabs::IsPage(int index) const { return index > 0 && index < AddTabIndex(); }

QAction* TPageTabs::NewItem() const { return menu_->actions().first(); }

// Example: with only the first tab and the add tab, the page goes in at index 1, its item gets tag
// 0, the add tab moves to 2, and "新建" gets tag 1.
int TPageTabs::AddPage(QWidget* tab, const QString& caption, int pageId) {
    pageIds_.insert(tab, pageId);
    const int index = tabs_->insertTab(AddTabIndex(), tab, caption);
    QAction* item = menu_->addAction(caption);
    item->setData(index - 1);
    korvex::ui::ConnectHandler(item, &QAction::triggered, this,
                               [this, item] { MenuItemClick(item); });
    NewItem()->setData(AddTabIndex() - 1);
    return index;
}

std::optional<int> TPageTabs::PageIdAt(int index) const {
    if (!IsPage(index)) return std::nullopt;
    return PageIdOf(tabs_->widget(index));
}

std::optional<int> TPageTabs::PageIdOf(const QWidget* tab) const {
    const auto found = pageIds_.find(tab);
    if (found == pageIds_.end()) return std::nullopt;
    return *found;
}

int TPageTabs::IndexOfPage(int pageId) const {
    // A deleted page has no entry in pageIds_, so PageIdAt gives nullopt and it never matches.
    for (int index = 1; index < AddTabIndex(); ++index) {
        if (PageIdAt(index) == pageId) return index;
    }
    return -1;
}

QString TPageTabs::DeletePage(int index, const QString& prefix) {
    if (!IsPage(index)) return {};
    // HiddenCount is taken before this tab is hidden, so the first page deleted gets number 0.
    const QString deleted = prefix + QStringLiteral("DELETEDPAGE%1").arg(HiddenCount());
    QWidget* tab = tabs_->widget(index);
    pageIds_.remove(tab);
    const QString old = tab->objectName();
    // Example with the tab named "TXPAGE3" and prefix "TX": the child "TXPAGE3Grid" becomes
    // "TXDELETEDPAGE0Grid", and "Grid" becomes "TXDELETEDPAGE0_Grid".
    for (QObject* object : tab->findChildren<QObject*>()) {
        const QString name = object->objectName();
        // Qt's own parts ("qt_scrollarea_viewport") keep theirs: styles may look for them.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        object->setObjectName(!old.isEmpty() && name.startsWith(old)
                                  ? deleted + name.mid(old.size())
                                  : deleted + QLatin1Char('_') + name);
    }
    tab->setObjectName(deleted);
    tabs_->setTabText(index, deleted);
    for (QAction* item : menu_->actions()) {
        // Separators carry no data, which converts to 0. Skipping them keeps the separator from
        // hiding when the page at index 1 is deleted.
        if (item != NewItem() && !item->isSeparator() && item->data().toInt() == index - 1) {
            item->setVisible(false);
        }
    }
    // Read before hiding, because hiding the active tab changes the current index.
    const bool active = tabs_->currentIndex() == index;
    tabs_->setTabVisible(index, false);
    // Hiding the active tab may leave the add tab active; the first tab is the calmer place.
    if (active && tabs_->currentIndex() == AddTabIndex()) tabs_->setCurrentIndex(0);
    return deleted;
}

int TPageTabs::HiddenCount() const {
    int hidden = 0;
    for (int i = 0; i < tabs_->count(); ++i) {
        if (!tabs_->isTabVisible(i)) ++hidden;
    }
    return hidden;
}

void TPageTabs::Clear() {
    pageIds_.clear();
    // removeTab does not delete the widget, so each page is deleted here, hidden ones too;
    // DELETEDPAGE numbering then starts again at 0. The menu keeps its first two actions, "新建" and
    // the separator.
    while (AddTabIndex() > 1) {
        QWidget* tab = tabs_->widget(1);
        tabs_->removeTab(1);
        delete tab;
    }
    while (menu_->actions().size() > 2) delete menu_->actions().last();
    NewItem()->setData(0);
}

void TPageTabs::OpenEditor(int index, const QString& caption, bool adding) {
    QDialog* dialog = MakeEditor(index);
    dialog->setWindowTitle(caption);
    editor_ = dialog;
    if (adding) {
        // Leaving the add dialog unsaved takes the user back from the add tab.
        connect(dialog, &QDialog::finished, this, [this](int result) {
            if (result == QDialog::Accepted) return;
            // Falls back to the first tab when the last page selected has since been deleted
            // (hidden) or no longer exists.
            const int last = lastPageIndex_;
            tabs_->setCurrentIndex(last < tabs_->count() && tabs_->isTabVisible(last) ? last : 0);
        });
    }
    ShowEditorDialog(dialog, window_);
}

void TPageTabs::Click() {
    const int index = tabs_->currentIndex();
    // Acts only when the add tab is current. The add tab is never index 0, because the area's own
    // tab is always there.
    if (index == 0 || index != AddTabIndex()) return;
    // A second click while an editor is showing is ignored; editor_ becomes null once a closed
    // dialog is deleted.
    if (editor_ && editor_->isVisible()) return;
    OpenEditor(index, QStringLiteral("添加新页面"), true);
}

void TPageTabs::DblClick() {
    const int index = tabs_->currentIndex();
    if (!IsPage(index)) return;
    if (editor_ && editor_->isVisible()) return;
    OpenEditor(index, QStringLiteral("修改 [") + tabs_->tabText(index) + QStringLiteral("] 页面"),
               false);
}

void TPageTabs::Change(int index) {
    // The add tab is never recorded, so cancelling a new page returns to the tab selected before
    // it.
    if (index >= 0 && index != AddTabIndex()) lastPageIndex_ = index;
    emit Changed(index);
}

void TPageTabs::MenuItemClick(QAction* item) {
    const int tag = item->data().toInt();
    tabs_->setCurrentIndex(tag + 1);
    // Example: with the first tab, two pages and the add tab (count 4), "新建" has tag 2 and reaches
    // index 3, the add tab, so Click runs. The item with tag 1 reaches index 2 and runs DblClick.
    if (tabs_->count() == tag + 2) {
        Click();
    } else {
        DblClick();
    }
}
