#include "core/storage/schema.h"

#include "core/entries/entrycolumns.h"
#include "core/storage/database.h"
#include "core/text/csv.h"
#include "core/text/failuretext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace {

// The failure of a start-up task from the reason as this file has found it.
Status startFailure(const QString &reason)
{
    // An empty reason means success, so the text createFile returns can be passed in directly.
    if (reason.isEmpty())
        return {};
    return Failure {failureText(FailedTask::Start, reason), reason};
}

// The column's INTEGER affinity acts before the check: the text '12' is stored as 12, while '12a'
// stays text and is refused, as is 2147483648, one above the range.
QString intColumn(const char *name)
{
    // Amounts and quantities are 32-bit signed integers; the table refuses anything else so
    // that no path can store a wrong amount.
    return QStringLiteral("%1 INTEGER NOT NULL DEFAULT 0 CHECK (typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND "
                          "2147483647)")
        .arg(QLatin1String(name));
}

QString textColumn(const char *name)
{
    return QStringLiteral("%1 TEXT NOT NULL DEFAULT ''").arg(QLatin1String(name));
}

// The entries' table, its columns in the order of their description.
QString stDrugTable()
{
    QStringList cols;
    for (const EntryColumn &c : kEntryColumns)
        cols << (c.isNumber() ? intColumn(c.name) : textColumn(c.name));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(Table::entries(), cols.join(QStringLiteral(", ")));
}

// The indexes of the entries' table.
QStringList entryIndexStatements()
{
    QStringList statements;
    for (const EntryIndex &index : kEntryIndexes) {
        QStringList keys;
        for (const EntryColumn *c : index.columns) {
            if (c)
                keys << c->columnName();
        }
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                          .arg(QLatin1String(index.name), Table::entries(), keys.join(QStringLiteral(", ")));
    }
    return statements;
}

QString pharmInfoTable()
{
    const QStringList cols
        = {textColumn("pName"),    textColumn("Name"),    textColumn("license"),  textColumn("tel"),
           textColumn("Address"),  textColumn("bkName"),  textColumn("bkMaster"), textColumn("bkNumber"),
           textColumn("jibuname"), textColumn("bunName"), textColumn("rgCode")};
    return QStringLiteral("CREATE TABLE PharmInfo (%1)").arg(cols.join(QStringLiteral(", ")));
}

// The barcode table: the standard code (13 digits) of each pack and the drug code the list gives
// it (empty for a pack without one).
QStringList barcodeStatements()
{
    // Used for new files and as the upgrade step from version 1 to 2, so both ways end with the
    // same table. The unique index refuses a barcode listed twice.
    return {
        QStringLiteral("CREATE TABLE DrugBarcode (barcode TEXT NOT NULL, DrugCode TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE UNIQUE INDEX barcode ON DrugBarcode (barcode)"),
    };
}

QStringList schemaStatements()
{
    return QStringList {
               stDrugTable(),
           }
    + entryIndexStatements()
    + QStringList {
               QStringLiteral(
                   "CREATE TABLE B_Drug (DrugCode TEXT NOT NULL DEFAULT '', EtcName TEXT NOT NULL DEFAULT '', "
                   "SplName TEXT NOT NULL DEFAULT '', EffctName TEXT NOT NULL DEFAULT '', %1, splcode TEXT NOT "
                   "NULL DEFAULT '')")
                   .arg(intColumn("IsPrice")),
               pharmInfoTable(),
               QStringLiteral(
                   "CREATE TABLE rgCode (rgCode TEXT NOT NULL DEFAULT '', jibuName TEXT NOT NULL DEFAULT '', "
                   "bunName TEXT NOT NULL DEFAULT '')"),
               QStringLiteral(
                   "CREATE TABLE SplData (splcode TEXT NOT NULL DEFAULT '', repcode TEXT, splname TEXT NOT NULL "
                   "DEFAULT '')"),
           }
    + barcodeStatements();
}

// Loads one supplied CSV file into a table; the CSV header names the columns.
QString loadCsv(Database &db, const QString &resource, const QString &table)
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 자료를 읽을 수 없습니다.").arg(resource);
    const QList<QStringList> rows = parseCsv(f.readAll());
    if (rows.isEmpty())
        return QStringLiteral("%1 자료가 비어 있습니다.").arg(resource);
    const QStringList &header = rows.first();
    QStringList marks;
    for (int i = 0; i < header.size(); ++i)
        marks << QStringLiteral("?");
    // Prepared once and run again for each row. The header's names go into the statement as they
    // are, so they must be real columns of the table.
    QSqlQuery q(db.handle());
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, header.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        return q.lastError().text();
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        // Checked before binding, as a short row would leave placeholders without a value of its
        // own. The message counts the header as row 1, so r = 1 is reported as row 2.
        if (row.size() != header.size())
            return QStringLiteral("%1 자료 %2행의 칸 수가 맞지 않습니다.").arg(resource).arg(r + 1);
        for (int c = 0; c < row.size(); ++c) {
            // Text that is no number becomes 0 here. Bound as text, an empty cell would stay text
            // and fail the column's integer check.
            if (header.at(c).compare(QLatin1String("IsPrice"), Qt::CaseInsensitive) == 0)
                q.bindValue(c, row.at(c).toLongLong());
            else
                q.bindValue(c, row.at(c));
        }
        if (!q.exec())
            return q.lastError().text();
    }
    return QString();
}

QString createFile(const QString &file, const std::function<QString(Database &)> &fill)
{
    // An existing file counts as success and is not opened, so this can run at every start without
    // touching stored data.
    if (QFileInfo::exists(file))
        return QString();
    // Build under a temporary name and rename into place, so that a crash leaves no half file.
    const QString temp = file + QStringLiteral(".new");
    // A run that was cut short may have left this file behind with some tables already in it.
    QFile::remove(temp);
    {
        // An empty file is a valid empty SQLite database. The inner block closes it before the
        // database opens it.
        QFile touch(temp);
        if (!touch.open(QIODevice::WriteOnly))
            return QStringLiteral("'%1' 파일을 만들 수 없습니다: %2").arg(temp, touch.errorString());
    }
    QString err;
    {
        // The block ends the connection before the rename, which Windows can refuse while the file
        // is open.
        Database db;
        if (!db.open(temp)) {
            err = db.lastError();
        } else {
            err = fill(db);
            db.close();
        }
    }
    // QFile::rename does not overwrite, so a file that has appeared under the final name meanwhile
    // is kept and this call fails.
    if (err.isEmpty() && !QFile::rename(temp, file))
        err = QStringLiteral("'%1' 파일을 만들 수 없습니다.").arg(file);
    if (!err.isEmpty())
        QFile::remove(temp);
    return err;
}

} // namespace

Status createWorkingDatabase(const QString &file)
{
    return startFailure(createFile(file, [](Database &db) -> QString {
        // Tables, supplied rows and version mark share one transaction, which also spares a commit
        // for each inserted row.
        if (!db.transaction())
            return db.lastError();
        for (const QString &s : schemaStatements()) {
            if (!db.execute(s)) {
                // The text is copied before the rollback, which may itself change the last error.
                QString err = db.lastError();
                db.rollback();
                return err;
            }
        }
        for (const auto &[res, table] :
             {std::pair {":/data/b_drug.csv", "B_Drug"}, std::pair {":/data/rgcode.csv", "rgCode"},
              std::pair {":/data/spldata.csv", "SplData"}}) {
            QString err = loadCsv(db, QLatin1String(res), QLatin1String(table));
            if (!err.isEmpty()) {
                db.rollback();
                return err;
            }
        }
        if (!db.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion))) {
            QString err = db.lastError();
            db.rollback();
            return err;
        }
        if (!db.commit())
            return db.lastError();
        return QString();
    }));
}

Status createTemplateDatabase(const QString &file)
{
    return startFailure(createFile(file, [](Database &db) -> QString {
        // The template gets no indexes, supplied rows or version mark; its user_version stays 0.
        if (!db.executeAll({stDrugTable(), pharmInfoTable()}))
            return db.lastError();
        return QString();
    }));
}

Status prepareDataFolder(const QString &folder)
{
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return startFailure(QStringLiteral("자료 폴더 '%1'을(를) 만들 수 없습니다.").arg(folder));
    const QDir dir(folder);
    if (Status made = createWorkingDatabase(dir.filePath(QLatin1String(kWorkingDatabaseFile))); !made)
        return made;
    return createTemplateDatabase(dir.filePath(QLatin1String(kTemplateFile)));
}

QString newerSchemaText(int fileVersion)
{
    return QStringLiteral(
               "이 자료 파일은 이 프로그램보다 새 판의 프로그램이 만든 것이어서 열지 않았습니다(파일의 판 %1, "
               "프로그램의 판 %2). 자료 파일은 바뀌지 않았습니다. 새 판의 프로그램으로 여십시오.")
        .arg(fileVersion)
        .arg(kSchemaVersion);
}

namespace {

// The version mark of the file, or the engine's text.
Result<int> schemaVersion(Database &db)
{
    // SQLite gives 0 for a file whose version was never set.
    const auto r = db.singleRow(QStringLiteral("PRAGMA user_version"));
    if (!r)
        return startFailure(db.lastError()).failure();
    return r->value(0).toInt();
}

// A file that a newer program has made may hold what this one cannot keep: it is not touched.
Status refuseNewer(int version)
{
    if (version > kSchemaVersion)
        return startFailure(newerSchemaText(version));
    return {};
}

} // namespace

Status checkWorkingDatabase(Database &db)
{
    const Result<int> version = schemaVersion(db);
    if (!version)
        return version.failure();
    if (Status current = refuseNewer(version.value()); !current)
        return current;
    for (const char *t : {"st_drug", "b_drug", "PharmInfo"}) {
        if (!db.hasTable(QLatin1String(t)))
            return startFailure(db.lastError().isEmpty() ? QStringLiteral("no such table: %1").arg(QLatin1String(t))
                                                         : db.lastError());
    }
    if (!db.hasIndex(Index::entriesByDrugCode()))
        return startFailure(QStringLiteral("no such index: %1").arg(Index::entriesByDrugCode()));
    return {};
}

namespace {

// The step to version 2: the barcode table and its unique index, each made unless the file has
// it already (a file rebuilt from `sqlite3 .dump` has every table but its version mark). An
// index of that name on another table is not taken for it: the step then fails.
QString addBarcodeTable(Database &db)
{
    const QString barcodeTable = QStringLiteral("DrugBarcode");
    const QStringList statements = barcodeStatements();
    if (!db.hasTable(barcodeTable)) {
        if (!db.execute(statements.at(0)))
            return db.lastError();
    } else {
        for (const char *column : {"barcode", "DrugCode"}) {
            const auto found
                = db.singleRow(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE lower(name) = lower(?)"),
                               {barcodeTable, QLatin1String(column)});
            if (!found)
                return db.lastError();
            if (found->value(0).toInt() == 0)
                return QStringLiteral("no such column: %1.%2").arg(barcodeTable, QLatin1String(column));
        }
    }
    const auto index = db.singleRow(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND lower(name) = 'barcode' "
                       "AND lower(tbl_name) = lower(?)"),
        {barcodeTable});
    if (!index)
        return db.lastError();
    if (index->value(0).toInt() == 0 && !db.execute(statements.at(1)))
        return db.lastError();
    return QString();
}

} // namespace

Status upgradeWorkingDatabase(Database &db)
{
    const Result<int> found = schemaVersion(db);
    if (!found)
        return found.failure();
    if (Status current = refuseNewer(found.value()); !current)
        return current;
    if (found.value() == kSchemaVersion)
        return {};
    // Version 0 is a file made by hand or by an older tool with the same tables: only the
    // version mark is missing.
    using Step = QString (*)(Database &);
    const Step steps[] = {[](Database &) { return QString(); }, addBarcodeTable};
    static_assert(kSchemaVersion == 2, "one step per version");
    // Every step and the version mark in one transaction: all of it, or the file as it was.
    if (Status begun = db.transaction(); !begun)
        return startFailure(begun.detail());
    QString failed;
    for (int version = found.value(); version < kSchemaVersion && failed.isEmpty(); ++version)
        failed = steps[version](db);
    if (failed.isEmpty() && !db.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)))
        failed = db.lastError();
    if (!failed.isEmpty()) {
        db.rollback();
        return startFailure(failed);
    }
    if (Status committed = db.commit(); !committed)
        return startFailure(committed.detail().isEmpty() ? db.lastError() : committed.detail());
    return {};
}
