// What every look draws, measured on grabs of the main window as a user sees it: toolbar glyphs,
// check boxes and edit frames stand out from what they sit on, the status panels show their
// longest texts whole, and the native look after any other draws as on a fresh start.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

#include "contrast.h"
#include "look_and_feel.h"
#include "look_and_feel_controller.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "rx_statements.h"
#include "skin_table.h"
#include "status_panel.h"
#include "store.h"
#include "store_query.h"
#include "traffic_status.h"
#include "tx_statements.h"

// Readable places in failure messages.
void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

using korvex::debugger::TMainForm;

namespace {

struct NamedLook {
    QString name;
    TLookAndFeel settings;
};

// The native look, the four kinds and the nineteen skins.
std::vector<NamedLook> AllLooks() {
    std::vector<NamedLook> looks{{"native", DefaultLookAndFeel()}};
    const char* const kinds[] = {"Flat", "Standard", "UltraFlat", "Office11"};
    for (int kind = 0; kind < 4; ++kind) looks.push_back({kinds[kind], {kind, false, "", false}});
    for (const QString& skin : TSkinTable::BuiltIn().SkinNames())
        looks.push_back({skin, {0, false, skin, true}});
    return looks;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 1.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A glyph drawn in the area: the median contrast of the pixels that differ visibly from the
// background of their column, taken two rows above the area (the toolbar is shaded left to right).
double GlyphContrast(const QImage& grab, const QRect& area) {
    std::vector<double> inked;
    for (int x = area.left(); x <= area.right(); ++x) {
        const QColor background = grab.pixelColor(x, area.top() - 2);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const double contrast = ContrastRatio(grab.pixelColor(x, y), background);
            if (contrast > 1.1) inked.push_back(contrast);
        }
    }
    return Median(inked);
}

// The outline of a box or field drawn along the rectangle: along the middle of each side, the
// strongest contrast of the two outermost pixel rows inside against the pixel two rows outside;
// the median along a side, the weakest side counts.
double BoundaryContrast(const QImage& grab, const QRect& r) {
    struct Side {
        QPoint start, along, inward;
        int length;
    };
    const Side sides[] = {
        {r.topLeft(), {1, 0}, {0, 1}, r.width()},
        {r.bottomLeft(), {1, 0}, {0, -1}, r.width()},
        {r.topLeft(), {0, 1}, {1, 0}, r.height()},
        {r.topRight(), {0, 1}, {-1, 0}, r.height()},
    };
    double weakest = 21;
    for (const Side& side : sides) {
        std::vector<double> along;
        for (int i = side.length / 4; i < side.length - side.length / 4; ++i) {
            const QPoint edge = side.start + side.along * i;
            const QColor outside = grab.pixelColor(edge - side.inward * 2);
            along.push_back(std::max(ContrastRatio(grab.pixelColor(edge), outside),
                                     ContrastRatio(grab.pixelColor(edge + side.inward), outside)));
        }
        weakest = std::min(weakest, Median(along));
    }
    return weakest;
}

class LooksDrawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        {
            // One chart page, shown: its toolbar holds "滚动显示" and "显示宽度".
            TStore store(folder.path());
            TStoreQuery query(store);
            ExecQuery(query, stmt::InsertRxPage("1", "1", "Engine", 1));
            OpenQuery(query, stmt::SelectMaxRxPageId());
            const int page = query.AsInteger("Max_ID");
            CloseQuery(query);
            ExecQuery(query, stmt::InsertRxChart(page, {"Y-T", "n", "rpm", "0", "0", "1", "1"}));
            // A basic transmit row, not chosen: its check box in the grid.
            ExecQuery(query, stmt::InsertBasicTxRecord(
                                 {"0",
                                  "00000123",
                                  "8",
                                  "标准帧",
                                  "数据帧",
                                  "",
                                  "0",
                                  {"00", "00", "00", "00", "00", "00", "00", "00"}}));
        }
        form = Started();
    }

    std::unique_ptr<TMainForm> Started() {
        auto window = std::make_unique<TMainForm>(folder.path());
        window->FormCreate();
        window->show();
        window->findChild<QTabWidget*>("cxPageControl2")->setCurrentIndex(1);
        Settle();
        return window;
    }

    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    void Show(const TLookAndFeel& settings) {
        form->findChild<TLookAndFeelController*>("dxSkinController1")->Assign(settings);
        Settle();
    }

    QRect InWindow(const QWidget* widget, const QRect& rect) const {
        return QRect(widget->mapTo(form.get(), rect.topLeft()), rect.size());
    }

    template <typename T>
    T* Find(const char* name) {
        T* widget = form->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    korvex::test::MessageRecorder messages;
    QTemporaryDir folder;
    std::unique_ptr<TMainForm> form;
};

TEST_F(LooksDrawnTest, GlyphsBoxesAndFramesStandOutInEveryLook) {
    auto* toolbar = Find<QToolBar>("RzToolbar1");
    auto* textSwitch = Find<QAction>("N12");
    // Disabled while the port is closed; what matters is how it looks when it can be used.
    Find<QCheckBox>("cxCheckBoxAutoSendDefault")->setEnabled(true);
    QCheckBox* boxes[] = {Find<QCheckBox>("cxCheckBoxAutoSendDefault"),
                          Find<QCheckBox>("RxPage1Chart1DisplayModeCheckBox")};
    QWidget* fields[] = {Find<QLineEdit>("cxMaskEditSendIntervalDefault"),
                         Find<QSpinBox>("RxPage1Chart1DisplayModeWidthEdit")};
    auto* grid = Find<QTableView>("cxGrid1TableView1");
    const QModelIndex chosen = grid->model()->index(0, 1);
    ASSERT_EQ(chosen.data(Qt::CheckStateRole), Qt::Unchecked);
    for (const NamedLook& look : AllLooks()) {
        Show(look.settings);
        double glyphs = 21, indicators = 21, frames = 21;
        for (bool textOn : {true, false}) {
            textSwitch->setChecked(textOn);
            Settle();
            const QImage grab = form->grab().toImage();
            for (QAction* action : toolbar->actions()) {
                if (action->isSeparator()) continue;
                QWidget* button = toolbar->widgetForAction(action);
                QRect icon(QPoint(), toolbar->iconSize());
                icon.moveCenter(button->rect().center());
                const double contrast = GlyphContrast(grab, InWindow(button, icon));
                EXPECT_GE(contrast, kMinShapeContrast)
                    << look.name.toStdString() << ": " << action->objectName().toStdString();
                glyphs = std::min(glyphs, contrast);
            }
            if (!textOn) continue;
            for (QCheckBox* box : boxes) {
                QStyleOptionButton option;
                option.initFrom(box);
                const QRect indicator =
                    box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
                const double contrast = BoundaryContrast(grab, InWindow(box, indicator));
                EXPECT_GE(contrast, kMinShapeContrast)
                    << look.name.toStdString() << ": " << box->objectName().toStdString();
                indicators = std::min(indicators, contrast);
            }
            QStyleOptionViewItem cell;
            cell.initFrom(grid->viewport());
            cell.rect = grid->visualRect(chosen);
            cell.features = QStyleOptionViewItem::HasCheckIndicator;
            const QRect gridBox =
                grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, grid);
            const double gridContrast = BoundaryContrast(grab, InWindow(grid->viewport(), gridBox));
            EXPECT_GE(gridContrast, kMinShapeContrast) << look.name.toStdString() << ": grid";
            indicators = std::min(indicators, gridContrast);
            for (QWidget* field : fields) {
                const double contrast = BoundaryContrast(grab, InWindow(field, field->rect()));
                EXPECT_GE(contrast, kMinShapeContrast)
                    << look.name.toStdString() << ": " << field->objectName().toStdString();
                frames = std::min(frames, contrast);
            }
        }
        std::cout << "contrast " << look.name.toStdString() << ": glyphs " << glyphs
                  << ", check boxes " << indicators << ", frames " << frames << '\n';
    }
    EXPECT_TRUE(messages.shown.empty());
}

// Where each named widget sits, as a fingerprint of the layout.
std::map<QString, QRect> Layout(QWidget* window) {
    std::map<QString, QRect> places;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty() || !widget->isVisible()) continue;
        places[widget->objectName()] = QRect(widget->mapTo(window, QPoint()), widget->size());
    }
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        places[bar->parentWidget()->objectName() + ".tabBar"] =
            QRect(bar->mapTo(window, QPoint()), bar->size());
    return places;
}

TEST_F(LooksDrawnTest, NativeAfterAnyLookDrawsAsAFreshStart) {
    // The counters would change the status bar between the grabs.
    form->findChild<QTimer*>("StatusUpdateTimer")->stop();
    const std::map<QString, QRect> fresh = Layout(form.get());
    const QImage freshGrab = form->grab().toImage();
    ASSERT_TRUE(fresh.count("cxPageControl1.tabBar"));
    for (const NamedLook& look : AllLooks()) {
        if (look.name == "native") continue;
        Show(look.settings);
        Show(DefaultLookAndFeel());
        const std::map<QString, QRect> now = Layout(form.get());
        for (const auto& [name, place] : fresh) {
            EXPECT_EQ(now.count(name) ? now.at(name) : QRect(), place)
                << "after " << look.name.toStdString() << ": " << name.toStdString();
        }
        EXPECT_TRUE(form->grab().toImage() == freshGrab)
            << "after " << look.name.toStdString() << " the window draws otherwise";
    }
}

TEST_F(LooksDrawnTest, GrabbedStatusPanelsShowTheirLongestTextsWholeInEveryLook) {
    // The texts are set here, not by the refresh.
    form->findChild<QTimer*>("StatusUpdateTimer")->stop();
    auto* bar = form->statusBar();
    auto* portState = Find<QLabel>("StatusPanel0");
    auto* counters = Find<QLabel>("StatusPanel1");
    // Every digit in every place, as wide as a port number, a baud rate and a counter get.
    QStringList portTexts{PortClosedText(), PortLostText(999)};
    QStringList counterTexts;
    for (int digit = 1; digit <= 9; ++digit) {
        portTexts << PortOpenedText(111 * digit, 1111111 * digit) << PortLostText(111 * digit)
                  << SlcanOpenedText(111 * digit, 800000);
        const auto low32 = static_cast<uint32_t>(-(1000000000 + 111111111 * digit));
        counterTexts << TrafficCountersText({low32, low32, low32, low32, 0});
    }
    counterTexts << TrafficCountersText({0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0});
    const struct {
        QLabel* panel;
        QStringList texts;
        int designWidth;
    } panels[] = {{portState, portTexts, 170}, {counters, counterTexts, 350}};

    for (const NamedLook& look : AllLooks()) {
        Show(look.settings);
        for (const auto& p : panels) {
            EXPECT_GE(p.panel->width(), p.designWidth) << look.name.toStdString();
            for (const QString& text : p.texts) {
                p.panel->setText(text);
                Settle();
                // What the label itself needs for the text, against what the bar gave it.
                EXPECT_LE(p.panel->QLabel::sizeHint().width(), p.panel->width())
                    << look.name.toStdString() << ": " << text.toStdString();
                EXPECT_LE(p.panel->geometry().right(), bar->contentsRect().right())
                    << look.name.toStdString() << ": " << text.toStdString();
            }
        }
        // The panels never push the window past its width.
        EXPECT_EQ(form->width(), 894) << look.name.toStdString();
    }

    QTemporaryDir scratch;
    const QByteArray keep = qgetenv("KORVEX_GRAB_DIR");
    const QDir out(keep.isEmpty() ? scratch.path() : QString::fromLocal8Bit(keep));
    // The adapter pulled out with the counters at their longest: panel 3 gets what is left.
    portState->setText(PortLostText(252));
    counters->setText(counterTexts.last());
    Find<QLabel>("StatusPanel3")->setText(PortLostAdvice());
    for (const char* name : {"Office2007Blue", "DarkSide"}) {
        Show({0, false, name, true});
        EXPECT_TRUE(form->grab().save(out.filePath(QStringLiteral("status-%1.png").arg(name))));
    }
    Show(DefaultLookAndFeel());
    EXPECT_TRUE(form->grab().save(out.filePath("status-native.png")));
}

}  // namespace
