// "导入数据库…" and the start-up load: what the user is asked and told.
#include "signal_commands.h"

#include <QFile>
#include <deque>
#include <optional>

#include "file_answers.h"
#include "file_dialog.h"
#include "message_recorder.h"
#include "signal_fixture.h"

namespace {

using korvex::test::FileAnswers;

class SignalCommandsTest : public SignalStoreTest {
protected:
    // Queues the files the next dialogs choose.
    void Choose(std::initializer_list<QString> paths) {
        // Each chosen path goes on the queue with 0 beside it, in order; once the queue is empty
        // the next dialog comes back cancelled, as the third ImportDbc in the first test shows.
        for (const QString& path : paths) files.answers.push_back({path, 0});
    }

    // Records every box in shown (text, caption, icon, buttons) and answers the boxes from its
    // answers list, in the order they appear.
    korvex::test::MessageRecorder messages;
    // Records every file dialog in asked (caption, filters, save) and answers it from its queue.
    FileAnswers files;
};

TEST_F(SignalCommandsTest, ImportAsksForADbcFileAndAddsItSilentlyWhenAllIsRead) {
    TSignalCommands commands(Store(), nullptr);
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    Choose({powertrain, powertrain});
    commands.ImportDbc();
    commands.ImportDbc();  // read again in its place: nothing of it is shadowed by itself
    commands.ImportDbc();  // cancelled
    // Three dialogs were asked, though only two paths were queued: the third one found nothing and
    // did nothing.
    ASSERT_EQ(files.asked.size(), 3u);
    EXPECT_EQ(files.asked[0].caption, QStringLiteral("导入数据库"));
    EXPECT_EQ(files.asked[0].filters, TSignalCommands::ImportFilters());
    EXPECT_FALSE(files.asked[0].save);
    EXPECT_TRUE(messages.shown.empty());
    // Importing the same path again reloads it in place, so the list stays at one entry, and no
    // box is shown because nothing was left unread or shadowed.
    EXPECT_EQ(commands.Databases().List().size(), 1u);
}

// Where two files describe the same message the first loaded holds; the later import says which
// of its messages it does not decode, and by which file they are decoded instead.
TEST_F(SignalCommandsTest, AnImportSaysWhichOfItsMessagesAnEarlierFileDescribes) {
    TSignalCommands commands(Store(), nullptr);
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    const QString body = Write("body.dbc", kBodyDbc);
    Choose({powertrain, body, body});
    commands.ImportDbc();
    EXPECT_TRUE(messages.shown.empty());
    commands.ImportDbc();
    commands.ImportDbc();
    // The second and third imports each show a box: body.dbc's ShadowEngine at 0x100 is described
    // first by powertrain.dbc, and the third import reports this again when it reloads body.dbc.
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const auto& shown : messages.shown) {
        EXPECT_EQ(shown.text,
                  QStringLiteral("数据库 %1 中有 1 个报文已由先载入的数据库描述，这些报文按先载入的"
                                 "数据库解码：\nShadowEngine (100)：%2")
                      .arg(body, powertrain));
    }
    EXPECT_EQ(commands.Databases().List().size(), 2u);

    // A hand-made result with kIssuesShown + 3 shadowed entries, each the extended 0x100 message
    // held by the first database, tests the cut-off without needing that many real messages.
    std::vector<TShadowedMessage> many(
        TSignalCommands::kIssuesShown + 3,
        {commands.Databases().Find(0x100, true).Message, commands.Databases().List()[0].get()});
    TDatabaseImport result;
    result.Loaded = true;
    result.Shadowed = many;
    const QStringList lines = TSignalCommands::ImportReport(body, result).split('\n');
    // One heading line, kIssuesShown message lines and one line giving the rest: kIssuesShown + 2
    // lines in all.
    ASSERT_EQ(lines.size(), TSignalCommands::kIssuesShown + 2);
    // An extended ID is written as eight hex digits with an x after them, while the standard ID
    // above is plain "100".
    EXPECT_EQ(lines[1], QStringLiteral("EngineExt (00000100x)：%1").arg(powertrain));
    EXPECT_EQ(lines.back(), QStringLiteral("……另有 3 个报文"));
}

TEST_F(SignalCommandsTest, TheLinesAnImportCouldNotReadAreSaidInOneMessage) {
    TSignalCommands commands(Store(), nullptr);
    Choose({Write("broken.dbc", R"(VERSION ""

BO_ 256 Engine: 8 Engine
 SG_ Speed : 0|16@1+ (1,0) [0|0] "" Dash
 SG_ Broken : what|ever
BO_ 300
)")});
    commands.ImportDbc();
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString text = messages.shown[0].text;
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("警告"));
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("数据库 %1 已导入，其中 2 行未能读取，其余已读入：\n第 5 行：")
            .arg(File("broken.dbc"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n第 6 行："))) << text.toStdString();
    // The lines that could be read are kept, so Engine still decodes 0x100.
    EXPECT_TRUE(commands.Databases().Find(0x100, false));
}

TEST_F(SignalCommandsTest, AFileThatCannotBeImportedIsSaidWithTheReason) {
    TSignalCommands commands(Store(), nullptr);
    // One path does not exist, and the other exists but holds no message line.
    Choose({File("missing.dbc"), Write("notes.txt", "shopping: milk\n")});
    commands.ImportDbc();
    commands.ImportDbc();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("数据库导入失败：%1\n文件不存在").arg(File("missing.dbc")));
    EXPECT_TRUE(messages.shown[1].text.startsWith(
        QStringLiteral("数据库导入失败：%1\n文件中没有可读的报文\n\n未能读取的行：\n第 1 行：")
            .arg(File("notes.txt"))))
        << messages.shown[1].text.toStdString();
    // Neither failed import adds anything to the list.
    EXPECT_TRUE(commands.Databases().IsEmpty());
}

TEST_F(SignalCommandsTest, AManyLinesReportEndsWithHowManyMoreThereAre) {
    TDatabaseImport result;
    result.Loaded = true;
    // Five issues more than are shown, so the last line reports the 5 that were left out.
    for (int line = 1; line <= TSignalCommands::kIssuesShown + 5; ++line) {
        result.Issues.push_back({line, "unknown"});
    }
    const QStringList lines =
        TSignalCommands::ImportReport(QStringLiteral("/a.dbc"), result).split('\n');
    ASSERT_EQ(lines.size(), TSignalCommands::kIssuesShown + 2);
    EXPECT_EQ(lines[1], QStringLiteral("第 1 行：unknown"));
    EXPECT_EQ(lines.last(), QStringLiteral("……另有 5 行未能读取"));
}

TEST_F(SignalCommandsTest, AtStartTheFilesThatHaveGoneAreSaidOnceInOneMessage) {
    const QString a = Write("a.dbc", kPowertrainDbc);
    const QString b = Write("b.dbc", kBodyDbc);
    const QString c = Write("c.dbc", kBodyDbc);
    {
        TSignalCommands commands(Store(), nullptr);
        Choose({a, b, c});
        // b's word on its shadowed message; c, like b, is not to take b's place.
        messages.answers = {QMessageBox::Ok, QMessageBox::Cancel};
        for (int i = 0; i < 3; ++i) commands.ImportDbc();
    }
    // Only the box from the start-up load should be counted below.
    messages.shown.clear();  // what the imports said
    ASSERT_TRUE(QFile::remove(a));
    ASSERT_TRUE(QFile::remove(c));
    // A new commands object reads the stored list from the same store, as a restart would.
    TSignalCommands commands(Store(), nullptr);
    commands.Load();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("以下数据库未能载入，其余已载入：\n%1：文件不存在\n%2：文件不存在")
                  .arg(a, c));
    // b.dbc is still there and loads, even though the files before and after it in the list have
    // gone.
    EXPECT_TRUE(commands.Databases().Find(0x400, false));
}

// An import of a file that describes the same messages as a loaded one asks whether it takes
// that one's place: Cancel keeps both (the first decoding), OK replaces it.
TEST_F(SignalCommandsTest, AnUpdatedCopyAsksWhetherItTakesTheLoadedFilesPlace) {
    TSignalCommands commands(Store(), nullptr);
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    const QString copy = Write("powertrain copy.dbc", kPowertrainDbc);
    const QString again = Write("powertrain again.dbc", kPowertrainDbc);
    Choose({powertrain, copy, again});
    commands.ImportDbc();
    // Cancel answers copy's question; the two Oks are left for the third import.
    messages.answers = {QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok};
    commands.ImportDbc();
    ASSERT_EQ(messages.shown.size(), 2u);  // the question, then the shadowed messages
    const korvex::ui::MessageRequest& question = messages.shown[0];
    EXPECT_EQ(question.text,
              TSignalCommands::ReplaceQuestion(copy, *commands.Databases().List()[0]));
    EXPECT_TRUE(question.text.startsWith(copy + QStringLiteral(" 描述的报文与已载入的数据库 ") +
                                         powertrain + QStringLiteral(" 相同。")));
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(messages.shown[1].text.contains(QStringLiteral("已由先载入的数据库描述")));
    EXPECT_EQ(commands.Databases().List().size(), 2u);

    messages.shown.clear();
    // Ok replaces powertrain.dbc, so the question is the only box: nothing is left shadowed to
    // report.
    commands.ImportDbc();
    ASSERT_EQ(messages.shown.size(), 1u) << "asked, and nothing else to say";
    ASSERT_EQ(commands.Databases().List().size(), 2u);
    // The replacement takes index 0, the place of the file it replaced, and copy stays second.
    EXPECT_EQ(commands.Databases().List()[0]->FilePath, again);
    EXPECT_EQ(commands.Databases().List()[1]->FilePath, copy);
}

// A change on disk is read again and said once, in words that name the file.
TEST_F(SignalCommandsTest, AChangeOnDiskIsSaidOnce) {
    TSignalCommands commands(Store(), nullptr);
    const QString powertrain = Write("powertrain.dbc", kPowertrainDbc);
    Choose({powertrain});
    commands.ImportDbc();
    // Nothing has changed since the import, so there is no notice.
    commands.CheckFiles();
    EXPECT_TRUE(commands.Notice().isEmpty());
    // Adding a newline changes the file's content, and the next check reads it again.
    ASSERT_TRUE(WriteText(powertrain, QByteArray(kPowertrainDbc) + "\n"));
    commands.CheckFiles();
    EXPECT_EQ(commands.Notice(), QStringLiteral("已重新读取 powertrain.dbc"));
    ASSERT_TRUE(QFile::remove(powertrain));
    commands.CheckFiles();
    EXPECT_EQ(commands.Notice(), QStringLiteral("powertrain.dbc 已不在磁盘上"));
    // Both changes appear only in Notice, which holds the latest text.
    EXPECT_TRUE(messages.shown.empty()) << "no box for what the status bar says";
}

}  // namespace
