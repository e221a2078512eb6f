#pragma once

#include <QString>
#include <stdexcept>

class QSqlError;

// Raised by the store for every failure: creating or opening the file, a statement the engine
// refuses, a column that cannot be read as asked. The message is meant to be shown to the user.
class TStoreError : public std::runtime_error {
public:
    explicit TStoreError(const QString& message);

    QString Message() const { return message_; }

private:
    QString message_;
};

// The engine's own text for an error (SQLite's message), else Qt's description of it.
QString EngineMessage(const QSqlError& error);
