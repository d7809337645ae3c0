// A row's place in an order, counted from the keys kept along it, against the order as SQLite
// gives it, through every kind of write: this connection's own, another program's, a rolled-back
// one, a write to another table, and many rows added between two kept keys.
#include "core/storage/database.h"
#include "core/storage/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

class TestOrderPlaces : public QObject
{
    Q_OBJECT
private slots:
    void placesFollowEveryWrite_data();
    void placesFollowEveryWrite();
    void valuesOfEveryKindCompareAsTheEngine_data();
    void valuesOfEveryKindCompareAsTheEngine();
};

namespace {

// Every row's place as SQLite orders the rows: rowid -> rows before it.
QHash<qint64, qint64> orderedByEngine(Database &db, const OrderPlaces::Order &order)
{
    QStringList keys = order.columns;
    keys << "rowid";
    QSqlQuery q(db.handle());
    if (!q.exec(QStringLiteral("SELECT rowid FROM %1 ORDER BY %2").arg(order.table, keys.join(", "))))
        qWarning() << q.lastError().text();
    QHash<qint64, qint64> places;
    while (q.next())
        places.insert(q.value(0).toLongLong(), places.size());
    return places;
}

// Whether every row's place (or, for a long table, every 13th and the first and last 300) is the
// engine's; the first that is not is told.
bool placesAgree(Database &db, const OrderPlaces::Order &order, const char *step)
{
    const QHash<qint64, qint64> expected = orderedByEngine(db, order);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (expected.size() > 1000 && it.value() % 13 != 0 && it.value() > 300 && it.value() < expected.size() - 300)
            continue;
        const std::optional<OrderPlaces::Place> place = db.placeInOrder(order, it.key());
        if (!place || place->before != it.value() || place->keys.last().toLongLong() != it.key()) {
            qWarning("%s: row %lld is counted at %lld, the engine has it at %lld", step, it.key(),
                     place ? place->before : -1LL, it.value());
            return false;
        }
    }
    return true;
}

qint64 count(Database &db, const QString &table)
{
    const auto row = db.singleRow(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    return row ? row->value(0).toLongLong() : -1;
}

FieldValues entryRow(const QString &name, const QString &group, const QString &destination)
{
    return {{"EtcName", name}, {"tmType", group}, {"tmName", destination}, {"SplName", "한미약품"}};
}

} // namespace

void TestOrderPlaces::placesFollowEveryWrite_data()
{
    QTest::addColumn<QString>("index");
    QTest::newRow("stored order") << "";
    QTest::newRow("by name") << "etcName";
    QTest::newRow("by group, destination, company, name") << "MT_TmType";
}

void TestOrderPlaces::placesFollowEveryWrite()
{
    QFETCH(QString, index);
    QTemporaryDir dir;
    QVERIFY(prepareDataFolder(dir.path()));
    const QString file = dir.filePath("st_drug.mdb");
    Database db;
    QVERIFY(db.open(file));
    // 2,000 entries: few names, so that many keys are equal and the rowid decides.
    QVERIFY(db.execute("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
                       "INSERT INTO St_Drug (EtcName, tmType, tmName, SplName) SELECT '약' || printf('%03d', "
                       "(i * 7) % 300), CASE i % 3 WHEN 0 THEN '제조사' WHEN 1 THEN '도매상' ELSE '약사회' END, "
                       "'D' || (i % 5), 'C' || (i % 4) FROM k"));
    const OrderPlaces::Order order {"St_Drug", index, db.indexColumns(index)};
    QVERIFY(placesAgree(db, order, "first reading"));
    const qint64 read = db.orderPlaces().rowsSampled();
    QCOMPARE(read, qint64(2000));

    // This connection's own writes of one row: the kept keys follow them, nothing is read again.
    const auto first = db.insert("St_Drug", entryRow("가", "도매상", "A")); // before every kept key
    const auto middle = db.insert("St_Drug", entryRow("약150", "약사회", "D3")); // among equal keys
    const auto last = db.insert("St_Drug", entryRow("힣", "제조사", "Z"));
    QVERIFY(first && middle && last);
    QVERIFY(placesAgree(db, order, "after three adds"));
    // A change that moves the row across the whole order, one refused (the row is no longer as
    // read), a change through update(), two deletes.
    QCOMPARE(db.updateIfUnchanged("St_Drug", *first, {{"EtcName", "가"}}, entryRow("힝", "제조사", "ZZ")),
             std::optional<int>(1));
    QCOMPARE(db.updateIfUnchanged("St_Drug", *first, {{"EtcName", "가"}}, entryRow("각", "도매상", "A")),
             std::optional<int>(0));
    QVERIFY(db.update("St_Drug", 1000, entryRow("가나", "도매상", "B")));
    QCOMPARE(db.removeIfUnchanged("St_Drug", *middle, {{"EtcName", "약150"}}), std::optional<int>(1));
    QVERIFY(db.remove("St_Drug", 7));
    QVERIFY(placesAgree(db, order, "after changes and deletes"));
    // A row of another table.
    QVERIFY(db.insert("SplData", {{"splcode", "9999"}, {"splname", "새 도매상"}}));
    QVERIFY(placesAgree(db, order, "after a supplier was added"));
    QCOMPARE(db.orderPlaces().rowsSampled(), read);

    // Six hundred rows added at one place: more keys are taken there, from those rows alone.
    for (int i = 0; i < 600; ++i)
        QVERIFY(db.insert("St_Drug", entryRow("약100", "약사회", "D1")));
    QVERIFY(placesAgree(db, order, "after 600 adds at one place"));
    const qint64 between = db.orderPlaces().rowsSampled() - read;
    QVERIFY2(between > 0 && between <= 600 + 2 * OrderPlaces::kSpacing, qPrintable(QString::number(between)));

    // A write in a transaction that is rolled back, also with places asked for inside it, then a
    // write of many rows in one statement.
    QVERIFY(db.transaction());
    QVERIFY(db.insert("St_Drug", entryRow("가", "도매상", "A")));
    QVERIFY(db.execute("INSERT INTO St_Drug (EtcName, tmType, tmName) VALUES ('가', '도매상', 'A')"));
    QVERIFY(placesAgree(db, order, "inside a transaction"));
    QVERIFY(db.rollback());
    QVERIFY(placesAgree(db, order, "after a rolled-back add"));
    QVERIFY(db.execute("DELETE FROM St_Drug WHERE rowid % 10 = 3"));
    QVERIFY(placesAgree(db, order, "after a delete of many rows"));

    // Another program's writes: the keys are taken anew, by a whole reading.
    Database other;
    QVERIFY(other.open(file));
    const qint64 before = db.orderPlaces().rowsSampled();
    QVERIFY(other.insert("St_Drug", entryRow("가", "도매상", "A")));
    QVERIFY(other.remove("St_Drug", 1500));
    QVERIFY(placesAgree(db, order, "after another program's writes"));
    QCOMPARE(db.orderPlaces().rowsSampled() - before, count(db, "St_Drug"));
    // The other program's kept keys are taken anew after the first one's add.
    QVERIFY(placesAgree(other, order, "the other program's reading"));
    QVERIFY(db.insert("St_Drug", entryRow("약200", "제조사", "D2")));
    QVERIFY(placesAgree(other, order, "the other program, after the first one's add"));

    // A row that is not there has no place; a table emptied and filled again is counted anew.
    QVERIFY(!db.placeInOrder(order, 999999));
    QVERIFY(db.execute("DELETE FROM St_Drug"));
    const auto only = db.insert("St_Drug", entryRow("약", "제조사", "D"));
    QVERIFY(only);
    QCOMPARE(db.placeInOrder(order, *only)->before, qint64(0));
    for (int i = 0; i < 700; ++i)
        QVERIFY(db.insert("St_Drug", entryRow(QStringLiteral("약%1").arg(699 - i), "제조사", "D")));
    QVERIFY(placesAgree(db, order, "an emptied table filled again"));
}

void TestOrderPlaces::valuesOfEveryKindCompareAsTheEngine_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-8") << "UTF-8";
    // Its texts are ordered by their UTF-16 bytes: counted from the first row.
    QTest::newRow("UTF-16") << "UTF-16le";
}

void TestOrderPlaces::valuesOfEveryKindCompareAsTheEngine()
{
    QFETCH(QString, encoding);
    QTemporaryDir dir;
    const QString file = dir.filePath("mixed.db");
    {
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
        const QByteArray setup = QStringLiteral("PRAGMA encoding = '%1'; CREATE TABLE mixed (v NOT NULL, w NOT NULL); "
                                                "CREATE INDEX byValue ON mixed (v, w);")
                                     .arg(encoding)
                                     .toUtf8();
        QCOMPARE(sqlite3_exec(raw, setup.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    Database db;
    QVERIFY(db.open(file));
    QVERIFY(db.indexKeysCountable("byValue"));
    // Integers, reals equal to them and between them, texts whose UTF-8 and UTF-16 orders differ
    // (a letter past U+E000 and one past U+FFFF), letter cases, a prefix, and blobs, each many
    // times so that kept keys fall among them.
    const QVariantList values = {qlonglong(-5),
                                 qlonglong(0),
                                 qlonglong(2),
                                 2.0,
                                 2.5,
                                 -0.5,
                                 qlonglong(9007199254740993LL),
                                 9007199254740992.0,
                                 QString(""),
                                 QString("B"),
                                 QString("a"),
                                 QString("ab"),
                                 QString("가"),
                                 QString("각"),
                                 QString::fromUtf8("\xEF\xBC\xA1"), // U+FF21
                                 QString::fromUtf8("\xF0\x9F\x98\x80"), // U+1F600
                                 QByteArray(""),
                                 QByteArray("\x00", 1),
                                 QByteArray("\xff")};
    QVERIFY(db.transaction());
    for (int round = 0; round < 40; ++round)
        for (const QVariant &v : values)
            QVERIFY(db.insert("mixed", {{"v", v}, {"w", qlonglong(round % 3)}}));
    QVERIFY(db.commit());
    const OrderPlaces::Order order {"mixed", "byValue", {"v", "w"}};
    QVERIFY(placesAgree(db, order, "every kind of value"));
    // The kept keys move by rows of each kind added and deleted.
    for (const QVariant &v : values)
        QVERIFY(db.insert("mixed", {{"v", v}, {"w", qlonglong(1)}}));
    for (qint64 rowid = 5; rowid < 700; rowid += 17)
        QVERIFY(db.remove("mixed", rowid));
    QVERIFY(placesAgree(db, order, "after adds and deletes of every kind"));
}

QTEST_GUILESS_MAIN(TestOrderPlaces)
#include "tst_orderplaces.moc"
