#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>

class TStore;

// A query object on a store's connection: holds one statement and, after OpenQuery, one result
// set positioned on a row. Each window that uses the store has its own; a nested walk uses one
// per level. Must not outlive its store.
//
// Columns are found by name without regard to case. Reading raises TStoreError when no row is
// current, when the column does not exist, or (AsInteger) when the value is no decimal integer.
class TStoreQuery {
public:
    explicit TStoreQuery(const TStore& store);

    // True when no row is current: the result set is empty or walked to its end, or not open.
    bool Eof() const;
    void Next();

    // NULL reads as 0.
    int AsInteger(const QString& column) const;
    // NULL reads as empty text.
    QString AsString(const QString& column) const;
    // A null QVariant for NULL, otherwise the value as stored.
    QVariant Value(const QString& column) const;
    // Whether the result set has the column (a store that could not be upgraded may lack one).
    bool HasColumn(const QString& column) const;

    const QString& Statement() const { return statement_; }

private:
    friend void OpenQuery(TStoreQuery& query, const QString& statement);
    friend void ExecQuery(TStoreQuery& query, const QString& statement);
    friend void CloseQuery(TStoreQuery& query);

    void Run(const QString& statement);
    int ColumnIndex(const QString& column) const;

    QSqlQuery query_;
    QString statement_;
    bool open_ = false;
};

// Replaces the query's statement, runs it and positions on the first result row.
void OpenQuery(TStoreQuery& query, const QString& statement);
// Replaces the query's statement and runs one that returns no rows (INSERT, UPDATE, DELETE).
void ExecQuery(TStoreQuery& query, const QString& statement);
// Closes the result set; its rows can no longer be read.
void CloseQuery(TStoreQuery& query);

// Decimal text as stored values and typed numbers are read; TStoreError for anything else.
int StrToInt(const QString& text);
