/*
 * Tests that a frame log survives a round trip through each capture format, and covers the parts
 * around it: the save target chosen from a typed name, the notices shown after saving and opening,
 * and the job that runs the work off the user-interface thread. Most save tests build a TFrameLog
 * from SampleLines and pass a Range over the whole log to SaveCapture along with a
 * TCaptureJob::Control. They then read the file back with OpenCapture and compare the frames byte
 * by byte through ExpectSameLines. An opened log starts with a note naming the file, so
 * comparisons begin at index 1. The SaveAndOpen fixture runs each of its cases once per format,
 * inside a fresh temporary directory.
 */
#include "capture_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstring>
#include <span>

#include "capture_lines.h"

namespace {

using korvex::capture::Format;

// Appends all the lines in their given order, so a Range from 0 to Count covers exactly them.
TFrameLog LogOf(const std::vector<TRxLine>& lines) {
    TFrameLog log;
    log.Append(lines);
    return log;
}

// A file that cannot be opened reads as "<missing>", so a failed comparison prints a visible value
// rather than an empty one.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets a new temporary directory, removed with the fixture, and a target path in it
// whose name holds a space and non-ASCII characters; control carries the save's progress and
// cancel flag and starts untouched.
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
    // A save that finishes has advanced Done once per frame, to the log's count.
    EXPECT_EQ(control.Done.load(), log.Count());

    TCaptureJob::Control openControl;
    TCaptureOpenResult opened = OpenCapture(path, openControl);
    ASSERT_TRUE(opened.Read) << opened.Error.toStdString();
    EXPECT_EQ(opened.BadLines, 0);
    // After the note naming the file.
    ExpectSameLines(opened.Lines, 1, SampleLines());
    EXPECT_EQ(opened.Frames, log.Count());
    // Lines holds the frames plus the one leading note, so it is one longer than the saved log,
    // while Frames counts only frames.
    EXPECT_EQ(opened.Lines.Count(), log.Count() + 1);
    // Opening counts against its own Total, which a finished open reaches.
    EXPECT_EQ(openControl.Done.load(), openControl.Total.load());
}

// An ASC capture counts from its earliest line, also when that line is not the first.
TEST_P(SaveAndOpen, EarlierLinesAfterLaterOnesKeepTheirTimes) {
    std::vector<TRxLine> lines = SampleLines();
    // After the swap the file's first line is an hour later than its last (t + 3600000000 µs
    // against t); every format must still give each line back its own time.
    std::swap(lines.front(), lines.back());
    const TFrameLog log = LogOf(lines);
    ASSERT_TRUE(SaveCapture(log.Range(0, log.Count()), path, GetParam(), control).Saved);
    TCaptureJob::Control openControl;
    const TCaptureOpenResult opened = OpenCapture(path, openControl);
    ExpectSameLines(opened.Lines, 1, lines);
}

TEST_P(SaveAndOpen, CancelledSaveLeavesTheOldFileAndNoOtherFile) {
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old capture\n");
    }
    TFrameLog log;
    // 200 copies of the seven sample lines give 1400 frames, enough work for a cancel to cut
    // short.
    for (int i = 0; i < 200; ++i) log.Append(SampleLines());
    // Cancelled is set before the save starts, so the save must give up without replacing the
    // file.
    control.Cancelled.store(true);
    const TCaptureSaveResult result =
        SaveCapture(log.Range(0, log.Count()), path, GetParam(), control);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_FALSE(result.Saved);
    EXPECT_EQ(Contents(path), "old capture\n");
    // Exactly one file, hidden ones counted, is left in the directory: the old one, with nothing
    // written alongside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Sent frames go into the file as sent and come back as sent lines; a capture without any keeps
// candump's plain lines.
TEST_P(SaveAndOpen, SentFramesComeBackAsSent) {
    std::vector<TRxLine> lines = SampleLines();
    // Indexes 1 and 4 of the seven sample lines become sent lines with the same message and time,
    // so two are sent and five received.
    for (std::size_t i = 1; i < lines.size(); i += 3)
        lines[i] = SentLine(lines[i].Msg, lines[i].TimeUs);
    const TFrameLog log = LogOf(lines);
    ASSERT_TRUE(SaveCapture(log.Range(0, log.Count()), path, GetParam(), control).Saved);
    const QByteArray text = Contents(path);
    // A candump capture holding sent frames marks every line, T for the two sent and R for the
    // five received; ASC marks the two sent with Tx, and the other formats are checked only by
    // reading back.
    if (GetParam() == Format::kCandump) {
        EXPECT_EQ(text.count(" T\n"), 2) << text.toStdString();
        EXPECT_EQ(text.count(" R\n"), 5) << text.toStdString();
    } else if (GetParam() == Format::kAsc) {
        EXPECT_EQ(text.count(" Tx "), 2) << text.toStdString();
    }
    TCaptureJob::Control openControl;
    const TCaptureOpenResult opened = OpenCapture(path, openControl);
    ExpectSameLines(opened.Lines, 1, lines);
    EXPECT_TRUE(opened.Lines.Line(2).IsTx());
}

TEST(SaveCaptureTest, CandumpWithoutSentFramesHasNoDirectionMarks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.log"));
    const TFrameLog log = LogOf(SampleLines());
    TCaptureJob::Control control;
    ASSERT_TRUE(SaveCapture(log.Range(0, log.Count()), path, Format::kCandump, control).Saved);
    const QByteArray text = Contents(path);
    // With no sent frame in the log no line carries a direction mark.
    EXPECT_FALSE(text.contains(" R\n")) << text.toStdString();
    // The first sample line, standard ID 0 with no data at 1765620000123457 µs, is written as
    // seconds with six decimals, the interface, three hex digits and an empty payload after #.
    EXPECT_TRUE(text.startsWith("(1765620000.123457) can0 000#\n")) << text.toStdString();
}

TEST_P(SaveAndOpen, SaveIntoAMissingFolderFailsWithItsReason) {
    const TFrameLog log = LogOf(SampleLines());
    const TCaptureSaveResult result =
        SaveCapture(log.Range(0, log.Count()), dir.filePath(QStringLiteral("no/such/folder.log")),
                    GetParam(), control);
    // A missing folder is a failure, not a cancel, and comes with a message.
    EXPECT_FALSE(result.Saved);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_FALSE(result.Error.isEmpty());
}

// Each SaveAndOpen test runs once per listed format; the lambda names the instances, and any value
// not matched by the chain is named Candump.
INSTANTIATE_TEST_SUITE_P(Formats, SaveAndOpen,
                         ::testing::Values(Format::kCandump, Format::kAsc, Format::kTrc,
                                           Format::kBlf),
                         [](const auto& info) {
                             return info.param == Format::kAsc   ? "Asc"
                                    : info.param == Format::kTrc ? "Trc"
                                    : info.param == Format::kBlf ? "Blf"
                                                                 : "Candump";
                         });

// A BLF file's header is written last, counting the file it heads.
TEST(SaveCaptureTest, BlfHeaderHoldsTheFileSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bus.blf"));
    const TFrameLog log = LogOf(SampleLines());
    TCaptureJob::Control control;
    ASSERT_TRUE(SaveCapture(log.Range(0, log.Count()), path, Format::kBlf, control).Saved);
    const QByteArray bytes = Contents(path);
    ASSERT_GT(bytes.size(), 144);
    // The file starts with the "LOGG" signature, and its header is read in host byte order.
    EXPECT_TRUE(bytes.startsWith("LOGG"));
    uint64_t fileSize = 0;
    uint32_t objects = 0;
    const std::string raw = bytes.toStdString();
    // The 64-bit field at byte 16 must equal the file's full length and the 32-bit field at byte
    // 32 the number of frames saved, which only holds if the header is written after every frame.
    std::memcpy(&fileSize, raw.data() + 16, sizeof fileSize);
    std::memcpy(&objects, raw.data() + 32, sizeof objects);
    EXPECT_EQ(fileSize, static_cast<uint64_t>(bytes.size()));
    EXPECT_EQ(objects, static_cast<uint32_t>(log.Count()));
}

TEST(OpenCaptureTest, MissingFileFailsWithItsReason) {
    TCaptureJob::Control control;
    const TCaptureOpenResult result =
        OpenCapture(QStringLiteral("/nonexistent/capture.log"), control);
    // A path that cannot be opened fails with a message rather than giving an empty log.
    EXPECT_FALSE(result.Read);
    EXPECT_FALSE(result.Error.isEmpty());
}

TEST(OpenCaptureTest, BadLinesAreCountedWithTheFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.log"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Four lines: a good frame, a line the reader rejects, bytes that are not UTF-8 and hold a
        // NUL, and a good frame without a final newline; lines count from 1, so the first bad one
        // is 2 and the last still counts as a frame.
        file.write(QByteArray("(1.000000) can0 123#11\n(2.0) can0 12#\n") +
                   QByteArray("\xff\xfe\x00\n", 4) + QByteArray("(3.000000) can0 124#"));
    }
    TCaptureJob::Control control;
    const TCaptureOpenResult result = OpenCapture(path, control);
    ASSERT_TRUE(result.Read);
    EXPECT_EQ(result.Frames, 2);
    // Both bad lines are skipped and counted without stopping the read.
    EXPECT_EQ(result.BadLines, 2);
    EXPECT_EQ(result.FirstBadLine, 2);
}

struct TargetCase {
    const char* name;
    // The path as typed in the save dialog.
    const char* typed;
    int shown;  // the type the dialog showed: 0 candump, 1 ASC, 2 TRC
    const char* path;
    // format and suffixAdded are what SaveTargetOf must give back, along with path.
    Format format;
    bool suffixAdded;
};

// Lets GoogleTest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class SaveTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(SaveTargetTest, TypedSuffixDecidesTheFormat) {
    const TargetCase& c = GetParam();
    // The last suffix of the file name, in any case, picks the format; a name with no suffix or a
    // trailing dot takes the shown type and gets that type's suffix, and an unknown suffix is kept
    // but the shown type is used.
    const TCaptureSaveTarget target = SaveTargetOf(QString::fromUtf8(c.typed), c.shown);
    EXPECT_EQ(target.Path, QString::fromUtf8(c.path));
    EXPECT_EQ(target.Format, c.format);
    EXPECT_EQ(target.SuffixAdded, c.suffixAdded);
}

// Shown types 0 to 3 give candump, ASC, TRC and BLF here; a suffix in a folder name does not
// count, and the one out-of-range value tried, 7, gives BLF.
INSTANTIATE_TEST_SUITE_P(
    Names, SaveTargetTest,
    ::testing::Values(
        TargetCase{"AscTypedWhileCandumpShown", "/d/typed.asc", 0, "/d/typed.asc", Format::kAsc,
                   false},
        TargetCase{"LogTypedWhileAscShown", "/d/typed.log", 1, "/d/typed.log", Format::kCandump,
                   false},
        TargetCase{"SuffixInCapitals", "/d/TYPED.ASC", 0, "/d/TYPED.ASC", Format::kAsc, false},
        TargetCase{"NoSuffixCandumpShown", "/d/typed", 0, "/d/typed.log", Format::kCandump, true},
        TargetCase{"NoSuffixAscShown", "/d/typed", 1, "/d/typed.asc", Format::kAsc, true},
        TargetCase{"TrailingDot", "/d/typed.", 1, "/d/typed.asc", Format::kAsc, true},
        TargetCase{"OnlyTheLastSuffixCounts", "/d/run.asc.log", 1, "/d/run.asc.log",
                   Format::kCandump, false},
        TargetCase{"FolderWithASuffix", "/d/old.asc/typed", 0, "/d/old.asc/typed.log",
                   Format::kCandump, true},
        TargetCase{"OtherSuffixKeptAsTheShownType", "/d/bus.txt", 1, "/d/bus.txt", Format::kAsc,
                   false},
        TargetCase{"TrcTypedWhileAscShown", "/d/typed.trc", 1, "/d/typed.trc", Format::kTrc, false},
        TargetCase{"TrcInCapitals", "/d/TYPED.TRC", 0, "/d/TYPED.TRC", Format::kTrc, false},
        TargetCase{"NoSuffixTrcShown", "/d/typed", 2, "/d/typed.trc", Format::kTrc, true},
        TargetCase{"BlfTypedWhileAscShown", "/d/typed.blf", 1, "/d/typed.blf", Format::kBlf, false},
        TargetCase{"NoSuffixBlfShown", "/d/typed", 3, "/d/typed.blf", Format::kBlf, true},
        TargetCase{"ShownTypeOutOfRange", "/d/typed", 7, "/d/typed.blf", Format::kBlf, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds one frame with the given identifier, format flag, length and type, data byte 0 set to
// 0x11 and the sample start time, so a test can place values that no capture holds as they are.
TRxLine Frame(uint32_t id, uint8_t fmt, uint8_t len, uint8_t typ = 0) {
    TRxLine line{};
    line.Msg.ID = id;
    line.Msg.Fmt = fmt;
    line.Msg.Len = len;
    line.Msg.Typ = typ;
    line.Msg.Data[0] = 0x11;
    line.TimeUs = 1765620000123457;
    return line;
}

// Frames a capture cannot hold as they are are counted by what was cut, and written cut.
TEST(SaveCaptureTest, CountsTheFramesWrittenOtherThanTheyAre) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.log"));
    // Standard IDs 0x8FF, 0xFFFF and 0x800 are above 0x7FF, so three are cut; extended 0x3FFFFFFF
    // is above 0x1FFFFFFF, so one is cut; lengths 9 and 12 are above 8, so two are cut, and 0x800
    // is counted under both IDs and lengths.
    const TFrameLog log = LogOf({Frame(0x8FF, 0, 1), Frame(0x7FF, 0, 1), Frame(0xFFFF, 0, 0, 1),
                                 Frame(0x3FFFFFFF, 1, 1), Frame(0x1FFFFFFF, 1, 1),
                                 Frame(0x123, 0, 9), Frame(0x800, 0, 12)});
    TCaptureJob::Control control;
    const TCaptureSaveResult result =
        SaveCapture(log.Range(0, log.Count()), path, Format::kCandump, control);
    ASSERT_TRUE(result.Saved);
    EXPECT_EQ(result.StandardIdsCut, 3);
    EXPECT_EQ(result.ExtendedIdsCut, 1);
    EXPECT_EQ(result.LengthsCut, 2);
    // 0x8FF keeps its low 11 bits, 0x0FF, and its one data byte 11.
    EXPECT_TRUE(Contents(path).startsWith("(1765620000.123457) can0 0FF#11\n"));
    // The notice has one line per kind of cut that happened, in the order standard, extended,
    // length, with no newline after the last.
    EXPECT_EQ(SaveNotice(result),
              QStringLiteral("3 个标准帧的ID大于0x7FF，已按其低11位保存。\n"
                             "1 个扩展帧的ID大于0x1FFFFFFF，已按其低29位保存。\n"
                             "2 个帧的长度大于8，已按8保存。"));

    const TFrameLog fitting = LogOf(SampleLines());
    const TCaptureSaveResult clean =
        SaveCapture(fitting.Range(0, fitting.Count()), path, Format::kAsc, control);
    ASSERT_TRUE(clean.Saved);
    EXPECT_TRUE(SaveNotice(clean).isEmpty());
}

// A note names where an opened capture starts; a saved capture keeps it as a comment where the
// format has comments, and it never comes back as a frame.
TEST_P(SaveAndOpen, NoteLinesAreNoFramesOfTheFile) {
    const std::vector<TRxLine> lines = SampleLines();
    TFrameLog log;
    log.Append(std::span(lines).first(2));
    log.AppendNote(QStringLiteral("======== 打开记录：/tmp/总线\n.asc ========"), lines[2].TimeUs);
    log.Append(std::span(lines).subspan(2));
    ASSERT_TRUE(SaveCapture(log.Range(0, log.Count()), path, GetParam(), control).Saved);

    const QByteArray text = Contents(path);
    // ASC keeps the note as a // comment with its newline turned to a space; the other formats
    // only need to leave it out of the frames read back.
    EXPECT_EQ(text.contains("// ======== 打开记录：/tmp/总线 .asc ========\n"),
              GetParam() == Format::kAsc)
        << text.toStdString();
    // Candump must not carry the note's text at all.
    EXPECT_FALSE(text.contains("总线") && GetParam() == Format::kCandump);
    TCaptureJob::Control openControl;
    const TCaptureOpenResult opened = OpenCapture(path, openControl);
    EXPECT_EQ(opened.BadLines, 0);
    // The saved note is not counted as a frame, and after the opener's own note the frames follow
    // with nothing between them.
    EXPECT_EQ(opened.Frames, static_cast<int64_t>(lines.size()));
    ExpectSameLines(opened.Lines, 1, lines);
}

TEST(OpenCaptureTest, FirstLineIsANoteNamingTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("总线 1.log"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The comment line is not a frame and is not reported as a bad line.
        file.write("# comment\n(1765620000.500000) can0 123#11\n(1765620001.000000) can0 124#\n");
    }
    TCaptureJob::Control control;
    const TCaptureOpenResult result = OpenCapture(path, control);
    ASSERT_TRUE(result.Read);
    EXPECT_EQ(result.Frames, 2);
    ASSERT_EQ(result.Lines.Count(), 3);
    EXPECT_TRUE(result.Lines.Line(0).IsNote());
    // The leading note takes the time of the first frame, not of the comment before it.
    EXPECT_EQ(result.Lines.Line(0).TimeUs, 1765620000500000);
    EXPECT_EQ(result.Lines.LineText(0),
              QStringLiteral("======== 打开记录：%1 ========").arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(result.Lines.Line(1).Msg.ID, 0x123u);
    // A read with frames and nothing skipped gives no notice.
    EXPECT_TRUE(OpenNotice(result, path).isEmpty());
}

struct NoticeCase {
    const char* name;
    // Written to the file exactly as given; notice is the expected text, with %1 standing for the
    // path.
    const char* text;  // the file
    const char* notice;
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class OpenNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(OpenNoticeTest, SaysWhatWasSkippedAndWhy) {
    const NoticeCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.log"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
    }
    TCaptureJob::Control control;
    const TCaptureOpenResult result = OpenCapture(path, control);
    ASSERT_TRUE(result.Read);
    EXPECT_EQ(OpenNotice(result, path),
              QString::fromUtf8(c.notice).replace(QStringLiteral("%1"), path));
    // An opened log is empty just when no frame was read, so a file without frames gets no leading
    // note either.
    EXPECT_EQ(result.Lines.IsEmpty(), result.Frames == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenNoticeTest,
    ::testing::Values(
        NoticeCase{"Empty", "", "文件中没有CAN帧：%1"},
        NoticeCase{"HeaderOnlyAsc",
                   "date Sun Dec 13 11:47:54.123 am 2026\nbase hex  timestamps absolute\n"
                   "End TriggerBlock\n",
                   "文件中没有CAN帧：%1"},
        NoticeCase{"OnlyErrorFrames",
                   "(1.0) can0 20000080#0000000000000000\n(2.0) can0 20000004#0000\n",
                   "文件中没有CAN帧：%1\n2 行未读入，已跳过；第一行是第 1 行（错误帧）。"},
        NoticeCase{"OneKind", "(1.0) can0 123#11\n(2.0) can0 123##311\n",
                   "1 行未读入，已跳过；第一行是第 2 行（CAN FD帧不支持）。"},
        NoticeCase{"SeveralKinds",
                   "(1.0) can0 123#11\njunk\n(2.0) can0 20000080#00\n(3.0) can0 800#\n"
                   "(4.0) can0 20000080#00\n",
                   "4 行未读入，已跳过；第一行是第 2 行（格式错误）。\n"
                   "其中格式错误 1 行，标识符超出范围 1 行，错误帧 2 行。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureJobTest, RunsTheWorkAndReportsItsEnd) {
    int64_t seen = -1;
    // The job starts the work on another thread on construction; Wait blocks until it returns.
    TCaptureJob job([&seen](TCaptureJob::Control& control) {
        control.Total.store(4);
        control.Done.store(2);
        seen = 7;
    });
    job.Wait();
    EXPECT_TRUE(job.IsFinished());
    // Permille is Done over Total in thousandths: 2 of 4 gives 500.
    EXPECT_EQ(job.Permille(), 500);
    EXPECT_EQ(seen, 7);
}

// Progress is told on the user-interface thread once per permille reached, then the end.
TEST(CaptureJobTest, ProgressAndEndReachTheUserInterfaceThreadInOrder) {
    korvex::ui::TUiMailbox mailbox;
    std::vector<int> notices;  // permille, then -1 for the end
    int elsewhere = 0;
    const auto note = [&](int value) {
        // Counts every notice delivered off the main thread; the test requires none.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++elsewhere;
        notices.push_back(value);
    };
    // The hooks are the mailbox's poster, a progress callback and an end callback; the work
    // reports each of 4001 done values.
    TCaptureJob job(
        [](TCaptureJob::Control& control) {
            control.Total.store(4000);
            for (int64_t done = 0; done <= 4000; ++done) control.Advance(done);
        },
        {mailbox.Poster(), note, [&] { note(-1); }});
    // qWaitFor runs the Qt event loop, which is how posted notices get delivered, until the end
    // notice arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty() && notices.back() == -1; }));
    EXPECT_EQ(elsewhere, 0);
    // Advance ran 4001 times, but each permille from 0 to 1000 is told once, 1001 notices, plus
    // the end, making 1002.
    ASSERT_EQ(notices.size(), 1002u);
    for (int permille = 0; permille <= 1000; ++permille) ASSERT_EQ(notices[permille], permille);
    EXPECT_TRUE(job.IsFinished());
}

}  // namespace
