#pragma once

#include <QString>

class TStoreQuery;

// KXRxView, the receive view's one row of settings. The update has no WHERE clause: it sets every
// row of the table, as the KXConfig updates do.
namespace stmt {

QString SelectRxView();
// display: the time display's stored number (TRxTimeDisplay).
QString UpdateRxTimeDisplay(int display);

}  // namespace stmt

// The view's on/off settings, each a column of KXRxView holding '1' or '0'.
enum class TRxViewSwitch {
    kIdView,  // the per-ID view instead of the scrolling log
    kShowTx,  // sent frames in the log
};

namespace stmt {

QString UpdateRxViewSwitch(TRxViewSwitch which, bool on);

}  // namespace stmt

// The stored time display; 0 (the time of day) when the store has no row, lacks the table (a
// read-only store from an older program) or holds no number there, so reading it never stops the
// program from starting.
int LoadRxTimeDisplay(TStoreQuery& query);
// Raises TStoreError when the store refuses it.
void SaveRxTimeDisplay(TStoreQuery& query, int display);
// Off where the store holds no '1', for the same reasons as the time display.
bool LoadRxViewSwitch(TStoreQuery& query, TRxViewSwitch which);
// Raises TStoreError when the store refuses it.
void SaveRxViewSwitch(TStoreQuery& query, TRxViewSwitch which, bool on);
