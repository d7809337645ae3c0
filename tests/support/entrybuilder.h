#pragma once
// One way for tests to make a stock entry and put it (a row of St_Drug) into a database:
//
//     EntryBuilder().drug("타이레놀정").destination("제조사", "한국얀센").cost(120).quantities(30).insertInto(db);
//
// Every column is written: texts not given are empty and numbers not given are 0, as the table's
// defaults are. The stock count is full + opened packs and the amounts follow from the unit cost
// (cost × packs), as the program stores them, unless a test gives them itself.
#include "core/entries/entry.h"
#include "core/storage/database.h"

#include <QString>

#include <functional>
#include <optional>

class EntryBuilder
{
public:
    EntryBuilder();

    EntryBuilder &drug(const QString &name);
    EntryBuilder &code(const QString &drugCode);
    EntryBuilder &company(const QString &name, const QString &code = QString());
    EntryBuilder &unit(const QString &unit);
    EntryBuilder &cost(qint64 unitCost);
    EntryBuilder &quantities(qint64 full, qint64 opened = 0);
    EntryBuilder &count(qint64 packs); // the total where it differs from full + opened
    EntryBuilder &expiry(const QString &date);
    EntryBuilder &destination(const QString &group, const QString &name);
    EntryBuilder &amounts(qint64 total, qint64 full = 0, qint64 opened = 0); // the three amounts as given
    EntryBuilder &purchased(const QString &date);

    // The entry as it will be stored (rowid -1).
    Entry entry() const;
    // Its columns in the table's order (entryFields).
    FieldValues fields() const;
    // Adds the entry; gives its rowid, or nothing (with the database's error as a warning).
    [[nodiscard]] std::optional<qint64> insertInto(Database &db) const;
    // Adds `n` entries in one transaction, entry i (from 1) as `vary` makes it from this one.
    [[nodiscard]] bool insertNumbered(Database &db, int n, const std::function<void(EntryBuilder &, int)> &vary) const;

private:
    Entry m_entry;
    std::optional<qint64> m_count;
    std::optional<qint64> m_total, m_fullAmount, m_openedAmount;
};

// The plain entry that the long lists of the workbook and job tests are made of: one full pack of
// a 한미 tablet at 100, expiring 2026-01-31, bought 2024-01-02 (the name and destination are each
// test's own).
inline EntryBuilder plainTabletEntry()
{
    return EntryBuilder()
        .code("0640")
        .company("한미", "C1")
        .unit("T")
        .cost(100)
        .quantities(1)
        .expiry("2026-01-31")
        .purchased("2024-01-02");
}
