/*
 * Carries the entry dialog's texts to a storable entry, and stored dates and groups back to what
 * the dialog shows. While the user types, computeEntryAmounts reads the boxes leniently and works
 * in doubles; on saving, readEntryNumbers reads them strictly as 32-bit whole numbers. Its numbers
 * go into dialogEntry only after its fault has been checked.
 */
#include "core/entries/entryvalues.h"

#include "core/text/bytetext.h"
#include "core/text/numbers.h"

#include <cmath>
#include <limits>

namespace {

// A blank from formatNumber becomes "0", so an amount box is not left empty.
QString amountText(double value)
{
    const QString t = formatNumber(value);
    return t.trimmed().isEmpty() ? QStringLiteral("0") : t;
}

} // namespace

// The total adds the two unformatted products, not their shown texts. Price 1200 with 3 full and 5
// opened gives 3,600, 6,000 and 9,600.
EntryAmounts computeEntryAmounts(const QString &price, const QString &full, const QString &opened)
{
    const double p = leadingNumber(price);
    const double f = leadingNumber(full);
    const double o = leadingNumber(opened);
    const double fullAmount = f * p;
    const double openedAmount = o * p;
    return {amountText(fullAmount), amountText(openedAmount), amountText(openedAmount + fullAmount)};
}

// Stops at the first fault and then leaves `values` at its zeros, which must not be taken for
// numbers that were read.
EntryNumbersResult readEntryNumbers(const QString &price, const QString &full, const QString &opened,
                                    const QString &amountFull, const QString &amountOpened, const QString &total)
{
    EntryNumbersResult r;
    const auto cost = wholeNumber(price);
    if (!cost) {
        r.fault = EntryNumberFault::Price;
        return r;
    }
    const auto a = wholeNumber(full);
    if (!a) {
        r.fault = EntryNumberFault::Full;
        return r;
    }
    const auto o = wholeNumber(opened);
    if (!o) {
        r.fault = EntryNumberFault::Opened;
        return r;
    }
    // Added in 64 bits so that the sum cannot wrap before the test: 2,000,000,000 twice gives
    // 4,000,000,000, above 2,147,483,647, and is reported as TotalQuantity.
    const std::int64_t sum = std::int64_t(*o) + std::int64_t(*a);
    if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max()) {
        r.fault = EntryNumberFault::TotalQuantity;
        return r;
    }
    const auto pa = wholeNumber(amountFull);
    if (!pa) {
        r.fault = EntryNumberFault::AmountFull;
        return r;
    }
    const auto pp = wholeNumber(amountOpened);
    if (!pp) {
        r.fault = EntryNumberFault::AmountOpened;
        return r;
    }
    const auto pt = wholeNumber(total);
    if (!pt) {
        r.fault = EntryNumberFault::AmountTotal;
        return r;
    }
    // Filled by position in the order of EntryNumbers, where the total amount comes before the
    // full and opened ones. All are 32-bit integers, so a swap would still compile.
    r.values = {*cost, *a, *o, static_cast<std::int32_t>(sum), *pt, *pa, *pp};
    return r;
}

QString returnGroupValue(int option)
{
    switch (option) {
    case 0:
        return QStringLiteral("제조사");
    case 1:
        return QStringLiteral("도매상");
    default:
        return QStringLiteral("약사회");
    }
}

// An unknown stored text gives option 0, so passing it through both functions turns it into "제조사".
int returnGroupOption(const QString &tmType)
{
    if (tmType == QStringLiteral("약사회"))
        return 2;
    if (tmType == QStringLiteral("도매상"))
        return 1;
    return 0;
}

// Only the whole untouched mask counts as empty; a half-filled "2025-__-__" is stored as it
// stands.
QString storedDate(const QString &boxText)
{
    return boxText == kEmptyDate ? QString(QLatin1String("")) : boxText;
}

// The row number stays at its default -1; a change needs the stored row's number set on the
// result.
Entry dialogEntry(const EntryTexts &t, const EntryNumbers &n, const QString &companyCode)
{
    // An empty text, never a null: every text column of a written row holds a value.
    auto text = [](const QString &s) { return s.isNull() ? QString(QLatin1String("")) : s; };
    Entry e;
    e.drugName = text(fitToBytes(t.drugName, 80));
    e.companyCode = text(companyCode);
    e.company = text(fitToBytes(t.company, 30));
    e.drugCode = text(fitToBytes(t.drugCode, 9));
    e.unit = text(fitToBytes(t.unit, 20));
    e.cost = n.cost;
    e.fullPacks = n.fullPacks;
    e.openedPacks = n.openedPacks;
    e.totalPacks = n.totalPacks;
    e.returnGroup = text(returnGroupValue(t.returnGroup));
    // Trimmed before the cut, so that leading blanks do not use up the 20 bytes.
    e.destination = text(fitToBytes(t.destination.trimmed(), 20));
    e.amount = n.amount;
    e.fullPacksAmount = n.fullPacksAmount;
    e.openedPacksAmount = n.openedPacksAmount;
    e.expiry = text(storedDate(t.expiry));
    e.purchaseDate = text(storedDate(t.purchase));
    return e;
}

QString dateMaskText(const QString &stored)
{
    // Place the digits one position at a time so that a prompt in the middle stays a prompt.
    static const int places[] = {0, 1, 2, 3, 5, 6, 8, 9};
    QString filled = kEmptyDate;
    for (int p : places) {
        // The size test comes first because at() needs a valid position. A stored "2025-1" gives
        // "2025-1_-__".
        if (p < stored.size() && stored.at(p) >= QLatin1Char('0') && stored.at(p) <= QLatin1Char('9'))
            filled[p] = stored.at(p);
    }
    return filled;
}
