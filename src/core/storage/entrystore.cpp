#include "core/storage/entrystore.h"

#include "core/storage/tables.h"
#include "core/text/failuretext.h"

#include <array>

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
    auto rs = Recordset::openQuery(m_db, EntryFilter::ExpiryCountsQuery(), EntryFilter::ExpiryCountsBinds(today));
    if (!rs->isValid())
        return EngineFailure(FailedTask::Read, rs->lastError());
    std::array<qint64, 6> in {};
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const qint64 horizon = rs->number(QStringLiteral("Horizon"));
        if (horizon >= 0 && horizon < qint64(in.size()))
            in.at(size_t(horizon)) = rs->number(QStringLiteral("Cnt"));
    }
    ExpiryCounts c;
    c.expired = in.at(size_t(ExpiryHorizon::Expired));
    c.within3Months = in.at(size_t(ExpiryHorizon::Within3Months));
    c.within6Months = c.within3Months + in.at(size_t(ExpiryHorizon::Within6Months));
    c.within12Months = c.within6Months + in.at(size_t(ExpiryHorizon::Within12Months));
    c.later = in.at(size_t(ExpiryHorizon::Later));
    c.noDate = in.at(size_t(ExpiryHorizon::NoDate));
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
