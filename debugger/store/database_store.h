#pragma once

#include <QString>
#include <vector>

class TStoreQuery;

// KXDatabase, the signal databases (DBC files) the user imported, in the order they load.
namespace stmt {

QString SelectDatabases();
QString SelectMaxDatabaseId();
QString InsertDatabase(const QString& filePath, int loadOrder, const QString& encoding);
QString DeleteDatabase(int id);
QString UpdateDatabaseFile(int id, const QString& filePath, const QString& encoding);
QString UpdateDatabaseOrder(int id, int loadOrder);

}  // namespace stmt

struct TStoredDatabase {
    int Id = 0;
    QString FilePath;
    int LoadOrder = 0;
    QString Encoding;  // empty: told line by line
};

// The stored list in load order; empty when the store lacks the table (a read-only store from
// an older program), so reading it never stops the program from starting. A LoadOrder that is no
// number reads as 0.
std::vector<TStoredDatabase> LoadDatabaseList(TStoreQuery& query);
// Appends the file at the end of the load order; returns the row's ID. Raises TStoreError when
// the store refuses it.
int AddDatabase(TStoreQuery& query, const QString& filePath, const QString& encoding = {});
// Raises TStoreError when the store refuses it.
void RemoveDatabase(TStoreQuery& query, int id);
// The row now stands for another file, in the same place of the load order. Raises TStoreError
// when the store refuses it.
void ReplaceDatabaseFile(TStoreQuery& query, int id, const QString& filePath,
                         const QString& encoding = {});
// Numbers the rows 0, 1, ... in the order given. Raises TStoreError when the store refuses it.
void SaveDatabaseOrder(TStoreQuery& query, const std::vector<int>& ids);
