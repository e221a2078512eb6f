#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "store.h"
#include "store_query.h"

// Readable failure output for QString comparisons.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray TemplateBytes() {
    return ReadBytes(QString::fromLatin1(TStore::kTemplateResource));
}

// A store written from the template into a fresh temporary folder, with one query object.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<TStore>(dir_.path());
        query_ = std::make_unique<TStoreQuery>(*store_);
    }
    void TearDown() override {
        query_.reset();
        store_.reset();
    }

    QString Folder() const { return dir_.path(); }
    QString StorePath() const { return QDir(dir_.path()).filePath(QStringLiteral("data.mdb")); }
    TStore& Store() { return *store_; }
    TStoreQuery& Query() { return *query_; }

    void Exec(const QString& statement) { ExecQuery(*query_, statement); }

    // The integer in the single column of a one-row result, e.g. MAX(ID) or COUNT(*).
    int Scalar(const QString& statement, const QString& column) {
        OpenQuery(*query_, statement);
        const int value = query_->AsInteger(column);
        CloseQuery(*query_);
        return value;
    }

    int RowCount(const QString& table) {
        return Scalar(QStringLiteral("SELECT COUNT(*) AS N FROM ") + table, QStringLiteral("N"));
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<TStore> store_;
    std::unique_ptr<TStoreQuery> query_;
};
