#pragma once

#include <QString>

#include "store.h"

// What decides where the debugger keeps its store; StoreFacts gathers it for this run.
struct TStoreFacts {
    QString explicitPath;  // --store, made absolute; empty when not given
    bool explicitIsFolder = false;
    QString programFolder;  // the executable's folder
    bool storeBesideProgram = false;
    bool programFolderWritable = false;
    QString xdgDataHome;  // as set, empty when unset
    QString home;
};

struct TStoreChoice {
    enum class Reason { kExplicit, kBesideProgram, kUserData };
    TStoreFile file;
    Reason reason;
};

// --store when given (a folder there holds "data.mdb"); else a store beside the program when one
// is there, or when the program's folder is writable and is no bin folder (a program run from
// its build folder); else "korvex" in the user's data folder ($XDG_DATA_HOME, or
// ~/.local/share when it is unset, empty or not absolute).
TStoreChoice ChooseStoreFile(const TStoreFacts& facts);

TStoreFacts StoreFacts(const QString& explicitPath, const QString& programFolder);

// Makes the user's data folder for the chosen store when it is missing, private to the user.
// A folder that cannot be made shows in the store's own error when the file is written.
void PrepareStoreFolder(const TStoreChoice& choice);
