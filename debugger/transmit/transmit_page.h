#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "send_control.h"
#include "tx_page.h"

class QWidget;
class TSignalPageView;
class TTxGrid;

// One transmit page: its definition, its tab with its table and send controls, and what the
// sending thread last said of it. The transmit area keeps one per page by store ID (the basic
// page's is stmt::kBasicPageId); the sending thread walks it under the same ID.
struct TTransmitPage {
    TTxPage Definition;
    QWidget* Tab = nullptr;
    // A table of rows, or for a page made from a database message its signal view.
    TTxGrid* Grid = nullptr;
    TSignalPageView* SignalView = nullptr;
    std::unique_ptr<TSendControl> Controls;
    // The frame format and type of every row of a structured page (the basic page's rows have
    // their own), as its lists were last set.
    bool Extended = true;
    bool Remote = false;
    // Why the page did not send a row since it last started; empty when it did.
    QString Refusal;
    // Periodic passes the sending thread held a row back in, as it last reported.
    int64_t MissedPeriods = 0;

    int Id() const { return Definition.ID; }
    bool HasTable() const { return Grid != nullptr || SignalView != nullptr; }
};
