/*
 * Builds the SQL for listing, counting and summing entries from a filter's choices, while separate
 * methods give the values for its question marks. Each condition piece begins with Where or And
 * depending on whether the pieces before it are empty, so they fit together only in the order
 * destination, package, expiry. Values are bound by position, so a bind list must keep the order
 * of the placeholders in its query.
 */
#include "core/entries/entryfilter.h"

#include "core/entries/entrycolumns.h"

QString returnGroupValue(ReturnGroup group)
{
    switch (group) {
    case ReturnGroup::All:
        break;
    case ReturnGroup::Manufacturer:
        return GroupValue::manufacturer();
    case ReturnGroup::Wholesaler:
        return GroupValue::wholesaler();
    case ReturnGroup::Association:
        return GroupValue::association();
    }
    return QString();
}

QString EntryFilter::destinationFilter() const
{
    QStringList conditions;
    // The group is one of three fixed texts and is written into the SQL, while the destination is
    // free text and stays a placeholder. With both set the result is " Where tmType = '제조사'  And
    // tmName = ? ".
    if (group != ReturnGroup::All)
        conditions << QStringLiteral("%1 = '%2' ").arg(columnName(&Entry::returnGroup), returnGroupValue(group));
    if (destination)
        conditions << QStringLiteral("%1 = ? ").arg(columnName(&Entry::destination));
    if (conditions.isEmpty())
        return QString();
    return QStringLiteral(" Where ") + conditions.join(QStringLiteral(" And "));
}

QString EntryFilter::packageFilter() const
{
    QString condition;
    switch (package) {
    case PackageChoice::All:
        // The empty text also tells expiryFilter() that no package condition precedes its own.
        return QString();
    case PackageChoice::FullPacks:
        condition = QStringLiteral(" %1 > 0 ").arg(columnName(&Entry::fullPacks));
        break;
    // The two choices overlap: an entry with 3 full and 2 opened packs passes either one.
    case PackageChoice::OpenedOnly:
        condition = QStringLiteral(" %1  > 0 ").arg(columnName(&Entry::openedPacks));
        break;
    }
    return (destinationFilter().isEmpty() ? QStringLiteral(" Where ") : QStringLiteral(" And ")) + condition;
}

QString EntryFilter::expiryFilter() const
{
    // Without a condition, entries whose expiry is empty or partial stay in the result.
    if (expiry == ExpiryChoice::All)
        return QString();
    return (destinationFilter().isEmpty() && packageFilter().isEmpty() ? QStringLiteral(" Where ")
                                                                       : QStringLiteral(" And "))
        + expiryCondition() + QLatin1Char(' ');
}

QVariantList EntryFilter::whereBinds() const
{
    QVariantList binds;
    // The same test as in destinationFilter(), so placeholder and value come and go together; the
    // package condition binds nothing.
    if (destination)
        binds << *destination;
    if (expiry != ExpiryChoice::All)
        binds << expiryBinds(expiry, today);
    return binds;
}

QString EntryFilter::expiryCondition()
{
    // Between compares texts, so the date() test must drop what is not a real day: '+0 days' makes
    // SQLite recompute the date, turning "2024-02-30" into "2024-03-01", which differs from the
    // stored text, and "2024-01" gives null.
    return QStringLiteral("%1 Between ? And ? And date(%1, '+0 days') = %1").arg(columnName(&Entry::expiry));
}

QVariantList EntryFilter::expiryBinds(ExpiryChoice choice, const QDate &today)
{
    const ExpiryRange range = rangeOf(choice, today);
    return {storedExpiry(range.first), storedExpiry(range.last)};
}

// The condition is null for a null or partial expiry; without coalesce such a row would slip past
// the first When and be counted under a dated horizon. A horizon that no entry falls in gives no
// row.
QString EntryFilter::expiryCountsQuery()
{
    // Each entry's horizon in one CASE, so a date is checked once: a text that is not a whole
    // date first, then the last day of each horizon in turn (the horizons follow each other
    // without a gap, the expired ending the day before today begins the 3 months).
    return QStringLiteral("Select Horizon, count(*) as Cnt From (Select Case When coalesce(%1, 0) = 0 Then %2 "
                          "When %3 <= ? Then %4 When %3 <= ? Then %5 When %3 <= ? Then %6 When %3 <= ? Then %7 "
                          "Else %8 End as Horizon From %9) Group By Horizon")
        .arg(expiryCondition())
        .arg(int(ExpiryHorizon::NoDate))
        .arg(columnName(&Entry::expiry))
        .arg(int(ExpiryHorizon::Expired))
        .arg(int(ExpiryHorizon::Within3Months))
        .arg(int(ExpiryHorizon::Within6Months))
        .arg(int(ExpiryHorizon::Within12Months))
        .arg(int(ExpiryHorizon::Later))
        .arg(Table::entries());
}

QVariantList EntryFilter::expiryCountsBinds(const QDate &today)
{
    // The first two values serve the Between of the first When, the next four the <= tests, in the
    // order the Case lists them.
    QVariantList binds = expiryBinds(ExpiryChoice::All, today);
    for (const ExpiryChoice choice : {ExpiryChoice::Expired, ExpiryChoice::Within3Months, ExpiryChoice::Within6Months,
                                      ExpiryChoice::Within12Months})
        binds << storedExpiry(rangeOf(choice, today).last);
    return binds;
}

QString EntryFilter::orderClause(EntryOrder order)
{
    switch (order) {
    case EntryOrder::Stored:
        break;
    case EntryOrder::DrugName:
        return QStringLiteral(" Order By %1").arg(columnName(&Entry::drugName));
    case EntryOrder::Destination:
        // These are the key columns of the index orderIndex() names for this order, in the same
        // sequence; SQLite can only read the order off the index while the two agree.
        return QStringLiteral(" Order By %1, %2, %3, %4")
            .arg(columnName(&Entry::returnGroup), columnName(&Entry::destination), columnName(&Entry::company),
                 columnName(&Entry::drugName));
    }
    return QString();
}

QString EntryFilter::orderIndex(EntryOrder order)
{
    switch (order) {
    case EntryOrder::Stored:
        break;
    case EntryOrder::DrugName:
        return Index::entriesByDrugName();
    case EntryOrder::Destination:
        return Index::entriesByDestination();
    }
    return QString();
}

EntryFilter EntryFilter::forList(ReturnGroup group, const QString &name, EntryOrder order, ExpiryChoice expiry,
                                 const QDate &today)
{
    EntryFilter filter;
    filter.group = group;
    filter.order = order;
    filter.expiry = expiry;
    filter.today = today;
    filter.scanWholeGroup = true;
    // An empty name leaves the destination unset, which means every destination rather than
    // entries with an empty one; under All the name is ignored.
    if (!name.isEmpty() && group != ReturnGroup::All)
        filter.destination = name;
    return filter;
}

QString EntryFilter::source() const
{
    // NOT INDEXED makes SQLite read the table itself instead of going through an index. Once a
    // destination is set, the planner is free to use one.
    if (scanWholeGroup && (group != ReturnGroup::All || expiry != ExpiryChoice::All) && !destination)
        return QStringLiteral("From %1 NOT INDEXED ").arg(Table::entries());
    return QStringLiteral("From %1 ").arg(Table::entries());
}

QString EntryFilter::query() const
{
    return QStringLiteral("Select * ") + source() + where() + orderClause(order);
}

QString EntryFilter::countQuery() const
{
    return QStringLiteral("Select count(*) ") + source() + where();
}

QString EntryFilter::summaryQuery() const
{
    // Over no matching rows the sums are null, while the count is 0.
    return QStringLiteral("Select sum(%1) as Sum_A, sum(%2) as Sum_P, sum(%3) as Sum_T, count(*) as Cnt_T, "
                          "sum(%4) as SumN_A, sum(%5) as sumN_P ")
               .arg(columnName(&Entry::fullPacksAmount), columnName(&Entry::openedPacksAmount),
                    columnName(&Entry::amount), columnName(&Entry::fullPacks), columnName(&Entry::openedPacks))
        + source() + where();
}

QString EntryFilter::amountColumn() const
{
    // The summed column follows the package choice: at cost 100, an entry with 3 full and 2 opened
    // packs adds 300 under FullPacks and 200 under OpenedOnly.
    switch (package) {
    case PackageChoice::FullPacks:
        return columnName(&Entry::fullPacksAmount);
    case PackageChoice::OpenedOnly:
        return columnName(&Entry::openedPacksAmount);
    case PackageChoice::All:
        break;
    }
    return columnName(&Entry::amount);
}

QString EntryFilter::totalsQuery() const
{
    // The name's condition comes after the filter's own, so it must open with Where when there are
    // none.
    const QString conditions = where();
    return QStringLiteral("Select count(*) as Cnt_total, sum(%1) as Sum_Total From %2 ")
               .arg(amountColumn(), Table::entries())
        + conditions + (conditions.isEmpty() ? QStringLiteral(" Where ") : QStringLiteral(" And "))
        + QStringLiteral("%1 = ?").arg(columnName(&Entry::destination));
}

QVariantList EntryFilter::totalsBinds(const QString &groupName) const
{
    QVariantList binds = whereBinds();
    // Last, because the name's placeholder ends the query.
    binds << groupName;
    return binds;
}

// Takes the values of whereBinds() alone. Entries with a null destination form a group of their
// own, which the "= ?" of totalsQuery() cannot match.
QString EntryFilter::groupTotalsQuery() const
{
    // One pass over the table in storage order; the few hundred names are grouped as it goes.
    return QStringLiteral("Select %1, count(*) as Cnt_total, sum(%2) as Sum_Total From %3 NOT INDEXED ")
               .arg(columnName(&Entry::destination), amountColumn(), Table::entries())
        + where() + QStringLiteral(" Group By %1").arg(columnName(&Entry::destination));
}
