/*
 * Fills temporary tables with the rows of a list, adds the earlier rows of refused keys, counts
 * the differences from the live table and then swaps the contents over. The calls have to come in
 * order: begin() creates the tables and prepares the two insert statements, the staging calls and
 * keepRefused() run them once per row, and replace() finishes and lets them go. Those two
 * statements are the state shared between the calls. Errors of the engine pass through fail(), so
 * that the Database object and the returned Failure hold the same text.
 */
#include "core/storage/drugliststore.h"

#include "core/storage/database.h"
#include "core/text/failuretext.h"

#include <QSqlError>

#include <optional>

// The target is fixed for the object's life and decides the shape of the staging table, so only
// the matching staging call fits: stageDrug() binds six values, stageBarcode() two.
DrugListStore::DrugListStore(Database &db, Target target) : m_db(db), m_target(target) { }

Status DrugListStore::fail(const QString &engineText)
{
    // The statements here run on their own QSqlQuery objects, so the engine's text is handed to
    // the database by hand.
    m_db.setError(engineText);
    return Failure {failureText(FailedTask::Save, engineText), engineText};
}

Status DrugListStore::run(const QString &sql)
{
    QSqlQuery q(m_db.handle());
    if (!q.exec(sql))
        return fail(q.lastError().text());
    return {};
}

// Returns the query already standing on its first row, so callers read value(n) at once. A query
// without a row counts as a failure; the count(*) queries used here yield exactly one. The
// statement stays open for as long as the returned query lives.
Result<QSqlQuery> DrugListStore::single(const QString &sql)
{
    QSqlQuery q(m_db.handle());
    q.setForwardOnly(true);
    if (!q.exec(sql) || !q.next())
        return fail(q.lastError().text()).failure();
    return q;
}

Result<int> DrugListStore::written(const QString &sql)
{
    QSqlQuery q(m_db.handle());
    if (!q.exec(sql))
        return fail(q.lastError().text()).failure();
    // For INSERT OR IGNORE this is the number of rows really inserted; rows skipped for a key
    // already present are not in it.
    return q.numRowsAffected();
}

Status DrugListStore::begin()
{
    for (const char *t : {"DrugListImport", "DrugListBefore", "DrugListRefused"}) {
        // The temp. prefix keeps the drop away from a table of the same name in the main database.
        if (Status dropped = run(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QLatin1String(t))); !dropped)
            return dropped;
    }
    const bool barcodes = m_target == Target::Barcodes;
    // The primary key is what makes INSERT OR IGNORE skip a repeated key. The tables keep their
    // implicit rowid, which records the staging order that replace() later sorts by.
    if (Status made
        = run(barcodes ? QStringLiteral("CREATE TEMP TABLE DrugListImport (barcode TEXT PRIMARY KEY, DrugCode TEXT)")
                       : QStringLiteral("CREATE TEMP TABLE DrugListImport (DrugCode TEXT PRIMARY KEY, EtcName TEXT, "
                                        "SplName TEXT, EffctName TEXT, IsPrice INTEGER, splcode TEXT)"));
        !made)
        return made;
    if (Status made = run(QStringLiteral("CREATE TEMP TABLE DrugListRefused (code TEXT PRIMARY KEY)")); !made)
        return made;
    m_refused = QSqlQuery(m_db.handle());
    // SQLite resolves table names when a statement is prepared, so both tables have to exist by
    // now.
    if (!m_refused.prepare(QStringLiteral("INSERT OR IGNORE INTO temp.DrugListRefused VALUES (?)")))
        return fail(m_refused.lastError().text());
    m_stage = QSqlQuery(m_db.handle());
    if (!m_stage.prepare(barcodes
                             ? QStringLiteral("INSERT OR IGNORE INTO temp.DrugListImport VALUES (?, ?)")
                             : QStringLiteral("INSERT OR IGNORE INTO temp.DrugListImport VALUES (?, ?, ?, ?, ?, ?)")))
        return fail(m_stage.lastError().text());
    return {};
}

Result<bool> DrugListStore::stageDrug(const QString &drugCode, const QString &name, const QString &company,
                                      const QString &unit, qint64 price, const QString &companyCode)
{
    m_stage.bindValue(0, drugCode);
    m_stage.bindValue(1, name);
    m_stage.bindValue(2, company);
    m_stage.bindValue(3, unit);
    m_stage.bindValue(4, price);
    // Qt binds a null QString as SQL NULL; the swap keeps NULL out of this column for staged rows.
    m_stage.bindValue(5, companyCode.isNull() ? QStringLiteral("") : companyCode);
    if (!m_stage.exec())
        return fail(m_stage.lastError().text()).failure();
    // A skipped duplicate is no error, it only affects no row: staging the same code twice gives 1
    // (true), then 0 (false).
    return m_stage.numRowsAffected() != 0;
}

Result<bool> DrugListStore::stageBarcode(const QString &barcode, const QString &drugCode)
{
    m_stage.bindValue(0, barcode);
    m_stage.bindValue(1, drugCode.isNull() ? QStringLiteral("") : drugCode);
    if (!m_stage.exec())
        return fail(m_stage.lastError().text()).failure();
    return m_stage.numRowsAffected() != 0;
}

Status DrugListStore::keepRefused(const QString &key)
{
    // A key noted twice is stored once. If the same key was also staged from the list, the staged
    // row wins, because replace() adds earlier rows with INSERT OR IGNORE.
    m_refused.bindValue(0, key);
    if (!m_refused.exec())
        return fail(m_refused.lastError().text());
    return {};
}

Result<DrugListChanges> DrugListStore::replace()
{
    DrugListChanges changes;
    const Status replaced = m_target == Target::Barcodes ? replaceBarcodes(changes) : replaceDrugs(changes);
    if (!replaced)
        return replaced.failure();
    return changes;
}

// The steps depend on their order: earlier rows are merged first so that their codes don't count
// as removed, the counts are taken while both sides exist, and B_Drug is emptied last.
Status DrugListStore::replaceDrugs(DrugListChanges &changes)
{
    // The rows of refused codes that the table had go into the new table as they were.
    const Result<int> kept = written(QStringLiteral(
        "INSERT OR IGNORE INTO temp.DrugListImport (DrugCode, EtcName, SplName, EffctName, IsPrice, splcode) "
        "SELECT DrugCode, EtcName, SplName, EffctName, IsPrice, splcode FROM main.B_Drug WHERE DrugCode IN "
        "(SELECT code FROM temp.DrugListRefused) ORDER BY rowid"));
    if (!kept)
        return kept.failure();
    // Counts rows added, not codes refused: of three refused codes, one unknown to B_Drug and one
    // also staged from the list, kept is 1.
    changes.kept = kept.value();
    // The table as it was, one row per code (the first), to count what the list changes.
    if (Status before = run(QStringLiteral("CREATE TEMP TABLE DrugListBefore (DrugCode TEXT PRIMARY KEY, EtcName "
                                           "TEXT, SplName TEXT, EffctName TEXT, IsPrice INTEGER)"));
        !before)
        return before;
    // Texts that are NULL in the old table become empty strings before they are compared. The
    // price stays as it is, since IS NOT below can compare a NULL.
    if (Status before = run(QStringLiteral("INSERT OR IGNORE INTO temp.DrugListBefore SELECT ifnull(DrugCode, ''), "
                                           "ifnull(EtcName, ''), ifnull(SplName, ''), ifnull(EffctName, ''), IsPrice "
                                           "FROM main.B_Drug ORDER BY rowid"));
        !before)
        return before;
    {
        // The counting statements are let go before the tables they read are written and dropped.
        Result<QSqlQuery> added = single(QStringLiteral("SELECT count(*) FROM temp.DrugListImport n WHERE NOT EXISTS "
                                                        "(SELECT 1 FROM temp.DrugListBefore o WHERE o.DrugCode = "
                                                        "n.DrugCode)"));
        if (!added)
            return added.failure();
        Result<QSqlQuery> removed = single(QStringLiteral("SELECT count(*) FROM temp.DrugListBefore o WHERE NOT "
                                                          "EXISTS (SELECT 1 FROM temp.DrugListImport n WHERE "
                                                          "n.DrugCode = o.DrugCode)"));
        if (!removed)
            return removed.failure();
        // IS NOT gives 0 or 1 even for NULL, and total() gives 0 rather than NULL when no row
        // matches. A row with a new price and a new name adds 1 to the count and 1 to each of
        // those two columns, so the columns together may exceed the count.
        Result<QSqlQuery> changed = single(QStringLiteral(
            "SELECT count(*), total(o.IsPrice IS NOT n.IsPrice), total(o.EtcName IS NOT n.EtcName), "
            "total(o.SplName IS NOT n.SplName), total(o.EffctName IS NOT n.EffctName) FROM temp.DrugListImport n "
            "JOIN temp.DrugListBefore o ON o.DrugCode = n.DrugCode WHERE o.IsPrice IS NOT n.IsPrice OR o.EtcName IS "
            "NOT n.EtcName OR o.SplName IS NOT n.SplName OR o.EffctName IS NOT n.EffctName"));
        if (!changed)
            return changed.failure();
        changes.added = added->value(0).toInt();
        changes.removed = removed->value(0).toInt();
        changes.changed = changed->value(0).toInt();
        changes.priceChanged = changed->value(1).toInt();
        changes.nameChanged = changed->value(2).toInt();
        changes.companyChanged = changed->value(3).toInt();
        changes.unitChanged = changed->value(4).toInt();
    }
    // An open statement on a temporary table can block its DROP, so both are released first.
    // Staging again needs a new begin().
    m_stage = QSqlQuery();
    m_refused = QSqlQuery();
    // The copy follows the staging order, so the earlier rows of refused codes, merged last, come
    // after the list's own rows.
    for (const QString &sql :
         {QStringLiteral("DELETE FROM main.B_Drug"),
          QStringLiteral("INSERT INTO main.B_Drug (DrugCode, EtcName, SplName, EffctName, IsPrice, splcode) SELECT "
                         "DrugCode, EtcName, SplName, EffctName, IsPrice, splcode FROM temp.DrugListImport ORDER BY "
                         "rowid"),
          QStringLiteral("DROP TABLE temp.DrugListImport"), QStringLiteral("DROP TABLE temp.DrugListBefore"),
          QStringLiteral("DROP TABLE temp.DrugListRefused")}) {
        if (Status done = run(sql); !done)
            return done;
    }
    return {};
}

// Works as replaceDrugs() but without a snapshot: the counts read main.DrugBarcode directly, which
// is possible because it is not written before the loop at the end. The price, name, company and
// unit counts stay 0.
Status DrugListStore::replaceBarcodes(DrugListChanges &changes)
{
    const Result<int> kept = written(
        QStringLiteral("INSERT OR IGNORE INTO temp.DrugListImport (barcode, DrugCode) SELECT barcode, DrugCode FROM "
                       "main.DrugBarcode WHERE barcode IN (SELECT code FROM temp.DrugListRefused) ORDER BY rowid"));
    if (!kept)
        return kept.failure();
    changes.kept = kept.value();
    {
        Result<QSqlQuery> added = single(QStringLiteral("SELECT count(*) FROM temp.DrugListImport n WHERE NOT EXISTS "
                                                        "(SELECT 1 FROM main.DrugBarcode o WHERE o.barcode = "
                                                        "n.barcode)"));
        if (!added)
            return added.failure();
        Result<QSqlQuery> removed = single(QStringLiteral("SELECT count(*) FROM main.DrugBarcode o WHERE NOT EXISTS "
                                                          "(SELECT 1 FROM temp.DrugListImport n WHERE n.barcode = "
                                                          "o.barcode)"));
        if (!removed)
            return removed.failure();
        // Counts barcodes present on both sides that now point to a different drug code.
        Result<QSqlQuery> changed = single(QStringLiteral("SELECT count(*) FROM temp.DrugListImport n JOIN "
                                                          "main.DrugBarcode o ON o.barcode = n.barcode WHERE "
                                                          "o.DrugCode IS NOT n.DrugCode"));
        if (!changed)
            return changed.failure();
        changes.added = added->value(0).toInt();
        changes.removed = removed->value(0).toInt();
        changes.changed = changed->value(0).toInt();
    }
    m_stage = QSqlQuery();
    m_refused = QSqlQuery();
    for (const QString &sql :
         {QStringLiteral("DELETE FROM main.DrugBarcode"),
          QStringLiteral("INSERT INTO main.DrugBarcode (barcode, DrugCode) SELECT barcode, DrugCode FROM "
                         "temp.DrugListImport ORDER BY rowid"),
          QStringLiteral("DROP TABLE temp.DrugListImport"), QStringLiteral("DROP TABLE temp.DrugListRefused")}) {
        // Stops at the first failing statement; after the DELETE, that leaves the table without
        // its rows until the caller rolls back.
        if (Status done = run(sql); !done)
            return done;
    }
    return {};
}
