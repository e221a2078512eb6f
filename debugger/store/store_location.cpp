#include "store_location.h"

#include <QDir>
#include <QFileInfo>

TStoreChoice ChooseStoreFile(const TStoreFacts& facts) {
    using Reason = TStoreChoice::Reason;
    if (!facts.explicitPath.isEmpty()) {
        if (facts.explicitIsFolder) return {TStoreFile(facts.explicitPath), Reason::kExplicit};
        const QFileInfo file(facts.explicitPath);
        return {TStoreFile(file.path(), file.fileName()), Reason::kExplicit};
    }
    // Installed programs live in a bin folder, which holds programs, never their data, even
    // where the user may write to it (root, or an install into ~/.local).
    const bool installed = QFileInfo(facts.programFolder).fileName() == QLatin1String("bin");
    if (facts.storeBesideProgram || (facts.programFolderWritable && !installed))
        return {TStoreFile(facts.programFolder), Reason::kBesideProgram};
    const QString dataHome = QDir::isAbsolutePath(facts.xdgDataHome)
                                 ? facts.xdgDataHome
                                 : facts.home + QStringLiteral("/.local/share");
    return {TStoreFile(QDir::cleanPath(dataHome + QStringLiteral("/korvex"))), Reason::kUserData};
}

TStoreFacts StoreFacts(const QString& explicitPath, const QString& programFolder) {
    TStoreFacts facts;
    if (!explicitPath.isEmpty()) {
        const QFileInfo info(explicitPath);
        facts.explicitPath = info.absoluteFilePath();
        facts.explicitIsFolder = info.isDir();
    }
    facts.programFolder = programFolder;
    const QFileInfo beside(TStoreFile(programFolder).Path());
    facts.storeBesideProgram = beside.exists() || beside.isSymLink();
    facts.programFolderWritable = QFileInfo(programFolder).isWritable();
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.home = QDir::homePath();
    return facts;
}

void PrepareStoreFolder(const TStoreChoice& choice) {
    if (choice.reason != TStoreChoice::Reason::kUserData) return;
    const QString folder = choice.file.folder;
    if (QFileInfo::exists(folder) || !QDir().mkpath(folder)) return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
