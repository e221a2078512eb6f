#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "tx_packing.h"

// A structured transmit page as the store keeps it: its name, the message ID its rows start with,
// and its data groups in column order. The page editor edits a copy; the transmit area stores it
// and renders it as the page's tab, table and send controls.
//
// A page made from a database message has no groups: it names the message (found again by
// database file and name at every start) and keeps what the user typed for each signal.
using TSignalValues = QList<QPair<QString, QString>>;
// What a signal sends instead of its typed value: a kind ("counter", "ramp", "list",
// "checksum") and its settings text, as korvex::tx reads them. Signals without one send their
// value.
struct TStoredGenerator {
    QString Signal;
    QString Kind;
    QString Params;
    bool operator==(const TStoredGenerator&) const = default;
};
using TSignalGenerators = QList<TStoredGenerator>;

struct TTxPage {
    int ID = -1;  // KXTxPage.ID; -1 for a page not stored yet
    QString Name;
    QString MsgID;
    QList<TDataGroup> Groups;

    // Initialised here, so that pages written as {ID, name, ID text, groups} need not name them.
    QString SignalDatabase{};
    QString SignalMessage{};  // empty: a page of data groups
    bool SignalExtended = false;
    TSignalValues SignalValues{};  // by signal name, in the message's order
    TSignalGenerators SignalGenerators{};
    // "发送间隔" in milliseconds as typed; empty where none was kept (the page starts at 1000).
    QString SendInterval{};

    bool FromMessage() const { return !SignalMessage.isEmpty(); }
};
