#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "codec.h"
#include "database.h"
#include "reader.h"

class TStoreQuery;

// What a file looked like on disk when it was looked at: a file that is gone has no size.
struct TFileStamp {
    QDateTime Modified;
    qint64 Size = -1;
    bool operator==(const TFileStamp&) const = default;
    static TFileStamp Of(const QString& path);
};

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
    TFileStamp Read;       // the file as last read into Database
    TFileStamp Seen;       // the file as last looked at, read or not
    int SignalCount() const;
};

// How a database of the list stands against its file.
enum class TDatabaseState {
    Loaded,
    NotRead,        // never read: the file was gone or could not be read (Error says why)
    FileGone,       // decoding with what was read before the file went
    ChangedOnDisk,  // the file changed and could not be read again (Error says why)
};

// What a look at the files found, one entry a file whose state changed.
struct TDatabaseFileChange {
    const TSignalDatabase* Database = nullptr;
    TDatabaseState State = TDatabaseState::Loaded;  // Loaded: read again, or back and read
};

// What is said of a file's unread lines at most, then how many more there are.
inline constexpr int kReadIssuesShown = 40;
// "第 3 行：reason" a line, kReadIssuesShown at most, then how many more there are.
QString IssueLines(const std::vector<korvex::dbc::ReadIssue>& issues);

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
    // It took the place of this file, which described the same messages.
    QString Replaced;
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
// list changes: Generation() then counts up and Changed is emitted, after the list is whole again.
class TSignalDatabases : public QObject {
    Q_OBJECT

public:
    // query: a query object of the store's, for this list only.
    explicit TSignalDatabases(TStoreQuery& query, QObject* parent = nullptr);
    // Whether an imported file is to take the place of a loaded one that describes the same
    // messages (most of the smaller file's messages, by ID and format, are in both).
    using TAskReplace = std::function<bool(const TSignalDatabase& same)>;

    // Replaces the list with the stored one and reads each file. A file that is gone or cannot
    // be read stays in the list, not loaded, so that it loads again once it is back; returns
    // those. The stored order holds; a file stored twice loads once.
    std::vector<const TSignalDatabase*> Load();
    // Reads the file and adds it at the end of the list and of the store; a file already in the
    // list (by any path to it) is read again in its place.
    // A file new to the list that describes the same messages as a loaded one is offered to
    // askReplace; when it says so, the file takes that one's place in the list and the store.
    TDatabaseImport Import(const QString& path, const TAskReplace& askReplace = {});
    // Takes the file off the list and out of the store; false when it is not in the list.
    // Raises TStoreError when the store refuses, and the list stays as it was.
    bool Remove(const QString& path);
    // Moves the database at index one place up (step -1) or down (+1), in the list and the
    // store; false when it is at that end. Raises TStoreError when the store refuses, and the
    // list stays as it was.
    bool Move(int index, int step);
    // Reads the file at index again in its place; when it cannot be read, what was read before
    // stays.
    TDatabaseImport Reload(int index);
    // Looks at every file: one changed since it was read (or back after it was gone) is read
    // again; returns the files whose state changed since the last look.
    std::vector<TDatabaseFileChange> CheckFiles();
    static TDatabaseState StateOf(const TSignalDatabase& database);
    // The file that took the place of this one in this run (through any number of copies);
    // the path itself when none did.
    QString Successor(const QString& path) const;

    const std::vector<std::unique_ptr<TSignalDatabase>>& List() const { return list_; }
    bool IsEmpty() const { return list_.empty(); }

    struct TMatch {
        const korvex::dbc::Message* Message = nullptr;
        const TSignalDatabase* Database = nullptr;
        explicit operator bool() const { return Message != nullptr; }
    };
    TMatch Find(uint32_t id, bool extended) const;

    uint64_t Generation() const { return generation_; }

signals:
    void Changed();

private:
    TSignalDatabase* Same(const QString& path);
    TSignalDatabase* Resembled(const korvex::dbc::Database& database);
    void Announce();

    TStoreQuery& query_;
    std::vector<std::unique_ptr<TSignalDatabase>> list_;
    std::vector<std::pair<QString, QString>> replaced_;  // a replaced file's identity, its copy
    uint64_t generation_ = 0;
};
