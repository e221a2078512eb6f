// Reading the bus in the real main window, against the adapter emulator over a pseudo-terminal:
// filter, find, the pause that keeps capturing, sent frames, per-ID view, time display, bus
// figures and shortcuts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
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
#include "mainfrm.h"
#include "message_recorder.h"
#include "pty_peer.h"
#include "rx_find_bar.h"
#include "rx_id_model.h"
#include "rx_id_view.h"
#include "rx_text_panel.h"
#include "rx_view_commands.h"
#include "rx_view_store.h"
#include "store_query.h"

namespace {

using korvex::sim::AdapterEmulator;

CAN_msg Frame(uint32_t id, std::initializer_list<uint8_t> data, uint8_t fmt = 0) {
    CAN_msg m{};
    m.ID = id;
    int i = 0;
    for (uint8_t b : data) m.Data[i++] = b;
    m.Len = static_cast<uint8_t>(data.size());
    m.Fmt = fmt;
    return m;
}

class ReadingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        Start();
    }

    void Start() {
        form = std::make_unique<TMainForm>(folder.path());
        form->FormCreate();
        form->show();
        QApplication::setActiveWindow(form.get());
    }

    template <typename T>
    T* Find(const char* name) {
        T* object = form->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }

    TFrameLogView* Memo() { return Find<TFrameLogView>("Memo1"); }
    TRxTextPanel* Panel() { return form->findChild<TRxTextPanel*>(); }
    TRxViewCommands* Commands() { return form->findChild<TRxViewCommands*>(); }

    void OpenOn(AdapterEmulator& adapter) {
        form->CommSettingDlg->PortNumber = adapter.Port();
        form->CommSettingDlg->BaudRate = 115200;
        form->N6Click();
        ASSERT_TRUE(form->Link().IsOpen());
    }

    bool WaitForLines(qsizetype count) {
        return QTest::qWaitFor([&] { return Memo()->Log().Count() >= count; }, 5000);
    }

    // Rows the log shows, as texts without their time.
    QStringList ShownIds() {
        Memo()->UpdateNow();
        QStringList ids;
        for (qsizetype row = 0; row < Memo()->RowCount(); ++row)
            ids << Memo()->Shown().RowText(Memo()->Log(), row, Memo()->Format()).left(10).trimmed();
        return ids;
    }

    void TypeFilter(const QString& text) {
        auto* edit = Find<QLineEdit>("RxFilterEdit");
        edit->clear();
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

    TypeFilter(QStringLiteral("100-1FF, !123, 18FF50E5"));
    EXPECT_EQ(ShownIds(), QStringList({"0x100", "0x1ff", "0x18ff50e5"}));
    EXPECT_EQ(Find<QLabel>("RxShownCount")->text(), QStringLiteral("显示 3 / 5 行"));
    EXPECT_EQ(Memo()->Log().Count(), 5);
    EXPECT_EQ(Panel()->IdView()->model()->rowCount(), 3);

    // Frames that arrive meanwhile are filtered as they come.
    adapter.InjectFrame(Frame(0x150, {3}));
    adapter.InjectFrame(Frame(0x300, {3}));
    ASSERT_TRUE(WaitForLines(7));
    EXPECT_EQ(ShownIds(), QStringList({"0x100", "0x1ff", "0x18ff50e5", "0x150"}));

    // Pasted at once, text that does not parse changes nothing and says why.
    auto* edit = Find<QLineEdit>("RxFilterEdit");
    const QStringList before = ShownIds();
    for (const char* bad : {"800", "100-", "12G", "100, !"}) {
        SCOPED_TRACE(bad);
        edit->setText(QString::fromLatin1(bad));
        EXPECT_TRUE(edit->property("invalid").toBool());
        EXPECT_FALSE(edit->toolTip().isEmpty());
        EXPECT_FALSE(edit->styleSheet().isEmpty());
        EXPECT_EQ(ShownIds(), before);
    }
    edit->setText(QStringLiteral("7FF, 0"));
    EXPECT_FALSE(edit->property("invalid").toBool());
    EXPECT_TRUE(edit->toolTip().isEmpty());
    EXPECT_TRUE(ShownIds().isEmpty());
    edit->clear();
    EXPECT_EQ(Memo()->RowCount(), 7);
}

TEST_F(ReadingWindowTest, SaveShownLinesWritesOnlyWhatTheFilterShows) {
    AdapterEmulator adapter({});
    ASSERT_TRUE(adapter.Start());
    OpenOn(adapter);
    for (uint32_t id : {0x100u, 0x123u, 0x100u}) adapter.InjectFrame(Frame(id, {1}));
    ASSERT_TRUE(WaitForLines(3));
    Find<QLineEdit>("RxFilterEdit")->setText(QStringLiteral("100"));

    const QString path = folder.filePath(QStringLiteral("shown.log"));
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
    EXPECT_EQ(text.count(QStringLiteral("100#")), 2) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("123#")), 0) << text.toStdString();
}

}  // namespace
