// The receive chart pages in the real main window, offscreen: built from the store, fed by the
// adapter emulator through a pseudo-terminal, exported, and edited with both editors.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "adapter_emulator.h"
#include "commsetting.h"
#include "editchartseriesfrm.h"
#include "editor_checks.h"
#include "editrxchartfrm.h"
#include "file_dialog.h"
#include "frame_log_view.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "pty_peer.h"
#include "rx_chart_pages.h"
#include "rx_statements.h"
#include "series_colors.h"
#include "signal_commands.h"
#include "signal_picker.h"
#include "store.h"
#include "store_error.h"
#include "store_query.h"

using korvex::debugger::TMainForm;

namespace {

using korvex::sim::AdapterEmulator;

// Builds a frame with the given ID and bytes copied from Data[0] on, and Len set to the byte
// count. The tests pass fmt 1 for an extended frame and typ 1 for a remote one.
CAN_msg Frame(uint32_t id, std::initializer_list<uint8_t> data, uint8_t fmt = 0, uint8_t typ = 0) {
    CAN_msg m{};
    m.ID = id;
    int i = 0;
    for (uint8_t b : data) m.Data[i++] = b;
    m.Len = static_cast<uint8_t>(data.size());
    m.Fmt = fmt;
    m.Typ = typ;
    return m;
}

// Returns the whole file, or an empty array when it cannot be opened. A file that was never
// written therefore fails every content and prefix check below instead of throwing.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pixels of exactly this colour in an area of an image.
int PixelsOf(const QImage& image, const QRect& area, const QColor& color) {
    // Both edges of the area count, because QRect's right() and bottom() are inclusive. The colour
    // must match exactly, so blended edge pixels are not counted.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == color) ++n;
    return n;
}

// Pixels of an area drawn mostly in red, smoothed edges included.
int ReddishPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The loose thresholds take in the blended pixels along a red line that an exact
            // colour match would miss.
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110) ++n;
        }
    return n;
}

// The first row from the top that is not one colour from edge to edge.
int FirstDrawnRow(const QImage& image) {
    // A row is blank when each of its pixels equals the row's first one. An image whose rows are
    // all blank gives its height, so an empty image gives 0.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, y)) return y;
    return image.height();
}

// With KORVEX_GRAB_DIR set, keeps a picture of the widget there to look at.
void KeepPicture(QWidget* widget, const char* file) {
    // Without the variable nothing is written, so the tests behave the same either way; the file
    // name is joined to that folder.
    const QByteArray folder = qgetenv("KORVEX_GRAB_DIR");
    if (!folder.isEmpty()) widget->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(file));
}

// Brace initialisation fills name, yid, items and type, then format, k and b. The defaults of K 1
// and B 0 leave values unscaled. The X fields matter only to X-Y rows. Colour text is R + G·256 +
// B·65536 (see 1945), so "255" is pure red, as the test at 288 checks.
struct SeriesRow {
    QString name, yid, items, type, format = QStringLiteral("标准帧"), k = "1", b = "0";
    QString xid = "00000000", xitems = "0", xtype = "u8", xformat = QStringLiteral("标准帧");
    QString color = "255";
};

// Answers the save dialog with the queued names (an empty name cancels) and records the titles.
class SaveRecorder {
public:
    // Installs a handler for every file dialog and keeps the one it replaces, so that the
    // destructor can put it back.
    SaveRecorder() {
        previous_ = korvex::ui::SetFileHandler(
            [this](const korvex::ui::FileRequest& r) -> std::optional<korvex::ui::FileChoice> {
                // Every request is recorded, answered or not, so tests can count how many times
                // the user was asked.
                titles.push_back(r.caption);
                // Once the queued answers run out, each further dialog is answered as cancelled.
                if (answers.isEmpty()) return std::nullopt;
                // Always reports filter 0. The picture tests that need other filters install their
                // own handler.
                return korvex::ui::FileChoice{answers.takeFirst(), 0};
            });
    }
    // Restores the previous handler when the recorder goes out of scope. Otherwise later dialogs
    // would reach a lambda that captured a destroyed object.
    ~SaveRecorder() { korvex::ui::SetFileHandler(std::move(previous_)); }
    QStringList titles;
    QStringList answers;

private:
    korvex::ui::FileHandler previous_;
};

class ChartsTest : public ::testing::Test {
protected:
    // A temporary folder that cannot be made stops the test here. The store and the form share
    // that folder, so the form loads exactly the rows that the test inserted before Start.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<TStore>(folder.path());
        query = std::make_unique<TStoreQuery>(*store);
    }
    void TearDown() override {
        // Tears down in reverse order of creation: the form first, then the query that was made
        // over the store, then the store itself.
        form.reset();
        query.reset();
        store.reset();
    }

    // Inserts a page row and returns the largest page ID. This is the new row only while IDs keep
    // increasing.
    int AddPage(const QString& name, int w, int h, int chartNum) {
        ExecQuery(*query,
                  stmt::InsertRxPage(QString::number(w), QString::number(h), name, chartNum));
        return MaxId(stmt::SelectMaxRxPageId());
    }
    // Left, top, width and height are given in page cells, not pixels. The layout checks below
    // convert them.
    int AddChart(int page, const QString& type, int left, int top, int width, int height,
                 const QString& yName = "Y", const QString& xName = "X") {
        ExecQuery(*query, stmt::InsertRxChart(page, {type, xName, yName, QString::number(left),
                                                     QString::number(top), QString::number(width),
                                                     QString::number(height)}));
        return MaxId(stmt::SelectMaxRxChartId());
    }
    // The same values go in either way; xy only chooses which statement inserts them.
    void AddSeries(int page, int chart, const SeriesRow& s, bool xy = false) {
        const stmt::TRxSeriesValues v{s.name,  s.xid,  s.xitems, s.xtype, s.xformat, s.yid,
                                      s.items, s.type, s.format, s.k,     s.b,       s.color};
        ExecQuery(*query,
                  xy ? stmt::InsertXySeries(chart, page, v) : stmt::InsertYtSeries(chart, page, v));
    }
    // A page of two charts over the emulator's demo traffic: engine speed and temperature
    // (scaled) on the first, the float sine on the second.
    void AddDemoPage() {
        // Two cells across and one down hold the two charts side by side.
        const int p = AddPage("Engine", 2, 1, 2);
        const int c1 = AddChart(p, "Y-T", 0, 0, 1, 1, "rpm", "n");
        // Speed is the unscaled u16 of bytes 0 and 1. Temp is the s16 of bytes 2 and 3 times 0.1,
        // taken from the same frame.
        AddSeries(p, c1, {"Speed", "00000100", "0,1", "u16"});
        AddSeries(p, c1, {"Temp", "00000100", "2,3", "s16", "标准帧", "0.1", "0"});
        const int c2 = AddChart(p, "Y-T", 1, 0, 1, 1);
        // The float spans four bytes of an extended frame, hence the extended format text.
        AddSeries(p, c2, {"Sine", "18FF50E5", "0,1,2,3", "float", "扩展帧"});
    }
    // Every statement passed here must name its result column Max_ID.
    int MaxId(const QString& statement) {
        OpenQuery(*query, statement);
        const int id = query->AsInteger("Max_ID");
        CloseQuery(*query);
        return id;
    }
    // The table and the condition are pasted into the SQL as they are. Only the tests' own fixed
    // names go in.
    int Count(const QString& table, const QString& where = QString()) {
        OpenQuery(*query, "SELECT COUNT(*) AS N FROM " + table +
                              (where.isEmpty() ? "" : " WHERE " + where));
        const int n = query->AsInteger("N");
        CloseQuery(*query);
        return n;
    }
    // Reads a single column of the row with the given ID as text. This is how the tests check what
    // an editor stored.
    QString Column(const QString& table, const QString& column, int id) {
        OpenQuery(*query,
                  "SELECT " + column + " FROM " + table + " WHERE ID=" + QString::number(id));
        const QString value = query->AsString(column);
        CloseQuery(*query);
        return value;
    }

    // FormCreate loads the pages from the store. Showing the window makes visibility and layout
    // checks act as they do on screen.
    void Start() {
        form = std::make_unique<TMainForm>(folder.path());
        form->FormCreate();
        form->resize(1000, 800);
        form->show();
    }
    // Destroys the form before building a new one over the same store. Anything still present
    // afterwards was stored, not just held in memory.
    void Restart() {
        form.reset();
        Start();
    }

    // A missing object adds a failure naming it but still returns null. Callers that dereference
    // the result must assert on it first.
    template <typename T>
    T* Find(const QString& name) {
        T* object = form->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name.toStdString();
        return object;
    }
    TRxChartPages* Pages() { return form->findChild<TRxChartPages*>(); }
    // Tab 0 is the text view and the last tab is the blank one that adds a page; page tabs sit in
    // between.
    QTabWidget* Tabs() { return Find<QTabWidget>("cxPageControl2"); }
    TRxChart* Chart(const QString& name) { return Find<TRxChart>(name); }
    // Only visible actions are listed, so a page whose entry is hidden drops out. Separators read
    // as "-".
    QStringList MenuTexts() {
        QStringList texts;
        for (QAction* a : Find<QMenu>("N22")->actions())
            if (a->isVisible()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
    // Collects the keys of one Y-T series in stored order. A line break takes a key too, so it
    // shows up here.
    std::vector<double> Keys(TRxChart* chart, int series) {
        std::vector<double> keys;
        const QCPGraph* g = chart->Series(series).Graph;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            keys.push_back(it->key);
        return keys;
    }
    // Plots the frame straight through the pages, without a port and without a timestamp.
    void Feed(const CAN_msg& msg) { Pages()->PlotRxFrame(msg); }
    // One page with one Y-T chart of one series (0x100, byte 0), shown.
    TRxChart* StartWithOneLine() {
        const int p = AddPage("Engine", 1, 1, 1);
        AddSeries(p, AddChart(p, "Y-T", 0, 0, 1, 1), {"Speed", "00000100", "0", "u8"});
        Start();
        // Makes the page tab current so that the chart gets a real size.
        Tabs()->setCurrentIndex(1);
        return Chart("RxPage1Chart1");
    }

    // N6Click opens the link with the dialog's port and baud rate; the assert stops the test if
    // that fails. N7Click is used below to close it.
    void OpenOn(int port) {
        form->CommSettingDlg->PortNumber = port;
        form->CommSettingDlg->BaudRate = 115200;
        form->N6Click();
        ASSERT_TRUE(form->Link().IsOpen());
    }
    TFrameLogView* Memo() { return Find<TFrameLogView>("Memo1"); }

    korvex::test::TempPortDir ports;
    korvex::test::MessageRecorder messages;
    QTemporaryDir folder;
    std::unique_ptr<TStore> store;
    std::unique_ptr<TStoreQuery> query;
    std::unique_ptr<TMainForm> form;
};

// Without stored pages only the text tab and the blank new-page tab exist, and the menu holds "新建"
// and a separator.
TEST_F(ChartsTest, WithoutPagesOnlyTheTextTabAndTheNewTab) {
    Start();
    ASSERT_EQ(Tabs()->count(), 2);
    EXPECT_EQ(Tabs()->tabText(0), "文本显示");
    EXPECT_EQ(Tabs()->tabText(1), "     ");
    EXPECT_EQ(MenuTexts(), (QStringList{"新建", "-"}));
}

TEST_F(ChartsTest, PagesChartsAndSeriesAreBuiltFromTheStore) {
    // The first page is 3 cells by 2 and holds two charts. The second page is 1 by 1 and holds
    // one.
    const int p1 = AddPage("Engine", 3, 2, 2);
    const int c1 = AddChart(p1, "Y-T", 1, 0, 2, 1, "rpm", "n");
    AddSeries(p1, c1, {"Speed", "00000100", "0,1", "u16", "标准帧", "0.5", "0"});
    AddChart(p1, "X-Y", 0, 1, 1, 1);
    const int p2 = AddPage("Body", 1, 1, 1);
    AddChart(p2, "Y-T", 0, 0, 1, 1);
    Start();

    // Four tabs: text, Engine, Body, and the blank new-page tab at the end.
    ASSERT_EQ(Tabs()->count(), 4);
    EXPECT_EQ(Tabs()->tabText(1), "Engine");
    // Each page's sheet is named "Rx" followed by the page name.
    EXPECT_EQ(Tabs()->widget(1)->objectName(), "RxEngine");
    EXPECT_EQ(Tabs()->tabText(2), "Body");
    EXPECT_EQ(Tabs()->tabText(3).trimmed(), "");
    EXPECT_EQ(MenuTexts(), (QStringList{"新建", "-", "Engine", "Body"}));

    TRxChart* yt = Chart("RxPage1Chart1");
    TRxChart* xy = Chart("RxPage1Chart2");
    TRxChart* single = Chart("RxPage2Chart3");
    ASSERT_TRUE(yt && xy && single);
    EXPECT_FALSE(yt->IsXY());
    EXPECT_TRUE(xy->IsXY());
    EXPECT_EQ(yt->LeftAxisTitle(), "rpm");
    EXPECT_EQ(yt->BottomAxisTitle(), "n");
    ASSERT_EQ(yt->SeriesCount(), 1);
    // A byte series is labelled with its name followed by its K and B.
    EXPECT_EQ(yt->Series(0).Plottable()->name(), "Speed(K=0.5, B=0)");
    // Colour text 255 is R 255, G 0, B 0.
    EXPECT_EQ(yt->Series(0).Plottable()->pen().color(), QColor(255, 0, 0));
    EXPECT_FALSE(yt->HasSpacerTitle());
    EXPECT_TRUE(xy->HasSpacerTitle());  // no series yet

    const QString toolbar[] = {"BtnConfig",           "BtnClear",
                               "BtnSaveData",         "BtnSavePic",
                               "DisplayModeCheckBox", "DisplayModeWidthLabel",
                               "DisplayModeWidthEdit"};
    for (const QString& suffix : toolbar)
        EXPECT_NE(Find<QWidget>("RxPage1Chart2" + suffix), nullptr);
    EXPECT_EQ(Find<QWidget>("RxPage1Chart1BtnSavePic")->geometry(), QRect(148, 2, 60, 25));
    // A new chart's scrolling window is 100 samples wide, and scrolling starts off.
    EXPECT_EQ(Find<QSpinBox>("RxPage1Chart1DisplayModeWidthEdit")->value(), 100);
    EXPECT_FALSE(Find<QCheckBox>("RxPage1Chart1DisplayModeCheckBox")->isChecked());

    // Layout: 3 x 2 cells on 900 x 400.
    Tabs()->setCurrentIndex(1);
    Tabs()->widget(1)->resize(900, 400);
    // Cells are 900/3 = 300 wide and 400/2 = 200 high. The chart at cell (1, 0) spanning 2 × 1
    // therefore lies at x 300, y 0 with size 600 × 200.
    EXPECT_EQ(yt->geometry(), QRect(300, 0, 600, 200));
    // The X-Y chart at cell (0, 1) spanning 1 × 1 lies at x 0, y 200 with size 300 × 200.
    EXPECT_EQ(xy->geometry(), QRect(0, 200, 300, 200));
    // A page of one chart: the chart fills it, whatever its cells say.
    Tabs()->setCurrentIndex(2);
    Tabs()->widget(2)->resize(640, 330);
    // The stored cells say 1 × 1 on a 1 × 1 page anyway, but with a single chart the whole sheet
    // is taken regardless of the cells.
    EXPECT_EQ(single->geometry(), QRect(0, 0, 640, 330));
}

TEST_F(ChartsTest, AStoredGeometryThatIsNoNumberStopsTheLoading) {
    const int p = AddPage("Engine", 2, 2, 2);
    // Left is stored as the text 'x', which cannot be read as an integer.
    ExecQuery(*query,
              "INSERT INTO KXRxChart(PageID, ChartType, [Left], [Top], [Width], [Height]) "
              "VALUES(" +
                  QString::number(p) + ", 'Y-T', 'x', '0', '1', '1')");
    form = std::make_unique<TMainForm>(folder.path());
    form->FormCreate();  // shows the error and skips the rest of the loading
    // Exactly one error box is shown, not one per chart.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("is not a valid integer value"))
        << messages.shown[0].text.toStdString();
    // The status panel stays empty, which shows that loading stopped at the error.
    EXPECT_EQ(Find<QLabel>("StatusPanel0")->text(), "");
}

TEST_F(ChartsTest, YTPointsAreNumberedAndClearStartsAgain) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    // The two series give the same ID in upper and lower case hex. Both match 0x7AB, so ID
    // matching ignores case.
    AddSeries(p, c, {"Speed", "000007AB", "0,1", "u16"});
    AddSeries(p, c, {"Temp", "000007ab", "2,3", "s16", "标准帧", "0.1", "-40"});
    Start();
    TRxChart* chart = Chart("RxPage1Chart1");
    // Speed reads bytes 0 and 1 low byte first: 0x1234 = 4660. Temp reads 0x028D = 653, giving 653
    // × 0.1 − 40 = 25.3.
    Feed(Frame(0x7AB, {0x34, 0x12, 0x8D, 0x02}));
    // Speed is 0x0001 = 1. Temp reads 0xFFFD as s16, which is −3, giving −3 × 0.1 − 40 = −40.3.
    Feed(Frame(0x7AB, {0x01, 0x00, 0xFD, 0xFF}));
    Feed(Frame(0x7AB, {0x02, 0x00, 0x00, 0x00}, 1));  // extended: not this series
    Feed(Frame(0x7AB, {0x03, 0x00, 0x00, 0x00}));
    // The extended frame is skipped, so three frames give three points, numbered 0, 1 and 2.
    EXPECT_EQ(chart->YTValues(0), (std::vector<double>{4660, 1, 3}));
    const std::vector<double> temps = chart->YTValues(1);
    ASSERT_EQ(temps.size(), 3u);
    EXPECT_DOUBLE_EQ(temps[0], 653 * 0.1 - 40);
    EXPECT_DOUBLE_EQ(temps[1], -3 * 0.1 - 40);
    EXPECT_EQ(Keys(chart, 0), (std::vector<double>{0, 1, 2}));

    // Clearing drops the points and restarts the sample numbering, so the next point gets key 0.
    chart->OnChartClearClick();
    EXPECT_TRUE(chart->YTValues(0).empty());
    Feed(Frame(0x7AB, {0x05, 0x00}));
    EXPECT_EQ(Keys(chart, 0), (std::vector<double>{0}));
}

TEST_F(ChartsTest, XYArrowsPairTheLatestXWithTheLatestY) {
    const int p = AddPage("Pos", 1, 1, 1);
    const int c = AddChart(p, "X-Y", 0, 0, 1, 1);
    // X comes from byte 0 of 0x200 and Y from byte 0 of 0x201. K = 2 scales Y only: raw 2 becomes
    // 4 while X keeps its raw 3.
    SeriesRow s{"Path", "00000201", "0", "u8"};
    s.xid = "00000200";
    s.xitems = "0";
    s.xtype = "u8";
    s.k = "2";
    AddSeries(p, c, s, true);
    // Both takes X and Y from the same ID 0x300, with X at the default byte 0 and Y at byte 1.
    SeriesRow both{"Both", "00000300", "1", "u8"};
    both.xid = "00000300";
    AddSeries(p, c, both, true);
    Start();
    TRxChart* chart = Chart("RxPage1Chart1");
    // This is a reference to the series' deque, so later checks see the pairs as they arrive.
    const auto& pairs = chart->Series(0).Arrows->Points();
    Feed(Frame(0x200, {1}));
    Feed(Frame(0x200, {3}));
    // Values of X alone make no pair.
    EXPECT_TRUE(pairs.empty());
    // Y 2 × 2 = 4 meets the latest X 3 and forms (3, 4). The next two Ys, 18 and 8, have no new X
    // to pair with, so each replaces the one before.
    Feed(Frame(0x201, {2}));
    Feed(Frame(0x201, {9}));
    Feed(Frame(0x201, {4}));
    // The new X 6 pairs with the latest Y 8, giving (6, 8). The 18 never appears.
    Feed(Frame(0x200, {6}));
    Feed(Frame(0x300, {5, 7}));  // X and Y in one frame: a pair at once
    EXPECT_EQ(pairs, (std::deque<TXYPoint>{{3, 4}, {6, 8}}));
    EXPECT_EQ(chart->Series(1).Arrows->Points(), (std::deque<TXYPoint>{{5, 7}}));

    // Clearing also drops the earlier X and Y, so the next pair is made only from values fed
    // afterwards: X 1 and Y 1 × 2 = 2.
    chart->OnChartClearClick();
    Feed(Frame(0x200, {1}));
    Feed(Frame(0x201, {1}));
    EXPECT_EQ(pairs, (std::deque<TXYPoint>{{1, 2}}));
}

TEST_F(ChartsTest, ScrollingZoomAndUndo) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c, {"Speed", "00000100", "0", "u8"});
    Start();
    Tabs()->setCurrentIndex(1);
    TRxChart* chart = Chart("RxPage1Chart1");
    auto* scrolling = Find<QCheckBox>("RxPage1Chart1DisplayModeCheckBox");

    // Eighty points take keys 0 to 79, and the automatic range fits them exactly.
    for (int i = 0; i < 80; ++i) Feed(Frame(0x100, {static_cast<uint8_t>(i)}));
    EXPECT_EQ(chart->BottomRange(), QCPRange(0, 79));  // automatic
    scrolling->setChecked(true);
    // With 90 points inside a window of 100 samples, turning scrolling on leaves the axis on
    // automatic.
    for (int i = 80; i < 90; ++i) Feed(Frame(0x100, {static_cast<uint8_t>(i)}));
    EXPECT_TRUE(chart->BottomAuto()) << "90 samples fit the width of 100: unchanged";
    // At 150 points the window is 100 samples wide and ends at the newest key: 149 − 100 = 49, so
    // the range is 49 to 149.
    for (int i = 90; i < 150; ++i) Feed(Frame(0x100, {static_cast<uint8_t>(i)}));
    EXPECT_EQ(chart->BottomRange(), QCPRange(49, 149));
    // With the port closed the new width applies at once: 149 − 50 = 99. Compare the test at 484.
    Find<QSpinBox>("RxPage1Chart1DisplayModeWidthEdit")->setValue(50);  // port closed: at once
    EXPECT_EQ(chart->BottomRange(), QCPRange(99, 149));

    // Unticking scrolling returns the axis to automatic over all 150 keys.
    QTest::mouseClick(scrolling, Qt::LeftButton);  // clear again
    EXPECT_TRUE(chart->BottomAuto());
    EXPECT_EQ(chart->BottomRange(), QCPRange(0, 149));

    // Replotting lays out the axis rect, so the pixel points used for the drag are real.
    chart->replot();
    const QRect plot = chart->axisRect()->rect();
    // Dragging down and right from near the top-left corner zooms into that rectangle.
    chart->DragZoom(plot.topLeft() + QPoint(10, 10), plot.center());
    EXPECT_TRUE(chart->Zoomed);
    const QCPRange zoomed = chart->BottomRange();
    EXPECT_GT(zoomed.lower, 0);
    EXPECT_LT(zoomed.upper, 149);
    // While the chart is zoomed, a new point leaves the range alone.
    Feed(Frame(0x100, {1}));
    EXPECT_EQ(chart->BottomRange(), zoomed) << "points arriving keep the zoom";
    // Dragging back toward the top-left undoes the zoom.
    chart->DragZoom(plot.center(), plot.topLeft());
    EXPECT_FALSE(chart->Zoomed);
    Feed(Frame(0x100, {1}));
    // 150 + 1 + 1 = 152 points carry keys 0 to 151, and the automatic range spans them.
    EXPECT_EQ(chart->BottomRange(), QCPRange(0, 151));
}

TEST_F(ChartsTest, TheWheelZoomsTheAxisUnderItAndTheZoomStaysUntilUndone) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c, {"Speed", "00000100", "0", "u8"});
    Start();
    Tabs()->setCurrentIndex(1);
    TRxChart* chart = Chart("RxPage1Chart1");
    // Values equal keys from 0 to 100, so both axes start at 0 to 100.
    for (int i = 0; i <= 100; ++i) Feed(Frame(0x100, {static_cast<uint8_t>(i)}));
    chart->replot();
    const QRect plot = chart->axisRect()->rect();
    // Sends the wheel event straight to the chart. An angle of 120 is one notch, and a positive
    // angle zooms in.
    const auto wheel = [&](QPoint at, int angle) {
        QWheelEvent event(at, chart->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &event);
    };
    const QCPRange allX(0, 100);
    const QCPRange allY(0, 100);
    ASSERT_EQ(chart->BottomRange(), allX);
    ASSERT_EQ(chart->LeftRange(), allY);

    // Over the left axis' labels: the value axis alone, around the value under the cursor.
    const QPoint onLeft(plot.left() - 10, plot.center().y());
    // Records the value under the cursor first. Zooming around the cursor must keep this value on
    // the same pixel.
    const double under = chart->yAxis->pixelToCoord(onLeft.y());
    wheel(onLeft, 120);
    const QCPRange left = chart->LeftRange();
    EXPECT_LT(left.size(), allY.size());
    EXPECT_NEAR(chart->yAxis->pixelToCoord(onLeft.y()), under, 1e-9);
    EXPECT_EQ(chart->BottomRange(), allX);
    // Fifty points at 200 get keys 101 to 150. The zoomed left axis stays put while the bottom
    // axis widens to 0 to 150.
    for (int i = 0; i < 50; ++i) Feed(Frame(0x100, {200}));
    EXPECT_EQ(chart->LeftRange(), left) << "new points keep the zoomed axis";
    EXPECT_EQ(chart->BottomRange(), QCPRange(0, 150)) << "the other axis still follows them";

    // Over the bottom axis' labels: the bottom axis alone; out again with the wheel turned back.
    const QPoint onBottom(plot.center().x(), plot.bottom() + 10);
    // Two notches in over the bottom labels narrow the bottom axis only.
    wheel(onBottom, 240);
    const QCPRange bottom = chart->BottomRange();
    EXPECT_LT(bottom.size(), 150);
    EXPECT_EQ(chart->LeftRange(), left);
    // New points do not move a zoomed bottom axis either.
    Feed(Frame(0x100, {1}));
    EXPECT_EQ(chart->BottomRange(), bottom);
    // Two notches out restore the width of 150, though not necessarily the same ends.
    wheel(onBottom, -240);
    EXPECT_NEAR(chart->BottomRange().size(), 150, 1e-9);

    // Over the plot both; a double click on the plot gives both back to the points.
    wheel(plot.center(), 120);
    EXPECT_LT(chart->BottomRange().size(), 150);
    EXPECT_LT(chart->LeftRange().size(), left.size());
    // A double click ends the zoom. The 152 points carry keys 0 to 151, and the largest value is
    // 200.
    QTest::mouseDClick(chart, Qt::LeftButton, {}, plot.center());
    EXPECT_FALSE(chart->Zoomed);
    EXPECT_EQ(chart->BottomRange(), QCPRange(0, 151));
    EXPECT_EQ(chart->LeftRange(), QCPRange(0, 200));

    // While scrolling the window follows the newest point: the wheel leaves it alone.
    QTest::mouseClick(Find<QCheckBox>("RxPage1Chart1DisplayModeCheckBox"), Qt::LeftButton);
    Feed(Frame(0x100, {1}));
    const QCPRange window = chart->BottomRange();
    // While scrolling is on, the wheel leaves the window alone but still zooms the value axis.
    wheel(plot.center(), 120);
    EXPECT_EQ(chart->BottomRange(), window);
    EXPECT_LT(chart->LeftRange().size(), 200);
    Feed(Frame(0x100, {1}));
    // The next point moves the window along by exactly one sample.
    EXPECT_EQ(chart->BottomRange(), QCPRange(window.lower + 1, window.upper + 1));
}

TEST_F(ChartsTest, WhileThePortIsOpenTheWidthFieldAndScrollingBoxWaitForTheNextFrame) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c, {"Speed", "00000100", "0", "u8"});
    Start();
    Tabs()->setCurrentIndex(1);
    TRxChart* chart = Chart("RxPage1Chart1");
    // 150 points with keys 0 to 149.
    for (int i = 0; i < 150; ++i) Feed(Frame(0x100, {static_cast<uint8_t>(i)}));
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter.Port());
    auto* width = Find<QSpinBox>("RxPage1Chart1DisplayModeWidthEdit");
    // While the port is open the new width does not apply yet.
    width->setValue(50);
    // The scrolling box also waits, so the axis stays automatic over 0 to 149.
    QTest::mouseClick(Find<QCheckBox>("RxPage1Chart1DisplayModeCheckBox"), Qt::LeftButton);
    EXPECT_TRUE(chart->BottomAuto());
    EXPECT_EQ(chart->BottomRange(), QCPRange(0, 149));
    // The next frame brings key 150 and applies both changes at once: a window of 50 ending at
    // 150.
    Feed(Frame(0x100, {1}));
    EXPECT_EQ(chart->BottomRange(), QCPRange(100, 150)) << "the next frame scrolls";

    form->N7Click();
    width->setValue(40);
    // Once the port is closed a change applies at once: 150 − 40 = 110.
    EXPECT_EQ(chart->BottomRange(), QCPRange(110, 150)) << "port closed: at once";
}

// The port closed for four minutes and opened again: no segment joins the points before and
// after, on the sample-number axis and on the time axis; the break bounds nothing and is not
// written out.
TEST_F(ChartsTest, AClosedAndReopenedPortBreaksTheLine) {
    // Each case gives the axis kind, the picture file, and the expected export line of the first
    // point after the break.
    const struct {
        bool timeAxis;
        const char* picture;
        const char* exported;  // the first line after the break
    } cases[] = {
        {false, "port_break_samples.png", "11, 90.000000\r\n"},
        {true, "port_break_time.png", "240000000, 90.000000\r\n"},
    };
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c, {"Speed", "00000100", "0", "u8"});
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.picture);
        // The same chart is switched between the sample and time axis in the store, and Restart
        // then loads it in that kind.
        ExecQuery(*query, QStringLiteral("UPDATE KXRxChart SET TimeAxis='%1' WHERE ID=%2")
                              .arg(k.timeAxis ? 1 : 0)
                              .arg(c));
        Restart();
        Tabs()->setCurrentIndex(1);
        TRxChart* chart = Chart("RxPage1Chart1");
        ASSERT_EQ(chart->TimeAxis(), k.timeAxis);
        // A red line lets ReddishPixels find it in the grab.
        chart->SetSeriesLook(0, Qt::red);
        // Timestamps are in microseconds. The port reopens 240,000,000 µs, that is four minutes,
        // after t0.
        const int64_t t0 = 1'780'000'000'000'000;
        const int64_t reopened = t0 + 240'000'000;
        OpenOn(adapter.Port());
        // Ten points of value 10, one every 0.1 s.
        for (int i = 0; i < 10; ++i) Pages()->PlotRxFrame(Frame(0x100, {10}), t0 + i * 100'000);
        // Closing and reopening the port ends the line there.
        form->N7Click();
        OpenOn(adapter.Port());
        for (int i = 0; i < 10; ++i)
            Pages()->PlotRxFrame(Frame(0x100, {90}), reopened + i * 100'000);
        form->N7Click();

        // Ten tens followed by ten nineties; the break adds no value.
        std::vector<double> values(10, 10);
        values.resize(20, 90);
        EXPECT_EQ(chart->YTValues(0), values) << "the break is no point";
        EXPECT_EQ(chart->LeftRange(), QCPRange(10, 90));
        const std::vector<double> keys = Keys(chart, 0);
        // Twenty points plus the break, which sits at index 10 as NaN.
        ASSERT_EQ(keys.size(), 21u);
        // The range runs between the first and last keys; the NaN does not widen it.
        EXPECT_EQ(chart->BottomRange(), QCPRange(keys.front(), keys.back()));
        EXPECT_TRUE(std::isnan(chart->Series(0).Graph->data()->at(10)->value));

        // Nothing of the line between the last point before and the first after, half-way up;
        // the line itself is seen where it runs (the lower one lies on the axis).
        chart->RefreshIfChanged();
        const QImage image = chart->grab().toImage();
        const auto x = [&](double key) { return int(chart->xAxis->coordToPixel(key)); };
        const auto y = [&](double value) { return int(chart->yAxis->coordToPixel(value)); };
        // keys[9] is the last point before the break and keys[11] the first after it. Insetting 3
        // px keeps out the line's own end caps.
        ASSERT_LT(x(keys[9]) + 3, x(keys[11]) - 3);
        // A segment joining 10 to 90 would have to cross the band of values 70 to 30 between those
        // keys.
        EXPECT_EQ(ReddishPixels(
                      image, QRect(QPoint(x(keys[9]) + 3, y(70)), QPoint(x(keys[11]) - 3, y(30)))),
                  0);
        // The 90 line itself must appear within 2 px of its value.
        EXPECT_GT(ReddishPixels(
                      image, QRect(QPoint(x(keys[11]), y(90) - 2), QPoint(x(keys[20]), y(90) + 2))),
                  0);
        KeepPicture(chart, k.picture);

        SaveRecorder dialog;
        QTemporaryDir out;
        dialog.answers = {out.filePath("a.txt")};
        QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnSaveData"), Qt::LeftButton);
        // Splitting on '\n' gives twenty lines and the empty piece after the last one.
        const QList<QByteArray> lines = FileBytes(out.filePath("a.txt")).split('\n');
        ASSERT_EQ(lines.size(), 21) << "twenty lines and the end";
        EXPECT_FALSE(FileBytes(out.filePath("a.txt")).contains("nan"));
        // lines[10] is the first point after the break. Sample numbers are written from 1 and the
        // break takes none, so key 10 is written as 11. On the time axis the value is µs since the
        // first point: 240,000,000.
        EXPECT_EQ(lines[10] + '\n', QByteArray(k.exported));
        form->N7Click();
    }
}

// Many points to a pixel: the drawing thins each stretch on its own and keeps the break.
TEST_F(ChartsTest, ALineOfManyPointsKeepsItsBreakWhenThinned) {
    TRxChart* chart = StartWithOneLine();
    TFastLineSeries* line = chart->Series(0).Graph;
    // Appends straight to the series: 100,000 values cycling through 0 to 6, keyed 0 to 99,999.
    for (int i = 0; i < 100'000; ++i) line->Append(i % 7);
    line->BreakLine();
    line->BreakLine();  // a second break before a point adds nothing
    for (int i = 0; i < 100'000; ++i) line->Append(10 + i % 5);
    // The chart redraws in RefreshIfChanged only after MarkChanged.
    chart->MarkChanged();
    chart->RefreshIfChanged();
    const QVector<QCPGraphData> drawn = line->DrawnLine();
    // 200,000 points reduce to fewer than 10,000 drawn ones.
    ASSERT_LT(drawn.size(), 10'000) << "thinned";
    int breaks = 0;
    // Each NaN in the drawing must sit between the last point before the break, key 99,999, and
    // the first after it, key 100,000.
    for (int i = 0; i < drawn.size(); ++i) {
        if (!std::isnan(drawn[i].value)) continue;
        ++breaks;
        ASSERT_GT(i, 0);
        ASSERT_LT(i + 1, drawn.size());
        EXPECT_EQ(drawn[i - 1].key, 99'999);
        EXPECT_EQ(drawn[i + 1].key, 100'000) << "sample numbers go on without a gap";
    }
    EXPECT_EQ(breaks, 1);
    // The value range covers 0 to 6 and 10 to 14; the break does not count.
    EXPECT_EQ(chart->LeftRange(), QCPRange(0, 14));
    EXPECT_EQ(chart->YTValues(0).size(), 200'000u);

    // The oldest points going past the limit take the break with them.
    chart->SetPointLimit(50'000);
    // The limit keeps keys 150,000 to 199,999. All of them come after the break, so the NaN is
    // dropped too.
    EXPECT_EQ(chart->YTValues(0).size(), 50'000u);
    for (const QCPGraphData& point : line->DrawnLine()) EXPECT_FALSE(std::isnan(point.value));
    // Only the values 10 to 14 remain.
    EXPECT_EQ(chart->LeftRange(), QCPRange(10, 14));
}

TEST_F(ChartsTest, TickingScrollingWithoutPointsShowsTheWindowEndingAtTwo) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c, {"Speed", "00000100", "0", "u8"});
    Start();
    QTest::mouseClick(Find<QCheckBox>("RxPage1Chart1DisplayModeCheckBox"), Qt::LeftButton);
    // With no points, ticking scrolling shows a window 100 wide that ends at 2.
    EXPECT_EQ(Chart("RxPage1Chart1")->BottomRange(), QCPRange(-98, 2));
}

TEST_F(ChartsTest, LegendTickBoxHidesTheSeries) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c, {"Speed", "00000100", "0", "u8"});
    Start();
    TRxChart* chart = Chart("RxPage1Chart1");
    Tabs()->setCurrentIndex(1);
    // The legend needs a replot before its item rectangles are real.
    chart->replot();
    QCPAbstractLegendItem* entry = chart->legend->item(0);
    ASSERT_NE(entry, nullptr);
    const QPoint at = entry->rect().center();
    // A click on the legend entry hides the series, and a second click shows it again.
    QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    EXPECT_FALSE(chart->Series(0).Plottable()->visible());
    QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    EXPECT_TRUE(chart->Series(0).Plottable()->visible());
}

TEST_F(ChartsTest, ExportWritesEachSeriesAndThePicture) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    // A reads bytes 0 to 3 as u32 and B reads the same bytes as float. C is byte 0 halved.
    AddSeries(p, c, {"A", "00000100", "0,1,2,3", "u32"});
    AddSeries(p, c, {"B", "00000100", "0,1,2,3", "float"});
    AddSeries(p, c, {"C", "00000100", "0", "u8", "标准帧", "0.5", "0"});
    Start();
    // A gets 0xFFFFFFFF = 4294967295, and C gets 255 × 0.5 = 127.5.
    Feed(Frame(0x100, {0xFF, 0xFF, 0xFF, 0xFF}));
    // Read low byte first this is 0x40300000. A writes it as 1076887552, and C takes byte 0, which
    // is 0.
    Feed(Frame(0x100, {0x00, 0x00, 0x30, 0x40}));  // 2.75f
    SaveRecorder dialog;
    QTemporaryDir out;
    // One answer per series, in series order. The empty one cancels B.
    dialog.answers = {out.filePath("a.TXT"), QString(), out.filePath("c.csv")};
    QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnSaveData"), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    // The titles number the series from 1.
    EXPECT_EQ(dialog.titles,
              (QStringList{"保存第1条曲线的数据", "保存第2条曲线的数据", "保存第3条曲线的数据"}));
    // Each line holds the sample number from 1, a comma and space, and the value with six
    // decimals, ending in CRLF.
    EXPECT_EQ(FileBytes(out.filePath("a.TXT")),
              QByteArray("1, 4294967295.000000\r\n2, 1076887552.000000\r\n"));
    // The name "c.csv" gets .txt appended. "a.TXT" is kept as typed, so the extension check
    // ignores case.
    EXPECT_EQ(FileBytes(out.filePath("c.csv.txt")), QByteArray("1, 127.500000\r\n2, 0.000000\r\n"));
    // Only two files exist, because B's dialog was cancelled.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 2);

    // A name without an extension gets .bmp added.
    dialog.answers = {out.filePath("chart")};
    QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnSavePic"), Qt::LeftButton);
    const QImage picture(out.filePath("chart.bmp"), "BMP");
    ASSERT_FALSE(picture.isNull());
    // The picture has the chart widget's size.
    EXPECT_EQ(picture.size(), Chart("RxPage1Chart1")->size());
    EXPECT_TRUE(FileBytes(out.filePath("chart.bmp")).startsWith("BM"));
    // The chart alone: the band its toolbar takes on screen is not left empty at the top.
    EXPECT_LT(FirstDrawnRow(picture), 6);
    EXPECT_GE(Chart("RxPage1Chart1")->axisRect()->outerRect().top(), kToolbarBand)
        << "on screen the toolbar keeps its band";

    dialog.answers = {out.filePath("missing/x.txt")};  // a folder that does not exist
    QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnSaveData"), Qt::LeftButton);
    // One message, naming the file that could not be written.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("x.txt"));
    // Three data titles, one picture title, then one for the failed file. After the failure no
    // second series is asked for.
    EXPECT_EQ(dialog.titles.size(), 3u + 1u + 1u) << "after a failed file nothing more is asked";
}

TEST_F(ChartsTest, ThePictureIsWrittenAsTheKindItsExtensionAsksFor) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c, {"A", "00000100", "0", "u8"});
    Start();
    Feed(Frame(0x100, {1}));
    Feed(Frame(0x100, {9}));
    QTemporaryDir out;
    struct Case {
        QString typed;
        int filter;
        QString written;
        QByteArray start;
    };
    // The typed extension decides the kind, whatever the filter says: "a.png" under filter 0,
    // which is the BMP one (717), becomes PNG. A bare name gets the chosen filter's extension. The
    // case of a typed extension is kept.
    const Case cases[] = {
        {"a.png", 0, "a.png", "\x89PNG\r\n\x1a\n"},
        {"b.PDF", 0, "b.PDF", "%PDF-"},
        {"c.svg", 0, "c.svg", "<?xml"},
        {"d", 3, "d.pdf", "%PDF-"},
        {"e", 1, "e.png", "\x89PNG"},
        {"f.bmp", 2, "f.bmp", "BM"},
    };
    QStringList filters;
    // Each dialog takes the next case from the queue, in the same order the loop clicks.
    std::deque<Case> queue(std::begin(cases), std::end(cases));
    // Replaces the file handler for the whole loop and is restored at 714.
    const auto previous = korvex::ui::SetFileHandler(
        [&](const korvex::ui::FileRequest& r) -> std::optional<korvex::ui::FileChoice> {
            // Keeps the filters of the last request for the checks after the loop.
            filters = r.filters;
            const Case next = queue.front();
            queue.pop_front();
            return korvex::ui::FileChoice{out.filePath(next.typed), next.filter};
        });
    for (const Case& k : cases) {
        QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnSavePic"), Qt::LeftButton);
        const QByteArray bytes = FileBytes(out.filePath(k.written));
        EXPECT_TRUE(bytes.startsWith(k.start)) << k.written.toStdString();
    }
    korvex::ui::SetFileHandler(previous);
    EXPECT_TRUE(messages.shown.empty());
    // Four filters are offered in all.
    EXPECT_EQ(filters.size(), 4);
    EXPECT_TRUE(filters.value(0).contains("*.bmp")) << "BMP stays the first choice";
    // One file is written per case.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 6);

    // An SVG picture is a well-formed document with an svg root.
    QXmlStreamReader svg(FileBytes(out.filePath("c.svg")));
    while (!svg.atEnd() && !svg.isStartElement()) svg.readNext();
    // Skips the prologue to the first element, which must be svg.
    EXPECT_EQ(svg.name(), QStringLiteral("svg"));
    while (!svg.atEnd()) svg.readNext();
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_FALSE(QImage(out.filePath("a.png"), "PNG").isNull());
    EXPECT_EQ(QImage(out.filePath("e.png"), "PNG").size(), Chart("RxPage1Chart1")->size());
}

// A signal database of two messages: a Motorola signal across bytes 1 and 2, and an extended
// message whose signals a switch selects.
const char kBusDbc[] =
    "VERSION \"\"\n\n"
    "BO_ 291 Engine: 8 ECU\n"
    " SG_ Speed : 12|12@0+ (0.25,0) [0|1000] \"km/h\" ECU\n"
    " SG_ Flag : 0|1@1+ (1,0) [0|1] \"\" ECU\n\n"
    "BO_ 2566848512 Mux: 8 ECU\n"
    " SG_ Sel M : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
    " SG_ Volt m1 : 8|16@1+ (0.01,0) [0|655.35] \"V\" ECU\n"
    " SG_ Temp m2 : 8|16@1- (0.5,-40) [-100|100] \"degC\" ECU\n";

// kBusDbc written into dir; empty when it cannot be written.
QString WriteBusDbc(const QTemporaryDir& dir) {
    const QString dbc = dir.filePath("bus.dbc");
    QFile file(dbc);
    // Returns an empty path on failure, which the caller's assert catches.
    if (!file.open(QIODevice::WriteOnly) || file.write(kBusDbc) < 0) return {};
    return dbc;
}

TEST_F(ChartsTest, SignalSeriesPlotThePhysicalValueOfTheFramesThatHoldTheSignal) {
    QTemporaryDir dbcs;
    const QString dbc = WriteBusDbc(dbcs);
    ASSERT_FALSE(dbc.isEmpty());
    const int p = AddPage("Bus", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    // Signal rows keep the message's ID and format and leave the positions empty.
    AddSeries(p, c, {"Speed", "00000123", "", ""});
    AddSeries(p, c, {"Volt", "18FF0000", "", "", "扩展帧"});
    // Gone names Torque, a signal the database does not have.
    AddSeries(p, c, {"Gone", "00000123", "", ""});
    AddSeries(p, c, {"Bytes", "00000123", "0", "u8"});
    const struct {
        const char* series;
        const char* signal;
    } signalOf[] = {{"Speed", "Speed"}, {"Volt", "Volt"}, {"Gone", "Torque"}};
    // Sets each row's signal by series name.
    for (const auto& s : signalOf)
        ExecQuery(*query, QStringLiteral("UPDATE KXRxSeries SET YSignal='%1' WHERE SeriesName='%2'")
                              .arg(s.signal, s.series));
    Start();
    TRxChart* chart = Chart("RxPage1Chart1");

    // Before the database is loaded no signal series plots, and none fails.
    Feed(Frame(0x123, {0x00, 0x12, 0x34, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(chart->YTValues(0).empty());
    // The byte series plots byte 0 whether or not a database is loaded.
    EXPECT_EQ(chart->YTValues(3), (std::vector<double>{0}));
    // Import must report the file as loaded before signal series can plot.
    ASSERT_TRUE(form->Signals().Databases().Import(dbc).Loaded);

    // Speed: bits 12 .. 1 Motorola, (0x12 & 0x1F) << 7 | 0x34 >> 1 = 2330, times 0.25.
    Feed(Frame(0x123, {0x00, 0x12, 0x34, 0, 0, 0, 0, 0}));
    Feed(Frame(0x123, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));  // all 12 bits: 4095
    Feed(Frame(0x123, {0x00, 0x12}));                          // too short: no point
    // Volt only where the switch selects it.
    Feed(Frame(0x18FF0000, {1, 0x10, 0x27, 0, 0, 0, 0, 0}, 1));  // 10000 * 0.01
    // Sel 2 selects Temp, so Volt gets nothing from this frame.
    Feed(Frame(0x18FF0000, {2, 0x10, 0x27, 0, 0, 0, 0, 0}, 1));
    // 0xFFFF × 0.01 = 655.35.
    Feed(Frame(0x18FF0000, {1, 0xFF, 0xFF, 0, 0, 0, 0, 0}, 1));
    Feed(Frame(0x18FF0000, {1, 0x10, 0x27, 0, 0, 0, 0, 0}, 0));  // a standard frame: not it
    // 2330 × 0.25 = 582.5 and 4095 × 0.25 = 1023.75. The short frame adds nothing.
    EXPECT_EQ(chart->YTValues(0), (std::vector<double>{582.5, 1023.75}));
    // 0x2710 = 10000, and 10000 × 0.01 = 100.
    EXPECT_EQ(chart->YTValues(1), (std::vector<double>{100, 655.35}));
    EXPECT_TRUE(chart->YTValues(2).empty()) << "a signal the database lacks plots nothing";
    // Byte 0 of the four frames on 0x123: 0 from before the import, then 0, 0xFF, and 0 from the
    // short frame, which still has byte 0.
    EXPECT_EQ(chart->YTValues(3), (std::vector<double>{0, 0, 0xFF, 0}));
    EXPECT_TRUE(messages.shown.empty());
    // Lets any posted report show before checking again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.shown.empty()) << "nothing failed";
    // A signal series is labelled with its signal and unit instead of K and B.
    EXPECT_EQ(chart->Series(0).Plottable()->name(), "Speed(Speed, km/h)");
    EXPECT_EQ(chart->Series(1).Plottable()->name(), "Volt(Volt, V)");

    // The editor says which series' signal is missing, and picks signals from the lists.
    QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnConfig"), Qt::LeftButton);
    TEditChartSeriesForm* editor = Pages()->EditChartSeriesForm();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->cxLabelMissingSignals->isVisible());
    // The label lists the series and its missing signal in full-width parentheses.
    EXPECT_TRUE(editor->cxLabelMissingSignals->text().contains("Gone（Torque）"));
    EXPECT_FALSE(editor->cxLabelMissingSignals->text().contains("Speed"));
    QTableWidget* grid = editor->cxGrid1TableView1;
    EXPECT_EQ(grid->item(1, kSignalColumn)->text(), "Volt");
    KeepPicture(editor, "series_editor_signals.png");

    // Row 2 is Gone.
    grid->setCurrentCell(2, 0);
    editor->cxButtonSignalClick();
    TSignalPickerForm* picker = editor->SignalPicker();
    ASSERT_NE(picker, nullptr);
    QStringList listed;
    for (int i = 0; i < picker->cxListMessages->count(); ++i)
        listed << picker->cxListMessages->item(i)->text();
    EXPECT_EQ(listed, (QStringList{"Engine (0x123)", "Mux (0x18FF0000)"}));
    // The picker opens on the message of the row's ID: 0x123 is Engine, row 0.
    EXPECT_EQ(picker->cxListMessages->currentRow(), 0) << "starts on the row's message";
    picker->cxListMessages->setCurrentRow(1);
    QStringList signalTexts;
    for (int i = 0; i < picker->cxListSignals->count(); ++i)
        signalTexts << picker->cxListSignals->item(i)->text();
    // Signals are listed with their units in brackets, and without brackets when there is no unit.
    EXPECT_EQ(signalTexts, (QStringList{"Sel", "Volt [V]", "Temp [degC]"}));
    // OK stays disabled until a signal is chosen.
    EXPECT_FALSE(picker->cxButtonOK->isEnabled()) << "no signal chosen yet";
    picker->cxListSignals->setCurrentRow(2);
    KeepPicture(picker, "signal_picker.png");
    QTest::mouseClick(picker->cxButtonOK, Qt::LeftButton);
    // Picking a signal writes its message's ID into column 5 and the extended format into column
    // 8.
    EXPECT_EQ(grid->item(2, 5)->text(), "18FF0000");
    EXPECT_EQ(grid->item(2, 8)->text(), "扩展帧");
    EXPECT_EQ(grid->item(2, kSignalColumn)->text(), "Temp");
    // No row lacks its signal any more, so the label is hidden.
    EXPECT_FALSE(editor->cxLabelMissingSignals->isVisible());
    editor->cxButtonOKClick();
    EXPECT_TRUE(messages.shown.empty());
    // Gone was the third of four rows, so its ID is one below the last row's, which is Bytes.
    const int gone = MaxId(stmt::SelectMaxRxSeriesId()) - 1;
    EXPECT_EQ(Column("KXRxSeries", "YSignal", gone), "Temp");
    // The database's absolute path is stored with the signal.
    EXPECT_EQ(Column("KXRxSeries", "YSignalFile", gone), QFileInfo(dbc).absoluteFilePath());
    EXPECT_EQ(Column("KXRxSeries", "YID", gone), "18FF0000");

    Feed(Frame(0x18FF0000, {2, 0xB0, 0xFF, 0, 0, 0, 0, 0}, 1));  // -80 * 0.5 - 40
    // The Sel 2 frame now feeds Gone's Temp. Volt gets nothing and keeps its two values.
    EXPECT_EQ(chart->YTValues(2), (std::vector<double>{-80}));
    EXPECT_EQ(chart->YTValues(1), (std::vector<double>{100, 655.35}));
}

// A picked signal names the row after itself, unless the user typed a name of their own: one
// that differs from the previous signal's.
TEST_F(ChartsTest, APickedSignalRenamesTheRowUnlessItsNameWasTyped) {
    QTemporaryDir dbcs;
    const QString dbc = WriteBusDbc(dbcs);
    ASSERT_FALSE(dbc.isEmpty());
    struct Case {
        const char* name;
        const char* signal;  // before the pick; empty: a series of byte positions
        const char* named;   // after picking Temp
    };
    const Case cases[] = {
        {"Speed", "Speed", "Temp"},  // the name was the signal's own
        {"Front", "Speed", "Front"},
        {"Volt", "Speed", "Volt"},  // another signal's name, typed
        {"Bytes", "", "Bytes"},
    };
    const int p = AddPage("Bus", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    for (const Case& k : cases) {
        // Signal rows get empty positions and type, and byte rows get byte 0 as u8.
        AddSeries(p, c, {k.name, "00000123", *k.signal ? "" : "0", *k.signal ? "" : "u8"});
        if (*k.signal)
            ExecQuery(*query,
                      QStringLiteral("UPDATE KXRxSeries SET YSignal='%1' WHERE SeriesName='%2'")
                          .arg(k.signal, k.name));
    }
    Start();
    ASSERT_TRUE(form->Signals().Databases().Import(dbc).Loaded);
    TRxChart* chart = Chart("RxPage1Chart1");
    QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnConfig"), Qt::LeftButton);
    TEditChartSeriesForm* editor = Pages()->EditChartSeriesForm();
    ASSERT_NE(editor, nullptr);
    QTableWidget* grid = editor->cxGrid1TableView1;
    for (int r = 0; r < static_cast<int>(std::size(cases)); ++r) {
        grid->setCurrentCell(r, 0);
        editor->cxButtonSignalClick();
        TSignalPickerForm* picker = editor->SignalPicker();
        ASSERT_NE(picker, nullptr);
        // Row 1 of the messages is Mux, and row 2 of its signals is Temp.
        picker->cxListMessages->setCurrentRow(1);  // Mux
        picker->cxListSignals->setCurrentRow(2);   // Temp
        QTest::mouseClick(picker->cxButtonOK, Qt::LeftButton);
        // Lets any renaming posted by the pick run before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->item(r, kSignalColumn)->text(), "Temp") << cases[r].name;
        EXPECT_EQ(grid->item(r, 0)->text(), cases[r].named) << cases[r].name;
    }
    editor->cxButtonOKClick();
    EXPECT_TRUE(messages.shown.empty());
    for (int r = 0; r < static_cast<int>(std::size(cases)); ++r)
        EXPECT_EQ(chart->Series(r).Plottable()->name(),
                  QString::fromLatin1(cases[r].named) + "(Temp, degC)");
}

TEST_F(ChartsTest, ATimeAxisPlotsSecondsSinceTheFirstPointAndExportsMicroseconds) {
    const int p = AddPage("Bus", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c, {"A", "00000100", "0", "u8"});
    AddSeries(p, c, {"B", "00000200", "0", "u8"});
    ExecQuery(*query, QStringLiteral("UPDATE KXRxChart SET TimeAxis='1' WHERE ID=%1").arg(c));
    Start();
    TRxChart* chart = Chart("RxPage1Chart1");
    ASSERT_TRUE(chart->TimeAxis());
    const int64_t t0 = 1'780'000'000'000'000;  // microseconds since the epoch
    // The chart's first point, from series B, sets time zero for every series. That is why A's
    // first key is 0.25 s.
    Pages()->PlotRxFrame(Frame(0x200, {7}), t0);
    Pages()->PlotRxFrame(Frame(0x100, {1}), t0 + 250'000);
    Pages()->PlotRxFrame(Frame(0x100, {2}), t0 + 1'000'001);
    // A point at the same time as the one before is kept, not merged.
    Pages()->PlotRxFrame(Frame(0x100, {3}), t0 + 1'000'001);  // the same time: kept
    // 3,600,000,000 µs is 3600 s.
    Pages()->PlotRxFrame(Frame(0x200, {8}), t0 + 3'600'000'000);
    EXPECT_EQ(Keys(chart, 0), (std::vector<double>{0.25, 1.000001, 1.000001}));
    EXPECT_EQ(Keys(chart, 1), (std::vector<double>{0, 3600}));
    // The range spans both series, from B's 0 to B's 3600.
    EXPECT_EQ(chart->BottomRange(), QCPRange(0, 3600));
    chart->SetSeriesLook(0, Qt::red);
    Tabs()->setCurrentIndex(1);
    chart->RefreshIfChanged();
    KeepPicture(chart, "time_axis_chart.png");

    SaveRecorder dialog;
    QTemporaryDir out;
    // Answers go to A, then B.
    dialog.answers = {out.filePath("a.txt"), out.filePath("b.txt")};
    QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnSaveData"), Qt::LeftButton);
    // Keys are written as whole microseconds since time zero, not as seconds and not as sample
    // numbers.
    EXPECT_EQ(FileBytes(out.filePath("a.txt")),
              QByteArray("250000, 1.000000\r\n1000001, 2.000000\r\n1000001, 3.000000\r\n"));
    EXPECT_EQ(FileBytes(out.filePath("b.txt")),
              QByteArray("0, 7.000000\r\n3600000000, 8.000000\r\n"));

    // A clear starts the time again from the next point.
    QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnClear"), Qt::LeftButton);
    // After a clear, the next point becomes time zero, so 5.5 s becomes 0.5.
    Pages()->PlotRxFrame(Frame(0x100, {4}), t0 + 5'000'000);
    Pages()->PlotRxFrame(Frame(0x100, {5}), t0 + 5'500'000);
    EXPECT_EQ(Keys(chart, 0), (std::vector<double>{0, 0.5}));

    // The page editor turns it back to sample numbers, which the next start shows too.
    Find<QMenu>("N22")->actions().at(2)->trigger();  // "Bus"
    // The menu entry at index 2, after "新建" and the separator, opens the editor for the first
    // page.
    TEditRxChartForm* editor = Pages()->EditRxChartForm();
    ASSERT_NE(editor, nullptr);
    QTableWidget* grid = editor->cxGridRxConfigTableView1;
    // The axis-kind column is shown for this Y-T chart.
    EXPECT_FALSE(grid->isColumnHidden(kBottomAxisKindColumn));
    EXPECT_EQ(grid->item(0, kBottomAxisKindColumn)->text(), kTimeAxisText);
    KeepPicture(editor, "page_editor_time_axis.png");
    grid->item(0, kBottomAxisKindColumn)->setText(kSampleAxisText);
    editor->cxButtonSaveClick();
    EXPECT_FALSE(chart->TimeAxis());
    // Switching the kind clears the points, so keys of one kind never mix with the other.
    EXPECT_TRUE(chart->YTValues(0).empty()) << "seconds and sample numbers do not mix";
    EXPECT_EQ(Column("KXRxChart", "TimeAxis", c), "0");
    Pages()->PlotRxFrame(Frame(0x100, {6}), t0 + 9'000'000);
    // The next point is numbered from 0.
    EXPECT_EQ(Keys(chart, 0), (std::vector<double>{0}));
}

// A right click on the chart through its window, as the user gives it; the context menu that
// opens is read and its entry named choose taken with the keyboard (none: the menu is closed).
// Returns the entries shown, "(off)" after those that are disabled.
QStringList RightClickMenu(TRxChart* chart, const QString& choose) {
    QStringList shown;
    bool opened = false;
    // The right click below returns only after the menu closes. A zero-time timer therefore fires
    // inside the menu's own loop, while the menu is open. If no popup is active at that moment,
    // opened stays false.
    QTimer::singleShot(0, chart, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        opened = true;
        // The menu opens on the press and takes the release: a rubber band started by the press
        // would follow the mouse afterwards.
        EXPECT_FALSE(chart->selectionRect()->isActive()) << "the right button drags no zoom";
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            // Disabled entries get "(off)" appended, so both state and text are compared in one
            // list.
            shown << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
            if (a->objectName() == choose) chosen = a;
        }
        // With no entry of that object name, the menu is closed unanswered.
        if (!chosen) {
            menu->close();
            return;
        }
        // Making the entry active and pressing Return chooses it as the keyboard would.
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = chart->axisRect()->rect().center();
    // Clicking through the window handle delivers a press and a release as the platform would. The
    // point is mapped from the chart's coordinates into the window's.
    QTest::mouseClick(chart->window()->windowHandle(), Qt::RightButton, {},
                      chart->mapTo(chart->window(), at));
    EXPECT_TRUE(opened) << "no context menu opened";
    return shown;
}

TEST_F(ChartsTest, TheContextMenuExportsAllSeriesOfAChartToOneCsvFile) {
    QTemporaryDir dbcs;
    const QString dbc = WriteBusDbc(dbcs);
    ASSERT_FALSE(dbc.isEmpty());
    // A 2 × 2 page with four charts.
    const int p = AddPage("Bus", 2, 2, 4);
    const int c1 = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c1, {"Speed", "00000123", "", ""});
    // K = 2 doubles the signal's physical value.
    AddSeries(p, c1, {"Speed x2", "00000123", "", "", "标准帧", "2", "0"});
    // The comma and quotes in this name test CSV quoting.
    AddSeries(p, c1, {"Raw, \"byte 0\"", "00000200", "0", "u8"});
    // Both Speed rows use the Speed signal.
    ExecQuery(*query, "UPDATE KXRxSeries SET YSignal='Speed' WHERE SeriesName LIKE 'Speed%'");
    ExecQuery(*query, QStringLiteral("UPDATE KXRxChart SET TimeAxis='1' WHERE ID=%1").arg(c1));
    const int c2 = AddChart(p, "Y-T", 1, 0, 1, 1);
    AddSeries(p, c2, {"A", "00000100", "0", "u8"});
    AddSeries(p, c2, {"B", "00000101", "0", "u8"});
    // c2 keeps at most 3 points per series.
    ExecQuery(*query, QStringLiteral("UPDATE KXRxChart SET PointLimit='3' WHERE ID=%1").arg(c2));
    const int c3 = AddChart(p, "X-Y", 0, 1, 1, 1);
    // X is byte 0 and Y is byte 1 of 0x300.
    SeriesRow xy{"P", "00000300", "1", "u8"};
    xy.xid = "00000300";
    AddSeries(p, c3, xy, true);
    // The fourth chart has no series.
    AddChart(p, "Y-T", 1, 1, 1, 1);
    Start();
    ASSERT_TRUE(form->Signals().Databases().Import(dbc).Loaded);
    Tabs()->setCurrentIndex(1);
    TRxChart* timed = Chart("RxPage1Chart1");
    TRxChart* numbered = Chart("RxPage1Chart2");
    TRxChart* arrows = Chart("RxPage1Chart3");
    TRxChart* empty = Chart("RxPage1Chart4");

    // Speed 582.5 and 1023.75 km/h (see kBusDbc); the port closes in between.
    const int64_t t0 = 1'780'000'000'000'000;
    // Speed is 582.5 here, as worked out at 778.
    Pages()->PlotRxFrame(Frame(0x123, {0x00, 0x12, 0x34, 0, 0, 0, 0, 0}), t0);
    Pages()->PlotRxFrame(Frame(0x200, {7}), t0 + 250'000);
    // Breaks every line of the chart as closing the port would.
    timed->BreakLines();
    Pages()->PlotRxFrame(Frame(0x123, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), t0 + 1'000'001);
    Pages()->PlotRxFrame(Frame(0x200, {8}), t0 + 1'000'001);
    // Two points plus the break.
    ASSERT_EQ(timed->Series(0).Graph->dataCount(), 3) << "two points and the break";
    // Under a limit of 3, A keeps its points 3 to 5, B has its points 1 and 2.
    for (uint8_t v = 1; v <= 5; ++v) Feed(Frame(0x100, {v}));
    for (uint8_t v = 1; v <= 2; ++v) Feed(Frame(0x101, {v}));
    Feed(Frame(0x300, {3, 4}));
    Feed(Frame(0x300, {6, 8}));

    SaveRecorder dialog;
    QTemporaryDir out;
    dialog.answers = {out.filePath("speed")};
    // Chooses the export entry; the whole menu must read as listed.
    EXPECT_EQ(RightClickMenu(timed, "NExportAllSeries"),
              (QStringList{"导出全部曲线数据…", "保存数据", "保存图片"}));
    EXPECT_EQ(dialog.titles, QStringList{"导出全部曲线数据"});
    // The unit goes with the signal's values only: K = 2 makes them something else.
    EXPECT_EQ(FileBytes(out.filePath("speed.csv")),
              QByteArray("time,Speed [km/h],Speed x2,\"Raw, \"\"byte 0\"\"\"\r\n"
                         "0.000000,582.5,1165,\r\n"
                         "0.250000,,,7\r\n"
                         "1.000001,1023.75,2047.5,8\r\n"));

    dialog.answers = {out.filePath("numbered.CSV")};
    // Triggers the menu action directly, without a right click.
    numbered->findChild<QAction*>("NExportAllSeries")->trigger();
    // Rows are the union of both series' sample numbers, written from 1: A's keys 2 to 4 appear as
    // 3 to 5.
    EXPECT_EQ(FileBytes(out.filePath("numbered.CSV")),
              QByteArray("sample,A,B\r\n1,,1\r\n2,,2\r\n3,3,\r\n4,4,\r\n5,5,\r\n"));

    dialog.answers = {out.filePath("xy")};
    RightClickMenu(arrows, "NExportAllSeries");
    // X-Y rows are numbered by pair from 1, with X and Y columns per series.
    EXPECT_EQ(FileBytes(out.filePath("xy.csv")), QByteArray("point,P X,P Y\r\n1,3,4\r\n2,6,8\r\n"));

    // Cancelled: nothing written. Without series nothing to export is offered.
    dialog.answers = {QString()};
    RightClickMenu(timed, "NExportAllSeries");
    // With no series both data entries are disabled. The picture entry stays enabled, and the menu
    // closes unanswered.
    EXPECT_EQ(RightClickMenu(empty, QString()),
              (QStringList{"导出全部曲线数据…(off)", "保存数据(off)", "保存图片"}));
    // Four titles: speed, numbered, xy and the cancelled one. The empty chart asked nothing.
    EXPECT_EQ(dialog.titles.size(), 4);
    // The cancel wrote no file, so three remain.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 3);

    // The menu's "保存数据" is the toolbar button's per-series export, unchanged.
    dialog.answers = {out.filePath("a.txt"), out.filePath("b.txt")};
    // The per-series export writes one file per series with keys from 1. A's keys 2 to 4 appear as
    // 3 to 5.
    RightClickMenu(numbered, "NSaveSeriesData");
    EXPECT_EQ(FileBytes(out.filePath("a.txt")),
              QByteArray("3, 3.000000\r\n4, 4.000000\r\n5, 5.000000\r\n"));
    EXPECT_EQ(FileBytes(out.filePath("b.txt")), QByteArray("1, 1.000000\r\n2, 2.000000\r\n"));

    // A file that cannot be written is reported.
    dialog.answers = {out.filePath("missing/all.csv")};
    numbered->findChild<QAction*>("NExportAllSeries")->trigger();
    // One message, naming the file that could not be written.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("all.csv"));
}

TEST_F(ChartsTest, AChartWithoutSeriesAsksNothingForData) {
    const int p = AddPage("Engine", 1, 1, 1);
    AddChart(p, "X-Y", 0, 0, 1, 1);
    Start();
    SaveRecorder dialog;
    // An X-Y chart without series opens no dialog at all.
    Chart("RxPage1Chart1")->OnChartSaveDataClick();
    EXPECT_TRUE(dialog.titles.empty());
}

TEST_F(ChartsTest, DemoTrafficFromTheEmulatorReachesTheCharts) {
    AddDemoPage();
    Start();
    korvex::sim::EmulatorOptions options;
    options.traffic = korvex::sim::TrafficKind::kDemo;
    AdapterEmulator adapter(options);
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter.Port());
    TRxChart* engine = Chart("RxPage1Chart1");
    TRxChart* sine = Chart("RxPage1Chart2");
    // Waits up to 10 s for 30 engine points and 10 sine points.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return engine->YTValues(0).size() >= 30 && sine->YTValues(0).size() >= 10; }, 10000));
    // Closing the port stops the values changing while they are checked.
    form->N7Click();
    for (double rpm : engine->YTValues(0)) {
        EXPECT_GE(rpm, 800);
        EXPECT_LE(rpm, 3400);
        // Speed is an unscaled u16, so every value is whole.
        EXPECT_EQ(rpm, std::floor(rpm));
    }
    bool fraction = false;
    for (double t : engine->YTValues(1)) {
        // The small tolerance allows for rounding in the 0.1 scaling.
        EXPECT_GE(t, -10.0001);
        EXPECT_LE(t, 85.0001);
        // Any fraction, from the scaled temperature or the float, passes the final check.
        fraction = fraction || std::abs(t - std::round(t)) > 1e-9;
    }
    for (double v : sine->YTValues(0)) {
        EXPECT_LE(std::abs(v), 100.0001);
        fraction = fraction || std::abs(v - std::round(v)) > 1e-9;
    }
    EXPECT_TRUE(fraction) << "scaled and float values keep their fractions";
    EXPECT_TRUE(messages.shown.empty());
    // Every received frame is logged, not only the charted ones.
    EXPECT_GE(Memo()->Log().Count(), 40);
}

TEST_F(ChartsTest, AFailingSeriesCostsNoLineAndReportsOnceWhileItsReportIsOpen) {
    const int p = AddPage("Engine", 2, 1, 2);
    const int c1 = AddChart(p, "Y-T", 0, 0, 1, 1);
    // K "x" is not a number, so this series fails on each matching frame.
    AddSeries(p, c1, {"Bad", "00000100", "0", "u8", "标准帧", "x", "0"});
    AddSeries(p, c1, {"Good", "00000100", "0", "u8"});
    const int c2 = AddChart(p, "Y-T", 1, 0, 1, 1);
    // Other reads byte 1 on its own chart, away from the failing series.
    AddSeries(p, c2, {"Other", "00000100", "1", "u8"});
    Start();
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter.Port());

    // The report stays open until more frames have been drained behind it, as a real box would.
    int reports = 0;
    // Replaces the recorder's message handler so the test can count reports and act while one is
    // open.
    korvex::ui::SetMessageHandler([&](const korvex::ui::MessageRequest& r) {
        ++reports;
        EXPECT_EQ(r.text, "发生错误！");
        EXPECT_EQ(r.caption, "警告");
        if (reports == 1) {
            // While the first report is open, three more frames are injected, and the handler
            // waits until they are logged.
            for (uint8_t i = 2; i <= 4; ++i) adapter.InjectFrame(Frame(0x100, {i, i}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return Memo()->Log().Count() >= 5; }, 5000));
        }
        return QMessageBox::Ok;
    });
    adapter.InjectFrame(Frame(0x100, {9, 9}, 0, 1));  // remote frames are not charted
    adapter.InjectFrame(Frame(0x100, {1, 1}));
    // Five frames logged: the remote one and the four data frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Memo()->Log().Count() >= 5; }, 5000));
    // Gives a second report time to appear if one were coming.
    QTest::qWait(20);
    EXPECT_EQ(reports, 1);
    // Good still gets all four values although Bad failed on the same frames, and the remote frame
    // plots nothing.
    EXPECT_EQ(Chart("RxPage1Chart1")->YTValues(1), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Chart("RxPage1Chart2")->YTValues(0), (std::vector<double>{1, 2, 3, 4}));
    // The failing series keeps no values.
    EXPECT_TRUE(Chart("RxPage1Chart1")->YTValues(0).empty());

    adapter.InjectFrame(Frame(0x100, {5, 5}));  // a later failure is reported again
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 2; }, 5000));
    // Clears the handler installed at 1122.
    korvex::ui::SetMessageHandler({});
}

// KORVEX_GRAB_DIR keeps a picture of the window in each look.
TEST_F(ChartsTest, ChartsFollowTheSkinAndStayReadableOnADarkOne) {
    AddDemoPage();
    Start();
    korvex::sim::EmulatorOptions options;
    options.traffic = korvex::sim::TrafficKind::kDemo;
    AdapterEmulator adapter(options);
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter.Port());
    TRxChart* chart = Chart("RxPage1Chart1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->YTValues(0).size() >= 100; }, 10000));
    form->N7Click();
    Tabs()->setCurrentIndex(1);

    QTemporaryDir scratch;
    const QByteArray keep = qgetenv("KORVEX_GRAB_DIR");
    // Pictures go to the grab folder when it is set, otherwise to a scratch folder that is removed
    // afterwards.
    const QDir out(keep.isEmpty() ? scratch.path() : QString::fromLocal8Bit(keep));
    const auto chooseSkin = [&](const QString& name) {
        // Triggers each action of the skin menu whose text equals the name.
        for (QAction* item : Find<QMenu>("N14")->actions()) {
            if (item->text() == name) item->trigger();
        }
    };
    const struct {
        const char* file;
        std::function<void()> choose;
    } looks[] = {
        {"charts-light-office2007blue.png",
         [&] {
             Find<QAction>("N15")->trigger();  // native look off: the skin shows
             chooseSkin("Office2007Blue");
         }},
        {"charts-dark-darkside.png", [&] { chooseSkin("DarkSide"); }},
        {"charts-native.png", [&] { Find<QAction>("N15")->trigger(); }},
    };
    // Starts as an invalid colour, so the first look counts as a change.
    QColor previousPanel;
    for (const auto& look : looks) {
        look.choose();
        QCoreApplication::processEvents();  // the change reaches the widgets as posted events
        const QPalette& now = chart->palette();
        // Each look must change the panel colour.
        EXPECT_NE(now.color(QPalette::Window), previousPanel) << look.file << " changed nothing";
        previousPanel = now.color(QPalette::Window);
        // Axis lines and tick labels take the palette's text colour.
        EXPECT_EQ(chart->xAxis->basePen().color(), now.color(QPalette::WindowText)) << look.file;
        EXPECT_EQ(chart->xAxis->tickLabelColor(), now.color(QPalette::WindowText)) << look.file;
        // The background gradient ends in the panel colour.
        EXPECT_EQ(chart->BackgroundBrush().gradient()->stops().last().second,
                  now.color(QPalette::Window))
            << look.file;
        // Text against the panel colour: far apart in lightness, dark look or light.
        EXPECT_GT(std::abs(now.color(QPalette::WindowText).lightness() -
                           now.color(QPalette::Window).lightness()),
                  100)
            << look.file;
        EXPECT_TRUE(form->grab().save(out.filePath(look.file)));
    }
}

TEST_F(ChartsTest, TabsAndMenuOpenThePageEditorOnlyWhereTheyShould) {
    // A page of no charts.
    AddPage("Engine", 1, 1, 0);
    Start();
    TRxChartPages* pages = Pages();
    Tabs()->setCurrentIndex(0);
    // A double click on the text tab opens no editor.
    pages->cxPageControl2DblClick();
    EXPECT_TRUE(!pages->EditRxChartForm() || !pages->EditRxChartForm()->isVisible());
    Tabs()->setCurrentIndex(1);
    // A single click on a page tab opens no editor.
    pages->cxPageControl2Click();
    EXPECT_TRUE(!pages->EditRxChartForm() || !pages->EditRxChartForm()->isVisible());
    Tabs()->setCurrentIndex(2);
    // A double click on the blank tab opens none either.
    pages->cxPageControl2DblClick();
    EXPECT_TRUE(!pages->EditRxChartForm() || !pages->EditRxChartForm()->isVisible());

    // The entry at index 2, after "新建" and the separator, is the first page.
    Find<QMenu>("N22")->actions().at(2)->trigger();  // "Engine"
    ASSERT_NE(pages->EditRxChartForm(), nullptr);
    EXPECT_TRUE(pages->EditRxChartForm()->isVisible());
    EXPECT_EQ(pages->EditRxChartForm()->windowTitle(), "修改 [Engine] 页面");
    // Opening from the menu also makes that page's tab current.
    EXPECT_EQ(Tabs()->currentIndex(), 1);
    // A page's name cannot be changed in the editor.
    EXPECT_FALSE(pages->EditRxChartForm()->cxTextEditName->isEnabled());
    KeepPicture(pages->EditRxChartForm(), "page-editor.png");
    pages->EditRxChartForm()->cxButtonCancelClick();
    // Gives deferred work from cancelling a chance to run.
    QTest::qWait(1);

    Find<QMenu>("N22")->actions().at(0)->trigger();  // "新建"
    ASSERT_NE(pages->EditRxChartForm(), nullptr);
    EXPECT_EQ(pages->EditRxChartForm()->windowTitle(), "添加新页面");
    // "新建" makes the blank tab current.
    EXPECT_EQ(Tabs()->currentIndex(), 2);
    // A new page has nothing to delete, so the delete button is hidden.
    EXPECT_TRUE(pages->EditRxChartForm()->cxButtonDelete->isHidden());
    pages->EditRxChartForm()->cxButtonCancelClick();
    EXPECT_EQ(Tabs()->currentIndex(), 1) << "cancelling the add goes back to the last page";
}

// Cells fill grid columns from 2 onward: type, left-axis name, bottom-axis name, left, top, width,
// height. A null cell leaves its column as it is.
void FillChartRow(QTableWidget* grid, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isNull()) grid->item(row, c + 2)->setText(cells[c]);
}

// Types a page into the page editor: its name, cells, and one chart row each (type, axis names,
// left, top, width, height); then saves.
void SavePage(TEditRxChartForm* editor, const QString& name, int width, int height,
              const std::vector<QStringList>& charts) {
    // Adds one grid row per chart and fills it, then saves everything at once.
    editor->cxTextEditName->setText(name);
    editor->cxMaskEditWidth->setText(QString::number(width));
    editor->cxMaskEditHeight->setText(QString::number(height));
    for (size_t r = 0; r < charts.size(); ++r) {
        editor->cxGridRxConfigTableView1DataControllerNewRecord();
        FillChartRow(editor->cxGridRxConfigTableView1, static_cast<int>(r), charts[r]);
    }
    editor->cxButtonSaveClick();
}

TEST_F(ChartsTest, PageEditorAddsAPageThatSurvivesARestart) {
    Start();
    TRxChartPages* pages = Pages();
    Tabs()->setCurrentIndex(1);
    // With no pages the blank tab is index 1, and a single click on it opens the editor for a new
    // page.
    pages->cxPageControl2Click();
    TEditRxChartForm* editor = pages->EditRxChartForm();
    ASSERT_NE(editor, nullptr);
    editor->cxTextEditName->setText("Motor");
    editor->cxMaskEditWidth->setText("2");
    editor->cxMaskEditHeight->setText("2");
    editor->cxGridRxConfigTableView1DataControllerNewRecord();
    editor->cxGridRxConfigTableView1DataControllerNewRecord();
    QTableWidget* grid = editor->cxGridRxConfigTableView1;
    FillChartRow(grid, 0, {"Y-T", "rpm", "t", "0", "0", "1", "1"});
    // Left 2 on a page 2 cells wide is beyond the last column (0 to 1), so the save is refused.
    FillChartRow(grid, 1, {"X-Y", "y's", "x", "2", "0", "1", "2"});
    editor->cxButtonSaveClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "起始位置(x)超出范围!");
    EXPECT_EQ(Count("KXRxPage"), 0) << "a refused save writes nothing";
    // Column 5 is left. A value of 1 puts the chart in the second column.
    grid->item(1, 5)->setText("1");
    editor->cxButtonSaveClick();
    // No new message, so this save went through.
    ASSERT_EQ(messages.shown.size(), 1u) << messages.shown.back().text.toStdString();
    QTest::qWait(1);

    ASSERT_EQ(Tabs()->count(), 3);
    EXPECT_EQ(Tabs()->tabText(1), "Motor");
    EXPECT_EQ(Tabs()->widget(1)->objectName(), "RxMotor");
    EXPECT_EQ(Tabs()->tabText(2).trimmed(), "");
    EXPECT_EQ(MenuTexts(), (QStringList{"新建", "-", "Motor"}));
    EXPECT_EQ(Count("KXRxPage"), 1);
    EXPECT_EQ(Count("KXRxChart"), 2);
    // The apostrophe is stored as typed.
    EXPECT_EQ(Column("KXRxChart", "LeftAxisName", MaxId(stmt::SelectMaxRxChartId())), "y's");

    // New charts lay out with their page and zoom like loaded ones.
    QWidget* sheet = Tabs()->widget(1);
    sheet->resize(800, 600);
    auto* first = Find<TRxChart>("RxPage1Chart1");
    auto* second = Find<TRxChart>("RxPage2Chart2");
    ASSERT_TRUE(first && second);
    // Cells of 2 × 2 on 800 × 600 are 400 × 300. The first chart takes cell (0, 0).
    EXPECT_EQ(first->geometry(), QRect(0, 0, 400, 300));
    // The X-Y chart is 1 cell wide and 2 high at column 1.
    EXPECT_EQ(second->geometry(), QRect(400, 0, 400, 600));
    EXPECT_TRUE(second->IsXY());
    EXPECT_EQ(second->LeftAxisTitle(), "y's");
    EXPECT_TRUE(second->HasSpacerTitle());

    // Charts made here zoom by a drag like loaded ones.
    second->replot();
    const QPoint from = second->axisRect()->rect().topLeft() + QPoint(5, 5);
    const QPoint to = second->axisRect()->rect().center();
    // A real press, move and release, not a DragZoom call.
    QTest::mousePress(second, Qt::LeftButton, {}, from);
    QTest::mouseMove(second, to);
    QTest::mouseRelease(second, Qt::LeftButton, {}, to);
    EXPECT_TRUE(second->Zoomed);

    // The new blank tab adds another page, which lays out its charts when resized.
    Find<QMenu>("N22")->actions().at(0)->trigger();
    ASSERT_NE(pages->EditRxChartForm(), nullptr);
    EXPECT_EQ(Tabs()->currentIndex(), 2);
    // Gear is 1 cell across and 2 down.
    SavePage(pages->EditRxChartForm(), "Gear", 1, 2,
             {{"Y-T", "a", "b", "0", "0", "1", "1"}, {"Y-T", "c", "d", "0", "1", "1", "1"}});
    ASSERT_EQ(Tabs()->count(), 4);
    EXPECT_EQ(MenuTexts(), (QStringList{"新建", "-", "Motor", "Gear"}));
    Tabs()->setCurrentIndex(2);
    Tabs()->widget(2)->resize(500, 300);
    const auto gear = Tabs()->widget(2)->findChildren<TRxChart*>();
    ASSERT_EQ(gear.size(), 2);
    // Cells are 500 × 150, so the second chart at top 1 lies at y 150.
    EXPECT_EQ(gear[1]->geometry(), QRect(0, 150, 500, 150));

    Restart();
    ASSERT_EQ(Tabs()->count(), 4);
    EXPECT_EQ(Tabs()->tabText(1), "Motor");
    EXPECT_EQ(Tabs()->tabText(2), "Gear");
    Tabs()->setCurrentIndex(1);
    Tabs()->widget(1)->resize(800, 600);
    // After reloading, the X-Y chart keeps its place and axis title.
    EXPECT_EQ(Find<TRxChart>("RxPage1Chart2")->geometry(), QRect(400, 0, 400, 600));
    EXPECT_EQ(Find<TRxChart>("RxPage1Chart2")->LeftAxisTitle(), "y's");
}

TEST_F(ChartsTest, APageSaveThatFailsMidwayStoresNothingAndChangesNothingOnScreen) {
    Start();
    TRxChartPages* pages = Pages();
    Tabs()->setCurrentIndex(1);
    pages->cxPageControl2Click();
    TEditRxChartForm* editor = pages->EditRxChartForm();
    ASSERT_NE(editor, nullptr);
    editor->cxTextEditName->setText("Motor");
    editor->cxMaskEditWidth->setText("1");
    editor->cxMaskEditHeight->setText("1");
    editor->cxGridRxConfigTableView1DataControllerNewRecord();
    FillChartRow(editor->cxGridRxConfigTableView1, 0, {"Y-T", "a", "b", "0", "0", "1", "1"});
    // The page row goes in, the chart row cannot.
    ExecQuery(*query, "ALTER TABLE KXRxChart RENAME TO KXRxChartGone");
    // The store error leaves the save unhandled.
    EXPECT_THROW(editor->cxButtonSaveClick(), TStoreError);
    // Renames the table back so that the next save can succeed.
    ExecQuery(*query, "ALTER TABLE KXRxChartGone RENAME TO KXRxChart");
    // The page row went in before the failure but is not kept.
    EXPECT_EQ(Count("KXRxPage"), 0);
    EXPECT_EQ(Tabs()->count(), 2);
    EXPECT_EQ(Tabs()->tabText(1).trimmed(), "");
    EXPECT_EQ(MenuTexts(), (QStringList{"新建", "-"}));
    // The editor stays open with the typed input.
    EXPECT_TRUE(editor->isVisible());
    editor->cxButtonSaveClick();  // and once the store takes it, the same input saves
    EXPECT_EQ(Count("KXRxPage"), 1);
    EXPECT_EQ(Tabs()->tabText(1), "Motor");
}

TEST_F(ChartsTest, PageEditorChangesDeletesChartsAndDeletesThePage) {
    const int p = AddPage("Engine", 2, 1, 2);
    const int c1 = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c1, {"Speed", "00000100", "0", "u8"});
    const int c2 = AddChart(p, "Y-T", 1, 0, 1, 1);
    AddSeries(p, c2, {"Temp", "00000100", "1", "u8"});
    Start();
    TRxChartPages* pages = Pages();
    Tabs()->setCurrentIndex(1);
    pages->cxPageControl2DblClick();
    TEditRxChartForm* editor = pages->EditRxChartForm();
    ASSERT_NE(editor, nullptr);
    QTableWidget* grid = editor->cxGridRxConfigTableView1;
    ASSERT_EQ(grid->rowCount(), 2);
    // Selects the second chart's row.
    grid->setCurrentCell(1, 2);
    // The chart and its series are removed from the store at once, before any save.
    editor->cxGridRxConfigTableView1DataControllerBeforeDelete();
    EXPECT_EQ(Count("KXRxChart"), 1);
    EXPECT_EQ(Count("KXRxSeries"), 1);
    editor->cxButtonCancelClick();  // the deletion stands
    EXPECT_EQ(Count("KXRxChart"), 1);
    EXPECT_EQ(form->findChild<TRxChart*>("RxPage1Chart2"), nullptr);

    Feed(Frame(0x100, {1, 2}));  // the page goes on plotting its remaining chart
    EXPECT_EQ(Chart("RxPage1Chart1")->YTValues(0).size(), 1u);

    pages->cxPageControl2DblClick();
    editor = pages->EditRxChartForm();
    // Changes the page width to 3 cells.
    editor->cxMaskEditWidth->setText("3");
    // Column 3 holds the left-axis name.
    editor->cxGridRxConfigTableView1->item(0, 3)->setText("rpm");
    editor->cxButtonSaveClick();
    EXPECT_EQ(Column("KXRxPage", "ChartWidthDivNum", p), "3");
    EXPECT_EQ(Column("KXRxChart", "LeftAxisName", c1), "rpm");
    EXPECT_EQ(Chart("RxPage1Chart1")->LeftAxisTitle(), "rpm");

    pages->cxPageControl2DblClick();
    // A cancelled confirmation keeps the page.
    messages.answers = {QMessageBox::Cancel};
    pages->EditRxChartForm()->cxButtonDeleteClick();
    EXPECT_EQ(Count("KXRxPage"), 1);
    messages.answers = {QMessageBox::Ok};
    pages->EditRxChartForm()->cxButtonDeleteClick();
    EXPECT_EQ(messages.shown.back().text, "确定删除该页面？");
    // Deleting the page also removes its charts and series.
    EXPECT_EQ(Count("KXRxPage") + Count("KXRxChart") + Count("KXRxSeries"), 0);
    // The page's tab is hidden.
    EXPECT_FALSE(Tabs()->isTabVisible(1));
    EXPECT_EQ(MenuTexts(), (QStringList{"新建", "-"}));
    EXPECT_EQ(form->findChild<QWidget*>("RxEngine"), nullptr);
    Feed(Frame(0x100, {1, 2}));  // a deleted page no longer plots
    // The chart still under the hidden tab keeps its one point, so the frame was not plotted
    // there.
    EXPECT_EQ(Tabs()->widget(1)->findChildren<TRxChart*>().front()->YTValues(0).size(), 1u);

    // Its name may be used again.
    Tabs()->setCurrentIndex(2);
    // The hidden tab still counts, so the blank tab is at index 2.
    pages->cxPageControl2Click();
    editor = pages->EditRxChartForm();
    editor->cxTextEditName->setText("Engine");
    editor->cxMaskEditWidth->setText("1");
    editor->cxMaskEditHeight->setText("1");
    editor->cxGridRxConfigTableView1DataControllerNewRecord();
    FillChartRow(editor->cxGridRxConfigTableView1, 0, {"Y-T", "a", "b", "0", "0", "1", "1"});
    editor->cxButtonSaveClick();
    EXPECT_EQ(Count("KXRxPage"), 1);
    EXPECT_EQ(Tabs()->tabText(2), "Engine");
}

// The chart of the other kind is what the next start would show.
TEST_F(ChartsTest, AChartChangedToTheOtherKindIsShownAsThatKindAtOnce) {
    const int p = AddPage("Engine", 1, 1, 1);
    AddChart(p, "Y-T", 0, 0, 1, 1, "v", "t");
    Start();
    Tabs()->setCurrentIndex(1);
    Pages()->cxPageControl2DblClick();
    TEditRxChartForm* editor = Pages()->EditRxChartForm();
    ASSERT_NE(editor, nullptr);
    // Column 2 holds the chart type.
    editor->cxGridRxConfigTableView1->item(0, 2)->setText("X-Y");
    editor->cxButtonSaveClick();
    ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
    TRxChart* chart = Chart("RxPage1Chart1");
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->IsXY());
    EXPECT_EQ(chart->LeftAxisTitle(), "v");
    // The page holds only the rebuilt chart; the old one is gone.
    EXPECT_EQ(Pages()->Charts(), std::vector<TRxChart*>{chart});
    Tabs()->widget(1)->resize(300, 200);
    // The single chart fills its sheet.
    EXPECT_EQ(chart->geometry(), QRect(0, 0, 300, 200));
    Restart();
    // The stored type shows the new kind after a reload too.
    EXPECT_TRUE(Chart("RxPage1Chart1")->IsXY());
}

// Cells fill grid columns from 0. A null cell leaves its column as it is.
void FillSeriesRow(QTableWidget* grid, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isNull()) grid->item(row, c)->setText(cells[c]);
}

TEST_F(ChartsTest, SeriesEditorStoresRowsAndThePausedFramesArePlottedAfterwards) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1, "v", "t");
    Start();
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter.Port());
    TRxChart* chart = Chart("RxPage1Chart1");
    QTest::mouseClick(Find<QPushButton>("RxPage1Chart1BtnConfig"), Qt::LeftButton);
    TEditChartSeriesForm* editor = Pages()->EditChartSeriesForm();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    // The timer that plots received frames is stopped while the editor is open.
    EXPECT_FALSE(Find<QTimer>("RxPackageTimer")->isActive());
    EXPECT_EQ(editor->cxTextEditLeftAxis->text(), "v");
    QTableWidget* grid = editor->cxGrid1TableView1;
    // Column 1, X's ID, is hidden on a Y-T chart.
    EXPECT_TRUE(grid->isColumnHidden(1));
    // The hint shows while the grid has no rows.
    EXPECT_TRUE(editor->findChild<QWidget*>("cxGrid1TableView1Hint")->isVisible());

    // This frame arrives while the editor is open. The link counts it, but it waits unplotted.
    adapter.InjectFrame(Frame(0x1A3, {0x10, 0x00}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Link().RxMsgs() == 1; }, 5000));

    editor->cxGrid1TableView1DataControllerNewRecord();
    EXPECT_FALSE(editor->findChild<QWidget*>("cxGrid1TableView1Hint")->isVisible());
    // A new row starts with K 1 and B 0.
    EXPECT_EQ(grid->item(0, 9)->text(), "1");
    EXPECT_EQ(grid->item(0, 10)->text(), "0");
    // The name has an apostrophe, and the ID has no leading zeros. A u32 over only two bytes is
    // refused on OK.
    FillSeriesRow(grid, 0, {"O'Neil", {}, {}, {}, {}, "1A3", "0,1", "u32", "标准帧"});
    editor->cxButtonOKClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "\"u32类型需要占用4个字节!\"");
    // A u16 fits the two bytes.
    grid->item(0, 7)->setText("u16");
    editor->cxButtonOKClick();  // the new row came with a colour
    EXPECT_EQ(messages.shown.size(), 1u);
    // Saving restarts the plotting timer.
    EXPECT_TRUE(Find<QTimer>("RxPackageTimer")->isActive());

    const int id = MaxId(stmt::SelectMaxRxSeriesId());
    EXPECT_EQ(Column("KXRxSeries", "SeriesName", id), "O'Neil");
    // The ID is stored padded to eight hex digits.
    EXPECT_EQ(Column("KXRxSeries", "YID", id), "000001A3");
    EXPECT_EQ(Column("KXRxSeries", "XID", id), "00000000");
    EXPECT_EQ(Column("KXRxSeries", "XItem", id), "0");
    EXPECT_EQ(Column("KXRxSeries", "XDataType", id), "u8");
    // A new row's colour is the first palette colour.
    EXPECT_EQ(Column("KXRxSeries", "Color", id), ColorToText(SeriesPalette()[0]));
    EXPECT_EQ(Column("KXRxChart", "SeriesNum", c), "1");
    ASSERT_EQ(chart->SeriesCount(), 1);
    EXPECT_EQ(chart->Series(0).Plottable()->name(), "O'Neil(K=1, B=0)");
    EXPECT_FALSE(chart->HasSpacerTitle());
    // The frame that waited in the queue while the editor was open is plotted now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->YTValues(0).size() == 1; }, 5000));
    // The waiting frame reads low byte first: 0x0010 = 16.
    EXPECT_EQ(chart->YTValues(0).front(), 16);

    Restart();
    chart = Chart("RxPage1Chart1");
    ASSERT_EQ(chart->SeriesCount(), 1);
    EXPECT_EQ(chart->Series(0).Plottable()->pen().color(), SeriesPalette()[0]);
    EXPECT_EQ(chart->Series(0).Info->YID, "000001A3");
}

TEST_F(ChartsTest, SeriesEditorChangesAndDeletesXYRows) {
    const int p = AddPage("Pos", 1, 1, 1);
    const int c = AddChart(p, "X-Y", 0, 0, 1, 1);
    // Path's Y comes from an extended frame.
    SeriesRow s{"Path", "00000201", "0", "u8", "扩展帧"};
    s.xid = "00000200";
    AddSeries(p, c, s, true);
    SeriesRow t{"Gone", "00000301", "0", "u8"};
    AddSeries(p, c, t, true);
    Start();
    TRxChart* chart = Chart("RxPage1Chart1");
    Pages()->OnChartConfigClick(chart);
    TEditChartSeriesForm* editor = Pages()->EditChartSeriesForm();
    QTableWidget* grid = editor->cxGrid1TableView1;
    ASSERT_EQ(grid->rowCount(), 2);
    // Column 1, X's ID, is shown on an X-Y chart.
    EXPECT_FALSE(grid->isColumnHidden(1));
    EXPECT_EQ(grid->item(0, 8)->text(), "扩展帧");
    EXPECT_EQ(grid->item(0, 2)->text(), "0");

    grid->setCurrentCell(1, 0);
    // Removes Gone from the store at once.
    editor->cxGrid1TableView1DataControllerBeforeDelete();
    EXPECT_EQ(Count("KXRxSeries"), 1);
    EXPECT_EQ(chart->SeriesCount(), 1);

    // K in column 9 becomes 2, and X's ID in column 1 is typed in lower case.
    grid->item(0, 9)->setText("2");
    grid->item(0, 1)->setText("1ff");
    editor->cxButtonOKClick();
    OpenQuery(*query, "SELECT * FROM KXRxSeries");
    EXPECT_EQ(query->AsString("K"), "2");
    // The ID is padded to eight digits and keeps the typed case.
    EXPECT_EQ(query->AsString("XID"), "000001ff");
    CloseQuery(*query);
    Feed(Frame(0x1FF, {3}));
    Feed(Frame(0x201, {4}, 1));
    // X 3 pairs with Y 4 × 2 = 8.
    EXPECT_EQ(chart->Series(0).Arrows->Points(), (std::deque<TXYPoint>{{3, 8}}));

    // Deleting and cancelling: the deletion stands.
    Pages()->OnChartConfigClick(chart);
    editor = Pages()->EditChartSeriesForm();
    editor->cxGrid1TableView1->setCurrentCell(0, 0);
    editor->cxGrid1TableView1DataControllerBeforeDelete();
    // Cancelling the editor keeps the deletion, and the plotting timer runs again.
    editor->cxButtonCancleClick();
    EXPECT_EQ(Count("KXRxSeries"), 0);
    EXPECT_EQ(chart->SeriesCount(), 0);
    EXPECT_TRUE(Find<QTimer>("RxPackageTimer")->isActive());
}

}  // namespace

namespace {

TEST(FastLineSeries, KeepsTheNewestPointsUnderALimitAndFindsTheirExtremes) {
    QCustomPlot plot;
    auto* line = new TFastLineSeries(plot.xAxis, plot.yAxis);
    std::vector<double> values;
    // A fixed seed gives the same values on every run. Subtracting 8e6 spreads them on both sides
    // of zero.
    uint32_t seed = 12345;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back(static_cast<double>(seed >> 8) - 8e6);
        line->Append(values.back());
    }
    // Returns the lowest and highest of values[from, to), the end excluded.
    const auto scan = [&](size_t from, size_t to) {
        return std::make_pair(*std::min_element(values.begin() + from, values.begin() + to),
                              *std::max_element(values.begin() + from, values.begin() + to));
    };
    const auto bounds = [](const TBounds& b) { return std::make_pair(b.Lo, b.Hi); };
    // MinMax(17, 4999) must match the scan of [17, 4999), so its second index is excluded too.
    EXPECT_EQ(bounds(line->MinMax(17, 4999)), scan(17, 4999));
    EXPECT_EQ(bounds(line->Values()), scan(0, 5000));

    // Keeps the newest 1000 points, keyed 4000 to 4999.
    line->SetPointLimit(1000);
    EXPECT_EQ(line->dataCount(), 1000);
    EXPECT_EQ(line->data()->constBegin()->key, 4000) << "points keep their sample numbers";
    EXPECT_EQ(bounds(line->Keys()), std::make_pair(4000.0, 4999.0));
    EXPECT_EQ(bounds(line->Values()), scan(4000, 5000));
    // The new point pushes out key 4000 and brings the highest value.
    line->Append(1e9);
    EXPECT_EQ(line->dataCount(), 1000);
    EXPECT_EQ(line->data()->constBegin()->key, 4001);
    EXPECT_EQ(line->Values().Hi, 1e9);

    // After clearing, numbering starts again at 0.
    line->ClearPoints();
    line->Append(4);
    EXPECT_EQ(bounds(line->Values()), std::make_pair(4.0, 4.0));
    EXPECT_EQ(line->data()->constBegin()->key, 0);
}

// Points keyed like times, strictly increasing and unevenly spaced, with values that jump about
// and a few spikes, as a long run of a signal.
struct TTimedPoints {
    std::vector<double> Keys;
    std::vector<double> Values;
};
TTimedPoints TimedPoints(size_t count) {
    TTimedPoints p;
    p.Keys.reserve(count);
    p.Values.reserve(count);
    uint32_t seed = 99;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Keys run 0, 1.5, 2, 3.5, 4, … Each step is 1.5 or 0.5, so keys strictly increase at
        // uneven spacing.
        p.Keys.push_back(static_cast<double>(i) + 0.5 * static_cast<double>(i % 2));
        // Spikes of 1e7 fall at indexes 5, 777,782 and every 777,777 after.
        p.Values.push_back(static_cast<double>(seed >> 12) + (i % 777'777 == 5 ? 1e7 : 0));
    }
    return p;
}

// A thinned drawing of the kept points (keys[first..], values[first..]) as the plot is scaled
// now, against the points themselves: it starts and ends with the points a drawing takes (those
// in view and one beyond either end), and each column between gives the lowest and highest value
// of exactly the points from its first to the next column's first, no wider than a few pixels,
// so that the columns tile those points with none left out or counted twice.
void ExpectColumnsBoundTheirPoints(QCustomPlot& plot, const TFastLineSeries& line,
                                   const TTimedPoints& p, size_t first, const char* what) {
    SCOPED_TRACE(what);
    plot.replot();  // lays the axes out to the plot's size
    const std::span<const double> keys(p.Keys.begin() + static_cast<std::ptrdiff_t>(first),
                                       p.Keys.end());
    const std::span<const double> values(p.Values.begin() + static_cast<std::ptrdiff_t>(first),
                                         p.Values.end());
    // Index of the first kept key at or after the given key.
    const auto indexOf = [&](double key) {
        return static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    };
    const QCPRange view = plot.xAxis->range();
    // The first point in view, then one step back for the point beyond the left edge.
    size_t from = indexOf(view.lower);
    if (from > 0) --from;
    // One past the last point in view, then one further for the point beyond the right edge.
    size_t to =
        static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), view.upper) - keys.begin());
    if (to < keys.size()) ++to;
    // The view must hold more than two points, or there are no columns to check.
    ASSERT_LT(from + 2, to);

    const QVector<QCPGraphData> drawn = line.DrawnLine();
    ASSERT_GE(drawn.size(), 3);
    // At most two points per pixel column, plus the two ends.
    ASSERT_LT(drawn.size(), 2 * plot.axisRect()->width() + 4) << "thinned to the pixel columns";
    EXPECT_EQ(drawn.front().key, keys[from]);
    EXPECT_EQ(drawn.front().value, values[from]);
    EXPECT_EQ(drawn.back().key, keys[to - 1]);
    EXPECT_EQ(drawn.back().value, values[to - 1]);
    const qsizetype last = drawn.size() - 1;
    size_t start = from;
    // A column is one drawn point, or two points with equal keys; i marks its first and j its
    // last.
    for (qsizetype i = 1; i < last;) {
        qsizetype j = i;
        while (j + 1 < last && drawn[j + 1].key == drawn[i].key) ++j;
        const size_t a = indexOf(drawn[i].key);
        ASSERT_LT(a, keys.size());
        ASSERT_EQ(keys[a], drawn[i].key) << "a column starts at a point";
        ASSERT_EQ(a, start) << "at point " << a + first << ", where the column before ends";
        // The column's points run to the next column's first point, or up to to for the last
        // column.
        const size_t b = j + 1 < last ? indexOf(drawn[j + 1].key) : to;
        ASSERT_LT(a, b);
        const double lo = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(a),
                                            values.begin() + static_cast<std::ptrdiff_t>(b));
        const double hi = *std::max_element(values.begin() + static_cast<std::ptrdiff_t>(a),
                                            values.begin() + static_cast<std::ptrdiff_t>(b));
        EXPECT_EQ(drawn[i].value, lo) << "points " << a + first << ".." << b + first;
        EXPECT_EQ(drawn[j].value, hi) << "points " << a + first << ".." << b + first;
        // A column whose points all share one value is drawn as a single point; otherwise it has
        // two.
        EXPECT_EQ(j - i, lo == hi ? 0 : 1);
        // A column's points span no more than 3 pixels.
        EXPECT_LE(std::abs(plot.xAxis->coordToPixel(keys[b - 1]) -
                           plot.xAxis->coordToPixel(keys[a])),
                  3)
            << "points " << a + first << ".." << b + first;
        // The next column must start exactly where this one ends, so no point is skipped or
        // counted twice.
        start = b;
        i = j + 1;
    }
    EXPECT_EQ(start, to) << "the columns reach the last point a drawing takes";
}

// Five million points: every block size up to the fifth takes part. The whole line, zoomed
// stretches that start and end anywhere, the newest stretch as the scrolling window shows it, and
// plots so narrow that a column spans the larger blocks.
TEST(FastLineSeries, EachColumnOfADrawingBoundsItsPointsAtEveryZoom) {
    const TTimedPoints p = TimedPoints(5'000'000);
    QCustomPlot plot;
    auto* line = new TFastLineSeries(plot.xAxis, plot.yAxis);
    // Appends each point at its own key instead of the next sample number.
    for (size_t i = 0; i < p.Keys.size(); ++i) line->AppendAt(p.Keys[i], p.Values[i]);
    const struct {
        int width;
        double lower;
        double upper;
        const char* what;
    } views[] = {
        {1000, -1, 5.1e6, "the whole line"},
        {1000, 1'234'567.3, 3'900'001, "a zoom into the middle"},
        {600, 2'000'003.3, 2'090'000, "a narrow zoom, a few dozen points a column"},
        {1000, 4'800'000, 5'000'000, "the newest points, scrolling"},
        {1000, 0, 65'536 * 4, "the oldest points, on block edges"},
        {90, -1, 5.1e6, "a narrow plot: columns of the larger blocks"},
    };
    for (const auto& v : views) {
        plot.resize(v.width, 300);
        plot.xAxis->setRange(v.lower, v.upper);
        ExpectColumnsBoundTheirPoints(plot, *line, p, 0, v.what);
    }
}

// A limit of a million points keeps the newest million, with their keys and values, after the
// kept points have moved up over the dropped ones several times, and a drawing still bounds the
// points of each column when the oldest kept points start inside blocks.
TEST(FastLineSeries, ALimitOfAMillionKeepsTheNewestMillion) {
    const TTimedPoints p = TimedPoints(2'634'567);
    QCustomPlot plot;
    auto* line = new TFastLineSeries(plot.xAxis, plot.yAxis);
    line->SetPointLimit(1'000'000);
    for (size_t i = 0; i < p.Keys.size(); ++i) line->AppendAt(p.Keys[i], p.Values[i]);
    // 2,634,567 − 1,000,000: the first point kept.
    constexpr size_t kFirst = 1'634'567;
    ASSERT_EQ(line->dataCount(), 1'000'000);
    // All kept points, to compare one by one.
    const std::vector<QCPGraphData> kept = line->Points();
    ASSERT_EQ(kept.size(), 1'000'000u);
    for (size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i].key, p.Keys[kFirst + i]) << i;
        ASSERT_EQ(kept[i].value, p.Values[kFirst + i]) << i;
    }
    const TBounds keys = line->Keys();
    EXPECT_EQ(keys.Lo, p.Keys[kFirst]);
    EXPECT_EQ(keys.Hi, p.Keys.back());
    const TBounds values = line->Values();
    EXPECT_EQ(values.Lo, *std::min_element(p.Values.begin() + kFirst, p.Values.end()));
    EXPECT_EQ(values.Hi, *std::max_element(p.Values.begin() + kFirst, p.Values.end()));

    const struct {
        double lower;
        double upper;
        const char* what;
    } views[] = {
        {0, 2.7e6, "all kept points and the dropped ones before them"},
        {1'634'567, 1'700'000, "from the first kept point"},
        {2'100'000.5, 2'634'566.5, "the newest half"},
    };
    plot.resize(800, 300);
    for (const auto& v : views) {
        plot.xAxis->setRange(v.lower, v.upper);
        ExpectColumnsBoundTheirPoints(plot, *line, p, kFirst, v.what);
    }
}

}  // namespace

namespace {

TEST_F(ChartsTest, AnXYChartDrawsNothingUntilTwoPairsMakeAnArrow) {
    const int p = AddPage("Pos", 1, 1, 1);
    const int c = AddChart(p, "X-Y", 0, 0, 1, 1);
    SeriesRow s{"Path", "00000201", "0", "u8"};
    s.xid = "00000200";
    // 65280 = 255 × 256, so green 255 with red and blue 0.
    s.color = "65280";  // pure green
    AddSeries(p, c, s, true);
    Start();
    Tabs()->setCurrentIndex(1);
    TRxChart* chart = Chart("RxPage1Chart1");
    // Forces a redraw, then counts exactly green pixels inside the plot area.
    const auto greenInPlot = [&] {
        chart->MarkChanged();
        EXPECT_TRUE(chart->RefreshIfChanged());
        return PixelsOf(chart->grab().toImage(), chart->axisRect()->rect(), QColor(0, 255, 0));
    };
    Feed(Frame(0x200, {100}));
    EXPECT_EQ(greenInPlot(), 0);
    // One pair is only a start point, so nothing is drawn.
    Feed(Frame(0x201, {200}));  // the first pair: where the first arrow starts
    EXPECT_EQ(greenInPlot(), 0);
    EXPECT_EQ(chart->Series(0).Arrows->DrawnArrows(), 0);
    // The range is not stretched to take in the origin.
    EXPECT_FALSE(chart->BottomRange().contains(0)) << "nothing comes from (0, 0)";
    EXPECT_FALSE(chart->LeftRange().contains(0));
    Feed(Frame(0x200, {110}));
    // The second pair (110, 150) makes the first arrow.
    Feed(Frame(0x201, {150}));
    EXPECT_GT(greenInPlot(), 0);
    EXPECT_EQ(chart->Series(0).Arrows->DrawnArrows(), 1);

    // Clearing drops the pairs, so an arrow again needs two new pairs.
    chart->OnChartClearClick();
    Feed(Frame(0x200, {100}));
    Feed(Frame(0x201, {200}));
    EXPECT_EQ(greenInPlot(), 0) << "after clearing, nothing until the second pair again";
}

// Starts from a store written before the X-Y settings existed: it is upgraded at start, and the
// series editor stores the settings in it.
TEST_F(ChartsTest, AnXYChartDrawsItsNewestArrowsAndExportsEveryPair) {
    const int p = AddPage("Pos", 1, 1, 1);
    const int c = AddChart(p, "X-Y", 0, 0, 1, 1);
    for (const char* name : {"Few", "Default"}) {
        SeriesRow s{name, "00000300", "1", "u8"};
        s.xid = "00000300";
        AddSeries(p, c, s, true);
    }
    // Removes the two columns, so the form starts over an older store.
    ExecQuery(*query, "ALTER TABLE KXRxSeries DROP COLUMN ArrowsShown");
    ExecQuery(*query, "ALTER TABLE KXRxChart DROP COLUMN PointLimit");
    Start();
    // The upgrade at start reports nothing.
    EXPECT_TRUE(messages.shown.empty());
    Tabs()->setCurrentIndex(1);
    TRxChart* chart = Chart("RxPage1Chart1");
    TArrowSeries* few = chart->Series(0).Arrows;
    TArrowSeries* all = chart->Series(1).Arrows;
    // A row without the column gets the default count of arrows shown.
    EXPECT_EQ(few->ArrowsShown(), kDefaultArrowsShown);

    Pages()->OnChartConfigClick(chart);
    TEditChartSeriesForm* editor = Pages()->EditChartSeriesForm();
    QTableWidget* grid = editor->cxGrid1TableView1;
    // Column 14, arrows shown, is visible for X-Y charts.
    EXPECT_FALSE(grid->isColumnHidden(14));
    EXPECT_EQ(grid->item(0, 14)->text(), QString::number(kDefaultArrowsShown));
    // 0 means no point limit.
    EXPECT_EQ(editor->cxSpinEditPointLimit->value(), 0);
    KeepPicture(editor, "series-editor-xy.png");
    grid->item(0, 14)->setText("50");
    editor->cxButtonOKClick();
    ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
    EXPECT_EQ(Column("KXRxSeries", "ArrowsShown", chart->Series(0).Info->ID), "50");
    EXPECT_EQ(few->ArrowsShown(), 50);

    // A walk over a grid of 16 x 18 places, each step many pixels long.
    for (int i = 0; i < 300; ++i)
        Feed(Frame(0x300, {static_cast<uint8_t>(i % 16 * 16), static_cast<uint8_t>(i / 16 * 12)}));
    ASSERT_TRUE(chart->RefreshIfChanged());
    // Only the newest 50 arrows are drawn, while Default draws an arrow between each pair of its
    // 300 pairs: 299.
    EXPECT_EQ(few->DrawnArrows(), 50);
    EXPECT_EQ(all->DrawnArrows(), 299);

    SaveRecorder dialog;
    QTemporaryDir out;
    dialog.answers = {out.filePath("few.txt")};
    // Only Few gets a file. With the queue empty, Default's dialog is answered as cancelled.
    chart->OnChartSaveDataClick();
    const QByteArray lines = FileBytes(out.filePath("few.txt"));
    // Every pair is exported, not just the 50 drawn.
    EXPECT_EQ(lines.count("\r\n"), 300);
    // Pair 0 is (0, 0). Pair 1 is (1 % 16 × 16, 1 / 16 × 12) = (16, 0).
    EXPECT_TRUE(lines.startsWith("0.000000, 0.000000\r\n16.000000, 0.000000\r\n"));

    // A limit of points kept, for every series of the chart.
    Pages()->OnChartConfigClick(chart);
    editor = Pages()->EditChartSeriesForm();
    editor->cxSpinEditPointLimit->setValue(100);
    editor->cxButtonOKClick();
    EXPECT_EQ(Column("KXRxChart", "PointLimit", c), "100");
    // The limit keeps the newest 100 pairs, numbers 200 to 299.
    EXPECT_EQ(few->Points().size(), 100u);
    // Pair 200 is (200 % 16 × 16, 200 / 16 × 12) = (8 × 16, 12 × 12) = (128, 144).
    EXPECT_EQ(all->Points().front(), (TXYPoint{8 * 16, 200 / 16 * 12}));  // pair 200
    Restart();
    // Both settings are read back from the store after a restart.
    EXPECT_EQ(Chart("RxPage1Chart1")->PointLimit(), 100);
    EXPECT_EQ(Chart("RxPage1Chart1")->Series(0).Arrows->ArrowsShown(), 50);
}

TEST_F(ChartsTest, AChartsPointLimitKeepsTheNewestPointsWithTheirNumbers) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c, {"Speed", "00000100", "0", "u8"});
    // Sets the limit on every chart row; there is only one.
    ExecQuery(*query, "UPDATE KXRxChart SET PointLimit='5'");
    Start();
    TRxChart* chart = Chart("RxPage1Chart1");
    for (uint8_t v = 1; v <= 8; ++v) Feed(Frame(0x100, {v}));
    // Eight values under a limit of 5 keep the newest five.
    EXPECT_EQ(chart->YTValues(0), (std::vector<double>{4, 5, 6, 7, 8}));
    // The points keep their original numbers 3 to 7.
    EXPECT_EQ(Keys(chart, 0), (std::vector<double>{3, 4, 5, 6, 7}));
    EXPECT_EQ(chart->BottomRange(), QCPRange(3, 7));
    EXPECT_EQ(chart->LeftRange(), QCPRange(4, 8));
    SaveRecorder dialog;
    QTemporaryDir out;
    dialog.answers = {out.filePath("speed.txt")};
    chart->OnChartSaveDataClick();
    // Keys 3 to 7 are written from 1, as 4 to 8.
    EXPECT_EQ(FileBytes(out.filePath("speed.txt")),
              QByteArray("4, 4.000000\r\n5, 5.000000\r\n6, 6.000000\r\n7, 7.000000\r\n"
                         "8, 8.000000\r\n"));

    // "全部": nothing is let go any more.
    Pages()->OnChartConfigClick(chart);
    TEditChartSeriesForm* editor = Pages()->EditChartSeriesForm();
    // Column 14 applies only to X-Y charts.
    EXPECT_TRUE(editor->cxGrid1TableView1->isColumnHidden(14)) << "arrows are for X-Y only";
    EXPECT_EQ(editor->cxSpinEditPointLimit->value(), 5);
    editor->cxSpinEditPointLimit->setValue(0);
    // A limit of 0 is shown as "全部".
    EXPECT_EQ(editor->cxSpinEditPointLimit->text(), "全部");
    editor->cxButtonOKClick();
    for (uint8_t v = 9; v <= 10; ++v) Feed(Frame(0x100, {v}));
    // The five kept points plus two more, with nothing dropped.
    EXPECT_EQ(chart->YTValues(0).size(), 7u);
    EXPECT_EQ(Column("KXRxChart", "PointLimit", c), "0");
}

TEST_F(ChartsTest, ChartsKeepTheirCellsSizeWithOrWithoutSeries) {
    const int p = AddPage("Engine", 2, 2, 2);
    const int c1 = AddChart(p, "Y-T", 0, 0, 1, 1);
    AddSeries(p, c1, {"Speed", "00000100", "0", "u8"});
    // The X-Y chart is 1 cell wide and 2 high at column 1.
    AddChart(p, "X-Y", 1, 0, 1, 2);
    Start();
    Tabs()->setCurrentIndex(1);
    Tabs()->widget(1)->resize(800, 600);
    // The plot spans the chart; only the toolbar's band, a legend or the blank title are above it.
    const auto expectFills = [&](TRxChart* chart, const char* when) {
        chart->replot();
        const QRect plot = chart->axisRect()->outerRect();
        EXPECT_EQ(plot.width(), chart->width()) << chart->objectName().toStdString() << when;
        // Up to 40 pixels besides the toolbar band may go to a legend or the blank title.
        EXPECT_GE(plot.height(), chart->height() - kToolbarBand - 40)
            << chart->objectName().toStdString() << when;
    };
    TRxChart* withSeries = Chart("RxPage1Chart1");
    TRxChart* without = Chart("RxPage1Chart2");
    // Cells are 400 × 300. This chart spans two rows: 600.
    EXPECT_EQ(without->geometry(), QRect(400, 0, 400, 600));
    expectFills(withSeries, " loaded with a series");
    expectFills(without, " loaded without series");

    // A page the editor adds has charts without series at first.
    Tabs()->setCurrentIndex(2);
    Pages()->cxPageControl2Click();
    SavePage(Pages()->EditRxChartForm(), "Motor", 2, 2,
             {{"Y-T", "a", "b", "0", "0", "1", "1"}, {"X-Y", "c", "d", "1", "1", "1", "1"}});
    Tabs()->widget(2)->resize(800, 600);
    const auto made = Tabs()->widget(2)->findChildren<TRxChart*>();
    ASSERT_EQ(made.size(), 2);
    // The X-Y chart at cell (1, 1) lies at x 400, y 300.
    EXPECT_EQ(made[1]->geometry(), QRect(400, 300, 400, 300));
    for (TRxChart* chart : made) expectFills(chart, " made by the page editor");

    // With a series the plot keeps its width and gives the legend a line.
    const int before = made[0]->axisRect()->outerRect().height();
    Pages()->OnChartConfigClick(made[0]);
    TEditChartSeriesForm* editor = Pages()->EditChartSeriesForm();
    editor->cxGrid1TableView1DataControllerNewRecord();
    FillSeriesRow(editor->cxGrid1TableView1, 0,
                  {"Speed", {}, {}, {}, {}, "100", "0", "u8", "标准帧"});
    editor->cxButtonOKClick();
    ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
    expectFills(made[0], " after a series was added");
    // The legend takes no more than 30 pixels of height.
    EXPECT_NEAR(made[0]->axisRect()->outerRect().height(), before, 30);
}

TEST_F(ChartsTest, ANewSeriesRowTakesTheNextPaletteColourShownAsASwatch) {
    const int p = AddPage("Engine", 1, 1, 1);
    const int c = AddChart(p, "Y-T", 0, 0, 1, 1);
    SeriesRow first{"Speed", "00000100", "0", "u8"};
    // The stored row uses the first palette colour.
    first.color = ColorToText(SeriesPalette()[0]);
    AddSeries(p, c, first);
    Start();
    TRxChart* chart = Chart("RxPage1Chart1");
    Pages()->OnChartConfigClick(chart);
    TEditChartSeriesForm* editor = Pages()->EditChartSeriesForm();
    QTableWidget* grid = editor->cxGrid1TableView1;
    // Each new row takes the next palette colour after those already used.
    editor->cxGrid1TableView1DataControllerNewRecord();
    editor->cxGrid1TableView1DataControllerNewRecord();
    EXPECT_EQ(grid->item(1, 11)->text(), ColorToText(SeriesPalette()[1]));
    EXPECT_EQ(grid->item(2, 11)->text(), ColorToText(SeriesPalette()[2]));

    // The cell shows the colour, not its number.
    QCoreApplication::processEvents();
    KeepPicture(editor, "series-editor-new-rows.png");
    // Grabs the grid's viewport, where the cells are drawn.
    const QImage cells = grid->viewport()->grab().toImage();
    for (int r = 0; r < 3; ++r) {
        // Insets the cell rectangle so that its border and the focus frame are left out.
        const QRect swatch = grid->visualItemRect(grid->item(r, 11)).adjusted(6, 5, -6, -5);
        // Every pixel inside the inset must be the row's colour, not text.
        EXPECT_EQ(PixelsOf(cells, swatch, SeriesPalette()[r]), swatch.width() * swatch.height())
            << "row " << r;
    }

    // The colour dialog opens on a double click, Space or F2; a cancelled one changes nothing.
    QList<QColor> asked;
    // The answer the colour handler gives. An empty optional acts as a cancelled dialog.
    std::optional<QColor> answer = QColor(1, 2, 3);
    SetColorHandler([&](const QColor& current, QWidget*) {
        asked << current;
        return answer;
    });
    const QPoint swatch = grid->visualItemRect(grid->item(0, 11)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, swatch);
    // The first click selects the cell; the double click opens the dialog.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, swatch);
    // 1 + 2 × 256 + 3 × 65536 = 197121.
    EXPECT_EQ(grid->item(0, 11)->text(), "197121");
    answer.reset();
    grid->setCurrentCell(1, 11);
    // F2 opens the dialog. The answer is now empty, so the cell keeps its colour.
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_EQ(grid->item(1, 11)->text(), ColorToText(SeriesPalette()[1]));
    answer = QColor(Qt::magenta);
    grid->setCurrentCell(2, 11);
    // Space opens it too, and magenta is chosen.
    QTest::keyClick(grid, Qt::Key_Space);
    SetColorHandler({});
    // Each dialog opened on the cell's current colour.
    EXPECT_EQ(asked, (QList<QColor>{SeriesPalette()[0], SeriesPalette()[1], SeriesPalette()[2]}));

    // Fills the two new rows so that OK accepts them.
    for (int r : {1, 2})
        FillSeriesRow(grid, r,
                      {"S" + QString::number(r), {}, {}, {}, {}, "100", "0", "u8", "标准帧"});
    editor->cxButtonOKClick();
    ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
    ASSERT_EQ(chart->SeriesCount(), 3);
    // The chosen colour is stored as its number.
    EXPECT_EQ(Column("KXRxSeries", "Color", chart->Series(0).Info->ID), "197121");
    EXPECT_EQ(Column("KXRxSeries", "Color", chart->Series(1).Info->ID),
              ColorToText(SeriesPalette()[1]));
    // The magenta chosen with Space colours the third series' pen.
    EXPECT_EQ(chart->Series(2).Plottable()->pen().color(), QColor(Qt::magenta));
}

}  // namespace
