#pragma once

#include <vector>

#include "store_query.h"
#include "tx_page.h"

class TStore;

// The structured transmit pages in the store (KXTxPage with their KXTxDataGroup rows, or the
// KXTxSignalValue rows of a page made from a database message), through a query object of its
// own on the store's connection. Every failure raises TStoreError.
class TTxPageStore {
public:
    explicit TTxPageStore(TStore& store);

    // Every page in the store's order, each with its groups in the store's order; a group row
    // without a name is no group.
    std::vector<TTxPage> LoadPages();
    // Stores a page in one transaction: a new one (ID -1) is inserted, an existing one gets its
    // name, message ID and groups replaced and loses its rows. Returns the page with its ID.
    TTxPage SavePage(const TTxPage& page);
    // Replaces the values typed on a page made from a database message, in one transaction.
    void SaveSignalValues(int pageId, const TSignalValues& values);
    // Replaces the generators of a page's signals, in one transaction.
    void SaveSignalGenerators(int pageId, const TSignalGenerators& generators);
    // The database file of a page made from a database message.
    void SaveSignalDatabase(const TTxPage& page);
    // The "发送间隔" of a page, or of the basic page (stmt::kBasicPageId) in KXConfig.
    void SaveSendInterval(int pageId, const QString& interval);
    // The basic page's kept "发送间隔"; empty where none was kept.
    QString BasicSendInterval();
    // Removes the page, its groups, its rows, its signal values and generators in one
    // transaction.
    void DeletePage(int id);

private:
    TStore& store_;
    TStoreQuery query_;
    TStoreQuery groupQuery_;
};
