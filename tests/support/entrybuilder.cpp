/*
 * Collects the values of a stock entry through chained setters and turns them into a row of
 * St_Drug. Nothing reaches the database until one of the insert methods runs; both go through
 * fields(), where the counts and amounts not given are worked out. The builder itself stays
 * unchanged by inserting, so one can serve as the pattern for many rows.
 */
#include "support/entrybuilder.h"

#include <QDebug>

namespace {

// A text column is never null: the program writes an empty text.
QString text(const QString &s)
{
    // Members that a test never set are null strings; they become empty ones here.
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

EntryBuilder &EntryBuilder::drug(const QString &name)
{
    m_name = name;
    return *this;
}

EntryBuilder &EntryBuilder::code(const QString &drugCode)
{
    m_code = drugCode;
    return *this;
}

EntryBuilder &EntryBuilder::company(const QString &name, const QString &code)
{
    // Both values are replaced: a call without a code clears one set earlier.
    m_company = name;
    m_companyCode = code;
    return *this;
}

EntryBuilder &EntryBuilder::unit(const QString &unit)
{
    m_unit = unit;
    return *this;
}

EntryBuilder &EntryBuilder::cost(qint64 unitCost)
{
    m_cost = unitCost;
    return *this;
}

EntryBuilder &EntryBuilder::quantities(qint64 full, qint64 opened)
{
    m_full = full;
    m_opened = opened;
    return *this;
}

EntryBuilder &EntryBuilder::count(qint64 packs)
{
    m_count = packs;
    return *this;
}

EntryBuilder &EntryBuilder::expiry(const QString &date)
{
    m_expiry = date;
    return *this;
}

EntryBuilder &EntryBuilder::destination(const QString &group, const QString &name)
{
    m_group = group;
    m_destination = name;
    return *this;
}

EntryBuilder &EntryBuilder::amounts(qint64 total, qint64 full, qint64 opened)
{
    // All three count as given from here on, even those left at their default: amounts(1000)
    // stores 0 for the full and opened amounts, whatever the cost.
    m_total = total;
    m_fullAmount = full;
    m_openedAmount = opened;
    return *this;
}

EntryBuilder &EntryBuilder::purchased(const QString &date)
{
    m_purchased = date;
    return *this;
}

FieldValues EntryBuilder::fields() const
{
    // With cost 120 and quantities 30 and 2, the amounts are 3600 and 240, the total 3840 and the
    // count 32. A value given as 0 is kept, since value_or steps in just for one never set. The
    // total adds up the amounts after such replacement.
    const qint64 fullAmount = m_fullAmount.value_or(m_cost * m_full);
    const qint64 openedAmount = m_openedAmount.value_or(m_cost * m_opened);
    return {{QStringLiteral("EtcName"), text(m_name)},
            {QStringLiteral("DrugCode"), text(m_code)},
            {QStringLiteral("SplName"), text(m_company)},
            {QStringLiteral("splcode"), text(m_companyCode)},
            {QStringLiteral("Unit"), text(m_unit)},
            {QStringLiteral("Cost"), m_cost},
            {QStringLiteral("stUnitA"), m_full},
            {QStringLiteral("stUnitP"), m_opened},
            {QStringLiteral("stUnitT"), m_count.value_or(m_full + m_opened)},
            {QStringLiteral("TimeDate"), text(m_expiry)},
            {QStringLiteral("tmType"), text(m_group)},
            {QStringLiteral("tmName"), text(m_destination)},
            {QStringLiteral("Price"), m_total.value_or(fullAmount + openedAmount)},
            {QStringLiteral("Price_A"), fullAmount},
            {QStringLiteral("Price_P"), openedAmount},
            {QStringLiteral("indate"), text(m_purchased)}};
}

std::optional<qint64> EntryBuilder::insertInto(Database &db) const
{
    const auto rowid = db.insert(QStringLiteral("St_Drug"), fields());
    if (!rowid)
        qWarning() << "entry not added:" << m_name << db.lastError();
    return rowid;
}

bool EntryBuilder::insertNumbered(Database &db, int n, const std::function<void(EntryBuilder &, int)> &vary) const
{
    if (!db.transaction()) {
        qWarning() << "no transaction:" << db.lastError();
        return false;
    }
    for (int i = 1; i <= n; ++i) {
        // Each round starts from a fresh copy, so what vary sets for one entry does not carry over
        // to the next.
        EntryBuilder entry = *this;
        vary(entry, i);
        if (!entry.insertInto(db)) {
            // One failed row takes back the earlier ones, so the caller finds either all n entries
            // or none of them.
            db.rollback();
            return false;
        }
    }
    return db.commit().ok();
}
