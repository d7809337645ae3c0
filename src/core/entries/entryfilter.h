#pragma once
// Which entries a list, its totals, the status report and the workbook take, and in which order:
// a return group, one destination name, a package form. The conditions and their bound values
// are composed here alone; a destination name is always a bound parameter.
#include <QString>
#include <QVariantList>

#include <optional>

enum class ReturnGroup { All, Manufacturer, Wholesaler, Association };
enum class PackageChoice { All, FullPacks, OpenedOnly };
// Stored: the table's own order; DrugName: by drug name; Destination: by return group,
// destination, company and drug name (the report's order).
enum class EntryOrder { Stored, DrugName, Destination };

// The stored tmType value of a group; empty for All.
QString ReturnGroupValue(ReturnGroup group);

struct EntryFilter {
    ReturnGroup group = ReturnGroup::All;
    // One destination exactly as given (an empty text matches only an empty destination); none:
    // every destination.
    std::optional<QString> destination;
    PackageChoice package = PackageChoice::All;
    EntryOrder order = EntryOrder::Destination;
    // A whole group is read in one pass over the table (the entry list's reading; see Source()).
    bool scanWholeGroup = false;

    // " Where tmType = '제조사' ", " Where tmName = ? ", both joined with " And ", or empty. A
    // group is a literal, so that the planner reads it through the index MT_TmType.
    QString DestinationFilter() const;
    // " stUnitA > 0 " or " stUnitP  > 0 " joined with " Where " or " And ", or empty.
    QString PackageFilter() const;
    // Both conditions.
    QString Where() const { return DestinationFilter() + PackageFilter(); }
    // The bound values of the conditions (the destination name, when one is given).
    QVariantList Binds() const;
    // " Order By ..." of an order; empty for the stored order.
    static QString OrderClause(EntryOrder order);
    // The index that keeps a whole table in an order; empty for the stored order.
    static QString OrderIndex(EntryOrder order);

    // The entry list's filter: a destination name narrows a group to that name; a name without a
    // group is left out (the destination box holds text only under a group). A whole group is
    // read by a scan.
    static EntryFilter ForList(ReturnGroup group, const QString &name, EntryOrder order);

    // The table to read, "From St_Drug ...". With scanWholeGroup, a whole group is read by a
    // scan: it holds a large share of the entries, which one pass over the table reads in storage
    // order, where the group index would look every row up on its own and read the table in a
    // scattered order. One destination is a small share, which the group index finds.
    QString Source() const;
    // Every column of the selected entries in the filter's order.
    QString Query() const;
    // The number of selected entries.
    QString CountQuery() const;
    // The list's totals strip: Sum_A, Sum_P, Sum_T, Cnt_T, SumN_A, SumN_P over the selection.
    QString SummaryQuery() const;
    // The column that holds the amount of the package form: Price, Price_A or Price_P.
    QString AmountColumn() const;
    // Count and sum of the amount over the selected entries of one destination name (the
    // report's group footer); the name is the last bound value.
    QString TotalsQuery() const;
    QVariantList TotalsBinds(const QString &groupName) const;
    // Count and sum of the amount over the selected entries of every destination name at once:
    // one row per name (tmName, Cnt_total, Sum_Total), bound with Binds().
    QString GroupTotalsQuery() const;
};
