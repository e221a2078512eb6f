#pragma once

#include <QString>

// Statements for transmit pages made from a database message: the message a KXTxPage row stands
// for (its Signal* columns; an empty SignalMessage is a page of data groups) and the physical
// values typed for its signals (KXTxSignalValue).
namespace stmt {

QString UpdateTxPageSignal(int pageId, const QString& database, const QString& message,
                           bool extended);
QString SelectTxSignalValues(int pageId);
QString DeleteTxSignalValues(int pageId);
QString InsertTxSignalValue(int pageId, const QString& signal, const QString& value);

}  // namespace stmt
