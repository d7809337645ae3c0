#pragma once
// Which entries a list, its totals, the status report and the workbook take, and in which order:
// a return group, one destination name, a package form, an expiry horizon. The conditions and
// their bound values are composed here alone; a destination name and the days of a horizon are
// always bound parameters.
#include "core/entries/expiry.h"

#include <QDate>
#include <QString>
#include <QVariantList>

#include <optional>

enum class ReturnGroup { All, Manufacturer, Wholesaler, Association };
enum class PackageChoice { All, FullPacks, OpenedOnly };
// Stored: the table's own order; DrugName: by drug name; Destination: by return group,
// destination, company and drug name (the report's order).
enum class EntryOrder { Stored, DrugName, Destination };

// The stored tmType value of a group; empty for All.
QString returnGroupValue(ReturnGroup group);

struct EntryFilter {
    ReturnGroup group = ReturnGroup::All;
    // One destination exactly as given (an empty text matches only an empty destination); none:
    // every destination.
    std::optional<QString> destination;
    PackageChoice package = PackageChoice::All;
    // The expiry horizon and the day it counts from (expiry.h); `today` matters only with a
    // horizon chosen.
    ExpiryChoice expiry = ExpiryChoice::All;
    QDate today;
    EntryOrder order = EntryOrder::Destination;
    // A whole group, or a horizon over every group, is read in one pass over the table (the entry
    // list's reading; see source()).
    bool scanWholeGroup = false;

    // " Where tmType = '제조사' ", " Where tmName = ? ", both joined with " And ", or empty. A
    // group is a literal, so that the planner reads it through the index MT_TmType.
    QString destinationFilter() const;
    // " stUnitA > 0 " or " stUnitP  > 0 " joined with " Where " or " And ", or empty.
    QString packageFilter() const;
    // With a horizon: " TimeDate Between ? And ? And <a whole date> " joined with " Where " or
    // " And ", or empty.
    QString expiryFilter() const;
    // Every condition.
    QString where() const { return destinationFilter() + packageFilter() + expiryFilter(); }
    // The bound values of the conditions: the destination name, when one is given, then the first
    // and the last day of the horizon.
    QVariantList whereBinds() const;
    // The condition that an expiry lies in a range of days, bound with expiryBinds: a whole date of
    // the calendar (SQLite's date() with a modifier moves 2025-02-30 to March, so only a real day
    // reads back the same) between the range's days, as texts compared.
    static QString expiryCondition();
    static QVariantList expiryBinds(ExpiryChoice choice, const QDate &today);
    // The number of entries in each horizon in one pass over the table: one row (Horizon, Cnt)
    // for each ExpiryHorizon that has entries, bound with expiryCountsBinds(today).
    static QString expiryCountsQuery();
    static QVariantList expiryCountsBinds(const QDate &today);
    // " Order By ..." of an order; empty for the stored order.
    static QString orderClause(EntryOrder order);
    // The index that keeps a whole table in an order; empty for the stored order.
    static QString orderIndex(EntryOrder order);

    // The entry list's filter: a destination name narrows a group to that name; a name without a
    // group is left out (the destination box holds text only under a group). A whole group is
    // read by a scan.
    static EntryFilter forList(ReturnGroup group, const QString &name, EntryOrder order,
                               ExpiryChoice expiry = ExpiryChoice::All, const QDate &today = QDate());

    // The table to read, "From St_Drug ...". With scanWholeGroup, a whole group is read by a
    // scan: it holds a large share of the entries, which one pass over the table reads in storage
    // order, where the group index would look every row up on its own and read the table in a
    // scattered order. A horizon over every group is read the same way and its rows sorted,
    // rather than every entry looked up in the order's index to keep a few. One destination is a
    // small share, which the group index finds.
    QString source() const;
    // Every column of the selected entries in the filter's order.
    QString query() const;
    // The number of selected entries.
    QString countQuery() const;
    // The list's totals strip: Sum_A, Sum_P, Sum_T, Cnt_T, SumN_A, SumN_P over the selection.
    QString summaryQuery() const;
    // The column that holds the amount of the package form: Price, Price_A or Price_P.
    QString amountColumn() const;
    // Count and sum of the amount over the selected entries of one destination name (the
    // report's group footer); the name is the last bound value.
    QString totalsQuery() const;
    QVariantList totalsBinds(const QString &groupName) const;
    // Count and sum of the amount over the selected entries of every destination name at once:
    // one row per name (tmName, Cnt_total, Sum_Total), bound with whereBinds().
    QString groupTotalsQuery() const;
};
