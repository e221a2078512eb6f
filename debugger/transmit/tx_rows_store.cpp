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

}  // namespace

void TTxRowsStore::SizeTable(int pageId, TTxTableModel& table) {
    OpenQuery(query_, stmt::CountTxRecords(pageId));
    const int count = query_.AsInteger(QStringLiteral("RecordNum"));
    CloseQuery(query_);
    table.Clear();
    for (int i = 0; i < count; ++i) table.InsertRow(-1);
}

void TTxRowsStore::LoadDefaultRecords(TTxTableModel& table) {
    using namespace basic_column;
    SizeTable(stmt::kBasicPageId, table);
    OpenQuery(query_, stmt::SelectTxRecords(stmt::kBasicPageId));
    for (int row = 0; row < table.rowCount() && !query_.Eof(); ++row, query_.Next()) {
        table.SetCell(row, kID, query_.AsString(QStringLiteral("ID")));
        table.SetCell(row, kChecked, query_.AsString(QStringLiteral("Checked")));
        table.SetCell(row, kMsgID, query_.AsString(QStringLiteral("MsgID")));
        table.SetCell(row, kLen, query_.AsString(QStringLiteral("DataLen")));
        for (int k = 0; k < 8; ++k) {
            table.SetCell(row, kData0 + k, query_.AsString(QStringLiteral("Data%1").arg(k)));
        }
        table.SetCell(row, kFormat, query_.AsString(QStringLiteral("Format")));
        table.SetCell(row, kType, query_.AsString(QStringLiteral("Type")));
        table.SetCell(row, kRemark, query_.AsString(QStringLiteral("Remark")));
        table.SetCell(row, kDelay, query_.AsString(QStringLiteral("TxInterval")));
        table.RemainingTicks(row) = 0;
    }
    CloseQuery(query_);
}

void TTxRowsStore::LoadTxPageRecords(int pageId, TTxTableModel& table) {
    const int n = PageGroupCount(table.columnCount());
    SizeTable(pageId, table);
    OpenQuery(query_, stmt::SelectTxRecords(pageId));
    for (int row = 0; row < table.rowCount() && !query_.Eof(); ++row, query_.Next()) {
        table.SetCell(row, 0, query_.AsString(QStringLiteral("ID")));
        table.SetCell(row, 1, query_.AsString(QStringLiteral("Checked")));
        table.SetCell(row, 2, query_.AsString(QStringLiteral("MsgID")));
        table.SetCell(row, n + 3, query_.AsString(QStringLiteral("Remark")));
        table.SetCell(row, n + 4, query_.AsString(QStringLiteral("TxInterval")));
        table.RemainingTicks(row) = 0;
        for (int k = 0; k < n; ++k) {
            const QVariant value = query_.Value(QStringLiteral("Data%1").arg(k));
            table.SetCell(row, 3 + k, value.isNull() ? QString() : value.toString());
        }
    }
    CloseQuery(query_);
}

void TTxRowsStore::RewriteTxRecords(TTxTableModel& table) {
    const bool basic = table.PageId == stmt::kBasicPageId;
    const int n = PageGroupCount(table.columnCount());
    std::vector<QString> ids;
    store_.RunInTransaction([&] {
        ExecQuery(query_, stmt::DeleteTxRecords(table.PageId));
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
                ExecQuery(query_, stmt::InsertBasicTxRecord(values));
            } else {
                QStringList data;
                for (int k = 0; k < n; ++k) data << CellText(table, row, 3 + k);
                ExecQuery(query_, stmt::InsertPageTxRecord(table.PageId, CheckedText(table, row),
                                                           CellText(table, row, 2),
                                                           CellText(table, row, n + 3),
                                                           CellText(table, row, n + 4), data));
            }
            OpenQuery(query_, stmt::SelectMaxTxRecordId());
            ids.push_back(query_.AsString(QStringLiteral("Max_ID")));
            CloseQuery(query_);
        }
    });
    // Only a committed rewrite hands out the new IDs.
    for (int row = 0; row < static_cast<int>(ids.size()); ++row) {
        table.SetCell(row, 0, ids[static_cast<size_t>(row)]);
        if (!basic) table.RemainingTicks(row) = 0;
    }
}

void TTxRowsStore::DeleteTxRecord(TTxTableModel& table, int row) {
    const QString id = table.Cell(row, 0);
    if (!id.isEmpty()) ExecQuery(query_, stmt::DeleteTxRecord(StrToInt(id)));
    table.RemainingTicks(row) = 0;
}
