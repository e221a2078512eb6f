// The page tabs of an area on a bare tab control and menu, offscreen.
#include "page_tabs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace {

class PageTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        tabs = new QTabWidget(window.get());
        layout->addWidget(tabs);
        // The area's own first tab. The tests below expect TPageTabs never to give it a page ID,
        // never to open an editor for it and never to delete it.
        tabs->addTab(new QWidget, QStringLiteral("首页"));
        menu = new QMenu(window.get());
        // Constructing TPageTabs puts the add tab after the existing first tab, so the count
        // becomes 2. The "AddNew" string becomes the add tab's object name, as the first test
        // checks.
        pages = new TPageTabs(tabs, menu, QStringLiteral("AddNew"), window.get());
        // Each index that TPageTabs asks to edit is recorded in opened. The tests compare that
        // list to tell which tab an editor was opened for; the returned dialog is the editor that
        // Editor() hands back.
        pages->MakeEditor = [this](int index) {
            opened.push_back(index);
            return new QDialog(window.get());
        };
        window->resize(600, 300);
        window->show();
    }

    // Page IDs count from 100 in the order added.
    void AddPages(const QStringList& names) {
        // Each page is added just before the add tab. For example, AddPages({"A", "B"}) on a fresh
        // fixture puts A (ID 100) at tab 1 and B (ID 101) at tab 2, which pushes the add tab to 3.
        for (const QString& name : names) {
            auto* tab = new QWidget;
            // The "Tx" + name object name is what the deleted-names test relies on: page B is
            // named "TxB", so its parts named "TxB…" count as named after its tab.
            tab->setObjectName(QStringLiteral("Tx") + name);
            pages->AddPage(tab, name, nextId++);
        }
    }
    // The ID keeps counting across calls within one test. A later AddPages therefore goes on from
    // where the last one stopped, as with 102 in the deleted-page test.
    int nextId = 100;
    // Visible items: "-" for a separator, text and tag otherwise.
    QStringList MenuItems() const {
        QStringList items;
        for (QAction* item : menu->actions()) {
            // Only visible items are listed, so the expected lists match what a user would see in
            // the menu, whatever TPageTabs does with a deleted page's item.
            if (!item->isVisible()) continue;
            // The tag is the action's data as text. The checks below show it as the tab index
            // minus one for pages, and as the add tab's index minus one for "新建".
            items << (item->isSeparator()
                          ? QStringLiteral("-")
                          : item->text() + QLatin1Char(':') + item->data().toString());
        }
        return items;
    }
    // Null when no editor is open; the modal test relies on that once the editor has closed and
    // been released.
    QDialog* Editor() const { return pages->Editor(); }
    // Lets the closed editor go, as the event loop would.
    static void Release() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The window owns the tab control, the menu, TPageTabs and any open editor. Resetting it at
    // the end of each test deletes that whole tree.
    std::unique_ptr<QWidget> window;
    QTabWidget* tabs = nullptr;
    QMenu* menu = nullptr;
    TPageTabs* pages = nullptr;
    std::vector<int> opened;
};

TEST_F(PageTabsTest, AddTabStaysLastAndMenuTagsFollowThePages) {
    EXPECT_EQ(TPageTabs::kAddTabCaption, "     ");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), TPageTabs::kAddTabCaption);
    EXPECT_EQ(tabs->widget(1)->objectName(), "AddNew");
    EXPECT_EQ(MenuItems(), (QStringList{"新建:0", "-"}));

    AddPages({"A", "B", "C"});
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(3), "C");
    EXPECT_EQ(tabs->widget(4), pages->AddTab());
    // Worked example: A, B and C sit at tabs 1 to 3, so they get tags 0 to 2. The add tab is at 4,
    // so "新建" gets 3.
    EXPECT_EQ(MenuItems(), (QStringList{"新建:3", "-", "A:0", "B:1", "C:2"}));

    // Clear leaves the area's first tab and the add tab, and the menu goes back to its empty form
    // with tag 0.
    pages->Clear();
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(MenuItems(), (QStringList{"新建:0", "-"}));
}

// The colour of the add tab's "+" at its middle.
QColor PlusColor(QTabWidget* tabs) {
    // The icon is drawn at 16×16 with scale 1.0, so the sample at (8, 8) is its middle.
    const QImage image = tabs->tabIcon(tabs->count() - 1).pixmap(QSize(16, 16), 1.0).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The add tab keeps its blank caption and shows a "+" in the look's text colour, also after the
// look changes, so that it shows on light and dark looks alike.
TEST_F(PageTabsTest, AddTabShowsAPlusInTheLooksTextColourAndSaysWhatItDoes) {
    AddPages({"A"});
    const int add = pages->AddTabIndex();
    EXPECT_EQ(tabs->tabText(add), TPageTabs::kAddTabCaption);
    EXPECT_EQ(tabs->tabToolTip(add), QStringLiteral("新建页面"));
    ASSERT_FALSE(tabs->tabIcon(add).isNull());
    // Tab 1 is a page, and pages carry no icon; only the add tab does.
    EXPECT_TRUE(tabs->tabIcon(1).isNull());
    EXPECT_EQ(PlusColor(tabs), tabs->tabBar()->palette().color(QPalette::WindowText));

    const QPalette before = QApplication::palette();
    // Each colour must reach the icon in turn, so drawing it once with the first palette would
    // fail the second pass.
    for (const QColor text : {QColor(Qt::white), QColor(0x20, 0x40, 0x80)}) {
        QPalette look = before;
        look.setColor(QPalette::WindowText, text);
        QApplication::setPalette(look);
        // The widgets take the application's new palette from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return PlusColor(tabs) == text; }, 5000))
            << text.name().toStdString();
    }
    // The application palette is global to the process, so it is put back for the tests that run
    // after this one.
    QApplication::setPalette(before);
}

TEST_F(PageTabsTest, ClicksDoubleClicksAndMenuItemsOpenTheEditorWhereTheyShould) {
    AddPages({"A", "B"});
    // For each case: the tab made current first, the action, the index into the menu's actions
    // (Menu cases only), the index the editor must open for (nullopt when none may open), its
    // title, and the current tab afterwards.
    enum Action { Click, DblClick, Menu };
    const struct {
        const char* name;
        int tab;
        Action action;
        int menuItem;  // index among the menu's actions
        std::optional<int> editorFor;
        const char* caption;
        int activeAfter;
    } cases[] = {
        {"click on the first tab", 0, Click, 0, std::nullopt, "", 0},
        {"click on a page", 1, Click, 0, std::nullopt, "", 1},
        {"click on the add tab", 3, Click, 0, 3, "添加新页面", 3},
        {"double click on the first tab", 0, DblClick, 0, std::nullopt, "", 0},
        {"double click on the add tab", 3, DblClick, 0, std::nullopt, "", 3},
        {"double click on a page", 2, DblClick, 0, 2, "修改 [B] 页面", 2},
        {"menu item of a page", 0, Menu, 3, 2, "修改 [B] 页面", 2},
        {"menu item 新建", 1, Menu, 0, 3, "添加新页面", 3},
    };
    for (const auto& c : cases) {
        // Cleared so each case sees only the editors it opened itself.
        opened.clear();
        tabs->setCurrentIndex(c.tab);
        switch (c.action) {
            case Click:
                pages->Click();
                break;
            case DblClick:
                pages->DblClick();
                break;
            case Menu:
                // With two pages the menu's actions are 新建, the separator, A and B. Index 3 is
                // therefore B, and its editor opens for tab 2.
                menu->actions().at(c.menuItem)->trigger();
                break;
        }
        EXPECT_EQ(tabs->currentIndex(), c.activeAfter) << c.name;
        if (!c.editorFor) {
            EXPECT_TRUE(opened.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(opened, std::vector<int>{*c.editorFor}) << c.name;
        ASSERT_NE(Editor(), nullptr) << c.name;
        EXPECT_EQ(Editor()->windowTitle(), c.caption) << c.name;
        // The editor is closed and released before the next case, because only one may be open at
        // a time.
        Editor()->accept();
        Release();
    }
}

TEST_F(PageTabsTest, TheTabBarOpensTheEditorOnClickAndDoubleClick) {
    AddPages({"A"});
    QTabBar* bar = tabs->tabBar();
    // Real mouse events on the tab bar: a double click on page A at tab 1, then, after that editor
    // is gone, a click on the add tab at tab 2.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(opened, std::vector<int>{1});
    EXPECT_EQ(Editor()->windowTitle(), "修改 [A] 页面");
    Editor()->reject();
    Release();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(opened, (std::vector<int>{1, 2}));
    EXPECT_EQ(Editor()->windowTitle(), "添加新页面");
}

TEST_F(PageTabsTest, OneEditorAtATimeModalAndReleasedWhenItCloses) {
    AddPages({"A"});
    tabs->setCurrentIndex(2);
    pages->Click();
    QPointer<QDialog> first = Editor();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(first->parentWidget(), window.get());
    // Action 2 is page A's item. Neither it nor the click on the add tab may open a second editor
    // while the first is open.
    menu->actions().at(2)->trigger();  // the page's item while the editor is open
    pages->Click();
    EXPECT_EQ(opened.size(), 1u) << "no second editor while one is open";

    first->reject();
    Release();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(Editor(), nullptr);
    tabs->setCurrentIndex(1);
    pages->DblClick();
    // Worked example: 2 came from the click on the add tab, which sits at tab 2 with one page, and
    // 1 from the double click on A once the first editor was released.
    EXPECT_EQ(opened, (std::vector<int>{2, 1}));
}

TEST_F(PageTabsTest, LeavingAnAddUnsavedReturnsToTheLastPage) {
    const struct {
        const char* name;
        bool accept;
        bool hideLast;
        int activeAfter;
    } cases[] = {
        {"cancelled", false, false, 2},
        {"cancelled, the last page deleted meanwhile", false, true, 0},
        {"saved", true, false, 4},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty area. nextId goes on rising across cases, but only tab
        // indexes are checked.
        pages->Clear();
        AddPages({"A", "B", "C"});
        // Making page B at tab 2 current first gives the add tab a page to return to. Cancelling
        // therefore lands on 2, or on 0 once tab 2 has been deleted, while saving stays on the add
        // tab at 4.
        tabs->setCurrentIndex(2);
        tabs->setCurrentIndex(pages->AddTabIndex());
        if (c.hideLast) pages->DeletePage(2, QStringLiteral("TX"));
        pages->Click();
        ASSERT_NE(Editor(), nullptr) << c.name;
        c.accept ? Editor()->accept() : Editor()->reject();
        Release();
        EXPECT_EQ(tabs->currentIndex(), c.activeAfter) << c.name;
    }
}

TEST_F(PageTabsTest, ADeletedPageIsHiddenAndIndexesAndTagsStay) {
    AddPages({"A", "B"});
    EXPECT_EQ(pages->PageIdAt(1), 100);
    EXPECT_EQ(pages->PageIdAt(2), 101);
    EXPECT_EQ(pages->IndexOfPage(101), 2);
    EXPECT_EQ(pages->PageIdAt(0), std::nullopt) << "the area's own first tab";
    EXPECT_EQ(pages->PageIdAt(3), std::nullopt) << "the add tab";
    tabs->setCurrentIndex(2);
    // The returned name is built from the given prefix and a count of pages deleted before, so the
    // first deletion gets 0.
    EXPECT_EQ(pages->DeletePage(2, QStringLiteral("TX")), "TXDELETEDPAGE0");
    EXPECT_EQ(tabs->currentIndex(), 0) << "not the add tab";
    // The tab stays in place, only hidden, so page A keeps index 1, the add tab keeps index 3 and
    // the count stays at 4.
    EXPECT_EQ(tabs->count(), 4);
    EXPECT_FALSE(tabs->isTabVisible(2));
    EXPECT_EQ(pages->HiddenCount(), 1);
    EXPECT_EQ(pages->PageIdAt(2), std::nullopt);
    EXPECT_EQ(pages->IndexOfPage(101), -1);
    EXPECT_EQ(MenuItems(), (QStringList{"新建:2", "-", "A:0"}));

    // Deleting the first tab or the add tab returns an empty name and hides nothing, so
    // HiddenCount stays at 1.
    EXPECT_TRUE(pages->DeletePage(0, "TX").isEmpty()) << "neither the first tab nor the add tab";
    EXPECT_TRUE(pages->DeletePage(3, "TX").isEmpty());
    EXPECT_EQ(pages->HiddenCount(), 1);

    AddPages({"B"});
    // The new page goes after the hidden tab, at index 3 with ID 102. Its menu tag is 2, and
    // triggering it opens the editor for tab 3.
    EXPECT_EQ(tabs->tabText(3), "B");
    EXPECT_EQ(pages->PageIdAt(3), 102);
    EXPECT_EQ(MenuItems(), (QStringList{"新建:3", "-", "A:0", "B:2"}));
    menu->actions().last()->trigger();
    EXPECT_EQ(opened, std::vector<int>{3});
}

// A deleted page frees its names: what is named after its tab takes the deleted name in that
// part's place, other names of ours take it before theirs, Qt's own parts keep theirs.
TEST_F(PageTabsTest, ADeletedPagesNamesAreFreedForPagesMadeLater) {
    AddPages({"A", "B"});
    // Page B, whose object name is "TxB".
    QWidget* tab = tabs->widget(2);
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"TxBcxButtonSend", "TXDELETEDPAGE1cxButtonSend"},
        {"TxBTableView", "TXDELETEDPAGE1TableView"},
        {"RxPage2Chart1", "TXDELETEDPAGE1_RxPage2Chart1"},
        {"qt_scrollarea_viewport", "qt_scrollarea_viewport"},
        {"", ""},
    };
    std::vector<QObject*> parts;
    for (const auto& c : cases) {
        auto* part = new QWidget(tab);
        part->setObjectName(c.before);
        // Each name is given both to a child widget of the page and to a QObject under that child,
        // so the renaming must reach more than one level.
        parts.push_back(new QObject(part));  // deeper down too
        parts.back()->setObjectName(c.before);
    }
    // Deleting page A first makes B the second deleted page, so its name ends in 1.
    pages->DeletePage(1, QStringLiteral("TX"));  // one deleted before
    EXPECT_EQ(pages->DeletePage(2, QStringLiteral("TX")), "TXDELETEDPAGE1");
    EXPECT_EQ(tab->objectName(), "TXDELETEDPAGE1");
    EXPECT_EQ(tabs->tabText(2), "TXDELETEDPAGE1");
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Checks the inner QObject, then through parent() the widget that holds it.
        EXPECT_EQ(parts[i]->objectName(), cases[i].after) << cases[i].before;
        EXPECT_EQ(parts[i]->parent()->objectName(), cases[i].after) << cases[i].before;
    }
}

}  // namespace
