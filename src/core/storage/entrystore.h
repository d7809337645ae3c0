#pragma once
// The stored entries (St_Drug): the rows a list shows for a filter, their totals, and every write.
// A failure carries the Korean message of what failed and the engine's own text as its detail.
#include "core/common/result.h"
#include "core/entries/entryfilter.h"
#include "core/storage/database.h"

#include <memory>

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

    // Adds an entry; gives its rowid.
    Result<qint64> add(const FieldValues &fields);
    // Writes over the current row of `shown`, or deletes it, while the stored row still holds what
    // `shown` read: true. False when it was changed or removed elsewhere meanwhile (nothing is
    // written then).
    Result<bool> change(Recordset &shown, const FieldValues &fields);
    Result<bool> remove(Recordset &shown);
    // Deletes every entry.
    Status removeAll();

private:
    Database &m_db;
};
