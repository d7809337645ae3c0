/*
 * Collects the values of one entry through chained setters and turns them into a table row. The
 * setters only store what they are given; entry() works out the count and the amounts, and
 * fields() and both insert methods go through it, so the setters may be called in any order.
 */
#include "support/entrybuilder.h"

#include <QDebug>

#include "core/entries/entrycolumns.h"
#include "core/storage/entrystore.h"

EntryBuilder::EntryBuilder()
{
    // A text column is never null: the program writes an empty text.
    for (const EntryColumn &c : kEntryColumns) {
        // c.text points to a member of Entry, so this sets the column's own field; number columns
        // keep what Entry starts with.
        if (!c.isNumber())
            m_entry.*c.text = QStringLiteral("");
    }
}

namespace {

// Holds the constructor's rule when a setter gets a null string, such as the default code of
// company().
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

EntryBuilder &EntryBuilder::drug(const QString &name)
{
    m_entry.drugName = text(name);
    return *this;
}

EntryBuilder &EntryBuilder::code(const QString &drugCode)
{
    m_entry.drugCode = text(drugCode);
    return *this;
}

EntryBuilder &EntryBuilder::company(const QString &name, const QString &code)
{
    m_entry.company = text(name);
    m_entry.companyCode = text(code);
    return *this;
}

EntryBuilder &EntryBuilder::unit(const QString &unit)
{
    m_entry.unit = text(unit);
    return *this;
}

EntryBuilder &EntryBuilder::cost(qint64 unitCost)
{
    m_entry.cost = unitCost;
    return *this;
}

EntryBuilder &EntryBuilder::quantities(qint64 full, qint64 opened)
{
    m_entry.fullPacks = full;
    m_entry.openedPacks = opened;
    return *this;
}

EntryBuilder &EntryBuilder::count(qint64 packs)
{
    m_count = packs;
    return *this;
}

EntryBuilder &EntryBuilder::expiry(const QString &date)
{
    m_entry.expiry = text(date);
    return *this;
}

EntryBuilder &EntryBuilder::destination(const QString &group, const QString &name)
{
    m_entry.returnGroup = text(group);
    m_entry.destination = text(name);
    return *this;
}

EntryBuilder &EntryBuilder::amounts(qint64 total, qint64 full, qint64 opened)
{
    // The default zeros count as given: amounts(500) stores 500, 0 and 0, whatever the cost.
    m_total = total;
    m_fullAmount = full;
    m_openedAmount = opened;
    return *this;
}

EntryBuilder &EntryBuilder::purchased(const QString &date)
{
    m_entry.purchaseDate = text(date);
    return *this;
}

Entry EntryBuilder::entry() const
{
    Entry e = m_entry;
    // A cost of 120 and 30 full packs give a count of 30 and an amount of 3600. With count(5) only
    // totalPacks changes, since the amounts go by the pack fields.
    e.totalPacks = m_count.value_or(e.fullPacks + e.openedPacks);
    e.fullPacksAmount = m_fullAmount.value_or(e.cost * e.fullPacks);
    e.openedPacksAmount = m_openedAmount.value_or(e.cost * e.openedPacks);
    e.amount = m_total.value_or(e.fullPacksAmount + e.openedPacksAmount);
    return e;
}

FieldValues EntryBuilder::fields() const
{
    return entryFields(entry());
}

std::optional<qint64> EntryBuilder::insertInto(Database &db) const
{
    const auto rowid = db.insert(Table::entries(), fields());
    if (!rowid)
        qWarning() << "entry not added:" << m_entry.drugName << db.lastError();
    return rowid;
}

bool EntryBuilder::insertNumbered(Database &db, int n, const std::function<void(EntryBuilder &, int)> &vary) const
{
    if (!db.transaction()) {
        qWarning() << "no transaction:" << db.lastError();
        return false;
    }
    for (int i = 1; i <= n; ++i) {
        // A fresh copy each round, so what vary sets for entry 1 does not carry over into entry 2.
        EntryBuilder entry = *this;
        vary(entry, i);
        if (!entry.insertInto(db)) {
            // One failed insert takes back the entries added before it.
            db.rollback();
            return false;
        }
    }
    return db.commit().ok();
}
