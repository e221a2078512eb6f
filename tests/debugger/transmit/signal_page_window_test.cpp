// Pages made from a database message in the real main window, offscreen, against the adapter
// emulator: made from the picker, sent through the page's walk, kept over a restart.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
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
#include "look_and_feel.h"
#include "look_and_feel_controller.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "pty_peer.h"
#include "signal_commands.h"
#include "signal_databases.h"
#include "transmit_area.h"
#include "tx_signal_bus.h"
#include "tx_signal_page.h"

using korvex::debugger::TMainForm;

namespace {

std::vector<uint8_t> Data(const CAN_msg& msg) { return {msg.Data, msg.Data + msg.Len}; }

class SignalPageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(adapter.Start());
        dbcPath = folder.filePath("bus.dbc");
        QFile file(dbcPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kTxSignalDbc);
        file.close();
        Restart();
        ASSERT_TRUE(form->Signals().Databases().Import(dbcPath).Loaded);
    }

    void Restart() {
        if (form) form->close();
        form.reset();
        form = std::make_unique<TMainForm>(folder.path());
        form->FormCreate();
        form->show();
    }

    void OpenPort() {
        form->CommSettingDlg->PortNumber = adapter.Port();
        form->CommSettingDlg->BaudRate = 115200;
        form->N6Click();
        ASSERT_TRUE(form->Link().IsOpen());
    }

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
        auto* picker = form->findChild<TSignalMessagePicker*>();
        EXPECT_NE(picker, nullptr);
        if (picker == nullptr) return nullptr;
        EXPECT_TRUE(picker->Select(dbcPath, message));
        picker->accept();
        // The new page is the current one.
        return Tx().SignalViewOf(Tx().PageControl()->currentWidget());
    }
    TSignalPageView* View(const QString& page) {
        return Tx().SignalViewOf(Find<QWidget>(QStringLiteral("Tx") + page));
    }
    static void Type(TSignalPageView* view, int row, const QString& text) {
        TSignalPageModel* model = view->Model();
        ASSERT_TRUE(model->setData(model->index(row, TSignalPageModel::kValue), text, Qt::EditRole))
            << row << " = " << text.toStdString();
    }

    bool WaitForHostFrames(size_t count) {
        return QTest::qWaitFor([&] { return adapter.HostFrames().size() >= count; }, 5000);
    }

    korvex::test::TempPortDir ports;
    korvex::test::MessageRecorder messages;
    QTemporaryDir folder;
    QString dbcPath;
    korvex::sim::AdapterEmulator adapter{{}};
    std::unique_ptr<TMainForm> form;
};

TEST_F(SignalPageWindowTest, ThePickerListsTheMessagesAndRefusesOnesLongerThanAClassicFrame) {
    Tx().NewSignalPageClick();
    auto* picker = form->findChild<TSignalMessagePicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->List()->topLevelItemCount(), 6);
    EXPECT_FALSE(picker->Select(dbcPath, "Wide"));
    picker->Filter()->setText("18ff");
    EXPECT_TRUE(picker->Select(dbcPath, "Floats"));
    EXPECT_EQ(picker->List()->currentItem()->text(2), "扩展帧");
    picker->reject();
    EXPECT_EQ(Tx().PageControl()->count(), 2) << "nothing was made";
}

TEST_F(SignalPageWindowTest, WithoutADatabaseTheUserIsToldToImportOne) {
    ASSERT_TRUE(form->Signals().Databases().Remove(dbcPath));
    Tx().NewSignalPageClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("导入数据库"));
    EXPECT_EQ(form->findChild<TSignalMessagePicker*>(), nullptr);
}

TEST_F(SignalPageWindowTest, ThePageSendsTheFrameItsValuesGiveAndFollowsAValueChangedWhileSending) {
    TSignalPageView* view = MakePage("Drive");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Tx().PageControl()->currentWidget()->objectName(), "TxDrive");
    EXPECT_EQ(Find<QLineEdit>("TxDrivecxMaskEditSendInterval")->text(), "20") << "its cycle time";
    EXPECT_EQ(Find<QComboBox>("TxDrivecxComboBoxFormat")->currentText(), "标准帧");
    Type(view, 0, "100.5");
    Type(view, 1, "-20");
    Type(view, 2, "D");
    Type(view, 3, "-3");
    EXPECT_TRUE(view->Header()->text().contains("90 0C FD 80 D3 00 00 00"));

    OpenPort();
    Find<QPushButton>("TxDrivecxButtonSend")->click();
    ASSERT_TRUE(WaitForHostFrames(1));
    CAN_msg sent = adapter.HostFrames()[0];
    EXPECT_EQ(sent.ID, 0x123u);
    EXPECT_EQ(sent.Fmt, 0);
    EXPECT_EQ(sent.Typ, 0);
    EXPECT_EQ(Data(sent), std::vector<uint8_t>({0x90, 0x0C, 0xFD, 0x80, 0xD3, 0, 0, 0}));

    Find<QCheckBox>("TxDrivecxCheckBoxAutoSend")->click();
    ASSERT_TRUE(WaitForHostFrames(3));
    Type(view, 2, "N");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (adapter.HostFrames().back().Data[4] & 0x0F) == 2; }, 5000));
    Find<QCheckBox>("TxDrivecxCheckBoxAutoSend")->click();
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
    EXPECT_EQ(Data(sent), std::vector<uint8_t>({0, 0, 0xC0, 0x3F, 0, 0, 0, 0}));
}

TEST_F(SignalPageWindowTest, ThePageAndItsValuesComeBackAfterARestart) {
    Type(MakePage("Drive"), 0, "12.5");
    Type(MakePage("Drive"), 2, "R");  // a second page of the same message gets its own name
    Restart();
    TSignalPageView* first = View("Drive");
    TSignalPageView* second = View("Drive_2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Model()->Values().value(0).second, "12.5");
    EXPECT_EQ(second->Model()->Values().value(2).second, "R");
    ASSERT_NE(first->Model()->Message(), nullptr) << "found again in the database loaded at start";
    EXPECT_TRUE(first->Header()->text().contains("Drive"));
}

TEST_F(SignalPageWindowTest, WithItsDatabaseGoneThePageComesBackSaysSoAndSendsNothing) {
    Type(MakePage("Drive"), 0, "12.5");
    ASSERT_TRUE(QFile::remove(dbcPath));
    Restart();
    messages.shown.clear();  // the start says the file is gone
    TSignalPageView* view = View("Drive");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Model()->Message(), nullptr);
    EXPECT_EQ(view->Model()->Values().value(0), (QPair<QString, QString>("Speed", "12.5")));
    EXPECT_TRUE(view->Header()->text().contains("未加载"));

    OpenPort();
    Find<QPushButton>("TxDrivecxButtonSend")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 5000));
    EXPECT_TRUE(messages.shown[0].text.contains("Drive"));
    EXPECT_TRUE(adapter.HostFrames().empty());

    // Once the file is back and imported, the page finds its message again.
    QFile file(dbcPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kTxSignalDbc);
    file.close();
    ASSERT_TRUE(form->Signals().Databases().Import(dbcPath).Loaded);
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
    EXPECT_FALSE(Tx().EditTxForm()->findChild<QLineEdit*>("cxTextEditID")->isEnabled());
    Tx().EditTxForm()->cxButtonDeleteClick();
    Restart();
    EXPECT_EQ(form->findChild<QWidget*>("TxModes"), nullptr);
}

// Reading the file again replaces the messages the page pointed to: the page lets go of its
// message at once (drawing it reads nothing freed) and finds it again, values kept.
TEST_F(SignalPageWindowTest, ReadingTheDatabaseAgainWhileThePageIsShownRebindsIt) {
    TSignalPageView* view = MakePage("Drive");
    ASSERT_NE(view, nullptr);
    Type(view, 0, "12.5");
    ASSERT_TRUE(form->Signals().Databases().Import(dbcPath).Reloaded);
    EXPECT_EQ(view->Model()->Message(), nullptr);
    EXPECT_FALSE(view->Table()->viewport()->grab().isNull());
    Tx().FollowDatabases();
    ASSERT_NE(view->Model()->Message(), nullptr);
    EXPECT_EQ(view->Model()->Values().value(0).second, "12.5");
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    table->setFocus();
    QCoreApplication::processEvents();
    const QModelIndex speed = model->index(0, TSignalPageModel::kValue);
    table->setCurrentIndex(speed);
    table->edit(speed);
    auto* edit = table->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "3000");
    QTest::keyClick(edit, Qt::Key_Return);
    // The view commits an accepted editor in a queued call.
    QCoreApplication::processEvents();
    EXPECT_EQ(table->indexWidget(speed), edit) << "the editor stays open";
    EXPECT_TRUE(edit->toolTip().contains("outside the range")) << edit->toolTip().toStdString();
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
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "300");
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->data(speed, Qt::DisplayRole).toString(), "300.0");

    const QModelIndex gear = model->index(2, TSignalPageModel::kValue);
    table->setCurrentIndex(gear);
    table->edit(gear);
    auto* box = table->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(box->findText("N"));
    emit box->activated(box->currentIndex());
    EXPECT_EQ(model->data(gear, Qt::DisplayRole).toString(), "N");
    EXPECT_EQ(model->data(model->index(2, TSignalPageModel::kRaw), Qt::DisplayRole).toString(),
              "2");
}

// The page in each look, with a refused value and rows the multiplexor leaves out; the pictures
// are kept where KORVEX_GRAB_DIR says.
TEST_F(SignalPageWindowTest, ThePageIsDrawnInEveryLookWithItsLeftOutRowsAndRefusalShown) {
    TSignalPageView* view = MakePage("Modes");
    ASSERT_NE(view, nullptr);
    Type(view, 0, "1");
    Type(view, 1, "12.34");
    TSignalPageModel* model = view->Model();
    EXPECT_FALSE(model->setData(model->index(1, TSignalPageModel::kValue), "900", Qt::EditRole));
    EXPECT_TRUE(view->Status()->text().contains("Current")) << view->Status()->text().toStdString();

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
        // The row Mode 1 leaves out is drawn apart from the rows in the frame.
        const QImage picture = view->Table()->viewport()->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        const QColor left = model->data(model->index(2, 0), Qt::ForegroundRole).value<QColor>();
        EXPECT_TRUE(left.isValid());
        EXPECT_FALSE(model->data(model->index(1, 0), Qt::ForegroundRole).isValid());
        EXPECT_TRUE(
            form->grab().save(out.filePath(QStringLiteral("signal-page-%1.png").arg(name))));
    }
}

}  // namespace
