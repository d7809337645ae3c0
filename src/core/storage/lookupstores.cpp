#include "core/storage/lookupstores.h"

#include "core/storage/tables.h"
#include "core/text/failuretext.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

Result<std::unique_ptr<Recordset>> Opened(std::unique_ptr<Recordset> rs)
{
    if (!rs->isValid())
        return Failure {FailureText(FailedTask::Read, rs->lastError()), rs->lastError()};
    return rs;
}

// The rows of `table` whose `column` contains the text.
Result<std::unique_ptr<Recordset>> Search(Database &db, const QString &table, const QString &column,
                                          const QString &text)
{
    return Opened(Recordset::openQuery(
        db, QStringLiteral("Select * From %1 Where ").arg(table) + ContainsCondition(column), {text}));
}

} // namespace

Result<std::unique_ptr<Recordset>> SupplierStore::search(const QString &text)
{
    return Search(m_db, Table::Suppliers(), Column::SupplierName(), text);
}

Status SupplierStore::add(const QString &code, const QString &name)
{
    if (!m_db.insert(Table::Suppliers(), {{Column::SupplierCode(), code}, {Column::SupplierName(), name}}))
        return Failure {FailureText(FailedTask::Save, m_db.lastError()), m_db.lastError()};
    return {};
}

Result<std::unique_ptr<Recordset>> SubChapterStore::search(const QString &text)
{
    return Search(m_db, Table::SubChapters(), Column::SubChapterName(), text);
}

Result<std::unique_ptr<Recordset>> DrugMasterStore::openAll()
{
    return Opened(Recordset::openTable(m_db, Table::DrugMaster()));
}

Result<std::unique_ptr<Recordset>> DrugMasterStore::search(const QString &text)
{
    return Search(m_db, Table::DrugMaster(), Column::DrugName(), text);
}

Result<std::unique_ptr<Recordset>> DrugMasterStore::pickByCode(const QString &drugCode)
{
    return Opened(Recordset::openQuery(
        m_db, QStringLiteral("Select * From %1 Where %2 = ?").arg(Table::DrugMaster(), Column::DrugCode()),
        {drugCode}));
}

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
        m_db.setError(q.lastError().text());
        return Failure {FailureText(FailedTask::Read, m_db.lastError()), m_db.lastError()};
    }
    if (!q.next())
        return std::optional<QString>();
    return std::optional<QString>(q.value(0).toString());
}
