#include "core/entries/entryfilter.h"

#include "core/storage/tables.h"

QString ReturnGroupValue(ReturnGroup group)
{
    switch (group) {
    case ReturnGroup::All:
        break;
    case ReturnGroup::Manufacturer:
        return GroupValue::Manufacturer();
    case ReturnGroup::Wholesaler:
        return GroupValue::Wholesaler();
    case ReturnGroup::Association:
        return GroupValue::Association();
    }
    return QString();
}

QString EntryFilter::DestinationFilter() const
{
    QStringList conditions;
    if (group != ReturnGroup::All)
        conditions << QStringLiteral("%1 = '%2' ").arg(Column::ReturnGroup(), ReturnGroupValue(group));
    if (destination)
        conditions << QStringLiteral("%1 = ? ").arg(Column::Destination());
    if (conditions.isEmpty())
        return QString();
    return QStringLiteral(" Where ") + conditions.join(QStringLiteral(" And "));
}

QString EntryFilter::PackageFilter() const
{
    QString condition;
    switch (package) {
    case PackageChoice::All:
        return QString();
    case PackageChoice::FullPacks:
        condition = QStringLiteral(" %1 > 0 ").arg(Column::FullPacks());
        break;
    case PackageChoice::OpenedOnly:
        condition = QStringLiteral(" %1  > 0 ").arg(Column::OpenedPacks());
        break;
    }
    return (DestinationFilter().isEmpty() ? QStringLiteral(" Where ") : QStringLiteral(" And ")) + condition;
}

QString EntryFilter::ExpiryFilter() const
{
    if (expiry == ExpiryChoice::All)
        return QString();
    return (DestinationFilter().isEmpty() && PackageFilter().isEmpty() ? QStringLiteral(" Where ")
                                                                       : QStringLiteral(" And "))
        + ExpiryCondition() + QLatin1Char(' ');
}

QVariantList EntryFilter::Binds() const
{
    QVariantList binds;
    if (destination)
        binds << *destination;
    if (expiry != ExpiryChoice::All)
        binds << ExpiryBinds(expiry, today);
    return binds;
}

QString EntryFilter::ExpiryCondition()
{
    return QStringLiteral("%1 Between ? And ? And date(%1, '+0 days') = %1").arg(Column::Expiry());
}

QVariantList EntryFilter::ExpiryBinds(ExpiryChoice choice, const QDate &today)
{
    const ExpiryRange range = RangeOf(choice, today);
    return {StoredExpiry(range.first), StoredExpiry(range.last)};
}

QString EntryFilter::ExpiryCountsQuery()
{
    // Each entry's horizon in one CASE, so a date is checked once: a text that is not a whole
    // date first, then the last day of each horizon in turn (the horizons follow each other
    // without a gap, the expired ending the day before today begins the 3 months).
    return QStringLiteral("Select Horizon, count(*) as Cnt From (Select Case When coalesce(%1, 0) = 0 Then %2 "
                          "When %3 <= ? Then %4 When %3 <= ? Then %5 When %3 <= ? Then %6 When %3 <= ? Then %7 "
                          "Else %8 End as Horizon From %9) Group By Horizon")
        .arg(ExpiryCondition())
        .arg(int(ExpiryHorizon::NoDate))
        .arg(Column::Expiry())
        .arg(int(ExpiryHorizon::Expired))
        .arg(int(ExpiryHorizon::Within3Months))
        .arg(int(ExpiryHorizon::Within6Months))
        .arg(int(ExpiryHorizon::Within12Months))
        .arg(int(ExpiryHorizon::Later))
        .arg(Table::Entries());
}

QVariantList EntryFilter::ExpiryCountsBinds(const QDate &today)
{
    QVariantList binds = ExpiryBinds(ExpiryChoice::All, today);
    for (const ExpiryChoice choice : {ExpiryChoice::Expired, ExpiryChoice::Within3Months, ExpiryChoice::Within6Months,
                                      ExpiryChoice::Within12Months})
        binds << StoredExpiry(RangeOf(choice, today).last);
    return binds;
}

QString EntryFilter::OrderClause(EntryOrder order)
{
    switch (order) {
    case EntryOrder::Stored:
        break;
    case EntryOrder::DrugName:
        return QStringLiteral(" Order By %1").arg(Column::DrugName());
    case EntryOrder::Destination:
        return QStringLiteral(" Order By %1, %2, %3, %4")
            .arg(Column::ReturnGroup(), Column::Destination(), Column::Company(), Column::DrugName());
    }
    return QString();
}

QString EntryFilter::OrderIndex(EntryOrder order)
{
    switch (order) {
    case EntryOrder::Stored:
        break;
    case EntryOrder::DrugName:
        return Index::EntriesByDrugName();
    case EntryOrder::Destination:
        return Index::EntriesByDestination();
    }
    return QString();
}

EntryFilter EntryFilter::ForList(ReturnGroup group, const QString &name, EntryOrder order, ExpiryChoice expiry,
                                 const QDate &today)
{
    EntryFilter filter;
    filter.group = group;
    filter.order = order;
    filter.expiry = expiry;
    filter.today = today;
    filter.scanWholeGroup = true;
    if (!name.isEmpty() && group != ReturnGroup::All)
        filter.destination = name;
    return filter;
}

QString EntryFilter::Source() const
{
    if (scanWholeGroup && (group != ReturnGroup::All || expiry != ExpiryChoice::All) && !destination)
        return QStringLiteral("From %1 NOT INDEXED ").arg(Table::Entries());
    return QStringLiteral("From %1 ").arg(Table::Entries());
}

QString EntryFilter::Query() const
{
    return QStringLiteral("Select * ") + Source() + Where() + OrderClause(order);
}

QString EntryFilter::CountQuery() const
{
    return QStringLiteral("Select count(*) ") + Source() + Where();
}

QString EntryFilter::SummaryQuery() const
{
    return QStringLiteral("Select sum(%1) as Sum_A, sum(%2) as Sum_P, sum(%3) as Sum_T, count(*) as Cnt_T, "
                          "sum(%4) as SumN_A, sum(%5) as sumN_P ")
               .arg(Column::FullPacksAmount(), Column::OpenedPacksAmount(), Column::Amount(), Column::FullPacks(),
                    Column::OpenedPacks())
        + Source() + Where();
}

QString EntryFilter::AmountColumn() const
{
    switch (package) {
    case PackageChoice::FullPacks:
        return Column::FullPacksAmount();
    case PackageChoice::OpenedOnly:
        return Column::OpenedPacksAmount();
    case PackageChoice::All:
        break;
    }
    return Column::Amount();
}

QString EntryFilter::TotalsQuery() const
{
    const QString conditions = Where();
    return QStringLiteral("Select count(*) as Cnt_total, sum(%1) as Sum_Total From %2 ")
               .arg(AmountColumn(), Table::Entries())
        + conditions + (conditions.isEmpty() ? QStringLiteral(" Where ") : QStringLiteral(" And "))
        + QStringLiteral("%1 = ?").arg(Column::Destination());
}

QVariantList EntryFilter::TotalsBinds(const QString &groupName) const
{
    QVariantList binds = Binds();
    binds << groupName;
    return binds;
}

QString EntryFilter::GroupTotalsQuery() const
{
    // One pass over the table in storage order; the few hundred names are grouped as it goes.
    return QStringLiteral("Select %1, count(*) as Cnt_total, sum(%2) as Sum_Total From %3 NOT INDEXED ")
               .arg(Column::Destination(), AmountColumn(), Table::Entries())
        + Where() + QStringLiteral(" Group By %1").arg(Column::Destination());
}
