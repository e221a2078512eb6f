#include "data_types.h"

#include <QStringList>
#include <algorithm>
#include <bit>
#include <cstring>

const std::array<TDataType, 10>& DataTypes() {
    static const std::array<TDataType, 10> types{{
        {"u8", 1, TValueKind::Unsigned},
        {"s8", 1, TValueKind::Signed},
        {"u16", 2, TValueKind::Unsigned},
        {"s16", 2, TValueKind::Signed},
        {"u32", 4, TValueKind::Unsigned},
        {"s32", 4, TValueKind::Signed},
        {"u64", 8, TValueKind::Unsigned},
        {"s64", 8, TValueKind::Signed},
        {"float", 4, TValueKind::Float},
        {"double", 8, TValueKind::Float},
    }};
    return types;
}

const TDataType* FindDataType(const QString& name) {
    for (const TDataType& type : DataTypes()) {
        if (name == QLatin1String(type.Name)) return &type;
    }
    return nullptr;
}

QList<int> StrToList(const QString& text) {
    QList<int> list;
    QString rest = text;
    for (qsizetype comma = rest.indexOf(','); comma >= 0; comma = rest.indexOf(',')) {
        bool ok = false;
        const int value = rest.left(comma).toInt(&ok, 10);
        list.append(ok ? value : 0);
        rest = rest.mid(comma + 1);
    }
    const QChar first = rest.isEmpty() ? QChar() : rest.at(0);
    list.append(first >= '0' && first <= '9' ? first.unicode() - '0' : 0);
    return list;
}

QString ListToStr(const QList<int>& positions) {
    QStringList parts;
    parts.reserve(positions.size());
    for (int p : positions) parts.append(QString::number(p));
    return parts.join(',');
}

int ScatterBytes(uint64_t bits, const QList<int>& positions, uint8_t (&data)[8]) {
    int highest = -1;
    const qsizetype count = std::min<qsizetype>(positions.size(), 8);
    for (qsizetype i = 0; i < count; ++i) {
        const int p = positions[i];
        if (p < 0 || p > 7) continue;
        data[p] = static_cast<uint8_t>(bits >> (8 * i));
        highest = std::max(highest, p);
    }
    return highest;
}

uint64_t GatherBytes(const uint8_t (&data)[8], const QList<int>& positions) {
    uint64_t bits = 0;
    const qsizetype count = std::min<qsizetype>(positions.size(), 8);
    for (qsizetype i = 0; i < count; ++i) {
        const int p = positions[i];
        if (p < 0 || p > 7) continue;
        bits |= uint64_t{data[p]} << (8 * i);
    }
    return bits;
}

double BitsToDouble(const TDataType& type, uint64_t bits) {
    const int width = type.Width * 8;
    if (width < 64) bits &= (uint64_t{1} << width) - 1;
    switch (type.Kind) {
        case TValueKind::Unsigned:
            return static_cast<double>(bits);
        case TValueKind::Signed:
            if (width < 64 && (bits >> (width - 1)) & 1) bits |= ~uint64_t{0} << width;
            return static_cast<double>(static_cast<int64_t>(bits));
        case TValueKind::Float:
            if (type.Width == 4) return std::bit_cast<float>(static_cast<uint32_t>(bits));
            return std::bit_cast<double>(bits);
    }
    return 0;
}
