/*
 * Checks how the texts typed for an entry become numbers and then a stored entry. readEntryNumbers
 * turns six box texts into an EntryNumbers or names the first fault; dialogEntry joins such
 * numbers with the remaining texts into an Entry, cutting long names to their byte widths.
 * numbers_data feeds numbers row by row, while the other tests build their own input, and no state
 * passes between them. The return group is checked in both directions, from option number to text
 * and back.
 */
#include "core/entries/entryvalues.h"
#include "core/text/bytetext.h"

#include <QTest>

class TestEntryValues : public QObject
{
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void entryOfTheBoxes();
    void returnGroups();
};

void TestEntryValues::numbers_data()
{
    QTest::addColumn<QStringList>("boxes"); // price, full, opened, amount full, amount opened, total
    QTest::addColumn<int>("fault");
    // The order is not that of the boxes: the total amount stands before its two parts, and the
    // fourth number has no box at all. It is the sum of the packs, so 3 and 2 give 5.
    QTest::addColumn<QList<int>>("values"); // Cost, stUnitA, stUnitP, stUnitT, Price, Price_A, Price_P
    const int none = int(EntryNumberFault::None);
    // clang-format off
    QTest::newRow("grouped amounts") << QStringList {"1200", "3", "2", "3,600", "2,400", "6,000"} << none << QList<int> {1200, 3, 2, 5, 6000, 3600, 2400};
    // 12.5 lies halfway and goes to its even neighbour 12. The amounts come from their own boxes
    // and are not worked out again: 38 stays although 3 times 12 is 36, and 50 stays although 38
    // and 13 make 51.
    QTest::newRow("half to even") << QStringList {"12.5", "3", "1", "38", "13", "50"} << none << QList<int> {12, 3, 1, 4, 50, 38, 13};
    QTest::newRow("spaces and grouping") << QStringList {" 1,200 ", "3", "0", "3,600", "0", "3,600"} << none << QList<int> {1200, 3, 0, 3, 3600, 3600, 0};
    QTest::newRow("negative total kept") << QStringList {"-5", "2", "0", "-10", "0", "-10"} << none << QList<int> {-5, 2, 0, 2, -10, -10, 0};
    // Rows with a fault leave the values empty, because numbers compares them only when the fault
    // is None.
    QTest::newRow("letters in price") << QStringList {"12abc", "3", "0", "36", "0", "36"} << int(EntryNumberFault::Price) << QList<int> {};
    // 3000000000 is above 2147483647, the largest int. The amounts of this row are too large as
    // well, so the row also fixes that the price is reported first.
    QTest::newRow("price beyond 32 bits") << QStringList {"3000000000", "1", "0", "3,000,000,000", "0", "3,000,000,000"} << int(EntryNumberFault::Price) << QList<int> {};
    QTest::newRow("empty quantity") << QStringList {"100", "", "0", "0", "0", "0"} << int(EntryNumberFault::Full) << QList<int> {};
    QTest::newRow("opened not a number") << QStringList {"100", "1", "x", "100", "0", "100"} << int(EntryNumberFault::Opened) << QList<int> {};
    // Both quantities fit an int but their sum, 4000000000, does not; the sum has to be tested
    // before it is narrowed.
    QTest::newRow("quantity sum too large") << QStringList {"0", "2000000000", "2000000000", "0", "0", "0"} << int(EntryNumberFault::TotalQuantity) << QList<int> {};
    QTest::newRow("full amount too large") << QStringList {"100000", "100000", "0", "10,000,000,000", "0", "10,000,000,000"} << int(EntryNumberFault::AmountFull) << QList<int> {};
    // Both amounts and the pack sum of 1100000000 fit an int. Only the total of 2200000000 is too
    // large.
    QTest::newRow("total too large") << QStringList {"2",           "1000000000",   "100000000", "2,000,000,000", "200,000,000", "2,200,000,000"} << int(EntryNumberFault::AmountTotal) << QList<int> {};
    // clang-format on
}

void TestEntryValues::numbers()
{
    QFETCH(QStringList, boxes);
    QFETCH(int, fault);
    QFETCH(QList<int>, values);
    const EntryNumbersResult r = readEntryNumbers(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5]);
    QCOMPARE(int(r.fault), fault);
    if (r.fault == EntryNumberFault::None) {
        const EntryNumbers &n = r.values;
        QCOMPARE((QList<int> {n.cost, n.fullPacks, n.openedPacks, n.totalPacks, n.amount, n.fullPacksAmount,
                              n.openedPacksAmount}),
                 values);
    }
}

void TestEntryValues::entryOfTheBoxes()
{
    EntryTexts t;
    t.drugName = QStringLiteral("A") + QString(40, QChar(0xAC00)); // 81 bytes: byte 80 splits a syllable
    t.company = QStringLiteral("한국머크");
    t.drugCode = QStringLiteral("570018160");
    t.unit = QStringLiteral(" 정 ");
    t.returnGroup = 0;
    t.destination = QStringLiteral("  한국머크  ");
    t.expiry = kEmptyDate;
    t.purchase = QStringLiteral("2003-1_-__");
    // The amounts 63, 38 and 25 are no multiples of the price 12, so an entry that recomputed them
    // would differ from the boxes.
    EntryNumbers n {12, 3, 2, 5, 63, 38, 25};
    const Entry e = dialogEntry(t, n, QStringLiteral("0101"));
    // The letter and 39 whole syllables take 1 + 78 = 79 bytes; a blank in place of the split
    // syllable brings the name to 80.
    QCOMPARE(ansiByteLen(e.drugName), 80);
    QVERIFY(e.drugName.endsWith(QLatin1Char(' ')));
    QCOMPARE(e.companyCode, QStringLiteral("0101"));
    QCOMPARE(e.unit, QStringLiteral(" 정 ")); // only the destination is trimmed
    QCOMPARE(e.returnGroup, QStringLiteral("제조사"));
    QCOMPARE(e.destination, QStringLiteral("한국머크"));
    QCOMPARE((QList<qint64> {e.cost, e.fullPacks, e.openedPacks, e.totalPacks, e.amount, e.fullPacksAmount,
                             e.openedPacksAmount}),
             (QList<qint64> {12, 3, 2, 5, 63, 38, 25}));
    // The untouched mask is stored as an empty text, never a null; a partly typed date as typed.
    QVERIFY(!e.expiry.isNull());
    // A null and an empty QString compare equal, so this line alone would let a null pass.
    QCOMPARE(e.expiry, QString());
    QCOMPARE(e.purchaseDate, QStringLiteral("2003-1_-__"));
    QCOMPARE(e.rowid, -1);

    // Long names are cut to their widths without splitting a syllable; no text is ever a null.
    t.destination = QString(11, QChar(0xAC00));
    // Sixteen syllables are 32 bytes and come back as fifteen, 30 bytes. The cut falls between two
    // syllables, so no blank is added.
    t.company = QString(16, QChar(0xAC00));
    const Entry g = dialogEntry(t, n, QString());
    QCOMPARE(g.destination, QString(10, QChar(0xAC00)));
    QCOMPARE(g.company, QString(15, QChar(0xAC00)));
    QVERIFY(!g.companyCode.isNull());
    const Entry empty = dialogEntry(EntryTexts {}, EntryNumbers {}, QString());
    for (const QString *text : {&empty.drugName, &empty.drugCode, &empty.company, &empty.companyCode, &empty.unit,
                                &empty.destination, &empty.expiry, &empty.purchaseDate})
        QVERIFY(!text->isNull());
}

void TestEntryValues::returnGroups()
{
    QCOMPARE(returnGroupValue(0), QStringLiteral("제조사"));
    QCOMPARE(returnGroupValue(1), QStringLiteral("도매상"));
    QCOMPARE(returnGroupValue(2), QStringLiteral("약사회"));
    QCOMPARE(returnGroupOption(QStringLiteral("약사회")), 2);
    QCOMPARE(returnGroupOption(QStringLiteral("도매상")), 1);
    QCOMPARE(returnGroupOption(QStringLiteral("제조사")), 0);
    QCOMPARE(returnGroupOption(QString()), 0);
    // A text that is no known group gives option 0, the same as an empty one.
    QCOMPARE(returnGroupOption(QStringLiteral("기타")), 0);
}

QTEST_APPLESS_MAIN(TestEntryValues)
#include "tst_entryvalues.moc"
