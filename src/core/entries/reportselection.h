#pragma once
// Which entries the status report and the workbook take: a condition on the return destination
// (a return group or one destination name) and one on the package form, in the query forms that
// the print/export dialog has always used. A typed destination name is a bound parameter.
#include <QString>
#include <QVariantList>

enum class DestinationChoice { All, Manufacturer, Wholesaler, Association, Named };
enum class PackageChoice { All, FullPacks, OpenedOnly };

struct ReportSelection {
    DestinationChoice destination = DestinationChoice::All;
    PackageChoice package = PackageChoice::All;
    QString name; // the destination name for Named, exactly as typed

    // " Where tmType = '제조사' " and the like, " Where tmName = ? " for a name, or empty.
    QString DestinationFilter() const;
    // " stUnitA > 0 " or " stUnitP  > 0 " joined with " Where " or " And ", or empty.
    QString PackageFilter() const;
    // The bound values of the conditions (the name, when one is given).
    QVariantList Binds() const;
    // "Select * From St_Drug " + conditions + " Order By tmType, tmName, splName, EtcName".
    QString Query() const;
    // The column that holds the amount of the package form: Price, Price_A or Price_P.
    QString AmountColumn() const;
    // Count and sum of the amount over the selected entries of one destination name; the name
    // is the last bound value.
    QString TotalsQuery() const;
    QVariantList TotalsBinds(const QString &groupName) const;
    // Count and sum of the amount over the selected entries of every destination name at once:
    // one row per name (tmName, Cnt_total, Sum_Total), bound with Binds().
    QString GroupTotalsQuery() const;
};

// The entry list's return-group filter, as "조  회" and the totals strip use it. `group`: 0 every
// entry, 1 제조사, 2 도매상, 3 약사회; a destination name under a group narrows the group to
// that name (a bound value, appended to `binds`); a name without a group is left out. Gives the
// table and its conditions: "From st_Drug ..." to follow a select list.
QString ListSource(int group, const QString &name, QVariantList &binds);
// The totals strip's query over a ListSource.
QString ListTotalsQuery(const QString &source);
