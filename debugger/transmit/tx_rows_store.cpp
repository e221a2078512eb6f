#include "tx_rows_store.h"

#include <vector>

#include "store.h"
#include "store_query.h"
#include "tx_statements.h"
#include "tx_table.h"

namespace {

QString CellText(const TTxTableModel& table, int row, int column) {
    return table.Cell(row, column);
}

QString CheckedText(const TTxTableModel& table, int row) {
    const QString checked = table.Cell(row, basic_column::kChecked);
    return checked.isEmpty() ? QStringLiteral("0") : checked;
}

void SizeTable(TStoreQuery& query, int pageId, TTxTableModel& table) {
    OpenQuery(query, stmt::CountTxRecords(pageId));
    const int count = query.AsInteger(QStringLiteral("RecordNum"));
    CloseQuery(query);
    table.Clear();
    for (int i = 0; i < count; ++i) table.InsertRow(-1);
}

}  // namespace

void LoadDefaultRecords(TStoreQuery& query, TTxTableModel& table) {
    using namespace basic_column;
    SizeTable(query, stmt::kBasicPageId, table);
    OpenQuery(query, stmt::SelectTxRecords(stmt::kBasicPageId));
    for (int row = 0; row < table.rowCount() && !query.Eof(); ++row, query.Next()) {
        table.SetCell(row, kID, query.AsString(QStringLiteral("ID")));
        table.SetCell(row, kChecked, query.AsString(QStringLiteral("Checked")));
        table.SetCell(row, kMsgID, query.AsString(QStringLiteral("MsgID")));
        table.SetCell(row, kLen, query.AsString(QStringLiteral("DataLen")));
        for (int k = 0; k < 8; ++k) {
            table.SetCell(row, kData0 + k, query.AsString(QStringLiteral("Data%1").arg(k)));
        }
        table.SetCell(row, kFormat, query.AsString(QStringLiteral("Format")));
        table.SetCell(row, kType, query.AsString(QStringLiteral("Type")));
        table.SetCell(row, kRemark, query.AsString(QStringLiteral("Remark")));
        table.SetCell(row, kDelay, query.AsString(QStringLiteral("TxInterval")));
        table.RemainingTicks(row) = 0;
    }
    CloseQuery(query);
}

void LoadTxPageRecords(TStoreQuery& query, int pageId, TTxTableModel& table) {
    const int n = PageGroupCount(table.columnCount());
    SizeTable(query, pageId, table);
    OpenQuery(query, stmt::SelectTxRecords(pageId));
    for (int row = 0; row < table.rowCount() && !query.Eof(); ++row, query.Next()) {
        table.SetCell(row, 0, query.AsString(QStringLiteral("ID")));
        table.SetCell(row, 1, query.AsString(QStringLiteral("Checked")));
        table.SetCell(row, 2, query.AsString(QStringLiteral("MsgID")));
        table.SetCell(row, n + 3, query.AsString(QStringLiteral("Remark")));
        table.SetCell(row, n + 4, query.AsString(QStringLiteral("TxInterval")));
        table.RemainingTicks(row) = 0;
        for (int k = 0; k < n; ++k) {
            const QVariant value = query.Value(QStringLiteral("Data%1").arg(k));
            table.SetCell(row, 3 + k, value.isNull() ? QString() : value.toString());
        }
    }
    CloseQuery(query);
}

void RewriteTxRecords(TStore& store, TStoreQuery& query, TTxTableModel& table) {
    const bool basic = table.PageId == stmt::kBasicPageId;
    const int n = PageGroupCount(table.columnCount());
    std::vector<QString> ids;
    store.RunInTransaction([&] {
        ExecQuery(query, stmt::DeleteTxRecords(table.PageId));
        for (int row = 0; row < table.rowCount(); ++row) {
            if (basic) {
                using namespace basic_column;
                stmt::TTxRecordValues values;
                values.Checked = CheckedText(table, row);
                values.MsgID = CellText(table, row, kMsgID);
                values.DataLen = CellText(table, row, kLen);
                values.Format = CellText(table, row, kFormat);
                values.Type = CellText(table, row, kType);
                values.Remark = CellText(table, row, kRemark);
                values.TxInterval = CellText(table, row, kDelay);
                for (int k = 0; k < 8; ++k) values.Data[k] = CellText(table, row, kData0 + k);
                ExecQuery(query, stmt::InsertBasicTxRecord(values));
            } else {
                QStringList data;
                for (int k = 0; k < n; ++k) data << CellText(table, row, 3 + k);
                ExecQuery(query, stmt::InsertPageTxRecord(table.PageId, CheckedText(table, row),
                                                          CellText(table, row, 2),
                                                          CellText(table, row, n + 3),
                                                          CellText(table, row, n + 4), data));
            }
            OpenQuery(query, stmt::SelectMaxTxRecordId());
            ids.push_back(query.AsString(QStringLiteral("Max_ID")));
            CloseQuery(query);
        }
    });
    // Only a committed rewrite hands out the new IDs.
    for (int row = 0; row < static_cast<int>(ids.size()); ++row) {
        table.SetCell(row, 0, ids[static_cast<size_t>(row)]);
        if (!basic) table.RemainingTicks(row) = 0;
    }
}

void DeleteTxRecord(TStoreQuery& query, TTxTableModel& table, int row) {
    const QString id = table.Cell(row, 0);
    if (!id.isEmpty()) ExecQuery(query, stmt::DeleteTxRecord(StrToInt(id)));
    table.RemainingTicks(row) = 0;
}
