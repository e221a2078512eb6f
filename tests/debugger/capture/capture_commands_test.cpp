/*
 * Tests TCaptureCommands, the save and open commands of a TFrameLogView, against real files in a
 * temporary folder. File dialogs take their answers from the FileAnswers queue and record each
 * request; a dialog with no answer queued counts as cancelled. Message boxes are recorded by
 * MessageRecorder, which can also answer them or run code while one is shown. A test queues an
 * answer, starts a command, and then either calls Finish to end the job at once or lets the event
 * loop end it. It then checks what was asked and shown, and what the file or view holds, often by
 * reading a saved file back with OpenCapture or a second view.
 */
#include "capture_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>

#include "capture_lines.h"
#include "file_answers.h"
#include "file_dialog.h"
#include "frame_log_view.h"
#include "message_recorder.h"
#include "rx_shown_lines.h"

namespace {

using korvex::ui::FileChoice;
using korvex::ui::FileRequest;

using korvex::test::FileAnswers;

// Members are built in declaration order, so the window exists before the view is created as its
// child; the view, and with it the commands, are destroyed by Qt along with the window.
class CaptureCommandsTest : public ::testing::Test {
protected:
    // Every test starts with the sample block already in the log, which the tests count as seven
    // lines.
    void SetUp() override { view->AppendBlock(SampleLines()); }

    QTemporaryDir dir;
    QWidget window;
    TFrameLogView* view = new TFrameLogView(&window);
    TCaptureCommands* commands = new TCaptureCommands(view, &window);
    // Shared by every TCaptureCommands a test creates, including the second one in the save round
    // trip.
    FileAnswers files;
    korvex::test::MessageRecorder messages;
};

// filter indexes SaveFilters: 0 is candump (.log), 1 is ASC. The saved lines are expected to be
// SampleLines()[expectFirst, expectFirst + expectCount).
struct SaveCase {
    const char* name;
    int filter;
    qsizetype selectFirst;  // -1: no selection
    qsizetype selectLast;
    size_t expectFirst;
    size_t expectCount;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class CaptureSaveCases : public CaptureCommandsTest,
                         public ::testing::WithParamInterface<SaveCase> {};

// What the context menu's entry saves, read back into a second view.
TEST_P(CaptureSaveCases, SavesTheLinesAndTheyOpenAgain) {
    const SaveCase& c = GetParam();
    // With no selection, the context entry saves the whole log.
    if (c.selectFirst >= 0) view->SelectLines(c.selectFirst, c.selectLast);
    // A name without a suffix gets the one of the type chosen.
    const QString path = dir.filePath(QStringLiteral("saved"));
    files.answers.push_back({path, c.filter});
    commands->ContextSaveAction()->trigger();
    // Triggering only starts the job; Finish then ends it synchronously, so IsBusy must be false
    // right after.
    ASSERT_TRUE(commands->IsBusy());
    commands->Finish();
    EXPECT_FALSE(commands->IsBusy());
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_TRUE(files.asked[0].save);
    EXPECT_EQ(files.asked[0].caption, QStringLiteral("保存记录"));
    EXPECT_EQ(files.asked[0].filters, TCaptureCommands::SaveFilters());
    EXPECT_TRUE(messages.shown.empty());

    QWidget other;
    auto* otherView = new TFrameLogView(&other);
    // A fresh view and commands, so the reread lines are not mixed with the first view's seven.
    TCaptureCommands opener(otherView, &other);
    // The suffix the save added is the one matching the filter, so the reader must look for that
    // name; filter 0 here is the open dialog's first type.
    files.answers.push_back({path + (c.filter == 1 ? ".asc" : ".log"), 0});
    opener.OpenLog();
    opener.Finish();
    EXPECT_TRUE(messages.shown.empty());
    const std::vector<TRxLine> all = SampleLines();
    const std::vector<TRxLine> expected(
        all.begin() + static_cast<long>(c.expectFirst),
        all.begin() + static_cast<long>(c.expectFirst + c.expectCount));
    // The note naming the file, then the frames.
    EXPECT_EQ(otherView->Log().Count(), static_cast<qsizetype>(expected.size()) + 1);
    EXPECT_TRUE(otherView->Log().Line(0).IsNote());
    ExpectSameLines(otherView->Log(), 1, expected);
}

// The name generator makes each case's name the test suffix, such as
// Cases/CaptureSaveCases.SelectionAsCandump.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureSaveCases,
                         ::testing::Values(SaveCase{"WholeLogAsCandump", 0, -1, -1, 0, 7},
                                           SaveCase{"WholeLogAsAsc", 1, -1, -1, 0, 7},
                                           SaveCase{"SelectionAsCandump", 0, 4, 2, 2, 3},
                                           SaveCase{"OneSelectedLineAsAsc", 1, 6, 6, 6, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureCommandsTest, MenuSaveTakesTheWholeLogWhateverIsSelected) {
    // One line is selected, yet the file still holds all seven frames.
    view->SelectLines(1, 1);
    const QString path = dir.filePath(QStringLiteral("whole.log"));
    files.answers.push_back({path, 0});
    commands->SaveLog();
    commands->Finish();
    TCaptureJob::Control control;
    EXPECT_EQ(OpenCapture(path, control).Frames, 7);
}

TEST_F(CaptureCommandsTest, SaveShownLinesTakesTheViewsRowsWhenTheFileIsChosen) {
    // Without a source of shown lines, everything is shown.
    const QString whole = dir.filePath(QStringLiteral("whole.log"));
    files.answers.push_back({whole, 0});
    // Answered with a .log path and filter 0; SetShownLines has not been called, so all seven
    // lines are saved.
    commands->SaveShownLines();
    commands->Finish();
    TCaptureJob::Control control;
    EXPECT_EQ(OpenCapture(whole, control).Frames, 7);

    // The extended frames of the sample only.
    TRxShownLines shown;
    int asked = 0;
    // The callback counts its calls so the test can check it runs once per save and only after a
    // file was chosen.
    commands->SetShownLines([&] {
        ++asked;
        shown.SetFilter(*ParseRxIdFilter(u"0-1FFFFFFF").Filter, view->Log());
        return shown.Range(view->Log(), 0, shown.Count());
    });
    const QString path = dir.filePath(QStringLiteral("shown.asc"));
    // A .asc path with filter 0: the suffix, not the filter, picks the format.
    files.answers.push_back({path, 0});
    commands->SaveShownLines();
    commands->Finish();
    EXPECT_EQ(asked, 1);
    const std::vector<TRxLine> all = SampleLines();
    const TCaptureOpenResult opened = OpenCapture(path, control);
    ExpectSameLines(opened.Lines, 1, {all[2], all[3], all[5]});
    EXPECT_EQ(opened.Frames, 3);

    // A cancelled dialog takes nothing.
    commands->SaveShownLines();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(commands->IsBusy());
}

TEST_F(CaptureCommandsTest, LinesArrivingDuringTheSaveAreNotInTheFile) {
    const QString path = dir.filePath(QStringLiteral("during.log"));
    files.answers.push_back({path, 0});
    commands->SaveLog();
    // Lines added and the clear both come after SaveLog started, so the file must hold only the
    // seven lines present at the start.
    view->AppendBlock(SampleLines());
    view->Clear();
    commands->Finish();
    TCaptureJob::Control control;
    const TCaptureOpenResult opened = OpenCapture(path, control);
    ExpectSameLines(opened.Lines, 1, SampleLines());
    EXPECT_EQ(opened.Frames, 7);
}

TEST_F(CaptureCommandsTest, CancelledDialogsDoNothing) {
    // Neither command has an answer queued, so both dialogs are cancelled; each still counts as
    // asked.
    commands->SaveLog();
    commands->OpenLog();
    EXPECT_FALSE(commands->IsBusy());
    EXPECT_EQ(files.asked.size(), 2u);
    EXPECT_EQ(view->Log().Count(), 7);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CaptureCommandsTest, OpenedCaptureGoesAfterTheLinesShownAndBadLinesAreReportedOnce) {
    const QString path = dir.filePath(QStringLiteral("bad.log"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One line that reads as the sample's first frame, then two lines the reader skips.
        file.write("(1765620000.123457) can0 000#\njunk\n(1.0) can0 12#\n");
    }
    files.answers.push_back({path, 0});
    commands->OpenLog();
    commands->Finish();
    EXPECT_FALSE(files.asked.back().save);
    EXPECT_EQ(files.asked.back().caption, QStringLiteral("打开记录"));
    // Seven old lines, plus the note at index 7 and the one frame at index 8.
    ASSERT_EQ(view->Log().Count(), 9);
    EXPECT_TRUE(view->Log().Line(7).IsNote());
    ExpectSameLines(view->Log(), 8, {SampleLines().front()});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Information);
    // A single information box, not one per skipped line, giving the count and the first skipped
    // line's number.
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("2 行未读入，已跳过；第一行是第 2 行（格式错误）。"));
}

struct SkipCase {
    const char* name;
    std::string text;
    // The expected text, with every %1 replaced by the file's path before comparing.
    const char* message;  // %1: the file
    // How many lines the view gains: the note plus the frames read. An empty file adds none, not
    // even the note.
    qsizetype linesAdded;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class CaptureOpenNotices : public CaptureCommandsTest,
                           public ::testing::WithParamInterface<SkipCase> {};

// One notice at the end says what was not read and why, or that the file held no frame.
TEST_P(CaptureOpenNotices, OneNoticeWithTheReason) {
    const SkipCase& c = GetParam();
    const QString path = dir.filePath(QStringLiteral("in.log"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text.data(), static_cast<qint64>(c.text.size()));
    }
    files.answers.push_back({path, 0});
    commands->OpenLog();
    commands->Finish();
    // For the error-frame and CAN FD cases, one frame is read, so two lines are added.
    EXPECT_EQ(view->Log().Count(), 7 + c.linesAdded);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages.shown[0].text,
              QString::fromUtf8(c.message).replace(QStringLiteral("%1"), path));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CaptureOpenNotices,
    ::testing::Values(
        SkipCase{"EmptyFile", "", "文件中没有CAN帧：%1", 0},
        SkipCase{"CandumpErrorFrame", "(1.0) can0 123#11\n(2.0) can0 20000080#0000000000000000\n",
                 "1 行未读入，已跳过；第一行是第 2 行（错误帧）。", 2},
        SkipCase{"AscErrorFrameAndCanFd",
                 "date Sun Dec 13 11:47:54.123 am 2026\nbase hex  timestamps absolute\n"
                 "   0.1 CANFD 1 Rx 123 1 0 8 8 11 22 33 44 55 66 77 88\n"
                 "   0.2 1  ErrorFrame\n   0.3 1  123  Rx   d 1 11\n",
                 "2 行未读入，已跳过；第一行是第 3 行（CAN FD帧不支持）。\n"
                 "其中CAN FD帧不支持 1 行，错误帧 1 行。",
                 2},
        SkipCase{"LineTooLong",
                 "(1.0) can0 123#11\n(2.0) can0 123#" + std::string(5000, '1') + "\n",
                 "1 行未读入，已跳过；第一行是第 2 行（行过长）。", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureCommandsTest, FailuresAreShownAsWarnings) {
    // The file does not exist, so opening fails.
    files.answers.push_back({dir.filePath(QStringLiteral("missing.log")), 0});
    commands->OpenLog();
    commands->Finish();
    // The subfolder does not exist, so the save cannot create its file.
    files.answers.push_back({dir.filePath(QStringLiteral("no/folder.log")), 0});
    commands->SaveLog();
    commands->Finish();
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const auto& shown : messages.shown) {
        EXPECT_EQ(shown.caption, QStringLiteral("警告"));
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
    }
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("打开记录失败：")));
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("保存记录失败：")));
    // The failed open left the log as it was.
    EXPECT_EQ(view->Log().Count(), 7);
}

struct ReportCase {
    const char* name;
    void (*start)(TCaptureCommands&);
    // In the save cases the folder is missing, so the write at the start of the test fails and is
    // skipped.
    const char* file;  // in the test's folder; a capture with a bad line is written there first
    const char16_t* reportStart;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class CaptureReports : public CaptureCommandsTest,
                       public ::testing::WithParamInterface<ReportCase> {};

// A job that ends before its progress would show (a small file) reports in a box; its progress
// is gone by then and does not come back over the box while the box waits for the user, since a
// modal dialog over the box would take the clicks meant for it.
TEST_P(CaptureReports, ProgressIsGoneWhileTheReportIsShown) {
    const ReportCase& c = GetParam();
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    {
        QFile file(path);
        // The capture has one good frame and one bad line, so an open ends with a report.
        if (file.open(QIODevice::WriteOnly)) file.write("(1.0) can0 123#11\njunk\n");
    }
    // Counts the progress dialogs under the window that are shown at that moment.
    const auto visibleProgress = [&] {
        int visible = 0;
        for (QProgressDialog* progress : window.findChildren<QProgressDialog*>())
            visible += progress->isVisible() ? 1 : 0;
        return visible;
    };
    window.show();
    std::vector<int> seen;
    // Runs while the box is up: the progress count is taken before and after a loop that lasts
    // longer than the progress's delay, so a progress shown late would be counted.
    messages.whileShown = [&](const korvex::ui::MessageRequest&) {
        seen.push_back(visibleProgress());
        // The box's own loop, for longer than a progress waits before it shows itself. Not
        // QTest::qWait: that also deletes what waits for deletion, which a box's loop does not.
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        seen.push_back(visibleProgress());
    };
    files.answers.push_back({path, 0});
    c.start(*commands);
    ASSERT_TRUE(commands->IsBusy());
    // The job's end reaches the event loop by itself, as in the program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !commands->IsBusy(); }, 10000));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QString::fromUtf16(c.reportStart)))
        << messages.shown[0].text.toStdString();
    // Zero before and zero after the wait: no progress was over the box at any time.
    EXPECT_EQ(seen, (std::vector<int>{0, 0}));
    EXPECT_EQ(visibleProgress(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, CaptureReports,
    ::testing::Values(ReportCase{"OpenWithBadLines", [](TCaptureCommands& c) { c.OpenLog(); },
                                 "bad.log", u"1 行未读入"},
                      ReportCase{"SaveFailing", [](TCaptureCommands& c) { c.SaveLog(); },
                                 "no/folder.log", u"保存记录失败"},
                      ReportCase{"SaveShownFailing",
                                 [](TCaptureCommands& c) { c.SaveShownLines(); }, "no/shown.log",
                                 u"保存记录失败"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureCommandsTest, ContextMenuOffersSaveAfterCopy) {
    const QList<QAction*> actions = view->ContextActions();
    // Copy comes first, then the save entry that ContextSaveAction returns.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], view->CopyAction());
    EXPECT_EQ(actions[1]->text(), QStringLiteral("保存记录…"));
}

struct TypedCase {
    const char* name;
    const char* typed;
    // The file type shown in the dialog when the name was typed. The suffix of the name typed
    // wins; filter only supplies a suffix when the name has none.
    int filter;  // the type the dialog showed
    const char* file;
    const char* opening;  // how the file starts: its format
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class CaptureTypedNames : public CaptureCommandsTest,
                          public ::testing::WithParamInterface<TypedCase> {};

// The suffix of the name decides the format, whichever type the dialog showed.
TEST_P(CaptureTypedNames, SuffixDecidesTheFormat) {
    const TypedCase& c = GetParam();
    files.answers.push_back({dir.filePath(QString::fromUtf8(c.typed)), c.filter});
    commands->SaveLog();
    commands->Finish();
    EXPECT_TRUE(messages.shown.empty());
    // Exactly one file is created, so a typed suffix is kept and never gets a second one added.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QString::fromUtf8(c.file)});
    QFile file(dir.filePath(QString::fromUtf8(c.file)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Each format is known by its first bytes: candump lines start with "(", ASC with "date ", TRC
    // with its version line.
    EXPECT_TRUE(text.startsWith(c.opening)) << text.left(80).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaptureTypedNames,
    ::testing::Values(
        TypedCase{"AscWhileCandumpShown", "typed.asc", 0, "typed.asc", "date "},
        TypedCase{"LogWhileAscShown", "typed.log", 1, "typed.log", "("},
        TypedCase{"NoSuffixCandumpShown", "typed", 0, "typed.log", "("},
        TypedCase{"NoSuffixAscShown", "typed", 1, "typed.asc", "date "},
        TypedCase{"TrcWhileCandumpShown", "typed.trc", 0, "typed.trc", ";$FILEVERSION=2.1\n"},
        TypedCase{"NoSuffixTrcShown", "typed", 2, "typed.trc", ";$FILEVERSION=2.1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog asked about the name typed; a file under the completed name is replaced only when
// the user agrees.
TEST_F(CaptureCommandsTest, CompletedNameOfAnExistingFileIsReplacedOnlyWhenConfirmed) {
    const QString existing = dir.filePath(QStringLiteral("bus.asc"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep\n");
    }
    // "bus" with the ASC type completes to the existing bus.asc, whose replacement the dialog
    // never asked about.
    files.answers.push_back({dir.filePath(QStringLiteral("bus")), 1});
    // The confirm box is answered with Cancel, so no job starts and the old content stays.
    messages.answers.push_back(QMessageBox::Cancel);
    commands->SaveLog();
    EXPECT_FALSE(commands->IsBusy());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(messages.shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(messages.shown[0].text.startsWith(existing));
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep\n");
    kept.close();

    // Asked again with no answer queued for the box; the file is replaced, as the seven frames
    // read back show.
    files.answers.push_back({dir.filePath(QStringLiteral("bus")), 1});
    commands->SaveLog();
    commands->Finish();
    TCaptureJob::Control control;
    EXPECT_EQ(OpenCapture(existing, control).Frames, 7);
}

// A standard frame with an identifier above 0x7FF goes into the file as its low 11 bits; the
// user is told once per save how many frames that was.
TEST_F(CaptureCommandsTest, FramesSavedOtherThanTheyAreAreToldOncePerSave) {
    std::vector<TRxLine> wide = SampleLines();
    for (TRxLine& line : wide) {
        // Every standard frame (Fmt 0) gets bit 0x800, so all four standard frames of the sample
        // now exceed 0x7FF.
        if (line.Msg.Fmt == 0) line.Msg.ID |= 0x800;
    }
    // The log now holds the original sample and the altered copy: 14 lines.
    view->AppendBlock(wide);
    const QString path = dir.filePath(QStringLiteral("wide.log"));
    for (int save = 0; save < 2; ++save) {
        files.answers.push_back({path, 0});
        commands->SaveLog();
        commands->Finish();
    }
    // Two saves give two boxes, one each, and each counts four frames rather than one per frame.
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const auto& shown : messages.shown) {
        EXPECT_EQ(shown.caption, QStringLiteral("警告"));
        EXPECT_EQ(shown.icon, QMessageBox::Information);
        EXPECT_EQ(shown.text, QStringLiteral("4 个标准帧的ID大于0x7FF，已按其低11位保存。"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Once as it was received, once as 0xFFF cut to 11 bits.
    EXPECT_EQ(file.readAll().count("can0 7FF#0102030405060708\n"), 2);
}

// Both dialogs offer every capture type; opening also all of them at once, and any file.
TEST_F(CaptureCommandsTest, DialogsOfferEveryCaptureType) {
    // The file does not exist; only the dialog's filters are checked here.
    files.answers.push_back({dir.filePath(QStringLiteral("none.log")), 0});
    commands->OpenLog();
    commands->Finish();
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_FALSE(files.asked[0].save);
    EXPECT_EQ(
        files.asked[0].filters,
        (QStringList{QStringLiteral("CAN 记录 (*.log *.asc *.trc *.blf)"),
                     QStringLiteral("candump 记录 (*.log)"),
                     QStringLiteral("Vector ASC 记录 (*.asc)"), QStringLiteral("PEAK TRC (*.trc)"),
                     QStringLiteral("Vector BLF (*.blf)"), QStringLiteral("所有文件 (*)")}));
    EXPECT_EQ(TCaptureCommands::SaveFilters(),
              (QStringList{
                  QStringLiteral("candump 记录 (*.log)"), QStringLiteral("Vector ASC 记录 (*.asc)"),
                  QStringLiteral("PEAK TRC (*.trc)"), QStringLiteral("Vector BLF (*.blf)")}));
}

// The opened capture starts with a line naming the file, shown at the top of the view; live
// lines arriving afterwards leave it there.
TEST_F(CaptureCommandsTest, OpenedCaptureIsMarkedAndItsFirstLineBroughtIntoView) {
    window.resize(640, 200);
    // A 200-pixel view shows fewer than 100 lines, so the 217 lines below make it scroll.
    view->setGeometry(0, 0, 640, 200);
    window.show();
    for (int i = 0; i < 30; ++i) view->AppendBlock(SampleLines());
    view->UpdateNow();
    // Still following the end after the live lines, which the opened capture must stop.
    ASSERT_TRUE(view->IsFollowingEnd());
    ASSERT_LT(view->LinesPerPage(), 100);
    const qsizetype live = view->Log().Count();

    const QString path = dir.filePath(QStringLiteral("bench run.log"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 500; ++i) file.write("(1765620000.000000) can0 123#11\n");
    }
    files.answers.push_back({path, 0});
    commands->OpenLog();
    commands->Finish();
    view->UpdateNow();
    // The note plus the 500 frames of the file.
    ASSERT_EQ(view->Log().Count(), live + 501);
    // The view now starts at the note, and the next block of live lines must not move it.
    EXPECT_EQ(view->TopLine(), live);
    EXPECT_TRUE(view->Log().Line(live).IsNote());
    EXPECT_TRUE(view->Log().LineText(live).contains(QStringLiteral("打开记录：") + path));

    view->AppendBlock(SampleLines());
    view->UpdateNow();
    EXPECT_EQ(view->TopLine(), live);
}

// While a save or open runs, the actions that would start another are disabled; at its end they
// are enabled again, and every click then opens its dialog.
TEST_F(CaptureCommandsTest, ActionsAreDisabledWhileAJobRunsAndEveryClickOpensItsDialog) {
    QAction menuSave(QStringLiteral("保存记录…"));
    QAction menuOpen(QStringLiteral("打开记录…"));
    // Menu actions wired to the commands as a window's menu would be, and handed to
    // DisableWhileBusy so they share the busy state of the context entry.
    QObject::connect(&menuSave, &QAction::triggered, commands, &TCaptureCommands::SaveLog);
    QObject::connect(&menuOpen, &QAction::triggered, commands, &TCaptureCommands::OpenLog);
    commands->DisableWhileBusy(&menuSave);
    commands->DisableWhileBusy(&menuOpen);
    QAction* const actions[] = {&menuSave, &menuOpen, commands->ContextSaveAction()};

    const QString path = dir.filePath(QStringLiteral("busy.log"));
    for (int round = 0; round < 3; ++round) {
        for (QAction* action : actions) EXPECT_TRUE(action->isEnabled()) << round;
        files.answers.push_back({path, 0});
        const size_t asked = files.asked.size();
        // Starts a save through the menu; while it runs, each action is checked and triggered, and
        // the dialog count must not grow.
        menuSave.trigger();
        ASSERT_EQ(files.asked.size(), asked + 1);
        ASSERT_TRUE(commands->IsBusy());
        for (QAction* action : actions) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
            action->trigger();
        }
        EXPECT_EQ(files.asked.size(), asked + 1);
        // The job's end reaches the event loop by itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !commands->IsBusy(); }, 10000));
    }
    // With no answers queued, each dialog here is cancelled, so no job starts and the next action
    // is still enabled.
    for (QAction* action : actions) {
        const size_t asked = files.asked.size();
        action->trigger();
        EXPECT_EQ(files.asked.size(), asked + 1) << action->text().toStdString();
    }
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
