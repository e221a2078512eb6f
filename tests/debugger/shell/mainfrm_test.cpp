/*
 * Drives the debugger's main window through its menu actions, settings dialog, status bar and
 * frame log, using emulated adapters and pseudo-terminal peers, and checks what the window shows,
 * stores and logs. Each fixture test builds a fresh window over a temporary folder that holds its
 * store, runs FormCreate and shows it, while a message recorder collects every message box raised
 * meanwhile. A typical test picks a port through the settings dialog (ChoosePort), opens it with
 * N6Click, injects frames from the emulator, waits for the log to reach a line count, and closes
 * with N7Click. Store rows are read and changed directly through store queries, both to set up a
 * case and to check what the window kept.
 */
#include "mainfrm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "adapter_emulator.h"
#include "capture_commands.h"
#include "commsetting.h"
#include "file_dialog.h"
#include "frame_log_view.h"
#include "message_recorder.h"
#include "pty_peer.h"
#include "receive_path.h"
#include "signal_commands.h"
#include "status_lamp.h"
#include "store.h"
#include "store_error.h"
#include "store_query.h"

using korvex::debugger::TMainForm;

namespace {

using korvex::sim::AdapterEmulator;

// Builds a frame whose data bytes are copied from index 0 in list order; Len is taken as given and
// need not match the number of bytes, so a remote frame can claim 8 bytes while carrying none
// (0x18FF50E5 below). The list must not be longer than Data.
CAN_msg Frame(uint32_t id, std::initializer_list<uint8_t> data, uint8_t fmt, uint8_t typ,
              uint8_t len) {
    // Value-initialised, so every field and each Data byte past the list starts at zero, which
    // lets the replay test compare whole frames byte for byte.
    CAN_msg m{};
    m.ID = id;
    int i = 0;
    for (uint8_t b : data) m.Data[i++] = b;
    m.Len = len;
    m.Fmt = fmt;
    m.Typ = typ;
    return m;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so two missing files compare equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fixture for tests that need a running window. The members are built in declaration order and
// destroyed in reverse, so the window goes first, before the folder holding its store and before
// the recorder and port directory it may still touch.
class MainFormTest : public ::testing::Test {
protected:
    // The folder must exist before the window is built over it. FormCreate runs the window's
    // start, which on first start writes data.mdb from its template. show is needed because
    // several tests check isVisible and visible regions.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        form = std::make_unique<TMainForm>(folder.path());
        form->FormCreate();
        form->show();
    }

    // Looks a child up by object name anywhere under the window. EXPECT rather than ASSERT records
    // a failure naming the child but still returns, so the caller may get null.
    template <typename T>
    T* Find(const char* name) {
        T* object = form->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }

    // Text of a status-bar label, looked up by its object name.
    QString Panel(const char* name) { return Find<QLabel>(name)->text(); }
    TFrameLogView* Memo() { return Find<TFrameLogView>("Memo1"); }

    // Chooses the port and rate through the settings dialog, as a user would.
    void ChoosePort(int port, int baud) {
        // RefreshPortList comes first so the list holds the ports present now. findData matches
        // the port number kept as item data; an absent port gives -1, which leaves nothing chosen.
        // Button1Click confirms, and the window takes the values even when storing them throws
        // (see the read-only store test).
        TCommSettingDlg* dialog = form->CommSettingDlg;
        dialog->RefreshPortList();
        auto* list = dialog->findChild<QComboBox*>("ComboBox1");
        list->setCurrentIndex(list->findData(port));
        dialog->findChild<QLineEdit*>("Edit1")->setText(QString::number(baud));
        dialog->Button1Click();
    }

    void OpenOn(int port, int baud = 115200) {
        ChoosePort(port, baud);
        // The rate defaults to 115200, the rate the dialog offers when nothing is stored.
        form->N6Click();
    }

    bool WaitForLines(qsizetype count) {
        // Polls for up to 5000 ms while processing events, so the window's receive path can run.
        // It counts lines in the log, not rows shown, and those differ while the text display is
        // switched off.
        return QTest::qWaitFor([&] { return Memo()->Log().Count() >= count; }, 5000);
    }

    korvex::test::TempPortDir ports;
    korvex::test::MessageRecorder messages;
    QTemporaryDir folder;
    std::unique_ptr<TMainForm> form;
};

// On first start the store is a byte-for-byte copy of the :/ConfigData resource; the test then
// pins the initial tabs, status text, title, checked text switch, first entry of menu N21 and
// open-button tooltip.
TEST_F(MainFormTest, FirstStartCreatesTheStoreFromTheTemplate) {
    EXPECT_EQ(FileBytes(folder.filePath("data.mdb")), FileBytes(":/ConfigData"));
    auto* tx = Find<QTabWidget>("cxPageControl1");
    ASSERT_EQ(tx->count(), 2);
    EXPECT_EQ(tx->tabText(0), "基本数据发送");
    EXPECT_EQ(tx->tabText(1).trimmed(), "");
    auto* rx = Find<QTabWidget>("cxPageControl2");
    ASSERT_EQ(rx->count(), 2);
    EXPECT_EQ(rx->tabText(0), "文本显示");
    EXPECT_EQ(rx->tabText(1).trimmed(), "");
    EXPECT_EQ(Panel("StatusPanel0"), "串口已关闭");
    EXPECT_EQ(form->windowTitle(), "KorvexDebuger For CAN v2.0");
    EXPECT_TRUE(Find<QAction>("N12")->isChecked());
    EXPECT_EQ(Find<QMenu>("N21")->actions().first()->text(), "新建");
    EXPECT_EQ(Find<QAction>("BtnOpen")->toolTip(), "打开串口");
}

TEST_F(MainFormTest, SecondStartLeavesTheStoreAsItWas) {
    // Closing and destroying the window releases the store before it is changed from outside.
    form->close();
    form.reset();
    {
        TStore store(folder.path());
        TStoreQuery query(store);
        ExecQuery(query, "UPDATE KXConfig SET COM='5', BaudRate='9600'");
    }
    const QByteArray before = FileBytes(folder.filePath("data.mdb"));
    form = std::make_unique<TMainForm>(folder.path());
    form->FormCreate();
    // The new window loads the stored COM and rate into the dialog's fields at start.
    EXPECT_EQ(form->CommSettingDlg->PortNumber, 5);
    EXPECT_EQ(form->CommSettingDlg->BaudRate, 9600);
    form->close();
    form.reset();
    // Start and close leave an existing store byte-identical, including the values just written.
    EXPECT_EQ(FileBytes(folder.filePath("data.mdb")), before);
}

// A rate stored as nothing reads as the adapter's factory rate; a stored rate is kept. The
// number stays what is stored for the port, whatever the list shows beside it.
TEST_F(MainFormTest, StoredPortSettingsAsTheDialogShowsThem) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    const QString port = QString::number(adapter.Port());
    struct Case {
        const char* stored;
        int baud;
    };
    // Each stored text is put into the SQL unquoted, so NULL stays an SQL NULL while '' and '0'
    // are strings; all three read as 115200, and '9600' is kept.
    const Case cases[] = {{"NULL", 115200}, {"''", 115200}, {"'0'", 115200}, {"'9600'", 9600}};
    TCommSettingDlg* dialog = form->CommSettingDlg;
    for (const Case& c : cases) {
        {
            TStoreQuery query(form->Store());
            ExecQuery(query, QStringLiteral("UPDATE KXConfig SET COM='%1', BaudRate=%2")
                                 .arg(port, QLatin1String(c.stored)));
        }
        // Refreshing reloads the stored rate into the edit and into BaudRate.
        dialog->RefreshPortList();
        EXPECT_EQ(dialog->findChild<QLineEdit*>("Edit1")->text(), QString::number(c.baud))
            << c.stored;
        EXPECT_EQ(dialog->BaudRate, c.baud) << c.stored;
        EXPECT_TRUE(dialog->findChild<QComboBox*>("ComboBox1")
                        ->currentText()
                        .startsWith(QStringLiteral("COM%1 — /dev/").arg(port)))
            << c.stored;
    }
    // Confirming after the last case writes back the port and the last stored rate, 9600.
    dialog->Button1Click();
    TStoreQuery query(form->Store());
    OpenQuery(query, QStringLiteral("SELECT COM, BaudRate FROM KXConfig"));
    EXPECT_EQ(query.AsString("COM"), port);
    EXPECT_EQ(query.AsString("BaudRate"), "9600");
}

// The kind of adapter and an slcan adapter's bit rate are chosen in the serial settings, kept,
// and opened with; the status bar and the about box name the kind.
TEST_F(MainFormTest, AnSlcanAdapterIsChosenKeptAndOpened) {
    korvex::sim::EmulatorOptions options;
    options.protocol = korvex::sim::HostProtocol::kSlcan;
    AdapterEmulator adapter(options);
    ASSERT_TRUE(adapter.Start());
    TCommSettingDlg* dialog = form->CommSettingDlg;
    auto* kind = dialog->findChild<QComboBox*>("ComboBoxAdapterKind");
    auto* bitRate = dialog->findChild<QComboBox*>("ComboBoxCanBitRate");
    ASSERT_NE(kind, nullptr);
    ASSERT_NE(bitRate, nullptr);
    dialog->RefreshPortList();
    QStringList kinds;
    for (int i = 0; i < kind->count(); ++i) kinds << kind->itemText(i);
    // Three kinds are offered, and the bit-rate list runs from 10000 to 1000000 in nine fixed
    // steps.
    EXPECT_EQ(kinds, (QStringList{"Korvex", "slcan", "自动识别"}));
    QStringList rates;
    for (int i = 0; i < bitRate->count(); ++i) rates << bitRate->itemText(i);
    EXPECT_EQ(rates, (QStringList{"10000", "20000", "50000", "100000", "125000", "250000", "500000",
                                  "800000", "1000000"}));
    EXPECT_EQ(kind->currentText(), "Korvex");
    EXPECT_EQ(bitRate->currentText(), "500000");
    // With the Korvex kind chosen, the bit-rate list is disabled.
    EXPECT_FALSE(bitRate->isEnabled()) << "the Korvex adapter keeps its own bus rate";

    auto* list = dialog->findChild<QComboBox*>("ComboBox1");
    list->setCurrentIndex(list->findData(adapter.Port()));
    // Choosing slcan enables the bit-rate list.
    kind->setCurrentIndex(kind->findText("slcan"));
    EXPECT_TRUE(bitRate->isEnabled());
    bitRate->setCurrentIndex(bitRate->findText("250000"));
    dialog->Button1Click();
    {
        TStoreQuery query(form->Store());
        OpenQuery(query, QStringLiteral("SELECT AdapterKind, CanBitRate FROM KXConfig"));
        EXPECT_EQ(query.AsString("AdapterKind"), "slcan");
        EXPECT_EQ(query.AsString("CanBitRate"), "250000");
    }
    // The unsaved change to index 0 is discarded: FormShow reloads the kind and rate from the
    // store.
    kind->setCurrentIndex(0);
    dialog->FormShow();
    EXPECT_EQ(kind->currentText(), "slcan");
    EXPECT_EQ(bitRate->currentText(), "250000");

    form->N6Click();
    ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
    // The status text names the kind and gives the rate in thousands, so 250000 shows as 250k and
    // 1000000 as 1M.
    EXPECT_EQ(Panel("StatusPanel0"),
              QStringLiteral("串口打开成功,COM%1, slcan 250k").arg(adapter.Port()));
    CAN_msg frame{};
    frame.ID = 0x123;
    frame.Len = 2;
    frame.Data[0] = 0xAB;
    adapter.InjectFrame(frame);
    ASSERT_TRUE(WaitForLines(1));
    form->N10Click();
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString portLine = messages.shown[0].text.split('\n').value(4);
    EXPECT_TRUE(
        portLine.startsWith(QStringLiteral("串口：COM%1, slcan 250k, V").arg(adapter.Port())))
        << portLine.toStdString();
    messages.shown.clear();
    form->N7Click();

    // Left to find out: the same adapter is found to speak slcan.
    kind->setCurrentIndex(kind->findText("自动识别"));
    bitRate->setCurrentIndex(bitRate->findText("1000000"));
    dialog->Button1Click();
    form->N6Click();
    ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
    EXPECT_EQ(Panel("StatusPanel0"),
              QStringLiteral("串口打开成功,COM%1, slcan 1M").arg(adapter.Port()));
    form->N7Click();

    // A store of an older debugger holds no kind and no bit rate: the Korvex adapter, 500000.
    {
        TStoreQuery query(form->Store());
        // NULLs in both columns make FormShow fall back to the Korvex kind and 500000, and
        // AdapterKind follows.
        ExecQuery(query, QStringLiteral("UPDATE KXConfig SET AdapterKind=NULL, CanBitRate=NULL"));
    }
    dialog->FormShow();
    EXPECT_EQ(kind->currentText(), "Korvex");
    EXPECT_EQ(bitRate->currentText(), "500000");
    EXPECT_EQ(dialog->AdapterKind, korvex::AdapterKind::kKorvex);
}

// Uses no fixture, since constructing the window is the step that must fail.
TEST(MainFormStart, StoreThatCannotBeCreatedEndsStartWithItsReason) {
    QTemporaryDir dir;
    // A regular file stands where the store's folder should be, so data.mdb cannot be created
    // inside it.
    const QString notAFolder = dir.filePath("file");
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    try {
        TMainForm form(notAFolder);
        FAIL() << "constructed on a store that cannot exist";
    } catch (const TStoreError& error) {
        // The thrown error's message names the store file it could not create.
        EXPECT_TRUE(error.Message().contains("data.mdb")) << error.Message().toStdString();
    }
    // The failed start leaves the file in the folder's place untouched.
    EXPECT_EQ(FileBytes(notAFolder), QByteArray("keep me"));
}

TEST_F(MainFormTest, AreasCannotBothBeHidden) {
    auto* tx = Find<QGroupBox>("cxGroupBoxTx");
    auto* rx = Find<QGroupBox>("cxGroupBoxRx");
    // Hiding the transmit area disables both ways of hiding the receive area and unchecks N3, so
    // the two areas can never both be hidden.
    form->BtnShowTxClick();
    EXPECT_FALSE(tx->isVisible());
    EXPECT_FALSE(Find<QAction>("BtnShowRx")->isEnabled());
    EXPECT_FALSE(Find<QAction>("N2")->isEnabled());
    EXPECT_FALSE(Find<QAction>("N3")->isChecked());
    // N3 brings the transmit area back and frees N2 again.
    form->N3Click();
    EXPECT_TRUE(tx->isVisible());
    EXPECT_TRUE(Find<QAction>("N2")->isEnabled());

    form->BtnShowRxClick();
    EXPECT_FALSE(rx->isVisible());
    EXPECT_FALSE(Find<QAction>("BtnShowTx")->isEnabled());
    EXPECT_FALSE(Find<QAction>("N3")->isEnabled());
    // Waits for the layout to settle before the transmit area's height is measured.
    QTest::qWait(20);
    EXPECT_GT(tx->height(), 400) << "the transmit area fills the window";
    form->N2Click();
    EXPECT_TRUE(rx->isVisible());
    // Showing the receive area again returns the transmit area to its 192-pixel height.
    EXPECT_EQ(tx->height(), 192);
    EXPECT_TRUE(Find<QAction>("BtnShowTx")->isEnabled());
}

TEST_F(MainFormTest, AboutBoxNamesTheVersionTheDateAndTheStore) {
    form->N10Click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "关于");
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Information);
    const QStringList lines = messages.shown[0].text.split('\n');
    // The about text has exactly five lines; the store line gives the path in native separators.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith("V2.0"));
    EXPECT_EQ(lines[2], "2010.12");
    EXPECT_EQ(lines[3], "数据文件：" + QDir::toNativeSeparators(folder.filePath("data.mdb")));
    // Before any open, the port line says no port is open.
    EXPECT_EQ(lines[4], "串口：未打开");
}

TEST_F(MainFormTest, SettingsDialogLoadsRefreshesStoresAndCancels) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    TCommSettingDlg* dialog = form->CommSettingDlg;
    auto* list = dialog->findChild<QComboBox*>("ComboBox1");
    auto* baud = dialog->findChild<QLineEdit*>("Edit1");

    // Nothing stored yet: the emulator's COM link is offered, at the adapter's factory rate.
    // Each entry says which device it is.
    dialog->RefreshPortList();
    const QString item = QStringLiteral("COM%1 — %2")
                             .arg(adapter.Port())
                             .arg(QString::fromStdString(adapter.DevicePath()));
    EXPECT_EQ(list->currentText(), item);
    EXPECT_EQ(baud->text(), "115200");
    EXPECT_EQ(dialog->BaudRate, 115200);

    // An edit that does not parse still confirms: the port is taken and the rate becomes 921600.
    baud->setText("not a number");
    dialog->Button1Click();
    EXPECT_EQ(dialog->PortNumber, adapter.Port());
    EXPECT_EQ(dialog->BaudRate, 921600);

    // Refresh and show replace edits with what is stored.
    baud->setText("1200");
    // Clearing the choice and editing the rate are both undone by refreshing, which reloads the
    // stored port and 921600.
    list->setCurrentIndex(-1);
    dialog->ButtonRefreshClick();
    EXPECT_EQ(list->currentText(), item);
    EXPECT_EQ(baud->text(), "921600");

    // Cancel stores nothing.
    baud->setText("1200");
    // Cancel closes without storing, so the next FormShow still shows 921600.
    dialog->Button2Click();
    dialog->FormShow();
    EXPECT_EQ(baud->text(), "921600");
    EXPECT_EQ(dialog->BaudRate, 921600);
}

// Pictures of the dialog in a light skin, a dark skin and the native look; the longest entry
// fits its list.
TEST_F(MainFormTest, GrabbedSerialSettingsShowEachPortsDevice) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    QTemporaryDir scratch;
    // KORVEX_GRAB_DIR, when set, names a folder that keeps the pictures; otherwise they go to a
    // scratch folder removed when the test ends.
    const QByteArray keep = qgetenv("KORVEX_GRAB_DIR");
    const QDir out(keep.isEmpty() ? scratch.path() : QString::fromLocal8Bit(keep));
    // A click is either an action's object name, triggered directly, or "skin:" followed by the
    // text of an item in menu N14; mid(5) drops the five-character prefix.
    const auto trigger = [&](const QString& what) {
        if (!what.startsWith("skin:")) {
            form->findChild<QAction*>(what)->trigger();
            return;
        }
        auto* skins = form->findChild<QMenu*>("N14");
        ASSERT_NE(skins, nullptr);
        for (QAction* item : skins->actions()) {
            if (item->text() == what.mid(5)) item->trigger();
        }
    };
    TCommSettingDlg* dialog = form->CommSettingDlg;
    auto* list = dialog->findChild<QComboBox*>("ComboBox1");
    // Each look applies its clicks in order on top of the previous look, so the native look also
    // undoes the skin through N17 and N15.
    const struct {
        const char* file;
        QStringList clicks;
    } looks[] = {
        {"serial-settings-light.png", {"N15", "skin:Office2007Blue"}},
        {"serial-settings-dark.png", {"skin:DarkSide"}},
        {"serial-settings-native.png", {"N17", "N15"}},
    };
    for (const auto& look : looks) {
        for (const QString& click : look.clicks) trigger(click);
        dialog->show();
        dialog->RefreshPortList();
        QApplication::processEvents();
        // The list and dialog must each be at least as wide as their size hints, so the longest
        // port entry is not cut.
        EXPECT_GE(list->width(), list->sizeHint().width()) << look.file;
        EXPECT_GE(dialog->width(), dialog->sizeHint().width()) << look.file;
        EXPECT_TRUE(dialog->grab().save(out.filePath(look.file)));
        // Cancel closes the dialog before the next look without storing anything.
        dialog->Button2Click();
    }
}

TEST_F(MainFormTest, ConfirmingWithoutAPortReportsTheConversionAndKeepsTheDialogOpen) {
    TCommSettingDlg* dialog = form->CommSettingDlg;
    dialog->show();
    dialog->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(-1);
    // A real mouse click on Button1 with no port chosen raises one message carrying the integer
    // conversion error, and the dialog stays open.
    QTest::mouseClick(dialog->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("is not a valid integer value"));
    EXPECT_TRUE(dialog->isVisible());
    dialog->Button2Click();
}

TEST_F(MainFormTest, OpenAndCloseSwitchTheWindowState) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    // A successful open shows no message, names the COM and rate in the status bar, disables the
    // open and settings actions, and enables closing and sending.
    OpenOn(adapter.Port(), 115200);
    ASSERT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form->Link().IsOpen());
    EXPECT_EQ(Panel("StatusPanel0"),
              QStringLiteral("串口打开成功,COM%1, 115200").arg(adapter.Port()));
    for (const char* name : {"N6", "N8", "BtnOpen", "BtnConfig"})
        EXPECT_FALSE(Find<QAction>(name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QAction>("N7")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("cxButtonSendDefault")->isEnabled());

    form->N7Click();
    EXPECT_FALSE(form->Link().IsOpen());
    EXPECT_EQ(Panel("StatusPanel0"), "串口已关闭");
    for (const char* name : {"N6", "N8", "BtnOpen", "BtnConfig"})
        EXPECT_TRUE(Find<QAction>(name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QPushButton>("cxButtonSendDefault")->isEnabled());
    // Closing an already closed port leaves the status text as it was.
    form->N7Click();  // closing again changes nothing
    EXPECT_EQ(Panel("StatusPanel0"), "串口已关闭");
}

TEST_F(MainFormTest, FailedOpenSaysSoAndWhyAndStaysClosed) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    // This process holds the emulator's port first, so the window's open finds it busy.
    RT_CAN holder;
    ASSERT_TRUE(holder.Open(adapter.Port(), 115200));
    struct Case {
        int port;
        QString cause;
    };
    // The first case runs before any port is chosen, since the fixture is fresh; the second
    // expects the cause to name this process's id as the holder.
    const Case cases[] = {
        {0, QStringLiteral("未选择串口")},  // nothing chosen yet
        {adapter.Port(), QStringLiteral("正被进程 %1").arg(getpid())},
    };
    for (const Case& c : cases) {
        if (c.port != 0) ChoosePort(c.port, 115200);
        messages.shown.clear();
        form->N6Click();
        ASSERT_EQ(messages.shown.size(), 1u);
        const QStringList lines = messages.shown[0].text.split('\n');
        // A failed open raises one warning of two lines, a fixed first line and the cause, and
        // leaves the window closed with N6 still enabled.
        ASSERT_EQ(lines.size(), 2) << messages.shown[0].text.toStdString();
        EXPECT_EQ(lines[0], "串口打开失败！");
        EXPECT_TRUE(lines[1].contains(c.cause)) << lines[1].toStdString();
        EXPECT_EQ(messages.shown[0].caption, "警告");
        EXPECT_TRUE(Find<QAction>("N6")->isEnabled());
        EXPECT_EQ(Panel("StatusPanel0"), "串口已关闭");
    }
}

TEST_F(MainFormTest, ReceivedFramesBecomeLinesInArrivalOrder) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter.Port());
    adapter.InjectFrame(Frame(0x123, {1, 2, 0xAA, 4, 5, 6, 7, 8}, 0, 0, 8));
    adapter.InjectFrame(Frame(0x18FF50E5, {}, 1, 1, 0));
    adapter.InjectFrame(Frame(0x7FF, {0x55}, 0, 1, 1));
    adapter.InjectFrame(Frame(0x1ABCDEF0, {0xA5, 0xFF}, 1, 0, 2));
    ASSERT_TRUE(WaitForLines(4));
    // Bytes a frame does not carry (past Len, or any of a remote frame) are blank.
    const QString blank(5, ' ');
    // Each line gives the identifier right-aligned in ten characters, eight byte columns, the
    // length, the format and the type. A byte column with no byte is five spaces, so 0x1abcdef0
    // with two bytes is followed by six blank columns.
    const QStringList expected = {
        "     0x123 0x01 0x02 0xaa 0x04 0x05 0x06 0x07 0x08 0x08 Standard Data   ",
        "0x18ff50e5" + blank.repeated(8) + " 0x00 Extended Remote ",
        "     0x7ff" + blank.repeated(8) + " 0x01 Standard Remote ",
        "0x1abcdef0 0xa5 0xff" + blank.repeated(6) + " 0x02 Extended Data   ",
    };
    for (int i = 0; i < 4; ++i) {
        const QString line = Memo()->Log().LineText(i);
        // The last eight characters are the arrival time, cut off here and checked separately as
        // HH:mm:ss.
        EXPECT_EQ(line.left(line.size() - 8), expected[i]) << i;
        EXPECT_TRUE(QTime::fromString(line.right(8), "HH:mm:ss").isValid()) << line.toStdString();
    }
    // The link's received count matches the four injected frames.
    EXPECT_EQ(form->Link().RxMsgs(), 4u);
}

TEST_F(MainFormTest, TextSwitchOffStillCountsAndClearingWorks) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter.Port());
    adapter.InjectFrame(Frame(0x100, {1}, 0, 0, 1));
    ASSERT_TRUE(WaitForLines(1));

    // N12 switches the text display off and unchecks itself.
    form->N12Click();
    EXPECT_FALSE(Find<QAction>("N12")->isChecked());
    adapter.InjectFrame(Frame(0x101, {2}, 0, 0, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Link().RxMsgs() == 2; }, 5000));
    // Off, the display stands still and the log goes on keeping every frame.
    ASSERT_TRUE(WaitForLines(2));
    // UpdateNow forces the view to catch up before its rows are counted; with the display off it
    // still shows only the first frame.
    Memo()->UpdateNow();
    EXPECT_EQ(Memo()->RowCount(), 1);

    // Switching back on shows both logged frames, and N19 empties the log.
    form->N12Click();
    Memo()->UpdateNow();
    EXPECT_EQ(Memo()->RowCount(), 2);
    form->N19Click();
    EXPECT_EQ(Memo()->Log().Count(), 0);

    // The status panel is refreshed by calling the timer's handler directly.
    form->StatusUpdateTimerTimer();
    // The bit-rate request of the open and its reply are the program's own: only the two
    // received frames count, and nothing was sent.
    EXPECT_TRUE(Panel("StatusPanel1").startsWith("RxMsgs:2, TxMsgs:0, RxBytes:"))
        << Panel("StatusPanel1").toStdString();
    EXPECT_TRUE(Panel("StatusPanel1").endsWith(", TxBytes:0"))
        << Panel("StatusPanel1").toStdString();
    // N18 resets the link's counters to zero.
    form->N18Click();
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Panel("StatusPanel1"), "RxMsgs:0, TxMsgs:0, RxBytes:0, TxBytes:0");
}

TEST_F(MainFormTest, LampTurnsYellowOnADecodeErrorAndRedWhenRemotesGoUnanswered) {
    // The test ticks the status itself; a real tick while it waits would take the error first.
    Find<QTimer>("StatusUpdateTimer")->stop();
    // A pseudo-terminal peer writes raw bytes to the window's port, so a malformed frame can be
    // sent.
    korvex::test::PtyPeer peer;
    OpenOn(peer.port());
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Find<TStatusLamp>("StatusLamp")->State(), TLampState::Green);
    EXPECT_EQ(Panel("StatusPanel3"), "正常");

    // Checksum 4 where the sum is 3; being short, it counts again when the next frame starts.
    peer.Write({0xAA, 0xAA, 1, 2, 4, 0x55, 0x55});
    peer.WriteFrame(Frame(0x200, {1}, 0, 0, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Link().RxMsgs() == 1; }, 5000));
    // The bad frame counts as two receive errors before the good frame arrives.
    EXPECT_EQ(form->Link().RxErrors(), 2u);
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Find<TStatusLamp>("StatusLamp")->State(), TLampState::Yellow);
    EXPECT_EQ(Panel("StatusPanel3"), "数据包丢失");
    // The yellow state lasts one tick: the next tick with no new error turns the lamp green again.
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Find<TStatusLamp>("StatusLamp")->State(), TLampState::Green);

    // Eleven remote frames counted as sent and 51 ticks with no answer turn the lamp red with its
    // timeout text.
    for (int i = 0; i < 11; ++i) form->Receive().CountRemoteSent();
    for (int i = 0; i < 51; ++i) form->StatusUpdateTimerTimer();
    EXPECT_EQ(Find<TStatusLamp>("StatusLamp")->State(), TLampState::Red);
    EXPECT_EQ(Panel("StatusPanel3"), "接收数据超时，请检查设置");

    peer.WriteFrame(Frame(0x200, {1}, 0, 0, 1));  // a data frame answers
    // A data frame arriving clears every pending remote, and the next tick turns the lamp green.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Receive().PendingRemoteCount() == 0; }, 5000));
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Find<TStatusLamp>("StatusLamp")->State(), TLampState::Green);
}

TEST_F(MainFormTest, ClosingWithThePortOpenEndsCleanly) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter.Port());
    adapter.InjectFrame(Frame(0x100, {1}, 0, 0, 1));
    // N4 ends the program: the window hides and the link closes even with a frame just injected.
    form->N4Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Link().IsOpen());
    // Destroying the window after the exit must complete without a crash or hang.
    form.reset();
}

TEST_F(MainFormTest, BasicSendControlsCanBeSeen) {
    for (const char* name :
         {"cxButtonSendDefault", "cxCheckBoxAutoSendDefault", "cxMaskEditSendIntervalDefault"}) {
        auto* control = Find<QWidget>(name);
        EXPECT_FALSE(control->visibleRegion().isEmpty()) << name;
        // The visible region's bounds equal the whole rect, so no part of the control is clipped
        // or covered.
        EXPECT_EQ(control->visibleRegion().boundingRect(), control->rect()) << name;
    }
}

TEST_F(MainFormTest, WindowOpensWithItsClientAreaAtItsPlace) {
    // The window opens at a fixed position and size; the height check leaves out the menu bar.
    EXPECT_EQ(form->pos(), QPoint(309, 169));
    EXPECT_EQ(form->width(), 894);
    EXPECT_EQ(form->height() - form->menuBar()->height(), 697);
}

TEST_F(MainFormTest, SubmenuItemsCarryTheirNamesOnTheirActions) {
    for (const char* name : {"N1", "N5", "N9", "N11", "N13", "N14", "N16", "N20", "N21", "N22"}) {
        auto* menu = Find<QMenu>(name);
        auto* action = Find<QAction>(name);
        // Guarded because Find returns null after a failed lookup; each menu's own action carries
        // the menu's name.
        if (menu && action) {
            EXPECT_EQ(menu->menuAction(), action) << name;
        }
    }
}

TEST_F(MainFormTest, ToolbarHintsLeaveTheStatusPanelsVisible) {
    form->StatusUpdateTimerTimer();
    for (const char* name : {"BtnOpen", "BtnClearText", "BtnFinish"}) {
        auto* button = Find<QAction>(name);
        EXPECT_FALSE(button->toolTip().isEmpty()) << name;
        // Hovering a toolbar button must not put a status tip in the status bar, which would hide
        // the four panels.
        button->hover();
        EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty()) << name;
        for (const char* panel : {"StatusPanel0", "StatusPanel1", "StatusLamp", "StatusPanel3"})
            EXPECT_TRUE(Find<QWidget>(panel)->isVisible()) << name << " hid " << panel;
    }
}

TEST_F(MainFormTest, ToolbarOffersNoMenuThatCouldHideIt) {
    // The popup may be null; when it exists, none of its actions may be visible, so the toolbar
    // cannot be switched off.
    std::unique_ptr<QMenu> menu(form->createPopupMenu());
    if (menu) {
        for (QAction* action : menu->actions()) EXPECT_FALSE(action->isVisible());
    }
    EXPECT_TRUE(Find<QWidget>("RzToolbar1")->isVisible());
}

TEST_F(MainFormTest, ChosenPortIsInForceEvenWhenTheStoreRefusesToKeepIt) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    {
        TStoreQuery query(form->Store());
        // The trigger aborts every update of KXConfig, so storing the chosen port fails.
        ExecQuery(query,
                  "CREATE TRIGGER Refuse BEFORE UPDATE ON KXConfig "
                  "BEGIN SELECT RAISE(ABORT, 'read-only store'); END");
    }
    // The confirm throws, yet the dialog already holds the new port and rate, and the open that
    // follows uses them without a message.
    EXPECT_THROW(ChoosePort(adapter.Port(), 115200), TStoreError);
    EXPECT_EQ(form->CommSettingDlg->PortNumber, adapter.Port());
    EXPECT_EQ(form->CommSettingDlg->BaudRate, 115200);
    form->N6Click();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form->Link().IsOpen());
}

TEST_F(MainFormTest, PulledOutAdapterShowsInTheStatusBarUntilClosedAndReopenWorks) {
    auto adapter = std::make_unique<AdapterEmulator>(korvex::sim::EmulatorOptions{});
    ASSERT_TRUE(adapter->Start());
    const int port = adapter->Port();
    OpenOn(port);
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Panel("StatusPanel3"), "正常");

    // Destroying the emulator removes the device while the window still has the port open.
    adapter.reset();  // the device goes away with the port still open
    // The window notices the loss by itself; the next tick shows the disconnected text with the
    // COM number and a red lamp.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Link().PortLost(); }, 5000));
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("串口已断开,COM%1").arg(port));
    EXPECT_EQ(Find<TStatusLamp>("StatusLamp")->State(), TLampState::Red);
    EXPECT_NE(Panel("StatusPanel3"), "正常");

    form->N7Click();
    EXPECT_EQ(Panel("StatusPanel0"), "串口已关闭");
    korvex::sim::EmulatorOptions options;
    // A new emulator is placed on the same COM number, so reopening with the stored settings finds
    // it.
    options.comPort = port;
    AdapterEmulator back(options);
    ASSERT_TRUE(back.Start());
    form->N6Click();
    ASSERT_TRUE(messages.shown.empty());
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Panel("StatusPanel0"), QStringLiteral("串口打开成功,COM%1, 115200").arg(port));
    EXPECT_EQ(Panel("StatusPanel3"), "正常");
    back.InjectFrame(Frame(0x100, {1}, 0, 0, 1));
    EXPECT_TRUE(WaitForLines(1));
}

// ---- Capture files

TEST_F(MainFormTest, FileMenuOpensAndSavesCapturesAndImportsDatabasesBeforeExit) {
    QStringList items;
    // Each entry is written as its object name followed by its text, and a separator as "-", so
    // order, names and texts are checked at once.
    for (QAction* action : Find<QMenu>("N1")->actions())
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->objectName() + action->text());
    EXPECT_EQ(
        items,
        QStringList({QStringLiteral("NOpenLog打开记录…"), QStringLiteral("NSaveLog保存记录…"),
                     QStringLiteral("NSaveShown保存显示的记录…"), QStringLiteral("-"),
                     QStringLiteral("NImportDbc导入数据库…"), QStringLiteral("NDatabases数据库…"),
                     QStringLiteral("NExportSignals导出信号…"), QStringLiteral("-"),
                     QStringLiteral("N4退出")}));
    // The frame log's context menu offers three actions.
    EXPECT_EQ(Memo()->ContextActions().size(), 3);
}

// ---- Signal databases

// Imported from the menu, decoded from the bus, and loaded again at the next start.
TEST_F(MainFormTest, AnImportedDatabaseDecodesReceivedFramesAndLoadsAtTheNextStart) {
    const QString dbc = folder.filePath(QStringLiteral("engine.dbc"));
    {
        QFile file(dbc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A message 256 (0x100) with one little-endian unsigned 16-bit signal starting at bit 0,
        // scaled by 0.125.
        file.write(
            "BO_ 256 Engine: 8 Engine\n"
            " SG_ Speed : 0|16@1+ (0.125,0) [0|0] \"rpm\" Dash\n");
    }
    // Every file request is answered with the database just written; the previous handler is
    // restored right after the import.
    const korvex::ui::FileHandler previous =
        korvex::ui::SetFileHandler([&](const korvex::ui::FileRequest&) {
            return std::optional<korvex::ui::FileChoice>({dbc, 0});
        });
    Find<QAction>("NImportDbc")->trigger();
    korvex::ui::SetFileHandler(previous);
    EXPECT_TRUE(messages.shown.empty());

    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter.Port());
    // The data bytes 0x41, 0x1F form 0x1F41 = 8001, and 8001 × 0.125 = 1000.125, the value checked
    // below.
    adapter.InjectFrame(Frame(0x100, {0x41, 0x1F}, 0, 0, 8));
    ASSERT_TRUE(WaitForLines(1));
    const TDecodedMessage* engine = form->Signals().Decoder().Find({0x100, false, false});
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(TSignalDecoder::Rows(*engine).at(0).Value, QStringLiteral("1000.125"));
    form->N7Click();

    form.reset();
    // A new window over the same folder loads the imported database at start without any message.
    form = std::make_unique<TMainForm>(folder.path());
    form->FormCreate();
    ASSERT_EQ(form->Signals().Databases().List().size(), 1u);
    EXPECT_TRUE(form->Signals().Databases().Find(0x100, false));
    EXPECT_TRUE(messages.shown.empty());
}

// Saved by the debugger, replayed by the emulator, received again.
TEST_F(MainFormTest, ReplayedCaptureArrivesAsTheSameFramesInTheSameOrder) {
    // Standard and extended, data and remote, 0 and 8 bytes, identifiers at their limits.
    const CAN_msg frames[] = {
        Frame(0x000, {}, 0, 0, 0),
        Frame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 8),
        Frame(0x00000000, {}, 1, 0, 0),
        Frame(0x1FFFFFFF, {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8}, 1, 0, 8),
        Frame(0x123, {}, 0, 1, 0),
        Frame(0x18FF50E5, {}, 1, 1, 8),
        Frame(0x321, {0xAA}, 0, 0, 1),
    };
    // The expected frames are read back after the first count lines of the log, which hold the
    // frames as first received.
    const qsizetype count = static_cast<qsizetype>(std::size(frames));
    const QString capture = folder.filePath(QStringLiteral("capture"));
    int fileType = 0;
    // The handler captures fileType by reference, so each save answers with the type of the
    // current iteration.
    const korvex::ui::FileHandler previous =
        korvex::ui::SetFileHandler([&](const korvex::ui::FileRequest&) {
            return std::optional<korvex::ui::FileChoice>({capture, fileType});
        });

    // One round for each save filter: receive, save, then replay the saved file and compare.
    for (fileType = 0; fileType < static_cast<int>(TCaptureCommands::SaveFilters().size());
         ++fileType) {
        SCOPED_TRACE(TCaptureCommands::SaveFilters()[fileType].toStdString());
        // Clears the log, so both halves of this round's log belong to this file type.
        form->N19Click();
        {
            AdapterEmulator bus({});
            ASSERT_TRUE(bus.Start());
            OpenOn(bus.Port());
            for (const CAN_msg& frame : frames) bus.InjectFrame(frame);
            ASSERT_TRUE(WaitForLines(count));
            Find<QAction>("NSaveLog")->trigger();
            // Finish is called before the port closes and before the emulator reads the saved
            // file.
            form->findChild<TCaptureCommands*>()->Finish();
            form->N7Click();
        }
        korvex::sim::EmulatorOptions options;
        options.traffic = korvex::sim::TrafficKind::kReplay;
        // The saved file is the chosen path plus a dot and the suffix of this round's type.
        options.replayFile =
            (capture + QLatin1Char('.') + CaptureFileTypes()[static_cast<size_t>(fileType)].Suffix)
                .toStdString();
        AdapterEmulator replay(options);
        std::string error;
        ASSERT_TRUE(replay.Open(&error)) << error;
        // The replay starts with the loop, once the port is open: no frame can go unheard.
        OpenOn(replay.Port());
        ASSERT_TRUE(replay.Start());
        // The log is not cleared between receiving and replaying, so it then holds the original
        // frames followed by the replayed ones.
        ASSERT_TRUE(WaitForLines(2 * count));
        EXPECT_EQ(Memo()->Log().Count(), 2 * count);
        for (qsizetype i = 0; i < count; ++i) {
            const CAN_msg& again = Memo()->Log().Line(count + i).Msg;
            // Whole frames are compared byte for byte, including Len, Fmt and Typ and unused Data
            // bytes.
            EXPECT_EQ(0, std::memcmp(&again, &frames[i], sizeof again))
                << "frame " << i << ": " << Memo()->Log().LineText(count + i).toStdString();
        }
        form->N7Click();
    }
    korvex::ui::SetFileHandler(previous);
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
