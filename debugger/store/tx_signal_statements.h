#pragma once

#include <QString>

// Statements for transmit pages made from a database message: the message a KXTxPage row stands
// for (its Signal* columns; an empty SignalMessage is a page of data groups) and the physical
// values typed for its signals (KXTxSignalValue) and what its signals send instead
// (KXTxSignalGenerator).
namespace stmt {

QString UpdateTxPageSignal(int pageId, const QString& database, const QString& message,
                           bool extended);
QString SelectTxSignalValues(int pageId);
QString DeleteTxSignalValues(int pageId);
QString InsertTxSignalValue(int pageId, const QString& signal, const QString& value);
// The generators of a page's signals (KXTxSignalGenerator): kind and settings text by signal.
QString SelectTxSignalGenerators(int pageId);
QString DeleteTxSignalGenerators(int pageId);
QString InsertTxSignalGenerator(int pageId, const QString& signal, const QString& kind,
                                const QString& params);

}  // namespace stmt
