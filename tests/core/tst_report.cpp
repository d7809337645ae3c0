// The status report's layout: selection conditions, page runs by destination, group totals,
// column placement, and the whole text of typical reports against golden files.
#include "core/report/report.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "core/text/bytetext.h"
#include "core/text/failuretext.h"
#include "support/entrybuilder.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One row to store, filled by position in the tests, for example {name, company, tmType, tmName,
// cost, full, opened}. Trailing fields left out keep the defaults below, so {"약"} alone gives one
// full pack at 100. The order matches the columns of input.csv in golden(). Several neighbours
// share a type, so swapping two fields would still compile and would silently change what the
// tests store.
struct ReportEntry {
    QString name;
    QString company = QStringLiteral("한미약품");
    QString tmType = QStringLiteral("제조사");
    QString tmName = QStringLiteral("한미약품");
    qint64 cost = 100;
    qint64 full = 1;
    qint64 opened = 0;
    QString indate = QStringLiteral("2024-01-15");
    QString expiry = QStringLiteral("2026-12-31");
};

// A database of its own in a temporary directory for each test, with helpers to fill it and lay
// out the report. Failures while building it end the run through qFatal, so no test goes on with a
// table that lacks rows.
class ReportDb
{
public:
    ReportDb()
    {
        // The file lies inside m_dir, so it goes away with the temporary directory when the
        // fixture is destroyed.
        const QString file = m_dir.filePath(QStringLiteral("st_drug.mdb"));
        const QString err = createWorkingDatabase(file).message();
        // An empty message means the file was created. Opening is tried only then, because ||
        // stops at the first failure.
        if (!err.isEmpty() || !db.open(file))
            qFatal("cannot create the test database: %s", qPrintable(err + db.lastError()));
    }
    void add(const ReportEntry &e)
    {
        // `full` and `opened` stay separate quantities, since the selections test them separately
        // as stUnitA and stUnitP.
        const auto rowid = EntryBuilder()
                               .drug(e.name)
                               .company(e.company)
                               .unit("T")
                               .cost(e.cost)
                               .quantities(e.full, e.opened)
                               .expiry(e.expiry)
                               .destination(e.tmType, e.tmName)
                               .purchased(e.indate)
                               .insertInto(db);
        // The result tests false when nothing was inserted.
        if (!rowid)
            qFatal("insert failed: %s", qPrintable(db.lastError()));
    }
    // Stores n copies that differ only in a numbered name, "약 001", "약 002" and so on. Padding to
    // three digits makes the text order of the names the numeric order up to 999; without it "약
    // 10" would sort before "약 2". The entry is taken by value because its name is rewritten on
    // each turn.
    void addMany(int n, ReportEntry e)
    {
        // Kept apart from e.name, which the loop overwrites; building on e.name itself would pile
        // the numbers up as "약 001 002".
        const QString base = e.name;
        for (int i = 1; i <= n; ++i) {
            e.name = QStringLiteral("%1 %2").arg(base).arg(i, 3, 10, QLatin1Char('0'));
            add(e);
        }
    }
    // Opens the selection and lays it out, returning the failure rather than hiding it, for tests
    // that look at the error. With `keep` the caller also gets the recordset, in the position
    // where the layout left it.
    Result<QList<ReportPage>> tryLayout(const EntryFilter &sel, std::unique_ptr<Recordset> *keep = nullptr)
    {
        auto rs = Recordset::openQuery(db, sel.query(), sel.whereBinds());
        Result<QList<ReportPage>> pages = layoutStatusReport(db, *rs, sel, pharmacy());
        // Handed over only after the layout has run, since the layout reads through *rs.
        if (keep)
            *keep = std::move(rs);
        return pages;
    }
    // The pages; none (and the failure as a warning) when the layout failed.
    QList<ReportPage> layout(const EntryFilter &sel, std::unique_ptr<Recordset> *keep = nullptr)
    {
        // A failed layout gives an empty list, so a caller's check of the page count fails, with
        // the reason in the warning just before it.
        Result<QList<ReportPage>> pages = tryLayout(sel, keep);
        if (!pages) {
            qWarning().noquote() << pages.failure().text();
            return {};
        }
        return std::move(pages).value();
    }
    // Static, so that tests which build a StatusReport themselves, and golden() before it applies
    // its settings, start from the same head details.
    static PharmacyDetails pharmacy()
    {
        return {QStringLiteral("행복약국"),    QStringLiteral("홍길동"), QStringLiteral("서울시 서초구 서초대로 1"),
                QStringLiteral("02-123-4567"), QStringLiteral("홍길동"), QStringLiteral("국민은행"),
                QStringLiteral("123-45-678")};
    }

    // Public because several tests run their own queries against the same rows to compare with the
    // report.
    Database db;

private:
    QTemporaryDir m_dir;
};

// Passes the page as a list of one, so the line numbers used by the tests count from the top of
// that page.
QStringList pageLines(const ReportPage &page)
{
    return reportText({page}).split(QLatin1Char('\n'));
}

int countDetailLines(const ReportPage &page)
{
    // The detail lines lie between the header's dash rule and the closing dash rule.
    const QStringList lines = pageLines(page);
    // Seven blanks of margin and 104 dashes, so the rule ends at column 111. The match is on the
    // whole line; another margin or length would not be found.
    const QString dashes = QString(7, QLatin1Char(' ')) + QString(104, QLatin1Char('-'));
    const int first = int(lines.indexOf(dashes));
    const int last = int(lines.lastIndexOf(dashes));
    return last - first - 1;
}

// Gives the item count of the footer, such as "품목수 : 2 개", or an empty string on a page that its
// group continues beyond. Tests use the empty result to tell such pages from the last page of a
// group.
QString footerCount(const ReportPage &page)
{
    // Trimming comes first because the margin is itself a run of blanks: cutting at the first
    // double blank would otherwise return an empty piece.
    for (const QString &l : pageLines(page))
        if (l.trimmed().startsWith(QStringLiteral("품목수 : ")))
            return l.trimmed().section(QStringLiteral("  "), 0, 0);
    return QString();
}

// The column (counted from 1, a two-byte character two columns) at which `needle` starts in a
// line of the text form.
int columnOf(const QString &line, const QString &needle)
{
    const int at = int(line.indexOf(needle));
    // The bytes before the match plus one: after the seven blanks of the margin the result is
    // column 8. Text that is not in the line gives -1, so a comparison with a real column fails.
    return at < 0 ? -1 : ansiByteLen(line.left(at)) + 1;
}

// The text that covers `width` columns from `column` in a line of the text form.
QString textAt(const QString &line, int column, int width)
{
    QString out;
    int position = 1;
    for (QChar c : line) {
        const int w = ansiByteLen(QString(c));
        if (position >= column && position + w <= column + width)
            out += c;
        // Advances for skipped characters too, since positions are those in the whole line.
        position += w;
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot once for each row that its _data
// partner adds. Each test builds its own ReportDb, so they share no rows and do not depend on
// their order.
class TestReport : public QObject
{
    Q_OBJECT
private slots:
    void selectionQueries_data();
    void selectionQueries();
    void namedDestinationIsBound();
    void twoDestinations();
    void fiftySixEntries();
    void groupEndingAtLine55();
    void fullPacksColumnsAndSum();
    void columnsAndCuts();
    void headerWordsAtTheirColumns();
    void fontsOfThePageHead();
    void expiryHorizonInTheHead_data();
    void expiryHorizonInTheHead();
    void totalsBeyond32BitsFail();
    void stopEndsLayout();
    void groupTotalsEqualEachNamesQuery_data();
    void groupTotalsEqualEachNamesQuery();
    void queryPlansStayLinear_data();
    void queryPlansStayLinear();
    void listSourceConditions();
    void golden_data();
    void golden();
};

// The numbers are cast to ReturnGroup (0 all, 1 maker, 2 wholesaler, 3 association) and
// PackageChoice (0 all, 1 full, 2 opened). The SQL is compared character by character, including
// its double blanks. An empty `totals` means that query is not compared.
void TestReport::selectionQueries_data()
{
    QTest::addColumn<int>("destination");
    QTest::addColumn<int>("package");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("totals");
    QTest::addColumn<QStringList>("names"); // EtcName of the rows selected, in order
    const QString order = QStringLiteral(" Order By tmType, tmName, SplName, EtcName");
    // clang-format off
    QTest::newRow("all/all") << 0 << 0 << QStringLiteral("Select * From St_Drug ") + order << QStringLiteral("Select count(*) as Cnt_total, sum(Price) as Sum_Total From St_Drug  Where tmName = ?") << QStringList {"B1", "B2", "C1", "A1", "A2"};
    // The package choice changes two things at once: the condition on the quantity and the column
    // that is summed, Price_A here, Price_P for opened packs and Price when no choice is made.
    QTest::newRow("all/full") << 0 << 1 << QStringLiteral("Select * From St_Drug  Where  stUnitA > 0 ") + order << QStringLiteral("Select count(*) as Cnt_total, sum(Price_A) as Sum_Total From St_Drug  " "Where  stUnitA > 0  And tmName = ?") << QStringList {"B1", "C1", "A1"};
    QTest::newRow("maker/opened") << 1 << 2 << QStringLiteral("Select * From St_Drug  Where tmType = '제조사'  And  stUnitP  > 0 ") + order << QStringLiteral("Select count(*) as Cnt_total, sum(Price_P) as Sum_Total From St_Drug  Where tmType = " "'제조사'  And  stUnitP  > 0  And tmName = ?") << QStringList {"A2"};
    QTest::newRow("wholesaler/all") << 2 << 0 << QStringLiteral("Select * From St_Drug  Where tmType = '도매상' ") + order << QStringLiteral("Select count(*) as Cnt_total, sum(Price) as Sum_Total From " "St_Drug  Where tmType = '도매상'  And tmName = ?") << QStringList {"B1", "B2"};
    QTest::newRow("association/opened") << 3 << 2 << QStringLiteral("Select * From St_Drug  Where tmType = '약사회'  And  stUnitP  > 0 ") + order << QString() << QStringList {"C1"};
    // clang-format on
}

// Checks the text of the queries and then runs the selection, so a condition that reads well but
// picks the wrong rows or order is caught too.
void TestReport::selectionQueries()
{
    QFETCH(int, destination);
    QFETCH(int, package);
    QFETCH(QString, query);
    QFETCH(QString, totals);
    QFETCH(QStringList, names);
    ReportDb t;
    // Stored out of order: the selection orders by group, destination, company, drug name.
    t.add({QStringLiteral("A2"), QStringLiteral("가"), QStringLiteral("제조사"), QStringLiteral("한미"), 10, 0, 3});
    // Has both full and opened packs, so it appears under either package choice.
    t.add({QStringLiteral("C1"), QStringLiteral("가"), QStringLiteral("약사회"), QStringLiteral("분회"), 10, 2, 3});
    // Has no packs of either kind: it is selected only where no package condition applies, which
    // is why B2 is missing from "all/full".
    t.add({QStringLiteral("B2"), QStringLiteral("가"), QStringLiteral("도매상"), QStringLiteral("대신"), 10, 0, 0});
    t.add({QStringLiteral("A1"), QStringLiteral("가"), QStringLiteral("제조사"), QStringLiteral("한미"), 10, 5, 0});
    t.add({QStringLiteral("B1"), QStringLiteral("가"), QStringLiteral("도매상"), QStringLiteral("가나"), 10, 1, 0});
    EntryFilter sel;
    sel.group = ReturnGroup(destination);
    sel.package = PackageChoice(package);
    QCOMPARE(sel.query(), query);
    if (!totals.isEmpty())
        QCOMPARE(sel.totalsQuery(), totals);
    auto rs = Recordset::openQuery(t.db, sel.query(), sel.whereBinds());
    // Checked before the loop, so a faulty statement shows the database's message rather than a
    // plain difference in names.
    QVERIFY2(rs->isValid(), qPrintable(rs->lastError()));
    QStringList got;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        got << rs->text(QStringLiteral("EtcName"));
    QCOMPARE(got, names);
}

// The destination name reaches the database as a bound value. The three names hold a quote, a
// trailing blank and a percent sign, which would break pasted SQL, be lost by trimming, or act as
// a wildcard.
void TestReport::namedDestinationIsBound()
{
    ReportDb t;
    t.add({QStringLiteral("가"), QStringLiteral("x"), QStringLiteral("도매상"), QStringLiteral("O'Neil 약품")});
    t.add({QStringLiteral("나"), QStringLiteral("x"), QStringLiteral("도매상"), QStringLiteral("O'Neil 약품 ")});
    t.add({QStringLiteral("다"), QStringLiteral("x"), QStringLiteral("도매상"), QStringLiteral("O%")});
    EntryFilter sel;
    sel.destination = QStringLiteral("O'Neil 약품");
    sel.package = PackageChoice::FullPacks;
    QCOMPARE(sel.query(),
             QStringLiteral("Select * From St_Drug  Where tmName = ?  And  stUnitA > 0  Order By tmType, "
                            "tmName, SplName, EtcName"));
    // tmName = ? appears twice: the first comes from the selection, the second from the name whose
    // totals are asked for. Both need a value, in that order.
    QCOMPARE(sel.totalsQuery(),
             QStringLiteral("Select count(*) as Cnt_total, sum(Price_A) as Sum_Total From St_Drug  "
                            "Where tmName = ?  And  stUnitA > 0  And tmName = ?"));
    std::unique_ptr<Recordset> rs;
    const QList<ReportPage> pages = t.layout(sel, &rs);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(rs->recordCount(), 1); // exactly as typed: the trailing blank names another destination
    QCOMPARE(footerCount(pages[0]), QStringLiteral("품목수 : 1 개"));
    QVERIFY(rs->eof()); // the report leaves the selection at its end

    // Taken as a pattern, O% would match all three names; one row shows that it is compared
    // literally.
    sel.destination = QStringLiteral("O%");
    QCOMPARE(Recordset::openQuery(t.db, sel.query(), sel.whereBinds())->recordCount(), 1);
    // A null name still counts as a chosen destination and matches nothing. It must not fall back
    // to the default of no destination condition, which would select all three rows.
    sel.destination = QString();
    QCOMPARE(Recordset::openQuery(t.db, sel.query(), sel.whereBinds())->recordCount(), 0);
}

// A new destination starts a new page, and each such page has its own count and signature line.
// The entries are stored with 한미약품 first, so the page order can come only from the sorting.
void TestReport::twoDestinations()
{
    ReportDb t;
    t.addMany(3,
              {QStringLiteral("가약"), QStringLiteral("한미"), QStringLiteral("제조사"), QStringLiteral("한미약품")});
    t.addMany(2,
              {QStringLiteral("나약"), QStringLiteral("대웅"), QStringLiteral("제조사"), QStringLiteral("대웅제약")});
    const QList<ReportPage> pages = t.layout({});
    QCOMPARE(pages.size(), 2);
    // Ordered by destination name: 대웅제약 before 한미약품.
    QVERIFY(pageLines(pages[0]).contains(QStringLiteral("       거래 제약회사(도매상) : 대웅제약")));
    QVERIFY(pageLines(pages[1]).contains(QStringLiteral("       거래 제약회사(도매상) : 한미약품")));
    QCOMPARE(countDetailLines(pages[0]), 2);
    QCOMPARE(countDetailLines(pages[1]), 3);
    QCOMPARE(footerCount(pages[0]), QStringLiteral("품목수 : 2 개"));
    QCOMPARE(footerCount(pages[1]), QStringLiteral("품목수 : 3 개"));
    for (const ReportPage &p : pages)
        QVERIFY(reportText({p}).contains(QStringLiteral("확인자 :            (인)")));
}

// A page holds 55 detail lines, so 56 entries give 55 and 1. Only the last page of the group
// carries the footer, and its count and sum cover the whole group: 56 entries at 100 make 5,600.
// The second page repeats the destination in its head.
void TestReport::fiftySixEntries()
{
    ReportDb t;
    t.addMany(56, {QStringLiteral("약")});
    const QList<ReportPage> pages = t.layout({});
    QCOMPARE(pages.size(), 2);
    QCOMPARE(countDetailLines(pages[0]), 55);
    QCOMPARE(footerCount(pages[0]), QString());
    QVERIFY(!reportText({pages[0]}).contains(QStringLiteral("확인자")));
    QVERIFY(pageLines(pages[1]).contains(QStringLiteral("       거래 제약회사(도매상) : 한미약품")));
    QCOMPARE(countDetailLines(pages[1]), 1);
    QCOMPARE(footerCount(pages[1]), QStringLiteral("품목수 : 56 개"));
    QVERIFY(reportText({pages[1]}).contains(QStringLiteral("합 계 : 5,600 원")));
}

// The edge case of a group that fills its page exactly. The footer still belongs on that page, and
// the next group starts on the following one.
void TestReport::groupEndingAtLine55()
{
    ReportDb t;
    t.addMany(55, {QStringLiteral("약"), QStringLiteral("가"), QStringLiteral("제조사"), QStringLiteral("가나제약")});
    t.addMany(2, {QStringLiteral("약"), QStringLiteral("가"), QStringLiteral("제조사"), QStringLiteral("나다제약")});
    const QList<ReportPage> pages = t.layout({});
    QCOMPARE(pages.size(), 2); // no page without lines between them, none at the end
    QCOMPARE(countDetailLines(pages[0]), 55);
    QCOMPARE(footerCount(pages[0]), QStringLiteral("품목수 : 55 개"));
    QVERIFY(pageLines(pages[1]).contains(QStringLiteral("       거래 제약회사(도매상) : 나다제약")));
    QCOMPARE(footerCount(pages[1]), QStringLiteral("품목수 : 2 개"));
    QVERIFY(!reportText(pages).endsWith(QLatin1Char('\f')));
}

// With full packs chosen, the opened ones drop out of quantity, amount and selection. 가약 gives 3 x
// 1,000 = 3,000 and 나약 2 x 500 = 1,000, together 4,000; 다약 has only opened packs and is not
// listed, so the count is 2.
void TestReport::fullPacksColumnsAndSum()
{
    ReportDb t;
    t.add({QStringLiteral("가약"), QStringLiteral("한미"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 1000,
           3, 7});
    t.add({QStringLiteral("나약"), QStringLiteral("한미"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 500, 2,
           0});
    t.add({QStringLiteral("다약"), QStringLiteral("한미"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 900, 0,
           4});
    EntryFilter sel;
    sel.package = PackageChoice::FullPacks;
    std::unique_ptr<Recordset> rs;
    const Result<QList<ReportPage>> laid = t.tryLayout(sel, &rs);
    // Compared before value() is used, so a failed layout shows its message in the test output.
    QCOMPARE(laid.message(), QString());
    const QList<ReportPage> pages = laid.value();
    QCOMPARE(pages.size(), 1);
    const QStringList lines = pageLines(pages[0]);
    const QString first = lines.filter(QStringLiteral("가약")).value(0);
    // Quantity: full packs only (3, not 10) right-aligned in columns 83-88; amount Price_A.
    QCOMPARE(textAt(first, 83, 6), QStringLiteral("     3"));
    // The unit price is right-aligned in columns 93 to 100 and the amount in 102 to 111, one blank
    // apart.
    QCOMPARE(textAt(first, 93, 8), QStringLiteral("   1,000"));
    QCOMPARE(textAt(first, 102, 10), QStringLiteral("     3,000"));
    QCOMPARE(footerCount(pages[0]), QStringLiteral("품목수 : 2 개"));
    QVERIFY(reportText(pages).contains(QStringLiteral("합 계 : 4,000 원")));
}

// Values too long for their column: names are cut, numbers are not. Positions are counted in bytes
// of the text form, where a Korean syllable takes two.
void TestReport::columnsAndCuts()
{
    ReportDb t;
    // 40 bytes: byte 32 falls on the first byte of a syllable.
    const QString longName
        = QStringLiteral("A") + QStringLiteral("가나다라마바사아자차카타파하거너더러버") + QStringLiteral("B");
    QCOMPARE(ansiByteLen(longName), 40);
    ReportEntry e {longName,
                   QStringLiteral("한국제약주식회사입니다"),
                   QStringLiteral("제조사"),
                   QStringLiteral("한미약품"),
                   3,
                   41152263,
                   0};
    // Set afterwards because the initialiser above stops at the quantities, which leaves the
    // default purchase date in place.
    e.indate = QString();
    t.add(e);
    // A unit price wider than its column pushes the amount to column 102 of the next line.
    t.add({QStringLiteral("하약"), QStringLiteral("하"), QStringLiteral("제조사"), QStringLiteral("한미약품"),
           123456789, 1, 0});
    ReportEntry small {QStringLiteral("짧은이름AB"),
                       QStringLiteral("대웅"),
                       QStringLiteral("제조사"),
                       QStringLiteral("한미약품"),
                       1,
                       1234,
                       0};
    // A short name mixing Korean and Latin letters, 10 bytes long. Padding by characters instead
    // of bytes would move the columns after it.
    t.add(small);
    const QList<ReportPage> pages = t.layout({});
    QCOMPARE(pages.size(), 1);
    const QStringList lines = pageLines(pages[0]);
    const QString cut = lines.filter(QStringLiteral("A가나")).value(0);
    const QString expectedName = fitToBytes(longName, 32);
    // "A" and 15 syllables make 31 bytes. The next syllable would need bytes 32 and 33, so it is
    // dropped whole and a blank fills byte 32, which keeps the width at 32.
    QCOMPARE(expectedName, QStringLiteral("A가나다라마바사아자차카타파하거 "));
    QCOMPARE(columnOf(cut, expectedName), 8);
    // Seven syllables of two bytes fill the 14.
    QCOMPARE(columnOf(cut, QStringLiteral("한국제약주식회")), 45); // cut to 14 bytes
    QVERIFY(!cut.contains(QStringLiteral("한국제약주식회사")));
    QCOMPARE(textAt(cut, 59, 12), QString(12, QLatin1Char(' '))); // the empty purchase date: blanks only
    QCOMPARE(textAt(cut, 72, 10), QStringLiteral("2026-12-31"));
    // Ten characters from column 83 reach column 92, so the unit price can still start at 93 and
    // the line stays in one piece.
    QCOMPARE(textAt(cut, 83, 10), QStringLiteral("41,152,263")); // wider than 6: unchanged
    QCOMPARE(textAt(cut, 93, 8), QStringLiteral("       3"));
    // 3 x 41,152,263 = 123,456,789, one character more than the ten columns of the amount.
    QCOMPARE(textAt(cut, 102, 11), QStringLiteral("123,456,789")); // 11 characters, no blank added
    QVERIFY(cut.endsWith(QStringLiteral("       3 123,456,789")));

    // The line's index is needed, not just its text, in order to look at the line below it.
    const int pushed = int(lines.indexOf(lines.filter(QStringLiteral("하약")).value(0)));
    QVERIFY(lines[pushed].endsWith(QStringLiteral("123,456,789")));
    // Eleven characters from column 93 end at column 103, past the amount's start at 102. The
    // amount therefore cannot share this line.
    QCOMPARE(textAt(lines[pushed], 93, 11), QStringLiteral("123,456,789"));
    // 101 blanks put the amount at column 102, the same column as on an unbroken line.
    QCOMPARE(lines[pushed + 1], QString(101, QLatin1Char(' ')) + QStringLiteral("123,456,789"));

    const QString shortLine = lines.filter(QStringLiteral("짧은이름AB")).value(0);
    QCOMPARE(columnOf(shortLine, QStringLiteral("대웅")), 45);
    QCOMPARE(textAt(shortLine, 83, 6), QStringLiteral(" 1,234"));
    QCOMPARE(columnOf(shortLine, QStringLiteral("2024-01-15")), 61);
}

// The heading words are fixed by column because they have to stand over values that are placed
// separately. Moving a value column means moving its word too.
void TestReport::headerWordsAtTheirColumns()
{
    ReportDb t;
    t.add({QStringLiteral("약")});
    const QList<ReportPage> pages = t.layout({});
    const QString header = pageLines(pages[0]).filter(QStringLiteral("제품명")).value(0);
    const QList<QPair<QString, int>> words = {{"제품명", 8},    {"제약회사", 45}, {"구입일", 61}, {"유효기간", 72},
                                              {"재고수량", 84}, {"구입단가", 93}, {"금", 105},    {"액", 110}};
    for (const auto &[word, column] : words)
        QCOMPARE(columnOf(header, word), column);
    // From column 8 to 111, the same 104 columns as the dash rules.
    QCOMPARE(ansiByteLen(header.trimmed()), 104);
}

// Checks the page structure itself, since size, weight and the detail mark do not show in the text
// form.
void TestReport::fontsOfThePageHead()
{
    ReportDb t;
    t.add({QStringLiteral("약")});
    const ReportPage page = t.layout({}).value(0);
    // Four title lines, the destination line, seven more head lines down to the dash rule, one
    // entry, the closing rule and eight footer lines: 22 in all.
    QCOMPARE(page.lines.size(), 4 + 1 + 7 + 1 + 1 + 8);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(page.lines[i].pointSize, 20);
        QVERIFY(!page.lines[i].bold);
    }
    QCOMPARE(page.lines[2].items.value(0).column, 23);
    QCOMPARE(page.lines[4].pointSize, 12);
    QVERIFY(page.lines[4].bold);
    for (int i = 5; i < page.lines.size(); ++i) {
        QCOMPARE(page.lines[i].pointSize, 10);
        QVERIFY(!page.lines[i].bold);
    }
    // Only the entry's line is a detail line (drawn with leading).
    for (int i = 0; i < page.lines.size(); ++i)
        QCOMPARE(page.lines[i].detail, i == 12);
}

// The dates follow from the day set in the test, 2025-06-15. An entry that expires on that day is
// not yet expired: the expired range ends the day before, and the three months begin with the day
// itself, so the two ranges do not overlap.
void TestReport::expiryHorizonInTheHead_data()
{
    QTest::addColumn<int>("expiry");
    QTest::addColumn<QString>("head"); // the line under the title; empty without a horizon
    QTest::addColumn<QStringList>("names");
    QTest::newRow("none") << int(ExpiryChoice::All) << QString() << QStringList {"가약", "나약", "다약"};
    QTest::newRow("expired") << int(ExpiryChoice::Expired) << QStringLiteral("유효기간 : 기한 지남 (2025-06-14 까지)")
                             << QStringList {"가약"};
    QTest::newRow("3 months") << int(ExpiryChoice::Within3Months)
                              << QStringLiteral("유효기간 : 3개월 이내 (2025-06-15 ~ 2025-09-15)")
                              << QStringList {"나약"};
}

void TestReport::expiryHorizonInTheHead()
{
    QFETCH(int, expiry);
    QFETCH(QString, head);
    QFETCH(QStringList, names);
    ReportDb t;
    ReportEntry e;
    // 가약 and 나약 sit on either side of the boundary. The third date is incomplete: compared as
    // plain text, "2025-06-" would sort before "2025-06-14" and pass as expired, but it is
    // expected only where no horizon is chosen.
    for (const auto &[name, date] : {std::pair {"가약", "2025-06-14"}, {"나약", "2025-06-15"}, {"다약", "2025-06-"}}) {
        e.name = QString::fromUtf8(name);
        e.expiry = QString::fromUtf8(date);
        t.add(e);
    }
    EntryFilter sel;
    sel.expiry = ExpiryChoice(expiry);
    // A fixed day keeps the expected ranges independent of the clock.
    sel.today = QDate(2025, 6, 15);
    const QList<ReportPage> pages = t.layout(sel);
    QCOMPARE(pages.size(), 1);
    const QStringList lines = pageLines(pages[0]);
    // The horizon ends where the rules end, in two lines of half the title's height in place of
    // the empty line under the title.
    QCOMPARE(lines[3].trimmed(), head);
    if (!head.isEmpty()) {
        // The margin and the 104 columns of the rules: the horizon text is pushed right until it
        // ends at column 111.
        QCOMPARE(ansiByteLen(lines[3]), 7 + 104);
        QCOMPARE(pages[0].lines[3].pointSize, 10);
        QCOMPARE(pages[0].lines[4].pointSize, 10);
    }
    // With a horizon, two lines replace one, so the destination line moves from index 4 to 5.
    QCOMPARE(lines[head.isEmpty() ? 4 : 5].trimmed(), QStringLiteral("거래 제약회사(도매상) : 한미약품"));
    // Anchored to the margin and followed by a blank, so that only a detail line starting with the
    // name counts. Each name must appear once or not at all.
    for (const QString &name : {QStringLiteral("가약"), QStringLiteral("나약"), QStringLiteral("다약")})
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^ {7}") + name + QLatin1Char(' '))).size(),
                 names.contains(name) ? 1 : 0);
    QCOMPARE(footerCount(pages[0]), QStringLiteral("품목수 : %1 개").arg(names.size()));
}

// Each amount of 2,000,000,000 fits a signed 32-bit number, but their sum of 4,000,000,000 exceeds
// 2,147,483,647. The layout must fail and name the destination instead of printing a wrapped
// total.
void TestReport::totalsBeyond32BitsFail()
{
    ReportDb t;
    t.add({QStringLiteral("가"), QStringLiteral("x"), QStringLiteral("제조사"), QStringLiteral("큰곳"), 2000000000, 1,
           0});
    t.add({QStringLiteral("나"), QStringLiteral("x"), QStringLiteral("제조사"), QStringLiteral("큰곳"), 2000000000, 1,
           0});
    const Result<QList<ReportPage>> laid = t.tryLayout({});
    QVERIFY(!laid.ok());
    QCOMPARE(laid.detail(), QStringLiteral("반품처 \"큰곳\"의 합계 금액이 너무 큽니다."));
    // detail() is the bare reason; message() is the same reason put into the wording for a failed
    // print.
    QCOMPARE(laid.message(), failureText(FailedTask::Print, laid.detail()));
}

// Stopping is neither an error nor a normal end: nextPage returns false, cancelled() turns true
// and error() stays empty. A caller has to ask both to know why the pages ended.
void TestReport::stopEndsLayout()
{
    ReportDb t;
    t.addMany(120, {QStringLiteral("약")});
    const EntryFilter sel;
    auto rs = Recordset::openQuery(t.db, sel.query(), sel.whereBinds());
    StatusReport report(t.db, *rs, sel, ReportDb::pharmacy());
    int asked = 0;
    // The first page asks 55 times and comes out whole. The 61st question falls on the sixth line
    // of the second page, and that unfinished page is not delivered.
    report.setStop([&asked] { return ++asked > 60; }); // stop at the 61st line
    ReportPage page;
    QVERIFY(report.nextPage(&page));
    QCOMPARE(countDetailLines(page), 55);
    QVERIFY(!report.cancelled());
    QVERIFY(!report.nextPage(&page));
    QVERIFY(report.cancelled());
    QCOMPARE(report.error(), QString());
    QVERIFY(!report.nextPage(&page)); // stays stopped
    // Still 61 after the third call: once stopped, the report does not ask again.
    QCOMPARE(asked, 61);
}

// Each row leaves a different mix of runs. Under "wholesaler/opened" only the single 한미약품 entry
// remains, since the 지오영 entries have no opened packs.
void TestReport::groupTotalsEqualEachNamesQuery_data()
{
    QTest::addColumn<int>("destination");
    QTest::addColumn<int>("package");
    QTest::newRow("all/all") << 0 << 0;
    QTest::newRow("all/full") << 0 << 1;
    QTest::newRow("wholesaler/opened") << 2 << 2;
    QTest::newRow("maker/all") << 1 << 0;
}

void TestReport::groupTotalsEqualEachNamesQuery()
{
    // The totals of each page run are taken from one grouped query; they must be what the query
    // for that one name gives, also for a name under two groups and a run longer than a page.
    QFETCH(int, destination);
    QFETCH(int, package);
    ReportDb t;
    // 60 entries spread over two pages, and the same destination name is used again for a
    // wholesaler below. The query for one name has no group condition under "all/all", so both
    // 한미약품 runs must report 61 entries there, not 60 and 1.
    t.addMany(60,
              {QStringLiteral("긴목록"), QStringLiteral("가"), QStringLiteral("제조사"), QStringLiteral("한미약품"),
               120, 2, 1});
    t.add({QStringLiteral("같은이름"), QStringLiteral("가"), QStringLiteral("도매상"), QStringLiteral("한미약품"), 300,
           0, 4});
    t.addMany(
        3,
        {QStringLiteral("도매"), QStringLiteral("나"), QStringLiteral("도매상"), QStringLiteral("지오영"), 50, 1, 0});
    t.addMany(
        2,
        {QStringLiteral("분회"), QStringLiteral("다"), QStringLiteral("약사회"), QStringLiteral("약사회"), 70, 0, 3});
    EntryFilter sel;
    sel.group = ReturnGroup(destination);
    sel.package = PackageChoice(package);
    auto rs = Recordset::openQuery(t.db, sel.query(), sel.whereBinds());
    StatusReport report(t.db, *rs, sel, ReportDb::pharmacy());
    ReportPage page;
    int footers = 0;
    // nextPage returns false at the end and on failure alike, which is why the error is checked
    // after the loop.
    while (report.nextPage(&page)) {
        // The totals are compared on the last page of a run only; the first page of the 60 entries
        // has no footer.
        if (footerCount(page).isEmpty())
            continue;
        ++footers;
        const QString name = pageLines(page).at(4).section(QStringLiteral(" : "), 1);
        const auto expected = t.db.singleRow(sel.totalsQuery(), sel.totalsBinds(name));
        QVERIFY(expected);
        QCOMPARE(qint64(report.groupCount), expected->value(0).toLongLong());
        QCOMPARE(qint64(report.groupSum), expected->value(1).toLongLong());
        // totalsRows has to stand on the row of the run just finished, in step with groupCount.
        QCOMPARE(report.totalsRows->number(QStringLiteral("Cnt_total")), qint64(report.groupCount));
    }
    QVERIFY2(report.error().isEmpty(), qPrintable(report.error()));
    // Without this the test would pass if the loop never met a footer and so compared nothing.
    QVERIFY(footers > 0);
    QVERIFY(rs->eof());
}

// Each row names a step the plan must contain and one it must not. Sorting steps are allowed, as
// they do not contain the word INDEX.
void TestReport::queryPlansStayLinear_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("binds");
    QTest::addColumn<QString>("plan"); // a part of the plan that must be there
    QTest::addColumn<QString>("never"); // one that must not
    // A whole group is read in one pass over the table, not looked up row by row through the
    // group index; one destination is found through the index.
    for (int group = 1; group <= 3; ++group) {
        const EntryFilter list = EntryFilter::forList(ReturnGroup(group), QString(), EntryOrder::DrugName);
        QTest::addRow("query %d", group) << list.query() << list.whereBinds() << QStringLiteral("SCAN St_Drug")
                                         << QStringLiteral("INDEX");
        QTest::addRow("totals %d", group)
            << list.summaryQuery() << list.whereBinds() << QStringLiteral("SCAN St_Drug") << QStringLiteral("INDEX");
    }
    // A horizon, over every group or within one, is read in one pass as well; so are the
    // counts of every horizon.
    const QDate today(2025, 6, 15);
    // Starts at 0, unlike the loop above, because a horizon restricts the rows even when no group
    // is chosen.
    for (int group = 0; group <= 3; ++group) {
        const EntryFilter list = EntryFilter::forList(ReturnGroup(group), QString(), EntryOrder::DrugName,
                                                      ExpiryChoice::Within3Months, today);
        QTest::addRow("horizon query %d", group)
            << list.query() << list.whereBinds() << QStringLiteral("SCAN St_Drug") << QStringLiteral("INDEX");
        QTest::addRow("horizon totals %d", group)
            << list.summaryQuery() << list.whereBinds() << QStringLiteral("SCAN St_Drug") << QStringLiteral("INDEX");
        EntryFilter sel;
        sel.group = ReturnGroup(group);
        sel.expiry = ExpiryChoice::Expired;
        sel.today = today;
        QTest::addRow("horizon report totals %d", group)
            << sel.groupTotalsQuery() << sel.whereBinds() << QStringLiteral("SCAN St_Drug") << QStringLiteral("INDEX");
    }
    QTest::newRow("expiry counts") << EntryFilter::expiryCountsQuery() << EntryFilter::expiryCountsBinds(today)
                                   << QStringLiteral("SCAN St_Drug") << QStringLiteral("INDEX");
    // With both a group and a name, the horizon must not cost the index: the plan has to use both
    // of its columns, tmType and tmName.
    const EntryFilter namedHorizon = EntryFilter::forList(ReturnGroup::Wholesaler, QStringLiteral("지오영"),
                                                          EntryOrder::DrugName, ExpiryChoice::Expired, today);
    QTest::newRow("one wholesaler, horizon")
        << namedHorizon.query() << namedHorizon.whereBinds()
        << QStringLiteral("USING INDEX MT_TmType (tmType=? AND tmName=?)") << QString();
    const EntryFilter named
        = EntryFilter::forList(ReturnGroup::Wholesaler, QStringLiteral("지오영"), EntryOrder::DrugName);
    QTest::newRow("one wholesaler") << named.summaryQuery() << named.whereBinds()
                                    << QStringLiteral("USING INDEX MT_TmType (tmType=? AND tmName=?)") << QString();
    // The grouped query that supplies the report's footers, checked for each group choice together
    // with a package condition.
    for (int destination = 0; destination <= 3; ++destination) {
        EntryFilter sel;
        sel.group = ReturnGroup(destination);
        sel.package = PackageChoice::FullPacks;
        QTest::addRow("report totals %d", destination)
            << sel.groupTotalsQuery() << sel.whereBinds() << QStringLiteral("SCAN St_Drug") << QStringLiteral("INDEX");
    }
}

// Asks SQLite for the plan instead of measuring time, so the result does not depend on the
// machine. The plan is chosen before rows are read, which is why the empty table is enough.
void TestReport::queryPlansStayLinear()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, binds);
    QFETCH(QString, plan);
    QFETCH(QString, never);
    ReportDb t;
    QSqlQuery q(t.db.handle());
    QVERIFY(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
    for (const QVariant &v : binds)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QStringList steps;
    // Column 3 of EXPLAIN QUERY PLAN holds the description of the step.
    while (q.next())
        steps << q.value(3).toString();
    const QString all = steps.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(plan), qPrintable(all));
    // An empty `never` sets no ban; it has to be skipped because contains() is true for an empty
    // string.
    if (!never.isEmpty())
        QVERIFY2(!all.contains(never), qPrintable(all));
}

// Covers the selection made by forList, where a name counts only together with a group.
void TestReport::listSourceConditions()
{
    ReportDb t;
    t.add({QStringLiteral("가"), QStringLiteral("x"), QStringLiteral("제조사"), QStringLiteral("한미")});
    t.add({QStringLiteral("나"), QStringLiteral("x"), QStringLiteral("도매상"), QStringLiteral("지오영")});
    t.add({QStringLiteral("다"), QStringLiteral("x"), QStringLiteral("도매상"), QStringLiteral("O'Neil")});
    t.add({QStringLiteral("라"), QStringLiteral("x"), QStringLiteral("약사회"), QStringLiteral("약사회")});
    const auto count = [&t](int group, const QString &name) {
        const EntryFilter list = EntryFilter::forList(ReturnGroup(group), name, EntryOrder::Stored);
        const auto row = t.db.singleRow(list.summaryQuery(), list.whereBinds());
        // A failed query gives -1, so it cannot pass for the expected count of 0.
        return row ? row->value(QStringLiteral("Cnt_T")).toInt() : -1;
    };
    QCOMPARE(count(0, QString()), 4);
    QCOMPARE(count(0, QStringLiteral("지오영")), 4); // a name without a group is left out
    QCOMPARE(count(1, QString()), 1);
    QCOMPARE(count(2, QString()), 2);
    QCOMPARE(count(2, QStringLiteral("O'Neil")), 1); // bound, not pasted
    // 한미 exists, but as a maker: group and name must both match.
    QCOMPARE(count(2, QStringLiteral("한미")), 0);
    QCOMPARE(count(3, QString()), 1);
}

// Each folder of tests/core/golden is one case: input.csv holds its entries (a header line, then
// one entry a line), settings.txt, where there is one, what else differs from the usual report
// ("address=..." for the pharmacy's address, "package=full" or "package=opened" for the packs
// chosen), and expected.txt the whole text of the report. UPDATE_GOLDEN=1 rewrites expected.txt.
void TestReport::golden_data()
{
    QTest::addColumn<QString>("folder");
    const QDir golden(testpaths::source(QStringLiteral("tests/core/golden")));
    const QStringList cases = golden.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // An empty or misplaced folder fails here instead of leaving the report's text unchecked.
    QVERIFY(!cases.isEmpty());
    for (const QString &name : cases)
        QTest::newRow(qPrintable(name)) << golden.filePath(name);
}

// Runs one case from its files to the finished text. Apart from what settings.txt changes, it uses
// the default selection and the fixture's pharmacy.
void TestReport::golden()
{
    QFETCH(QString, folder);
    const QDir dir(folder);
    ReportDb t;
    EntryFilter sel;
    PharmacyDetails pharmacy = ReportDb::pharmacy();

    QFile input(dir.filePath(QStringLiteral("input.csv")));
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.fileName()));
    // Skipping empty parts drops the piece after the final line break, which would otherwise count
    // as an entry without fields.
    QStringList lines = QString::fromUtf8(input.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The fields are read by position below, so the header is checked first: a file with its
    // columns in another order fails instead of storing values in the wrong fields.
    QCOMPARE(lines.takeFirst(), QStringLiteral("EtcName,SplName,tmType,tmName,Cost,stUnitA,stUnitP,indate,TimeDate"));
    QVERIFY(!lines.isEmpty());
    for (const QString &line : std::as_const(lines)) {
        // A plain split without quoting: a value cannot contain a comma. Empty values are kept, so
        // an entry without a purchase date still has nine parts.
        const QStringList v = line.split(QLatin1Char(','));
        QVERIFY2(v.size() == 9, qPrintable(line));
        t.add({v[0], v[1], v[2], v[3], v[4].toLongLong(), v[5].toLongLong(), v[6].toLongLong(), v[7], v[8]});
    }

    QFile settings(dir.filePath(QStringLiteral("settings.txt")));
    // A case without this file keeps the defaults.
    if (settings.open(QIODevice::ReadOnly)) {
        const QStringList settingLines
            = QString::fromUtf8(settings.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : settingLines) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            // Everything after the first equals sign, so the value may contain further ones.
            const QString value = line.section(QLatin1Char('='), 1);
            if (key == QLatin1String("address"))
                pharmacy.Address = value;
            else if (key == QLatin1String("package") && value == QLatin1String("full"))
                sel.package = PackageChoice::FullPacks;
            else if (key == QLatin1String("package") && value == QLatin1String("opened"))
                sel.package = PackageChoice::OpenedOnly;
            else
                QFAIL(qPrintable(QStringLiteral("unknown setting: ") + line));
        }
    }

    // Does not go through tryLayout, which would put in the fixture's pharmacy and lose an address
    // from the settings.
    auto rs = Recordset::openQuery(t.db, sel.query(), sel.whereBinds());
    const Result<QList<ReportPage>> laid = layoutStatusReport(t.db, *rs, sel, pharmacy);
    QCOMPARE(laid.message(), QString());
    const QString text = reportText(laid.value());
    const QString path = dir.filePath(QStringLiteral("expected.txt"));
    // Only the presence of the variable counts, so UPDATE_GOLDEN=0 rewrites the files as well. The
    // comparison below then reads back what was just written, so such a run says nothing about
    // whether the report changed.
    if (qEnvironmentVariableIsSet("UPDATE_GOLDEN")) {
        // Declared inside this block so that it is closed, and its data written out, before the
        // same path is opened for reading.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    QFile in(path);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(text, QString::fromUtf8(in.readAll()));
}

// Runs without a GUI application, as the checks need only text, sizes and columns. The .moc file
// is included after it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
