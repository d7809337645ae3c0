/*
 * Checks how parseBarcode() sorts a text into three kinds: a valid code with its fields, a code
 * that is refused with a message, and ordinary text to be searched as a name. The rows of
 * parse_data() give the input and each expected field, and parse() compares them one by one, along
 * with the 13-digit form from ean13(). The check digit calculation that the codes rest on is
 * tested separately with hand-checkable numbers.
 */
#include "core/druglist/barcode.h"

#include <QTest>

class TestBarcode : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void checkDigit();
};

namespace {

// In GS1 data this character ends a field of variable length, such as a lot or serial; fields of
// fixed length, such as (01) and (17), need none.
const QString GS = QString(QChar(kGroupSeparator));

} // namespace

void TestBarcode::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("gtin");
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("errorHas"); // a part of the message of a refused code
    const int none = int(BarcodeKind::NotABarcode);
    const int valid = int(BarcodeKind::Valid);
    const int invalid = int(BarcodeKind::Invalid);
    // The 14-digit form of 8801234567893. Rows that write the same pack with 13 or 14 digits must
    // all give this one value, so codes can be compared as text.
    const QString g = QStringLiteral("08801234567893");
    const QString checkMsg = QStringLiteral("체크 디지트");

    // Valid codes: the same pack however it is written.
    // clang-format off
    QTest::newRow("EAN-13") << "8801234567893" << valid << g << "" << "" << "" << "";
    QTest::newRow("EAN-13 with blanks") << " 8801234567893\t" << valid << g << "" << "" << "" << "";
    QTest::newRow("GTIN-14") << "08801234567893" << valid << g << "" << "" << "" << "";
    // A leading digit other than 0 marks another packing level and changes the check digit from 3
    // to 0. Such a code has no 13-digit form, so ean13() must be empty.
    QTest::newRow("GTIN-14 of a bundle") << "18801234567890" << valid << "18801234567890" << "" << "" << "" << "";
    QTest::newRow("EAN-13 with identifier ]E0") << "]E08801234567893" << valid << g << "" << "" << "" << "";
    QTest::newRow("GS1 (01) alone") << "0108801234567893" << valid << g << "" << "" << "" << "";
    // Adjacent literals are joined by the compiler and only show where the fields meet. The lot
    // A1B2 ends at the separator; without it, the serial would be read as part of the lot.
    QTest::newRow("GS1 with separators") << "0108801234567893" "17261231" "10A1B2" + GS + "21SER001" << valid << g << "2026-12-31" << "A1B2" << "SER001" << "";
    QTest::newRow("GS1 ]d2 and FNC1 as GS") << "]d2" + GS + "010880123456789317261231" "10A1" + GS + "21X" << valid << g << "2026-12-31" << "A1" << "X" << "";
    // Day 00 stands for the last day of the month: 280200 becomes 2028-02-29, and 270200 in the
    // next row becomes 2027-02-28.
    QTest::newRow("GS1 without separators, day 00 of a leap February") << "01088012345678931728020010LOT7" << valid << g << "2028-02-29" << "LOT7" << "" << "";
    // The final 21 is the lot, not the start of a serial: after 10 everything up to a separator or
    // the end belongs to the lot.
    QTest::newRow("GS1 day 00 of an ordinary February") << "]d20108801234567893172702001021" << valid << g << "2027-02-28" << "21" << "" << "";
    QTest::newRow("GS1 lot before expiry") << "0108801234567893" "10AB" + GS + "17260630" << valid << g << "2026-06-30" << "AB" << "" << "";
    // The field (11) is passed over by its fixed six digits, so that (17) behind it is found; its
    // date appears in no result.
    QTest::newRow("GS1 other fixed field (11)") << "010880123456789311250101" "17300131" << valid << g << "2030-01-31" << "" << "" << "";
    QTest::newRow("GS1 in parentheses") << "(01)08801234567893(17)250600(10)L-01(21)S9" << valid << g << "2025-06-30" << "L-01" << "S9" << "";
    QTest::newRow("GS1 in parentheses with GS") << "(01)08801234567893" + GS + "(10)L1" + GS + "(17)261231" << valid << g << "2026-12-31" << "L1" << "" << "";

    // Meant as a code but refused.
    QTest::newRow("EAN-13 wrong check digit") << "8801234567890" << invalid << "" << "" << "" << "" << checkMsg;
    QTest::newRow("GTIN-14 wrong check digit") << "08801234567894" << invalid << "" << "" << "" << "" << checkMsg;
    QTest::newRow("GS1 wrong check digit") << "0108801234567894" "17261231" << invalid << "" << "" << "" << "" << checkMsg;
    QTest::newRow("parentheses wrong check digit") << "(01)08801234567890(17)261231" << invalid << "" << "" << "" << "" << checkMsg;
    // 12 and 15 digits are refused with a message about the number of digits, while the 6 digits
    // of "short number" below count as a name.
    QTest::newRow("12 digits") << "880123456789" << invalid << "" << "" << "" << "" << "자릿수";
    QTest::newRow("15 digits") << "880123456789312" << invalid << "" << "" << "" << "" << "자릿수";
    QTest::newRow("GTIN one digit short") << "(01)0880123456789" << invalid << "" << "" << "" << "" << "(01)";
    QTest::newRow("GTIN one digit long") << "(01)088012345678931" << invalid << "" << "" << "" << "" << "(01)";
    QTest::newRow("expiry cut off") << "010880123456789317" << invalid << "" << "" << "" << "" << "(17)";
    QTest::newRow("expiry month 13") << "010880123456789317261331" << invalid << "" << "" << "" << "" << "(17)";
    QTest::newRow("expiry 31 February") << "(01)08801234567893(17)260231" << invalid << "" << "" << "" << "" << "(17)";
    QTest::newRow("no (01)") << "(17)261231(10)A1" << invalid << "" << "" << "" << "" << "(01)";
    QTest::newRow("letter in GTIN") << "(01)0880123456789A" << invalid << "" << "" << "" << "" << "(01)";
    // After the identifier ]d2 the text is known to be a code, so a stray letter is an error and
    // not a reason to search for a name.
    QTest::newRow("letter O for zero after ]d2") << "]d201088O1234567893" << invalid << "" << "" << "" << "" << "(01)";
    QTest::newRow("identifier alone") << "]d2" << invalid << "" << "" << "" << "" << "(01)";
    QTest::newRow("unknown identifier") << "]d20508801234567893" << invalid << "" << "" << "" << "" << "(05)";
    QTest::newRow("two different GTINs") << "(01)08801234567893(01)08806419001230" << invalid << "" << "" << "" << "" << "(01)";
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows;
    // "\x01B" would be the single character 0x1B.
    QTest::newRow("control character in lot") << "(01)08801234567893(10)A\x01" "B" << invalid << "" << "" << "" << "" << "(10)";

    // Ordinary texts: searched as names.
    QTest::newRow("drug name") << "타이레놀정500밀리그람" << none << "" << "" << "" << "" << "";
    QTest::newRow("short number") << "880123" << none << "" << "" << "" << "" << "";
    // Right length, but one letter makes it ordinary text, as no identifier or parentheses mark it
    // as a code.
    QTest::newRow("13 characters with a letter") << "88012345678A3" << none << "" << "" << "" << "" << "";
    QTest::newRow("name starting with digits") << "3M 테가덤" << none << "" << "" << "" << "" << "";
    QTest::newRow("company in parentheses") << "(주)지오영" << none << "" << "" << "" << "" << "";
    QTest::newRow("blank") << "   " << none << "" << "" << "" << "" << "";
    // clang-format on
}

void TestBarcode::parse()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, gtin);
    QFETCH(QString, expiry);
    QFETCH(QString, lot);
    QFETCH(QString, serial);
    QFETCH(QString, errorHas);
    const ScannedBarcode r = parseBarcode(text);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.gtin, gtin);
    QCOMPARE(r.expiry, expiry);
    QCOMPARE(r.lot, lot);
    QCOMPARE(r.serial, serial);
    if (kind == int(BarcodeKind::Invalid)) {
        // Checks only a telling part, such as the field in parentheses, so the wording around it
        // can change without breaking the rows.
        QVERIFY2(r.error.contains(errorHas), qPrintable(r.error));
        QVERIFY(r.error.contains(QChar(0xB2C8)) || r.error.contains(QStringLiteral("습니다"))); // a Korean sentence
    } else {
        QVERIFY(r.error.isEmpty());
    }
    // Holds for every row: a GTIN starting with 0 loses that digit, and any other, including the
    // empty one of a refused code, gives an empty string.
    QCOMPARE(r.ean13(), gtin.startsWith('0') ? gtin.mid(1) : QString());
}

void TestBarcode::checkDigit()
{
    // Weights 3 and 1 alternate from the right: 9*3 + 8 + 7*3 and so on add up to 127, and 3 more
    // reach 130.
    QCOMPARE(gs1CheckDigit(u"880123456789"), 3);
    // A leading zero adds nothing to the sum, so the 13 and 14 digit forms share their check
    // digit.
    QCOMPARE(gs1CheckDigit(u"0880123456789"), 3);
    // The sum is 80, already a multiple of ten, so the digit must be 0 and not 10.
    QCOMPARE(gs1CheckDigit(u"880641900123"), 0);
    // The leading 1 has weight 3 and lifts the sum from 127 to 130.
    QCOMPARE(gs1CheckDigit(u"1880123456789"), 0);
    // -1 cannot be mistaken for a digit, so callers can tell bad input from a result.
    QCOMPARE(gs1CheckDigit(u"88012345678x"), -1);
}

QTEST_GUILESS_MAIN(TestBarcode)
#include "tst_barcode.moc"
