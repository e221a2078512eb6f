#pragma once

#include <QString>
#include <QStringList>
#include <array>

// Statements on the transmit tables: KXTxRecord (rows of every transmit table), KXTxPage
// (structured pages) and KXTxDataGroup (a structured page's typed fields).
namespace stmt {

// KXTxRecord.PageID of the basic transmit table's rows.
inline constexpr int kBasicPageId = -1;

// One row of the basic transmit table, each value as the grid holds it.
struct TTxRecordValues {
    QString Checked;
    QString MsgID;
    QString DataLen;
    QString Format;
    QString Type;
    QString Remark;
    QString TxInterval;
    std::array<QString, 8> Data;
};

// KXTxRecord
QString CountTxRecords(int pageId);
QString SelectTxRecords(int pageId);
QString DeleteTxRecords(int pageId);
QString DeleteTxRecord(int id);
// A row of the basic table (PageID -1).
QString InsertBasicTxRecord(const TTxRecordValues& row);
// A row of a structured page: one Data column per value, Data0 first; length 8, extended data
// frame.
QString InsertPageTxRecord(int pageId, const QString& checked, const QString& msgId,
                           const QString& remark, const QString& txInterval,
                           const QStringList& data);
QString SelectMaxTxRecordId();

// KXTxPage
QString SelectTxPages();
QString InsertTxPage(const QString& pageName, const QString& msgId);
QString UpdateTxPage(int id, const QString& pageName, const QString& msgId);
// The page's "发送间隔" in milliseconds, as typed.
QString UpdateTxPageInterval(int id, const QString& interval);
QString DeleteTxPage(int id);
QString SelectMaxTxPageId();

// KXTxDataGroup
QString SelectDataGroups(int pageId);
QString InsertDataGroup(int pageId, const QString& dataGroupName, const QString& dataGroupType,
                        const QString& dataGroupItem);
QString DeleteDataGroups(int pageId);

}  // namespace stmt
