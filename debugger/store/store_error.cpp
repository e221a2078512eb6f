#include "store_error.h"

#include <QSqlError>

TStoreError::TStoreError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

QString EngineMessage(const QSqlError& error) {
    const QString engine = error.databaseText();
    // When Qt refuses a statement itself (more than one statement in a text), SQLite has nothing
    // to report and its text reads "not an error"; Qt's own text says what went wrong.
    if (engine.isEmpty() || engine == QLatin1String("not an error")) {
        return error.driverText().isEmpty() ? error.text() : error.driverText();
    }
    return engine;
}
