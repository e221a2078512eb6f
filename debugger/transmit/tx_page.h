#pragma once

#include <QList>
#include <QString>

#include "tx_packing.h"

// A structured transmit page as the store keeps it: its name, the message ID its rows start with,
// and its data groups in column order. The page editor edits a copy; the transmit area stores it
// and renders it as the page's tab, table and send controls.
struct TTxPage {
    int ID = -1;  // KXTxPage.ID; -1 for a page not stored yet
    QString Name;
    QString MsgID;
    QList<TDataGroup> Groups;
};
