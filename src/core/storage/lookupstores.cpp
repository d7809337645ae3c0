/*
 * Runs the lookups by name, drug code and barcode, and adds suppliers, all on a database the
 * stores only reference, so it must outlive them. Name searches share one query builder, and each
 * recordset passes through one validity check that turns a failed open into a failure. The barcode
 * lookup reads a single value with its own query instead.
 */
#include "core/storage/lookupstores.h"

#include "core/storage/tables.h"
#include "core/text/failuretext.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Takes ownership: a valid recordset moves on to the caller, an invalid one is destroyed here once
// its error text has been copied into the failure.
Result<std::unique_ptr<Recordset>> opened(std::unique_ptr<Recordset> rs)
{
    if (!rs->isValid())
        return Failure {failureText(FailedTask::Read, rs->lastError()), rs->lastError()};
    return rs;
}

// The rows of `table` whose `column` contains the text.
Result<std::unique_ptr<Recordset>> searchColumn(Database &db, const QString &table, const QString &column,
                                                const QString &text)
{
    // Only the table and column names become part of the SQL; the searched text travels separately
    // as a value, so quotes in it need no escaping.
    return opened(Recordset::openQuery(
        db, Recordset::selectWithRowid() + QStringLiteral("From %1 Where ").arg(table) + containsCondition(column),
        {text}));
}

} // namespace

Result<std::unique_ptr<Recordset>> SupplierStore::search(const QString &text)
{
    return searchColumn(m_db, Table::suppliers(), Column::supplierName(), text);
}

Status SupplierStore::add(const QString &code, const QString &name)
{
    if (!m_db.insert(Table::suppliers(), {{Column::supplierCode(), code}, {Column::supplierName(), name}}))
        return Failure {failureText(FailedTask::Save, m_db.lastError()), m_db.lastError()};
    return {};
}

Result<std::unique_ptr<Recordset>> SubChapterStore::search(const QString &text)
{
    return searchColumn(m_db, Table::subChapters(), Column::subChapterName(), text);
}

Result<std::unique_ptr<Recordset>> DrugMasterStore::openAll()
{
    return opened(Recordset::openTable(m_db, Table::drugMaster()));
}

Result<std::unique_ptr<Recordset>> DrugMasterStore::search(const QString &text)
{
    return searchColumn(m_db, Table::drugMaster(), Column::drugName(), text);
}

Result<std::unique_ptr<Recordset>> DrugMasterStore::pickByCode(const QString &drugCode)
{
    return opened(
        Recordset::openQuery(m_db,
                             Recordset::selectWithRowid()
                                 + QStringLiteral("From %1 Where %2 = ?").arg(Table::drugMaster(), Column::drugCode()),
                             {drugCode}));
}

// A failure means the query did not run; an unknown barcode is a success holding an empty
// optional.
Result<std::optional<QString>> DrugMasterStore::drugCodeOfBarcode(const QString &barcode)
{
    QSqlQuery q(m_db.handle());
    q.setForwardOnly(true);
    bool ran = q.prepare(QStringLiteral("SELECT DrugCode FROM DrugBarcode WHERE barcode = ?"));
    if (ran) {
        q.addBindValue(barcode);
        ran = q.exec();
    }
    if (!ran) {
        // Stored on the database first, because the failure below reads its text back from there.
        m_db.setError(q.lastError().text());
        return Failure {failureText(FailedTask::Read, m_db.lastError()), m_db.lastError()};
    }
    if (!q.next())
        return std::optional<QString>();
    // A NULL DrugCode converts to an empty string, so the optional still holds a value.
    return std::optional<QString>(q.value(0).toString());
}
