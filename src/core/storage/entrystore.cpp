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

// A text as bound: a null (read from an older file) stays a null, so that it matches only a null.
QVariant TextValue(const QString &text)
{
    return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// The 16 fields of an entry's row, in the order in which a new row is written.
FieldValues Fields(const Entry &e)
{
    return {
        {Column::DrugName(), TextValue(e.drugName)},
        {Column::CompanyCode(), TextValue(e.companyCode)},
        {Column::Company(), TextValue(e.company)},
        {Column::DrugCode(), TextValue(e.drugCode)},
        {QStringLiteral("Unit"), TextValue(e.unit)},
        {QStringLiteral("Cost"), e.cost},
        {Column::FullPacks(), e.fullPacks},
        {Column::OpenedPacks(), e.openedPacks},
        {QStringLiteral("stUnitT"), e.totalPacks},
        {Column::ReturnGroup(), TextValue(e.returnGroup)},
        {Column::Destination(), TextValue(e.destination)},
        {Column::Amount(), e.amount},
        {Column::FullPacksAmount(), e.fullPacksAmount},
        {Column::OpenedPacksAmount(), e.openedPacksAmount},
        {Column::Expiry(), TextValue(e.expiry)},
        {QStringLiteral("indate"), TextValue(e.purchaseDate)},
    };
}

// The entry of the current row of a reader of the entries' table.
template<typename Reader> Entry EntryOf(const Reader &row, qint64 rowid)
{
    Entry e;
    e.rowid = rowid;
    e.drugName = row.text(Column::DrugName());
    e.drugCode = row.text(Column::DrugCode());
    e.company = row.text(Column::Company());
    e.companyCode = row.text(Column::CompanyCode());
    e.unit = row.text(QStringLiteral("Unit"));
    e.cost = row.number(QStringLiteral("Cost"));
    e.fullPacks = row.number(Column::FullPacks());
    e.openedPacks = row.number(Column::OpenedPacks());
    e.totalPacks = row.number(QStringLiteral("stUnitT"));
    e.expiry = row.text(Column::Expiry());
    e.returnGroup = row.text(Column::ReturnGroup());
    e.destination = row.text(Column::Destination());
    e.amount = row.number(Column::Amount());
    e.fullPacksAmount = row.number(Column::FullPacksAmount());
    e.openedPacksAmount = row.number(Column::OpenedPacksAmount());
    e.purchaseDate = row.text(QStringLiteral("indate"));
    return e;
}

// The number of rows a conditional write wrote: 1 written, 0 changed elsewhere.
Result<bool> Written(Database &db, const std::optional<int> &rows, FailedTask task)
{
    if (!rows)
        return EngineFailure(task, db.lastError());
    return *rows > 0;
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

std::optional<Entry> EntryStore::current(const Recordset &list)
{
    if (!list.hasCurrent())
        return std::nullopt;
    return EntryOf(list, list.currentRowid());
}

Result<std::optional<Entry>> EntryStore::read(qint64 rowid)
{
    RowReader row(m_db, QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(Table::Entries()), {rowid});
    if (!row.next()) {
        if (!row.isValid())
            return EngineFailure(FailedTask::Read, row.lastError());
        return std::optional<Entry>();
    }
    return std::optional<Entry>(EntryOf(row, rowid));
}

Result<qint64> EntryStore::add(const Entry &entry)
{
    const auto rowid = m_db.insert(Table::Entries(), Fields(entry));
    if (!rowid)
        return EngineFailure(FailedTask::Save, m_db.lastError());
    return *rowid;
}

Result<bool> EntryStore::change(qint64 rowid, const Entry &asRead, const Entry &updated)
{
    return Written(m_db, m_db.updateIfUnchanged(Table::Entries(), rowid, Fields(asRead), Fields(updated)),
                   FailedTask::Save);
}

Result<bool> EntryStore::remove(qint64 rowid, const Entry &asRead)
{
    return Written(m_db, m_db.removeIfUnchanged(Table::Entries(), rowid, Fields(asRead)), FailedTask::Delete);
}

Status EntryStore::removeAll()
{
    if (!m_db.execute(QStringLiteral("Delete From %1").arg(Table::Entries())))
        return EngineFailure(FailedTask::Delete, m_db.lastError());
    return {};
}
