#include "core/entries/entryfilter.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/storage/lookupstores.h"
#include "core/storage/pharmacystore.h"
#include "core/storage/schema.h"
#include "core/storage/tables.h"
#include "core/text/failuretext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A working database in a temporary folder, with the supplied data and a few entries.
struct StoreDb {
    QTemporaryDir dir;
    Database db;

    StoreDb()
    {
        const QString err = PrepareDataFolder(dir.path()).message();
        if (!err.isEmpty())
            qWarning() << err;
        if (!db.open(dir.filePath(QStringLiteral("st_drug"))))
            qWarning() << db.lastError();
    }

    qint64 Add(const QString &name, const QString &group, const QString &destination, int full, int opened,
               int amount = 100)
    {
        const Result<qint64> rowid = EntryStore(db).add({{"EtcName", name},
                                                         {"SplName", "한미"},
                                                         {"tmType", group},
                                                         {"tmName", destination},
                                                         {"stUnitA", full},
                                                         {"stUnitP", opened},
                                                         {"Price_A", full * amount},
                                                         {"Price_P", opened * amount},
                                                         {"Price", (full + opened) * amount}});
        if (!rowid)
            qWarning() << rowid.message();
        return rowid ? rowid.value() : -1;
    }

    // Five entries stored out of order.
    void AddFive()
    {
        Add("다약", "도매상", "지오영", 1, 0);
        Add("가약", "제조사", "한미약품", 2, 1);
        Add("마약", "약사회", "서초구분회", 0, 3);
        Add("나약", "제조사", "대웅제약", 0, 2);
        Add("라약", "도매상", "백제약품", 4, 0);
    }

    // The planner's account of a query, its lines joined with " | ".
    QString Plan(const QString &sql, const QVariantList &binds)
    {
        QSqlQuery q(db.handle());
        if (!q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            return q.lastError().text();
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec())
            return q.lastError().text();
        QStringList lines;
        while (q.next())
            lines << q.value(3).toString();
        return lines.join(QStringLiteral(" | "));
    }
};

QStringList Names(Recordset &rs)
{
    QStringList names;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        names << rs.text(Column::DrugName());
    return names;
}

} // namespace

class TestStores : public QObject
{
    Q_OBJECT
private slots:
    void filterConditionsAndPlans_data();
    void filterConditionsAndPlans();
    void entriesAddChangeRemove();
    void changedElsewhereWritesNothing();
    void lookups();
    void pharmacySavePadsAndCuts();
    void failuresCarryKoreanMessage();
};

void TestStores::filterConditionsAndPlans_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<std::optional<QString>>("destination");
    QTest::addColumn<int>("package");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("names");
    const std::optional<QString> any;
    const int all = int(PackageChoice::All), full = int(PackageChoice::FullPacks),
              opened = int(PackageChoice::OpenedOnly);
    const int byGroup = int(EntryOrder::Destination), byName = int(EntryOrder::DrugName),
              stored = int(EntryOrder::Stored);
    // clang-format off
    QTest::newRow("all, report order")   << 0 << any << all << byGroup << QString()
        << "SCAN St_Drug USING INDEX MT_TmType" << QStringList {"라약", "다약", "마약", "나약", "가약"};
    QTest::newRow("all, full packs")     << 0 << any << full << byGroup << " Where  stUnitA > 0 "
        << "SCAN St_Drug USING INDEX MT_TmType" << QStringList {"라약", "다약", "가약"};
    QTest::newRow("maker group")         << 1 << any << all << byGroup << " Where tmType = '제조사' "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=?)" << QStringList {"나약", "가약"};
    QTest::newRow("maker, by name")      << 1 << any << all << byName << " Where tmType = '제조사' "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=?) | USE TEMP B-TREE FOR ORDER BY" << QStringList {"가약", "나약"};
    QTest::newRow("wholesaler, stored")  << 2 << any << all << stored << " Where tmType = '도매상' "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=?)" << QStringList {"다약", "라약"};
    QTest::newRow("association, opened")  << 3 << any << opened << byGroup
        << " Where tmType = '약사회'  And  stUnitP  > 0 "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=?)" << QStringList {"마약"};
    QTest::newRow("maker and one name")  << 1 << std::optional<QString>("한미약품") << all << byGroup
        << " Where tmType = '제조사'  And tmName = ? "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=? AND tmName=?)" << QStringList {"가약"};
    QTest::newRow("one name, any group") << 0 << std::optional<QString>("지오영") << all << byGroup
        << " Where tmName = ? " << "SCAN St_Drug USING INDEX MT_TmType | USE TEMP B-TREE FOR RIGHT PART OF ORDER BY"
        << QStringList {"다약"};
    QTest::newRow("empty name")          << 0 << std::optional<QString>("") << all << byGroup
        << " Where tmName = ? " << "SCAN St_Drug USING INDEX MT_TmType | USE TEMP B-TREE FOR RIGHT PART OF ORDER BY"
        << QStringList {};
    // clang-format on
}

void TestStores::filterConditionsAndPlans()
{
    QFETCH(int, group);
    QFETCH(std::optional<QString>, destination);
    QFETCH(int, package);
    QFETCH(int, order);
    QFETCH(QString, where);
    QFETCH(QString, plan);
    QFETCH(QStringList, names);
    StoreDb t;
    t.AddFive();
    EntryFilter filter;
    filter.group = ReturnGroup(group);
    filter.destination = destination;
    filter.package = PackageChoice(package);
    filter.order = EntryOrder(order);
    QCOMPARE(filter.Where(), where);
    QCOMPARE(filter.Binds(), destination ? QVariantList {*destination} : QVariantList {});
    // The list, the report and the export read the same query; the totals and the count take the
    // same conditions.
    QCOMPARE(t.Plan(filter.Query(), filter.Binds()), plan);
    EntryStore store(t.db);
    auto rs = store.list(filter);
    QVERIFY2(rs.ok(), qPrintable(rs.message()));
    QStringList got = Names(*rs.value());
    if (filter.order == EntryOrder::Stored)
        got.sort(); // the stored order is not promised
    if (filter.order == EntryOrder::Stored)
        names.sort();
    QCOMPARE(got, names);
    const Result<qint64> count = store.count(filter);
    QVERIFY(count.ok());
    QCOMPARE(count.value(), names.size());
    const Result<EntryTotals> totals = store.totals(filter);
    QVERIFY(totals.ok());
    QCOMPARE(totals->count, names.size());
}

void TestStores::entriesAddChangeRemove()
{
    StoreDb t;
    EntryStore store(t.db);
    t.AddFive();
    const qint64 rowid = t.Add("바약", "제조사", "한미약품", 3, 1, 250);
    QVERIFY(rowid > 0);

    EntryFilter maker;
    maker.group = ReturnGroup::Manufacturer;
    const Result<EntryTotals> totals = store.totals(maker);
    QVERIFY(totals.ok());
    QCOMPARE(totals->count, 3);
    QCOMPARE(totals->fullPacks, 2 + 0 + 3);
    QCOMPARE(totals->openedPacks, 1 + 2 + 1);
    QCOMPARE(totals->fullPacksAmount, 200 + 750);
    QCOMPARE(totals->openedPacksAmount, 100 + 200 + 250);
    QCOMPARE(totals->amount, 300 + 200 + 1000);

    // The whole table: drug code order at first, then the order chosen by its index.
    auto whole = store.openAll();
    QVERIFY(whole.ok());
    QVERIFY(EntryStore::isWholeTable(*whole.value()));
    QVERIFY(store.setOrder(*whole.value(), EntryOrder::DrugName).ok());
    QCOMPARE(Names(*whole.value()), QStringList({"가약", "나약", "다약", "라약", "마약", "바약"}));
    auto found = store.searchByName(QStringLiteral("바"));
    QVERIFY(found.ok());
    QVERIFY(!EntryStore::isWholeTable(*found.value()));
    QCOMPARE(found.value()->recordCount(), 1);

    // Change and delete the current row of a list.
    Recordset &shown = *found.value();
    shown.moveFirst();
    const Result<bool> changed = store.change(shown, {{"tmName", "대웅제약"}});
    QVERIFY(changed.ok());
    QVERIFY(changed.value());
    maker.destination = QStringLiteral("대웅제약");
    QCOMPARE(store.count(maker).value(), 2);
    auto again = store.list(maker);
    QVERIFY(again.ok());
    again.value()->moveFirst();
    const Result<bool> removed = store.remove(*again.value());
    QVERIFY(removed.ok());
    QVERIFY(removed.value());
    QCOMPARE(store.count(maker).value(), 1);

    QVERIFY(store.removeAll().ok());
    QCOMPARE(store.count(EntryFilter()).value(), 0);
    QCOMPARE(store.totals(EntryFilter())->amount, 0);
}

void TestStores::changedElsewhereWritesNothing()
{
    StoreDb t;
    EntryStore store(t.db);
    t.Add("가약", "제조사", "한미약품", 2, 1);
    auto shown = store.list(EntryFilter());
    QVERIFY(shown.ok());
    shown.value()->moveFirst();
    // Another writer changes the entry after the list read it.
    QVERIFY(t.db.execute(QStringLiteral("update St_Drug set stUnitA = 9")));
    const Result<bool> changed = store.change(*shown.value(), {{"tmName", "대웅제약"}});
    QVERIFY(changed.ok());
    QVERIFY(!changed.value());
    const Result<bool> removed = store.remove(*shown.value());
    QVERIFY(removed.ok());
    QVERIFY(!removed.value());
    EntryFilter kept;
    kept.destination = QStringLiteral("한미약품");
    QCOMPARE(store.count(kept).value(), 1);
}

void TestStores::lookups()
{
    StoreDb t;
    SupplierStore suppliers(t.db);
    auto none = suppliers.search(QStringLiteral("없는상사%"));
    QVERIFY(none.ok());
    QCOMPARE(none.value()->recordCount(), 0);
    QVERIFY(suppliers.add(QStringLiteral("도매"), QStringLiteral("없는상사%")).ok());
    auto added = suppliers.search(QStringLiteral("상사%"));
    QVERIFY(added.ok());
    QCOMPARE(added.value()->recordCount(), 1);
    QCOMPARE(added.value()->text(Column::SupplierName()), QStringLiteral("없는상사%"));
    QCOMPARE(added.value()->text(Column::SupplierCode()), QStringLiteral("도매"));

    auto chapters = SubChapterStore(t.db).search(QStringLiteral("서초"));
    QVERIFY(chapters.ok());
    QCOMPARE(chapters.value()->recordCount(), 1);
    QCOMPARE(chapters.value()->text(Column::ChapterName()), QStringLiteral("서울"));

    DrugMasterStore master(t.db);
    auto all = master.openAll();
    QVERIFY(all.ok());
    QVERIFY(all.value()->recordCount() >= 500);
    all.value()->moveFirst();
    const QString code = all.value()->text(Column::DrugCode());
    const QString name = all.value()->text(Column::DrugName());
    auto picked = master.pickByCode(code);
    QVERIFY(picked.ok());
    QVERIFY(picked.value()->recordCount() >= 1);
    QCOMPARE(picked.value()->text(Column::DrugCode()), code);
    QCOMPARE(master.pickByCode(code + QStringLiteral("%")).value()->recordCount(), 0);
    auto searched = master.search(name);
    QVERIFY(searched.ok());
    QVERIFY(Names(*searched.value()).contains(name));
}

void TestStores::pharmacySavePadsAndCuts()
{
    StoreDb t;
    PharmacyStore store(t.db);
    auto stored = store.open();
    QVERIFY(stored.ok());
    Recordset &rs = *stored.value();
    QCOMPARE(rs.recordCount(), 0);
    PharmacyInput input;
    input.pharmacyName = QStringLiteral("  행복약국  ");
    input.pharmacistName = QStringLiteral("홍길동");
    input.license = QStringLiteral("123");
    input.tel = QStringLiteral("02-123-4567");
    input.address = QStringLiteral("서울시 서초구");
    input.chapterName = QStringLiteral("서울특별시"); // four bytes: the first two syllables
    input.subChapterName = QStringLiteral("서초구분회");
    input.subChapterCode = QStringLiteral("0101");
    QVERIFY(store.save(rs, input).ok());
    QCOMPARE(rs.recordCount(), 1);
    rs.moveFirst();
    QCOMPARE(rs.text(QStringLiteral("pName")), QStringLiteral("행복약국"));
    QCOMPARE(rs.text(QStringLiteral("license")), QStringLiteral("00123"));
    QCOMPARE(rs.text(QStringLiteral("jibuname")), QStringLiteral("서울"));
    QCOMPARE(rs.text(QStringLiteral("bkName")), QString());
    QVERIFY(!rs.value(QStringLiteral("bkName")).isNull());

    // A second save writes over the one row.
    input.license = QStringLiteral("54321");
    QVERIFY(store.save(rs, input).ok());
    QCOMPARE(rs.recordCount(), 1);
    rs.moveFirst();
    QCOMPARE(rs.text(QStringLiteral("license")), QStringLiteral("54321"));

    // A license of six digits is refused; nothing changes.
    input.license = QStringLiteral("123456");
    const Status refused = store.save(rs, input);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.message(), QStringLiteral("저장이 취소되었습니다."));
    QVERIFY(rs.requery().ok());
    QCOMPARE(rs.text(QStringLiteral("license")), QStringLiteral("54321"));
}

void TestStores::failuresCarryKoreanMessage()
{
    StoreDb t;
    EntryStore entries(t.db);
    t.Add("가약", "제조사", "한미약품", 2, 1);
    auto shown = entries.list(EntryFilter());
    QVERIFY(shown.ok());
    shown.value()->moveFirst();
    auto pharmacy = PharmacyStore(t.db).open();
    QVERIFY(pharmacy.ok());
    // This connection may only read from here on, as a database on a read-only medium.
    QVERIFY(t.db.execute(QStringLiteral("PRAGMA query_only = ON")));
    const QString saveSentence = TaskFailedSentence(FailedTask::Save);
    const QString deleteSentence = TaskFailedSentence(FailedTask::Delete);
    const auto check = [](const Failure &f, const QString &sentence) {
        QVERIFY2(f.message.startsWith(sentence), qPrintable(f.message));
        QVERIFY2(f.message.contains(RemedySentence(FailureCause::ReadOnly)), qPrintable(f.message));
        QVERIFY2(f.detail.contains(QStringLiteral("readonly")), qPrintable(f.detail));
    };
    check(entries.add({{"EtcName", "나약"}}).failure(), saveSentence);
    check(entries.change(*shown.value(), {{"tmName", "x"}}).failure(), saveSentence);
    check(entries.remove(*shown.value()).failure(), deleteSentence);
    check(entries.removeAll().failure(), deleteSentence);
    check(SupplierStore(t.db).add(QStringLiteral("제약"), QStringLiteral("새상사")).failure(), saveSentence);
    PharmacyInput input;
    input.license = QStringLiteral("1");
    const Status saved = PharmacyStore(t.db).save(*pharmacy.value(), input);
    QVERIFY(!saved.ok());
    QVERIFY2(saved.message().startsWith(QStringLiteral("저장이 취소되었습니다.")), qPrintable(saved.message()));
    QVERIFY(saved.detail().contains(QStringLiteral("readonly")));
    QCOMPARE(entries.count(EntryFilter()).value(), 1);

    // A table the program needs that is not there: each read says so in Korean.
    QVERIFY(t.db.execute(QStringLiteral("PRAGMA query_only = OFF")));
    QVERIFY(t.db.execute(QStringLiteral("DROP TABLE SplData")));
    QVERIFY(t.db.execute(QStringLiteral("DROP TABLE rgCode")));
    const QString readSentence = TaskFailedSentence(FailedTask::Read);
    for (const Failure &f : {SupplierStore(t.db).search(QStringLiteral("a")).failure(),
                             SubChapterStore(t.db).search(QStringLiteral("a")).failure()}) {
        QVERIFY2(f.message.startsWith(readSentence), qPrintable(f.message));
        QVERIFY2(f.detail.contains(QStringLiteral("no such table")), qPrintable(f.detail));
    }
}

QTEST_GUILESS_MAIN(TestStores)
#include "tst_stores.moc"
