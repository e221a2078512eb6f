#include "tx_columns.h"

#include "data_types.h"

namespace {

const QString kDelayMask = QStringLiteral("([1-9]\\d*)|0");
const QString kIntegerMask = QStringLiteral("(-?[1-9]\\d*)|0");
const QString kDecimalMask =
    QStringLiteral("(-?[1-9]\\d*)|0|(-?([1-9]\\d*\\.\\d*|0\\.\\d*[1-9]\\d*))");
// One or more hexadecimal digits, nothing else (no blanks).
const QString kIdMask = QStringLiteral("(\\d|[A-F]|[a-f])+");
const QString kLenMask = QStringLiteral("[0-8]");
const QString kByteMask =
    QStringLiteral("(([1-9]|[a-f]|[A-F])(\\d|[a-f]|[A-F]){0,1})|[0-9]|[a-f]|[A-F]");

}  // namespace

std::vector<TTxColumn> BasicColumns() {
    using K = TTxColumnKind;
    std::vector<TTxColumn> columns;
    columns.push_back({"cxGrid1TableView1Column1", QString(), 0, K::Hidden, {}, {}, {}});
    columns.push_back({"cxGrid1TableView1ColumnCheckBox", "选中", 29, K::Check, {}, {}, {}});
    columns.push_back({"cxGrid1TableView1ColumnID", "ID", 93, K::Text, kIdMask, {}, {}});
    columns.push_back({"cxGrid1TableView1ColumnLen", "Len", 36, K::Text, kLenMask, {}, {}});
    for (int k = 0; k < 8; ++k) {
        columns.push_back({QStringLiteral("cxGrid1TableView1ColumnData%1").arg(k),
                           QStringLiteral("DATA%1").arg(k),
                           40,
                           K::Text,
                           kByteMask,
                           {},
                           {}});
    }
    columns.push_back({"cxGrid1TableView1ColumnType",
                       "Format",
                       63,
                       K::List,
                       {},
                       {kStandardFrame, kExtendedFrame},
                       {}});
    columns.push_back(
        {"cxGrid1TableView1ColumnFormat", "Type", 66, K::List, {}, {kDataFrame, kRemoteFrame}, {}});
    columns.push_back({"cxGrid1TableView1ColumnRemark", "备注", 100, K::Text, {}, {}, {}});
    columns.push_back({"cxGrid1TableView1Column2", "延时", 60, K::Text, kDelayMask, {}, {}});
    columns.push_back({"cxGrid1TableView1Column3", "剩余时间", 60, K::Counter, {}, {}, {}});
    return columns;
}

std::vector<TTxColumn> PageColumns(const QList<TDataGroup>& groups) {
    using K = TTxColumnKind;
    std::vector<TTxColumn> columns;
    columns.push_back({"", "数据库(Data)ID", 10, K::Hidden, {}, {}, {}});
    columns.push_back({"", "选中", 40, K::Check, {}, {}, {}});
    columns.push_back({"", "ID(16进制)", 80, K::Text, {}, {}, {}});
    for (const TDataGroup& group : groups) {
        const bool decimal =
            group.TypeName == QLatin1String("float") || group.TypeName == QLatin1String("double");
        columns.push_back(
            {"", group.Name, 60, K::Text, decimal ? kDecimalMask : kIntegerMask, {}, group});
    }
    columns.push_back({"", "备注", 80, K::Text, {}, {}, {}});
    columns.push_back({"", "延时", 80, K::Text, kDelayMask, {}, {}});
    columns.push_back({"", "流逝时间", 80, K::Counter, {}, {}, {}});
    return columns;
}
