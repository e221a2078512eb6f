// Look-and-feel settings in the store, the skin table's data, and the controller applying them
// to the whole application.
#include "look_and_feel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "contrast.h"
#include "look_and_feel_controller.h"
#include "skin_table.h"
#include "sql_quote.h"
#include "store_error.h"
#include "store_fixture.h"

namespace {

// ---- Settings in the store ------------------------------------------------------------------

class LookAndFeelStoreTest : public StoreTest {};

TEST_F(LookAndFeelStoreTest, TemplateRowHoldsTheDefaults) {
    EXPECT_EQ(ReadLookAndFeel(Query()), DefaultLookAndFeel());
    const TLookAndFeel defaults = DefaultLookAndFeel();
    EXPECT_EQ(defaults.Kind, 0);
    EXPECT_TRUE(defaults.NativeStyle);
    EXPECT_EQ(defaults.SkinName, "MoneyTwins");
    EXPECT_TRUE(defaults.UseSkins);
}

TEST_F(LookAndFeelStoreTest, NoRowReadsTheDefaultsAndWritingStoresNothing) {
    Exec("DELETE FROM KXConfig");
    EXPECT_EQ(ReadLookAndFeel(Query()), DefaultLookAndFeel());
    WriteLookAndFeel(Query(), {2, false, "Pumpkin", false});
    EXPECT_EQ(RowCount("KXConfig"), 0);
}

struct StoredCase {
    const char* label;
    const char* kind;
    const char* native;
    const char* skin;
    const char* useSkins;
    TLookAndFeel expected;
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.label; }

class StoredValues : public LookAndFeelStoreTest,
                     public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValues, ReadAsStored) {
    const StoredCase& c = GetParam();
    const auto text = [](const char* value) {
        return value ? stmt::Quote(QString::fromUtf8(value)) : QStringLiteral("NULL");
    };
    Exec(QStringLiteral("UPDATE KXConfig SET Kind=%1, NativeStyle=%2, SkinName=%3, UseSkins=%4")
             .arg(text(c.kind), text(c.native), text(c.skin), text(c.useSkins)));
    EXPECT_EQ(ReadLookAndFeel(Query()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoredValues,
    ::testing::Values(
        StoredCase{"Plain", "3", "0", "Office2007Blue", "1", {3, false, "Office2007Blue", true}},
        // Any number but 0 is on; a kind without a look is kept as stored.
        StoredCase{"OtherNumbers", "7", "2", "Blue", "-1", {7, true, "Blue", true}},
        StoredCase{"Nulls", nullptr, nullptr, nullptr, nullptr, {0, false, "", false}},
        StoredCase{"UnknownSkinKeptAsIs",
                   "1",
                   "0",
                   "office2007blue",
                   "0",
                   {1, false, "office2007blue", false}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(LookAndFeelStoreTest, ColumnWithoutADecimalIntegerFailsTheRead) {
    for (const char* column : {"Kind", "NativeStyle", "UseSkins"}) {
        for (const char* value : {"abc", "1.5", "", "0x1"}) {
            Exec(QStringLiteral("UPDATE KXConfig SET Kind='0', NativeStyle='1', UseSkins='1'"));
            Exec(QStringLiteral("UPDATE KXConfig SET %1=%2").arg(column, stmt::Quote(value)));
            EXPECT_THROW(ReadLookAndFeel(Query()), TStoreError) << column << " = " << value;
        }
    }
}

TEST_F(LookAndFeelStoreTest, WrittenSettingsReadBackUnchanged) {
    for (const TLookAndFeel& settings :
         {TLookAndFeel{2, false, "DarkSide", false}, TLookAndFeel{3, true, "Mc'Skin", true},
          TLookAndFeel{0, false, "", true}}) {
        WriteLookAndFeel(Query(), settings);
        EXPECT_EQ(ReadLookAndFeel(Query()), settings) << settings.SkinName.toStdString();
    }
    EXPECT_EQ(RowCount("KXConfig"), 1);
}

// ---- The skin table -----------------------------------------------------------------------

const TSkinTable& Table() { return TSkinTable::BuiltIn(); }

const TLook& Skin(const char* name) {
    const TLook* look = Table().FindSkin(QString::fromLatin1(name));
    EXPECT_NE(look, nullptr) << name;
    return look ? *look : Table().Kinds().front();
}

TEST(SkinTable, OffersTheNineteenSkinsInMenuOrder) {
    const QStringList expected = {"Blue",
                                  "Caramel",
                                  "Coffee",
                                  "DarkSide",
                                  "GlassOceans",
                                  "iMaginary",
                                  "Lilian",
                                  "LiquidSky",
                                  "McSkin",
                                  "MoneyTwins",
                                  "Office2007Black",
                                  "Office2007Blue",
                                  "Office2007Green",
                                  "Office2007Pink",
                                  "Office2007Silver",
                                  "Pumpkin",
                                  "Silver",
                                  "Stardust",
                                  "Valentine"};
    EXPECT_EQ(Table().SkinNames(), expected);
}

TEST(SkinTable, FindsSkinsByTheirExactName) {
    EXPECT_NE(Table().FindSkin("iMaginary"), nullptr);
    EXPECT_EQ(Table().FindSkin("imaginary"), nullptr);
    EXPECT_EQ(Table().FindSkin(""), nullptr);
}

TEST(SkinTable, KindsOutsideTheFourDrawAsFlat) {
    EXPECT_EQ(Table().KindLook(2).Name, "UltraFlat");
    EXPECT_EQ(Table().KindLook(3).Name, "Office11");
    EXPECT_EQ(Table().KindLook(4).Name, "Flat");
    EXPECT_EQ(Table().KindLook(-1).Name, "Flat");
}

TEST(ContrastRatio, FollowsTheRelativeLuminanceOfBothColours) {
    const struct {
        QColor a, b;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},         {Qt::white, Qt::black, 21.0},
        {QColor("#767676"), Qt::white, 4.54},  // the lightest grey that reads as text on white
        {QColor("#777777"), Qt::white, 4.48}, {QColor("#3c3f44"), QColor("#3c3f44"), 1.0},
        {QColor("#ff0000"), Qt::black, 5.25},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01)
            << c.a.name().toStdString() << " on " << c.b.name().toStdString();
    }
}

std::vector<const TLook*> AllLooks() {
    std::vector<const TLook*> looks;
    for (const TLook& look : Table().Kinds()) looks.push_back(&look);
    for (const TLook& look : Table().Skins()) looks.push_back(&look);
    return looks;
}

TEST(SkinTable, EveryLookKeepsItsTextReadable) {
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase}};
    for (const TLook* look : AllLooks()) {
        for (const auto& [front, back] : pairs) {
            EXPECT_GE(ContrastRatio(look->Palette.color(front), look->Palette.color(back)), 4.5)
                << look->Name.toStdString() << " role " << front;
        }
        // Grid lines and frames in Mid must show on panels and fields alike.
        for (QPalette::ColorRole back : {QPalette::Window, QPalette::Base}) {
            EXPECT_GE(ContrastRatio(look->Palette.color(QPalette::Mid), look->Palette.color(back)),
                      1.8)
                << look->Name.toStdString() << " Mid on role " << back;
        }
        // Frames of fields and check boxes stand out from panels and fields alike.
        const QColor edge = EdgeColor(look->Palette);
        for (QPalette::ColorRole back : {QPalette::Window, QPalette::Base}) {
            EXPECT_GE(ContrastRatio(edge, look->Palette.color(back)), kMinShapeContrast)
                << look->Name.toStdString() << " edges on role " << back;
        }
        // Disabled text must differ from enabled text, or a disabled control looks usable.
        EXPECT_NE(look->Palette.color(QPalette::Disabled, QPalette::ButtonText),
                  look->Palette.color(QPalette::Active, QPalette::ButtonText))
            << look->Name.toStdString();
    }
}

TEST(SkinTable, OnlyTheDarkSkinsAreDark) {
    for (const TLook* look : AllLooks()) {
        const bool dark = look->Name == "DarkSide" || look->Name == "Office2007Black";
        const QColor panel = look->Palette.color(QPalette::Window);
        const QColor text = look->Palette.color(QPalette::WindowText);
        EXPECT_EQ(panel.lightnessF() < 0.4, dark) << look->Name.toStdString();
        EXPECT_EQ(text.lightnessF() > 0.6, dark) << look->Name.toStdString();
    }
}

struct HueCase {
    const char* skin;
    int from;  // degrees, inclusive; a range may wrap past 360
    int to;
};

TEST(SkinTable, SkinsCarryTheColoursTheirNamesPromise) {
    const HueCase cases[] = {
        {"Pumpkin", 20, 40},     {"Caramel", 25, 45},          {"Coffee", 20, 45},
        {"Valentine", 330, 10},  {"Office2007Pink", 315, 345}, {"Lilian", 260, 300},
        {"MoneyTwins", 80, 160}, {"Office2007Green", 80, 160}, {"Office2007Blue", 195, 235},
        {"Blue", 195, 235},      {"LiquidSky", 195, 235},      {"GlassOceans", 170, 210},
    };
    for (const HueCase& c : cases) {
        const int hue = Skin(c.skin).Palette.color(QPalette::Window).hsvHue();
        const bool inside =
            c.from <= c.to ? hue >= c.from && hue <= c.to : hue >= c.from || hue <= c.to;
        EXPECT_TRUE(inside) << c.skin << " hue " << hue;
    }
    for (const char* grey : {"Silver", "Office2007Silver", "McSkin"})
        EXPECT_LT(Skin(grey).Palette.color(QPalette::Window).hsvSaturationF(), 0.1) << grey;
}

TEST(SkinTable, LooksDifferFromOneAnother) {
    const std::vector<TLook>& kinds = Table().Kinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        for (size_t j = i + 1; j < kinds.size(); ++j) {
            EXPECT_NE(kinds[i].StyleSheet, kinds[j].StyleSheet)
                << kinds[i].Name.toStdString() << " " << kinds[j].Name.toStdString();
        }
    }
    const std::vector<TLook>& skins = Table().Skins();
    for (size_t i = 0; i < skins.size(); ++i) {
        for (size_t j = i + 1; j < skins.size(); ++j) {
            EXPECT_NE(skins[i].Palette.color(QPalette::Window),
                      skins[j].Palette.color(QPalette::Window))
                << skins[i].Name.toStdString() << " " << skins[j].Name.toStdString();
        }
    }
}

TEST(SkinTable, BrokenDataIsRefusedWithItsReason) {
    const QByteArray colors =
        R"("colors": {"window": "#eee", "windowText": "#000", "base": "#fff", "text": "#000",
           "button": "#ddd", "buttonText": "#000", "highlight": "#008", "highlightedText": "#fff"})";
    const auto kinds = [&](const char* sheet) {
        QByteArray list;
        for (const char* name : {"Flat", "Standard", "UltraFlat", "Office11"}) {
            if (!list.isEmpty()) list += ',';
            list += QByteArray(R"({"name": ")") + name + R"(", "sheet": ")" + sheet + "\", " +
                    colors + '}';
        }
        return list;
    };
    const auto document = [&](const QByteArray& sheets, const QByteArray& kindList) {
        return "{\"sheets\": {" + sheets + "}, \"kinds\": [" + kindList + "], \"skins\": []}";
    };
    const QByteArray goodSheet = R"("s": ["QPushButton { color: @text; }"])";
    ASSERT_NO_THROW(TSkinTable::FromJson(document(goodSheet, kinds("s"))));

    const std::pair<const char*, QByteArray> broken[] = {
        {"not JSON", "{"},
        {"unknown sheet", document(goodSheet, kinds("other"))},
        {"unknown colour", document(R"("s": ["QWidget { color: @txt; }"])", kinds("s"))},
        {"bad colour", document(goodSheet, kinds("s").replace("#008", "blue-ish"))},
        {"kinds missing", document(goodSheet, "")},
        {"kinds out of order", document(goodSheet, kinds("s").replace("Standard", "Flat2"))},
    };
    for (const auto& [label, json] : broken)
        EXPECT_THROW(TSkinTable::FromJson(json), std::runtime_error) << label;
}

// ---- From settings to what is drawn -----------------------------------------------------------

struct ResolveCase {
    const char* label;
    TLookAndFeel settings;
    const char* look;  // nullptr: the native look
};

TEST(ResolveAppearance, PicksNativeThenSkinThenKind) {
    const ResolveCase cases[] = {
        {"NativeWinsOverSkins", {3, true, "DarkSide", true}, nullptr},
        {"NativeWinsOverKind", {1, true, "DarkSide", false}, nullptr},
        {"Skin", {3, false, "DarkSide", true}, "DarkSide"},
        {"KindWhileSkinsOff", {1, false, "DarkSide", false}, "Standard"},
        {"UnknownSkinDrawsTheKind", {2, false, "NoSuchSkin", true}, "UltraFlat"},
        {"SkinNameCaseCounts", {3, false, "darkside", true}, "Office11"},
        {"KindOutsideTheFour", {9, false, "Blue", false}, "Flat"},
    };
    for (const ResolveCase& c : cases) {
        const TAppearance a = ResolveAppearance(c.settings, Table(), "native-key");
        if (c.look == nullptr) {
            EXPECT_EQ(a.StyleKey, "native-key") << c.label;
            EXPECT_FALSE(a.OwnPalette) << c.label;
            EXPECT_TRUE(a.StyleSheet.isEmpty()) << c.label;
            continue;
        }
        const TLook* look = nullptr;
        for (const TLook* candidate : AllLooks()) {
            if (candidate->Name == c.look) look = candidate;
        }
        ASSERT_NE(look, nullptr) << c.look;
        EXPECT_EQ(a.StyleKey, "fusion") << c.label;
        EXPECT_TRUE(a.OwnPalette) << c.label;
        EXPECT_EQ(a.Palette, look->Palette) << c.label;
        EXPECT_EQ(a.StyleSheet, look->StyleSheet) << c.label;
    }
}

// ---- The controller ---------------------------------------------------------------------------

// Collects the warnings Qt prints, such as a style sheet it cannot parse.
class WarningCatcher {
public:
    WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::Handle); }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    static inline QStringList warnings;

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) warnings << text;
    }
    QtMessageHandler previous_;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        auto* tabs = new QTabWidget;
        tabs->addTab(new QLineEdit, "one");
        tabs->addTab(new QWidget, "two");
        layout->addWidget(tabs);
        layout->addWidget(new QPushButton("button"));
        window.show();
    }
    TLookAndFeelController controller;
    QWidget window;
};

TEST_F(ControllerTest, StartsWithTheLayoutsSettingsApplied) {
    EXPECT_EQ(controller.Settings(), LayoutLookAndFeel());
    EXPECT_EQ(qApp->styleSheet(), Skin("Office2007Silver").StyleSheet);
}

TEST_F(ControllerTest, EveryLookReachesOpenWindowsAndItsSheetParses) {
    WarningCatcher catcher;
    WarningCatcher::warnings.clear();
    std::vector<TLookAndFeel> all;
    for (int kind = 0; kind < 4; ++kind) all.push_back({kind, false, "", false});
    for (const QString& name : Table().SkinNames()) all.push_back({0, false, name, true});
    for (const TLookAndFeel& settings : all) {
        controller.Assign(settings);
        const TAppearance wanted = ResolveAppearance(settings, Table(), NativeStyleKey());
        const QColor panel = wanted.Palette.color(QPalette::Window);
        EXPECT_EQ(TLookAndFeelController::PanelColor(), panel);
        EXPECT_EQ(window.palette().color(QPalette::Window), panel);
        EXPECT_EQ(qApp->styleSheet(), wanted.StyleSheet);
        // Painting is where a sheet is parsed and its warnings come out.
        window.grab();
    }
    EXPECT_TRUE(WarningCatcher::warnings.isEmpty())
        << WarningCatcher::warnings.join('\n').toStdString();
}

TEST_F(ControllerTest, NativeLookUsesThePlatformsStyleAndColours) {
    controller.Assign({0, false, "DarkSide", true});
    controller.Assign({0, true, "DarkSide", true});
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // Drawn by the platform's style, under the outlines that keep frames and boxes visible.
    const auto* drawn = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->baseStyle()->name(), NativeStyleKey());
    EXPECT_EQ(window.palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));
    // The offscreen platform names Fusion; where a platform names none, Fusion it is as well.
    EXPECT_EQ(NativeStyleKey(), "fusion");
}

TEST_F(ControllerTest, RedrawsOnlyWhenTheAppearanceChanges) {
    QSignalSpy applied(&controller, &TLookAndFeelController::Applied);
    controller.Assign({0, true, "MoneyTwins", true});
    EXPECT_EQ(applied.count(), 1);
    // Changes hidden behind the native look.
    controller.Assign({2, true, "DarkSide", false});
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(controller.Settings(), (TLookAndFeel{2, true, "DarkSide", false}));
    controller.Assign({2, false, "DarkSide", false});
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(qApp->styleSheet(), Table().KindLook(2).StyleSheet);
}

}  // namespace
