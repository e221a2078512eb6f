#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "can_msg.h"
#include "data_types.h"

// A typed field of a structured transmit page: where its bytes go and how its text is read.
struct TDataGroup {
    QList<int> Positions;
    QString TypeName;
    // The caption of its column in the page's table.
    QString Name = {};
};

// "0x" + cell read as hexadecimal; 0 for an empty cell or anything that is not a hexadecimal
// number of at most 32 bits. Only the bit pattern counts.
int32_t HexCellToInt(const QString& cell);

// Packs one value into data at the group's positions. Returns the highest position written (-1
// for none). ok becomes false on a conversion error (a "u64", "s64", "float" or "double" text
// that is no number); data is then unchanged.
int PackDataGroup(const QString& cell, const TDataGroup& group, uint8_t (&data)[8], bool* ok);

// The cells of a basic transmit row that make up its frame.
struct TBasicRowCells {
    QString ID;
    QString Len;
    std::array<QString, 8> Data;
    QString Format;
    QString Type;
};

// The frame of a basic row, as typed: no range checks, the identifier is not masked.
CAN_msg BasicRowToMsg(const TBasicRowCells& row);

// The frame of a structured row: every value packed at its group's positions, Len one past the
// highest position written (at most 8). False on a conversion error; conversionText then names
// the offending value.
bool PageRowToMsg(const QString& id, const QStringList& values, const QList<TDataGroup>& groups,
                  bool extended, bool remote, CAN_msg* msg, QString* conversionText = nullptr);
