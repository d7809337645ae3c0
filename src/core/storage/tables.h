#pragma once
// The names of the tables, columns and indexes that the program reads and writes, and the stored
// values of the three return groups: each written here once, for the stores, the entry filter,
// the report and the export.
#include <QString>

namespace Table {
inline QString entries()
{
    return QStringLiteral("St_Drug");
}
inline QString drugMaster()
{
    return QStringLiteral("B_Drug");
}
inline QString pharmacy()
{
    return QStringLiteral("PharmInfo");
}
inline QString subChapters()
{
    return QStringLiteral("rgCode");
}
inline QString suppliers()
{
    return QStringLiteral("SplData");
}
} // namespace Table

namespace Column {
// Entries and the drug master.
inline QString drugName()
{
    return QStringLiteral("EtcName");
}
inline QString drugCode()
{
    return QStringLiteral("DrugCode");
}
inline QString company()
{
    return QStringLiteral("SplName");
}
inline QString companyCode()
{
    return QStringLiteral("splcode");
}
inline QString returnGroup()
{
    return QStringLiteral("tmType");
}
inline QString destination()
{
    return QStringLiteral("tmName");
}
inline QString fullPacks()
{
    return QStringLiteral("stUnitA");
}
inline QString openedPacks()
{
    return QStringLiteral("stUnitP");
}
inline QString amount()
{
    return QStringLiteral("Price");
}
inline QString fullPacksAmount()
{
    return QStringLiteral("Price_A");
}
inline QString openedPacksAmount()
{
    return QStringLiteral("Price_P");
}
// The expiry, "YYYY-MM-DD" or empty (older files may hold partial or unreadable texts).
inline QString expiry()
{
    return QStringLiteral("TimeDate");
}
// Suppliers.
inline QString supplierCode()
{
    return QStringLiteral("splcode");
}
inline QString supplierName()
{
    return QStringLiteral("splname");
}
// Sub-chapters of the association.
inline QString subChapterCode()
{
    return QStringLiteral("rgCode");
}
inline QString chapterName()
{
    return QStringLiteral("jibuName");
}
inline QString subChapterName()
{
    return QStringLiteral("bunName");
}
} // namespace Column

namespace Index {
// The orders of the entries: by drug code, by drug name, by group, destination, company and name.
inline QString entriesByDrugCode()
{
    return QStringLiteral("drugcode");
}
inline QString entriesByDrugName()
{
    return QStringLiteral("etcName");
}
inline QString entriesByDestination()
{
    return QStringLiteral("MT_TmType");
}
} // namespace Index

// The stored values of the return groups in St_Drug.tmType.
namespace GroupValue {
inline QString manufacturer()
{
    return QStringLiteral("제조사");
}
inline QString wholesaler()
{
    return QStringLiteral("도매상");
}
inline QString association()
{
    return QStringLiteral("약사회");
}
} // namespace GroupValue
