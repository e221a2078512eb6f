// Where the debugger keeps its store: beside the program, in the user's data folder, or where
// --store says.
#include "store_location.h"

#include <QFileInfo>

#include "store_fixture.h"

namespace {

using Reason = TStoreChoice::Reason;

TEST(StoreLocation, ChoiceFollowsTheProgramsFolderTheOptionAndXdgDataHome) {
    struct Case {
        const char* label;
        TStoreFacts facts;
        QString path;
        Reason reason;
    };
    TStoreFacts build;  // run from the build folder
    build.programFolder = "/src/build/debugger";
    build.programFolderWritable = true;
    build.home = "/home/ann";
    TStoreFacts installed = build;  // a package's program: folder not writable
    installed.programFolder = "/usr/bin";
    installed.programFolderWritable = false;
    TStoreFacts installedWithStore = installed;
    installedWithStore.storeBesideProgram = true;
    TStoreFacts readOnlyBuild = build;
    readOnlyBuild.programFolderWritable = false;
    TStoreFacts rootOrHomeInstall =
        installed;  // root may write to /usr/bin; so may a user to ~/.local/bin
    rootOrHomeInstall.programFolderWritable = true;
    TStoreFacts xdg = installed;
    xdg.xdgDataHome = "/data/ann";
    TStoreFacts xdgRelative = installed;
    xdgRelative.xdgDataHome = "data";
    TStoreFacts option = installedWithStore;
    option.explicitPath = "/bench/rig.mdb";
    TStoreFacts optionFolder = build;
    optionFolder.explicitPath = "/bench";
    optionFolder.explicitIsFolder = true;

    const Case cases[] = {
        {"writable folder", build, "/src/build/debugger/data.mdb", Reason::kBesideProgram},
        {"read-only folder", readOnlyBuild, "/home/ann/.local/share/korvex/data.mdb",
         Reason::kUserData},
        {"installed, XDG_DATA_HOME unset or empty", installed,
         "/home/ann/.local/share/korvex/data.mdb", Reason::kUserData},
        {"installed, XDG_DATA_HOME set", xdg, "/data/ann/korvex/data.mdb", Reason::kUserData},
        {"installed, XDG_DATA_HOME not absolute", xdgRelative,
         "/home/ann/.local/share/korvex/data.mdb", Reason::kUserData},
        {"installed, store beside it", installedWithStore, "/usr/bin/data.mdb",
         Reason::kBesideProgram},
        {"installed in a bin folder the user may write to", rootOrHomeInstall,
         "/home/ann/.local/share/korvex/data.mdb", Reason::kUserData},
        {"--store a file, over a store beside", option, "/bench/rig.mdb", Reason::kExplicit},
        {"--store a folder", optionFolder, "/bench/data.mdb", Reason::kExplicit},
    };
    for (const Case& c : cases) {
        const TStoreChoice choice = ChooseStoreFile(c.facts);
        EXPECT_EQ(choice.file.Path(), c.path) << c.label;
        EXPECT_EQ(choice.reason, c.reason) << c.label;
    }
}

// The facts as they are found on the system, and a first start in a data folder not yet there.
class StoreFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        oldXdg = qgetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        if (hadXdg) {
            qputenv("XDG_DATA_HOME", oldXdg);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }

    QTemporaryDir dir;
    bool hadXdg = false;
    QByteArray oldXdg;
};

TEST_F(StoreFactsTest, FoundOnTheSystem) {
    qputenv("XDG_DATA_HOME", "");
    TStoreFacts facts = StoreFacts(QString(), dir.path());
    EXPECT_TRUE(facts.explicitPath.isEmpty());
    EXPECT_FALSE(facts.storeBesideProgram);
    EXPECT_TRUE(facts.programFolderWritable);
    EXPECT_TRUE(facts.xdgDataHome.isEmpty());
    EXPECT_EQ(ChooseStoreFile(facts).reason, Reason::kBesideProgram);

    ASSERT_TRUE(QFile(dir.filePath("data.mdb")).open(QIODevice::WriteOnly));
    EXPECT_TRUE(StoreFacts(QString(), dir.path()).storeBesideProgram);

    // A relative --store is taken from the current folder, as a shell user means it.
    facts = StoreFacts(QStringLiteral("rig.mdb"), dir.path());
    EXPECT_EQ(facts.explicitPath, QDir::current().absoluteFilePath("rig.mdb"));
    EXPECT_FALSE(facts.explicitIsFolder);
    facts = StoreFacts(dir.path(), QStringLiteral("/usr/bin"));
    EXPECT_TRUE(facts.explicitIsFolder);
    EXPECT_EQ(ChooseStoreFile(facts).file.Path(), dir.filePath("data.mdb"));
}

TEST_F(StoreFactsTest, FirstStartMakesThePrivateDataFolderAndTheStoreInIt) {
    const QString dataHome = dir.filePath("share");
    qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
    const TStoreChoice choice = ChooseStoreFile(StoreFacts(QString(), QStringLiteral("/usr/bin")));
    ASSERT_EQ(choice.reason, Reason::kUserData);
    PrepareStoreFolder(choice);
    const QFileInfo folder(dataHome + "/korvex");
    EXPECT_TRUE(folder.isDir());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    {
        TStore store(choice.file);
        EXPECT_EQ(store.FilePath(), dataHome + "/korvex/data.mdb");
    }
    EXPECT_EQ(ReadBytes(dataHome + "/korvex/data.mdb"), TemplateBytes());
    PrepareStoreFolder(choice);  // the second start finds both
    EXPECT_EQ(ReadBytes(dataHome + "/korvex/data.mdb"), TemplateBytes());
}

}  // namespace
