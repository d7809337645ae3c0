#include "core/text/numbers.h"

#include <cmath>
#include <limits>
#include <string>

QString formatNumber(qint64 value)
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
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return negative ? QLatin1Char('-') + out : out;
}

double roundHalfAway(double value)
{
    return std::round(value);
}

QString formatNumber(double value)
{
    if (!std::isfinite(value))
        return QString();
    const double r = roundHalfAway(value);
    if (r == 0)
        return QString();
    if (std::fabs(r) < 9.0e18)
        return formatNumber(static_cast<qint64>(r));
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

// The blanks both number readers skip: the ASCII white space and the no-break and ideographic
// spaces that a Korean input method can produce.
bool isBlank(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x00A0:
    case 0x3000:
        return true;
    default:
        return false;
    }
}

// An exponent's digits in a form strtod reads quickly and alike in both readers: leading zeros
// dropped, anything beyond six digits saturated (it is far outside the range of a double anyway).
std::string exponentDigits(const std::string &digits)
{
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return "0";
    const std::string significant = digits.substr(first);
    return significant.size() > 6 ? std::string("999999") : significant;
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

double leadingNumber(const QString &text)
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
    // A run of digits with blanks between them; in the whole part also grouping commas after a
    // digit, as the save reads them.
    auto takeDigits = [&](bool commas) {
        for (;;) {
            skipBlanks();
            if (i < n && isDigit(text.at(i))) {
                num += static_cast<char>(text.at(i).unicode());
                anyDigit = true;
                ++i;
            } else if (commas && i < n && text.at(i) == QLatin1Char(',') && anyDigit) {
                ++i;
            } else {
                break;
            }
        }
    };
    takeDigits(true);
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        num += '.';
        takeDigits(false);
    }
    if (!anyDigit)
        return 0.0;
    skipBlanks();
    if (i < n
        && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('d')
            || text.at(i) == QLatin1Char('D'))) {
        std::string exp = "e";
        int j = i + 1;
        while (j < n && isBlank(text.at(j)))
            ++j;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-'))) {
            exp += static_cast<char>(text.at(j).unicode());
            ++j;
        }
        std::string digits;
        for (;;) {
            while (j < n && isBlank(text.at(j)))
                ++j;
            if (j < n && isDigit(text.at(j))) {
                digits += static_cast<char>(text.at(j).unicode());
                ++j;
            } else {
                break;
            }
        }
        if (!digits.empty())
            num += exp + exponentDigits(digits);
    }
    return std::strtod(num.c_str(), nullptr);
}

std::optional<std::int32_t> wholeNumber(const QString &text)
{
    const QString t = trimBlanks(text);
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
        std::string digits;
        while (i < n && isDigit(t.at(i))) {
            digits += static_cast<char>(t.at(i).unicode());
            ++i;
        }
        if (digits.empty())
            return std::nullopt;
        num += exponentDigits(digits);
    }
    if (i != n)
        return std::nullopt;
    const double v = std::strtod(num.c_str(), nullptr);
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = std::nearbyint(v); // the default rounding mode: halves to even
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}
