#pragma once
// The values of one stock entry as the entry dialog computes and stores them: the three amounts
// shown while the price and quantities are typed, the numbers that the save reads from the
// boxes, and the entry that the dialog's boxes make.
#include "core/entries/entry.h"

#include <QString>

#include <cstdint>

// The empty date of a masked date box.
inline const QString kEmptyDate = QStringLiteral("____-__-__");

// The three amounts of the dialog's disabled boxes, each "0" when it is zero.
struct EntryAmounts {
    QString full; // full packs: F x P
    QString opened; // opened units: O x P
    QString total; // O x P + F x P, rounded once
};

// Reads the unit price P and the quantities F and O by their leading number and forms the three
// amounts in the amount form ("###,###,###", "0" for zero). A product beyond the range of a
// double shows "0" and is refused by the save.
EntryAmounts computeEntryAmounts(const QString &price, const QString &full, const QString &opened);

// Which box holds a number that the save cannot store.
enum class EntryNumberFault {
    None,
    Price, // priceBox
    Full, // fullPacksBox
    Opened, // openedBox
    TotalQuantity, // the sum of fullPacksBox and openedBox
    AmountFull, // fullAmountBox
    AmountOpened, // openedAmountBox
    AmountTotal, // totalAmountBox
};

struct EntryNumbers {
    std::int32_t cost = 0;
    std::int32_t fullPacks = 0;
    std::int32_t openedPacks = 0;
    std::int32_t totalPacks = 0;
    std::int32_t amount = 0;
    std::int32_t fullPacksAmount = 0;
    std::int32_t openedPacksAmount = 0;
};

// The numbers of the save, each box read by the whole-number rule; the first box (in the order
// of the enum) that cannot be read or lies outside the 32-bit signed range is reported.
struct EntryNumbersResult {
    EntryNumbers values;
    EntryNumberFault fault = EntryNumberFault::None;
};
EntryNumbersResult readEntryNumbers(const QString &price, const QString &full, const QString &opened,
                                    const QString &amountFull, const QString &amountOpened, const QString &total);

// The stored return group of an option index (0 "제조사", 1 "도매상", otherwise "약사회") and
// back (any value other than "도매상" and "약사회" gives 0).
QString returnGroupValue(int option);
int returnGroupOption(const QString &tmType);

// A date box's text as stored: the untouched mask gives an empty text, anything else is kept.
QString storedDate(const QString &boxText);

// The 10-character text a date box shows for a stored date: each of the eight digit places takes
// the stored text's ASCII digit at that position, any other place keeps its prompt "_", and the
// hyphens stay fixed. An empty or malformed stored text gives the untouched "____-__-__".
QString dateMaskText(const QString &stored);

// The texts of the dialog that become fields of the row.
struct EntryTexts {
    QString drugName; // drugNameBox
    QString company; // companyBox
    QString drugCode; // drugCodeBox
    QString unit; // unitBox
    int returnGroup = 0; // the selected option
    QString destination; // destinationBox
    QString expiry; // expiryDateBox
    QString purchase; // purchaseDateBox
};

// The entry of the dialog's boxes: texts cut to their byte widths, the destination trimmed first,
// the dates as stored, every text a value (never a null). `companyCode` is the drug master's
// company code of a new entry; a change passes the one the entry already holds.
Entry dialogEntry(const EntryTexts &texts, const EntryNumbers &numbers, const QString &companyCode);
