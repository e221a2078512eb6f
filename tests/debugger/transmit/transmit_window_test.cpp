// The transmit side in the real main window, offscreen, against the adapter emulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <functional>

#include "adapter_emulator.h"
#include "commsetting.h"
#include "edittxfrm.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "pty_peer.h"
#include "receive_path.h"
#include "send_engine.h"
#include "status_lamp.h"
#include "store.h"
#include "store_query.h"
#include "transmit_area.h"
#include "tx_rows_store.h"
#include "tx_table.h"

using korvex::debugger::TMainForm;

namespace {

using korvex::sim::AdapterEmulator;

// One data group as the page editor takes it: its name, its type name, and its byte positions as a
// comma list.
struct Group {
    QString name, type, positions;
};

// Always copies all eight data bytes, whatever Len says, so unused bytes are compared too.
std::vector<uint8_t> Bytes(const CAN_msg& msg) { return {msg.Data, msg.Data + 8}; }

// Each test gets a fresh temporary store folder, a started adapter emulator and a shown main
// window. No signal database is imported.
class TransmitWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(adapter.Start());
        Restart();
    }

    // A new main window on the same store, as a second run of the program.
    void Restart() {
        if (form) form->close();
        form.reset();
        form = std::make_unique<TMainForm>(folder.path());
        form->FormCreate();
        form->show();
    }

    // Port 0 means this fixture's emulator. Any other number opens a second emulator's port, as
    // the pulled-adapter test does.
    void OpenPort(int port = 0) {
        form->CommSettingDlg->PortNumber = port != 0 ? port : adapter.Port();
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
    // The pages tab widget. Its last tab is the add tab, "TxNew".
    QTabWidget* Pages() { return Find<QTabWidget>("cxPageControl1"); }
    TTxGrid* GridOf(const QString& tabName) { return Tx().GridOf(Find<QWidget>(tabName)); }

    // Edits a cell the way the table's editors do.
    static void Edit(TTxGrid* grid, int row, int column, const QString& text) {
        TTxTableModel* model = grid->Model();
        // A failed ASSERT here returns only from this helper, so the test goes on with the cell
        // unchanged.
        ASSERT_TRUE(model->setData(model->index(row, column), text, Qt::EditRole))
            << row << "," << column;
    }
    // Unlike Edit, the setData result is ignored, so a row that cannot be checked goes unnoticed
    // here.
    static void Check(TTxGrid* grid, int row) {
        TTxTableModel* model = grid->Model();
        model->setData(model->index(row, TTxTableModel::kCheckColumn), Qt::Checked,
                       Qt::CheckStateRole);
    }

    // What the user does in the editor that has just opened.
    void InEditor(const std::function<void(TEditTxForm&)>& act) {
        // The click handlers return with the editor still shown. This lets the test act on it
        // after the click has returned.
        TEditTxForm* editor = Tx().EditTxForm();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        act(*editor);
    }

    // Opens the editor from the add tab and lets fill do what a user would in it.
    void OnAddTab(const std::function<void(TEditTxForm&)>& fill) {
        // The last tab is always the add tab. The click handler on it opens the editor for a new
        // page.
        Pages()->setCurrentIndex(Pages()->count() - 1);
        Tx().cxPageControl1Click();
        InEditor(fill);
    }

    static void FillGroups(TEditTxForm& dialog, const std::vector<Group>& groups) {
        // The editor's group grid is found by its view's name. The cast relies on that view's
        // parent being the grid.
        auto* view = dialog.findChild<TTxTableView*>("cxGridTxConfig1TableView1");
        ASSERT_NE(view, nullptr);
        auto* grid = static_cast<TTxGrid*>(view->parentWidget());
        // Existing groups are cleared first, so the editor holds exactly the given groups in
        // order, in columns 0 to 2.
        grid->Model()->Clear();
        for (const Group& g : groups) {
            grid->AppendClick();
            const int row = grid->Model()->rowCount() - 1;
            Edit(grid, row, 0, g.name);
            Edit(grid, row, 1, g.type);
            Edit(grid, row, 2, g.positions);
        }
    }

    // The editor's result is not checked here. Tests that expect a refusal use OnAddTab
    // themselves.
    void CreatePage(const QString& name, const QString& id, const std::vector<Group>& groups) {
        OnAddTab([&](TEditTxForm& dialog) {
            dialog.findChild<QLineEdit*>("cxTextEditName")->setText(name);
            dialog.findChild<QLineEdit*>("cxTextEditID")->setText(id);
            FillGroups(dialog, groups);
            dialog.cxButtonSaveClick();
        });
    }

    // Opens the editor on a page's tab, as a double click does.
    void OnPage(const QString& tabName, const std::function<void(TEditTxForm&)>& act) {
        Pages()->setCurrentWidget(Find<QWidget>(tabName));
        Tx().cxPageControl1DblClick();
        InEditor(act);
    }

    // One selected basic row with identifier 100, sent every 5 ms from now on.
    QCheckBox* SendBasicRowPeriodically() {
        TTxGrid* grid = Tx().BasicGrid();
        // The appended row is the last one, so the ID and the check go to it even when other rows
        // already exist.
        Find<QToolButton>("cxGrid1TableView1Append")->click();
        Edit(grid, grid->Model()->rowCount() - 1, basic_column::kMsgID, "100");
        Check(grid, grid->Model()->rowCount() - 1);
        // The interval is set before the box is clicked, so the timer starts at 5 ms instead of
        // the 1000 ms default.
        Find<QLineEdit>("cxMaskEditSendIntervalDefault")->setText("5");
        auto* check = Find<QCheckBox>("cxCheckBoxAutoSendDefault");
        QTest::mouseClick(check, Qt::LeftButton);
        return check;
    }

    bool WaitForHostFrames(size_t count) {
        return QTest::qWaitFor([&] { return adapter.HostFrames().size() >= count; }, 5000);
    }

    // Opens a store of its own on the same folder, so it reads what the window has written rather
    // than the window's in-memory state.
    QStringList StoreColumn(const QString& statement, const QString& column) {
        TStore store(folder.path());
        TStoreQuery query(store);
        QStringList values;
        OpenQuery(query, statement);
        for (; !query.Eof(); query.Next()) values << query.AsString(column);
        CloseQuery(query);
        return values;
    }

    korvex::test::TempPortDir ports;
    korvex::test::MessageRecorder messages;
    QTemporaryDir folder;
    AdapterEmulator adapter{{}};
    // Declared last, so it is destroyed before the emulator and the folder it uses.
    std::unique_ptr<TMainForm> form;
};

TEST_F(TransmitWindowTest, BasicPageStartsWithItsColumnsDefaultsAndInterval) {
    EXPECT_EQ(Find<QLineEdit>("cxMaskEditSendIntervalDefault")->text(), "1000");
    TTxGrid* grid = Tx().BasicGrid();
    const QStringList captions = {"",       "选中",  "ID",    "Len",   "DATA0",   "DATA1",
                                  "DATA2",  "DATA3", "DATA4", "DATA5", "DATA6",   "DATA7",
                                  "Format", "Type",  "备注",  "延时",  "剩余时间"};
    // The basic page has 17 columns. Column 0 and the last one are hidden.
    ASSERT_EQ(grid->Model()->columnCount(), captions.size());
    for (int c = 0; c < captions.size(); ++c) {
        EXPECT_EQ(grid->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  captions[c]);
    }
    EXPECT_TRUE(grid->View()->isColumnHidden(0));
    EXPECT_TRUE(grid->View()->isColumnHidden(16));
    for (const char* button : {"Insert", "Append", "Delete", "Post"}) {
        Find<QToolButton>(QStringLiteral("cxGrid1TableView1") + button);
    }

    Find<QToolButton>("cxGrid1TableView1Append")->click();
    ASSERT_EQ(grid->Model()->rowCount(), 1);
    const TTxTableModel& table = *grid->Model();
    EXPECT_EQ(table.Cell(0, basic_column::kChecked), "0");
    EXPECT_EQ(table.Cell(0, basic_column::kFormat), "扩展帧");
    EXPECT_EQ(table.Cell(0, basic_column::kType), "数据帧");
    EXPECT_EQ(table.Cell(0, basic_column::kDelay), "0");
    EXPECT_EQ(table.Cell(0, basic_column::kMsgID), "");
    // Column 0 already holds a key for the new row, so the row was written to the store when it
    // was appended.
    EXPECT_FALSE(table.Cell(0, 0).isEmpty()) << "the new row is stored at once";
    EXPECT_EQ(grid->View()->currentIndex().column(), 1) << "its first cell has the focus";
}

// Each control of the basic page's send group is matched with its counterpart on page S, named
// "TxS" plus the suffix, and their geometries must be equal.
TEST_F(TransmitWindowTest, EveryPagesSendGroupSitsAlikeAndOnlyStructuredPagesHaveFrameLists) {
    CreatePage("S", "1", {});
    const struct {
        const char* basic;
        const char* suffix;
    } parts[] = {
        {"cxGroupBoxDefault", "cxGroupBox"},
        {"cxButtonSendDefault", "cxButtonSend"},
        {"cxCheckBoxAutoSendDefault", "cxCheckBoxAutoSend"},
        {"cxMaskEditSendIntervalDefault", "cxMaskEditSendInterval"},
        {"cxLabelSendIntervalDefault", "cxLabelSendInterval"},
        {"cxLabelSendIntervalUnit", "cxLabelSendIntervalUnit"},
    };
    for (const auto& part : parts) {
        QWidget* basic = Find<QWidget>(part.basic);
        QWidget* page = Find<QWidget>(QStringLiteral("TxS") + part.suffix);
        ASSERT_TRUE(basic && page) << part.suffix;
        EXPECT_EQ(basic->geometry(), page->geometry()) << part.suffix;
    }
    EXPECT_EQ(Find<QWidget>("cxGroupBoxDefault")->size(), QSize(158, 136));
    EXPECT_EQ(Find<QComboBox>("TxScxComboBoxFormat")->currentText(), "扩展帧");
    EXPECT_EQ(Find<QComboBox>("TxScxComboBoxType")->currentText(), "数据帧");
    // The basic tab has no combos, because its rows carry format and type in their own columns.
    EXPECT_TRUE(Find<QWidget>("cxTabSheet1")->findChildren<QComboBox*>().isEmpty());
}

TEST_F(TransmitWindowTest, CellEditorsTakeWhatTheirMaskAllows) {
    CreatePage("M", "1", {{"i", "s16", "0,1"}, {"f", "float", "2,3,4,5"}});
    struct Case {
        TTxGrid* grid;
        int column;
        const char* text;
        bool acceptable;
    };
    TTxGrid* basic = Tx().BasicGrid();
    TTxGrid* page = GridOf("TxM");
    // One row in each grid, so row 0 exists for every editor the cases create.
    Find<QToolButton>("cxGrid1TableView1Append")->click();
    Find<QToolButton>("TxMTableViewAppend")->click();
    // Page columns: 3 is the s16 group, 4 the float group, and 6 the delay, after the remark in 5.
    const Case cases[] = {
        {basic, basic_column::kMsgID, "18FF50E5", true},
        {basic, basic_column::kMsgID, "abc", true},
        {basic, basic_column::kMsgID, "", true},
        {basic, basic_column::kMsgID, "G1", false},
        {basic, basic_column::kMsgID, "1 2", false},
        {basic, basic_column::kLen, "8", true},
        {basic, basic_column::kLen, "9", false},
        {basic, basic_column::kData0, "ff", true},
        {basic, basic_column::kData0 + 7, "A", true},
        {basic, basic_column::kData0, "0", true},
        {basic, basic_column::kData0, "0f", false},
        {basic, basic_column::kData0, "100", false},
        {basic, basic_column::kDelay, "10", true},
        {basic, basic_column::kDelay, "01", false},
        {basic, basic_column::kDelay, "-1", false},
        {page, 3, "-12", true},
        {page, 3, "1.5", false},
        {page, 4, "-0.25", true},
        {page, 4, "3.5", true},
        {page, 4, "0.0", false},
        {page, 4, "x", false},
        {page, 6, "5", true},
    };
    for (const Case& c : cases) {
        QTableView* view = c.grid->View();
        const QModelIndex index = c.grid->Model()->index(0, c.column);
        // The editor is created straight from the delegate and never given to the view, so the
        // unique_ptr owns it and deletes it.
        std::unique_ptr<QWidget> editor(
            view->itemDelegate()->createEditor(view->viewport(), QStyleOptionViewItem(), index));
        auto* edit = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(edit, nullptr) << c.column;
        ASSERT_NE(edit->validator(), nullptr) << c.column;
        QString text = c.text;
        int pos = 0;
        // The cases bear out these rules: IDs are hex digits with no space. Len runs from 0 to 8.
        // A data byte has one or two hex digits and no leading zero, and delays have neither a
        // sign nor a leading zero.
        EXPECT_EQ(edit->validator()->validate(text, pos) == QValidator::Acceptable, c.acceptable)
            << c.column << " " << c.text;
    }
}

TEST_F(TransmitWindowTest, TypedBasicRowsReachTheEmulatorAsTheExactFrames) {
    OpenPort();
    TTxGrid* grid = Tx().BasicGrid();
    Find<QToolButton>("cxGrid1TableView1Append")->click();
    Edit(grid, 0, basic_column::kMsgID, "18FF50E5");
    Edit(grid, 0, basic_column::kLen, "8");
    for (int k = 0; k < 8; ++k)
        Edit(grid, 0, basic_column::kData0 + k, QString::number(k + 1, 16) + "a");
    Check(grid, 0);
    Find<QToolButton>("cxGrid1TableView1Append")->click();
    Edit(grid, 1, basic_column::kMsgID, "FFF");
    Edit(grid, 1, basic_column::kLen, "0");
    // The second row is a standard remote frame with no data.
    Edit(grid, 1, basic_column::kFormat, "标准帧");
    Edit(grid, 1, basic_column::kType, "远程帧");
    Check(grid, 1);

    QTest::mouseClick(Find<QPushButton>("cxButtonSendDefault"), Qt::LeftButton);
    ASSERT_TRUE(WaitForHostFrames(2));
    const std::vector<CAN_msg> frames = adapter.HostFrames();
    EXPECT_EQ(frames[0].ID, 0x18FF50E5u);
    EXPECT_EQ(Bytes(frames[0]),
              (std::vector<uint8_t>{0x1a, 0x2a, 0x3a, 0x4a, 0x5a, 0x6a, 0x7a, 0x8a}));
    EXPECT_EQ(frames[0].Len, 8);
    EXPECT_EQ(frames[0].Fmt, 1);
    EXPECT_EQ(frames[0].Typ, 0);
    // 0xFFF has 12 bits. Masked to 11 bits it would be 0x7FF, and it is sent whole.
    EXPECT_EQ(frames[1].ID, 0xFFFu) << "not masked to 11 bits";
    EXPECT_EQ(frames[1].Len, 0);
    EXPECT_EQ(frames[1].Fmt, 0);
    EXPECT_EQ(frames[1].Typ, 1);
    // The receive side counts the remote frame just sent as pending.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Receive().PendingRemoteCount() == 1; }));
    // A single send walks the selected rows once, and then its timer stops by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Find<QTimer>("AutoSendTimerDefault")->isActive(); }));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TransmitWindowTest, PeriodicSendingRepeatsUntilSwitchedOff) {
    OpenPort();
    // The box was clicked with the port open, so frames flow at 5 ms.
    QCheckBox* check = SendBasicRowPeriodically();
    ASSERT_TRUE(check->isChecked());
    ASSERT_TRUE(WaitForHostFrames(3));
    // A second click on the box stops the timer at once.
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(Find<QTimer>("AutoSendTimerDefault")->isActive());
    EXPECT_FALSE(form->findChild<QCheckBox*>("cxCheckBoxAutoSendDefault")->isChecked());
}

TEST_F(TransmitWindowTest, EmptyIdIsReportedOnThePageAndTheWalkGoesOn) {
    OpenPort();
    TTxGrid* grid = Tx().BasicGrid();
    Find<QToolButton>("cxGrid1TableView1Append")->click();
    // Row 0 is checked with an empty ID. Row 1 has 55, so the walk must skip row 0 and still send
    // row 1.
    Check(grid, 0);
    Find<QToolButton>("cxGrid1TableView1Append")->click();
    Edit(grid, 1, basic_column::kMsgID, "55");
    Check(grid, 1);
    QTest::mouseClick(Find<QPushButton>("cxButtonSendDefault"), Qt::LeftButton);
    ASSERT_TRUE(WaitForHostFrames(1));
    EXPECT_EQ(adapter.HostFrames()[0].ID, 0x55u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Tx().SendFailureText().isEmpty(); }));
    // The failure text is the page name, then "未发送：", then the cause. The cause is also kept on
    // its own.
    EXPECT_EQ(Tx().SendFailureText(), QStringLiteral("基本数据发送 未发送：ID不能为空"));
    EXPECT_EQ(Tx().SendFailureCause(), QStringLiteral("ID不能为空"));
    // The same text goes on the basic tab's tooltip.
    EXPECT_EQ(Pages()->tabToolTip(0), QStringLiteral("基本数据发送 未发送：ID不能为空"));
    EXPECT_TRUE(messages.shown.empty()) << "no message box from a send";

    // A start clears what the page said.
    Edit(grid, 0, basic_column::kMsgID, "56");
    QTest::mouseClick(Find<QPushButton>("cxButtonSendDefault"), Qt::LeftButton);
    EXPECT_TRUE(Tx().SendFailureText().isEmpty());
    EXPECT_TRUE(Pages()->tabToolTip(0).isEmpty());
    // Three frames: 55 from the first send, then 56 and 55 from the second. Row 0 comes first, so
    // frame 1 is 0x56.
    ASSERT_TRUE(WaitForHostFrames(3));
    EXPECT_EQ(adapter.HostFrames()[1].ID, 0x56u) << "an edit is sent at the row's next send";
}

TEST_F(TransmitWindowTest, AStalledWindowThreadDoesNotHoldThePagesBack) {
    OpenPort();
    SendBasicRowPeriodically();
    ASSERT_TRUE(WaitForHostFrames(2));
    // The window's thread does nothing for 300 ms; the page goes on every 5 ms.
    const size_t before = adapter.HostFrames().size();
    // usleep blocks the window's thread for 300 ms. At 5 ms per frame, up to 60 frames could go
    // out in that time.
    usleep(300'000);
    const size_t during = adapter.HostFrames().size() - before;
    // At least 10 frames during the block shows that sending does not wait on the window's event
    // loop.
    EXPECT_GE(during, 10u) << "sent while the window's thread was blocked";
}

TEST_F(TransmitWindowTest, EnterAndSendControlsFollowThePortState) {
    TTxGrid* grid = Tx().BasicGrid();
    Find<QToolButton>("cxGrid1TableView1Append")->click();
    Edit(grid, 0, basic_column::kMsgID, "1");
    Check(grid, 0);
    CreatePage("p1", "7", {});
    // A page made while the port is closed starts with its send button disabled.
    EXPECT_FALSE(Find<QPushButton>("Txp1cxButtonSend")->isEnabled());

    Pages()->setCurrentIndex(0);
    // Return on the basic grid starts a send only with the port open. Closed, it starts no timer.
    QTest::keyClick(grid->View(), Qt::Key_Return);
    EXPECT_FALSE(Find<QTimer>("AutoSendTimerDefault")->isActive()) << "port closed: nothing";

    OpenPort();
    EXPECT_TRUE(Find<QPushButton>("Txp1cxButtonSend")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>("Txp1cxCheckBoxAutoSend")->isEnabled());
    CreatePage("p2", "8", {});
    EXPECT_TRUE(Find<QPushButton>("Txp2cxButtonSend")->isEnabled()) << "made while open";
    Pages()->setCurrentIndex(0);
    QTest::keyClick(grid->View(), Qt::Key_Return);
    ASSERT_TRUE(WaitForHostFrames(1));
    EXPECT_EQ(adapter.HostFrames()[0].ID, 1u);

    // Closing the port disables every send button, while interval edits stay editable.
    form->N7Click();
    for (const char* name : {"Txp1cxButtonSend", "Txp2cxButtonSend", "cxButtonSendDefault"}) {
        EXPECT_FALSE(Find<QPushButton>(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(Find<QLineEdit>("Txp1cxMaskEditSendInterval")->isEnabled());
}

TEST_F(TransmitWindowTest, AFailedWriteStopsThePageAndTheStatusBarNamesIt) {
    // A second emulator on a port of its own, so it can be destroyed while the fixture's emulator
    // stays up for later sends.
    auto pulled = std::make_unique<AdapterEmulator>(korvex::sim::EmulatorOptions{});
    ASSERT_TRUE(pulled->Start());
    OpenPort(pulled->Port());
    CreatePage("P", "7", {{"a", "u8", "0"}});
    Find<QToolButton>("TxPTableViewAppend")->click();
    Check(GridOf("TxP"), 0);
    Pages()->setCurrentIndex(0);
    QCheckBox* periodic = SendBasicRowPeriodically();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pulled->HostFrames().size() >= 2; }, 5000));

    // Destroying the emulator with the port still open makes the next writes fail.
    pulled.reset();  // the adapter is pulled out with the port open
    QTimer* basicTimer = Find<QTimer>("AutoSendTimerDefault");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !basicTimer->isActive(); }, 5000))
        << "periodic sending stops at its next write";
    EXPECT_FALSE(periodic->isChecked());
    auto* send = Find<QPushButton>("TxPcxButtonSend");
    // A failed write leaves the send button enabled, so a single send can still be tried.
    EXPECT_TRUE(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    // The one-shot send of page P hits the failed write and its timer stops.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Find<QTimer>("TxPAutoSendTimer")->isActive(); }));
    QTest::mouseClick(send, Qt::LeftButton);  // again: the page is named once
    QTest::qWait(20);

    form->StatusUpdateTimerTimer();
    // The status bar names each page stopped by a failed write, basic page first, each page only
    // once.
    EXPECT_EQ(Find<QLabel>("StatusPanel3")->text(), "串口写入失败，已停止发送：基本数据发送、P");
    EXPECT_TRUE(Find<QLabel>("StatusPanel3")->toolTip().contains("已不存在或已断开"))
        << "the tip says why the write failed: "
        << Find<QLabel>("StatusPanel3")->toolTip().toStdString();
    EXPECT_EQ(Find<TStatusLamp>("StatusLamp")->State(), TLampState::Red);
    EXPECT_TRUE(messages.shown.empty()) << "the status bar says it, no box interrupts";

    form->N7Click();
    form->StatusUpdateTimerTimer();
    // Closing the port clears both the failure text and its tip.
    EXPECT_EQ(Find<QLabel>("StatusPanel3")->text(), "正常") << "closing the port ends the report";
    EXPECT_TRUE(Find<QLabel>("StatusPanel3")->toolTip().isEmpty());
    OpenPort();
    // The fixture's emulator takes the port again, and a good send keeps the status normal.
    QTest::mouseClick(Find<QPushButton>("cxButtonSendDefault"), Qt::LeftButton);
    ASSERT_TRUE(WaitForHostFrames(1));
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Find<QLabel>("StatusPanel3")->text(), "正常");
}

TEST_F(TransmitWindowTest, PeriodicSendingGoesOnSilentlyWhileThePortIsClosed) {
    OpenPort();
    SendBasicRowPeriodically();
    ASSERT_TRUE(WaitForHostFrames(1));
    // Closing the port does not stop the periodic timer. While closed, sends report nothing.
    form->N7Click();
    QTest::qWait(30);
    EXPECT_TRUE(Find<QTimer>("AutoSendTimerDefault")->isActive());
    form->StatusUpdateTimerTimer();
    EXPECT_EQ(Find<QLabel>("StatusPanel3")->text(), "正常");
    const size_t before = adapter.HostFrames().size();
    OpenPort();
    // Two more frames after reopening shows the same timer carried on.
    EXPECT_TRUE(WaitForHostFrames(before + 2)) << "sending resumes when the port opens again";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TransmitWindowTest, NewPageIsStoredAndItsRowReachesTheEmulatorPacked) {
    OpenPort();
    CreatePage("发动机", "18FF50E5",
               {{"转速", "u16", "0,1"}, {"温度", "s8", "2"}, {"负荷", "u8", "5"}});
    EXPECT_TRUE(messages.shown.empty());
    // The page and its three groups were each written to the store.
    EXPECT_EQ(StoreColumn("SELECT * FROM KXTxPage", "PageName"), QStringList{"发动机"});
    EXPECT_EQ(StoreColumn("SELECT * FROM KXTxDataGroup", "DataGroupName"),
              (QStringList{"转速", "温度", "负荷"}));
    // The new page goes before the add tab, which moves to index 2.
    ASSERT_EQ(Pages()->count(), 3);
    EXPECT_EQ(Pages()->tabText(1), "发动机");
    EXPECT_EQ(Pages()->widget(1)->objectName(), "Tx发动机");
    EXPECT_EQ(Pages()->widget(2)->objectName(), "TxNew");
    // Item 0 of the menu carries the page count. Page items start at index 2, tagged from 0.
    const QList<QAction*> items = Find<QMenu>("N21")->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->data().toInt(), 1);
    EXPECT_EQ(items[2]->text(), "发动机");
    EXPECT_EQ(items[2]->data().toInt(), 0);

    TTxGrid* grid = GridOf("Tx发动机");
    QStringList captions;
    for (int c = 0; c < grid->Model()->columnCount(); ++c) {
        if (!grid->View()->isColumnHidden(c)) {
            captions << grid->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        }
    }
    EXPECT_EQ(captions,
              (QStringList{"选中", "ID(16进制)", "转速", "温度", "负荷", "备注", "延时"}));

    Find<QToolButton>("Tx发动机TableViewAppend")->click();
    // A new row takes the page's ID.
    EXPECT_EQ(grid->Model()->Cell(0, 2), "18FF50E5");
    Edit(grid, 0, 3, "4660");
    Edit(grid, 0, 4, "-1");
    Edit(grid, 0, 5, "300");
    Check(grid, 0);
    Find<QComboBox>("Tx发动机cxComboBoxType")->setCurrentText("远程帧");
    QTest::mouseClick(Find<QPushButton>("Tx发动机cxButtonSend"), Qt::LeftButton);
    ASSERT_TRUE(WaitForHostFrames(1));
    const CAN_msg frame = adapter.HostFrames()[0];
    EXPECT_EQ(frame.ID, 0x18FF50E5u);
    // 4660 is 0x1234, written low byte first into positions 0 and 1 as 34 12. -1 as s8 is FF in
    // position 2. 300 in a u8 keeps its low byte, 300 - 256 = 44 = 0x2C, in position 5. Positions
    // 3, 4, 6 and 7 stay 0.
    EXPECT_EQ(Bytes(frame), (std::vector<uint8_t>{0x34, 0x12, 0xFF, 0, 0, 0x2C, 0, 0}));
    EXPECT_EQ(frame.Len, 6) << "one past the highest position written";
    EXPECT_EQ(frame.Fmt, 1);
    // The page's type combo makes it a remote frame, and the packed bytes are still sent.
    EXPECT_EQ(frame.Typ, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Receive().PendingRemoteCount() == 1; }));
}

TEST_F(TransmitWindowTest, PagesRowsAndTheirOrderSurviveARestart) {
    CreatePage("A", "100", {{"x", "u8", "0"}});
    CreatePage("B", "200", {{"y", "float", "0,1,2,3"}, {"z", "u16", "4,5"}});
    TTxGrid* b = GridOf("TxB");
    for (const char* value : {"1.5", "-2", "3.25"}) {
        Find<QToolButton>("TxBTableViewAppend")->click();
        // Values go in the first group's column, 3.
        Edit(b, b->Model()->rowCount() - 1, 3, value);
    }
    // The quote checks that a remark containing ' is stored and read back whole.
    Edit(b, 1, 5, "it's");  // remark with a quote
    TTxGrid* basic = Tx().BasicGrid();
    // IDs are appended as 3, 1, 2. After the restart they come back in that order, not sorted.
    for (const char* id : {"3", "1", "2"}) {
        Find<QToolButton>("cxGrid1TableView1Append")->click();
        Edit(basic, basic->Model()->rowCount() - 1, basic_column::kMsgID, id);
    }

    Restart();
    ASSERT_EQ(Pages()->count(), 4);
    EXPECT_EQ(Pages()->tabText(1), "A");
    EXPECT_EQ(Pages()->tabText(2), "B");
    EXPECT_EQ(Pages()->widget(3)->objectName(), "TxNew");
    b = GridOf("TxB");
    ASSERT_EQ(b->Model()->rowCount(), 3);
    EXPECT_EQ(b->Model()->Cell(0, 3), "1.5");
    EXPECT_EQ(b->Model()->Cell(1, 3), "-2");
    EXPECT_EQ(b->Model()->Cell(2, 3), "3.25");
    EXPECT_EQ(b->Model()->Cell(1, 5), "it's");
    EXPECT_EQ(b->Model()->DefaultMsgId, "200");
    ASSERT_EQ(b->Model()->Columns()[4].Group->TypeName, "u16");
    EXPECT_EQ(b->Model()->Columns()[4].Group->Positions, (QList<int>{4, 5}));
    basic = Tx().BasicGrid();
    ASSERT_EQ(basic->Model()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(basic->Model()->Cell(r, basic_column::kMsgID),
                  QString::number(QList{3, 1, 2}[r]));
    }
    // The menu's item 0 counts the two pages.
    EXPECT_EQ(Find<QMenu>("N21")->actions()[0]->data().toInt(), 2);
    // An interval never edited comes back as the 1000 ms default.
    EXPECT_EQ(form->findChild<QLineEdit*>("TxAcxMaskEditSendInterval")->text(), "1000");

    // Deleting a row removes that row only, and the order stays.
    basic->View()->setCurrentIndex(basic->Model()->index(1, 2));
    Find<QToolButton>("cxGrid1TableView1Delete")->click();
    Restart();
    basic = Tx().BasicGrid();
    ASSERT_EQ(basic->Model()->rowCount(), 2);
    EXPECT_EQ(basic->Model()->Cell(0, basic_column::kMsgID), "3");
    EXPECT_EQ(basic->Model()->Cell(1, basic_column::kMsgID), "2");
}

// Each page's "发送间隔" as the user leaves it, the basic page's included, comes back after a
// restart; a half-typed (empty) edit keeps what was kept before.
TEST_F(TransmitWindowTest, EachPagesIntervalComesBackAfterARestart) {
    CreatePage("A", "100", {{"x", "u8", "0"}});
    CreatePage("B", "200", {{"y", "u8", "0"}});
    // Focuses the field, clears it, types the text and presses Return, so the field is left as a
    // user leaves it.
    const auto type = [this](const char* edit, const QString& text) {
        auto* field = Find<QLineEdit>(edit);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    type("cxMaskEditSendIntervalDefault", "250");
    type("TxAcxMaskEditSendInterval", "1");
    type("TxBcxMaskEditSendInterval", "20");
    // An empty interval on Return is not kept. B's stored 20 stays.
    type("TxBcxMaskEditSendInterval", "");
    Restart();
    EXPECT_EQ(Find<QLineEdit>("cxMaskEditSendIntervalDefault")->text(), "250");
    EXPECT_EQ(Find<QLineEdit>("TxAcxMaskEditSendInterval")->text(), "1");
    EXPECT_EQ(Find<QLineEdit>("TxBcxMaskEditSendInterval")->text(), "20");

    // A value the edit would not take, written into the store by hand, leaves the default.
    {
        TStoreQuery query(form->Store());
        // Every page's stored interval gets a text the interval edit would not accept.
        ExecQuery(query, QStringLiteral("UPDATE KXTxPage SET SendInterval='1e3; x'"));
    }
    Restart();
    // A stored interval the edit cannot take falls back to the 1000 ms default.
    EXPECT_EQ(Find<QLineEdit>("TxAcxMaskEditSendInterval")->text(), "1000");
}

TEST_F(TransmitWindowTest, EditorMessagesKeepTheDialogOpenAndSaveNothing) {
    CreatePage("taken", "1", {});
    messages.shown.clear();
    const struct {
        QString name;
        std::vector<Group> groups;
        QString message;
    } cases[] = {
        {"", {}, "名称不能为空!"},
        {"a b", {}, "名称包含非法字符!"},
        {"taken", {}, "页名称不能相同!"},
        {"New", {}, "页名称不能相同!"},
        {"基本数据发送", {}, "页名称不能相同!"},
        {"ok", {{"a", "u32", "0,1"}}, "\"u32类型需要占用4个字节!\""},
        {"ok", {{"", "u8", "0"}}, "\"名称\"字段不能为空!"},
        {"ok", std::vector<Group>(9, {"g", "u8", "0"}), "数据组不能超过8个!"},
    };
    // Each case opens the add editor, saves, records whether the dialog stayed open on a new page
    // with no result, and then cancels.
    for (const auto& c : cases) {
        bool stayedOpen = false;
        OnAddTab([&](TEditTxForm& dialog) {
            dialog.findChild<QLineEdit*>("cxTextEditName")->setText(c.name);
            FillGroups(dialog, c.groups);
            dialog.cxButtonSaveClick();
            // result() is 0 while the dialog has not been accepted. IsNewPage still being true
            // shows nothing was saved.
            stayedOpen = dialog.result() == 0 && dialog.IsNewPage;
            dialog.cxButtonCancelClick();
        });
        ASSERT_FALSE(messages.shown.empty()) << c.message.toStdString();
        // "New" and the basic page's name are taken by the two fixed tabs. A u32 given two
        // positions, an empty group name and nine groups are each refused with their own text.
        EXPECT_EQ(messages.shown.back().text, c.message);
        EXPECT_EQ(messages.shown.back().caption, "警告");
        EXPECT_EQ(messages.shown.back().icon, QMessageBox::Information);
        EXPECT_TRUE(stayedOpen) << c.message.toStdString();
    }
    // Only the page made before the loop is stored.
    EXPECT_EQ(StoreColumn("SELECT * FROM KXTxPage", "PageName"), QStringList{"taken"});
    EXPECT_EQ(Pages()->count(), 3);
}

TEST_F(TransmitWindowTest, CancellingTheAddDialogReturnsToThePreviousPage) {
    CreatePage("one", "1", {});
    Pages()->setCurrentIndex(1);
    OnAddTab([&](TEditTxForm& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "添加新页面");
        EXPECT_TRUE(dialog.findChild<QPushButton*>("cxButtonDelete")->isHidden());
        dialog.cxButtonCancelClick();
    });
    // OnAddTab made the add tab current. Cancelling returns to the page that was current before
    // it.
    EXPECT_EQ(Pages()->currentIndex(), 1);
    EXPECT_EQ(Pages()->count(), 3);
}

TEST_F(TransmitWindowTest, MenuItemsOpenTheEditorForTheirPage) {
    CreatePage("p0", "1", {});
    CreatePage("p1", "2", {{"v", "s16", "1,0"}});
    CreatePage("p2", "3", {});
    const QList<QAction*> items = Find<QMenu>("N21")->actions();
    // Item 0 holds the page count, 3.
    EXPECT_EQ(items[0]->data().toInt(), 3);
    QString title;
    QString id;
    QStringList group;
    const auto look = [&](TEditTxForm& dialog) {
        title = dialog.windowTitle();
        id = dialog.findChild<QLineEdit*>("cxTextEditID")->text();
        auto* view = dialog.findChild<TTxTableView*>("cxGridTxConfig1TableView1");
        auto* model = static_cast<TTxTableModel*>(view->model());
        if (model->rowCount() > 0)
            group = {model->Cell(0, 0), model->Cell(0, 1), model->Cell(0, 2)};
        // The name field is disabled when editing an existing page.
        EXPECT_FALSE(dialog.findChild<QLineEdit*>("cxTextEditName")->isEnabled());
        dialog.cxButtonCancelClick();
    };
    // Tags start at item 2, so item 3 is tag 1, page p1, on tab index 2.
    items[3]->trigger();  // tag 1: the second page
    InEditor(look);
    EXPECT_EQ(Pages()->currentIndex(), 2);
    EXPECT_EQ(title, "修改 [p1] 页面");
    EXPECT_EQ(id, "2");
    EXPECT_EQ(group, (QStringList{"v", "s16", "1,0"}));

    // Item 0 opens the editor for a new page.
    items[0]->trigger();
    InEditor([&](TEditTxForm& dialog) {
        title = dialog.windowTitle();
        dialog.cxButtonCancelClick();
    });
    EXPECT_EQ(title, "添加新页面");
}

TEST_F(TransmitWindowTest, SavingAnExistingPageEmptiesItsRows) {
    CreatePage("E", "10", {{"a", "u8", "0"}});
    TTxGrid* grid = GridOf("TxE");
    Find<QToolButton>("TxETableViewAppend")->click();
    Find<QToolButton>("TxETableViewAppend")->click();
    ASSERT_EQ(StoreColumn("SELECT * FROM KXTxRecord", "MsgID").size(), 2);
    OnPage("TxE", [&](TEditTxForm& dialog) {
        dialog.findChild<QLineEdit*>("cxTextEditID")->setText("20");
        FillGroups(dialog, {{"b", "u16", "0,1"}, {"c", "u8", "2"}});
        dialog.cxButtonSaveClick();
    });
    // Changing an existing page's ID and groups empties its rows, both in the grid and in the
    // store.
    EXPECT_EQ(grid->Model()->rowCount(), 0);
    // The fixed columns plus one column per group, two here.
    EXPECT_EQ(grid->Model()->columnCount(), kPageFixedColumns + 2);
    EXPECT_TRUE(StoreColumn("SELECT * FROM KXTxRecord", "MsgID").isEmpty());
    EXPECT_EQ(StoreColumn("SELECT * FROM KXTxDataGroup", "DataGroupName"), (QStringList{"b", "c"}));
    EXPECT_EQ(StoreColumn("SELECT * FROM KXTxPage", "MsgID"), QStringList{"20"});
    Find<QToolButton>("TxETableViewAppend")->click();
    // A new row takes the page's new ID.
    EXPECT_EQ(grid->Model()->Cell(0, 2), "20");
}

TEST_F(TransmitWindowTest, DeletingAPageStopsItHidesItAndFreesItsName) {
    OpenPort();
    CreatePage("D", "10", {{"a", "u8", "0"}});
    TTxGrid* grid = GridOf("TxD");
    Find<QToolButton>("TxDTableViewAppend")->click();
    Check(grid, 0);
    Find<QLineEdit>("TxDcxMaskEditSendInterval")->setText("5");
    Find<QCheckBox>("TxDcxCheckBoxAutoSend")->click();
    ASSERT_TRUE(WaitForHostFrames(1));
    QTimer* timer = Find<QTimer>("TxDAutoSendTimer");
    ASSERT_TRUE(timer->isActive());

    // Cancel on the confirmation box leaves the page and its running timer alone.
    messages.answers = {QMessageBox::Cancel};
    OnPage("TxD", [&](TEditTxForm& dialog) { dialog.cxButtonDeleteClick(); });
    EXPECT_TRUE(timer->isActive()) << "cancelled";

    messages.answers = {QMessageBox::Ok};
    OnPage("TxD", [&](TEditTxForm& dialog) {
        dialog.cxButtonDeleteClick();
        EXPECT_EQ(messages.shown.back().text, "确定删除该页面？");
        EXPECT_EQ(messages.shown.back().buttons, QMessageBox::Ok | QMessageBox::Cancel);
    });
    EXPECT_FALSE(timer->isActive());
    // The deleted tab and its timer are renamed with a running number, starting at 0, which frees
    // the name D.
    EXPECT_EQ(timer->objectName(), "TXDELETEDPAGE0AutoSendTimer");
    // The tab stays at index 1 but hidden. The page behind it is gone, and its rows, groups and
    // page record are removed from the store.
    EXPECT_FALSE(Pages()->isTabVisible(1));
    EXPECT_EQ(Pages()->currentIndex(), 0);
    EXPECT_EQ(Pages()->widget(1)->objectName(), "TXDELETEDPAGE0");
    EXPECT_EQ(Tx().PageAt(1), nullptr);
    EXPECT_TRUE(StoreColumn("SELECT * FROM KXTxRecord", "ID").isEmpty());
    EXPECT_TRUE(StoreColumn("SELECT * FROM KXTxDataGroup", "ID").isEmpty());
    EXPECT_TRUE(StoreColumn("SELECT * FROM KXTxPage", "ID").isEmpty());
    // Item 2 is page 0's menu item, now hidden.
    EXPECT_FALSE(Find<QMenu>("N21")->actions()[2]->isVisible());

    // The name is free again at once, and a second deletion counts the first.
    CreatePage("D", "11", {});
    EXPECT_EQ(Find<QWidget>("TxD")->objectName(), "TxD");
    // The new D goes after the hidden tab, at index 2, before the add tab.
    EXPECT_EQ(Pages()->indexOf(Find<QWidget>("TxD")), 2);
    messages.answers = {QMessageBox::Ok};
    OnPage("TxD", [&](TEditTxForm& dialog) { dialog.cxButtonDeleteClick(); });
    // The second deleted page is numbered 1, counting the first.
    EXPECT_EQ(Pages()->widget(2)->objectName(), "TXDELETEDPAGE1");

    // Deleted pages do not come back.
    Restart();
    // Only the basic page and the add tab are left.
    EXPECT_EQ(Pages()->count(), 2);
}

// Each page is kept by its ID: one deleted between others leaves their sends, edits and renames
// working, and the page behind each tab is the one its tab shows, before and after a restart.
TEST_F(TransmitWindowTest, PagesAreKeptByTheirIdsAcrossAddDeleteRenameAndRestart) {
    OpenPort();
    // All three pages share ID 10, so only their bytes and formats tell their frames apart.
    for (const char* name : {"A", "B", "C"}) CreatePage(name, "10", {{"v", "u8", "0"}});
    messages.answers = {QMessageBox::Ok};
    OnPage("TxB", [&](TEditTxForm& dialog) { dialog.cxButtonDeleteClick(); });
    // PageAt takes a tab index. B's tab is at 2 and has no page behind it, while C is still at 3.
    EXPECT_EQ(Tx().PageAt(2), nullptr);
    ASSERT_NE(Tx().PageAt(3), nullptr);
    EXPECT_EQ(Tx().PageAt(3)->Definition.Name, "C");
    EXPECT_EQ(Tx().PageAt(3)->Tab, Find<QWidget>("TxC"));

    // C renamed: its controls follow its new name, and its frame format is its own.
    OnPage("TxC", [&](TEditTxForm& dialog) {
        dialog.findChild<QLineEdit*>("cxTextEditName")->setText("Cee");
        dialog.cxButtonSaveClick();
    });
    ASSERT_NE(form->findChild<QComboBox*>("TxCeecxComboBoxFormat"), nullptr);
    // Only Cee is set to standard. A keeps the extended format of a new page.
    Find<QComboBox>("TxCeecxComboBoxFormat")->setCurrentText("标准帧");
    TTxGrid* cee = GridOf("TxCee");
    Find<QToolButton>("TxCeeTableViewAppend")->click();
    Edit(cee, 0, 3, "7");
    Check(cee, 0);
    Find<QPushButton>("TxCeecxButtonSend")->click();
    TTxGrid* a = GridOf("TxA");
    Find<QToolButton>("TxATableViewAppend")->click();
    Edit(a, 0, 3, "9");
    Check(a, 0);
    Find<QPushButton>("TxAcxButtonSend")->click();
    ASSERT_TRUE(WaitForHostFrames(2));
    const std::vector<CAN_msg> frames = adapter.HostFrames();
    EXPECT_EQ(frames[0].Data[0], 7);
    EXPECT_EQ(frames[0].Fmt, 0) << "the format set on its page";
    EXPECT_EQ(frames[1].Data[0], 9);
    EXPECT_EQ(frames[1].Fmt, 1);

    Restart();
    // After the restart the deleted tab is gone, so Cee moves to index 2 and the add tab is at 3.
    ASSERT_EQ(Pages()->count(), 4);
    EXPECT_EQ(Tx().PageAt(1)->Definition.Name, "A");
    EXPECT_EQ(Tx().PageAt(2)->Definition.Name, "Cee");
    EXPECT_EQ(Tx().PageAt(2)->Tab, Find<QWidget>("TxCee"));
    EXPECT_EQ(GridOf("TxCee")->Model()->Cell(0, 3), "7");
    EXPECT_EQ(Tx().PageAt(3), nullptr) << "the add tab";
}

TEST_F(TransmitWindowTest, ARowThatCannotBeConvertedIsNamedAndTheOtherRowsGoOn) {
    OpenPort();
    CreatePage("C", "10", {{"a", "double", "0,1,2,3,4,5,6,7"}});
    TTxGrid* grid = GridOf("TxC");
    Find<QToolButton>("TxCTableViewAppend")->click();
    // Written through the model, not the editor's mask, so the text reaches the send walk.
    Edit(grid, 0, 3, "abc");  // not through the mask: as a store not written by us could hold it
    Check(grid, 0);
    Find<QToolButton>("TxCTableViewAppend")->click();
    Edit(grid, 1, 3, "1");
    Check(grid, 1);
    // An interval of 0 makes the walk repeat with no wait.
    Find<QLineEdit>("TxCcxMaskEditSendInterval")->setText("0");
    Find<QCheckBox>("TxCcxCheckBoxAutoSend")->click();
    ASSERT_TRUE(WaitForHostFrames(5));
    Find<QCheckBox>("TxCcxCheckBoxAutoSend")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tx().SendFailureText().contains("abc"); }));
    // The failure names the page and the reason the text is no number, and the other row keeps
    // being sent.
    EXPECT_EQ(Tx().SendFailureText(), QStringLiteral("C 未发送：'abc' is not a valid number"));
    EXPECT_TRUE(messages.shown.empty());
    // 1 as an IEEE-754 double is 0x3FF0000000000000. Low byte first, byte 6 is 0xF0 and byte 7 is
    // 0x3F. Every frame is row 1's, because the "abc" row was never sent.
    for (const CAN_msg& frame : adapter.HostFrames()) EXPECT_EQ(frame.Data[6], 0xF0);
}

}  // namespace
