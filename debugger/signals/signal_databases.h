#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "dbc_qt.h"

class TStoreQuery;

// One signal database (DBC file) of the list.
struct TSignalDatabase {
    int StoreId = 0;   // its KXDatabase row; 0 when the store would not keep it
    QString FilePath;  // absolute, as chosen
    QString Encoding;  // the code page asked for; empty: told line by line
    bool Loaded = false;
    QString Error;  // why it did not load (the file is gone or cannot be read)
    korvex::dbc::Database Database;
    std::vector<korvex::dbc::ReadIssue> Issues;  // the lines that could not be read
    QString ReadEncoding;  // what texts that are not UTF-8 were read as; empty when none
};

// A message of an imported file that a database loaded before it describes already: that one's
// signals hold for its frames.
struct TShadowedMessage {
    const korvex::dbc::Message* Message = nullptr;
    const TSignalDatabase* By = nullptr;
};

// What an import did.
struct TDatabaseImport {
    // The file is in the list and loaded; false when it could not be read or held no message,
    // and then the list is as it was.
    bool Loaded = false;
    // It was in the list already and was read again in its place.
    bool Reloaded = false;
    QString Error;  // why it was not loaded
    // Loaded, but the store refused it: it is gone at the next start.
    QString StoreError;
    std::vector<korvex::dbc::ReadIssue> Issues;
    const TSignalDatabase* Database = nullptr;
    std::vector<TShadowedMessage> Shadowed;
};

// The signal databases the user imported, in load order, and the lookup of a frame's message in
// them. The list is kept in the store and read again at every start. A message is matched by ID
// and format (an extended ID never matches a standard one); where two databases describe the
// same one, the one loaded first holds.
//
// User-interface thread only. Pointers into the list (databases, messages) stay valid until the
// list changes: Generation() then counts up.
class TSignalDatabases {
public:
    // query: a query object of the store's, for this list only.
    explicit TSignalDatabases(TStoreQuery& query);

    // Replaces the list with the stored one and reads each file. A file that is gone or cannot
    // be read stays in the list, not loaded, so that it loads again once it is back; returns
    // those. The stored order holds; a file stored twice loads once.
    std::vector<const TSignalDatabase*> Load();
    // Reads the file and adds it at the end of the list and of the store; a file already in the
    // list (by any path to it) is read again in its place.
    TDatabaseImport Import(const QString& path);
    // Takes the file off the list and out of the store; false when it is not in the list.
    // Raises TStoreError when the store refuses, and the list stays as it was.
    bool Remove(const QString& path);

    const std::vector<std::unique_ptr<TSignalDatabase>>& List() const { return list_; }
    bool IsEmpty() const { return list_.empty(); }

    struct TMatch {
        const korvex::dbc::Message* Message = nullptr;
        const TSignalDatabase* Database = nullptr;
        explicit operator bool() const { return Message != nullptr; }
    };
    TMatch Find(uint32_t id, bool extended) const;

    uint64_t Generation() const { return generation_; }

private:
    TSignalDatabase* Same(const QString& path);

    TStoreQuery& query_;
    std::vector<std::unique_ptr<TSignalDatabase>> list_;
    uint64_t generation_ = 0;
};
