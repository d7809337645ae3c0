#include "core/entries/entryfilter.h"
#include "core/storage/database.h"
#include "core/storage/drugliststore.h"
#include "core/storage/entrystore.h"
#include "core/storage/lookupstores.h"
#include "core/storage/packagestore.h"
#include "core/storage/pharmacystore.h"
#include "core/storage/schema.h"
#include "core/storage/tables.h"
#include "core/text/failuretext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Lets a data column carry an optional, so that a row can give no destination at all. Such a row
// must produce no name condition and no bound value, which a plain QString column could not
// express separately from a name that is given.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A working database in a temporary folder, with the supplied data and a few entries.
struct StoreDb {
    // The order of the two members matters: members are destroyed in reverse, so db goes before
    // the temporary folder that holds its file is removed.
    QTemporaryDir dir;
    Database db;

    // Problems are only logged here. A test whose database did not open shows the reason as a
    // warning ahead of the check that fails because of it.
    StoreDb()
    {
        // The folder is prepared before st_drug is opened in it. A successful result has an empty
        // message, so any text here is a failure.
        const QString err = prepareDataFolder(dir.path()).message();
        if (!err.isEmpty())
            qWarning() << err;
        if (!db.open(dir.filePath(QStringLiteral("st_drug"))))
            qWarning() << db.lastError();
    }

    // A null `expiry` stores an empty one.
    qint64 add(const QString &name, const QString &group, const QString &destination, int full, int opened,
               int amount = 100, const QVariant &expiry = QVariant())
    {
        Entry e;
        e.drugName = name;
        e.company = QStringLiteral("한미");
        e.returnGroup = group;
        e.destination = destination;
        e.fullPacks = full;
        e.openedPacks = opened;
        // The amounts follow from the pack counts and one price per pack: 3 full and 1 opened at
        // 250 give 750, 250 and 1000. The cast comes before the multiplication, so the product is
        // worked out in 64 bits.
        e.fullPacksAmount = qint64(full) * amount;
        e.openedPacksAmount = qint64(opened) * amount;
        e.amount = qint64(full + opened) * amount;
        e.expiry = expiry.isNull() ? QStringLiteral("") : expiry.toString();
        const Result<qint64> rowid = EntryStore(db).add(e);
        if (!rowid)
            qWarning() << rowid.message();
        // A failed add gives -1 after the warning. Callers that need the row check for a rowid
        // above 0; the others notice the absent entry in their later counts.
        return rowid ? rowid.value() : -1;
    }

    // Five entries stored out of order.
    void addFive()
    {
        // The insertion order matches neither the order by name nor the one by group and
        // destination, so a sorted result cannot come about by chance. Group and destination order
        // is 라약, 다약 (도매상), 마약 (약사회), 나약, 가약 (제조사). Two entries have no full packs (마약, 나약) and two
        // no opened ones (다약, 라약), which gives the package filters something to leave out.
        add("다약", "도매상", "지오영", 1, 0);
        add("가약", "제조사", "한미약품", 2, 1);
        add("마약", "약사회", "서초구분회", 0, 3);
        add("나약", "제조사", "대웅제약", 0, 2);
        add("라약", "도매상", "백제약품", 4, 0);
    }

    // The planner's account of a query, its lines joined with " | ".
    QString plan(const QString &sql, const QVariantList &binds)
    {
        // SQLite answers EXPLAIN QUERY PLAN with one row per step, whose fourth column (index 3)
        // is the readable text. When preparing or running fails, the error text is returned in
        // place of the plan, so the comparison in the test prints it.
        QSqlQuery q(db.handle());
        if (!q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            return q.lastError().text();
        // The values are bound by position, so they must come in the order of the question marks
        // in the SQL.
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

// Reads from the first row whatever the cursor's place was, and leaves the cursor past the last
// row. A caller that wants a current entry afterwards has to move back first.
QStringList namesIn(Recordset &rs)
{
    QStringList names;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        names << rs.text(Column::drugName());
    return names;
}

} // namespace

// Qt Test finds the private slots by name and runs each in turn; a slot ending in _data fills the
// table for the slot of the same name without that ending, which then runs once per row. Renaming
// one of a pair without the other cuts the test off from its rows.
class TestStores : public QObject
{
    Q_OBJECT
private slots:
    void filterConditionsAndPlans_data();
    void filterConditionsAndPlans();
    void expiryHorizonsAgreeWithTheFilter_data();
    void expiryHorizonsAgreeWithTheFilter();
    void expiryFilterWithGroups_data();
    void expiryFilterWithGroups();
    void entriesAddChangeRemove();
    void changedElsewhereWritesNothing();
    void keptSummariesFollowEveryWrite();
    void keptSummariesSurviveNoRollback();
    void lookups();
    void pharmacySavePadsAndCuts();
    void failuresCarryKoreanMessage();
    void drugListReplacesTheMasterWhole();
    void barcodesFindTheirDrugCode();
    void packageTemplateTakesTheAssociationsEntries();
};

void TestStores::filterConditionsAndPlans_data()
{
    // The column names are the keys QFETCH looks up, and the types must match too. The enums
    // travel as int and are cast back in the test, so they need no metatype of their own.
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
    // The condition text is compared character by character, the doubled blank included. 마약 and 나약
    // drop out because they have no full packs. The plan stays the same as without the condition,
    // since the index does not help with stUnitA.
    QTest::newRow("all, full packs")     << 0 << any << full << byGroup << " Where  stUnitA > 0 "
        << "SCAN St_Drug USING INDEX MT_TmType" << QStringList {"라약", "다약", "가약"};
    // With the group fixed the index is searched instead of scanned, and its rows already come out
    // by destination: 대웅제약 (나약) before 한미약품 (가약). No sorting step may appear in the plan.
    QTest::newRow("maker group")         << 1 << any << all << byGroup << " Where tmType = '제조사' "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=?)" << QStringList {"나약", "가약"};
    // The index holds no drug names, so this order costs a temporary B-tree. The same two entries
    // as in the row above come out the other way round.
    QTest::newRow("maker, by name")      << 1 << any << all << byName << " Where tmType = '제조사' "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=?) | USE TEMP B-TREE FOR ORDER BY" << QStringList {"가약", "나약"};
    // Stored order asks for no sorting, hence no temporary B-tree; the names are compared without
    // regard to their order.
    QTest::newRow("wholesaler, stored")  << 2 << any << all << stored << " Where tmType = '도매상' "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=?)" << QStringList {"다약", "라약"};
    QTest::newRow("association, opened")  << 3 << any << opened << byGroup
        << " Where tmType = '약사회'  And  stUnitP  > 0 "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=?)" << QStringList {"마약"};
    // Group and name together use both columns of the index. The group is written into the text as
    // a literal, while the name goes in as a bound value.
    QTest::newRow("maker and one name")  << 1 << std::optional<QString>("한미약품") << all << byGroup
        << " Where tmType = '제조사'  And tmName = ? "
        << "SEARCH St_Drug USING INDEX MT_TmType (tmType=? AND tmName=?)" << QStringList {"가약"};
    // A name without a group leaves the first column of the index open, so the whole index is
    // scanned, and the later part of the ordering needs a temporary sort.
    QTest::newRow("one name, any group") << 0 << std::optional<QString>("지오영") << all << byGroup
        << " Where tmName = ? " << "SCAN St_Drug USING INDEX MT_TmType | USE TEMP B-TREE FOR RIGHT PART OF ORDER BY"
        << QStringList {"다약"};
    QTest::newRow("empty name")          << 0 << std::optional<QString>("") << all << byGroup
        << " Where tmName = ? " << "SCAN St_Drug USING INDEX MT_TmType | USE TEMP B-TREE FOR RIGHT PART OF ORDER BY"
        << QStringList {};
    // clang-format on
}

// Checks one filter on three levels: the SQL text with its bound values, the plan SQLite picks for
// it, and the entries it takes. The plan is compared as text, so a change to the index or the
// ORDER BY shows up here even when the names are still right.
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
    t.addFive();
    EntryFilter filter;
    filter.group = ReturnGroup(group);
    filter.destination = destination;
    filter.package = PackageChoice(package);
    filter.order = EntryOrder(order);
    QCOMPARE(filter.where(), where);
    // The bound values must match the question marks in where(): one when a destination is given,
    // none otherwise. The group and package conditions bind nothing.
    QCOMPARE(filter.whereBinds(), destination ? QVariantList {*destination} : QVariantList {});
    // The list, the report and the export read the same query; the totals and the count take the
    // same conditions.
    QCOMPARE(t.plan(filter.query(), filter.whereBinds()), plan);
    // The same filter goes through list, count and totals, and the three must agree on the number
    // of entries; the expected number is simply the length of the name list.
    EntryStore store(t.db);
    auto rs = store.list(filter);
    QVERIFY2(rs.ok(), qPrintable(rs.message()));
    QStringList got = namesIn(*rs.value());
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

// The rows sit on the edges of each horizon. Today itself still counts as within 3 months, the
// last day of a horizon belongs to it, and the day after falls into the next one. Text that is not
// a whole, real date belongs to NoDate and never to Expired.
void TestStores::expiryHorizonsAgreeWithTheFilter_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("horizon");
    const QDate june15(2025, 6, 15);
    const int expired = int(ExpiryHorizon::Expired), in3 = int(ExpiryHorizon::Within3Months),
              in6 = int(ExpiryHorizon::Within6Months), in12 = int(ExpiryHorizon::Within12Months),
              later = int(ExpiryHorizon::Later), none = int(ExpiryHorizon::NoDate);
    // clang-format off
    QTest::newRow("the day itself")        << "2025-06-15" << june15 << in3;
    QTest::newRow("the day before")        << "2025-06-14" << june15 << expired;
    QTest::newRow("long gone")             << "1999-01-01" << june15 << expired;
    // Both ends count: 15 June plus 3 months is 15 September, which is still within 3 months,
    // while 16 September in the next row is already in the 6 month horizon.
    QTest::newRow("3 months, last day")    << "2025-09-15" << june15 << in3;
    QTest::newRow("3 months, day after")   << "2025-09-16" << june15 << in6;
    QTest::newRow("6 months, last day")    << "2025-12-15" << june15 << in6;
    QTest::newRow("12 months, last day")   << "2026-06-15" << june15 << in12;
    QTest::newRow("12 months, day after")  << "2026-06-16" << june15 << later;
    // Months are added by the calendar, not as 30 days each. 30 November 2025 plus 3 months would
    // be 30 February, so the horizon ends on the last real day, 28 February 2026; 1 March is
    // outside it.
    QTest::newRow("30 Nov + 3 = 28 Feb")   << "2026-02-28" << QDate(2025, 11, 30) << in3;
    QTest::newRow("30 Nov + 3, 1 Mar")     << "2026-03-01" << QDate(2025, 11, 30) << in6;
    QTest::newRow("31 Jan + 3 = 30 Apr")   << "2025-04-30" << QDate(2025, 1, 31) << in3;
    QTest::newRow("31 Jan + 3, 1 May")     << "2025-05-01" << QDate(2025, 1, 31) << in6;
    // The month end is cut to the year it falls in: 30 November 2023 plus 3 months ends on 29
    // February 2024, a day the row for 2025 above does not have.
    QTest::newRow("29 Feb, leap year")     << "2024-02-29" << QDate(2023, 11, 30) << in3;
    // From 29 February 2024 a year ahead there is no such day, so the 12 month horizon ends on 28
    // February 2025 and 1 March is Later.
    QTest::newRow("29 Feb + 12 = 28 Feb")  << "2025-02-28" << QDate(2024, 2, 29) << in12;
    QTest::newRow("29 Feb + 12, 1 Mar")    << "2025-03-01" << QDate(2024, 2, 29) << later;
    // Has the shape of a date but names no real day. Comparing it as plain text would make it
    // earlier than 15 June 2025 and so Expired; the expected NoDate shows that the day itself has
    // to be checked.
    QTest::newRow("29 Feb of no leap year") << "2025-02-29" << june15 << none;
    QTest::newRow("31 April")              << "2025-04-31" << june15 << none;
    // A month without its day is not rounded to the first or last of the month; it counts as no
    // date.
    QTest::newRow("no day")                << "2025-06-" << june15 << none;
    QTest::newRow("no day, masked")        << "2025-06-  " << june15 << none;
    QTest::newRow("empty")                 << "" << june15 << none;
    // The calendar of QDate has no year 0, so this is no valid date there, and the SQL side has to
    // agree with it.
    QTest::newRow("year 0")                << "0000-01-01" << june15 << none;
    // The trailing blank is not trimmed. Without it the entry would be Expired, as 1 January is
    // before 15 June.
    QTest::newRow("blank after")           << "2025-01-01 " << june15 << none;
    QTest::newRow("garbage")               << "모름" << june15 << none;
    // clang-format on
}

// The horizon is worked out twice, by horizonOf() for one stored text and by SQL for the filter
// and the counts. The test holds the two to the same answer, so a changed rule has to be changed
// on both sides.
void TestStores::expiryHorizonsAgreeWithTheFilter()
{
    QFETCH(QString, stored);
    QFETCH(QDate, today);
    QFETCH(int, horizon);
    QCOMPARE(int(horizonOf(stored, today)), horizon);
    // The SQL of each choice takes the entry exactly when the list marks it so: a "within" choice
    // holds the shorter ones, and the expired are in none of them.
    StoreDb t;
    t.add("가약", "제조사", "한미약품", 1, 0, 100, stored);
    EntryStore store(t.db);
    const ExpiryHorizon h = ExpiryHorizon(horizon);
    // The "within" choices nest. An entry of 2025-09-15 seen on 2025-06-15 is Within3Months, so
    // the 3, 6 and 12 month choices take it and Expired does not. The checks on the counts below
    // use the positions in this list, so its order must stay.
    const QList<std::pair<ExpiryChoice, bool>> choices {
        {ExpiryChoice::Expired, h == ExpiryHorizon::Expired},
        {ExpiryChoice::Within3Months, h == ExpiryHorizon::Within3Months},
        {ExpiryChoice::Within6Months, h == ExpiryHorizon::Within3Months || h == ExpiryHorizon::Within6Months},
        {ExpiryChoice::Within12Months,
         h == ExpiryHorizon::Within3Months || h == ExpiryHorizon::Within6Months || h == ExpiryHorizon::Within12Months},
    };
    for (const auto &[choice, taken] : choices) {
        EntryFilter filter;
        filter.expiry = choice;
        filter.today = today;
        QCOMPARE(store.count(filter).value(), taken ? 1 : 0);
    }
    // The counts nest like the filter choices: the entry from the example adds one to
    // within3Months, within6Months and within12Months alike, so the counts do not add up to the
    // number of entries.
    const Result<ExpiryCounts> counts = store.expiryCounts(today);
    QVERIFY2(counts.ok(), qPrintable(counts.message()));
    QCOMPARE(counts->expired, choices[0].second ? 1 : 0);
    QCOMPARE(counts->within3Months, choices[1].second ? 1 : 0);
    QCOMPARE(counts->within6Months, choices[2].second ? 1 : 0);
    QCOMPARE(counts->within12Months, choices[3].second ? 1 : 0);
    // Later and NoDate have no line in the choices above, so they are checked against the horizon
    // directly.
    QCOMPARE(counts->later, h == ExpiryHorizon::Later ? 1 : 0);
    QCOMPARE(counts->noDate, h == ExpiryHorizon::NoDate ? 1 : 0);
}

// The expected names follow from the nine entries of the test seen on 15 June 2025: 가약 and 아약 are
// expired, 나약 and 바약 fall within 3 months, 다약 within 6 and 라약 within 12. 사약 is later, and 마약 and
// 자약 have no full date, so these three appear in no row.
void TestStores::expiryFilterWithGroups_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("expiry");
    QTest::addColumn<QStringList>("names"); // in the report's order
    const int gone = int(ExpiryChoice::Expired), in3 = int(ExpiryChoice::Within3Months),
              in6 = int(ExpiryChoice::Within6Months), in12 = int(ExpiryChoice::Within12Months);
    // clang-format off
    QTest::newRow("all, expired")          << 0 << "" << gone << QStringList {"아약", "가약"};
    QTest::newRow("all, 3 months")         << 0 << "" << in3  << QStringList {"바약", "나약"};
    // The order is by group and then destination: 라약 (백제약품) and 다약 (지오영) of 도매상, then 바약 of 약사회,
    // then 나약 of 제조사.
    QTest::newRow("all, 12 months")        << 0 << "" << in12 << QStringList {"라약", "다약", "바약", "나약"};
    QTest::newRow("maker, expired")        << 1 << "" << gone << QStringList {"가약"};
    QTest::newRow("maker, 3 months")       << 1 << "" << in3  << QStringList {"나약"};
    // The wider horizon adds nothing for this group: 사약 expires in 2027, 자약 has no date, and 가약 is
    // already expired, which no "within" choice includes.
    QTest::newRow("maker, 12 months")      << 1 << "" << in12 << QStringList {"나약"};
    QTest::newRow("wholesaler, expired")   << 2 << "" << gone << QStringList {"아약"};
    QTest::newRow("wholesaler, 6 months")  << 2 << "" << in6  << QStringList {"다약"};
    QTest::newRow("wholesaler, 12 months") << 2 << "" << in12 << QStringList {"라약", "다약"};
    // Nobody in this group is expired. 마약 has only "2025-07-", and 바약 ends on 2025-09-15.
    QTest::newRow("association, expired")  << 3 << "" << gone << QStringList {};
    QTest::newRow("association, 3 months") << 3 << "" << in3  << QStringList {"바약"};
    QTest::newRow("one maker, expired")    << 1 << "한미약품" << gone << QStringList {"가약"};
    QTest::newRow("one wholesaler, 12")    << 2 << "지오영" << in12 << QStringList {"다약"};
    // clang-format on
}

void TestStores::expiryFilterWithGroups()
{
    QFETCH(int, group);
    QFETCH(QString, destination);
    QFETCH(int, expiry);
    QFETCH(QStringList, names);
    StoreDb t;
    const QDate today(2025, 6, 15);
    t.add("가약", "제조사", "한미약품", 1, 0, 100, "2025-06-14");
    t.add("나약", "제조사", "대웅제약", 2, 0, 100, "2025-08-01");
    t.add("다약", "도매상", "지오영", 0, 1, 100, "2025-11-30");
    t.add("라약", "도매상", "백제약품", 3, 1, 100, "2026-03-01");
    t.add("마약", "약사회", "서초구분회", 1, 1, 100, "2025-07-");
    t.add("바약", "약사회", "서초구분회", 1, 0, 100, "2025-09-15");
    t.add("사약", "제조사", "한미약품", 1, 0, 100, "2027-01-01");
    t.add("아약", "도매상", "지오영", 1, 0, 100, "2020-02-29");
    t.add("자약", "제조사", "대웅제약", 1, 0, 100, "");
    // The list's filter and the report's (the same conditions, other readings of the table).
    EntryFilter list
        = EntryFilter::forList(ReturnGroup(group), destination, EntryOrder::Destination, ExpiryChoice(expiry), today);
    // Built field by field, whereas the list's filter comes from forList(), which takes the
    // destination as a plain string. Both must lead to the same conditions.
    EntryFilter report;
    report.group = ReturnGroup(group);
    // An empty text in the table stands for no destination. The optional then stays unset; setting
    // it would add a condition on the name.
    if (!destination.isEmpty())
        report.destination = destination;
    report.expiry = ExpiryChoice(expiry);
    report.today = today;
    EntryStore store(t.db);
    for (const EntryFilter &filter : {list, report}) {
        // The destination name comes first among the bound values, the horizon's days after it.
        QCOMPARE(filter.whereBinds().size(), (destination.isEmpty() ? 0 : 1) + 2);
        // The bound values have to reach the right question marks: if the name and the days
        // changed places, the rows that give a destination would not find their entries.
        auto rs = store.list(filter);
        QVERIFY2(rs.ok(), qPrintable(rs.message()));
        QCOMPARE(namesIn(*rs.value()), names);
        QCOMPARE(store.count(filter).value(), names.size());
        const Result<EntryTotals> totals = store.totals(filter);
        QVERIFY(totals.ok());
        QCOMPARE(totals->count, names.size());
    }
}

// Takes one entry through its life: added, summed up, found, changed, read again and removed, and
// then clears the table. Each step relies on the rows the earlier ones left, so the expected
// counts change when a step is moved.
void TestStores::entriesAddChangeRemove()
{
    StoreDb t;
    EntryStore store(t.db);
    t.addFive();
    const qint64 rowid = t.add("바약", "제조사", "한미약품", 3, 1, 250);
    QVERIFY(rowid > 0);

    EntryFilter maker;
    maker.group = ReturnGroup::Manufacturer;
    const Result<EntryTotals> totals = store.totals(maker);
    QVERIFY(totals.ok());
    // The manufacturers' entries are 가약 (2 full, 1 opened), 나약 (0, 2) and 바약 (3, 1). The first two
    // cost 100 a pack and the last 250, so the sums are 5 and 4 packs, 950 and 550 in amounts, and
    // 1500 together.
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
    // The order is set on the recordset that is already open, without a new list query. It is used
    // here on the whole table, which isWholeTable() tells apart from a search result such as the
    // one below.
    QVERIFY(store.setOrder(*whole.value(), EntryOrder::DrugName).ok());
    QCOMPARE(namesIn(*whole.value()), QStringList({"가약", "나약", "다약", "라약", "마약", "바약"}));
    auto found = store.searchByName(QStringLiteral("바"));
    QVERIFY(found.ok());
    QVERIFY(!EntryStore::isWholeTable(*found.value()));
    QCOMPARE(found.value()->recordCount(), 1);

    // Change and delete an entry as a list read it; the entry comes back as it was written.
    found.value()->moveFirst();
    // current() reads the row the cursor stands on, so the cursor is placed first. The result is
    // an optional, checked before it is used.
    const std::optional<Entry> shown = EntryStore::current(*found.value());
    QVERIFY(shown);
    QCOMPARE(shown->drugName, QStringLiteral("바약"));
    Entry updated = *shown;
    updated.destination = QStringLiteral("대웅제약");
    updated.companyCode = QStringLiteral("0101");
    // The entry goes in twice, as it was read and as it should become. The first copy is what the
    // stored row is compared with, so it must stay unedited; edits belong in the second.
    const Result<bool> changed = store.change(shown->rowid, *shown, updated);
    QVERIFY(changed.ok());
    QVERIFY(changed.value());
    const Result<std::optional<Entry>> reread = store.read(shown->rowid);
    QVERIFY(reread.ok() && reread.value());
    // The whole entry is compared, so a field lost or altered on its way into the table and back
    // would show, not only the two fields changed here.
    QCOMPARE(*reread.value(), updated);
    // A rowid that is not there is no failure: the result is ok and holds an empty optional.
    // Callers have to check both.
    QVERIFY(store.read(999).ok() && !store.read(999).value());
    maker.destination = QStringLiteral("대웅제약");
    // 바약 has moved to 대웅제약, where 나약 already was, so the filter now finds two; after one is
    // removed below, one is left.
    QCOMPARE(store.count(maker).value(), 2);
    auto again = store.list(maker);
    QVERIFY(again.ok());
    again.value()->moveFirst();
    const std::optional<Entry> first = EntryStore::current(*again.value());
    QVERIFY(first);
    const Result<bool> removed = store.remove(first->rowid, *first);
    QVERIFY(removed.ok());
    QVERIFY(removed.value());
    QCOMPARE(store.count(maker).value(), 1);

    QVERIFY(store.removeAll().ok());
    QCOMPARE(store.count(EntryFilter()).value(), 0);
    // SUM over no rows is NULL in SQL; the totals of an empty table must still come out as the
    // number 0.
    QCOMPARE(store.totals(EntryFilter())->amount, 0);
}

// An entry is changed or removed only while its row still matches what the caller read. Otherwise
// the store answers ok with false and writes nothing, so the caller can tell a conflict from a
// failed write.
void TestStores::changedElsewhereWritesNothing()
{
    StoreDb t;
    EntryStore store(t.db);
    t.add("가약", "제조사", "한미약품", 2, 1);
    auto shown = store.list(EntryFilter());
    QVERIFY(shown.ok());
    shown.value()->moveFirst();
    const std::optional<Entry> read = EntryStore::current(*shown.value());
    QVERIFY(read);
    // Another writer changes the entry after the list read it.
    QVERIFY(t.db.execute(QStringLiteral("update St_Drug set stUnitA = 9")));
    // From here `read` is out of date: it holds 2 full packs, the row 9. The change below touches
    // only the destination, yet it must be turned down because of the differing pack count.
    Entry updated = *read;
    updated.destination = QStringLiteral("대웅제약");
    const Result<bool> changed = store.change(read->rowid, *read, updated);
    QVERIFY(changed.ok());
    QVERIFY(!changed.value());
    const Result<bool> removed = store.remove(read->rowid, *read);
    QVERIFY(removed.ok());
    QVERIFY(!removed.value());
    EntryFilter kept;
    kept.destination = QStringLiteral("한미약품");
    // The entry is still there under its old destination, which shows in one count that neither
    // the change nor the removal went through.
    QCOMPARE(store.count(kept).value(), 1);
}

void TestStores::keptSummariesFollowEveryWrite()
{
    // The totals and the expiry counts kept between readings equal a fresh reading after each
    // write through the store (adjusted) and after writes elsewhere (read again).
    StoreDb t;
    t.add("가약", "제조사", "한미약품", 2, 1, 100, "2025-06-14");
    t.add("나약", "도매상", "지오영", 1, 0, 100, "2025-07-01");
    t.add("다약", "제조사", "대웅제약", 0, 3, 100, "");
    const QDate today(2025, 6, 15);
    EntryFilter makers;
    makers.group = ReturnGroup::Manufacturer;
    EntryFilter soon;
    soon.expiry = ExpiryChoice::Within3Months;
    soon.today = today;
    // The store is given only a pointer to the kept numbers, so they are declared before it and
    // outlive it.
    EntrySummaries kept;
    EntryStore store(t.db, &kept);
    // The second store keeps nothing between calls and serves as the measure: its answers come
    // from the table as it is now.
    EntryStore fresh(t.db);
    // The QVERIFY and QCOMPARE macros return from the function they stand in, here only the
    // lambda. A failed check marks the test as failed, but the steps after the call still run.
    const auto same = [&](const EntryFilter &filter) {
        const Result<EntryTotals> a = store.totals(filter);
        const Result<EntryTotals> b = fresh.totals(filter);
        QVERIFY(a.ok() && b.ok());
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // between the macro's arguments.
        QCOMPARE((QList<qint64> {a->count, a->fullPacks, a->fullPacksAmount, a->openedPacks, a->openedPacksAmount,
                                 a->amount}),
                 (QList<qint64> {b->count, b->fullPacks, b->fullPacksAmount, b->openedPacks, b->openedPacksAmount,
                                 b->amount}));
        const Result<ExpiryCounts> c = store.expiryCounts(today);
        const Result<ExpiryCounts> d = fresh.expiryCounts(today);
        QVERIFY(c.ok() && d.ok());
        QCOMPARE(expiryCountsText(c.value()), expiryCountsText(d.value()));
    };
    // One filter selects by group and the other by expiry, so the adjusting is tried on both kinds
    // of condition. The second round starts with the rows the first one left, which does no harm
    // because only the two stores are compared with each other.
    for (const EntryFilter &filter : {makers, soon}) {
        // The first call reads and keeps the numbers, so that the writes that follow have
        // something to adjust.
        same(filter);
        // An entry added, in the filter and within 3 months.
        Entry added;
        added.drugName = QStringLiteral("라약");
        added.returnGroup = QStringLiteral("제조사");
        added.destination = QStringLiteral("한미약품");
        added.fullPacks = 4;
        added.fullPacksAmount = added.amount = 400;
        added.expiry = QStringLiteral("2025-08-31");
        const Result<qint64> rowid = store.add(added);
        QVERIFY(rowid.ok());
        same(filter);
        // Changed out of the filter, to a later date, from the entry as read.
        const Result<std::optional<Entry>> read = store.read(rowid.value());
        // The entry is read back because change() compares with the stored row; `added` as it was
        // filled in above does not yet carry what storing gave it, such as its rowid.
        QVERIFY(read.ok() && read.value());
        added = *read.value();
        Entry moved = added;
        // The new group takes the entry out of `makers`, the new date out of `soon`. In either
        // round the entry must therefore be subtracted from the kept totals, not just updated in
        // them.
        moved.returnGroup = QStringLiteral("도매상");
        moved.expiry = QStringLiteral("2027-01-01");
        moved.openedPacks = 2;
        QVERIFY(store.change(rowid.value(), added, moved).value());
        same(filter);
        // A change that finds the row changed elsewhere writes nothing and keeps nothing wrong.
        QVERIFY(!store.change(rowid.value(), added, moved).value());
        // The repeated change was turned down because the row already holds `moved` and no longer
        // matches `added`. Had the kept numbers been adjusted before the result was known, they
        // would now be off by one entry.
        same(filter);
        // The removal has to name the entry as it stands now, which is `moved`.
        QVERIFY(store.remove(rowid.value(), moved).value());
        same(filter);
        // Another program adds an entry: the kept numbers are read again.
        Database other;
        QVERIFY(other.open(t.db.path()));
        // This store has its own connection and no kept numbers, so nothing tells `kept` about the
        // new row; the first store has to notice it from the database.
        QVERIFY(EntryStore(other).add(added).ok());
        same(filter);
        // And a write of this connection outside the store's entry writes.
        QVERIFY(t.db.execute(QStringLiteral("UPDATE St_Drug SET stUnitA = stUnitA + 1, Price_A = Price_A + 100")));
        // The update came through the same connection but past the store, so looking only for
        // writes of other connections would not reveal it.
        same(filter);
    }
}

// Runs the same undone writes twice, first without and then with a reading in the middle of the
// transaction. The second round is the harder one, since numbers read there include rows that the
// rollback takes away and must not be kept beyond it.
void TestStores::keptSummariesSurviveNoRollback()
{
    // Writes of this program's own transaction that are rolled back leave no sign in the write
    // stamp: what was read and kept before, during and after them is the file's, not the undone rows'.
    StoreDb t;
    t.add("가약", "제조사", "한미약품", 2, 1, 100, "2025-06-14");
    const QDate today(2025, 6, 15);
    EntryFilter all;
    EntrySummaries kept;
    EntryStore store(t.db, &kept);
    // Returns the number of entries, their total amount and the expiry counts as text, so that one
    // comparison covers the three. A failed reading gives an empty list.
    const auto counted = [&] {
        const Result<EntryTotals> totals = store.totals(all);
        const Result<ExpiryCounts> counts = store.expiryCounts(today);
        return totals.ok() && counts.ok()
            ? QStringList {QString::number(totals->count), QString::number(totals->amount),
                           expiryCountsText(counts.value())}
            : QStringList {};
    };
    const QStringList before = counted();
    // Two failed readings would be equal as empty lists, and the comparisons after the rollback
    // would then pass for nothing. This check makes sure the starting numbers were really read.
    QCOMPARE(before.value(0), QStringLiteral("1"));
    Entry undone;
    undone.drugName = QStringLiteral("나약");
    undone.returnGroup = QStringLiteral("도매상");
    undone.destination = QStringLiteral("지오영");
    undone.fullPacks = 1;
    undone.fullPacksAmount = undone.amount = 500;
    undone.expiry = QStringLiteral("2025-07-01");
    for (const bool readInside : {false, true}) {
        QVERIFY(t.db.transaction().ok());
        const Result<qint64> rowid = store.add(undone);
        QVERIFY(rowid.ok());
        if (readInside) {
            // Inside the transaction the numbers are the transaction's own.
            const QStringList inside = counted();
            QCOMPARE(inside.value(0), QStringLiteral("2"));
            // The one stored entry is worth 300 (3 packs at 100), so with the undone one the
            // transaction sees 800.
            QCOMPARE(inside.value(1), QString::number(before.value(1).toLongLong() + 500));
        }
        const Result<std::optional<Entry>> read = store.read(rowid.value());
        QVERIFY(read.ok() && read.value());
        // Removing the entry and adding it again puts both kinds of write into the transaction,
        // and leaves one added row for the rollback to undo.
        QVERIFY(store.remove(rowid.value(), *read.value()).value());
        QVERIFY(store.add(undone).ok());
        QVERIFY(t.db.rollback());
        // The first reading after the rollback must already match the starting numbers; the second
        // shows that what the first one kept is right as well.
        QCOMPARE(counted(), before);
        QCOMPARE(counted(), before); // and kept so
    }
}

void TestStores::lookups()
{
    StoreDb t;
    SupplierStore suppliers(t.db);
    auto none = suppliers.search(QStringLiteral("없는상사%"));
    QVERIFY(none.ok());
    QCOMPARE(none.value()->recordCount(), 0);
    QVERIFY(suppliers.add(QStringLiteral("도매"), QStringLiteral("없는상사%")).ok());
    // Only the end of the name is given, so the search has to match inside a name and not just at
    // its start.
    auto added = suppliers.search(QStringLiteral("상사%"));
    QVERIFY(added.ok());
    QCOMPARE(added.value()->recordCount(), 1);
    // The text is read without moving first: a result that was just opened stands on its first
    // row.
    QCOMPARE(added.value()->text(Column::supplierName()), QStringLiteral("없는상사%"));
    QCOMPARE(added.value()->text(Column::supplierCode()), QStringLiteral("도매"));

    auto chapters = SubChapterStore(t.db).search(QStringLiteral("서초"));
    QVERIFY(chapters.ok());
    QCOMPARE(chapters.value()->recordCount(), 1);
    QCOMPARE(chapters.value()->text(Column::chapterName()), QStringLiteral("서울"));

    DrugMasterStore master(t.db);
    auto all = master.openAll();
    QVERIFY(all.ok());
    QVERIFY(all.value()->recordCount() >= 500);
    all.value()->moveFirst();
    const QString code = all.value()->text(Column::drugCode());
    const QString name = all.value()->text(Column::drugName());
    auto picked = master.pickByCode(code);
    QVERIFY(picked.ok());
    QVERIFY(picked.value()->recordCount() >= 1);
    QCOMPARE(picked.value()->text(Column::drugCode()), code);
    // A percent sign in a code is an ordinary character. Taken as a wildcard, this would find the
    // very code it was added to.
    QCOMPARE(master.pickByCode(code + QStringLiteral("%")).value()->recordCount(), 0);
    auto searched = master.search(name);
    QVERIFY(searched.ok());
    // Other drugs may share the name or contain it, so the result only has to include the one
    // searched for.
    QVERIFY(namesIn(*searched.value()).contains(name));
}

// The pharmacy table holds a single row, which save() creates at first and writes over afterwards.
// The test also covers how the input is brought into shape: blanks around the name are cut, a
// short license is filled with zeros to five digits, and the chapter name is shortened.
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
    // "123" is padded on the left to five digits. The six digits tried further down are not cut to
    // fit but refused.
    QCOMPARE(rs.text(QStringLiteral("license")), QStringLiteral("00123"));
    QCOMPARE(rs.text(QStringLiteral("jibuname")), QStringLiteral("서울"));
    QCOMPARE(rs.text(QStringLiteral("bkName")), QString());
    // The bank name was never set in the input; it has to be stored as an empty text, not as NULL.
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
    // The recordset is read again from the table, so the check sees what is stored and not what
    // the refused save may have left in the cursor.
    QVERIFY(rs.requery().ok());
    QCOMPARE(rs.text(QStringLiteral("license")), QStringLiteral("54321"));
}

// Checks the two parts of a failure: a Korean message that opens with the sentence for the failed
// task, and a detail with the database's own words. The recordsets are opened while writing is
// still allowed, and from then on only the writes fail.
void TestStores::failuresCarryKoreanMessage()
{
    StoreDb t;
    EntryStore entries(t.db);
    t.add("가약", "제조사", "한미약품", 2, 1);
    auto shown = entries.list(EntryFilter());
    QVERIFY(shown.ok());
    shown.value()->moveFirst();
    auto pharmacy = PharmacyStore(t.db).open();
    QVERIFY(pharmacy.ok());
    // This connection may only read from here on, as a database on a read-only medium.
    QVERIFY(t.db.execute(QStringLiteral("PRAGMA query_only = ON")));
    const QString saveSentence = taskFailedSentence(FailedTask::Save);
    const QString deleteSentence = taskFailedSentence(FailedTask::Delete);
    // The message has to begin with the sentence for the task and also contain the advice for a
    // read-only database, so the cause must have been recognised from the error. The English
    // wording of SQLite is looked for in the detail.
    const auto check = [](const Failure &f, const QString &sentence) {
        QVERIFY2(f.message.startsWith(sentence), qPrintable(f.message));
        QVERIFY2(f.message.contains(remedySentence(FailureCause::ReadOnly)), qPrintable(f.message));
        QVERIFY2(f.detail.contains(QStringLiteral("readonly")), qPrintable(f.detail));
    };
    const Entry read = EntryStore::current(*shown.value()).value_or(Entry {});
    Entry other = read;
    other.destination = QStringLiteral("x");
    check(entries.add(other).failure(), saveSentence);
    // The row still matches `read`, so this is no conflict. A write the database turns down must
    // come back as a failure, not as ok with false.
    check(entries.change(read.rowid, read, other).failure(), saveSentence);
    check(entries.remove(read.rowid, read).failure(), deleteSentence);
    check(entries.removeAll().failure(), deleteSentence);
    check(SupplierStore(t.db).add(QStringLiteral("제약"), QStringLiteral("새상사")).failure(), saveSentence);
    PharmacyInput input;
    input.license = QStringLiteral("1");
    const Status saved = PharmacyStore(t.db).save(*pharmacy.value(), input);
    QVERIFY(!saved.ok());
    // The pharmacy store opens with a sentence of its own instead of the shared one, so the lambda
    // above does not fit it.
    QVERIFY2(saved.message().startsWith(QStringLiteral("저장이 취소되었습니다.")), qPrintable(saved.message()));
    QVERIFY(saved.detail().contains(QStringLiteral("readonly")));
    // Reading still works on the connection, and the one entry has survived the attempts to change
    // and delete it.
    QCOMPARE(entries.count(EntryFilter()).value(), 1);

    // A table the program needs that is not there: each read says so in Korean.
    QVERIFY(t.db.execute(QStringLiteral("PRAGMA query_only = OFF")));
    // Dropping tables is a write, which is why the read-only setting had to be lifted before this
    // line.
    QVERIFY(t.db.execute(QStringLiteral("DROP TABLE SplData")));
    QVERIFY(t.db.execute(QStringLiteral("DROP TABLE rgCode")));
    const QString readSentence = taskFailedSentence(FailedTask::Read);
    for (const Failure &f : {SupplierStore(t.db).search(QStringLiteral("a")).failure(),
                             SubChapterStore(t.db).search(QStringLiteral("a")).failure()}) {
        QVERIFY2(f.message.startsWith(readSentence), qPrintable(f.message));
        QVERIFY2(f.detail.contains(QStringLiteral("no such table")), qPrintable(f.detail));
    }
}

// A new drug list is first staged and then takes the place of the master in one step. What is
// neither staged nor marked as kept disappears from the master. The failing second half shows that
// a replace that breaks off inside a transaction costs no rows.
void TestStores::drugListReplacesTheMasterWhole()
{
    StoreDb t;
    auto before = DrugMasterStore(t.db).openAll();
    QVERIFY(before.ok());
    const int rows = before.value()->recordCount();
    QVERIFY(rows >= 3);
    before.value()->moveFirst();
    const QString changedCode = before.value()->text(Column::drugCode());
    const QString changedName = before.value()->text(Column::drugName());
    const qint64 price = before.value()->number(QStringLiteral("IsPrice"));
    before.value()->moveNext();
    const QString keptCode = before.value()->text(Column::drugCode());
    before.value().reset(); // no page of the old table stays read

    // Staging and replacing run inside the caller's transaction; the store leaves the commit or
    // rollback to the caller.
    QVERIFY(t.db.transaction());
    DrugListStore store(t.db, DrugListStore::Target::DrugMaster);
    QVERIFY(store.begin().ok());
    QCOMPARE(store.stageDrug("999000001", "새약", "새제약", "1정", 100, QString()).value(), true);
    // The code was staged before, so the answer is false and the first entry stays: the name read
    // back further down is 새약, not 다른약.
    QCOMPARE(store.stageDrug("999000001", "다른약", "새제약", "1정", 200, QString()).value(), false);
    // Name as before and price one higher, so the entry counts once as changed and once as a
    // changed price, but not as a changed name.
    QCOMPARE(store.stageDrug(changedCode, changedName, "한미", "1정", price + 1, "A1").value(), true);
    // Marks a code whose present row is to stay as it is, although the new list brings nothing
    // usable for it.
    QVERIFY(store.keepRefused(keptCode).ok());
    const Result<DrugListChanges> replaced = store.replace();
    QVERIFY2(replaced.ok(), qPrintable(replaced.detail()));
    QVERIFY(t.db.commit());
    QCOMPARE(replaced->added, 1);
    QCOMPARE(replaced->changed, 1);
    QCOMPARE(replaced->priceChanged, 1);
    QCOMPARE(replaced->nameChanged, 0);
    QCOMPARE(replaced->kept, 1);
    // Of the old rows two remain, the changed and the kept one. With the added one the master then
    // has three.
    QCOMPARE(replaced->removed, rows - 2);
    auto after = DrugMasterStore(t.db).openAll();
    QCOMPARE(namesIn(*after.value()).size(), 3);
    QCOMPARE(DrugMasterStore(t.db).pickByCode("999000001").value()->text(Column::drugName()), QStringLiteral("새약"));
    QCOMPARE(DrugMasterStore(t.db).pickByCode(changedCode).value()->number(QStringLiteral("IsPrice")), price + 1);
    QCOMPARE(DrugMasterStore(t.db).pickByCode(keptCode).value()->recordCount(), 1);

    // A table that is not there: the failure says so in Korean, and the transaction around it
    // leaves everything as it was.
    QVERIFY(t.db.execute(QStringLiteral("ALTER TABLE B_Drug RENAME TO B_Drug_gone")));
    // The renaming above stands outside this transaction, so the rollback undoes only the staging
    // and the replace, and the rows can be counted under the new name.
    QVERIFY(t.db.transaction());
    DrugListStore broken(t.db, DrugListStore::Target::DrugMaster);
    // Staging does not need the master table, so it still succeeds; the absent table comes to
    // light only in replace().
    QVERIFY(broken.begin().ok());
    QVERIFY(broken.stageDrug("999000002", "또약", "새제약", "1정", 100, QString()).ok());
    const Result<DrugListChanges> failed = broken.replace();
    QVERIFY(!failed.ok());
    QVERIFY2(failed.message().startsWith(taskFailedSentence(FailedTask::Save)), qPrintable(failed.message()));
    QVERIFY2(failed.detail().contains(QStringLiteral("no such table")), qPrintable(failed.detail()));
    QVERIFY(t.db.rollback());
    QCOMPARE(t.db.singleRow(QStringLiteral("select count(*) from B_Drug_gone"))->value(0).toInt(), 3);
}

void TestStores::barcodesFindTheirDrugCode()
{
    StoreDb t;
    QVERIFY(t.db.execute(QStringLiteral("insert into DrugBarcode (barcode, DrugCode) values "
                                        "('8806419006201', '641900620'), ('8806445000900', '')")));
    DrugMasterStore master(t.db);
    // There are three outcomes to keep apart: a barcode in the table gives an optional that is
    // set, an unknown one gives ok with nullopt, and a failed reading gives a failure, as the
    // dropped table shows below.
    QCOMPARE(master.drugCodeOfBarcode("8806419006201").value(), std::optional<QString>("641900620"));
    QCOMPARE(master.drugCodeOfBarcode("8806445000900").value(), std::optional<QString>(QString()));
    QCOMPARE(master.drugCodeOfBarcode("8800000000000").value(), std::nullopt);
    QVERIFY(t.db.execute(QStringLiteral("DROP TABLE DrugBarcode")));
    const auto failed = master.drugCodeOfBarcode("8806419006201");
    QVERIFY(!failed.ok());
    QVERIFY2(failed.message().startsWith(taskFailedSentence(FailedTask::Read)), qPrintable(failed.message()));
    QVERIFY(failed.detail().contains(QStringLiteral("no such table")));
}

void TestStores::packageTemplateTakesTheAssociationsEntries()
{
    StoreDb working;
    working.addFive(); // one of them for the association
    // The pharmacy's own row is put in by plain SQL, since it has to travel into the package
    // together with the entries.
    QVERIFY(working.db.execute(QStringLiteral("insert into PharmInfo (pName, license) values ('행복약국', '01234')")));
    StoreDb package; // the template: a database with the same tables
    package.add("남은약", "약사회", "서초구분회", 1, 0);
    // The template already contains an entry, 남은약, also of the association, so leftovers cannot
    // pass unnoticed as copied rows.
    PackageStore store(package.db);
    const Status filled = store.fillFrom(working.db.path());
    QVERIFY2(filled.ok(), qPrintable(filled.detail()));
    // group_concat joins the names of the whole table. The single name 마약 therefore proves two
    // things at once: the old 남은약 is gone, and the entries of makers and wholesalers were not
    // taken along.
    QCOMPARE(package.db.singleRow(QStringLiteral("select group_concat(EtcName) from St_Drug"))->value(0).toString(),
             QStringLiteral("마약"));
    QCOMPARE(package.db.singleRow(QStringLiteral("select pName from PharmInfo"))->value(0).toString(),
             QStringLiteral("행복약국"));
    // The working database is let go: the template's own schema alone stays.
    QCOMPARE(package.db.singleRow(QStringLiteral("select count(*) from pragma_database_list"))->value(0).toInt(), 1);

    // A working database without the entries: nothing of the template changes.
    const QString empty = working.dir.filePath(QStringLiteral("empty.mdb"));
    // Nothing has been stored under this name, so the tables to copy from are absent. The failure
    // has to surface as a result with its own opening sentence.
    const Status failed = store.fillFrom(empty);
    QVERIFY(!failed.ok());
    QVERIFY2(failed.message().startsWith(QStringLiteral("저장 파일에 자료를 옮기지 못했습니다.")),
             qPrintable(failed.message()));
    QVERIFY(failed.detail().contains(QStringLiteral("no such table")));
    // The entry from the first filling is still there, so a filling that fails must not leave the
    // template already emptied.
    QCOMPARE(package.db.singleRow(QStringLiteral("select group_concat(EtcName) from St_Drug"))->value(0).toString(),
             QStringLiteral("마약"));
    // The working database must be detached on the failing path as well; otherwise a second schema
    // would still be listed here.
    QCOMPARE(package.db.singleRow(QStringLiteral("select count(*) from pragma_database_list"))->value(0).toInt(), 1);
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same unit.
QTEST_GUILESS_MAIN(TestStores)
#include "tst_stores.moc"
