#pragma once
// The stored entries (St_Drug): the rows a list shows for a filter, their totals, and every write.
// A failure carries the Korean message of what failed and the engine's own text as its detail.
#include "core/common/result.h"
#include "core/entries/entry.h"
#include "core/entries/entryfilter.h"
#include "core/storage/database.h"

#include <memory>
#include <optional>

// The list's totals strip over the entries of a filter.
struct EntryTotals {
    qint64 count = 0;
    qint64 fullPacks = 0;
    qint64 fullPacksAmount = 0;
    qint64 openedPacks = 0;
    qint64 openedPacksAmount = 0;
    qint64 amount = 0;
};

class EntryStore
{
public:
    explicit EntryStore(Database &db) : m_db(db) { }

    // Every entry as a table-type recordset in drug code order: the list's whole table.
    Result<std::unique_ptr<Recordset>> openAll();
    // Whether `rs` is such a whole table (its order then follows setOrder at once).
    static bool isWholeTable(const Recordset &rs);
    // Puts a whole table in an order by its index.
    Status setOrder(Recordset &whole, EntryOrder order);

    // The entries of a filter, in its order.
    Result<std::unique_ptr<Recordset>> list(const EntryFilter &filter);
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
    Database &m_db;
};
