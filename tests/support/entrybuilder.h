#pragma once
// One way for tests to put a stock entry (a row of St_Drug) into a database:
//
//     EntryBuilder().drug("타이레놀정").destination("제조사", "한국얀센").cost(120).quantities(30).insertInto(db);
//
// Every column is written: texts not given are empty and numbers not given are 0, as the table's
// defaults are. The stock count is full + opened packs and the amounts follow from the unit cost
// (cost × packs), as the program stores them, unless a test gives them itself.
#include "core/storage/database.h"

#include <QString>

#include <functional>
#include <optional>

class EntryBuilder
{
public:
    EntryBuilder &drug(const QString &name); // EtcName
    EntryBuilder &code(const QString &drugCode); // drugCode
    EntryBuilder &company(const QString &name, const QString &code = QString()); // SplName, splcode
    EntryBuilder &unit(const QString &unit); // Unit
    EntryBuilder &cost(qint64 unitCost); // Cost
    EntryBuilder &quantities(qint64 full, qint64 opened = 0); // stUnitA, stUnitP (and stUnitT = full + opened)
    EntryBuilder &count(qint64 packs); // stUnitT where it differs from full + opened
    EntryBuilder &expiry(const QString &date); // TimeDate
    EntryBuilder &destination(const QString &group, const QString &name); // tmType, tmName
    EntryBuilder &amounts(qint64 total, qint64 full = 0, qint64 opened = 0); // Price, Price_A, Price_P as given
    EntryBuilder &purchased(const QString &date); // indate

    // The sixteen columns in the table's order, as they will be stored.
    FieldValues fields() const;
    // Adds the entry; gives its rowid, or nothing (with the database's error as a warning).
    [[nodiscard]] std::optional<qint64> insertInto(Database &db) const;
    // Adds `n` entries in one transaction, entry i (from 1) as `vary` makes it from this one.
    [[nodiscard]] bool insertNumbered(Database &db, int n, const std::function<void(EntryBuilder &, int)> &vary) const;

private:
    QString m_name, m_code, m_company, m_companyCode, m_unit, m_expiry, m_group, m_destination, m_purchased;
    qint64 m_cost = 0, m_full = 0, m_opened = 0;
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
