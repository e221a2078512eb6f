#include "signal_databases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <set>

#include "database_store.h"
#include "store_error.h"

namespace dbc = korvex::dbc;

namespace {

QString Absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Two paths name the same file when they lead to it through links or "..": the real path of a
// file that exists, the cleaned absolute path of one that is gone.
QString Identity(const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? Absolute(path) : real;
}

// Reads the file into the entry; false, with the reason in Error, when it cannot be read.
bool ReadInto(TSignalDatabase& entry) {
    // Taken before reading: a change while it is read is seen at the next look.
    const TFileStamp stamp = TFileStamp::Of(entry.FilePath);
    entry.Seen = stamp;
    if (stamp.Size < 0) {
        entry.Error = QStringLiteral("文件不存在");
        return false;
    }
    dbc::ReadOptions options;
    options.encoding = entry.Encoding.toStdString();
    std::string error;
    std::optional<dbc::ReadResult> read =
        dbc::ReadDbcFile(QFile::encodeName(entry.FilePath).toStdString(), options, &error);
    if (!read) {
        entry.Error = QString::fromLocal8Bit(error);
        return false;
    }
    entry.Database = std::move(read->database);
    entry.Issues = std::move(read->issues);
    entry.ReadEncoding = QString::fromStdString(read->encoding);
    entry.Error.clear();
    entry.Read = stamp;
    return true;
}

// A read that gives no message is no database: the user chose the wrong file.
bool ReadMessages(TSignalDatabase& entry) {
    if (!ReadInto(entry)) return false;
    if (!entry.Database.messages().empty()) return true;
    entry.Error = QStringLiteral("文件中没有可读的报文");
    return false;
}

std::set<uint64_t> MessageKeys(const dbc::Database& database) {
    std::set<uint64_t> keys;
    for (const dbc::Message& message : database.messages())
        keys.insert(uint64_t{message.id} | (message.extended ? uint64_t{1} << 32 : 0));
    return keys;
}

// Takes what was read into the list's entry, which keeps its place, row and file.
void TakeRead(TSignalDatabase& entry, TSignalDatabase&& read) {
    read.StoreId = entry.StoreId;
    read.FilePath = entry.FilePath;
    read.Loaded = true;
    entry = std::move(read);
}

}  // namespace

QString IssueLines(const std::vector<korvex::dbc::ReadIssue>& issues) {
    QStringList lines;
    for (const korvex::dbc::ReadIssue& issue : issues) {
        if (lines.size() == kReadIssuesShown) break;
        const QString reason = QString::fromStdString(issue.reason);
        lines << (issue.line > 0 ? QStringLiteral("第 %1 行：%2").arg(issue.line).arg(reason)
                                 : QStringLiteral("文件：%1").arg(reason));
    }
    const qsizetype more = static_cast<qsizetype>(issues.size()) - lines.size();
    if (more > 0) lines << QStringLiteral("……另有 %1 行未能读取").arg(more);
    return lines.join(QLatin1Char('\n'));
}

TFileStamp TFileStamp::Of(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {};
    return {info.lastModified(), info.size()};
}

int TSignalDatabase::SignalCount() const {
    int count = 0;
    for (const dbc::Message& message : Database.messages())
        count += static_cast<int>(message.signalList.size());
    return count;
}

TSignalDatabases::TSignalDatabases(TStoreQuery& query, QObject* parent)
    : QObject(parent), query_(query) {}

void TSignalDatabases::Announce() {
    ++generation_;
    emit Changed();
}

std::vector<const TSignalDatabase*> TSignalDatabases::Load() {
    list_.clear();
    std::vector<const TSignalDatabase*> failed;
    for (const TStoredDatabase& stored : LoadDatabaseList(query_)) {
        if (Same(stored.FilePath) != nullptr) continue;
        auto entry = std::make_unique<TSignalDatabase>();
        entry->StoreId = stored.Id;
        entry->FilePath = Absolute(stored.FilePath);
        entry->Encoding = stored.Encoding;
        entry->Loaded = ReadInto(*entry);
        if (!entry->Loaded) failed.push_back(entry.get());
        list_.push_back(std::move(entry));
    }
    Announce();
    return failed;
}

TDatabaseImport TSignalDatabases::Import(const QString& path, const TAskReplace& askReplace) {
    TDatabaseImport result;
    TSignalDatabase* existing = Same(path);
    TSignalDatabase read;
    read.FilePath = Absolute(path);
    if (existing != nullptr) read.Encoding = existing->Encoding;
    const bool ok = ReadMessages(read);
    result.Issues = read.Issues;
    if (!ok) {
        result.Error = read.Error;
        return result;
    }
    if (existing == nullptr && askReplace) {
        TSignalDatabase* same = Resembled(read.Database);
        if (same != nullptr && askReplace(*same)) {
            // The store first: a refusal leaves the list as it was.
            if (same->StoreId > 0) ReplaceDatabaseFile(query_, same->StoreId, read.FilePath);
            result.Replaced = same->FilePath;
            replaced_.emplace_back(Identity(same->FilePath), read.FilePath);
            same->FilePath = read.FilePath;
            existing = same;
        }
    }
    if (existing != nullptr) {
        TakeRead(*existing, std::move(read));
        result.Reloaded = result.Replaced.isEmpty();
        result.Database = existing;
    } else {
        try {
            read.StoreId = AddDatabase(query_, read.FilePath, read.Encoding);
        } catch (const TStoreError& error) {
            result.StoreError = QString::fromUtf8(error.what());
        }
        read.Loaded = true;
        list_.push_back(std::make_unique<TSignalDatabase>(std::move(read)));
        result.Database = list_.back().get();
    }
    result.Loaded = true;
    Announce();
    for (const dbc::Message& message : result.Database->Database.messages()) {
        const TMatch match = Find(message.id, message.extended);
        if (match.Database != result.Database)
            result.Shadowed.push_back({&message, match.Database});
    }
    return result;
}

bool TSignalDatabases::Remove(const QString& path) {
    TSignalDatabase* entry = Same(path);
    if (entry == nullptr) return false;
    if (entry->StoreId > 0) RemoveDatabase(query_, entry->StoreId);
    std::erase_if(list_, [entry](const auto& e) { return e.get() == entry; });
    Announce();
    return true;
}

bool TSignalDatabases::Move(int index, int step) {
    const int to = index + step;
    const int count = static_cast<int>(list_.size());
    if (step == 0 || index < 0 || index >= count || to < 0 || to >= count) return false;
    const auto swap = [&] {
        std::swap(list_[static_cast<size_t>(index)], list_[static_cast<size_t>(to)]);
    };
    swap();
    std::vector<int> ids;
    for (const auto& entry : list_) {
        if (entry->StoreId > 0) ids.push_back(entry->StoreId);
    }
    try {
        SaveDatabaseOrder(query_, ids);
    } catch (const TStoreError&) {
        swap();
        throw;
    }
    Announce();
    return true;
}

TDatabaseImport TSignalDatabases::Reload(int index) {
    TDatabaseImport result;
    if (index < 0 || index >= static_cast<int>(list_.size())) return result;
    TSignalDatabase& entry = *list_[static_cast<size_t>(index)];
    TSignalDatabase read;
    read.FilePath = entry.FilePath;
    read.Encoding = entry.Encoding;
    const bool ok = ReadMessages(read);
    result.Issues = read.Issues;
    result.Database = &entry;
    if (!ok) {
        result.Error = entry.Error = read.Error;
        entry.Seen = read.Seen;
        // The state shown has changed, though what decodes has not.
        emit Changed();
        return result;
    }
    TakeRead(entry, std::move(read));
    result.Loaded = result.Reloaded = true;
    Announce();
    return result;
}

std::vector<TDatabaseFileChange> TSignalDatabases::CheckFiles() {
    std::vector<TDatabaseFileChange> changes;
    bool reread = false;
    for (const auto& entry : list_) {
        const TFileStamp now = TFileStamp::Of(entry->FilePath);
        if (now == entry->Seen) continue;
        if (now.Size < 0) {
            entry->Seen = now;
            changes.push_back({entry.get(), StateOf(*entry)});
            continue;
        }
        TSignalDatabase read;
        read.FilePath = entry->FilePath;
        read.Encoding = entry->Encoding;
        if (ReadMessages(read)) {
            TakeRead(*entry, std::move(read));
            reread = true;
        } else {
            entry->Error = read.Error;
            entry->Seen = read.Seen;
        }
        changes.push_back({entry.get(), StateOf(*entry)});
    }
    if (reread) {
        Announce();
    } else if (!changes.empty()) {
        emit Changed();
    }
    return changes;
}

TDatabaseState TSignalDatabases::StateOf(const TSignalDatabase& database) {
    if (!database.Loaded) return TDatabaseState::NotRead;
    const TFileStamp now = TFileStamp::Of(database.FilePath);
    if (now.Size < 0) return TDatabaseState::FileGone;
    return now == database.Read ? TDatabaseState::Loaded : TDatabaseState::ChangedOnDisk;
}

QString TSignalDatabases::Successor(const QString& path) const {
    QString current = path;
    // Each copy is newer than the one it replaced: one pass in order follows the chain.
    for (const auto& [identity, copy] : replaced_) {
        if (Identity(current) == identity) current = copy;
    }
    return current;
}

TSignalDatabases::TMatch TSignalDatabases::Find(uint32_t id, bool extended) const {
    for (const auto& entry : list_) {
        if (!entry->Loaded) continue;
        if (const dbc::Message* message = entry->Database.Find(id, extended)) {
            return {message, entry.get()};
        }
    }
    return {};
}

TSignalDatabase* TSignalDatabases::Same(const QString& path) {
    const QString identity = Identity(path);
    for (const auto& entry : list_) {
        if (Identity(entry->FilePath) == identity) return entry.get();
    }
    return nullptr;
}

TSignalDatabase* TSignalDatabases::Resembled(const dbc::Database& database) {
    const std::set<uint64_t> keys = MessageKeys(database);
    TSignalDatabase* best = nullptr;
    size_t bestShared = 0;
    for (const auto& entry : list_) {
        if (!entry->Loaded) continue;
        const std::set<uint64_t> theirs = MessageKeys(entry->Database);
        const size_t shared = static_cast<size_t>(std::count_if(
            keys.begin(), keys.end(), [&](uint64_t key) { return theirs.contains(key); }));
        if (2 * shared > std::min(keys.size(), theirs.size()) && shared > bestShared) {
            best = entry.get();
            bestShared = shared;
        }
    }
    return best;
}
