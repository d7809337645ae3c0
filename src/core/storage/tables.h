#pragma once
// The names of the tables, columns and indexes that the program reads and writes, and the stored
// values of the three return groups: each written here once, for the stores, the entry filter,
// the report and the export.
#include <QString>

namespace Table {
inline QString Entries()
{
    return QStringLiteral("St_Drug");
}
inline QString DrugMaster()
{
    return QStringLiteral("B_Drug");
}
inline QString Pharmacy()
{
    return QStringLiteral("PharmInfo");
}
inline QString SubChapters()
{
    return QStringLiteral("rgCode");
}
inline QString Suppliers()
{
    return QStringLiteral("SplData");
}
} // namespace Table

namespace Column {
// Entries and the drug master.
inline QString DrugName()
{
    return QStringLiteral("EtcName");
}
inline QString DrugCode()
{
    return QStringLiteral("DrugCode");
}
inline QString Company()
{
    return QStringLiteral("SplName");
}
inline QString CompanyCode()
{
    return QStringLiteral("splcode");
}
inline QString ReturnGroup()
{
    return QStringLiteral("tmType");
}
inline QString Destination()
{
    return QStringLiteral("tmName");
}
inline QString FullPacks()
{
    return QStringLiteral("stUnitA");
}
inline QString OpenedPacks()
{
    return QStringLiteral("stUnitP");
}
inline QString Amount()
{
    return QStringLiteral("Price");
}
inline QString FullPacksAmount()
{
    return QStringLiteral("Price_A");
}
inline QString OpenedPacksAmount()
{
    return QStringLiteral("Price_P");
}
// The expiry, "YYYY-MM-DD" or empty (older files may hold partial or unreadable texts).
inline QString Expiry()
{
    return QStringLiteral("TimeDate");
}
// Suppliers.
inline QString SupplierCode()
{
    return QStringLiteral("splcode");
}
inline QString SupplierName()
{
    return QStringLiteral("splname");
}
// Sub-chapters of the association.
inline QString SubChapterCode()
{
    return QStringLiteral("rgCode");
}
inline QString ChapterName()
{
    return QStringLiteral("jibuName");
}
inline QString SubChapterName()
{
    return QStringLiteral("bunName");
}
} // namespace Column

namespace Index {
// The orders of the entries: by drug code, by drug name, by group, destination, company and name.
inline QString EntriesByDrugCode()
{
    return QStringLiteral("drugcode");
}
inline QString EntriesByDrugName()
{
    return QStringLiteral("etcName");
}
inline QString EntriesByDestination()
{
    return QStringLiteral("MT_TmType");
}
} // namespace Index

// The stored values of the return groups in St_Drug.tmType.
namespace GroupValue {
inline QString Manufacturer()
{
    return QStringLiteral("제조사");
}
inline QString Wholesaler()
{
    return QStringLiteral("도매상");
}
inline QString Association()
{
    return QStringLiteral("약사회");
}
} // namespace GroupValue
