#include "capture_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>

#include "capture_lines.h"
#include "file_dialog.h"
#include "frame_log_view.h"
#include "message_recorder.h"

namespace {

using korvex::ui::FileChoice;
using korvex::ui::FileRequest;

// Answers the file dialogs with the choices queued, nullopt (cancel) when none is left.
class FileAnswers {
public:
    FileAnswers() {
        previous_ = korvex::ui::SetFileHandler([this](const FileRequest& request) {
            asked.push_back(request);
            if (answers.empty()) return std::optional<FileChoice>();
            const FileChoice answer = answers.front();
            answers.pop_front();
            return std::optional<FileChoice>(answer);
        });
    }
    ~FileAnswers() { korvex::ui::SetFileHandler(std::move(previous_)); }

    std::vector<FileRequest> asked;
    std::deque<FileChoice> answers;

private:
    korvex::ui::FileHandler previous_;
};

class CaptureCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { view->AppendBlock(SampleLines()); }

    QTemporaryDir dir;
    QWidget window;
    TFrameLogView* view = new TFrameLogView(&window);
    TCaptureCommands* commands = new TCaptureCommands(view, &window);
    FileAnswers files;
    korvex::test::MessageRecorder messages;
};

struct SaveCase {
    const char* name;
    int filter;
    qsizetype selectFirst;  // -1: no selection
    qsizetype selectLast;
    size_t expectFirst;
    size_t expectCount;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class CaptureSaveCases : public CaptureCommandsTest,
                         public ::testing::WithParamInterface<SaveCase> {};

// What the context menu's entry saves, read back into a second view.
TEST_P(CaptureSaveCases, SavesTheLinesAndTheyOpenAgain) {
    const SaveCase& c = GetParam();
    if (c.selectFirst >= 0) view->SelectLines(c.selectFirst, c.selectLast);
    const QString path = dir.filePath(QStringLiteral("saved"));
    files.answers.push_back({path, c.filter});
    commands->ContextSaveAction()->trigger();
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
    TCaptureCommands opener(otherView, &other);
    files.answers.push_back({path, 0});
    opener.OpenLog();
    opener.Finish();
    EXPECT_TRUE(messages.shown.empty());
    const std::vector<TRxLine> all = SampleLines();
    const std::vector<TRxLine> expected(
        all.begin() + static_cast<long>(c.expectFirst),
        all.begin() + static_cast<long>(c.expectFirst + c.expectCount));
    EXPECT_EQ(otherView->Log().Count(), static_cast<qsizetype>(expected.size()));
    ExpectSameLines(otherView->Log(), 0, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureSaveCases,
                         ::testing::Values(SaveCase{"WholeLogAsCandump", 0, -1, -1, 0, 7},
                                           SaveCase{"WholeLogAsAsc", 1, -1, -1, 0, 7},
                                           SaveCase{"SelectionAsCandump", 0, 4, 2, 2, 3},
                                           SaveCase{"OneSelectedLineAsAsc", 1, 6, 6, 6, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureCommandsTest, MenuSaveTakesTheWholeLogWhateverIsSelected) {
    view->SelectLines(1, 1);
    const QString path = dir.filePath(QStringLiteral("whole.log"));
    files.answers.push_back({path, 0});
    commands->SaveLog();
    commands->Finish();
    TCaptureJob::Control control;
    EXPECT_EQ(OpenCapture(path, control).Lines.Count(), 7);
}

TEST_F(CaptureCommandsTest, LinesArrivingDuringTheSaveAreNotInTheFile) {
    const QString path = dir.filePath(QStringLiteral("during.log"));
    files.answers.push_back({path, 0});
    commands->SaveLog();
    view->AppendBlock(SampleLines());
    view->Clear();
    commands->Finish();
    TCaptureJob::Control control;
    const TCaptureOpenResult opened = OpenCapture(path, control);
    ExpectSameLines(opened.Lines, 0, SampleLines());
    EXPECT_EQ(opened.Lines.Count(), 7);
}

TEST_F(CaptureCommandsTest, CancelledDialogsDoNothing) {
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
        file.write("(1765620000.123457) can0 000#\njunk\n(1.0) can0 12#\n");
    }
    files.answers.push_back({path, 0});
    commands->OpenLog();
    commands->Finish();
    EXPECT_FALSE(files.asked.back().save);
    EXPECT_EQ(files.asked.back().caption, QStringLiteral("打开记录"));
    ASSERT_EQ(view->Log().Count(), 8);
    ExpectSameLines(view->Log(), 7, {SampleLines().front()});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("2 行无法识别，已跳过；第一行是第 2 行。"));
}

TEST_F(CaptureCommandsTest, FailuresAreShownAsWarnings) {
    files.answers.push_back({dir.filePath(QStringLiteral("missing.log")), 0});
    commands->OpenLog();
    commands->Finish();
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
    EXPECT_EQ(view->Log().Count(), 7);
}

TEST_F(CaptureCommandsTest, ContextMenuOffersSaveAfterCopy) {
    const QList<QAction*> actions = view->ContextActions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], view->CopyAction());
    EXPECT_EQ(actions[1]->text(), QStringLiteral("保存记录…"));
}

}  // namespace
