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
        for (const QString& path : paths) files.answers.push_back({path, 0});
    }

    korvex::test::MessageRecorder messages;
    FileAnswers files;
};

TEST_F(SignalCommandsTest, ImportAsksForADbcFileAndAddsItSilentlyWhenAllIsRead) {
    TSignalCommands commands(Store(), nullptr);
    Choose({Write("powertrain.dbc", kPowertrainDbc), Write("body.dbc", kBodyDbc)});
    commands.ImportDbc();
    commands.ImportDbc();
    commands.ImportDbc();  // cancelled
    ASSERT_EQ(files.asked.size(), 3u);
    EXPECT_EQ(files.asked[0].caption, QStringLiteral("导入数据库"));
    EXPECT_EQ(files.asked[0].filters, TSignalCommands::ImportFilters());
    EXPECT_FALSE(files.asked[0].save);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(commands.Databases().List().size(), 2u);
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
    EXPECT_TRUE(commands.Databases().Find(0x100, false));
}

TEST_F(SignalCommandsTest, AFileThatCannotBeImportedIsSaidWithTheReason) {
    TSignalCommands commands(Store(), nullptr);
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
    EXPECT_TRUE(commands.Databases().IsEmpty());
}

TEST_F(SignalCommandsTest, AManyLinesReportEndsWithHowManyMoreThereAre) {
    TDatabaseImport result;
    result.Loaded = true;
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
        for (int i = 0; i < 3; ++i) commands.ImportDbc();
    }
    ASSERT_TRUE(QFile::remove(a));
    ASSERT_TRUE(QFile::remove(c));
    TSignalCommands commands(Store(), nullptr);
    commands.Load();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("以下数据库未能载入，其余已载入：\n%1：文件不存在\n%2：文件不存在")
                  .arg(a, c));
    EXPECT_TRUE(commands.Databases().Find(0x400, false));
}

}  // namespace
