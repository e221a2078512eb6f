#include "tx_packing.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "data_types.h"

int32_t HexCellToInt(const QString& cell) {
    if (cell.isEmpty()) return 0;
    bool ok = false;
    const uint value = cell.toUInt(&ok, 16);
    // toUInt would take a "0x" of its own; the cell is meant to hold the digits alone.
    if (!ok || cell.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) return 0;
    return static_cast<int32_t>(value);
}

namespace {

// The value's bits, least significant byte first in the type's width; nullopt on a conversion
// error.
std::optional<uint64_t> ValueBits(const QString& cell, const TDataType& type) {
    if (cell.isEmpty()) return uint64_t{0};
    bool ok = false;
    if (type.Kind == TValueKind::Float) {
        const double value = cell.toDouble(&ok);
        if (!ok) return std::nullopt;
        if (type.Width == 4) return std::bit_cast<uint32_t>(static_cast<float>(value));
        return std::bit_cast<uint64_t>(value);
    }
    uint64_t bits = static_cast<uint64_t>(cell.toLongLong(&ok, 10));
    // Unsigned 64-bit values above the signed range are still numbers.
    if (!ok && type.Kind == TValueKind::Unsigned) bits = cell.toULongLong(&ok, 10);
    if (!ok) {
        if (type.Width == 8) return std::nullopt;
        bits = 0;
    }
    if (type.Width < 8) bits &= (uint64_t{1} << (8 * type.Width)) - 1;
    return bits;
}

}  // namespace

int PackDataGroup(const QString& cell, const TDataGroup& group, uint8_t (&data)[8], bool* ok) {
    if (ok) *ok = true;
    const TDataType* type = FindDataType(group.TypeName);
    if (type == nullptr) return -1;
    const std::optional<uint64_t> bits = ValueBits(cell.trimmed(), *type);
    if (!bits) {
        if (ok) *ok = false;
        return -1;
    }
    return ScatterBytes(*bits, group.Positions, data);
}

CAN_msg BasicRowToMsg(const TBasicRowCells& row) {
    CAN_msg msg{};
    msg.ID = static_cast<uint32_t>(HexCellToInt(row.ID));
    for (int k = 0; k < 8; ++k) msg.Data[k] = static_cast<uint8_t>(HexCellToInt(row.Data[k]));
    msg.Len = static_cast<uint8_t>(HexCellToInt(row.Len));
    msg.Cmd = 0;
    msg.Fmt = row.Format.isEmpty() || row.Format == kStandardFrame ? 0 : 1;
    msg.Typ = row.Type.isEmpty() || row.Type == kDataFrame ? 0 : 1;
    return msg;
}

bool PageRowToMsg(const QString& id, const QStringList& values, const QList<TDataGroup>& groups,
                  bool extended, bool remote, CAN_msg* msg, QString* conversionText) {
    CAN_msg out{};
    out.ID = static_cast<uint32_t>(HexCellToInt(id));
    int highest = -1;
    for (qsizetype j = 0; j < groups.size(); ++j) {
        const QString value = j < values.size() ? values[j] : QString();
        bool ok = true;
        highest = std::max(highest, PackDataGroup(value, groups[j], out.Data, &ok));
        if (!ok) {
            if (conversionText) *conversionText = value;
            return false;
        }
    }
    out.Len = static_cast<uint8_t>(std::min(highest + 1, 8));
    out.Cmd = 0;
    out.Fmt = extended ? 1 : 0;
    out.Typ = remote ? 1 : 0;
    *msg = out;
    return true;
}
