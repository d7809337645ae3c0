#pragma once
// The stored entries (St_Drug): the rows a list shows for a filter, their totals, and every write.
// A failure carries the Korean message of what failed and the engine's own text as its detail.
#include "core/common/result.h"
#include "core/entries/entry.h"
#include "core/entries/entryfilter.h"
#include "core/storage/database.h"

#include <memory>
#include <optional>

// The 16 columns of an entry's row and their values, in the table's order; a null text (read from
// an older file) stays a null, so that it matches only a null.
FieldValues entryFields(const Entry &entry);

// The list's totals strip over the entries of a filter.
struct EntryTotals {
    qint64 count = 0;
    qint64 fullPacks = 0;
    qint64 fullPacksAmount = 0;
    qint64 openedPacks = 0;
    qint64 openedPacksAmount = 0;
    qint64 amount = 0;
};

// The totals of the list's filter and the expiry counts as last read, so that a save, a change or
// a delete does not read every entry again: the store adjusts them by the entry it wrote, and
// they are read anew after any other write, by this program or another (Database::writeStamp).
// Inside a transaction of the program's own nothing is kept, since a rollback leaves no sign in
// the stamp.
class EntrySummaries
{
public:
    void clear();

private:
    friend class EntryStore;
    struct KeptTotals {
        EntryFilter filter;
        QString query; // the filter's summary statement and its values: what the totals are of
        QVariantList binds;
        EntryTotals totals;
    };
    struct KeptCounts {
        QDate today;
        ExpiryCounts counts;
    };
    // The stamp of the file that both are true for; nothing: neither is kept.
    std::optional<Database::WriteStamp> m_stamp;
    std::optional<KeptTotals> m_totals;
    std::optional<KeptCounts> m_counts;
    std::optional<qint64> m_entries; // the number of every entry
};

class EntryStore
{
public:
    // With `kept`, the totals and the expiry counts are taken from it while they hold, and every
    // write of an entry keeps them true.
    explicit EntryStore(Database &db, EntrySummaries *kept = nullptr) : m_db(db), m_kept(kept) { }

    // Every entry as a table-type recordset in drug code order: the list's whole table.
    Result<std::unique_ptr<Recordset>> openAll();
    // Whether `rs` is such a whole table (its order then follows setOrder at once).
    static bool isWholeTable(const Recordset &rs);
    // Reads a whole table again (requery), its rows counted by the kept number when there is one.
    Status reread(Recordset &whole);
    // Puts a whole table in an order by its index.
    Status setOrder(Recordset &whole, EntryOrder order);

    // The entries of a filter, in its order, with their rowids; the statement of that list.
    Result<std::unique_ptr<Recordset>> list(const EntryFilter &filter);
    static QString listQuery(const EntryFilter &filter);
    // The report's totals of a filter: one row for each destination (Cnt_total, Sum_Total and
    // tmName), and the totals of one destination.
    Result<std::unique_ptr<Recordset>> destinationTotals(const EntryFilter &filter);
    Result<std::unique_ptr<Recordset>> destinationTotals(const EntryFilter &filter, const QString &destination);
    // The entries whose drug name contains `text` (namematch.h).
    Result<std::unique_ptr<Recordset>> searchByName(const QString &text);
    Result<EntryTotals> totals(const EntryFilter &filter);
    Result<qint64> count(const EntryFilter &filter);
    // The number of every entry in each expiry horizon counted from `today`.
    Result<ExpiryCounts> expiryCounts(const QDate &today);

    // The current row of a list of entries, as the list read it; nothing without a current row.
    static std::optional<Entry> current(const Recordset &list);
    // The stored entry `rowid`; nothing when there is no such row.
    Result<std::optional<Entry>> read(qint64 rowid);

    // Adds an entry; gives its rowid.
    Result<qint64> add(const Entry &entry);
    // Writes `updated` over the entry `rowid`, or deletes it, while the stored row still holds
    // `asRead` (the entry as the list read it): true. False when it was changed or removed
    // elsewhere meanwhile, or its number taken by another entry: nothing is written then.
    Result<bool> change(qint64 rowid, const Entry &asRead, const Entry &updated);
    Result<bool> remove(qint64 rowid, const Entry &asRead);
    // Deletes every entry.
    Status removeAll();

private:
    Result<EntryTotals> readTotals(const EntryFilter &filter);
    Result<ExpiryCounts> readExpiryCounts(const QDate &today);
    // Whether `entry` is one of the entries of `filter`, by the filter's own condition.
    Result<bool> matches(const EntryFilter &filter, const Entry &entry);
    // The kept summaries, while nothing but this store's writes has changed the file; they are
    // dropped otherwise.
    EntrySummaries *keptSummaries();
    // After a write of one row that changed `before` into `after` (nothing for a side that is
    // not there: an add, a delete), with the stamp read before it.
    void adjustKept(const std::optional<Database::WriteStamp> &before, const std::optional<Entry> &removed,
                    const std::optional<Entry> &added);

    Database &m_db;
    EntrySummaries *m_kept = nullptr;
};
