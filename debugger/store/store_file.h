#pragma once

#include <QString>

// Where a store file is: its folder and its name there.
struct TStoreFile {
    static constexpr const char* kFileName = "data.mdb";

    // A folder alone holds "data.mdb".
    TStoreFile(const QString& folder, const QString& fileName = QString::fromLatin1(kFileName))
        : folder(folder), fileName(fileName) {}
    QString Path() const;

    QString folder;
    QString fileName;
};
