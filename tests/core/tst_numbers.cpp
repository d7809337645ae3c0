/*
 * Checks three conversions between numbers and text, each with a table of rows and a test that
 * reads it. formatNumber writes a grouped whole number, leadingNumber reads as much of a text as
 * makes a number, and wholeNumber takes the whole text or gives no value. Their rounding differs:
 * formatNumber takes halves away from zero, while wholeNumber takes them to the even neighbour.
 */
#include "core/text/numbers.h"

#include <QTest>

#include <limits>

class TestNumbers : public QObject
{
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void leading_data();
    void leading();
    void whole_data();
    void whole();
};

void TestNumbers::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Zero is written as an empty text, not as 0.
    QTest::newRow("zero") << 0.0 << QString();
    QTest::newRow("small") << 7.0 << QStringLiteral("7");
    QTest::newRow("thousand") << 1000.0 << QStringLiteral("1,000");
    QTest::newRow("million") << 1234567.0 << QStringLiteral("1,234,567");
    QTest::newRow("billion") << 1234567890.0 << QStringLiteral("1,234,567,890");
    QTest::newRow("negative") << -1234.0 << QStringLiteral("-1,234");
    QTest::newRow("half up") << 0.5 << QStringLiteral("1");
    QTest::newRow("half down") << -2.5 << QStringLiteral("-3");
    // 0.4 becomes 0 and is then written as empty, so the test for zero has to follow the rounding.
    QTest::newRow("rounds to zero") << 0.4 << QString();
    // This is more than a 64-bit integer can hold, so the digits cannot be taken from one.
    QTest::newRow("huge") << 1.0e20 << QStringLiteral("100,000,000,000,000,000,000");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QString();
}

void TestNumbers::format()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatNumber(value), text);
}

void TestNumbers::leading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << QStringLiteral("1200") << 1200.0;
    QTest::newRow("grouped") << QStringLiteral("1,200") << 1200.0;
    QTest::newRow("fraction") << QStringLiteral("12.5") << 12.5;
    QTest::newRow("half") << QStringLiteral("0.5") << 0.5;
    QTest::newRow("blanks inside") << QStringLiteral(" 1 2 3 ") << 123.0;
    QTest::newRow("exponent") << QStringLiteral("1e3") << 1000.0;
    QTest::newRow("trailing text") << QStringLiteral("12abc") << 12.0;
    // A text without a number gives 0, which the caller cannot tell from a typed zero.
    QTest::newRow("not a number") << QStringLiteral("abc") << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("negative") << QStringLiteral("-4") << -4.0;
    QTest::newRow("comma at end") << QStringLiteral("12,") << 12.0;
    // The comma is dropped and reading goes on to the x, which gives 12 and not 1.
    QTest::newRow("comma then text") << QStringLiteral("1,2x3") << 12.0;
}

void TestNumbers::leading()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(leadingNumber(text), value);
}

void TestNumbers::whole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QStringLiteral("1200") << true << 1200;
    QTest::newRow("grouped, spaces") << QStringLiteral(" 1,234 ") << true << 1234;
    // 2.5 goes down to 2 and 3.5 up to 4, both to the even neighbour.
    QTest::newRow("half to even down") << QStringLiteral("2.5") << true << 2;
    QTest::newRow("half to even up") << QStringLiteral("3.5") << true << 4;
    QTest::newRow("12.5 gives 12") << QStringLiteral("12.5") << true << 12;
    QTest::newRow("negative") << QStringLiteral("-7") << true << -7;
    QTest::newRow("max") << QStringLiteral("2147483647") << true << 2147483647;
    QTest::newRow("beyond max") << QStringLiteral("2147483648") << false << 0;
    // Without its sign this number does not fit an int, so the sign has to be taken in before the
    // range is tested.
    QTest::newRow("min") << QStringLiteral("-2147483648") << true << std::numeric_limits<int>::min();
    QTest::newRow("letters") << QStringLiteral("12a") << false << 0;
    QTest::newRow("empty") << QStringLiteral("  ") << false << 0;
    QTest::newRow("exponent") << QStringLiteral("1e3") << true << 1000;
    // The exponent is beyond the range of a double, about 1.8e308, and the text is refused like
    // one too large for an int.
    QTest::newRow("huge exponent") << QStringLiteral("1e400") << false << 0;
}

void TestNumbers::whole()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto r = wholeNumber(text);
    // This returns from the test when the two differ, so the value below is read only if there is
    // one. The 0 in the refused rows is a filler.
    QCOMPARE(r.has_value(), valid);
    if (valid)
        QCOMPARE(*r, value);
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
