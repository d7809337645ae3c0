#include "core/druglist/barcode.h"

#include <QDate>

#include <algorithm>
#include <initializer_list>

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

bool oneOf(int p, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), p) != values.end();
}

// How many digits the application identifier has that starts with these two digits; 0 for a
// prefix that no identifier uses.
int aiLength(QStringView firstTwo)
{
    const int p = firstTwo.toInt();
    if (oneOf(p, {0, 1, 2, 3, 10, 11, 12, 13, 15, 16, 17, 20, 21, 22, 30, 37}) || p >= 90)
        return 2;
    if (oneOf(p, {23, 24, 25, 40, 41, 42, 71}))
        return 3;
    if (oneOf(p, {31, 32, 33, 34, 35, 36, 39, 43, 70, 72, 80, 81, 82}))
        return 4;
    return 0;
}

// The length of the data of an identifier whose length is fixed (so that no separator follows
// it); 0 for a field of variable length, which ends at a group separator or at the end.
int fixedDataLength(QStringView ai)
{
    const int p = ai.left(2).toInt();
    if (p == 0)
        return 18;
    if (oneOf(p, {1, 2, 3}))
        return 14;
    if (oneOf(p, {11, 12, 13, 15, 16, 17, 31, 32, 33, 34, 35, 36}))
        return 6;
    if (p == 20)
        return 2;
    if (p == 41)
        return 13;
    return 0;
}

QString invalidField(QStringView ai)
{
    return QStringLiteral("GS1 바코드를 읽을 수 없습니다: (%1) 항목이 올바르지 않습니다.").arg(ai);
}

QString checkDigitError(const QString &digits)
{
    return QStringLiteral("바코드의 체크 디지트가 맞지 않습니다(잘못 읽힌 바코드): %1").arg(digits);
}

// YYMMDD of (17) as YYYY-MM-DD; day 00 stands for the last day of the month.
QString expiryDate(QStringView yymmdd)
{
    if (yymmdd.size() != 6 || !allDigits(yymmdd))
        return QString();
    const int year = 2000 + yymmdd.left(2).toInt();
    const int month = yymmdd.mid(2, 2).toInt();
    int day = yymmdd.mid(4, 2).toInt();
    if (month < 1 || month > 12)
        return QString();
    const int last = QDate(year, month, 1).daysInMonth();
    if (day == 0)
        day = last;
    if (day > last)
        return QString();
    return QDate(year, month, day).toString(QStringLiteral("yyyy-MM-dd"));
}

bool setGtin(ScannedBarcode &r, const QString &digits)
{
    if (digits.size() != 14 || !allDigits(digits)) {
        r.error = invalidField(u"01");
        return false;
    }
    if (gs1CheckDigit(QStringView(digits).left(13)) != digits.back().digitValue()) {
        r.error = checkDigitError(digits);
        return false;
    }
    if (!r.gtin.isEmpty() && r.gtin != digits) {
        r.error = invalidField(u"01");
        return false;
    }
    r.gtin = digits;
    return true;
}

// One field of an element string; false (with the error set) when it cannot be taken.
bool takeField(ScannedBarcode &r, QStringView ai, QStringView data)
{
    for (QChar c : data) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            r.error = invalidField(ai);
            return false;
        }
    }
    const int fixed = fixedDataLength(ai);
    if (fixed > 0 && (data.size() != fixed || !allDigits(data))) {
        r.error = invalidField(ai);
        return false;
    }
    if (data.isEmpty()) {
        r.error = invalidField(ai);
        return false;
    }
    if (ai == u"01")
        return setGtin(r, data.toString());
    if (ai == u"17") {
        const QString date = expiryDate(data);
        if (date.isEmpty()) {
            r.error = QStringLiteral("바코드의 유효기간 (17)%1이(가) 올바른 날짜가 아닙니다.").arg(data);
            return false;
        }
        r.expiry = date;
    } else if (ai == u"10") {
        r.lot = data.toString();
    } else if (ai == u"21") {
        r.serial = data.toString();
    }
    return true; // other identifiers are read past
}

// "(01)08801234567893(17)261231(10)A1": each identifier in parentheses; a field's data runs to
// the next parenthesised identifier, a group separator or the end.
bool readParenthesised(ScannedBarcode &r, QStringView s)
{
    auto identifierAt = [&s](qsizetype i, qsizetype *close) {
        if (i >= s.size() || s[i] != u'(')
            return false;
        qsizetype j = i + 1;
        while (j < s.size() && isAsciiDigit(s[j]) && j - i <= 4)
            ++j;
        if (j >= s.size() || s[j] != u')' || j - i - 1 < 2)
            return false;
        *close = j;
        return true;
    };
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == QChar(kGroupSeparator)) {
            ++i;
            continue;
        }
        qsizetype close = 0;
        if (!identifierAt(i, &close)) {
            r.error = QStringLiteral("GS1 바코드를 읽을 수 없습니다: 항목 번호가 괄호 안에 있지 않습니다.");
            return false;
        }
        const QStringView ai = s.mid(i + 1, close - i - 1);
        if (aiLength(ai.left(2)) != ai.size()) {
            r.error = QStringLiteral("GS1 바코드를 읽을 수 없습니다: 알 수 없는 항목 (%1)").arg(ai);
            return false;
        }
        qsizetype end = close + 1;
        qsizetype next = 0;
        while (end < s.size() && s[end] != QChar(kGroupSeparator) && !identifierAt(end, &next))
            ++end;
        if (!takeField(r, ai, s.mid(close + 1, end - close - 1)))
            return false;
        i = end;
    }
    return true;
}

// "010880123456789317261231" "10A1" GS "21X9": identifiers of known length, fields of fixed length
// one after the other, a field of variable length ended by a group separator or the end.
bool readElementString(ScannedBarcode &r, QStringView s)
{
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == QChar(kGroupSeparator)) {
            ++i;
            continue;
        }
        if (s.size() - i < 2 || !allDigits(s.mid(i, 2))) {
            r.error = QStringLiteral("GS1 바코드를 읽을 수 없습니다: 항목 번호가 있어야 할 곳에 '%1'이(가) 있습니다.")
                          .arg(s.mid(i, 2));
            return false;
        }
        const int len = aiLength(s.mid(i, 2));
        if (len == 0 || s.size() - i < len || !allDigits(s.mid(i, len))) {
            r.error = QStringLiteral("GS1 바코드를 읽을 수 없습니다: 알 수 없는 항목 (%1)").arg(s.mid(i, 2));
            return false;
        }
        const QStringView ai = s.mid(i, len);
        i += len;
        const int fixed = fixedDataLength(ai);
        qsizetype end = i;
        if (fixed > 0) {
            end = std::min<qsizetype>(i + fixed, s.size());
        } else {
            while (end < s.size() && s[end] != QChar(kGroupSeparator))
                ++end;
        }
        if (!takeField(r, ai, s.mid(i, end - i)))
            return false;
        i = end;
    }
    return true;
}

bool startsWithParenthesisedAi(QStringView s)
{
    if (s.size() < 4 || s[0] != u'(')
        return false;
    qsizetype j = 1;
    while (j < s.size() && isAsciiDigit(s[j]))
        ++j;
    return j < s.size() && s[j] == u')' && j - 1 >= 2 && j - 1 <= 4;
}

// "]d2", "]C1", "]Q3", "]e0", "]E0": the symbology identifier some scanners put in front.
bool startsWithSymbologyIdentifier(QStringView s)
{
    return s.size() >= 3 && s[0] == u']' && s[1].isLetter() && s[1].unicode() < 0x80 && s[2].unicode() < 0x80
        && s[2].isLetterOrNumber();
}

} // namespace

int gs1CheckDigit(QStringView digitsWithoutCheck)
{
    int sum = 0;
    int weight = 3;
    for (qsizetype i = digitsWithoutCheck.size() - 1; i >= 0; --i) {
        const QChar c = digitsWithoutCheck[i];
        if (!isAsciiDigit(c))
            return -1;
        sum += (c.unicode() - u'0') * weight;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

QString ScannedBarcode::ean13() const
{
    if (gtin.size() == 14 && gtin.front() == u'0')
        return gtin.mid(1);
    return QString();
}

ScannedBarcode parseBarcode(const QString &text)
{
    ScannedBarcode r;
    QStringView s = QStringView(text).trimmed();
    if (s.isEmpty())
        return r;

    bool gs1 = false;
    if (startsWithSymbologyIdentifier(s)) {
        s = s.mid(3);
        gs1 = true;
    } else if (allDigits(s)) {
        if (s.size() < 12)
            return r; // a short number is searched as a name
        gs1 = s.size() >= 16 && s.startsWith(u"01");
    } else if (s.contains(QChar(kGroupSeparator)) || startsWithParenthesisedAi(s)
               || (s.size() >= 18 && s.startsWith(u"01") && allDigits(s.mid(2, 16)))) {
        // Separated or bracketed element strings, or (01) and the digits of the next
        // identifier (a lot after a date, for example).
        gs1 = true;
    } else {
        return r;
    }

    r.kind = BarcodeKind::Invalid;
    while (!s.isEmpty() && s.front() == QChar(kGroupSeparator))
        s = s.mid(1); // FNC1 in the first place
    if (!gs1 || (allDigits(s) && (s.size() == 13 || s.size() == 14))) {
        if (!allDigits(s) || (s.size() != 13 && s.size() != 14)) {
            r.error = QStringLiteral("바코드의 자릿수가 맞지 않습니다(13자리 또는 14자리): %1").arg(s);
            return r;
        }
        if (!setGtin(r, s.size() == 13 ? QLatin1Char('0') + s.toString() : s.toString())) {
            r.error = checkDigitError(s.toString());
            return r;
        }
        r.kind = BarcodeKind::Valid;
        return r;
    }
    const bool read = startsWithParenthesisedAi(s) ? readParenthesised(r, s) : readElementString(r, s);
    if (read && r.gtin.isEmpty())
        r.error = QStringLiteral("GS1 바코드에 상품코드 (01)이(가) 없습니다.");
    if (!read || r.gtin.isEmpty()) {
        ScannedBarcode refused;
        refused.kind = BarcodeKind::Invalid;
        refused.error = r.error;
        return refused; // nothing of a refused code is used
    }
    r.kind = BarcodeKind::Valid;
    return r;
}
