#include "core/storage/entrystore.h"

#include "core/storage/tables.h"
#include "core/text/failuretext.h"

namespace {

Failure EngineFailure(FailedTask task, const QString &original)
{
    return Failure {FailureText(task, original), original};
}

Result<std::unique_ptr<Recordset>> Opened(std::unique_ptr<Recordset> rs)
{
    if (!rs->isValid())
        return EngineFailure(FailedTask::Read, rs->lastError());
    return rs;
}

Result<bool> Written(Database &db, Recordset::RowWrite outcome, FailedTask task)
{
    switch (outcome) {
    case Recordset::RowWrite::Written:
        return true;
    case Recordset::RowWrite::ChangedElsewhere:
        return false;
    case Recordset::RowWrite::Failed:
        break;
    }
    return EngineFailure(task, db.lastError());
}

} // namespace

Result<std::unique_ptr<Recordset>> EntryStore::openAll()
{
    auto rs = Recordset::openTable(m_db, Table::Entries());
    if (rs->isValid() && !rs->setIndex(Index::EntriesByDrugCode()))
        return EngineFailure(FailedTask::Read, rs->lastError());
    return Opened(std::move(rs));
}

bool EntryStore::isWholeTable(const Recordset &rs)
{
    return rs.isTable() && rs.name().compare(Table::Entries(), Qt::CaseInsensitive) == 0;
}

Status EntryStore::setOrder(Recordset &whole, EntryOrder order)
{
    if (!whole.setIndex(EntryFilter::OrderIndex(order)))
        return EngineFailure(FailedTask::Read, whole.lastError());
    return {};
}

Result<std::unique_ptr<Recordset>> EntryStore::list(const EntryFilter &filter)
{
    return Opened(Recordset::openQuery(m_db, filter.Query(), filter.Binds()));
}

Result<std::unique_ptr<Recordset>> EntryStore::searchByName(const QString &text)
{
    return Opened(Recordset::openQuery(
        m_db, QStringLiteral("Select * From %1 Where ").arg(Table::Entries()) + ContainsCondition(Column::DrugName()),
        {text}));
}

Result<EntryTotals> EntryStore::totals(const EntryFilter &filter)
{
    const auto row = m_db.singleRow(filter.SummaryQuery(), filter.Binds());
    if (!row)
        return EngineFailure(FailedTask::Read, m_db.lastError());
    const auto number = [&row](const char *field) { return row->value(QLatin1String(field)).toLongLong(); };
    EntryTotals t;
    t.count = number("cnt_t");
    t.fullPacks = number("sumN_a");
    t.fullPacksAmount = number("sum_a");
    t.openedPacks = number("sumN_p");
    t.openedPacksAmount = number("sum_p");
    t.amount = number("sum_t");
    return t;
}

Result<qint64> EntryStore::count(const EntryFilter &filter)
{
    const auto row = m_db.singleRow(filter.CountQuery(), filter.Binds());
    if (!row)
        return EngineFailure(FailedTask::Read, m_db.lastError());
    return row->value(0).toLongLong();
}

Result<ExpiryCounts> EntryStore::expiryCounts(const QDate &today)
{
    const auto row = m_db.singleRow(EntryFilter::ExpiryCountsQuery(), EntryFilter::ExpiryCountsBinds(today));
    if (!row)
        return EngineFailure(FailedTask::Read, m_db.lastError());
    const auto number = [&row](const char *field) { return row->value(QLatin1String(field)).toLongLong(); };
    ExpiryCounts c;
    c.expired = number("Cnt_Expired");
    c.within3Months = number("Cnt_3");
    c.within6Months = number("Cnt_6");
    c.within12Months = number("Cnt_12");
    c.noDate = number("Cnt_T") - number("Cnt_Dated");
    c.later = number("Cnt_Dated") - c.expired - c.within12Months;
    return c;
}

Result<qint64> EntryStore::add(const FieldValues &fields)
{
    const auto rowid = m_db.insert(Table::Entries(), fields);
    if (!rowid)
        return EngineFailure(FailedTask::Save, m_db.lastError());
    return *rowid;
}

Result<bool> EntryStore::change(Recordset &shown, const FieldValues &fields)
{
    return Written(m_db, shown.updateCurrent(fields), FailedTask::Save);
}

Result<bool> EntryStore::remove(Recordset &shown)
{
    return Written(m_db, shown.removeCurrent(), FailedTask::Delete);
}

Status EntryStore::removeAll()
{
    if (!m_db.execute(QStringLiteral("Delete From %1").arg(Table::Entries())))
        return EngineFailure(FailedTask::Delete, m_db.lastError());
    return {};
}
