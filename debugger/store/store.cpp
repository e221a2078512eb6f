#include "store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

namespace {

// QSqlDatabase keeps connections in a process-wide table by name; one name per store object.
std::atomic<int> nextConnectionNumber{1};

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// Columns added to the template after stores were first written. A store that lacks one gets it
// when it is opened; the rows it holds read NULL there, which each reader takes as its default.
struct TAddedColumn {
    const char* Table;
    const char* Column;
};
constexpr TAddedColumn kAddedColumns[] = {
    {"KXRxChart", "PointLimit"},    {"KXRxSeries", "ArrowsShown"},  {"KXRxView", "IdView"},
    {"KXRxView", "ShowTx"},         {"KXRxChart", "TimeAxis"},      {"KXRxSeries", "YSignal"},
    {"KXRxSeries", "YSignalFile"},  {"KXTxPage", "SignalDatabase"}, {"KXTxPage", "SignalMessage"},
    {"KXTxPage", "SignalExtended"}, {"KXTxPage", "SendInterval"},   {"KXConfig", "SendInterval"},
    {"KXConfig", "AdapterKind"},    {"KXConfig", "CanBitRate"}};

QString NotAStore(const QString& path) {
    return QStringLiteral("Unrecognized database format '%1'.").arg(Native(path));
}

}  // namespace

QString TStoreFile::Path() const { return QDir(folder).filePath(fileName); }

TStore::TStore(const TStoreFile& file)
    : filePath_(file.Path()),
      connectionName_(QStringLiteral("korvex-store-%1").arg(nextConnectionNumber++)) {
    // A dangling symbolic link counts as present: writing through it would create a file
    // somewhere else.
    const QFileInfo info(filePath_);
    if (!info.exists() && !info.isSymLink()) {
        WriteTemplate();
    }
    CheckIsStore();
    try {
        Open();
    } catch (...) {
        QSqlDatabase::removeDatabase(connectionName_);
        throw;
    }
}

TStore::~TStore() {
    Close();
    QSqlDatabase::removeDatabase(connectionName_);
}

QSqlDatabase TStore::Database() const { return QSqlDatabase::database(connectionName_, false); }

void TStore::Close() {
    QSqlDatabase db = Database();
    if (db.isOpen()) {
        db.close();
    }
}

void TStore::WriteTemplate() const {
    QFile source(QString::fromLatin1(kTemplateResource));
    if (!source.open(QIODevice::ReadOnly)) {
        throw TStoreError(QStringLiteral("The store template %1 is missing from the program.")
                              .arg(source.fileName()));
    }
    const QByteArray bytes = source.readAll();

    QFile target(filePath_);
    // NewOnly: never overwrite a file that appeared since the check.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw TStoreError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(Native(filePath_), target.errorString()));
    }
    if (target.write(bytes) != bytes.size() || !target.flush()) {
        const QString reason = target.errorString();
        // A partial file would be refused as "not a store" at every later start.
        target.close();
        target.remove();
        throw TStoreError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(Native(filePath_), reason));
    }
}

// Checked before the engine sees the file, so that a file of another kind is never written to.
void TStore::CheckIsStore() const {
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TStoreError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(Native(filePath_), file.errorString()));
    }
    static const QByteArray kSqliteMagic("SQLite format 3\0", 16);
    if (file.read(kSqliteMagic.size()) != kSqliteMagic) {
        throw TStoreError(NotAStore(filePath_));
    }
}

void TStore::Open() {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    if (!db.isValid()) {
        throw TStoreError(QStringLiteral("The SQLite database driver (QSQLITE) is not available."));
    }
    db.setDatabaseName(filePath_);
    if (!db.open()) {
        throw TStoreError(db.lastError().text());
    }
    // A file lacking some of the tables still opens; statements on those fail with the
    // engine's own message when they run.
    Upgrade();
}

// Brings a store written by an older program up to the template: the tables it lacks with their
// row of defaults, then the columns it lacks.
void TStore::Upgrade() {
    // The tables added since the first stores, as the template creates them, and their row
    // (nullptr: the table starts empty).
    struct TAddedTable {
        const char* Name;
        const char* Create;
        const char* FirstRow;
    };
    static constexpr TAddedTable kAdded[] = {
        {"KXRxView",
         "CREATE TABLE KXRxView (ID INTEGER PRIMARY KEY AUTOINCREMENT, TimeDisplay TEXT)",
         "INSERT INTO KXRxView (TimeDisplay) VALUES ('0')"},
        {"KXDatabase",
         "CREATE TABLE KXDatabase (ID INTEGER PRIMARY KEY AUTOINCREMENT, FilePath TEXT, "
         "LoadOrder TEXT, Encoding TEXT)",
         nullptr},
        {"KXTxSignalValue",
         "CREATE TABLE KXTxSignalValue (ID INTEGER PRIMARY KEY AUTOINCREMENT, PageID INTEGER, "
         "SignalName TEXT, PhysValue TEXT)",
         nullptr},
        {"KXTxSignalGenerator",
         "CREATE TABLE KXTxSignalGenerator (ID INTEGER PRIMARY KEY AUTOINCREMENT, PageID INTEGER, "
         "SignalName TEXT, Kind TEXT, Params TEXT)",
         nullptr},
    };
    QSqlDatabase db = Database();
    const QStringList tables = db.tables();
    for (const TAddedTable& added : kAdded) {
        if (tables.contains(QLatin1String(added.Name), Qt::CaseInsensitive)) continue;
        // A store that cannot be written (a read-only file) still opens, as a store lacking any
        // other table does: the statements on the new table fail when they run.
        if (!db.transaction()) break;
        QSqlQuery query(db);
        if (query.exec(QLatin1String(added.Create)) &&
            (added.FirstRow == nullptr || query.exec(QLatin1String(added.FirstRow)))) {
            query.finish();
            db.commit();
        } else {
            query.finish();
            db.rollback();
        }
    }
    for (const TAddedColumn& added : kAddedColumns) {
        const QString table = QLatin1String(added.Table);
        const QString column = QLatin1String(added.Column);
        const QSqlRecord columns = db.record(table);
        // A missing table stays missing: only statements on it fail, as before.
        if (columns.isEmpty() || columns.contains(column)) continue;
        QSqlQuery alter(db);
        // A store that cannot be written (a read-only file) still opens; its readers then take
        // the defaults of the columns it lacks.
        alter.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(table, column));
    }
}

void TStore::RunInTransaction(const std::function<void()>& save) {
    if (transactionDepth_ > 0) {
        save();
        return;
    }
    QSqlDatabase db = Database();
    if (!db.transaction()) {
        throw TStoreError(EngineMessage(db.lastError()));
    }
    transactionDepth_ = 1;
    try {
        save();
    } catch (...) {
        transactionDepth_ = 0;
        db.rollback();
        throw;
    }
    transactionDepth_ = 0;
    if (!db.commit()) {
        const QString message = EngineMessage(db.lastError());
        db.rollback();
        throw TStoreError(message);
    }
}
