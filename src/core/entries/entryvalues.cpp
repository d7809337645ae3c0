#include "core/entries/entryvalues.h"

#include "core/text/bytetext.h"
#include "core/text/numbers.h"

#include <cmath>
#include <limits>

namespace {

QString amountText(double value)
{
    const QString t = FormatNumber(value);
    return t.trimmed().isEmpty() ? QStringLiteral("0") : t;
}

} // namespace

EntryAmounts ComputeEntryAmounts(const QString &price, const QString &full, const QString &opened)
{
    const double p = LeadingNumber(price);
    const double f = LeadingNumber(full);
    const double o = LeadingNumber(opened);
    const double fullAmount = f * p;
    const double openedAmount = o * p;
    return {amountText(fullAmount), amountText(openedAmount), amountText(openedAmount + fullAmount)};
}

EntryNumbersResult ReadEntryNumbers(const QString &price, const QString &full, const QString &opened,
                                    const QString &amountFull, const QString &amountOpened, const QString &total)
{
    EntryNumbersResult r;
    const auto cost = WholeNumber(price);
    if (!cost) {
        r.fault = EntryNumberFault::Price;
        return r;
    }
    const auto a = WholeNumber(full);
    if (!a) {
        r.fault = EntryNumberFault::Full;
        return r;
    }
    const auto o = WholeNumber(opened);
    if (!o) {
        r.fault = EntryNumberFault::Opened;
        return r;
    }
    const std::int64_t sum = std::int64_t(*o) + std::int64_t(*a);
    if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max()) {
        r.fault = EntryNumberFault::TotalQuantity;
        return r;
    }
    const auto pa = WholeNumber(amountFull);
    if (!pa) {
        r.fault = EntryNumberFault::AmountFull;
        return r;
    }
    const auto pp = WholeNumber(amountOpened);
    if (!pp) {
        r.fault = EntryNumberFault::AmountOpened;
        return r;
    }
    const auto pt = WholeNumber(total);
    if (!pt) {
        r.fault = EntryNumberFault::AmountTotal;
        return r;
    }
    r.values = {*cost, *a, *o, static_cast<std::int32_t>(sum), *pt, *pa, *pp};
    return r;
}

QString ReturnGroupValue(int option)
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

int ReturnGroupOption(const QString &tmType)
{
    if (tmType == QStringLiteral("약사회"))
        return 2;
    if (tmType == QStringLiteral("도매상"))
        return 1;
    return 0;
}

QString StoredDate(const QString &boxText)
{
    return boxText == kEmptyDate ? QString(QLatin1String("")) : boxText;
}

Entry DialogEntry(const EntryTexts &t, const EntryNumbers &n, const QString &companyCode)
{
    // An empty text, never a null: every text column of a written row holds a value.
    auto text = [](const QString &s) { return s.isNull() ? QString(QLatin1String("")) : s; };
    Entry e;
    e.drugName = text(FitBytes(t.drugName, 80));
    e.companyCode = text(companyCode);
    e.company = text(FitBytes(t.company, 30));
    e.drugCode = text(FitBytes(t.drugCode, 9));
    e.unit = text(FitBytes(t.unit, 20));
    e.cost = n.Cost;
    e.fullPacks = n.stUnitA;
    e.openedPacks = n.stUnitP;
    e.totalPacks = n.stUnitT;
    e.returnGroup = text(ReturnGroupValue(t.returnGroup));
    e.destination = text(FitBytes(t.destination.trimmed(), 20));
    e.amount = n.Price;
    e.fullPacksAmount = n.Price_A;
    e.openedPacksAmount = n.Price_P;
    e.expiry = text(StoredDate(t.expiry));
    e.purchaseDate = text(StoredDate(t.purchase));
    return e;
}

QString DateMaskText(const QString &stored)
{
    // Place the digits one position at a time so that a prompt in the middle stays a prompt.
    static const int places[] = {0, 1, 2, 3, 5, 6, 8, 9};
    QString filled = kEmptyDate;
    for (int p : places) {
        if (p < stored.size() && stored.at(p) >= QLatin1Char('0') && stored.at(p) <= QLatin1Char('9'))
            filled[p] = stored.at(p);
    }
    return filled;
}
