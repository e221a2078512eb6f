#include "signal_databases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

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
    if (!QFileInfo::exists(entry.FilePath)) {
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
    return true;
}

}  // namespace

TSignalDatabases::TSignalDatabases(TStoreQuery& query) : query_(query) {}

std::vector<const TSignalDatabase*> TSignalDatabases::Load() {
    list_.clear();
    ++generation_;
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
    return failed;
}

TDatabaseImport TSignalDatabases::Import(const QString& path) {
    TDatabaseImport result;
    TSignalDatabase* existing = Same(path);
    TSignalDatabase read;
    read.FilePath = Absolute(path);
    if (existing != nullptr) read.Encoding = existing->Encoding;
    if (!ReadInto(read)) {
        result.Error = read.Error;
        return result;
    }
    result.Issues = read.Issues;
    if (read.Database.messages().empty()) {
        result.Error = QStringLiteral("文件中没有可读的报文");
        return result;
    }
    read.Loaded = true;
    ++generation_;
    if (existing != nullptr) {
        read.StoreId = existing->StoreId;
        read.FilePath = existing->FilePath;
        *existing = std::move(read);
        result.Reloaded = true;
        result.Database = existing;
    } else {
        try {
            read.StoreId = AddDatabase(query_, read.FilePath, read.Encoding);
        } catch (const TStoreError& error) {
            result.StoreError = QString::fromUtf8(error.what());
        }
        list_.push_back(std::make_unique<TSignalDatabase>(std::move(read)));
        result.Database = list_.back().get();
    }
    result.Loaded = true;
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
    ++generation_;
    return true;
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
