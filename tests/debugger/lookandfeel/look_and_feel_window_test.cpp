// The display menus of the main window: what each choice does to the store, the check marks and
// the enabled states, and what a restart restores.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <optional>

#include "commsetting.h"
#include "look_and_feel.h"
#include "look_and_feel_controller.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "skin_table.h"
#include "sql_quote.h"
#include "store.h"
#include "store_query.h"

using korvex::debugger::TMainForm;

namespace {

// The object names of the style items, each read by Menus(), which expects at most one of them
// checked; "N17" carries data -1 and "Office111" carries 3 (checked in the first test).
const char* const kStyleItems[] = {"N17", "Flat1", "Standard1", "UltraFlat1", "Office111"};

// What the display menus show.
struct MenuState {
    bool nativeChecked;
    bool styleMenuEnabled;
    bool skinMenuEnabled;
    std::string styleChecked;  // empty: none
    std::string skinChecked;   // empty: none

    // Memberwise comparison of all five fields, so EXPECT_EQ fails on any one differing check
    // mark, enabled state or checked name.
    bool operator==(const MenuState&) const = default;
};

// Lets gtest print a MenuState in failure messages; the bools print as 1 or 0 because no boolalpha
// is set.
std::ostream& operator<<(std::ostream& out, const MenuState& s) {
    return out << "{native " << s.nativeChecked << ", N16 " << s.styleMenuEnabled << ", N14 "
               << s.skinMenuEnabled << ", style " << s.styleChecked << ", skin " << s.skinChecked
               << "}";
}

// The four columns of the KXConfig row, as text.
struct StoredRow {
    // Held as text so a row compares exactly as the query returns it, e.g. {"0", "0",
    // "MoneyTwins", "1"}.
    QString Kind, NativeStyle, SkinName, UseSkins;
    bool operator==(const StoredRow&) const = default;
};

// Printer for failure messages, also used when the row sits inside the std::optional that Stored()
// returns.
std::ostream& operator<<(std::ostream& out, const StoredRow& r) {
    return out << "{" << r.Kind.toStdString() << ", " << r.NativeStyle.toStdString() << ", "
               << r.SkinName.toStdString() << ", " << r.UseSkins.toStdString() << "}";
}

// Each test gets its own temporary folder, which both the form and the store helpers open, so no
// settings leak between tests.
class LookAndFeelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        Start();
    }

    // Builds the window the way a run does: construct on the folder, FormCreate, then show.
    void Start() {
        // Resetting first destroys the old form before the new one is made; make_unique runs
        // before the assignment, so without this the old and new forms would both be alive during
        // construction.
        form.reset();
        form = std::make_unique<TMainForm>(folder.path());
        form->FormCreate();
        form->show();
    }

    // The old window is closed before it is destroyed, so what a new form shows can only come from
    // the store in the folder.
    void Restart() {
        form->close();
        Start();
    }

    // Menu items that hold a submenu are found by name on the action or, failing that, on the
    // submenu itself.
    QAction* Item(const char* name) {
        // findChild searches all descendants by object name and returns the first match.
        if (auto* action = form->findChild<QAction*>(name)) return action;
        auto* menu = form->findChild<QMenu*>(name);
        // A missing item is a non-fatal failure that names it.
        EXPECT_NE(menu, nullptr) << name;
        return menu ? menu->menuAction() : nullptr;
    }
    // The skin items are the actions of the submenu reached through "N14", in the order of
    // TSkinTable::BuiltIn().SkinNames().
    QList<QAction*> SkinItems() { return Item("N14")->menu()->actions(); }
    // Matches on the exact, case-sensitive text of the item.
    QAction* SkinItem(const QString& name) {
        for (QAction* item : SkinItems()) {
            if (item->text() == name) return item;
        }
        ADD_FAILURE() << "no skin item " << name.toStdString();
        return nullptr;
    }

    // "skin:Name" chooses a skin, anything else is the name of an item.
    void Click(const QString& what) {
        // "skin:DarkSide".mid(5) gives "DarkSide".
        if (what.startsWith("skin:")) {
            SkinItem(what.mid(5))->trigger();
        } else {
            // The QByteArray from toLatin1 lives until the end of the full expression, so the char
            // pointer stays valid for the lookup.
            Item(what.toLatin1().constData())->trigger();
        }
    }

    // Gathers the check marks and enabled states; each loop flags a second checked item in its
    // group and leaves the name empty when none is checked.
    MenuState Menus() {
        MenuState state{Item("N15")->isChecked(), Item("N16")->isEnabled(),
                        Item("N14")->isEnabled(), "", ""};
        for (const char* name : kStyleItems) {
            if (!Item(name)->isChecked()) continue;
            EXPECT_EQ(state.styleChecked, "") << "two style items checked";
            state.styleChecked = name;
        }
        for (QAction* item : SkinItems()) {
            if (!item->isChecked()) continue;
            EXPECT_EQ(state.skinChecked, "") << "two skin items checked";
            state.skinChecked = item->text().toStdString();
        }
        return state;
    }

    TLookAndFeelController& Controller() {
        // The controller is found as a child of the form by this name.
        auto* controller = form->findChild<TLookAndFeelController*>("dxSkinController1");
        EXPECT_NE(controller, nullptr);
        return *controller;
    }

    // Opens its own store on the folder each call, so it sees what was written rather than the
    // form's state; no row gives nullopt, and only the first row is read.
    std::optional<StoredRow> Stored() {
        TStore store(folder.path());
        TStoreQuery query(store);
        OpenQuery(query, "SELECT * FROM KXConfig");
        if (query.Eof()) return std::nullopt;
        return StoredRow{query.AsString("Kind"), query.AsString("NativeStyle"),
                         query.AsString("SkinName"), query.AsString("UseSkins")};
    }

    // The UPDATE has no WHERE, so it changes every row, and it changes nothing when the table is
    // empty; each value goes through stmt::Quote.
    void Store(const StoredRow& row) {
        TStore store(folder.path());
        TStoreQuery query(store);
        ExecQuery(query, QStringLiteral("UPDATE KXConfig SET Kind=%1, NativeStyle=%2, "
                                        "SkinName=%3, UseSkins=%4")
                             .arg(stmt::Quote(row.Kind), stmt::Quote(row.NativeStyle),
                                  stmt::Quote(row.SkinName), stmt::Quote(row.UseSkins)));
    }

    // The look drawn now, by name: a skin or kind of the table, or "native".
    QString Drawn() {
        // An empty application style sheet counts as the native look.
        if (qApp->styleSheet().isEmpty()) return QStringLiteral("native");
        const TSkinTable& table = TSkinTable::BuiltIn();
        // Kinds are searched before skins, and a look matches only when both its style sheet and
        // its window colour equal the application's; the first match wins, and no match gives
        // "unknown".
        for (const auto* looks : {&table.Kinds(), &table.Skins()}) {
            for (const TLook& look : *looks) {
                if (look.StyleSheet == qApp->styleSheet() &&
                    look.Palette.color(QPalette::Window) ==
                        QApplication::palette().color(QPalette::Window))
                    return look.Name;
            }
        }
        return QStringLiteral("unknown");
    }

    korvex::test::MessageRecorder messages;
    QTemporaryDir folder;
    // Declared last, so it is destroyed first, while the folder still exists.
    std::unique_ptr<TMainForm> form;
};

TEST_F(LookAndFeelWindowTest, FirstStartShowsTheNativeLookWithSkinsReady) {
    // On first start "N15" is checked, both menus are disabled, yet "N17" and MoneyTwins already
    // carry check marks.
    EXPECT_EQ(Menus(), (MenuState{true, false, false, "N17", "MoneyTwins"}));
    EXPECT_EQ(Drawn(), "native");
    EXPECT_EQ(Controller().Settings(), DefaultLookAndFeel());
    const QList<QAction*> items = SkinItems();
    // Nineteen skin items; each one's data is its index in SkinNames(), e.g. the first item
    // carries 0.
    ASSERT_EQ(items.size(), 19);
    const QStringList names = TSkinTable::BuiltIn().SkinNames();
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->text(), names[i]);
        EXPECT_EQ(items[i]->data().toInt(), i);
    }
    EXPECT_EQ(Item("N17")->data().toInt(), -1);
    EXPECT_EQ(Item("Office111")->data().toInt(), 3);
    // Nothing on a normal start may show a message box.
    EXPECT_TRUE(messages.shown.empty());
}

// One menu scenario: the clicks in order, the row expected in the store afterwards, the menu
// state, and the name Drawn() should return.
struct MenuCase {
    const char* label;
    QStringList clicks;
    StoredRow stored;
    MenuState menus;
    const char* drawn;
};

// gtest prints only the label for a parameter.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.label; }

// Inherits the fixture, so every parameter starts on a fresh folder and window.
class MenuChoices : public LookAndFeelWindowTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuChoices, AreStoredShownAndRestored) {
    const MenuCase& c = GetParam();
    for (const QString& click : c.clicks) Click(click);
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(Menus(), c.menus);
    EXPECT_EQ(Drawn(), c.drawn);
    // Copied before the restart, because the controller goes away with the old form.
    const TLookAndFeel chosen = Controller().Settings();

    // After the restart the same settings, menus and look must come back from the store alone.
    Restart();
    EXPECT_EQ(Controller().Settings(), chosen);
    EXPECT_EQ(Menus(), c.menus);
    EXPECT_EQ(Drawn(), c.drawn);
    EXPECT_TRUE(messages.shown.empty());
}

// Example, "UseSkinsAgainKeepsTheKind": "N15" unchecks, "Office111" stores Kind "3", then "N17"
// sets UseSkins to "1" while Kind stays "3" and MoneyTwins is drawn; the lambda names each
// instance after its label.
INSTANTIATE_TEST_SUITE_P(Menus, MenuChoices,
                         ::testing::Values(MenuCase{"NativeOffShowsTheSkin",
                                                    {"N15"},
                                                    {"0", "0", "MoneyTwins", "1"},
                                                    {false, true, true, "N17", "MoneyTwins"},
                                                    "MoneyTwins"},
                                           MenuCase{"FlatTurnsSkinsOff",
                                                    {"N15", "Flat1"},
                                                    {"0", "0", "MoneyTwins", "0"},
                                                    {false, true, false, "Flat1", "MoneyTwins"},
                                                    "Flat"},
                                           MenuCase{"UseSkinsAgainKeepsTheKind",
                                                    {"N15", "Office111", "N17"},
                                                    {"3", "0", "MoneyTwins", "1"},
                                                    {false, true, true, "N17", "MoneyTwins"},
                                                    "MoneyTwins"},
                                           MenuCase{"KindAfterKind",
                                                    {"N15", "UltraFlat1", "Standard1"},
                                                    {"1", "0", "MoneyTwins", "0"},
                                                    {false, true, false, "Standard1", "MoneyTwins"},
                                                    "Standard"},
                                           MenuCase{"DarkSkin",
                                                    {"N15", "skin:DarkSide"},
                                                    {"0", "0", "DarkSide", "1"},
                                                    {false, true, true, "N17", "DarkSide"},
                                                    "DarkSide"},
                                           MenuCase{"SkinThenNativeAgain",
                                                    {"N15", "skin:Pumpkin", "N15"},
                                                    {"0", "1", "Pumpkin", "1"},
                                                    {true, false, false, "N17", "Pumpkin"},
                                                    "native"},
                                           // A click on the checked item leaves it checked.
                                           MenuCase{"CheckedKindClickedAgain",
                                                    {"N15", "Standard1", "Standard1"},
                                                    {"1", "0", "MoneyTwins", "0"},
                                                    {false, true, false, "Standard1", "MoneyTwins"},
                                                    "Standard"},
                                           MenuCase{"CheckedSkinClickedAgain",
                                                    {"N15", "skin:Valentine", "skin:Valentine"},
                                                    {"0", "0", "Valentine", "1"},
                                                    {false, true, true, "N17", "Valentine"},
                                                    "Valentine"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Checking "N15" again after "Office111" disables both menus; unchecking it enables both even with
// skins off, "Office111" stays checked, and the look drawn is the kind named "Office11".
TEST_F(LookAndFeelWindowTest, UncheckingNativeEnablesBothMenusEvenWithSkinsOff) {
    Click("N15");
    Click("Office111");
    Click("N15");
    EXPECT_EQ(Menus(), (MenuState{true, false, false, "Office111", "MoneyTwins"}));
    Click("N15");
    EXPECT_EQ(Menus(), (MenuState{false, true, true, "Office111", "MoneyTwins"}));
    EXPECT_EQ(Drawn(), "Office11");
}

// A row written before start and what the start must make of it.
struct RestoreCase {
    const char* label;
    StoredRow stored;
    MenuState menus;
    const char* drawn;
};

// Example, "SkinNameInOtherCase": "darkside" matches no item in case, so no skin is checked and
// Kind "3" draws "Office11"; "KindWithoutAnItem" with Kind "7" checks no style item and draws
// "Flat".
TEST_F(LookAndFeelWindowTest, StoredSettingsComeBackAtStart) {
    const RestoreCase cases[] = {
        {"KindWithSkinsOff",
         {"2", "0", "Pumpkin", "0"},
         {false, true, false, "UltraFlat1", "Pumpkin"},
         "UltraFlat"},
        {"DarkSkin",
         {"3", "0", "Office2007Black", "1"},
         {false, true, true, "N17", "Office2007Black"},
         "Office2007Black"},
        {"NativeOverKind",
         {"1", "1", "Blue", "0"},
         {true, false, false, "Standard1", "Blue"},
         "native"},
        // A skin the menu does not offer: nothing checked, the kind drawn, the name kept.
        {"UnknownSkin", {"0", "0", "Office2010Blue", "1"}, {false, true, true, "N17", ""}, "Flat"},
        {"SkinNameInOtherCase",
         {"3", "0", "darkside", "1"},
         {false, true, true, "N17", ""},
         "Office11"},
        {"KindWithoutAnItem", {"7", "0", "Blue", "0"}, {false, true, false, "", "Blue"}, "Flat"},
    };
    for (const RestoreCase& c : cases) {
        form->close();
        // Written between close and start, so the next start reads this row.
        Store(c.stored);
        Start();
        EXPECT_EQ(Menus(), c.menus) << c.label;
        EXPECT_EQ(Drawn(), c.drawn) << c.label;
        EXPECT_EQ(Controller().Settings().SkinName, c.stored.SkinName) << c.label;
        // The row must be unchanged after the start.
        EXPECT_EQ(Stored(), c.stored) << c.label << ": loading writes nothing";
    }
    EXPECT_TRUE(messages.shown.empty());
}

// Each numeric column in turn gets "x1": one critical message, the window still shown, an empty
// status panel, no skin items, and the layout settings drawn as Office2007Silver.
TEST_F(LookAndFeelWindowTest, BadStoredNumberIsShownAndTheRestOfTheStartSkipped) {
    for (const char* column : {"Kind", "NativeStyle", "UseSkins"}) {
        form->close();
        // A valid row first, so only one column is bad in each round.
        Store({"1", "0", "Blue", "0"});
        {
            TStore store(folder.path());
            TStoreQuery query(store);
            // The column name comes from the fixed list above.
            ExecQuery(query, QStringLiteral("UPDATE KXConfig SET %1='x1'").arg(column));
        }
        // Cleared so the count holds only this start's messages.
        messages.shown.clear();
        Start();
        ASSERT_EQ(messages.shown.size(), 1u) << column;
        EXPECT_EQ(messages.shown[0].text, "'x1' is not a valid integer value") << column;
        EXPECT_EQ(messages.shown[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->findChild<QLabel*>("StatusPanel0")->text(), "") << column;
        EXPECT_TRUE(SkinItems().isEmpty()) << column;
        EXPECT_EQ(Controller().Settings(), LayoutLookAndFeel()) << column;
        EXPECT_EQ(Drawn(), "Office2007Silver") << column;
    }
    // The style menu still works, and its choice replaces the bad row.
    Click("Flat1");
    // The choice rewrites all four columns, including the bad one, with SkinName taken from the
    // layout settings.
    EXPECT_EQ(Stored(), (StoredRow{"0", "0", "Office2007Silver", "0"}));
    EXPECT_EQ(Drawn(), "Flat");
}

// With the row deleted, the start shows the defaults; choices change the drawing but are not
// stored, so the restart is native again.
TEST_F(LookAndFeelWindowTest, WithoutARowChoicesHoldForTheRunOnly) {
    form->close();
    {
        TStore store(folder.path());
        TStoreQuery query(store);
        ExecQuery(query, "DELETE FROM KXConfig");
    }
    Start();
    EXPECT_EQ(Menus(), (MenuState{true, false, false, "N17", "MoneyTwins"}));
    Click("N15");
    Click("skin:Coffee");
    EXPECT_EQ(Drawn(), "Coffee");
    EXPECT_EQ(Stored(), std::nullopt);
    Restart();
    EXPECT_EQ(Drawn(), "native");
    EXPECT_EQ(Menus(), (MenuState{true, false, false, "N17", "MoneyTwins"}));
    EXPECT_TRUE(messages.shown.empty());
}

// The skin's window colour must reach an open dialog, the form and the toolbar gradient ("stop:0 "
// plus the colour's name); each round ends with "N15", so after the loop the toolbar uses the
// application palette.
TEST_F(LookAndFeelWindowTest, OpenWindowsAndTheToolbarFollowTheSkin) {
    TCommSettingDlg* dialog = form->CommSettingDlg;
    dialog->show();
    auto* toolbar = form->findChild<QToolBar*>("RzToolbar1");
    for (const char* skin : {"DarkSide", "Lilian"}) {
        Click("N15");
        Click(QStringLiteral("skin:%1").arg(skin));
        const QColor panel = TSkinTable::BuiltIn().FindSkin(skin)->Palette.color(QPalette::Window);
        EXPECT_EQ(dialog->palette().color(QPalette::Window), panel) << skin;
        EXPECT_EQ(form->palette().color(QPalette::Window), panel) << skin;
        EXPECT_TRUE(toolbar->styleSheet().contains("stop:0 " + panel.name())) << skin;
        Click("N15");
    }
    EXPECT_TRUE(toolbar->styleSheet().contains(
        "stop:0 " + QApplication::palette().color(QPalette::Window).name()));
    dialog->hide();
}

// Grabs the window as a user would see it in a light skin, a dark skin and the native look;
// KORVEX_GRAB_DIR keeps the pictures. The panel pixel the charts and the toolbar take their
// colour from must be the look's panel colour.
TEST_F(LookAndFeelWindowTest, GrabbedWindowShowsThePanelColourOfEachLook) {
    // The pictures go to a scratch folder that is removed at the end unless KORVEX_GRAB_DIR names
    // a folder to keep them in.
    QTemporaryDir scratch;
    const QByteArray keep = qgetenv("KORVEX_GRAB_DIR");
    const QDir out(keep.isEmpty() ? scratch.path() : QString::fromLocal8Bit(keep));
    auto* box = form->findChild<QGroupBox*>("cxGroupBoxDefault");
    // The clicks build on the state the previous entry left, so "dark-darkside.png" only picks the
    // skin, since "N15" was already unchecked, and "native.png" clicks "N17" and then "N15".
    const struct {
        const char* file;
        QStringList clicks;
    } looks[] = {
        {"light-office2007blue.png", {"N15", "skin:Office2007Blue"}},
        {"dark-darkside.png", {"skin:DarkSide"}},
        {"kind-flat.png", {"Flat1"}},
        {"kind-standard.png", {"Standard1"}},
        {"kind-ultraflat.png", {"UltraFlat1"}},
        {"kind-office11.png", {"Office111"}},
        {"native.png", {"N17", "N15"}},
    };
    for (const auto& look : looks) {
        for (const QString& click : look.clicks) Click(click);
        const QImage picture = form->grab().toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(out.filePath(look.file)));
        // The areas' add tabs draw their "+" in the text colour of the look.
        for (const char* name : {"cxPageControl1", "cxPageControl2"}) {
            auto* tabs = form->findChild<QTabWidget*>(name);
            ASSERT_NE(tabs, nullptr) << name;
            // The add tab is the last tab; its icon, drawn at 16x16 with ratio 1, must have its
            // centre pixel (8,8) in the tab bar's text colour.
            const QImage plus =
                tabs->tabIcon(tabs->count() - 1).pixmap(QSize(16, 16), 1.0).toImage();
            EXPECT_EQ(plus.pixelColor(8, 8), tabs->tabBar()->palette().color(QPalette::WindowText))
                << look.file << " " << name;
        }
        // 11 pixels in from the group box's left edge and 9 up from its bottom, mapped into the
        // form because the grab covers the whole form.
        const QPoint probe = box->mapTo(form.get(), QPoint(11, box->height() - 9));
        const QColor drawn = picture.pixelColor(probe);
        const QColor panel = TLookAndFeelController::PanelColor();
        // The native look allows each channel to be off by up to 16, e.g. drawn red 228 against
        // panel red 240 passes; any other look must match exactly.
        if (qApp->styleSheet().isEmpty()) {
            // The native style may shade a group box a little off the window colour.
            for (const auto& [a, b] :
                 {std::pair{drawn.red(), panel.red()}, std::pair{drawn.green(), panel.green()},
                  std::pair{drawn.blue(), panel.blue()}})
                EXPECT_LE(std::abs(a - b), 16) << look.file;
        } else {
            EXPECT_EQ(drawn, panel) << look.file;
        }
    }
}

}  // namespace
