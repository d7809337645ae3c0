#pragma once
// The columns of the entries' table St_Drug, described once: for each its name in the table, the
// field of `Entry` that holds it, its kind and width, and its captions in the entry list and in
// the workbook. The table's schema, the stores' reading and writing, the list's columns, the
// workbook's captions, the package's and the collector's checks are all made from this list;
// the stored files rely on the names and on their order, so neither changes.
//
// A new column is a new field of `Entry`, a new line in kEntryColumns (at the end: the table's
// order is the workbook's), and an upgrade step for existing files in storage/schema.cpp.
#include "core/entries/entry.h"

#include <QString>

#include <array>
#include <cstddef>

enum class ColumnKind {
    Text, // a text, at most `width` bytes of CP949 when a width is given
    Number, // a 32-bit signed integer
    DateText, // "YYYY-MM-DD" or empty, a text column of 10 bytes
};

struct EntryColumn {
    const char *name; // in the table, as stored files spell it (matched without regard to case)
    ColumnKind kind;
    int width; // the most bytes of CP949 a text holds; 0 for a number
    QString Entry::*text; // the field of a text or date, else nullptr
    qint64 Entry::*number; // the field of a number, else nullptr
    const char *listCaption; // the entry list's header (UTF-8); nullptr: the list does not show it
    int listWidth; // the list's width of the column at the window's default size, in twips
    const char *workbookCaption; // the workbook's header (UTF-8)

    QString columnName() const { return QString::fromLatin1(name); }
    bool isNumber() const { return number != nullptr; }
};

namespace entrycolumns_detail {
constexpr EntryColumn text(const char *name, int width, QString Entry::*field, const char *list, int listWidth,
                           const char *workbook)
{
    return {name, ColumnKind::Text, width, field, nullptr, list, listWidth, workbook};
}
constexpr EntryColumn date(const char *name, QString Entry::*field, const char *list, int listWidth,
                           const char *workbook)
{
    return {name, ColumnKind::DateText, 10, field, nullptr, list, listWidth, workbook};
}
constexpr EntryColumn number(const char *name, qint64 Entry::*field, const char *list, int listWidth,
                             const char *workbook)
{
    return {name, ColumnKind::Number, 0, nullptr, field, list, listWidth, workbook};
}
} // namespace entrycolumns_detail

// In the table's order. splcode is copied from the drug master and tmType holds one of the three
// group values: their widths are what a stored file may hold, not what a save cuts to.
inline constexpr std::array<EntryColumn, 16> kEntryColumns = [] {
    using namespace entrycolumns_detail;
    return std::array<EntryColumn, 16> {
        text("EtcName", 80, &Entry::drugName, "약품명", 1710, "약품명"),
        text("DrugCode", 9, &Entry::drugCode, "약가코드", 1080, "약가코드"),
        text("SplName", 30, &Entry::company, "제약회사", 960, "제조사명"),
        text("splcode", 50, &Entry::companyCode, nullptr, 0, "업소코드"),
        text("Unit", 20, &Entry::unit, "단위", 600, "단위"),
        number("Cost", &Entry::cost, "단가", 735, "단가"),
        number("stUnitA", &Entry::fullPacks, "수량/완", 810, "완포장수량"),
        number("stUnitP", &Entry::openedPacks, "수량/개", 780, "개봉수량"),
        number("stUnitT", &Entry::totalPacks, "총수량", 690, "총수량"),
        date("TimeDate", &Entry::expiry, "유효기간", 1710, "유효기간"),
        text("tmType", 10, &Entry::returnGroup, "반품군", 480, "반품군"),
        text("tmName", 20, &Entry::destination, "반품처", 990, "반품처"),
        number("Price", &Entry::amount, "금액", 960, "총금액"),
        number("Price_A", &Entry::fullPacksAmount, nullptr, 0, "완포장금액"),
        number("Price_P", &Entry::openedPacksAmount, nullptr, 0, "개봉금액"),
        date("indate", &Entry::purchaseDate, nullptr, 0, "구입일자"),
    };
}();

// The column of a field of `Entry`; every field has one.
constexpr const EntryColumn &entryColumn(QString Entry::*field)
{
    for (const EntryColumn &c : kEntryColumns) {
        if (c.text == field)
            return c;
    }
    return kEntryColumns.front(); // not reached: every text field is described
}
constexpr const EntryColumn &entryColumn(qint64 Entry::*field)
{
    for (const EntryColumn &c : kEntryColumns) {
        if (c.number == field)
            return c;
    }
    return kEntryColumns.front(); // not reached: every number field is described
}
// The table's name of the column of a field: columnName(&Entry::expiry) is "TimeDate".
template<typename Field> QString columnName(Field Entry::*field)
{
    return entryColumn(field).columnName();
}

// The value of one column of an entry: a text (a null stays a null) or a number.
QVariant entryValue(const Entry &entry, const EntryColumn &column);

// The entries' table, its indexes and the stored values of the three return groups in tmType.
namespace Table {
inline QString entries()
{
    return QStringLiteral("St_Drug");
}
} // namespace Table

struct EntryIndex {
    const char *name;
    std::array<const EntryColumn *, 4> columns; // in the key's order; nullptr past the last
};
// The orders of the entries: by drug code (the table's order from start-up), by drug name, and by
// group, destination, company and name (the report's order).
inline constexpr std::array<EntryIndex, 3> kEntryIndexes {{
    {"drugcode", {&entryColumn(&Entry::drugCode), nullptr, nullptr, nullptr}},
    {"etcName", {&entryColumn(&Entry::drugName), nullptr, nullptr, nullptr}},
    {"MT_TmType",
     {&entryColumn(&Entry::returnGroup), &entryColumn(&Entry::destination), &entryColumn(&Entry::company),
      &entryColumn(&Entry::drugName)}},
}};

namespace Index {
inline QString entriesByDrugCode()
{
    return QString::fromLatin1(kEntryIndexes[0].name);
}
inline QString entriesByDrugName()
{
    return QString::fromLatin1(kEntryIndexes[1].name);
}
inline QString entriesByDestination()
{
    return QString::fromLatin1(kEntryIndexes[2].name);
}
} // namespace Index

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
