#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstdint>

// The typed values that structured transmit pages pack into frames and chart series read back
// out of them, and the byte-position lists that say where each byte of a value sits.

// The frame texts of tables, stored rows and drop-down lists.
inline const QString kStandardFrame = QStringLiteral("标准帧");
inline const QString kExtendedFrame = QStringLiteral("扩展帧");
inline const QString kDataFrame = QStringLiteral("数据帧");
inline const QString kRemoteFrame = QStringLiteral("远程帧");

enum class TValueKind { Unsigned, Signed, Float };

struct TDataType {
    const char* Name;
    int Width;  // bytes
    TValueKind Kind;
};

// "u8", "s8", "u16", "s16", "u32", "s32", "u64", "s64", "float", "double", in this order.
const std::array<TDataType, 10>& DataTypes();
// nullptr for a name that is not in the list.
const TDataType* FindDataType(const QString& name);

// Positions from their text form ("0,1", "3,2,1,0"). Pieces before a comma are read as decimal
// numbers (0 when not a number); after the last comma only the first character counts (0 when it
// is no digit), so the empty text gives the single position 0.
QList<int> StrToList(const QString& text);
// The positions in decimal joined with ",".
QString ListToStr(const QList<int>& positions);

// Byte i of bits (least significant first) goes to data[positions[i]]. Positions outside 0..7 and
// list entries beyond the eighth are skipped. Returns the highest position written, -1 for none.
int ScatterBytes(uint64_t bits, const QList<int>& positions, uint8_t (&data)[8]);
// The inverse: byte i of the result is data[positions[i]]; a position outside 0..7 reads as 0.
uint64_t GatherBytes(const uint8_t (&data)[8], const QList<int>& positions);

// The value that the type's low Width bytes of bits stand for: sign-extended for signed types,
// the IEEE pattern for "float" and "double".
double BitsToDouble(const TDataType& type, uint64_t bits);
