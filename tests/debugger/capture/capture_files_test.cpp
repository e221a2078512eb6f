#include "capture_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "capture_lines.h"

namespace {

using korvex::capture::Format;

TFrameLog LogOf(const std::vector<TRxLine>& lines) {
    TFrameLog log;
    log.Append(lines);
    return log;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class SaveAndOpen : public ::testing::TestWithParam<Format> {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("capture 记录.txt"));
    TCaptureJob::Control control;
};

TEST_P(SaveAndOpen, LinesComeBackWithTheirTimes) {
    const TFrameLog log = LogOf(SampleLines());
    const TCaptureSaveResult saved =
        SaveCapture(log.Range(0, log.Count()), path, GetParam(), control);
    ASSERT_TRUE(saved.Saved) << saved.Error.toStdString();
    EXPECT_EQ(control.Done.load(), log.Count());

    TCaptureJob::Control openControl;
    TCaptureOpenResult opened = OpenCapture(path, openControl);
    ASSERT_TRUE(opened.Read) << opened.Error.toStdString();
    EXPECT_EQ(opened.BadLines, 0);
    ExpectSameLines(opened.Lines, 0, SampleLines());
    EXPECT_EQ(opened.Lines.Count(), log.Count());
    EXPECT_EQ(openControl.Done.load(), openControl.Total.load());
}

// An ASC capture counts from its earliest line, also when that line is not the first.
TEST_P(SaveAndOpen, EarlierLinesAfterLaterOnesKeepTheirTimes) {
    std::vector<TRxLine> lines = SampleLines();
    std::swap(lines.front(), lines.back());
    const TFrameLog log = LogOf(lines);
    ASSERT_TRUE(SaveCapture(log.Range(0, log.Count()), path, GetParam(), control).Saved);
    TCaptureJob::Control openControl;
    const TCaptureOpenResult opened = OpenCapture(path, openControl);
    ExpectSameLines(opened.Lines, 0, lines);
}

TEST_P(SaveAndOpen, CancelledSaveLeavesTheOldFileAndNoOtherFile) {
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old capture\n");
    }
    TFrameLog log;
    for (int i = 0; i < 200; ++i) log.Append(SampleLines());
    control.Cancelled.store(true);
    const TCaptureSaveResult result =
        SaveCapture(log.Range(0, log.Count()), path, GetParam(), control);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_FALSE(result.Saved);
    EXPECT_EQ(Contents(path), "old capture\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_P(SaveAndOpen, SaveIntoAMissingFolderFailsWithItsReason) {
    const TFrameLog log = LogOf(SampleLines());
    const TCaptureSaveResult result =
        SaveCapture(log.Range(0, log.Count()), dir.filePath(QStringLiteral("no/such/folder.log")),
                    GetParam(), control);
    EXPECT_FALSE(result.Saved);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_FALSE(result.Error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveAndOpen, ::testing::Values(Format::kCandump, Format::kAsc),
                         [](const auto& info) {
                             return info.param == Format::kAsc ? "Asc" : "Candump";
                         });

TEST(OpenCaptureTest, MissingFileFailsWithItsReason) {
    TCaptureJob::Control control;
    const TCaptureOpenResult result =
        OpenCapture(QStringLiteral("/nonexistent/capture.log"), control);
    EXPECT_FALSE(result.Read);
    EXPECT_FALSE(result.Error.isEmpty());
}

TEST(OpenCaptureTest, BadLinesAreCountedWithTheFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.log"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("(1.000000) can0 123#11\n(2.0) can0 12#\n") +
                   QByteArray("\xff\xfe\x00\n", 4) + QByteArray("(3.000000) can0 124#"));
    }
    TCaptureJob::Control control;
    const TCaptureOpenResult result = OpenCapture(path, control);
    ASSERT_TRUE(result.Read);
    EXPECT_EQ(result.Lines.Count(), 2);
    EXPECT_EQ(result.BadLines, 2);
    EXPECT_EQ(result.FirstBadLine, 2);
}

TEST(CaptureJobTest, RunsTheWorkAndReportsItsEnd) {
    int64_t seen = -1;
    TCaptureJob job([&seen](TCaptureJob::Control& control) {
        control.Total.store(4);
        control.Done.store(2);
        seen = 7;
    });
    job.Wait();
    EXPECT_TRUE(job.IsFinished());
    EXPECT_EQ(job.Permille(), 500);
    EXPECT_EQ(seen, 7);
}

}  // namespace
