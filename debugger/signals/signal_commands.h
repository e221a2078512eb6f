#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "rx_line.h"
#include "signal_databases.h"
#include "signal_decoder.h"
#include "signal_id_details.h"
#include "store_query.h"

class QWidget;
class TStore;

// "导入数据库…" of the "文件" menu and what it feeds: the list of signal databases, loaded from
// the store at start, and the decoder of received frames. The main window creates this after the
// store, connects its menu item to ImportDbc and the receive path's blocks to TakeBlock, and
// destroys it before the store.
class TSignalCommands {
public:
    // The file types of the import dialog, in this order.
    static const QStringList& ImportFilters();
    // An import reports at most this many unread lines, then how many more there are.
    static constexpr int kIssuesShown = 40;

    TSignalCommands(const TStore& store, QWidget* window);

    // The stored list; the files that did not load are said in one message.
    void Load();
    // Asks for a file, reads it and adds it to the list; its unread lines, if any, are said in one
    // message.
    void ImportDbc();
    void TakeBlock(std::span<const TRxLine> block) { decoder_.TakeBlock(block); }

    TSignalDatabases& Databases() { return databases_; }
    TSignalDecoder& Decoder() { return decoder_; }
    // What the per-ID view shows of described IDs.
    const TRxIdDetails& IdDetails() const { return idDetails_; }

    // The message an import shows; empty when all went well.
    static QString ImportReport(const QString& path, const TDatabaseImport& result);
    // The message for the files that did not load at start; empty when all loaded.
    static QString LoadReport(const std::vector<const TSignalDatabase*>& failed);

private:
    QWidget* window_;
    TStoreQuery query_;
    TSignalDatabases databases_;
    TSignalDecoder decoder_;
    TSignalIdDetails idDetails_;
};
