#pragma once
// The names of the tables and columns that the stores read and write, for the stores and their
// tests. The entries' table, its columns, indexes and return-group values are described in
// entries/entrycolumns.h; the names below that the entries share are taken from there.
#include "core/entries/entrycolumns.h"

#include <QString>

namespace Table {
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
// Entries, and the drug master's columns of the same names.
inline QString drugName()
{
    return columnName(&Entry::drugName);
}
inline QString drugCode()
{
    return columnName(&Entry::drugCode);
}
inline QString company()
{
    return columnName(&Entry::company);
}
inline QString companyCode()
{
    return columnName(&Entry::companyCode);
}
inline QString returnGroup()
{
    return columnName(&Entry::returnGroup);
}
inline QString destination()
{
    return columnName(&Entry::destination);
}
inline QString fullPacks()
{
    return columnName(&Entry::fullPacks);
}
inline QString openedPacks()
{
    return columnName(&Entry::openedPacks);
}
inline QString amount()
{
    return columnName(&Entry::amount);
}
inline QString fullPacksAmount()
{
    return columnName(&Entry::fullPacksAmount);
}
inline QString openedPacksAmount()
{
    return columnName(&Entry::openedPacksAmount);
}
inline QString expiry()
{
    return columnName(&Entry::expiry);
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
