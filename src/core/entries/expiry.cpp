/*
 * Turns stored expiry texts into calendar dates and places them in horizons counted from a given
 * day. readExpiry admits or rejects a text, rangeOf gives the days of a choice, and horizonOf
 * tests the one against the other. The remaining functions form stored dates and the Korean
 * captions, marks and counts line. No state is kept and the clock is not read: the caller supplies
 * the day.
 */
#include "core/entries/expiry.h"

#include "core/text/numbers.h"

namespace {

// The digits of `text` from `from` over `count` characters; -1 when one of them is no digit.
int digits(const QString &text, int from, int count)
{
    // The range must lie inside the text, which readExpiry ensures by its length test. Only ASCII
    // digits count, so a sign or a space gives -1.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

std::optional<QDate> readExpiry(const QString &stored)
{
    if (stored.size() != 10 || stored.at(4) != QLatin1Char('-') || stored.at(7) != QLatin1Char('-'))
        return std::nullopt;
    const int year = digits(stored, 0, 4);
    const int month = digits(stored, 5, 2);
    const int day = digits(stored, 8, 2);
    // Year 0000 stops here together with the -1 of an unreadable part; a month or day of 00 passes
    // and is refused by isValid().
    if (year < 1 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString storedExpiry(const QDate &date)
{
    // Zero padding to fixed widths lets stored texts compare in date order: 7 March 2025 gives
    // 2025-03-07.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

ExpiryRange rangeOf(ExpiryChoice choice, const QDate &today)
{
    const QDate earliest(1, 1, 1);
    switch (choice) {
    case ExpiryChoice::All:
        break;
    case ExpiryChoice::Expired:
        // For 2025-03-10 this ends on 2025-03-09, so the expired range and the "within" ranges
        // never share a day.
        return {earliest, today.addDays(-1)};
    case ExpiryChoice::Within3Months:
        return {today, today.addMonths(3)};
    case ExpiryChoice::Within6Months:
        return {today, today.addMonths(6)};
    case ExpiryChoice::Within12Months:
        return {today, today.addMonths(12)};
    }
    // All ends at the last day that a four-digit year can hold.
    return {earliest, QDate(9999, 12, 31)};
}

ExpiryHorizon horizonOf(const QString &stored, const QDate &today)
{
    const std::optional<QDate> date = readExpiry(stored);
    if (!date)
        return ExpiryHorizon::NoDate;
    // The shortest choice that holds the date.
    const std::pair<ExpiryChoice, ExpiryHorizon> choices[] = {
        {ExpiryChoice::Expired, ExpiryHorizon::Expired},
        {ExpiryChoice::Within3Months, ExpiryHorizon::Within3Months},
        {ExpiryChoice::Within6Months, ExpiryHorizon::Within6Months},
        {ExpiryChoice::Within12Months, ExpiryHorizon::Within12Months},
    };
    // The "within" ranges overlap, so their order decides. Counted from 2025-01-15, an expiry of
    // 2025-05-01 misses the range to 2025-04-15 and is taken by the one to 2025-07-15.
    for (const auto &[choice, horizon] : choices) {
        if (rangeOf(choice, today).contains(*date))
            return horizon;
    }
    return ExpiryHorizon::Later;
}

QString expiryChoiceText(ExpiryChoice choice)
{
    switch (choice) {
    case ExpiryChoice::All:
        break;
    case ExpiryChoice::Expired:
        return QStringLiteral("기한 지남");
    case ExpiryChoice::Within3Months:
        return QStringLiteral("3개월 이내");
    case ExpiryChoice::Within6Months:
        return QStringLiteral("6개월 이내");
    case ExpiryChoice::Within12Months:
        return QStringLiteral("12개월 이내");
    }
    return QStringLiteral("전체");
}

QString horizonMark(ExpiryHorizon horizon)
{
    switch (horizon) {
    case ExpiryHorizon::Expired:
        return QStringLiteral("지남");
    case ExpiryHorizon::Within3Months:
        return QStringLiteral("3개월");
    case ExpiryHorizon::Within6Months:
        return QStringLiteral("6개월");
    case ExpiryHorizon::Within12Months:
        return QStringLiteral("12개월");
    case ExpiryHorizon::Later:
        break;
    case ExpiryHorizon::NoDate:
        return QStringLiteral("없음");
    }
    return QString();
}

QString expiryCountsText(const ExpiryCounts &counts)
{
    const QString separator = QStringLiteral(" · ");
    // A count is a figure even when it is zero: "기한 지남 0", never a caption alone.
    const auto count = [](qint64 n) { return n == 0 ? QStringLiteral("0") : formatNumber(n); };
    // The "within" figures overlap and counts.later is not shown, so the figures need not add up
    // to the number of entries.
    return QStringList {expiryChoiceText(ExpiryChoice::Expired) + QLatin1Char(' ') + count(counts.expired),
                        expiryChoiceText(ExpiryChoice::Within3Months) + QLatin1Char(' ') + count(counts.within3Months),
                        expiryChoiceText(ExpiryChoice::Within6Months) + QLatin1Char(' ') + count(counts.within6Months),
                        expiryChoiceText(ExpiryChoice::Within12Months) + QLatin1Char(' ')
                            + count(counts.within12Months),
                        QStringLiteral("날짜 없음 ") + count(counts.noDate)}
        .join(separator);
}
