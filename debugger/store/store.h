#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "store_error.h"
#include "store_file.h"

// The debugger's store: a file ("data.mdb" unless chosen otherwise), written from the embedded
// template ":/ConfigData" when missing, and one open connection to it. Query objects
// (TStoreQuery) run statements on that connection. Every failure raises TStoreError.
//
// Settings added after the first stores live in tables of their own. Opening a store written by
// an older program adds the tables it lacks, each with its row of defaults if it has one, and
// leaves everything else as it was; a store that already has them is not written to.
class TStore {
public:
    static constexpr const char* kFileName = TStoreFile::kFileName;
    static constexpr const char* kTemplateResource = ":/ConfigData";

    // file: the store, or the folder that holds (or will hold) "data.mdb".
    explicit TStore(const TStoreFile& file);
    ~TStore();

    TStore(const TStore&) = delete;
    TStore& operator=(const TStore&) = delete;

    const QString& FilePath() const { return filePath_; }
    QSqlDatabase Database() const;

    // Runs save as one transaction: committed when it returns, rolled back when it raises (the
    // error is passed on), so a failing statement midway loses no stored row. A call made from
    // inside save joins the transaction already running.
    void RunInTransaction(const std::function<void()>& save);

    // Closes the connection; the object's queries fail from then on. The destructor does it too.
    void Close();

private:
    void WriteTemplate() const;
    void CheckIsStore() const;
    void Open();
    void Upgrade();

    QString filePath_;
    QString connectionName_;
    int transactionDepth_ = 0;
};
