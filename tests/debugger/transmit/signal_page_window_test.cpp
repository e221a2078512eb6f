// Pages made from a database message in the real main window, offscreen, against the adapter
// emulator: made from the picker, sent through the page's walk, kept over a restart.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "adapter_emulator.h"
#include "commsetting.h"
#include "edittxfrm.h"
#include "file_answers.h"
#include "look_and_feel.h"
#include "look_and_feel_controller.h"
#include "look_grabs.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "pty_peer.h"
#include "signal_commands.h"
#include "signal_databases.h"
#include "signal_databases_dialog.h"
#include "status_bar.h"
#include "status_panel.h"
#include "transmit_area.h"
#include "tx_signal_bus.h"
#include "tx_signal_page.h"

using korvex::debugger::TMainForm;

namespace {

// Copies only the first Len bytes, so a comparison with an expected vector checks the frame's
// length as well as its contents.
std::vector<uint8_t> Data(const CAN_msg& msg) { return {msg.Data, msg.Data + msg.Len}; }

// Each test gets a fresh temporary folder as the window's store, a started adapter emulator, the
// signal database text written to bus.dbc and imported, and a shown main window built on that
// folder.
class SignalPageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(adapter.Start());
        // The database is written as a real file in the temporary folder, so tests can delete it,
        // rewrite it or copy it beside itself.
        dbcPath = folder.filePath("bus.dbc");
        QFile file(dbcPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kTxSignalDbc);
        file.close();
        // The window has to exist before the import, because the import goes through the window's
        // signal databases.
        Restart();
        ASSERT_TRUE(form->Signals().Databases().Import(dbcPath).Loaded);
    }

    // Closes and destroys the current window before building a new one on the same folder.
    // Whatever the first window kept in the store is all the second one reads, as on a second run
    // of the program.
    void Restart() {
        if (form) form->close();
        form.reset();
        form = std::make_unique<TMainForm>(folder.path());
        // FormCreate runs before show, so the window reads the store and builds its tabs before it
        // is first drawn.
        form->FormCreate();
        form->show();
    }

    // Points the port settings at the emulator and opens the link through the menu handler. A
    // failed ASSERT here only returns from this helper, so the calling test carries on with the
    // port closed.
    void OpenPort() {
        form->CommSettingDlg->PortNumber = adapter.Port();
        form->CommSettingDlg->BaudRate = 115200;
        form->N6Click();
        ASSERT_TRUE(form->Link().IsOpen());
    }

    // Looks a named child up anywhere under the window. A missing child is a non-fatal failure
    // that names it, and the helper returns null, so a caller that dereferences the result should
    // ASSERT it first.
    template <typename T>
    T* Find(const QString& name) {
        T* object = form->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name.toStdString();
        return object;
    }

    TTransmitArea& Tx() { return form->Transmit(); }

    // What the user does: "从数据库报文新建…", then the message's line and OK.
    TSignalPageView* MakePage(const char* message) {
        Tx().NewSignalPageClick();
        // Without a name, findChild returns the first picker it meets under the window.
        auto* picker = form->findChild<TSignalMessagePicker*>();
        EXPECT_NE(picker, nullptr);
        if (picker == nullptr) return nullptr;
        // Select returns false for a message the picker will not take, as the Wide case shows.
        // accept still runs after a false result.
        EXPECT_TRUE(picker->Select(dbcPath, message));
        // Accepting makes the page. The view returned is that of whatever tab is current
        // afterwards.
        picker->accept();
        // The new page is the current one.
        return Tx().SignalViewOf(Tx().PageControl()->currentWidget());
    }
    // Page tabs are named "Tx" followed by the page name, e.g. "TxDrive", or "TxDrive_2" for a
    // second page of the same message.
    TSignalPageView* View(const QString& page) {
        return Tx().SignalViewOf(Find<QWidget>(QStringLiteral("Tx") + page));
    }
    // Writes through EditRole as a cell editor would, and asserts that the model took the text. A
    // text the model should refuse must go through setData directly, as the Modes test does.
    static void Type(TSignalPageView* view, int row, const QString& text) {
        TSignalPageModel* model = view->Model();
        ASSERT_TRUE(model->setData(model->index(row, TSignalPageModel::kValue), text, Qt::EditRole))
            << row << " = " << text.toStdString();
    }

    // Counts every frame the emulator has had from the host since it started, not only new ones,
    // and waits up to 5 s.
    bool WaitForHostFrames(size_t count) {
        return QTest::qWaitFor([&] { return adapter.HostFrames().size() >= count; }, 5000);
    }

    korvex::test::TempPortDir ports;
    // The window's message boxes are recorded in shown. The answers list supplies the buttons
    // those boxes return, as the database-list test uses.
    korvex::test::MessageRecorder messages;
    QTemporaryDir folder;
    QString dbcPath;
    // Started in SetUp. OpenPort connects the window to this emulator's port.
    korvex::sim::AdapterEmulator adapter{{}};
    // Declared last, so it is destroyed first, before the emulator and the folder it uses.
    std::unique_ptr<TMainForm> form;
};

// A fresh window has two tabs, so a count of 2 after reject means no page was added.
TEST_F(SignalPageWindowTest, ThePickerListsTheMessagesAndRefusesOnesLongerThanAClassicFrame) {
    Tx().NewSignalPageClick();
    auto* picker = form->findChild<TSignalMessagePicker*>();
    ASSERT_NE(picker, nullptr);
    // Seven is the number of messages the test database holds. The database dialog's list shows
    // the same count.
    EXPECT_EQ(picker->List()->topLevelItemCount(), 7);
    EXPECT_FALSE(picker->Select(dbcPath, "Wide"));
    // The filter matches on the identifier text: Floats goes out as 0x18FF0001, as the
    // extended-frame test checks.
    picker->Filter()->setText("18ff");
    EXPECT_TRUE(picker->Select(dbcPath, "Floats"));
    EXPECT_EQ(picker->List()->currentItem()->text(2), "扩展帧");
    picker->reject();
    EXPECT_EQ(Tx().PageControl()->count(), 2) << "nothing was made";
}

// Removing the only imported database leaves nothing to pick from. The click then shows exactly
// one box and creates no picker.
TEST_F(SignalPageWindowTest, WithoutADatabaseTheUserIsToldToImportOne) {
    ASSERT_TRUE(form->Signals().Databases().Remove(dbcPath));
    Tx().NewSignalPageClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("导入数据库"));
    EXPECT_EQ(form->findChild<TSignalMessagePicker*>(), nullptr);
}

// The page's bytes are checked three times: in the header line before the port opens, in the first
// frame sent, and in a periodic frame sent after a value changes mid-send.
TEST_F(SignalPageWindowTest, ThePageSendsTheFrameItsValuesGiveAndFollowsAValueChangedWhileSending) {
    TSignalPageView* view = MakePage("Drive");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Tx().PageControl()->currentWidget()->objectName(), "TxDrive");
    // The interval is filled from the message's cycle time in the database, not from the window's
    // usual default.
    EXPECT_EQ(Find<QLineEdit>("TxDrivecxMaskEditSendInterval")->text(), "20") << "its cycle time";
    EXPECT_EQ(Find<QComboBox>("TxDrivecxComboBoxFormat")->currentText(), "标准帧");
    Type(view, 0, "100.5");
    Type(view, 1, "-20");
    Type(view, 2, "D");
    Type(view, 3, "-3");
    // The header already shows the encoded frame before any port is open, so the values are
    // encoded as they are typed, not at send time.
    EXPECT_TRUE(view->Header()->text().contains("90 0C FD 80 D3 00 00 00"));

    OpenPort();
    Find<QPushButton>("TxDrivecxButtonSend")->click();
    ASSERT_TRUE(WaitForHostFrames(1));
    CAN_msg sent = adapter.HostFrames()[0];
    EXPECT_EQ(sent.ID, 0x123u);
    // Fmt 0 is the standard format the page's combo shows, and Typ 0 is a data frame.
    EXPECT_EQ(sent.Fmt, 0);
    EXPECT_EQ(sent.Typ, 0);
    EXPECT_EQ(Data(sent), std::vector<uint8_t>({0x90, 0x0C, 0xFD, 0x80, 0xD3, 0, 0, 0}));

    Find<QCheckBox>("TxDrivecxCheckBoxAutoSend")->click();
    // Three frames means the 20 ms cycle is running before the value changes.
    ASSERT_TRUE(WaitForHostFrames(3));
    Type(view, 2, "N");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (adapter.HostFrames().back().Data[4] & 0x0F) == 2; }, 5000));
    Find<QCheckBox>("TxDrivecxCheckBoxAutoSend")->click();
    // Neither sending nor the change during sending shows a box.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SignalPageWindowTest, AnExtendedMessageGoesOutAsAnExtendedFrame) {
    TSignalPageView* view = MakePage("Floats");
    ASSERT_NE(view, nullptr);
    Type(view, 0, "1.5");
    OpenPort();
    Find<QPushButton>("TxFloatscxButtonSend")->click();
    ASSERT_TRUE(WaitForHostFrames(1));
    const CAN_msg sent = adapter.HostFrames()[0];
    EXPECT_EQ(sent.ID, 0x18FF0001u);
    EXPECT_EQ(sent.Fmt, 1);
    // 1.5 as an IEEE-754 single is 0x3FC00000. Stored low byte first, it gives 00 00 C0 3F in
    // bytes 0 to 3.
    EXPECT_EQ(Data(sent), std::vector<uint8_t>({0, 0, 0xC0, 0x3F, 0, 0, 0, 0}));
}

TEST_F(SignalPageWindowTest, ThePageAndItsValuesComeBackAfterARestart) {
    Type(MakePage("Drive"), 0, "12.5");
    auto* interval = Find<QLineEdit>("TxDrivecxMaskEditSendInterval");
    EXPECT_EQ(interval->text(), "20") << "its cycle time";
    // Both pages come from Drive. The second one's tab is named TxDrive_2, as the checks after the
    // restart show.
    Type(MakePage("Drive"), 2, "R");  // a second page of the same message gets its own name
    interval->setText("50");
    // setText alone does not emit editingFinished. The signal is emitted by hand so the interval
    // is kept as it would be when the user leaves the field.
    emit interval->editingFinished();
    Restart();
    EXPECT_EQ(Find<QLineEdit>("TxDrivecxMaskEditSendInterval")->text(), "50") << "the user's";
    // The second page was never edited, so it keeps the message's cycle time of 20 ms.
    EXPECT_EQ(Find<QLineEdit>("TxDrive_2cxMaskEditSendInterval")->text(), "20");
    TSignalPageView* first = View("Drive");
    TSignalPageView* second = View("Drive_2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Values holds one (signal name, typed text) pair per row, so value(0) is the first row's
    // pair.
    EXPECT_EQ(first->Model()->Values().value(0).second, "12.5");
    EXPECT_EQ(second->Model()->Values().value(2).second, "R");
    ASSERT_NE(first->Model()->Message(), nullptr) << "found again in the database loaded at start";
    EXPECT_TRUE(first->Header()->text().contains("Drive"));
}

TEST_F(SignalPageWindowTest, WithItsDatabaseGoneThePageComesBackSaysSoAndSendsNothing) {
    Type(MakePage("Drive"), 0, "12.5");
    ASSERT_TRUE(QFile::remove(dbcPath));
    Restart();
    // Clears the box from start-up that reports the missing file, so the later check sees only
    // boxes raised by sending.
    messages.shown.clear();  // the start says the file is gone
    TSignalPageView* view = View("Drive");
    ASSERT_NE(view, nullptr);
    // No loaded database has Drive, so the page has no message. Its row texts still come back from
    // the store.
    EXPECT_EQ(view->Model()->Message(), nullptr);
    EXPECT_EQ(view->Model()->Values().value(0), (QPair<QString, QString>("Speed", "12.5")));
    EXPECT_TRUE(view->Header()->text().contains("未加载"));

    OpenPort();
    Find<QPushButton>("TxDrivecxButtonSend")->click();
    // The failure is reported on the page, under the page's name, because there is no message to
    // encode from.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->Transmit().SendFailureText().startsWith("Drive 未发送"); }, 5000));
    EXPECT_TRUE(messages.shown.empty()) << "said on the page, not in a message box";
    // The emulator got nothing, so the refusal happens before any write.
    EXPECT_TRUE(adapter.HostFrames().empty());
    // The status bar says it, whole, in every look.
    form->StatusUpdateTimerTimer();
    auto* state = Find<TStatusPanel>("StatusPanel3");
    EXPECT_TRUE(state->text().startsWith("Drive 未发送")) << state->text().toStdString();
    auto* controller = form->findChild<TLookAndFeelController*>("dxSkinController1");
    ASSERT_NE(controller, nullptr);
    korvex::test::GrabFolder grabs;
    // Saves a picture of the whole window in each look, with the refusal in the status bar.
    korvex::test::InEachLook(*controller, [&](const QString& look) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->grab().save(grabs.File("refused-page-" + look + ".png")));
    });

    // Once the file is back and imported, the page finds its message again.
    QFile file(dbcPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kTxSignalDbc);
    file.close();
    ASSERT_TRUE(form->Signals().Databases().Import(dbcPath).Loaded);
    // The page is made current again after it has left the screen. Only after this is the message
    // looked up and checked.
    Tx().PageControl()->setCurrentIndex(0);
    Tx().PageControl()->setCurrentWidget(Find<QWidget>("TxDrive"));
    ASSERT_NE(view->Model()->Message(), nullptr);
    EXPECT_EQ(view->Model()->Values().value(0).second, "12.5");
}

TEST_F(SignalPageWindowTest, ItsEditorKeepsTheMessagesIdAndDeletesThePageForGood) {
    MakePage("Modes");
    Tx().PageControl()->setCurrentWidget(Find<QWidget>("TxModes"));
    Tx().cxPageControl1DblClick();
    ASSERT_NE(Tx().EditTxForm(), nullptr);
    // The ID field is disabled because a database page's identifier comes from its message.
    EXPECT_FALSE(Tx().EditTxForm()->findChild<QLineEdit*>("cxTextEditID")->isEnabled());
    Tx().EditTxForm()->cxButtonDeleteClick();
    // The restart shows the deletion reached the store, not just the tab.
    Restart();
    EXPECT_EQ(form->findChild<QWidget*>("TxModes"), nullptr);
}

// Reading the file again replaces the messages the page pointed to: the page finds its message
// again at once (drawing it reads nothing freed), values kept.
TEST_F(SignalPageWindowTest, ReadingTheDatabaseAgainWhileThePageIsShownRebindsIt) {
    TSignalPageView* view = MakePage("Drive");
    ASSERT_NE(view, nullptr);
    Type(view, 0, "12.5");
    // Keeps the message pointer from before the reload, so the test can show that the page moves
    // to the new copy.
    const korvex::dbc::Message* before = view->Model()->Message();
    ASSERT_TRUE(form->Signals().Databases().Import(dbcPath).Reloaded);
    // Grabbing the viewport forces the table to paint, and painting reads the page's message.
    EXPECT_FALSE(view->Table()->viewport()->grab().isNull());
    ASSERT_NE(view->Model()->Message(), nullptr) << "found again at once";
    // The page must point at the reloaded database's own Drive, found by name in the first listed
    // database.
    EXPECT_EQ(view->Model()->Message(),
              &*form->Signals().Databases().List()[0]->Database.FindByName("Drive"));
    EXPECT_NE(view->Model()->Message(), before);
    EXPECT_EQ(view->Model()->Values().value(0).second, "12.5");
}

// A typed number that is no step of the signal's scaling is sent rounded, and the line under the
// table says what went out; a number sent as typed, or a value-table text, says nothing.
TEST_F(SignalPageWindowTest, ALineUnderTheTableSaysWhenATypedValueIsRoundedToTheStep) {
    TSignalPageView* steer = MakePage("Steer");
    ASSERT_NE(steer, nullptr);
    TSignalPageView* drive = MakePage("Drive");
    ASSERT_NE(drive, nullptr);
    // The cases run in order on the same rows. Each typed text replaces the one before it, and
    // each note is the status line right after that edit.
    const struct {
        TSignalPageView* view;
        int row;
        const char* typed;
        const char* shown;
        QString note;
    } cases[] = {
        {steer, 0, "123.43", "123.45", QStringLiteral("转向角 取 123.45（步长 0.05）")},
        {steer, 0, "123.45", "123.45", {}},
        {steer, 0, "-0.01", "0.00", QStringLiteral("转向角 取 0.00（步长 0.05）")},
        {drive, 0, "12.3", "12.5", QStringLiteral("Speed 取 12.5（步长 0.5）")},
        {drive, 1, "1.1", "1.00", QStringLiteral("Temp 取 1.00（步长 0.25）")},
        {drive, 1, "1.25", "1.25", {}},
        {drive, 2, "N", "N", {}},
        {drive, 4, "7", "7", {}},
    };
    // Worked cases: 123.43 / 0.05 = 2468.6, rounded to 2469 steps, gives 123.45 with a note. 12.3
    // / 0.5 = 24.6, rounded to 25 steps, gives 12.5. 1.1 / 0.25 = 4.4, rounded to 4 steps, gives
    // 1.00. An exact step, a value-table text or the integer row clears the note. Values are shown
    // with as many decimals as their step has.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.view, c.row, QString::fromUtf8(c.typed));
        TSignalPageModel* model = c.view->Model();
        EXPECT_EQ(model->data(model->index(c.row, TSignalPageModel::kValue), Qt::DisplayRole),
                  QString::fromUtf8(c.shown));
        EXPECT_EQ(c.view->Status()->text(), c.note);
    }
}

// The editors in the table: a text the signal refuses keeps the editor open with the reason and
// changes nothing; a value-table text picked from the list is taken.
TEST_F(SignalPageWindowTest, TheCellEditorRefusesWhatDoesNotFitAndTakesAPickedText) {
    TSignalPageView* view = MakePage("Drive");
    ASSERT_NE(view, nullptr);
    QTableView* table = view->Table();
    TSignalPageModel* model = view->Model();
    // Focus moving into the window would close an editor opened before it.
    form->activateWindow();
    // The editor is opened only after the window is active, so the focus change from activation
    // cannot close it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    table->setFocus();
    QCoreApplication::processEvents();
    const QModelIndex speed = model->index(0, TSignalPageModel::kValue);
    table->setCurrentIndex(speed);
    table->edit(speed);
    // The only line edit under the table is the cell editor that edit() just opened.
    auto* edit = table->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // 3000 is above the top of Speed's range [0|2000], which the database test's text replacement
    // shows.
    QTest::keyClicks(edit, "3000");
    QTest::keyClick(edit, Qt::Key_Return);
    // The view commits an accepted editor in a queued call.
    QCoreApplication::processEvents();
    // On Return the refused text keeps the editor in place instead of committing it.
    EXPECT_EQ(table->indexWidget(speed), edit) << "the editor stays open";
    EXPECT_TRUE(edit->toolTip().contains("outside the range")) << edit->toolTip().toStdString();
    // The refused text changed nothing. "0.0" is the value the fresh page shows.
    EXPECT_EQ(model->data(speed, Qt::DisplayRole).toString(), "0.0");
    // Leaving the cell with it drops the text and says why.
    table->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(table->indexWidget(speed), nullptr);
    EXPECT_EQ(model->data(speed, Qt::DisplayRole).toString(), "0.0");
    EXPECT_TRUE(view->Status()->text().contains("outside the range"))
        << view->Status()->text().toStdString();

    table->edit(speed);
    edit = qobject_cast<QLineEdit*>(table->indexWidget(speed));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "3000");
    // The editor lets any digits be typed. Backspace turns 3000 into 300, which is inside the
    // range.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "300");
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    // 300 is committed and shown with one decimal, the number of decimals in Speed's 0.5 step.
    EXPECT_EQ(model->data(speed, Qt::DisplayRole).toString(), "300.0");

    const QModelIndex gear = model->index(2, TSignalPageModel::kValue);
    table->setCurrentIndex(gear);
    table->edit(gear);
    // The gear row's editor is a combo of the signal's value-table texts.
    auto* box = table->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(box->findText("N"));
    // setCurrentIndex alone does not emit activated, so the signal a user's pick would send is
    // emitted by hand.
    emit box->activated(box->currentIndex());
    EXPECT_EQ(model->data(gear, Qt::DisplayRole).toString(), "N");
    // Picking "N" stores its table value, 2, in the raw column.
    EXPECT_EQ(model->data(model->index(2, TSignalPageModel::kRaw), Qt::DisplayRole).toString(),
              "2");
}

// The page in each look, with a refused value and rows the multiplexor leaves out; the pictures
// are kept where KORVEX_GRAB_DIR says.
TEST_F(SignalPageWindowTest, ThePageIsDrawnInEveryLookWithItsLeftOutRowsAndRefusalShown) {
    TSignalPageView* view = MakePage("Modes");
    ASSERT_NE(view, nullptr);
    // Setting Mode to 1 leaves some rows out of the frame. Row 2 is one of them, as the colour
    // checks below show.
    Type(view, 0, "1");
    Type(view, 1, "12.34");
    TSignalPageModel* model = view->Model();
    // 900 is refused for row 1, and the status line names the signal Current.
    EXPECT_FALSE(model->setData(model->index(1, TSignalPageModel::kValue), "900", Qt::EditRole));
    EXPECT_TRUE(view->Status()->text().contains("Current")) << view->Status()->text().toStdString();

    QTemporaryDir scratch;
    const QByteArray keep = qgetenv("KORVEX_GRAB_DIR");
    // Pictures go to the folder KORVEX_GRAB_DIR names. Otherwise they go to a scratch folder that
    // is removed when the test ends.
    const QDir out(keep.isEmpty() ? scratch.path() : QString::fromLocal8Bit(keep));
    auto* controller = form->findChild<TLookAndFeelController*>("dxSkinController1");
    ASSERT_NE(controller, nullptr);
    const struct {
        const char* name;
        TLookAndFeel look;
    } looks[] = {{"Office2007Blue", {0, false, "Office2007Blue", true}},
                 {"DarkSide", {0, false, "DarkSide", true}},
                 {"native", DefaultLookAndFeel()}};
    for (const auto& [name, look] : looks) {
        SCOPED_TRACE(name);
        controller->Assign(look);
        // The 50 ms wait lets the new look's restyling and repaint run before the grab.
        QTest::qWait(50);
        // The row Mode 1 leaves out is drawn apart from the rows in the frame.
        const QImage picture = view->Table()->viewport()->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        // A left-out row has a foreground colour of its own in every look. A row inside the frame
        // has none and falls back to the view's colour.
        const QColor left = model->data(model->index(2, 0), Qt::ForegroundRole).value<QColor>();
        EXPECT_TRUE(left.isValid());
        EXPECT_FALSE(model->data(model->index(1, 0), Qt::ForegroundRole).isValid());
        EXPECT_TRUE(
            form->grab().save(out.filePath(QStringLiteral("signal-page-%1.png").arg(name))));
    }
}

// "文件 → 数据库…": the imported files with their counts and state. An updated copy imported
// from it takes the file's place, and a page made from a message sends with the copy at once;
// the order decides which file decodes; a change on disk is read again and said in the status
// bar. The dialog is drawn in each look.
TEST_F(SignalPageWindowTest, TheDatabaseListReplacesMovesAndRemovesAndPagesFollowAtOnce) {
    TSignalPageView* view = MakePage("Drive");
    ASSERT_NE(view, nullptr);
    Type(view, 0, "12.5");
    TSignalPageModel* model = view->Model();
    const QModelIndex raw = model->index(0, TSignalPageModel::kRaw);
    // Speed's factor is 0.5, so 12.5 / 0.5 = 25 raw.
    EXPECT_EQ(model->data(raw, Qt::DisplayRole).toString(), "25");
    const QString copy = folder.filePath("bus_v2.dbc");
    const QString extra = folder.filePath("extra.dbc");
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The copy differs only in Speed's scaling: factor 0.25 and range [0|1000] instead of 0.5
        // and [0|2000].
        file.write(QByteArray(kTxSignalDbc).replace("(0.5,0) [0|2000]", "(0.25,0) [0|1000]"));
        QFile other(extra);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        // extra.dbc has one message, ID 291 (0x123, the same as Drive), with a single Speed signal
        // at factor 2.
        other.write("BO_ 291 Drive: 8 ECU\n SG_ Speed : 4|12@1+ (2,0) [0|8000] \"km/h\" ECU\n");
    }
    // The menu action opens the database dialog modeless, so the test goes on while it is shown.
    Find<QAction>("NDatabases")->trigger();
    auto* dialog = form->findChild<TSignalDatabasesDialog*>("SignalDatabasesDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("数据库"));
    QTreeWidget* list = dialog->List();
    // Reads one list row as its texts in every column: file path, counts, and state.
    const auto row = [&](int at) {
        QStringList texts;
        for (int c = 0; c < TSignalDatabasesDialog::kColumnCount; ++c)
            texts << list->topLevelItem(at)->text(c);
        return texts;
    };
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(row(0), QStringList({dbcPath, "7", "15", "0", QStringLiteral("已载入")}));

    korvex::test::FileAnswers files;
    // The two file-dialog answers are used in order: the copy for the first import, extra.dbc for
    // the second.
    files.answers = {{copy, 0}, {extra, 0}};
    // The copy replaces bus.dbc; extra.dbc describes Drive too, but is kept beside it.
    messages.answers = {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Ok};
    auto* importButton = dialog->findChild<QPushButton*>("BtnImportDbc");
    ASSERT_NE(importButton, nullptr);
    importButton->click();
    // 12.5 / 0.25 = 50 raw. The page uses the copy's scaling straight after the first import, with
    // no restart or reselect.
    EXPECT_EQ(model->data(raw, Qt::DisplayRole).toString(), "50") << "the copy's step, at once";
    ASSERT_NE(model->Message(), nullptr);
    EXPECT_EQ(model->Message()->FindSignal("Speed")->factor, 0.25);
    importButton->click();
    // Three boxes were shown over the two imports. The first two are questions, answered Ok and
    // Cancel in turn.
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Question);
    EXPECT_EQ(messages.shown[1].icon, QMessageBox::Question);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(row(0), QStringList({copy, "7", "15", "0", QStringLiteral("已载入")}));
    EXPECT_EQ(row(1), QStringList({extra, "1", "1", "0", QStringLiteral("已载入")}));
    const TSignalDatabases& databases = form->Signals().Databases();
    // Find returns the first listed database that has the identifier. The copy is still first
    // here.
    EXPECT_EQ(databases.Find(0x123, false).Database->FilePath, copy);

    // Moved up, extra.dbc decodes Drive; the page keeps the file it was made from.
    dialog->SetCurrentIndex(1);
    dialog->findChild<QPushButton*>("BtnMoveDbcUp")->click();
    EXPECT_EQ(row(0)[0], extra);
    EXPECT_EQ(dialog->CurrentIndex(), 0);
    // After the move, extra.dbc is first in the list and decodes 0x123.
    EXPECT_EQ(databases.Find(0x123, false).Database->FilePath, extra);
    // The page stays with the file it was made from, so it keeps the copy's 50 rather than using
    // extra's factor 2.
    EXPECT_EQ(model->data(raw, Qt::DisplayRole).toString(), "50");
    // Move-up is disabled once the current row is at the top.
    EXPECT_FALSE(dialog->findChild<QPushButton*>("BtnMoveDbcUp")->isEnabled());

    // A change on disk: read again, said in the status bar, shown in the list.
    {
        QFile file(copy);
        // Truncate clears the old content so no stale tail of the longer text survives the
        // rewrite.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(kTxSignalDbc).replace("(0.5,0) [0|2000]", "(0.125,0) [0|500]"));
    }
    // Runs the on-disk check at once instead of waiting for it to come round.
    form->Signals().CheckFiles();
    auto* notice = Find<TStatusPanel>("StatusNotice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("已重新读取 bus_v2.dbc"));
    // The rewritten copy has factor 0.125, so 12.5 / 0.125 = 100 raw.
    EXPECT_EQ(model->data(raw, Qt::DisplayRole).toString(), "100");

    QTemporaryDir scratch;
    const QByteArray keep = qgetenv("KORVEX_GRAB_DIR");
    const QDir out(keep.isEmpty() ? scratch.path() : QString::fromLocal8Bit(keep));
    auto* controller = form->findChild<TLookAndFeelController*>("dxSkinController1");
    ASSERT_NE(controller, nullptr);
    const struct {
        const char* name;
        TLookAndFeel look;
    } looks[] = {{"Office2007Blue", {0, false, "Office2007Blue", true}},
                 {"DarkSide", {0, false, "DarkSide", true}},
                 {"native", DefaultLookAndFeel()}};
    for (const auto& [name, look] : looks) {
        SCOPED_TRACE(name);
        controller->Assign(look);
        QTest::qWait(50);
        EXPECT_TRUE(
            dialog->grab().save(out.filePath(QStringLiteral("databases-%1.png").arg(name))));
        EXPECT_TRUE(
            form->grab().save(out.filePath(QStringLiteral("databases-main-%1.png").arg(name))));
    }

    dialog->SetCurrentIndex(0);
    // Removes extra.dbc. Find then falls back to the copy, the only file left.
    dialog->findChild<QPushButton*>("BtnRemoveDbc")->click();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(databases.Find(0x123, false).Database->FilePath, copy);
    dialog->close();

    // The page goes with the copy after a restart too.
    Restart();
    TSignalPageView* again = View("Drive");
    ASSERT_NE(again, nullptr);
    // The page is made current first, as with the reimport above, before its message is checked.
    Tx().PageControl()->setCurrentWidget(Find<QWidget>("TxDrive"));
    ASSERT_NE(again->Model()->Message(), nullptr) << again->Header()->text().toStdString();
    // After the restart the page reads the copy as it now is on disk, so the raw value is still
    // 100.
    EXPECT_EQ(again->Model()
                  ->data(again->Model()->index(0, TSignalPageModel::kRaw), Qt::DisplayRole)
                  .toString(),
              "100");
}

// A counter set in the generator dialog goes 0, 1, 2 in the frames on the bus, the byte line
// shows the frame last sent, and the counter comes back after a restart.
TEST_F(SignalPageWindowTest, ACounterSetInTheDialogCountsInTheFramesSentAndComesBack) {
    TSignalPageView* view = MakePage("Modes");
    ASSERT_NE(view, nullptr);
    // Row 3 of Modes is its counter signal. Its raw value goes out in byte 3, as the frame checks
    // show.
    const int counter = 3;
    // A double click on the row's "生成" cell opens its dialog.
    QTableView* table = view->Table();
    const QRect cell =
        table->visualRect(view->Model()->index(counter, TSignalPageModel::kGenerator));
    // A single click and then a double click, as a user's mouse would give, on the row's generator
    // cell.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    auto* dialog = form->findChild<TSignalGeneratorDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* kind = Find<QComboBox>("cxGeneratorKind");
    ASSERT_NE(kind, nullptr);
    kind->setCurrentText("计数器");
    // The default parameters span the signal's raw range, 0 to 255.
    EXPECT_EQ(Find<QLineEdit>("cxGeneratorParams")->text(), "step=1;min=0;max=255")
        << "the signal's raw range";
    // max=300 is beyond the raw range of 255, so Ok must leave the dialog open with a hint.
    Find<QLineEdit>("cxGeneratorParams")->setText("min=0;max=300");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog->isVisible()) << "settings the signal cannot take keep it open";
    EXPECT_FALSE(Find<QLabel>("cxGeneratorHint")->text().isEmpty());
    // The dialog with its refusal, in each look; the pictures are kept where KORVEX_GRAB_DIR says.
    korvex::test::GrabFolder grabs;
    auto* controller = form->findChild<TLookAndFeelController*>("dxSkinController1");
    ASSERT_NE(controller, nullptr);
    korvex::test::InEachLook(*controller, [&](const QString& look) {
        QCoreApplication::processEvents();
        // In every look the dialog is at least as wide as its minimum size hint, so the hint line
        // is not clipped.
        EXPECT_GE(dialog->width(), dialog->minimumSizeHint().width()) << look.toStdString();
        EXPECT_TRUE(dialog->grab().save(grabs.File("generator-dialog-" + look + ".png")));
    });
    Find<QLineEdit>("cxGeneratorParams")->setText("step=1;min=0;max=255");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    TSignalPageModel* model = view->Model();
    // The generator cell shows the kind's text followed by its parameters.
    EXPECT_EQ(model->data(model->index(counter, TSignalPageModel::kGenerator), Qt::DisplayRole)
                  .toString(),
              "计数器 step=1;min=0;max=255");

    OpenPort();
    auto* send = Find<QPushButton>("TxModescxButtonSend");
    // Waiting after each click keeps the three sends as three separate frames, counting 0, 1 and
    // 2.
    for (size_t n = 1; n <= 3; ++n) {
        send->click();
        ASSERT_TRUE(WaitForHostFrames(n));
    }
    std::vector<int> counted;
    for (const CAN_msg& frame : adapter.HostFrames()) {
        EXPECT_EQ(frame.ID, 0x200u);
        counted.push_back(frame.Data[3]);
    }
    EXPECT_EQ(counted, (std::vector<int>{0, 1, 2}));
    // The header line shows the last frame sent, the one with the counter at 2.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Header()->text().contains("00 00 00 02"); }))
        << view->Header()->text().toStdString();

    Restart();
    TSignalPageView* again = View("Modes");
    ASSERT_NE(again, nullptr);
    // The generator comes back from the store after the restart with its parameters as set.
    EXPECT_EQ(again->Model()->Generators(),
              (TSignalGenerators{{"Counter", "counter", "step=1;min=0;max=255"}}));
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
