#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <span>
#include <vector>

#include "rx_line.h"
#include "signal_databases.h"
#include "signal_decoder.h"
#include "signal_id_details.h"
#include "store_query.h"

class QFileSystemWatcher;
class QWidget;
class TRxIdModel;
class TSignalDatabasesDialog;
class TStore;

// "导入数据库…" and "数据库…" of the "文件" menu and what they feed: the list of signal
// databases, loaded from the store at start and read again when a file changes on disk, and the
// decoder of received frames. The main window creates this after the store, connects its menu
// items to ImportDbc and ShowDatabases and the receive path's blocks to TakeBlock, and destroys
// it before the store. Whatever decodes follows the list's Changed signal.
class TSignalCommands {
public:
    // The file types of the import dialog, in this order.
    static const QStringList& ImportFilters();
    // An import reports at most this many unread lines, then how many more there are.
    static constexpr int kIssuesShown = kReadIssuesShown;

    TSignalCommands(const TStore& store, QWidget* window);
    ~TSignalCommands();

    // The stored list; the files that did not load are said in one message.
    void Load();
    // Asks for a file, reads it and adds it to the list; its unread lines, if any, are said in one
    // message. A file that describes the same messages as a loaded one may take its place: the
    // user is asked.
    void ImportDbc();
    // "数据库…": the list of imported files, shown until closed; one at a time.
    void ShowDatabases();
    TSignalDatabasesDialog* DatabasesDialog() const;
    // "重新载入" of the list: reads the file at index again; what could not be read is said in
    // one message.
    void ReloadDatabase(int index);
    // Reads again what changed on disk; each change is said once, in the window's status bar.
    // The file watcher calls this; tests call it too.
    void CheckFiles();
    // The last thing said in the status bar.
    const QString& Notice() const { return notice_; }
    // The per-ID view shows described IDs and follows the list; nullptr lets go of it.
    void ShowIn(TRxIdModel* model);
    void TakeBlock(std::span<const TRxLine> block) { decoder_.TakeBlock(block); }

    TSignalDatabases& Databases() { return databases_; }
    TSignalDecoder& Decoder() { return decoder_; }
    // What the per-ID view shows of described IDs.
    const TRxIdDetails& IdDetails() const { return idDetails_; }

    // The message an import shows; empty when all went well.
    static QString ImportReport(const QString& path, const TDatabaseImport& result);
    // The message for the files that did not load at start; empty when all loaded.
    static QString LoadReport(const std::vector<const TSignalDatabase*>& failed);
    // The question before a file takes the place of one that describes the same messages.
    static QString ReplaceQuestion(const QString& path, const TSignalDatabase& same);
    // The status bar's word on a file's change.
    static QString ChangeNotice(const TDatabaseFileChange& change);

private:
    void Watch();
    void Tell(const QString& notice);

    QWidget* window_;
    TStoreQuery query_;
    TSignalDatabases databases_;
    TSignalDecoder decoder_;
    TSignalIdDetails idDetails_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    QPointer<TSignalDatabasesDialog> dialog_;
    QMetaObject::Connection idModelLink_;
    QString notice_;
};
