/*
 * Keeps the imported signal databases in KXDatabase. The stmt functions build the SQL text and the
 * free functions run it through a TStoreQuery. LoadDatabaseList reads the rows into entries sorted
 * by numeric load order. AddDatabase derives the next order from that list, inserts the row and
 * reads back the largest ID as the new row's ID. LoadOrder is written quoted, while IDs in WHERE
 * clauses are written bare.
 */
#include "database_store.h"

#include <algorithm>

#include "sql_quote.h"
#include "store_error.h"
#include "store_query.h"

namespace stmt {

QString SelectDatabases() { return QStringLiteral("SELECT * FROM KXDatabase"); }

QString SelectMaxDatabaseId() { return QStringLiteral("SELECT MAX(ID) AS Max_ID FROM KXDatabase"); }

QString InsertDatabase(const QString& filePath, int loadOrder, const QString& encoding) {
    return QStringLiteral("INSERT INTO KXDatabase (FilePath, LoadOrder, Encoding) VALUES (") +
           Quote(filePath) + QStringLiteral(", ") + Quote(QString::number(loadOrder)) +
           QStringLiteral(", ") + Quote(encoding) + QLatin1Char(')');
}

QString DeleteDatabase(int id) {
    return QStringLiteral("DELETE FROM KXDatabase WHERE ID=") + QString::number(id);
}

QString UpdateDatabaseFile(int id, const QString& filePath, const QString& encoding) {
    return QStringLiteral("UPDATE KXDatabase SET FilePath=") + Quote(filePath) +
           QStringLiteral(", Encoding=") + Quote(encoding) + QStringLiteral(" WHERE ID=") +
           QString::number(id);
}

QString UpdateDatabaseOrder(int id, int loadOrder) {
    return QStringLiteral("UPDATE KXDatabase SET LoadOrder=") + Quote(QString::number(loadOrder)) +
           QStringLiteral(" WHERE ID=") + QString::number(id);
}

}  // namespace stmt

namespace {

// Stored numbers are text; one that is not a number counts as 0 rather than failing the start.
int NumberOr0(const TStoreQuery& query, const QString& column) {
    bool ok = false;
    // Example: " 3 " reads 3 after trimming; "x" or an empty value reads 0.
    const int value = query.AsString(column).trimmed().toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

std::vector<TStoredDatabase> LoadDatabaseList(TStoreQuery& query) {
    std::vector<TStoredDatabase> list;
    try {
        // Any TStoreError while opening or reading the query empties the list. The query is closed
        // in either case.
        OpenQuery(query, stmt::SelectDatabases());
        for (; !query.Eof(); query.Next()) {
            TStoredDatabase entry;
            entry.Id = query.AsInteger(QStringLiteral("ID"));
            entry.FilePath = query.AsString(QStringLiteral("FilePath"));
            entry.LoadOrder = NumberOr0(query, QStringLiteral("LoadOrder"));
            entry.Encoding = query.AsString(QStringLiteral("Encoding"));
            // Rows with an empty path are dropped.
            if (!entry.FilePath.isEmpty()) list.push_back(entry);
        }
    } catch (const TStoreError&) {
        list.clear();
    }
    CloseQuery(query);
    // Sorted here: the order is stored as text, which the engine would sort as text.
    std::stable_sort(
        list.begin(), list.end(), [](const TStoredDatabase& a, const TStoredDatabase& b) {
            return a.LoadOrder != b.LoadOrder ? a.LoadOrder < b.LoadOrder : a.Id < b.Id;
        });
    return list;
}

int AddDatabase(TStoreQuery& query, const QString& filePath, const QString& encoding) {
    int order = 0;
    // The next order is one past the highest, so orders 0, 1, 5 give 6, and an empty list gives 0.
    // Since LoadDatabaseList swallows read errors, an unreadable table also gives 0.
    for (const TStoredDatabase& entry : LoadDatabaseList(query)) {
        order = std::max(order, entry.LoadOrder + 1);
    }
    ExecQuery(query, stmt::InsertDatabase(filePath, order, encoding));
    // The new row's ID is read back as the largest ID in the table.
    OpenQuery(query, stmt::SelectMaxDatabaseId());
    const int id = query.AsInteger(QStringLiteral("Max_ID"));
    CloseQuery(query);
    return id;
}

void RemoveDatabase(TStoreQuery& query, int id) { ExecQuery(query, stmt::DeleteDatabase(id)); }

void ReplaceDatabaseFile(TStoreQuery& query, int id, const QString& filePath,
                         const QString& encoding) {
    ExecQuery(query, stmt::UpdateDatabaseFile(id, filePath, encoding));
}

void SaveDatabaseOrder(TStoreQuery& query, const std::vector<int>& ids) {
    for (size_t order = 0; order < ids.size(); ++order) {
        // ids[0] gets order 0, ids[1] gets 1, and so on. Rows not named keep their old order. A
        // failing statement throws after the earlier rows have already been renumbered.
        ExecQuery(query, stmt::UpdateDatabaseOrder(ids[order], static_cast<int>(order)));
    }
}
