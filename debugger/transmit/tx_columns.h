#pragma once

#include <QList>
#include <vector>

#include "tx_packing.h"
#include "tx_table.h"

// The basic table's 17 columns, by index as basic_column names them.
std::vector<TTxColumn> BasicColumns();
// A structured page's columns: "数据库(Data)ID", "选中", "ID(16进制)", one value column per group
// (masked by its type), "备注", "延时" and the hidden counter.
std::vector<TTxColumn> PageColumns(const QList<TDataGroup>& groups);
