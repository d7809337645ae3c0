/*
 * Checks the search for part of a name, typed as plain text, as initial consonants or as a mix of
 * both. It goes through SQL, where found runs a query built with containsCondition, and directly
 * through nameContains, nameInitials and isInitialConsonantText. The tests share one database in a
 * temporary folder, opened by initTestCase and closed by cleanupTestCase. Before each test and
 * each data row init empties three tables and fills B_Drug again, so a test may change or replace
 * the rows freely.
 */
#include "core/storage/database.h"
#include "core/storage/namematch.h"
#include "core/storage/schema.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestNameMatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void search_data();
    void search();
    void initialsKeepThePlainOrder();
    void suppliersAndSubChapters();
    void missingNames();
    void followsTheReplacedMaster();
    void initials_data();
    void initials();
    void mixedTextMatchesCharacterByCharacter_data();
    void mixedTextMatchesCharacterByCharacter();
    void registeredOnlyOnAnSqliteConnection();

private:
    QStringList found(const QString &table, const QString &column, const QString &text);
    // Declared before the database, so it is destroyed after it: the file is closed before its
    // folder is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

namespace {

// Stored in this order, which is not the order of the names.
const char *const kNames[] = {
    "타이레놀정500밀리그람",
    "까스활명수큐액",
    "Tylenol타이레놀ER서방정",
    "가스디알정",
    "쌍화탕",
    "3M 테가덤",
    "500정 타이레놀",
    "아스피린프로텍트정100mg",
    "지오영약품",
    "ㄱ자 붕대",
};

} // namespace

void TestNameMatch::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The empty message stands for success. Comparing it, instead of asking for a flag, puts the
    // reason into the test log when the preparation fails.
    QCOMPARE(prepareDataFolder(m_dir->path()).message(), QString());
    m_db = std::make_unique<Database>();
    QVERIFY(m_db->open(m_dir->filePath("st_drug.mdb")));
}

void TestNameMatch::init()
{
    // One transaction around the deletes and inserts spares SQLite a commit for each statement,
    // which counts because this runs before every data row.
    QVERIFY(m_db->transaction());
    for (const char *table : {"B_Drug", "SplData", "rgCode"})
        QVERIFY(m_db->execute(QStringLiteral("delete from %1").arg(table)));
    // The codes run from 100 to 109 in stored order, so they follow the order of the rows and not
    // that of the names.
    int code = 100;
    for (const char *n : kNames)
        QVERIFY(m_db->insert("B_Drug", {{"DrugCode", QString::number(code++)}, {"EtcName", QString::fromUtf8(n)}}));
    QVERIFY(m_db->commit());
}

void TestNameMatch::cleanupTestCase()
{
    // The database has to let go of its file before the folder is deleted.
    m_db.reset();
    m_dir.reset();
}

// Table and column are written into the statement, since SQL cannot bind names; the searched text
// is bound, so quotes in it do no harm. The names come back in the order of the query, without
// sorting.
QStringList TestNameMatch::found(const QString &table, const QString &column, const QString &text)
{
    auto rs = Recordset::openQuery(
        *m_db, QStringLiteral("Select * From %1 Where ").arg(table) + containsCondition(column), {text});
    // An error becomes an entry of the list. An empty list would pass in the rows that expect no
    // match.
    if (!rs->isValid())
        return {QStringLiteral("error: ") + rs->lastError()};
    QStringList names;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        names << rs->text(column);
    return names;
}

void TestNameMatch::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    // clang-format off
    QTest::newRow("initials") << "ㅌㅇㄹㄴ" << QStringList {"타이레놀정500밀리그람", "Tylenol타이레놀ER서방정", "500정 타이레놀"};
    // Text made of consonants alone is compared with the initials of the name, where other
    // characters are left out: 정500밀리 gives ㅈㅁㄹ.
    QTest::newRow("initials across digits") << "ㅈㅁㄹ" << QStringList {"타이레놀정500밀리그람"};
    QTest::newRow("double consonant only matches itself") << "ㄲㅅ" << QStringList {"까스활명수큐액"};
    QTest::newRow("single consonant does not match the double one") << "ㄱㅅ" << QStringList {"가스디알정"};
    // The cluster is taken apart into ㄱ and ㅅ, so it finds what the two letters typed singly find.
    QTest::newRow("cluster typed as one letter") << "ㄳ" << QStringList {"가스디알정"};
    QTest::newRow("double consonant first") << "ㅆㅎㅌ" << QStringList {"쌍화탕"};
    QTest::newRow("one consonant") << "ㅎ" << QStringList {"까스활명수큐액", "쌍화탕"};
    QTest::newRow("initials across Latin letters") << "ㄴㅅㅂ" << QStringList {"Tylenol타이레놀ER서방정"};
    QTest::newRow("name starting with a digit") << "ㅌㄱㄷ" << QStringList {"3M 테가덤"};
    QTest::newRow("initials across a blank") << "ㅈㅌㅇ" << QStringList {"500정 타이레놀"};
    QTest::newRow("company name") << "ㅈㅇㅇ" << QStringList {"지오영약품"};
    QTest::newRow("consonant letter in a name") << "ㄱㅈㅂ" << QStringList {"ㄱ자 붕대"};
    QTest::newRow("plain text") << "타이레놀" << QStringList {"타이레놀정500밀리그람", "Tylenol타이레놀ER서방정", "500정 타이레놀"};
    QTest::newRow("plain Latin, case ignored") << "er서" << QStringList {"Tylenol타이레놀ER서방정"};
    QTest::newRow("plain digits") << "500" << QStringList {"타이레놀정500밀리그람", "500정 타이레놀"};
    // The blank makes this more than a text of initials, so it is compared character by character.
    // No name has a ㅌ syllable, a blank and a ㅇ syllable in a row.
    QTest::newRow("consonants with a blank match position by position") << "ㅌ ㅇ" << QStringList {};
    QTest::newRow("consonant and syllable") << "ㅌ이" << QStringList {"타이레놀정500밀리그람", "Tylenol타이레놀ER서방정", "500정 타이레놀"};
    QTest::newRow("syllable and consonant") << "타ㅇ" << QStringList {"타이레놀정500밀리그람", "Tylenol타이레놀ER서방정", "500정 타이레놀"};
    QTest::newRow("Latin letter and consonants") << "Lㅌㅇ" << QStringList {"Tylenol타이레놀ER서방정"};
    QTest::newRow("digit, blank and consonant") << "0정 ㅌ" << QStringList {"500정 타이레놀"};
    // A vowel letter does not stand for the syllables that contain it, and no name holds the
    // letter itself.
    QTest::newRow("a vowel is plain text") << "ㅏ" << QStringList {};
    QTest::newRow("plain consonant letter") << "ㄱ자" << QStringList {"ㄱ자 붕대"};
    // These are ten initials. 타이레놀정500밀리그람 begins with the same nine but has no tenth.
    QTest::newRow("more initials than any name") << "ㅌㅇㄹㄴㅈㅁㄹㄱㄹㄱ" << QStringList {};
    // clang-format on
}

void TestNameMatch::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(found("B_Drug", "EtcName", text), names);
}

void TestNameMatch::initialsKeepThePlainOrder()
{
    // Shuffled rows: the initials search lists its matches exactly as the plain search does.
    QVERIFY(m_db->execute("delete from B_Drug"));
    for (const char *n : {"타이레놀8시간ER", "가나다", "타이레놀정160", "하나", "어린이타이레놀"})
        QVERIFY(m_db->insert("B_Drug", {{"EtcName", QString::fromUtf8(n)}}));
    const QStringList plain = found("B_Drug", "EtcName", "타이레놀");
    // Fixes the number first; otherwise two empty lists would count as the same order.
    QCOMPARE(plain.size(), 3);
    QCOMPARE(found("B_Drug", "EtcName", "ㅌㅇㄹㄴ"), plain);
}

void TestNameMatch::suppliersAndSubChapters()
{
    QVERIFY(m_db->insert("SplData", {{"splname", "지오영"}, {"splcode", "도매"}}));
    QVERIFY(m_db->insert("SplData", {{"splname", "종근당"}, {"splcode", "제약"}}));
    QCOMPARE(found("SplData", "splname", "ㅈㅇㅇ"), QStringList {"지오영"});
    QCOMPARE(found("SplData", "splname", "ㅈ"), (QStringList {"지오영", "종근당"}));
    QVERIFY(m_db->insert("rgCode", {{"bunName", "강남구 분회"}}));
    QVERIFY(found("rgCode", "bunName", "ㄱㄴㄱ").contains("강남구 분회"));
}

void TestNameMatch::missingNames()
{
    QSqlQuery q(m_db->handle());
    // A NULL on either side gives NULL, even with an empty text, and in a condition NULL leaves
    // the row out. The number 123 is read as text and therefore contains 2.
    QVERIFY(q.exec("select name_contains(NULL, 'ㄱ'), name_contains('가', NULL), name_contains(NULL, ''),"
                   " name_contains(123, '2'), name_contains('가', ''), name_contains('', 'ㄱ')"));
    QVERIFY(q.next());
    QVERIFY(q.value(0).isNull());
    QVERIFY(q.value(1).isNull());
    QVERIFY(q.value(2).isNull());
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(4).toInt(), 1); // an empty text is in every name
    QCOMPARE(q.value(5).toInt(), 0);
}

void TestNameMatch::followsTheReplacedMaster()
{
    QCOMPARE(found("B_Drug", "EtcName", "ㅂㄹㄹ"), QStringList {});
    // A new drug list replaces the whole table, as the import does.
    QVERIFY(
        m_db->executeAll({"delete from B_Drug", "insert into B_Drug (EtcName) values ('베아제정'), ('보령부스파정')"}));
    QCOMPARE(found("B_Drug", "EtcName", "ㅂㅅㅍ"), QStringList {"보령부스파정"});
    // The old names are gone from the initials search at once, so nothing worked out from the
    // former rows may be kept.
    QCOMPARE(found("B_Drug", "EtcName", "ㅌㅇㄹㄴ"), QStringList {});
    // Reopened, the connection matches the same way.
    QVERIFY(m_db->open(m_dir->filePath("st_drug.mdb")));
    // A function added to SQLite belongs to one open connection, so it has to be added anew when
    // the database is opened again.
    QCOMPARE(found("B_Drug", "EtcName", "ㅂㅇㅈ"), QStringList {"베아제정"});
}

void TestNameMatch::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    // clang-format off
    QTest::newRow("syllables and digits") << "타이레놀정500" << "ㅌㅇㄹㄴㅈ";
    QTest::newRow("double consonants") << "까치 쌍떡잎 짜장 빵" << "ㄲㅊㅆㄸㅇㅉㅈㅃ";
    // These are the first and the last syllable of the Unicode block, where an error of one in the
    // range would show.
    QTest::newRow("first and last syllables") << "가힣" << "ㄱㅎ";
    QTest::newRow("cluster letters") << "ㄳㅄ" << "ㄱㅅㅂㅅ";
    QTest::newRow("no Hangul") << "ABC 123" << "";
    // The emoji takes two UTF-16 units, neither of which may be mistaken for Hangul. The vowel
    // letters have no initial, so only 약 adds one.
    QTest::newRow("vowel letters and emoji") << "ㅏㅢ💊약" << "ㅇ";
    // clang-format on
}

void TestNameMatch::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(nameInitials(name), initials);
    // An empty text does not count as initials, so the row without Hangul skips these checks.
    if (!initials.isEmpty()) {
        QVERIFY(isInitialConsonantText(initials));
        QVERIFY(nameContains(name, initials));
    }
    QVERIFY(!isInitialConsonantText(QString()));
    QVERIFY(!isInitialConsonantText(u"ㄱ가"));
}

void TestNameMatch::mixedTextMatchesCharacterByCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    // clang-format off
    QTest::newRow("syllables then a consonant") << "타이레놀정500밀리그람" << "타이ㄹ" << true;
    QTest::newRow("syllable then consonants") << "타이레놀정" << "타ㅇㄹㄴ" << true;
    QTest::newRow("Latin letter, case ignored") << "비타민c타이드" << "Cㅌㅇ" << true;
    QTest::newRow("within the name") << "보령정맥주" << "정ㅁ" << true;
    QTest::newRow("a consonant letter matches itself") << "ㄱ자 붕대" << "ㄱ자" << true;
    QTest::newRow("a consonant letter matches its syllables") << "가자미" << "ㄱ자" << true;
    QTest::newRow("a double consonant is another initial") << "까자" << "ㄱ자" << false;
    // In mixed text the characters must be neighbours. Here 제 and a blank stand between 정 and 맥.
    QTest::newRow("positions, not a subsequence") << "정제 맥주" << "정ㅁ" << false;
    // Text of initials alone passes over blanks, but mixed text does not: after 타 comes the blank,
    // which is no ㅇ syllable.
    QTest::newRow("a blank is a character") << "타 이" << "타ㅇ" << false;
    QTest::newRow("in order") << "레놀타이" << "타ㅇ레" << false;
    QTest::newRow("longer than the name") << "타이" << "타ㅇ이" << false;
    // The cluster is taken apart here too, so 약ㄳ covers three characters: 약, then 가 for ㄱ and 사
    // for ㅅ.
    QTest::newRow("a cluster stands for two positions") << "약가사" << "약ㄳ" << true;
    QTest::newRow("a vowel letter matches itself only") << "ㅏ가" << "ㅏㄱ" << true;
    // clang-format on
}

void TestNameMatch::mixedTextMatchesCharacterByCharacter()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(nameContains(name, text), matches);
    // Asks the same through SQL, so the registered function and the C++ function cannot drift
    // apart.
    QSqlQuery q(m_db->handle());
    QVERIFY(q.prepare("select name_contains(?, ?)"));
    q.addBindValue(name);
    q.addBindValue(text);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), matches ? 1 : 0);
}

void TestNameMatch::registeredOnlyOnAnSqliteConnection()
{
    // The program's own connection takes the function (again: it replaces the one it has).
    const Status registered = registerNameMatching(m_db->handle());
    QCOMPARE(registered.message(), QString());
    // A search after the second registration shows that the replaced function still works.
    QCOMPARE(found("B_Drug", "EtcName", QStringLiteral("ㅆㅎㅌ")), QStringList {"쌍화탕"});

    // A connection that is no SQLite connection is refused in Korean, with no engine text.
    const Status refused = registerNameMatching(QSqlDatabase());
    QVERIFY(!refused.ok());
    QCOMPARE(refused.message(), QStringLiteral("데이터베이스 연결에 이름 검색 함수를 등록할 수 없습니다."));
    QCOMPARE(refused.detail(), QString());
}

QTEST_GUILESS_MAIN(TestNameMatch)
#include "tst_namematch.moc"
