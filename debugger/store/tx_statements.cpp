#include "tx_statements.h"

#include "sql_quote.h"

namespace stmt {

namespace {

QString Number(int value) { return QString::number(value); }

// Quoted values joined by "," without blanks, as the Data columns are written.
QString QuotedList(const QStringList& values) {
    QStringList quoted;
    quoted.reserve(values.size());
    for (const QString& value : values) {
        quoted << Quote(value);
    }
    return quoted.join(QLatin1Char(','));
}

}  // namespace

QString CountTxRecords(int pageId) {
    return QStringLiteral("SELECT COUNT(*) As RecordNum FROM KXTxRecord WHERE PageID=") +
           Number(pageId);
}

QString SelectTxRecords(int pageId) {
    return QStringLiteral("SELECT * FROM KXTxRecord WHERE PageID=") + Number(pageId);
}

QString DeleteTxRecords(int pageId) {
    return QStringLiteral("DELETE FROM KXTxRecord WHERE PageID=") + Number(pageId);
}

QString DeleteTxRecord(int id) {
    return QStringLiteral("DELETE FROM KXTxRecord WHERE ID=") + Number(id);
}

QString InsertBasicTxRecord(const TTxRecordValues& row) {
    const QStringList data(row.Data.begin(), row.Data.end());
    return QStringLiteral(
               "INSERT INTO KXTxRecord(PageID, Checked, MsgID, DataLen, Format, Type, Remark, "
               "TxInterval, Data0, Data1, Data2, Data3, Data4, Data5, Data6, Data7)VALUES(") +
           Number(kBasicPageId) + QStringLiteral(", ") + Quote(row.Checked) + QStringLiteral(", ") +
           Quote(row.MsgID) + QStringLiteral(", ") + Quote(row.DataLen) + QStringLiteral(", ") +
           Quote(row.Format) + QStringLiteral(", ") + Quote(row.Type) + QStringLiteral(", ") +
           Quote(row.Remark) + QStringLiteral(", ") + Quote(row.TxInterval) + QStringLiteral(", ") +
           QuotedList(data) + QLatin1Char(')');
}

QString InsertPageTxRecord(int pageId, const QString& checked, const QString& msgId,
                           const QString& remark, const QString& txInterval,
                           const QStringList& data) {
    QStringList columns;
    for (qsizetype i = 0; i < data.size(); ++i) {
        columns << QStringLiteral("Data") + QString::number(i);
    }
    // Without data groups both lists end at TxInterval, with no dangling comma.
    const QString dataColumns =
        data.isEmpty() ? QString() : QStringLiteral(", ") + columns.join(QLatin1Char(','));
    const QString dataValues = data.isEmpty() ? QString() : QStringLiteral(", ") + QuotedList(data);
    return QStringLiteral(
               "INSERT INTO KXTxRecord(PageID, Checked, MsgID, DataLen, Format, Type, Remark, "
               "TxInterval") +
           dataColumns + QStringLiteral(") VALUES(") + Number(pageId) + QStringLiteral(", ") +
           Quote(checked) + QStringLiteral(", ") + Quote(msgId) + QStringLiteral(", 8, ") +
           Quote(QStringLiteral("扩展帧")) + QStringLiteral(", ") +
           Quote(QStringLiteral("数据帧")) + QStringLiteral(", ") + Quote(remark) +
           QStringLiteral(", ") + Quote(txInterval) + dataValues + QLatin1Char(')');
}

QString SelectMaxTxRecordId() { return QStringLiteral("SELECT MAX(ID) AS Max_ID FROM KXTxRecord"); }

QString SelectTxPages() { return QStringLiteral("SELECT * FROM KXTxPage"); }

QString InsertTxPage(const QString& pageName, const QString& msgId) {
    return QStringLiteral("INSERT INTO KXTxPage(PageName, MsgID) VALUES(") + Quote(pageName) +
           QStringLiteral(", ") + Quote(msgId) + QLatin1Char(')');
}

QString UpdateTxPage(int id, const QString& pageName, const QString& msgId) {
    return QStringLiteral("UPDATE KXTxPage SET PageName=") + Quote(pageName) +
           QStringLiteral(",MsgID=") + Quote(msgId) + QStringLiteral(" WHERE ID=") + Number(id);
}

QString UpdateTxPageInterval(int id, const QString& interval) {
    return QStringLiteral("UPDATE KXTxPage SET SendInterval=") + Quote(interval) +
           QStringLiteral(" WHERE ID=") + Number(id);
}

QString DeleteTxPage(int id) {
    return QStringLiteral("DELETE FROM KXTxPage WHERE ID=") + Number(id);
}

QString SelectMaxTxPageId() { return QStringLiteral("SELECT MAX(ID) AS Max_ID FROM KXTxPage"); }

QString SelectDataGroups(int pageId) {
    return QStringLiteral("SELECT * FROM KXTxDataGroup WHERE PageID=") + Number(pageId);
}

QString InsertDataGroup(int pageId, const QString& dataGroupName, const QString& dataGroupType,
                        const QString& dataGroupItem) {
    return QStringLiteral(
               "INSERT INTO KXTxDataGroup(PageID, DataGroupName, DataGroupType, DataGroupItem) "
               "VALUES(") +
           Number(pageId) + QLatin1Char(',') + Quote(dataGroupName) + QLatin1Char(',') +
           Quote(dataGroupType) + QLatin1Char(',') + Quote(dataGroupItem) + QLatin1Char(')');
}

QString DeleteDataGroups(int pageId) {
    return QStringLiteral("DELETE FROM KXTxDataGroup WHERE PageID=") + Number(pageId);
}

}  // namespace stmt
