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
