#include "tx_signal_statements.h"

#include "sql_quote.h"

namespace stmt {

QString UpdateTxPageSignal(int pageId, const QString& database, const QString& message,
                           bool extended) {
    return QStringLiteral("UPDATE KXTxPage SET SignalDatabase=") + Quote(database) +
           QStringLiteral(",SignalMessage=") + Quote(message) + QStringLiteral(",SignalExtended=") +
           Quote(extended ? QStringLiteral("1") : QStringLiteral("0")) +
           QStringLiteral(" WHERE ID=") + QString::number(pageId);
}

QString SelectTxSignalValues(int pageId) {
    return QStringLiteral("SELECT * FROM KXTxSignalValue WHERE PageID=") + QString::number(pageId) +
           QStringLiteral(" ORDER BY ID");
}

QString DeleteTxSignalValues(int pageId) {
    return QStringLiteral("DELETE FROM KXTxSignalValue WHERE PageID=") + QString::number(pageId);
}

QString InsertTxSignalValue(int pageId, const QString& signal, const QString& value) {
    return QStringLiteral("INSERT INTO KXTxSignalValue (PageID, SignalName, PhysValue) VALUES (") +
           QString::number(pageId) + QStringLiteral(", ") + Quote(signal) + QStringLiteral(", ") +
           Quote(value) + QLatin1Char(')');
}

QString SelectTxSignalGenerators(int pageId) {
    return QStringLiteral("SELECT * FROM KXTxSignalGenerator WHERE PageID=") +
           QString::number(pageId) + QStringLiteral(" ORDER BY ID");
}

QString DeleteTxSignalGenerators(int pageId) {
    return QStringLiteral("DELETE FROM KXTxSignalGenerator WHERE PageID=") +
           QString::number(pageId);
}

QString InsertTxSignalGenerator(int pageId, const QString& signal, const QString& kind,
                                const QString& params) {
    return QStringLiteral(
               "INSERT INTO KXTxSignalGenerator (PageID, SignalName, Kind, Params) VALUES (") +
           QString::number(pageId) + QStringLiteral(", ") + Quote(signal) + QStringLiteral(", ") +
           Quote(kind) + QStringLiteral(", ") + Quote(params) + QLatin1Char(')');
}

}  // namespace stmt
