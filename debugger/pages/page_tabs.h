#pragma once

#include <QDialog>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QTabWidget;
class QWidget;

// Shows an editor dialog of the debugger: modal for the user, but without a nested event loop
// (the timers go on, and tests answer it directly), centred over window, released when it
// closes.
void ShowEditorDialog(QDialog* dialog, QWidget* window);

// The page tabs of one area, for transmit pages and receive chart pages alike: the area's own
// first tab, then one tab per page the user defined, then the add tab with its blank caption, a
// "+" in the look's text colour and the tool tip "新建页面";
// and the area's menu of pages: "新建", a separator, then one item per page, each item's tag the
// page's number (its tab index - 1; "新建" carries the add tab's number).
//
// A click on the add tab opens the page editor for a new page, a double click on a page's tab
// opens it for that page, and so do the menu's items. One editor at a time; see
// ShowEditorDialog. Each page's tab maps to the page's store ID, by which its area keeps it.
// Deleted pages are hidden, not destroyed, for the rest of the run, so tab indexes and menu tags
// stay aligned; DeletePage is the one way a page goes, in every area.
class TPageTabs : public QObject {
    Q_OBJECT

public:
    // The add tab's caption: blanks, so that it shows as an empty tab.
    static const QString kAddTabCaption;

    // tabs already holds the area's own first tab; the add tab, named addTabName, is appended.
    // menu is empty. window: the parent of the editors.
    TPageTabs(QTabWidget* tabs, QMenu* menu, const QString& addTabName, QWidget* window);

    QTabWidget* Tabs() const { return tabs_; }
    QMenu* Menu() const { return menu_; }
    // The last tab, with an empty horizontal layout for what the area shows on it.
    QWidget* AddTab() const { return addTab_; }
    int AddTabIndex() const;
    // The tab of a page (visible or deleted): neither the first tab nor the add tab.
    bool IsPage(int index) const;
    // The tab index of the page most recently selected (0 at start).
    int LastPageIndex() const { return lastPageIndex_; }

    // Inserts a page's tab before the add tab and appends its menu item; returns its index.
    int AddPage(QWidget* tab, const QString& caption, int pageId);
    // The store ID of the page at a tab index; nullopt for the first tab, the add tab and a
    // deleted page.
    std::optional<int> PageIdAt(int index) const;
    std::optional<int> PageIdOf(const QWidget* tab) const;
    // The tab index of a page, -1 when it has none (or was deleted).
    int IndexOfPage(int pageId) const;
    // A deleted page: its tab and menu item are hidden, it maps to no ID, and its names are
    // freed for pages made later. The tab is named prefix + "DELETEDPAGE" + the number of pages
    // deleted before it ("TXDELETEDPAGE0"); every object on it whose name starts with the tab's
    // old name takes the new name in that part's place, other named objects of ours take it
    // before theirs. When that leaves the add tab active, the first tab becomes active instead.
    // Returns the new name.
    QString DeletePage(int index, const QString& prefix);
    // The number of hidden (deleted) pages.
    int HiddenCount() const;
    // Removes every page's tab and menu item.
    void Clear();

    // Makes the editor for the page at a tab index (the add tab's index: a new page). The editor
    // accepts when it has saved or deleted the page.
    std::function<QDialog*(int index)> MakeEditor;
    // The editor that is open or closing, nullptr for none.
    QDialog* Editor() const { return editor_; }

    // Handlers of the tabs and the menu.
    void Click();
    void DblClick();
    void Change(int index);
    void MenuItemClick(QAction* item);

signals:
    // The active tab changed (LastPageIndex already follows it).
    void Changed(int index);

protected:
    // Draws the add tab's "+" again when the look changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TintAddTab();
    void OpenEditor(int index, const QString& caption, bool adding);
    QAction* NewItem() const;

    QTabWidget* tabs_;
    // Watched for look changes; compared without asking tabs_, which may be half destroyed then.
    QObject* tabBar_ = nullptr;
    QMenu* menu_;
    QWidget* window_;
    QWidget* addTab_;
    int lastPageIndex_ = 0;
    QPointer<QDialog> editor_;
    QHash<const QWidget*, int> pageIds_;
};
