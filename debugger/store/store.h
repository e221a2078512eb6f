#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "store_error.h"

// The debugger's store: the file "data.mdb" in a given folder, written from the embedded template
// ":/ConfigData" when missing, and one open connection to it. Query objects (TStoreQuery) run
// statements on that connection. Every failure raises TStoreError.
class TStore {
public:
    static constexpr const char* kFileName = "data.mdb";
    static constexpr const char* kTemplateResource = ":/ConfigData";

    // folder: the directory that holds (or will hold) the store, normally the executable's.
    explicit TStore(const QString& folder);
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
    void AddMissingColumns();

    QString filePath_;
    QString connectionName_;
    int transactionDepth_ = 0;
};
