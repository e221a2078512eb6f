#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class TSignalDatabases;

// What the pickers of signals list: messages by name with their ID, and a message's signals with
// their units, in the databases' order.
struct TMessageChoice {
    QString Name;
    uint32_t Id = 0;
    bool Extended = false;
    QString File;  // the database it comes from
    // "Name (0x123)", extended IDs with eight digits.
    QString Text() const;
};
struct TSignalChoice {
    QString Name;
    QString Unit;
    QString Text() const;  // "Name [unit]", or the name alone
};
// Each message once: where two databases describe one, the one a frame is decoded by.
std::vector<TMessageChoice> MessageChoices(const TSignalDatabases& databases);
// The message's signals in its order: choice i is signal i.
std::vector<TSignalChoice> SignalChoices(const TSignalDatabases& databases, uint32_t id,
                                         bool extended);
