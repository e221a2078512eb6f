#pragma once

#include "store_query.h"

class TStore;
class TTxTableModel;

// The basic table's columns, by index.
namespace basic_column {
inline constexpr int kID = 0;
inline constexpr int kChecked = 1;
inline constexpr int kMsgID = 2;
inline constexpr int kLen = 3;
inline constexpr int kData0 = 4;
inline constexpr int kFormat = 12;
inline constexpr int kType = 13;
inline constexpr int kRemark = 14;
inline constexpr int kDelay = 15;
inline constexpr int kCount = 17;
}  // namespace basic_column

// Columns of a structured table with n data groups: ID, 选中, ID(16进制), n values, 备注, 延时,
// counter.
inline constexpr int kPageFixedColumns = 6;
inline int PageGroupCount(int columnCount) { return columnCount - kPageFixedColumns; }

// The rows of every transmit table in the store (KXTxRecord), through a query object of its own
// on the store's connection. Every failure raises TStoreError.
class TTxRowsStore {
public:
    explicit TTxRowsStore(TStore& store) : store_(store), query_(store) {}

    // Fills the basic table (PageID -1) from the store, in the store's order.
    void LoadDefaultRecords(TTxTableModel& table);
    // Fills a structured table whose columns are already built.
    void LoadTxPageRecords(int pageId, TTxTableModel& table);

    // Rewrites every row of the table's page (table.PageId; -1 for the basic table) in table
    // order, in one transaction, and gives each row its new ID. A structured row's counter
    // restarts at 0.
    void RewriteTxRecords(TTxTableModel& table);
    // Deletes the row's stored record (by its current ID; nothing when it has none) and frees its
    // counter. The caller removes the row from the table.
    void DeleteTxRecord(TTxTableModel& table, int row);

private:
    // Sizes the table to the page's stored row count.
    void SizeTable(int pageId, TTxTableModel& table);

    TStore& store_;
    TStoreQuery query_;
};
