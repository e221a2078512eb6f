// Reading the bus in the real main window, against the adapter emulator over a pseudo-terminal:
// filter, find, the pause that keeps capturing, sent frames, per-ID view, time display, bus
// figures and shortcuts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstring>
#include <map>

#include "adapter_emulator.h"
#include "capture_commands.h"
#include "commsetting.h"
#include "file_dialog.h"
#include "frame_log_view.h"
#include "look_and_feel.h"
#include "look_and_feel_controller.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "pty_peer.h"
#include "receive_path.h"
#include "rx_find_bar.h"
#include "rx_id_model.h"
#include "rx_id_view.h"
#include "rx_text_panel.h"
#include "rx_view_commands.h"
#include "rx_view_store.h"
#include "store_query.h"

namespace {

using korvex::debugger::TMainForm;
using korvex::sim::AdapterEmulator;

// The message starts zeroed, so the bytes past data's size stay 0. The bytes are copied without a
// length check, so callers pass at most as many as Data holds. The tests pass fmt 1 with the
// 29-bit ID 0x18FF50E5.
CAN_msg Frame(uint32_t id, std::initializer_list<uint8_t> data, uint8_t fmt = 0) {
    CAN_msg m{};
    m.ID = id;
    int i = 0;
    for (uint8_t b : data) m.Data[i++] = b;
    m.Len = static_cast<uint8_t>(data.size());
    m.Fmt = fmt;
    return m;
}

// Each test gets its own temporary folder for the main form. The members are destroyed in reverse
// order, so the form goes before the folder, the message recorder and the port folder it may still
// use.
class ReadingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        Start();
    }

    // Kept apart from SetUp so a test can close and reset the form, then build a new one over the
    // same folder and check what it kept. Making the form the active window lets key clicks sent
    // to it reach its shortcuts, such as Ctrl+F, F3 and F8.
    void Start() {
        form = std::make_unique<TMainForm>(folder.path());
        form->FormCreate();
        form->show();
        QApplication::setActiveWindow(form.get());
    }

    template <typename T>
    T* Find(const char* name) {
        // A missing child fails the test without stopping it, and the null pointer is still
        // returned.
        T* object = form->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }

    TFrameLogView* Memo() { return Find<TFrameLogView>("Memo1"); }
    // Found by type rather than by object name, and without an expectation.
    TRxTextPanel* Panel() { return form->findChild<TRxTextPanel*>(); }
    TRxViewCommands* Commands() { return form->findChild<TRxViewCommands*>(); }

    void OpenOn(AdapterEmulator& adapter) {
        // The settings dialog is pointed at the emulator's port before N6Click, which the shortcut
        // test ties to F5, opens the link.
        form->CommSettingDlg->PortNumber = adapter.Port();
        form->CommSettingDlg->BaudRate = 115200;
        form->N6Click();
        ASSERT_TRUE(form->Link().IsOpen());
    }

    bool WaitForLines(qsizetype count) {
        // Returns true as soon as the log holds at least count lines, and false after 5 s.
        return QTest::qWaitFor([&] { return Memo()->Log().Count() >= count; }, 5000);
    }

    // Rows the log shows, as texts without their time.
    QStringList ShownIds() {
        // The view is brought up to date first so RowCount includes lines that arrived since the
        // last refresh. The first 10 characters hold the ID: "0x18ff50e5" fills them exactly, and
        // shorter IDs are trimmed.
        Memo()->UpdateNow();
        QStringList ids;
        for (qsizetype row = 0; row < Memo()->RowCount(); ++row)
            ids << Memo()->Shown().RowText(Memo()->Log(), row, Memo()->Format()).left(10).trimmed();
        return ids;
    }

    void TypeFilter(const QString& text) {
        auto* edit = Find<QLineEdit>("RxFilterEdit");
        edit->clear();
        // Typed key by key, so the filter sees each partial text in turn. The typo test depends on
        // this.
        QTest::keyClicks(edit, text);
    }

    korvex::test::TempPortDir ports;
    korvex::test::MessageRecorder messages;
    QTemporaryDir folder;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ReadingWindowTest, FilterShowsSomeLinesKeepsAllAndRefusesTextThatDoesNotParse) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    for (uint32_t id : {0x100u, 0x123u, 0x1FFu, 0x200u}) adapter.InjectFrame(Frame(id, {1}));
    adapter.InjectFrame(Frame(0x18FF50E5, {2}, 1));
    ASSERT_TRUE(WaitForLines(5));

    // 0x100, 0x123 and 0x1FF fall in the range, and !123 then drops 0x123, so with the extended ID
    // three of the five lines show. 0x200 lies outside.
    TypeFilter(QStringLiteral("100-1FF, !123, 18FF50E5"));
    EXPECT_EQ(ShownIds(), QStringList({"0x100", "0x1ff", "0x18ff50e5"}));
    EXPECT_EQ(Find<QLabel>("RxShownCount")->text(), QStringLiteral("显示 3 / 5 行"));
    EXPECT_EQ(Memo()->Log().Count(), 5);
    // The per-ID view follows the filter too: three IDs, not five lines.
    Panel()->FeedIdModel();
    EXPECT_EQ(Panel()->IdView()->model()->rowCount(), 3);

    // Frames that arrive meanwhile are filtered as they come.
    adapter.InjectFrame(Frame(0x150, {3}));
    // Of the two new frames, only 0x150 falls in the range. It is appended last, in arrival order,
    // while the log grows to 7.
    adapter.InjectFrame(Frame(0x300, {3}));
    ASSERT_TRUE(WaitForLines(7));
    EXPECT_EQ(ShownIds(), QStringList({"0x100", "0x1ff", "0x18ff50e5", "0x150"}));

    // Pasted at once, text that does not parse changes nothing and says why.
    auto* edit = Find<QLineEdit>("RxFilterEdit");
    const QStringList before = ShownIds();
    for (const char* bad : {"800", "100-", "12G", "100, !"}) {
        SCOPED_TRACE(bad);
        // Set in one go, unlike TypeFilter, so the whole text is parsed at once.
        edit->setText(QString::fromLatin1(bad));
        EXPECT_TRUE(edit->property("invalid").toBool());
        EXPECT_FALSE(edit->toolTip().isEmpty());
        EXPECT_FALSE(edit->styleSheet().isEmpty());
        EXPECT_EQ(ShownIds(), before);
    }
    // The text parses, but no line has either ID, so nothing is shown.
    edit->setText(QStringLiteral("7FF, 0"));
    EXPECT_FALSE(edit->property("invalid").toBool());
    EXPECT_TRUE(edit->toolTip().isEmpty());
    EXPECT_TRUE(ShownIds().isEmpty());
    edit->clear();
    EXPECT_EQ(Memo()->RowCount(), 7);
}

// A typo typed key by key leaves the log as it was before the term was begun, not filtered by
// the digit typed before the typo.
TEST_F(ReadingWindowTest, TypoTypedIntoTheFilterKeepsTheLogShowing) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    for (uint32_t id : {0x108u, 0x155u, 0x200u}) adapter.InjectFrame(Frame(id, {1}));
    ASSERT_TRUE(WaitForLines(3));

    TypeFilter(QStringLiteral("1O8, 155"));
    auto* edit = Find<QLineEdit>("RxFilterEdit");
    EXPECT_TRUE(edit->property("invalid").toBool());
    EXPECT_FALSE(edit->toolTip().isEmpty());
    EXPECT_EQ(ShownIds(), QStringList({"0x108", "0x155", "0x200"}));
    EXPECT_EQ(Find<QLabel>("RxShownCount")->text(), QStringLiteral("显示 3 / 3 行"));

    // With a zero in place of the letter the same terms parse, and only the two named IDs remain.
    edit->setText(QStringLiteral("108, 155"));
    EXPECT_EQ(ShownIds(), QStringList({"0x108", "0x155"}));
}

TEST_F(ReadingWindowTest, SaveShownLinesWritesOnlyWhatTheFilterShows) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    for (uint32_t id : {0x100u, 0x123u, 0x100u}) adapter.InjectFrame(Frame(id, {1}));
    ASSERT_TRUE(WaitForLines(3));
    Find<QLineEdit>("RxFilterEdit")->setText(QStringLiteral("100"));

    const QString path = folder.filePath(QStringLiteral("shown.log"));
    // The file handler is swapped for one that answers with the path and no dialog. The old one is
    // restored after the save, so later tests are not affected.
    const korvex::ui::FileHandler previous =
        korvex::ui::SetFileHandler([&](const korvex::ui::FileRequest&) {
            return std::optional<korvex::ui::FileChoice>({path, 0});
        });
    QAction* save = Find<QAction>("NSaveShown");
    EXPECT_TRUE(Find<QMenu>("N1")->actions().contains(save));
    EXPECT_TRUE(Memo()->ContextActions().contains(Find<QAction>("FrameLogSaveShown")));
    save->trigger();
    form->findChild<TCaptureCommands*>()->Finish();
    korvex::ui::SetFileHandler(previous);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    // Lines are written in "ID#data" form, so the two 0x100 frames give two "100#" and the
    // filtered-out 0x123 gives none.
    EXPECT_EQ(text.count(QStringLiteral("100#")), 2) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("123#")), 0) << text.toStdString();
}

TEST_F(ReadingWindowTest, FindBarFindsIdsBytesAndTextAndSaysWhenItWrapsOrMisses) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    adapter.InjectFrame(Frame(0x100, {0x12, 0x34, 0x00, 0x56}));
    adapter.InjectFrame(Frame(0x200, {0x99}));
    adapter.InjectFrame(Frame(0x100, {0x00, 0x12, 0x34, 0x77, 0x56}));
    adapter.InjectFrame(Frame(0x300, {0x12, 0x34}));
    ASSERT_TRUE(WaitForLines(4));

    // Ctrl+F opens the bar and puts the cursor into it.
    auto* bar = Panel()->FindBar();
    EXPECT_FALSE(bar->isVisible());
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar->isVisible());
    auto* edit = Find<QLineEdit>("RxFindEdit");
    EXPECT_TRUE(edit->hasFocus());

    struct Step {
        const char* typed;  // nullptr: F3 again; "<": Shift+F3
        qsizetype row;
        const char* said;
    };
    // Worked order: F3 moves from 0 to 2, then wraps forward to 0, and Shift+F3 wraps back to 2.
    // "200" is found at row 1 only after wrapping from row 2. The quoted text finds row 1 again
    // after a full lap. "7FF" misses and leaves the line on 1.
    const Step steps[] = {
        {"12 34 ?? 56", 0, ""},
        {nullptr, 2, ""},
        {nullptr, 0, "已到末尾，从开头继续"},
        {"<", 2, "已到开头，从末尾继续"},
        {"200", 1, "已到末尾，从开头继续"},
        {"\"0x99\"", 1, "已到末尾，从开头继续"},
        {"7FF", 1, "未找到"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed ? step.typed : "F3");
        if (step.typed == nullptr) {
            QTest::keyClick(form.get(), Qt::Key_F3);
        } else if (QByteArray(step.typed) == "<") {
            QTest::keyClick(form.get(), Qt::Key_F3, Qt::ShiftModifier);
        } else {
            edit->setText(QString::fromUtf8(step.typed));
            QTest::keyClick(edit, Qt::Key_Return);
        }
        EXPECT_EQ(Memo()->CurrentLine(), step.row);
        EXPECT_EQ(bar->Status(), QString::fromUtf8(step.said));
    }
    // Wraps and misses are told only in the bar's status; the message recorder got nothing.
    EXPECT_TRUE(messages.shown.empty());

    // Over the filtered rows, the current line 0x200 gives way to the next shown, row 1;
    // Shift+Enter goes back.
    Find<QLineEdit>("RxFilterEdit")->setText(QStringLiteral("100"));
    // The filter keeps log rows 0 and 2, and CurrentLine counts shown rows, so 1 here is log row
    // 2.
    EXPECT_EQ(Memo()->CurrentLine(), 1);
    edit->setText(QStringLiteral("#56"));
    // Backwards from shown row 1 reaches 0. Going back once more passes the start and wraps to 1,
    // which sets the wrap notice.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Memo()->CurrentLine(), 0);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Memo()->CurrentLine(), 1);
    EXPECT_EQ(bar->Status(), QStringLiteral("已到开头，从末尾继续"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(ReadingWindowTest, PausedDisplayStandsStillWhileEveryArrivingFrameIsKept) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    constexpr uint64_t kFrames = 3000;
    // The second argument is the number of frames the load sends, kFrames.
    adapter.StartLoad(2000, kFrames);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Memo()->Log().Count() >= 300; }, 5000));

    // Turning the text display off freezes the rows while capture goes on.
    form->N12Click();  // "显示文本数据" off
    Memo()->UpdateNow();
    const qsizetype frozen = Memo()->RowCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Memo()->Log().Count() >= 2000; }, 10000));
    Memo()->UpdateNow();
    EXPECT_EQ(Memo()->RowCount(), frozen);
    const QString count = Find<QLabel>("RxShownCount")->text();
    EXPECT_TRUE(count.contains(QStringLiteral("已暂停"))) << count.toStdString();
    // The count says what the log holds, not what the frozen view shows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Find<QLabel>("RxShownCount")->text().contains(QStringLiteral(" / 2")); },
        5000))
        << Find<QLabel>("RxShownCount")->text().toStdString();

    form->N12Click();
    ASSERT_TRUE(WaitForLines(static_cast<qsizetype>(kFrames)));
    QTest::qWait(50);
    Memo()->UpdateNow();
    EXPECT_EQ(Memo()->RowCount(), static_cast<qsizetype>(kFrames));
    // No hole: the load's sequence numbers follow each other.
    for (qsizetype i = 0; i < Memo()->Log().Count(); ++i) {
        uint64_t seq = 0;
        std::memcpy(&seq, Memo()->Log().Line(i).Msg.Data, sizeof seq);
        ASSERT_EQ(seq, static_cast<uint64_t>(i));
    }
    // The per-ID state went on counting meanwhile.
    Panel()->FeedIdModel();
    // The load uses a single ID, so its one entry must have counted all 3000 frames.
    EXPECT_EQ(Panel()->IdModel()->Stats().Count(), 1);
    EXPECT_EQ(Panel()->IdModel()->Stats().Entry(0).Count, kFrames);
}

TEST_F(ReadingWindowTest, SentFramesEnterTheLogWithDirectionOnlyWhenAskedFor) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    auto* showTx = Find<QAction>("NShowTx");
    EXPECT_FALSE(showTx->isChecked());
    const CAN_msg sent = Frame(0x321, {0xAB, 0xCD});
    ASSERT_EQ(form->Link().Send(&sent, 1000), kLinkSuccess);
    adapter.InjectFrame(Frame(0x100, {1}));
    ASSERT_TRUE(WaitForLines(1));
    // A short wait gives a late sent line time to arrive before the count is checked.
    QTest::qWait(30);
    EXPECT_EQ(Memo()->Log().Count(), 1);
    EXPECT_FALSE(Memo()->Log().Line(0).IsTx());

    showTx->trigger();
    // Showing sent frames makes the direction column, section 12, visible.
    EXPECT_FALSE(Find<QHeaderView>("HeaderControl1")->isSectionHidden(12));
    // Taken before the send so the sent line's time can be bounded: not earlier than this, and not
    // later than the received line that follows it.
    const int64_t before = RT_COM::NowUs();
    ASSERT_EQ(form->Link().Send(&sent, 1000), kLinkSuccess);
    adapter.InjectFrame(Frame(0x100, {2}));
    ASSERT_TRUE(WaitForLines(3));
    const TRxLine& tx = Memo()->Log().Line(1);
    EXPECT_TRUE(tx.IsTx());
    EXPECT_GE(tx.TimeUs, before);
    EXPECT_LE(tx.TimeUs, Memo()->Log().Line(2).TimeUs);
    EXPECT_EQ(tx.Msg.ID, 0x321u);
    Memo()->UpdateNow();
    const QString text = Memo()->Shown().RowText(Memo()->Log(), 1, Memo()->Format());
    EXPECT_TRUE(text.contains(QStringLiteral(" Tx "))) << text.toStdString();
    EXPECT_TRUE(Memo()
                    ->Shown()
                    .RowText(Memo()->Log(), 2, Memo()->Format())
                    .contains(QStringLiteral(" Rx ")));
    // The adapter got it, and the per-ID view keeps it apart from the received frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return adapter.HostFrames().size() == 2; }, 5000));
    Panel()->FeedIdModel();
    EXPECT_EQ(Panel()->IdModel()->Stats().Count(), 2);
    // Command records to the adapter are no bus frames.
    Commands()->ReadBitRate();
    QTest::qWait(30);
    EXPECT_EQ(Memo()->Log().Count(), 3);
    // Sent frames are no answer to a remote frame.
    form->Receive().CountRemoteSent();
    ASSERT_EQ(form->Link().Send(&sent, 1000), kLinkSuccess);
    ASSERT_TRUE(WaitForLines(4));
    EXPECT_EQ(form->Receive().PendingRemoteCount(), 1);
}

TEST_F(ReadingWindowTest, PerIdViewTakesTheLogsPlaceAndKeepsCountingWhileHidden) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    for (int i = 0; i < 3; ++i) adapter.InjectFrame(Frame(0x100, {static_cast<uint8_t>(i)}));
    adapter.InjectFrame(Frame(0x18FF50E5, {1}, 1));
    ASSERT_TRUE(WaitForLines(4));
    Panel()->FeedIdModel();

    auto* view = Find<QTreeView>("RxIdView");
    EXPECT_FALSE(view->isVisible());
    auto* item = Find<QAction>("NIdView");
    EXPECT_TRUE(Find<QMenu>("N11")->actions().contains(item));
    // The toolbar button and the NIdView menu item share one checked state: triggering the button
    // checks the item.
    Find<QAction>("BtnIdView")->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(Memo()->isVisible());
    ASSERT_EQ(view->model()->rowCount(), 2);
    const auto cell = [&](int row, int column) {
        return view->model()->index(row, column).data().toString();
    };
    // The rows hold 0x100 with 3 frames and the extended ID with 1 frame, so sorting by count puts
    // 0x100 first when descending and last when ascending.
    EXPECT_EQ(cell(0, TRxIdModel::kId), "0x100");
    EXPECT_EQ(cell(0, TRxIdModel::kCount), "3");
    EXPECT_EQ(cell(1, TRxIdModel::kId), "0x18ff50e5");

    // Sorted by count, most first.
    view->sortByColumn(TRxIdModel::kCount, Qt::DescendingOrder);
    EXPECT_EQ(cell(0, TRxIdModel::kId), "0x100");
    view->sortByColumn(TRxIdModel::kCount, Qt::AscendingOrder);
    EXPECT_EQ(cell(0, TRxIdModel::kId), "0x18ff50e5");

    form->N18Click();  // "清空计数"
    // Clearing the counts keeps the entries at zero; only the full clear empties the rows.
    EXPECT_EQ(Panel()->IdModel()->Stats().Entry(0).Count, 0u);
    form->N19Click();  // "清空"
    EXPECT_EQ(view->model()->rowCount(), 0);

    item->trigger();
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(Memo()->isVisible());
    adapter.InjectFrame(Frame(0x200, {1}));
    ASSERT_TRUE(WaitForLines(1));
    // FeedIdModel is not called here, so the hidden view's model must be fed as frames arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount() == 1; }, 5000));
}

TEST_F(ReadingWindowTest, TimeDisplayIsChosenInTheMenuKeptInTheStoreAndUsedByCopy) {
    auto* menu = Find<QMenu>("NTimeDisplay");
    EXPECT_TRUE(Find<QMenu>("N11")->actions().contains(menu->menuAction()));
    QStringList captions;
    for (QAction* item : menu->actions()) captions << item->text();
    EXPECT_EQ(captions, QStringList({"时:分:秒", "毫秒", "微秒", "距上一行", "距第一行"}));
    // The first choice, 时:分:秒, is the default.
    EXPECT_TRUE(menu->actions().at(0)->isChecked());

    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    adapter.InjectFrame(Frame(0x100, {1}));
    ASSERT_TRUE(WaitForLines(1));
    menu->actions().at(2)->trigger();
    Memo()->SelectAll();
    Memo()->Copy();
    const QString copied = QApplication::clipboard()->text();
    // In microseconds the copied line ends in 15 characters, "HH:mm:ss.zzzzzz". The first 12 of
    // them are the millisecond form that QTime parses.
    EXPECT_TRUE(QTime::fromString(copied.right(15).left(12), "HH:mm:ss.zzz").isValid())
        << copied.toStdString();
    {
        // The query sits in its own block, so it ends before the form is closed and rebuilt.
        TStoreQuery query(form->Store());
        EXPECT_EQ(LoadRxTimeDisplay(query), 2);
    }

    form->close();
    // The old form is destroyed before Start builds a new one over the same folder, so the new one
    // reads what the old one stored.
    form.reset();
    Start();
    EXPECT_TRUE(Find<QMenu>("NTimeDisplay")->actions().at(2)->isChecked());
    EXPECT_EQ(Memo()->Format().Time, TRxTimeDisplay::kMicroseconds);
    // Column 13 is the time column, and its header names the unit chosen.
    EXPECT_EQ(Find<QHeaderView>("HeaderControl1")->model()->headerData(13, Qt::Horizontal),
              QStringLiteral("时间 (微秒)"));
}

TEST_F(ReadingWindowTest, PerIdViewAndSentFramesSwitchesComeBackAfterARestart) {
    EXPECT_FALSE(Find<QAction>("NIdView")->isChecked());
    EXPECT_FALSE(Find<QAction>("NShowTx")->isChecked());
    Find<QAction>("BtnIdView")->trigger();
    Find<QAction>("NShowTx")->trigger();

    form->close();
    form.reset();
    Start();
    EXPECT_TRUE(Find<QAction>("NIdView")->isChecked());
    EXPECT_TRUE(Find<QAction>("BtnIdView")->isChecked());
    EXPECT_TRUE(Find<QAction>("NShowTx")->isChecked());
    EXPECT_TRUE(Panel()->IsIdViewShown());
    EXPECT_TRUE(Panel()->IsSentShown());
    EXPECT_TRUE(Memo()->Format().Direction);

    // Turned off again, the per-ID view stays off after a restart, while the sent-frames switch
    // keeps its on state.
    Find<QAction>("NIdView")->trigger();
    form->close();
    form.reset();
    Start();
    EXPECT_FALSE(Find<QAction>("NIdView")->isChecked());
    EXPECT_FALSE(Panel()->IsIdViewShown());
    EXPECT_TRUE(Find<QAction>("NShowTx")->isChecked());
}

TEST_F(ReadingWindowTest, BusFiguresUseTheAdaptersBitRateOrOneSetByHand) {
    {
        korvex::sim::EmulatorOptions options;
        AdapterEmulator adapter(options);
        ASSERT_TRUE(adapter.Start());
        OpenOn(adapter);
        // With default options, the bit rate used is the one the adapter reports.
        EXPECT_EQ(Commands()->BitRate(), static_cast<int>(adapter.Settings().bitRate));
        adapter.StartLoad(1000, 1000);
        ASSERT_TRUE(WaitForLines(1000));
        QTest::qWait(150);
        // The status update is forced rather than waited for. After 1000 frames the rate must not
        // begin with 0.
        Commands()->StatusTick();
        const QString text = Find<QLabel>("RxBusFigures")->text();
        EXPECT_TRUE(text.contains(QStringLiteral("帧/秒"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("（标称/最坏）"))) << text.toStdString();
        EXPECT_FALSE(text.startsWith(QStringLiteral("0 "))) << text.toStdString();
        // The port is closed before this emulator leaves its block and is destroyed.
        form->N7Click();
    }
    AdapterEmulator silent({});
    // This adapter does not answer commands, so no bit rate can be read from it.
    silent.SetAnswerCommands(false);
    ASSERT_TRUE(silent.Start());
    // Reset to 0 before opening, so the hand-set rate from elsewhere does not carry over and the
    // label must say the rate is unknown.
    Commands()->SetBitRate(0);
    OpenOn(silent);
    EXPECT_EQ(Commands()->BitRate(), 0);
    EXPECT_TRUE(Find<QLabel>("RxBusFigures")->text().contains(QStringLiteral("波特率未知")));
    // A rate set by hand brings the figures back, and the tooltip gives it as 250 kbit/s.
    Commands()->SetBitRate(250000);
    EXPECT_TRUE(Find<QLabel>("RxBusFigures")->text().contains(QStringLiteral("（标称/最坏）")));
    EXPECT_TRUE(Find<QLabel>("RxBusFigures")->toolTip().contains(QStringLiteral("250 kbit/s")));
    EXPECT_TRUE(Find<QMenu>("N11")->actions().contains(Find<QAction>("NBitRate")));
}

// The frequent commands carry the usual keys, and menus show them.
TEST_F(ReadingWindowTest, FrequentCommandsHaveShortcutsShownInTheirMenus) {
    const std::map<std::string, QKeySequence> expected = {
        {"N6", QKeySequence(Qt::Key_F5)},
        {"N7", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {"N19", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"N18", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
        {"N12", QKeySequence(Qt::Key_F8)},
        {"NIdView", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"NFind", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"NFindNext", QKeySequence(Qt::Key_F3)},
        {"NFindPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {"NOpenLog", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"NSaveLog", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"NSaveShown", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"N4", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    QList<QAction*> inMenus;
    // findChildren searches at every depth, so submenus' actions count as shown in menus.
    for (QMenu* menu : form->menuBar()->findChildren<QMenu*>()) inMenus += menu->actions();
    std::map<QString, QString> owners;
    for (const auto& [name, keys] : expected) {
        SCOPED_TRACE(name);
        auto* action = Find<QAction>(name.c_str());
        EXPECT_EQ(action->shortcut(), keys);
        EXPECT_TRUE(inMenus.contains(action));
    }
    // No key does two things.
    for (QAction* action : form->findChildren<QAction*>()) {
        if (action->shortcut().isEmpty()) continue;
        const QString keys = action->shortcut().toString();
        // The map is keyed by the shortcut's text, and emplace fails on a repeat, naming both
        // actions.
        EXPECT_TRUE(owners.emplace(keys, action->objectName()).second)
            << keys.toStdString() << ": " << owners[keys].toStdString() << " and "
            << action->objectName().toStdString();
    }
    // F8 pauses and resumes as the menu item does.
    QTest::keyClick(form.get(), Qt::Key_F8);
    EXPECT_FALSE(Find<QAction>("N12")->isChecked());
    EXPECT_FALSE(Panel()->IsTextShown());
    QTest::keyClick(form.get(), Qt::Key_F8);
    EXPECT_TRUE(Panel()->IsTextShown());
}

// Pictures of the reading views in a light skin, a dark skin and the native look; the labels
// beside the fields keep their whole text.
TEST_F(ReadingWindowTest, GrabbedReadingViewsShowWholeInEveryLook) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    Find<QAction>("NShowTx")->trigger();
    Find<QMenu>("NTimeDisplay")->actions().at(2)->trigger();
    const CAN_msg sent = Frame(0x321, {0xAB, 0xCD});
    // IDs 0x100 to 0x106 take turns (i % 7). A frame is sent at i = 0, 10, 20 and 30, and each
    // shows as a Tx line. With the extended and remote frames this makes 40 + 4 + 2 = 46 lines.
    for (int i = 0; i < 40; ++i) {
        adapter.InjectFrame(Frame(0x100 + i % 7, {static_cast<uint8_t>(i), 0x12, 0x34}));
        if (i % 10 == 0) {
            ASSERT_EQ(form->Link().Send(&sent, 1000), kLinkSuccess);
        }
    }
    adapter.InjectFrame(Frame(0x18FF50E5, {1, 2, 3, 4, 5, 6, 7, 8}, 1));
    // 321#R4: a remote frame, whose data bytes are blank like those past a frame's length.
    CAN_msg remote = Frame(0x321, {0, 0, 0, 0});
    // Typ 1 marks the frame as remote; its four bytes stay zero.
    remote.Typ = 1;
    adapter.InjectFrame(remote);
    ASSERT_TRUE(WaitForLines(46));
    Find<QLineEdit>("RxFilterEdit")->setText(QStringLiteral("100-1FF, !103, 18FF50E5"));
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    // A text that no line matches leaves a miss message in the find status label, so its width is
    // tested with text in it.
    Find<QLineEdit>("RxFindEdit")->setText(QStringLiteral("7FF"));
    Panel()->FindBar()->FindNext();
    Commands()->StatusTick();

    QTemporaryDir scratch;
    const QByteArray keep = qgetenv("KORVEX_GRAB_DIR");
    // Pictures go to the folder named by KORVEX_GRAB_DIR when it is set. Otherwise they go to a
    // scratch folder that is removed when the test ends.
    const QDir out(keep.isEmpty() ? scratch.path() : QString::fromLocal8Bit(keep));
    auto* controller = form->findChild<TLookAndFeelController*>("dxSkinController1");
    const struct {
        const char* name;
        TLookAndFeel look;
    } looks[] = {{"Office2007Blue", {0, false, "Office2007Blue", true}},
                 {"DarkSide", {0, false, "DarkSide", true}},
                 {"native", DefaultLookAndFeel()}};
    for (const auto& [name, look] : looks) {
        SCOPED_TRACE(name);
        controller->Assign(look);
        for (bool idView : {false, true}) {
            Find<QAction>("NIdView")->setChecked(idView);
            Panel()->FeedIdModel();
            QTest::qWait(120);
            Memo()->UpdateNow();
            for (const char* label : {"RxShownCount", "RxFindStatus", "RxBusFigures"}) {
                auto* widget = Find<QLabel>(label);
                // A label at least as wide as its minimum size hint shows its whole text.
                EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << label;
            }
            auto* header = Find<QHeaderView>("HeaderControl1");
            // The time column must be wider than its header's text in the look's font.
            EXPECT_GT(header->sectionSize(13),
                      header->fontMetrics().horizontalAdvance(
                          header->model()->headerData(13, Qt::Horizontal).toString()));
            EXPECT_TRUE(form->grab().save(out.filePath(
                QStringLiteral("reading-%1-%2.png").arg(name, idView ? "ids" : "log"))));
        }
    }

    // With the port closed the per-ID rows are grey and say so, the state column wide enough.
    form->N7Click();
    Find<QAction>("NIdView")->setChecked(true);
    TRxIdModel* model = Panel()->IdModel();
    ASSERT_TRUE(model->IsPortClosed());
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(model->index(row, TRxIdModel::kState).data().toString(),
                  QStringLiteral("端口已关闭"));
    TRxIdView* view = Panel()->IdView();
    // Scrolled so the state column is in the picture.
    view->scrollTo(view->model()->index(0, TRxIdModel::kState));
    for (const auto& [name, look] : looks) {
        SCOPED_TRACE(name);
        controller->Assign(look);
        QTest::qWait(120);
        EXPECT_TRUE(form->grab().save(
            out.filePath(QStringLiteral("reading-%1-ids-port-closed.png").arg(name))));
    }
}

}  // namespace
