/*
 * Reads and writes the rows of the entries' table through Database and Recordset, and keeps an
 * optional EntrySummaries in step with them. Engine errors become a Failure through
 * engineFailure(). Totals, expiry counts and the row count used by reread() go through
 * keptSummaries(), which compares the file's write stamp and drops numbers that no longer hold.
 * Single-row writes take a stamp before writing and pass it to adjustKept() afterwards, which
 * corrects the kept numbers by that one row or clears them. A stamp taken only after the write
 * could not show that nothing else was written in between.
 */
#include "core/storage/entrystore.h"

#include "core/storage/tables.h"
#include "core/text/failuretext.h"

#include <array>

namespace {

Failure engineFailure(FailedTask task, const QString &original)
{
    return Failure {failureText(task, original), original};
}

// Takes over a recordset just opened and passes it on only when it is valid, so callers of the
// list functions never receive one that failed to open.
Result<std::unique_ptr<Recordset>> opened(std::unique_ptr<Recordset> rs)
{
    if (!rs->isValid())
        return engineFailure(FailedTask::Read, rs->lastError());
    return rs;
}

// The entry of the current row of a reader of the entries' table.
template<typename Reader> Entry entryOf(const Reader &row, qint64 rowid)
{
    Entry e;
    e.rowid = rowid;
    // Reader needs only number() and text() by column name, so a Recordset and a RowReader both
    // fit. Each column of kEntryColumns points at its Entry member, which keeps reading and
    // entryFields() on the same set of columns.
    for (const EntryColumn &c : kEntryColumns) {
        if (c.isNumber())
            e.*c.number = row.number(c.columnName());
        else
            e.*c.text = row.text(c.columnName());
    }
    return e;
}

// The number of rows a conditional write wrote: 1 written, 0 changed elsewhere.
Result<bool> writeOutcome(Database &db, const std::optional<int> &rows, FailedTask task)
{
    // No value means the engine failed. A value of 0 is not an error: the conditional statement
    // found no row that still held the expected values, and the result is false.
    if (!rows)
        return engineFailure(task, db.lastError());
    return *rows > 0;
}

} // namespace

// The same list serves as the values to insert, the values to compare with the stored row, and the
// one-row table in matches(), so a column left out of kEntryColumns would be missed by all of
// them.
FieldValues entryFields(const Entry &entry)
{
    FieldValues fields;
    fields.reserve(qsizetype(kEntryColumns.size()));
    for (const EntryColumn &c : kEntryColumns)
        fields.append({c.columnName(), entryValue(entry, c)});
    return fields;
}

Result<std::unique_ptr<Recordset>> EntryStore::openAll()
{
    auto rs = Recordset::openTable(m_db, Table::entries());
    // The index is set only on a valid recordset; one that failed to open falls through to
    // opened(), which reports the error.
    if (rs->isValid() && !rs->setIndex(Index::entriesByDrugCode()))
        return engineFailure(FailedTask::Read, rs->lastError());
    return opened(std::move(rs));
}

bool EntryStore::isWholeTable(const Recordset &rs)
{
    return rs.isTable() && rs.name().compare(Table::entries(), Qt::CaseInsensitive) == 0;
}

Status EntryStore::setOrder(Recordset &whole, EntryOrder order)
{
    if (!whole.setIndex(EntryFilter::orderIndex(order)))
        return engineFailure(FailedTask::Read, whole.lastError());
    return {};
}

Result<std::unique_ptr<Recordset>> EntryStore::list(const EntryFilter &filter)
{
    // The filter's rows with their rowids, so that a row of the list can be changed or deleted.
    return opened(Recordset::openQuery(m_db, listQuery(filter), filter.whereBinds()));
}

QString EntryStore::listQuery(const EntryFilter &filter)
{
    // The rowid is selected too because current() takes it from the list, and change() and
    // remove() need it to find the row.
    return Recordset::selectWithRowid() + filter.source() + filter.where() + EntryFilter::orderClause(filter.order);
}

Result<std::unique_ptr<Recordset>> EntryStore::destinationTotals(const EntryFilter &filter)
{
    return opened(Recordset::openQuery(m_db, filter.groupTotalsQuery(), filter.whereBinds()));
}

Result<std::unique_ptr<Recordset>> EntryStore::destinationTotals(const EntryFilter &filter, const QString &destination)
{
    return opened(Recordset::openQuery(m_db, filter.totalsQuery(), filter.totalsBinds(destination)));
}

Result<std::unique_ptr<Recordset>> EntryStore::searchByName(const QString &text)
{
    return opened(Recordset::openQuery(m_db,
                                       Recordset::selectWithRowid()
                                           + QStringLiteral("From %1 Where ").arg(Table::entries())
                                           + containsCondition(Column::drugName()),
                                       {text}));
}

void EntrySummaries::clear()
{
    m_stamp.reset();
    m_totals.reset();
    m_counts.reset();
    m_entries.reset();
}

Status EntryStore::reread(Recordset &whole)
{
    // Stays empty when nothing may be kept or the count fails; requery() then runs without a known
    // number of rows, and the failed count is not reported as an error.
    std::optional<int> rows;
    if (EntrySummaries *kept = keptSummaries()) {
        if (!kept->m_entries) {
            const auto counted = m_db.singleRow(QStringLiteral("SELECT count(*) FROM %1").arg(Table::entries()));
            if (counted)
                kept->m_entries = counted->value(0).toLongLong();
        }
        if (kept->m_entries)
            rows = int(*kept->m_entries);
    }
    return whole.requery(rows);
}

// Gives the summaries only when their stamp equals the file's present one. On a mismatch they are
// emptied and stamped anew, so the caller gets an empty holder to fill. Without a readable stamp
// the result is null and callers read from the rows.
EntrySummaries *EntryStore::keptSummaries()
{
    if (!m_kept)
        return nullptr;
    // Inside a transaction the rows may still be rolled back, with no sign in the stamp: nothing
    // is kept, and the numbers are read from the rows.
    if (m_db.inTransaction()) {
        m_kept->clear();
        return nullptr;
    }
    const auto now = m_db.writeStamp();
    if (!now || m_kept->m_stamp != now) {
        m_kept->clear();
        if (now)
            m_kept->m_stamp = now;
    }
    return m_kept->m_stamp ? m_kept : nullptr;
}

Result<EntryTotals> EntryStore::totals(const EntryFilter &filter)
{
    // The stamp is taken before the rows are read. If another write lands in between, the kept
    // totals carry the older stamp and are dropped at the next call instead of passing for
    // current.
    EntrySummaries *kept = keptSummaries();
    const QString query = filter.summaryQuery();
    const QVariantList binds = filter.whereBinds();
    if (kept && kept->m_totals && kept->m_totals->query == query && kept->m_totals->binds == binds)
        return kept->m_totals->totals;
    Result<EntryTotals> read = readTotals(filter);
    if (read && kept)
        kept->m_totals = EntrySummaries::KeptTotals {filter, query, binds, read.value()};
    return read;
}

Result<ExpiryCounts> EntryStore::expiryCounts(const QDate &today)
{
    // The counts depend on the day they are measured from, so a different `today` misses the kept
    // ones even when the file has not changed.
    EntrySummaries *kept = keptSummaries();
    if (kept && kept->m_counts && kept->m_counts->today == today)
        return kept->m_counts->counts;
    Result<ExpiryCounts> read = readExpiryCounts(today);
    if (read && kept)
        kept->m_counts = EntrySummaries::KeptCounts {today, read.value()};
    return read;
}

// Lets the engine evaluate the filter, so that an adjusted total follows the same condition as one
// read from the table. The derived table bears the entries' name so that the condition can be used
// unchanged.
Result<bool> EntryStore::matches(const EntryFilter &filter, const Entry &entry)
{
    // The entry as a one-row table under the entries' name, and the filter's own condition on it.
    const FieldValues fields = entryFields(entry);
    QStringList columns;
    QVariantList binds;
    for (const auto &[name, value] : fields) {
        columns << QStringLiteral("? AS %1").arg(name);
        binds << value;
    }
    // Placeholders are filled by position: the entry's values stand in the inner SELECT and come
    // first, the filter's values follow in its condition.
    binds << filter.whereBinds();
    const auto row = m_db.singleRow(QStringLiteral("SELECT count(*) FROM (SELECT %1) AS %2 ")
                                            .arg(columns.join(QStringLiteral(", ")), Table::entries())
                                        + filter.where(),
                                    binds);
    if (!row)
        return engineFailure(FailedTask::Read, m_db.lastError());
    return row->value(0).toInt() > 0;
}

// Applies a written row to the kept numbers without reading the table again. An add passes only
// `added`, a delete only `removed`, and a change both.
void EntryStore::adjustKept(const std::optional<Database::WriteStamp> &before, const std::optional<Entry> &removed,
                            const std::optional<Entry> &added)
{
    if (!m_kept)
        return;
    // Kept only when they held just before this write and the write changed one row, outside
    // any transaction that could still undo it.
    const auto now = m_db.writeStamp();
    // The write must account for the whole difference between the stamps. With ownChanges at 41
    // before, it has to be 42 now; 43 would mean that another row was written too, and the numbers
    // could not be corrected by one entry.
    if (m_db.inTransaction() || !before || !now || m_kept->m_stamp != before || now->dataVersion != before->dataVersion
        || now->ownChanges != before->ownChanges + 1) {
        m_kept->clear();
        return;
    }
    // Moves the stamp past this write; otherwise the next keptSummaries() would see a mismatch and
    // discard the corrected numbers.
    m_kept->m_stamp = now;
    const auto apply = [this](const Entry &e, int sign) {
        if (m_kept->m_totals) {
            // Each side is tested on its own, as a change can move an entry into or out of the
            // filter. If both sides match and the amount goes from 500 to 700, the total gets -500
            // and +700, and the count is unchanged.
            const Result<bool> in = matches(m_kept->m_totals->filter, e);
            if (!in) {
                // Without an answer the totals can't be corrected, so they alone are dropped and
                // will be read again; the expiry counts are still adjusted.
                m_kept->m_totals.reset();
            } else if (in.value()) {
                EntryTotals &t = m_kept->m_totals->totals;
                t.count += sign;
                t.fullPacks += sign * e.fullPacks;
                t.fullPacksAmount += sign * e.fullPacksAmount;
                t.openedPacks += sign * e.openedPacks;
                t.openedPacksAmount += sign * e.openedPacksAmount;
                t.amount += sign * e.amount;
            }
        }
        if (m_kept->m_counts) {
            ExpiryCounts &c = m_kept->m_counts->counts;
            // The counts of 6 and 12 months hold the shorter horizons too.
            switch (horizonOf(e.expiry, m_kept->m_counts->today)) {
            case ExpiryHorizon::Expired:
                c.expired += sign;
                break;
            case ExpiryHorizon::Within3Months:
                c.within3Months += sign;
                c.within6Months += sign;
                c.within12Months += sign;
                break;
            case ExpiryHorizon::Within6Months:
                c.within6Months += sign;
                c.within12Months += sign;
                break;
            case ExpiryHorizon::Within12Months:
                c.within12Months += sign;
                break;
            case ExpiryHorizon::Later:
                c.later += sign;
                break;
            case ExpiryHorizon::NoDate:
                c.noDate += sign;
                break;
            }
        }
    };
    if (removed)
        apply(*removed, -1);
    if (added)
        apply(*added, +1);
    // Gives +1 for an add, -1 for a delete and 0 for a change.
    if (m_kept->m_entries)
        *m_kept->m_entries += (added ? 1 : 0) - (removed ? 1 : 0);
}

Result<EntryTotals> EntryStore::readTotals(const EntryFilter &filter)
{
    const auto row = m_db.singleRow(filter.summaryQuery(), filter.whereBinds());
    if (!row)
        return engineFailure(FailedTask::Read, m_db.lastError());
    // The names passed below must match the column names of the filter's summary statement. A null
    // value reads as 0.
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
    const auto row = m_db.singleRow(filter.countQuery(), filter.whereBinds());
    if (!row)
        return engineFailure(FailedTask::Read, m_db.lastError());
    return row->value(0).toLongLong();
}

Result<ExpiryCounts> EntryStore::readExpiryCounts(const QDate &today)
{
    auto rs = Recordset::openQuery(m_db, EntryFilter::expiryCountsQuery(), EntryFilter::expiryCountsBinds(today));
    if (!rs->isValid())
        return engineFailure(FailedTask::Read, rs->lastError());
    // One slot for each ExpiryHorizon value, zero at first, so a horizon without a row in the
    // result counts as 0. A Horizon number outside 0 to 5 is skipped.
    std::array<qint64, 6> in {};
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const qint64 horizon = rs->number(QStringLiteral("Horizon"));
        if (horizon >= 0 && horizon < qint64(in.size()))
            in.at(size_t(horizon)) = rs->number(QStringLiteral("Cnt"));
    }
    ExpiryCounts c;
    c.expired = in.at(size_t(ExpiryHorizon::Expired));
    c.within3Months = in.at(size_t(ExpiryHorizon::Within3Months));
    // The query's rows count each horizon apart, while the 6 and 12 month figures include the
    // nearer ones: rows of 2, 3 and 4 become 2, 5 and 9. adjustKept() has to follow the same rule.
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
    return entryOf(list, list.currentRowid());
}

Result<std::optional<Entry>> EntryStore::read(qint64 rowid)
{
    RowReader row(m_db, QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(Table::entries()), {rowid});
    // next() is false both at the end of the rows and on an error; isValid() tells a missing
    // entry, which is a success holding nothing, from a failed read.
    if (!row.next()) {
        if (!row.isValid())
            return engineFailure(FailedTask::Read, row.lastError());
        return std::optional<Entry>();
    }
    return std::optional<Entry>(entryOf(row, rowid));
}

Result<qint64> EntryStore::add(const Entry &entry)
{
    // The stamp is only needed to adjust kept numbers, so it is not read when there are none. It
    // must be taken before the insert.
    const auto before = m_kept ? m_db.writeStamp() : std::nullopt;
    const auto rowid = m_db.insert(Table::entries(), entryFields(entry));
    if (!rowid) {
        if (m_kept)
            m_kept->clear();
        return engineFailure(FailedTask::Save, m_db.lastError());
    }
    adjustKept(before, std::nullopt, entry);
    return *rowid;
}

Result<bool> EntryStore::change(qint64 rowid, const Entry &asRead, const Entry &updated)
{
    const auto before = m_kept ? m_db.writeStamp() : std::nullopt;
    Result<bool> written
        = writeOutcome(m_db, m_db.updateIfUnchanged(Table::entries(), rowid, entryFields(asRead), entryFields(updated)),
                       FailedTask::Save);
    // `asRead` can stand for the removed row because the update succeeds only while the stored row
    // still holds those values. When nothing was written, the row differs from what was read or
    // the engine failed, so the kept numbers are cleared.
    if (written && written.value())
        adjustKept(before, asRead, updated);
    else if (m_kept)
        m_kept->clear();
    return written;
}

Result<bool> EntryStore::remove(qint64 rowid, const Entry &asRead)
{
    const auto before = m_kept ? m_db.writeStamp() : std::nullopt;
    Result<bool> removed
        = writeOutcome(m_db, m_db.removeIfUnchanged(Table::entries(), rowid, entryFields(asRead)), FailedTask::Delete);
    // As in change(): only a confirmed delete is subtracted, and any other outcome clears the kept
    // numbers.
    if (removed && removed.value())
        adjustKept(before, asRead, std::nullopt);
    else if (m_kept)
        m_kept->clear();
    return removed;
}

Status EntryStore::removeAll()
{
    // Kept summaries are not touched here; keptSummaries() drops them once it finds that the stamp
    // has moved.
    if (!m_db.execute(QStringLiteral("Delete From %1").arg(Table::entries())))
        return engineFailure(FailedTask::Delete, m_db.lastError());
    return {};
}
