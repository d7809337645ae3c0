/*
 * Converts between numbers and their text. FormatNumber rounds to a whole number, groups the
 * digits by commas and shows zero as an empty text. For input, LeadingNumber takes the number a
 * text starts with and falls back to 0, while WholeNumber accepts a text only when all of it is a
 * number that fits 32 bits after rounding. Both readers first copy the accepted characters,
 * without commas, into a plain string and let strtod compute the value.
 */
#include "numbers.h"

#include <cmath>
#include <limits>
#include <string>

QString FormatNumber(qint64 value)
{
    if (value == 0)
        return QString();
    const bool negative = value < 0;
    // Work on the unsigned magnitude so that the smallest 64-bit value does not overflow.
    quint64 magnitude = negative ? (~static_cast<quint64>(value) + 1U) : static_cast<quint64>(value);
    QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three: 1234567 gets them at i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return negative ? QLatin1Char('-') + out : out;
}

double RoundHalfAway(double value)
{
    // 2.5 becomes 3 and -2.5 becomes -3, unlike the halves-to-even rounding in WholeNumber.
    return std::round(value);
}

QString FormatNumber(double value)
{
    if (!std::isfinite(value))
        return QString();
    const double r = RoundHalfAway(value);
    // Tested after rounding, so 0.4 and -0.4 are empty as well and no "-0" appears.
    if (r == 0)
        return QString();
    // The limit lies below 2^63 (about 9.22e18), so the cast stays in range; casting a larger
    // double would be undefined.
    if (std::fabs(r) < 9.0e18)
        return FormatNumber(static_cast<qint64>(r));
    // Beyond 64 bits: group the digits of the exact decimal form of the double.
    std::string digits = QString::number(std::fabs(r), 'f', 0).toStdString();
    std::string out;
    const auto n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return QString::fromStdString((r < 0 ? "-" : "") + out);
}

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isDigit(QChar c)
{
    // ASCII digits only. QChar::isDigit also accepts digits of other scripts, which strtod cannot
    // read and the casts to char would mangle.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// Blanks are skipped even between digits, and reading stops at the first character that does not
// fit: "12 3,4.5x" gives 1234.5.
double LeadingNumber(const QString &text)
{
    // Collect the characters that form the number, skipping blanks (and commas between digits
    // of the whole part), then let strtod read exactly that.
    std::string num;
    int i = 0;
    const int n = static_cast<int>(text.size());
    auto skipBlanks = [&] {
        while (i < n && isBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        num += static_cast<char>(text.at(i).unicode());
        ++i;
    }
    bool anyDigit = false;
    for (;;) {
        skipBlanks();
        if (i < n && isDigit(text.at(i))) {
            num += static_cast<char>(text.at(i).unicode());
            anyDigit = true;
            ++i;
        } else if (i < n && text.at(i) == QLatin1Char(',') && anyDigit && i + 1 < n && isDigit(text.at(i + 1))) {
            // The comma is dropped only when a digit has been read and another follows at once:
            // "1,234" is 1234, but "1,,2" and "1, 2" stop at 1.
            ++i;
        } else {
            break;
        }
    }
    // Commas are not skipped after the point, so "1.2,3" gives 1.2. Either side may lack digits:
    // ".5" is 0.5 and "5." is 5.
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        num += '.';
        for (;;) {
            skipBlanks();
            if (i < n && isDigit(text.at(i))) {
                num += static_cast<char>(text.at(i).unicode());
                anyDigit = true;
                ++i;
            } else {
                break;
            }
        }
    }
    if (!anyDigit)
        return 0.0;
    skipBlanks();
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('d')
                  || text.at(i) == QLatin1Char('D'))) {
        // The exponent is collected apart, with its own index, and joined only if it has a digit:
        // "5e+" stays 5. A "d" is written as "e" for strtod, so "1d3" is 1000.
        std::string exp = "e";
        int j = i + 1;
        while (j < n && isBlank(text.at(j)))
            ++j;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-'))) {
            exp += static_cast<char>(text.at(j).unicode());
            ++j;
        }
        bool expDigit = false;
        for (;;) {
            while (j < n && isBlank(text.at(j)))
                ++j;
            if (j < n && isDigit(text.at(j))) {
                if (exp.size() < 12) // a longer exponent is already beyond double range
                    exp += static_cast<char>(text.at(j).unicode());
                expDigit = true;
                ++j;
            } else {
                break;
            }
        }
        if (expDigit)
            num += exp;
    }
    // A value too large for a double comes back as infinity ("1e999"), which FormatNumber shows as
    // empty.
    return std::strtod(num.c_str(), nullptr);
}

std::optional<std::int32_t> WholeNumber(const QString &text)
{
    // Blanks are allowed at the ends only; one inside, as in "1 2", stops the scan and rejects the
    // text.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    std::string num;
    int i = 0;
    const int n = static_cast<int>(t.size());
    if (t.at(0) == QLatin1Char('+') || t.at(0) == QLatin1Char('-')) {
        num += static_cast<char>(t.at(0).unicode());
        ++i;
    }
    bool anyDigit = false;
    while (i < n && (isDigit(t.at(i)) || t.at(i) == QLatin1Char(','))) {
        // A comma may stand anywhere after the first digit of the whole part; its place is not
        // checked, so "1,2,34" is 1234.
        if (t.at(i) == QLatin1Char(',')) {
            if (!anyDigit)
                return std::nullopt;
        } else {
            num += static_cast<char>(t.at(i).unicode());
            anyDigit = true;
        }
        ++i;
    }
    if (i < n && t.at(i) == QLatin1Char('.')) {
        num += '.';
        ++i;
        while (i < n && isDigit(t.at(i))) {
            num += static_cast<char>(t.at(i).unicode());
            anyDigit = true;
            ++i;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        num += 'e';
        ++i;
        if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
            num += static_cast<char>(t.at(i).unicode());
            ++i;
        }
        bool expDigit = false;
        while (i < n && isDigit(t.at(i))) {
            if (num.size() < 400)
                num += static_cast<char>(t.at(i).unicode());
            expDigit = true;
            ++i;
        }
        // "5e" is rejected here, where LeadingNumber would read 5.
        if (!expDigit)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    const double v = std::strtod(num.c_str(), nullptr);
    if (!std::isfinite(v))
        return std::nullopt;
    // So "2.5" gives 2 and "3.5" gives 4.
    const double r = std::nearbyint(v); // the default rounding mode: halves to even
    // Compared as doubles, which hold both limits exactly, before the cast: "2147483647.4" rounds
    // to the maximum and passes, "2147483647.5" rounds past it and is rejected.
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}
