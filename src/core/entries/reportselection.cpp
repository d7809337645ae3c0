#include "core/entries/reportselection.h"

QString ReportSelection::DestinationFilter() const
{
    switch (destination) {
    case DestinationChoice::All:
        return QString();
    case DestinationChoice::Manufacturer:
        return QStringLiteral(" Where tmType = '제조사' ");
    case DestinationChoice::Wholesaler:
        return QStringLiteral(" Where tmType = '도매상' ");
    case DestinationChoice::Association:
        return QStringLiteral(" Where tmType = '약사회' ");
    case DestinationChoice::Named:
        return QStringLiteral(" Where tmName = ? ");
    }
    return QString();
}

QString ReportSelection::PackageFilter() const
{
    QString condition;
    switch (package) {
    case PackageChoice::All:
        return QString();
    case PackageChoice::FullPacks:
        condition = QStringLiteral(" stUnitA > 0 ");
        break;
    case PackageChoice::OpenedOnly:
        condition = QStringLiteral(" stUnitP  > 0 ");
        break;
    }
    return (DestinationFilter().isEmpty() ? QStringLiteral(" Where ") : QStringLiteral(" And ")) + condition;
}

QVariantList ReportSelection::Binds() const
{
    if (destination == DestinationChoice::Named)
        return {name};
    return {};
}

QString ReportSelection::Query() const
{
    return QStringLiteral("Select * From St_Drug ") + DestinationFilter() + PackageFilter()
        + QStringLiteral(" Order By tmType, tmName, splName, EtcName");
}

QString ReportSelection::AmountColumn() const
{
    switch (package) {
    case PackageChoice::FullPacks:
        return QStringLiteral("Price_A");
    case PackageChoice::OpenedOnly:
        return QStringLiteral("Price_P");
    case PackageChoice::All:
        break;
    }
    return QStringLiteral("Price");
}

QString ReportSelection::TotalsQuery() const
{
    const QString conditions = DestinationFilter() + PackageFilter();
    return QStringLiteral("Select count(*) as Cnt_total, sum(%1) as Sum_Total From St_Drug ").arg(AmountColumn())
        + conditions + (conditions.isEmpty() ? QStringLiteral(" Where ") : QStringLiteral(" And "))
        + QStringLiteral("tmName = ?");
}

QVariantList ReportSelection::TotalsBinds(const QString &groupName) const
{
    QVariantList binds = Binds();
    binds << groupName;
    return binds;
}

QString ReportSelection::GroupTotalsQuery() const
{
    // One pass over the table in storage order; the few hundred names are grouped as it goes.
    return QStringLiteral("Select tmName, count(*) as Cnt_total, sum(%1) as Sum_Total From St_Drug NOT INDEXED ")
               .arg(AmountColumn())
        + DestinationFilter() + PackageFilter() + QStringLiteral(" Group By tmName");
}

QString ListSource(int group, const QString &name, QVariantList &binds)
{
    QString type;
    switch (group) {
    case 1:
        type = QStringLiteral("제조사");
        break;
    case 2:
        type = QStringLiteral("도매상");
        break;
    case 3:
        type = QStringLiteral("약사회");
        break;
    default:
        return QStringLiteral("From st_Drug ");
    }
    if (name.isEmpty()) {
        // A group holds a large share of the entries: one pass over the table reads them in
        // storage order, where the group index would look every row up on its own and read
        // the table in a scattered order.
        return QStringLiteral("From st_Drug NOT INDEXED where tmType = '%1' ").arg(type);
    }
    // One destination is a small share: the group index finds its rows.
    binds << name;
    return QStringLiteral("From st_Drug where tmType = '%1'  and tmName = ?").arg(type);
}

QString ListTotalsQuery(const QString &source)
{
    return QStringLiteral("Select sum(Price_A) as Sum_A, sum(Price_P) as Sum_P, sum(Price) as Sum_T, ")
        + QStringLiteral("count(*) as Cnt_T, sum(stUnitA) as SumN_A, sum(stUnitP) as sumN_P ") + source;
}
