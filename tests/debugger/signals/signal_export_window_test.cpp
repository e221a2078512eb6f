// "导出信号…" in the real main window: from the "文件" menu through the choice of signals and
// lines and the file dialog to the CSV file, and what it says when there is nothing to export.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "capture_commands.h"
#include "file_answers.h"
#include "frame_log_view.h"
#include "look_grabs.h"
#include "mainfrm.h"
#include "message_recorder.h"
#include "signal_commands.h"
#include "signal_export_commands.h"
#include "signal_export_form.h"

namespace {

using korvex::debugger::TMainForm;

// Base receive time in microseconds; the exported time column counts seconds from the first
// exported line, so kT0 + 250 becomes 0.000250 and kT0 + 1'500'000 becomes 1.500000.
constexpr int64_t kT0 = 1'700'000'000'000'000;

// Builds a received log line from an identifier, payload bytes and a time. The message is
// value-initialized, so Fmt and every byte past the list stay zero, and Len is the number of bytes
// given. The list must fit in m.Data, as nothing here checks its length.
TRxLine Line(uint32_t id, std::initializer_list<uint8_t> data, int64_t timeUs) {
    CAN_msg m{};
    m.ID = id;
    int i = 0;
    for (uint8_t b : data) m.Data[i++] = b;
    m.Len = static_cast<uint8_t>(data.size());
    return ReceivedLine(m, timeUs);
}

class SignalExportWindowTest : public ::testing::Test {
protected:
    // The folder must be valid before the form is built on its path. The form is shown and made
    // active so that visibility checks, mouse clicks and grabs act on a real window.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        form = std::make_unique<TMainForm>(folder.path());
        form->FormCreate();
        form->show();
        QApplication::setActiveWindow(form.get());
    }

    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
    // void; a miss records a failure and hands nullptr to the caller.
    template <typename T>
    T* Find(const char* name) {
        T* object = form->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    QString Path(const char* name) const { return folder.filePath(QLatin1String(name)); }

    // Writes a database with two messages: Engine (256, 0x100), which has Speed in bits 0 to 15
    // scaled by 0.125 and Gear in bits 16 to 23, and Body (512, 0x200), which has Door in bit 0.
    // It then queues the file as the dialog's answer before triggering the import, so the import's
    // file dialog can take it.
    void Import() {
        const QString dbc = Path("engine.dbc");
        QFile file(dbc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "BO_ 256 Engine: 8 Engine\n"
            " SG_ Speed : 0|16@1+ (0.125,0) [0|0] \"rpm\" Dash\n"
            " SG_ Gear : 16|8@1+ (1,0) [0|0] \"\" Dash\n"
            "BO_ 512 Body: 2 Body\n"
            " SG_ Door : 0|1@1+ (1,0) [0|1] \"\" Dash\n");
        file.close();
        files.answers.push_back({dbc, 0});
        Find<QAction>("NImportDbc")->trigger();
    }

    // Opens the choice from the menu; nullptr when it did not open.
    TSignalExportForm* OpenChoice() {
        Find<QAction>("NExportSignals")->trigger();
        return form->findChild<TSignalExportCommands*>()->Form();
    }

    QByteArray Read(const char* name) const {
        QFile file(Path(name));
        // A missing or unreadable file yields an empty array, which then fails the comparison with
        // the expected text.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so the form goes first, before the message and
    // file-dialog recorders and before the temporary folder holding its files is removed.
    korvex::test::MessageRecorder messages;
    korvex::test::FileAnswers files;
    QTemporaryDir folder;
    std::unique_ptr<TMainForm> form;
};

TEST_F(SignalExportWindowTest, ExportsTheChosenSignalsOfAllOrOfTheShownLinesToCsv) {
    // After "数据库…" in the "文件" menu.
    const QList<QAction*> items = Find<QMenu>("N1")->actions();
    // Both checks that follow keep items[databases + 1] in range before it is read.
    const qsizetype databases = items.indexOf(Find<QAction>("NDatabases"));
    ASSERT_GE(databases, 0);
    ASSERT_LT(databases + 1, items.size());
    EXPECT_EQ(items[databases + 1]->objectName(), QStringLiteral("NExportSignals"));
    EXPECT_EQ(items[databases + 1]->text(), QStringLiteral("导出信号…"));

    Import();
    auto* memo = Find<TFrameLogView>("Memo1");
    // The four lines are Engine at kT0 with raw Speed 8 and Gear 2, Body at +250 µs, and 0x123 at
    // +300 µs, which no message describes. The last is Engine again at +1.5 s with only two bytes,
    // so it carries no Gear.
    memo->AppendBlock(std::vector<TRxLine>{Line(0x100, {0x08, 0x00, 2}, kT0),
                                           Line(0x200, {1}, kT0 + 250), Line(0x123, {1}, kT0 + 300),
                                           Line(0x100, {0x10, 0x00}, kT0 + 1'500'000)});

    TSignalExportForm* choice = OpenChoice();
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->isVisible());
    QTreeWidget* tree = choice->cxTreeSignals;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Engine (0x100)"));
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Speed [rpm]"));
    EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Checked) << "all checked at the start";
    EXPECT_TRUE(choice->cxRadioAllLines->isChecked());
    QTest::mouseClick(choice->cxButtonCheckNone, Qt::LeftButton);
    EXPECT_FALSE(choice->cxButtonOK->isEnabled()) << "nothing to export";
    QTest::mouseClick(choice->cxButtonCheckAll, Qt::LeftButton);
    EXPECT_TRUE(choice->cxButtonOK->isEnabled());
    // A message's box takes its signals along.
    tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);

    files.answers.push_back({Path("all.csv"), 0});
    QTest::mouseClick(choice->cxButtonOK, Qt::LeftButton);
    ASSERT_FALSE(files.asked.empty());
    EXPECT_EQ(files.asked.back().caption, QStringLiteral("导出信号"));
    EXPECT_TRUE(files.asked.back().save);
    EXPECT_EQ(files.asked.back().filters, TSignalExportCommands::Filters());
    auto* capture = form->findChild<TCaptureCommands*>();
    // The export runs as a capture job that the test ends by hand with Finish; until then the menu
    // entry stays disabled.
    ASSERT_TRUE(capture->IsBusy());
    EXPECT_FALSE(Find<QAction>("NExportSignals")->isEnabled()) << "one file job at a time";
    capture->Finish();
    EXPECT_TRUE(Find<QAction>("NExportSignals")->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
    // Speed is raw 8 × 0.125 = 1.000 and raw 16 × 0.125 = 2.000. The 0x123 line gets no row, and a
    // cell stays empty when that line's message lacks the signal. Rows end with CRLF.
    EXPECT_EQ(Read("all.csv"),
              "time,Engine.Speed [rpm],Body.Door\r\n"
              "0.000000,1.000,\r\n"
              "0.000250,,1\r\n"
              "1.500000,2.000,\r\n");

    // The shown lines only, to a name without suffix.
    Find<QLineEdit>("RxFilterEdit")->setText(QStringLiteral("200"));
    // The choice opens with every signal checked again, so Gear is back in the header. With the
    // filter only the 0x200 line is shown, and its time is 0.000000 because times count from the
    // first exported line.
    choice = OpenChoice();
    ASSERT_NE(choice, nullptr);
    QTest::mouseClick(choice->cxRadioShownLines, Qt::LeftButton);
    // Answered without a suffix, the export writes shown.csv.
    files.answers.push_back({Path("shown"), 0});
    QTest::mouseClick(choice->cxButtonOK, Qt::LeftButton);
    capture->Finish();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(Read("shown.csv"),
              "time,Engine.Speed [rpm],Engine.Gear,Body.Door\r\n"
              "0.000000,,,1\r\n");

    // Failure says why.
    choice = OpenChoice();
    ASSERT_NE(choice, nullptr);
    // The subfolder does not exist, so writing fails and the job ends with one warning.
    files.answers.push_back({Path("missing/out.csv"), 0});
    QTest::mouseClick(choice->cxButtonOK, Qt::LeftButton);
    capture->Finish();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("导出信号失败：")))
        << messages.shown[0].text.toStdString();
}

// "清空" reaches the signal decoder: the frames it kept go with the log.
TEST_F(SignalExportWindowTest, ClearingTheLogClearsTheDecodedFramesToo) {
    Import();
    // Feeds a block straight to the signal side; only 0x100 is in the database, so exactly one
    // frame is decoded.
    form->Signals().TakeBlock(std::vector<TRxLine>{Line(0x100, {0x08, 0x00, 2}, kT0)});
    ASSERT_EQ(form->Signals().Decoder().DecodedCount(), 1u);
    Find<QAction>("N19")->trigger();
    EXPECT_EQ(form->Signals().Decoder().DecodedCount(), 0u);
}

TEST_F(SignalExportWindowTest, SaysSoWhenThereIsNoDatabaseOrNoFrame) {
    EXPECT_EQ(OpenChoice(), nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("没有载入的数据库")));

    Import();
    EXPECT_EQ(OpenChoice(), nullptr);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("记录为空，没有可导出的信号。"));

    // Frames, but none of the chosen signals: the file holds the header and says so.
    Find<TFrameLogView>("Memo1")->AppendBlock(std::vector<TRxLine>{Line(0x123, {1}, kT0)});
    // The 0x123 frame makes the log non-empty, so the choice opens even though none of its signals
    // can be decoded.
    TSignalExportForm* choice = OpenChoice();
    ASSERT_NE(choice, nullptr);
    files.answers.push_back({Path("none.csv"), 0});
    QTest::mouseClick(choice->cxButtonOK, Qt::LeftButton);
    form->findChild<TCaptureCommands*>()->Finish();
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[2].icon, QMessageBox::Information);
    // The default choice checks all three signals, so the header names them all and no row
    // follows.
    EXPECT_EQ(Read("none.csv"), "time,Engine.Speed [rpm],Engine.Gear,Body.Door\r\n");
}

}  // namespace

// The choice in each look, every line readable; KORVEX_GRAB_DIR keeps the pictures.
TEST_F(SignalExportWindowTest, TheChoiceIsDrawnInEveryLook) {
    Import();
    Find<TFrameLogView>("Memo1")->AppendBlock(std::vector<TRxLine>{Line(0x100, {1, 2, 3}, kT0)});
    TSignalExportForm* choice = OpenChoice();
    ASSERT_NE(choice, nullptr);
    // Expanded so the signal rows are drawn in the pictures and included in the bounds check.
    choice->cxTreeSignals->expandAll();
    auto* controller = form->findChild<TLookAndFeelController*>("dxSkinController1");
    ASSERT_NE(controller, nullptr);
    const korvex::test::GrabFolder pictures;
    korvex::test::InEachLook(*controller, [&](const QString& look) {
        EXPECT_TRUE(choice->grab().save(pictures.File("signal-export-" + look + ".png")))
            << look.toStdString();
        // Nothing of the dialog lies outside it.
        for (QWidget* child : choice->findChildren<QWidget*>()) {
            if (!child->isVisible()) continue;
            // The child's rectangle in dialog coordinates, its origin mapped through each parent
            // up to the dialog.
            const QRect where(child->mapTo(choice, QPoint(0, 0)), child->size());
            EXPECT_TRUE(choice->rect().contains(where)) << child->objectName().toStdString();
        }
    });
    // Closed without exporting, so no save dialog or export is started.
    choice->reject();
}
