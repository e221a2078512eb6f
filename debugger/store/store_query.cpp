#include "store_query.h"

#include <QSqlError>
#include <QSqlRecord>
#include <limits>

#include "store.h"
#include "store_error.h"

TStoreQuery::TStoreQuery(const TStore& store) : query_(store.Database()) {
    // Rows are walked once, front to back; SQLite need not keep them.
    query_.setForwardOnly(true);
}

bool TStoreQuery::Eof() const { return !open_ || !query_.isValid(); }

void TStoreQuery::Next() {
    if (Eof()) {
        throw TStoreError(QStringLiteral("No current row: cannot step past the end of the rows."));
    }
    if (!query_.next() && query_.lastError().isValid()) {
        throw TStoreError(EngineMessage(query_.lastError()));
    }
}

int TStoreQuery::ColumnIndex(const QString& column) const {
    if (Eof()) {
        throw TStoreError(QStringLiteral("No current row: cannot read the column %1.").arg(column));
    }
    // QSqlRecord matches names without regard to case.
    const int index = query_.record().indexOf(column);
    if (index < 0) {
        throw TStoreError(QStringLiteral("Column '%1' not found.").arg(column));
    }
    return index;
}

bool TStoreQuery::HasColumn(const QString& column) const {
    return query_.record().indexOf(column) >= 0;
}

QVariant TStoreQuery::Value(const QString& column) const {
    const int index = ColumnIndex(column);
    return query_.isNull(index) ? QVariant() : query_.value(index);
}

QString TStoreQuery::AsString(const QString& column) const {
    const QVariant value = Value(column);
    return value.isNull() ? QString() : value.toString();
}

int TStoreQuery::AsInteger(const QString& column) const {
    const QVariant value = Value(column);
    if (value.isNull()) {
        return 0;
    }
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        const qlonglong number = value.toLongLong();
        if (number >= std::numeric_limits<int>::min() &&
            number <= std::numeric_limits<int>::max()) {
            return static_cast<int>(number);
        }
    } else {
        return StrToInt(value.toString());
    }
    throw TStoreError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
}

int StrToInt(const QString& text) {
    // Base 10 only, so "0x1F" and "1e3" are refused.
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok) throw TStoreError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return number;
}

void TStoreQuery::Run(const QString& statement) {
    CloseQuery(*this);
    statement_ = statement;
    if (!query_.exec(statement_)) {
        throw TStoreError(EngineMessage(query_.lastError()));
    }
}

void OpenQuery(TStoreQuery& query, const QString& statement) {
    query.Run(statement);
    query.open_ = true;
    if (!query.query_.next() && query.query_.lastError().isValid()) {
        const QString message = EngineMessage(query.query_.lastError());
        CloseQuery(query);
        throw TStoreError(message);
    }
}

void ExecQuery(TStoreQuery& query, const QString& statement) {
    query.Run(statement);
    query.query_.finish();
}

void CloseQuery(TStoreQuery& query) {
    // finish() ends the statement, so an open read holds no lock on the file.
    query.query_.finish();
    query.open_ = false;
}
