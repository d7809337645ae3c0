/*
 * Builds submission packages in a temporary data folder and looks at what is then on disk.
 * buildPackageFiles fills the template with the association's entries and the pharmacy of the
 * working database and packs the result into a ZIP; copyVerified carries a finished file to
 * another folder. Before each test and data row init makes a new folder and a database with one
 * pharmacy, and cleanup closes the database and then removes the folder. The failure tests spoil
 * one thing at a time and check both the message and the files left behind.
 */
#include "core/package/package.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "support/entrybuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// An entry of `group` with every column filled: 3 full and 2 opened packs at `cost`.
EntryBuilder entry(const QString &name, const QString &group, int cost)
{
    EntryBuilder e;
    e.drug(name)
        .code(QStringLiteral("64320%1").arg(cost % 1000, 4, 10, QLatin1Char('0')))
        .company("한미약품", "A12")
        .unit("정")
        .cost(cost)
        .quantities(3, 2)
        .expiry("2027-03-__")
        .destination(group, group == QLatin1String("약사회") ? "서초구분회" : "동원약품")
        .purchased("2025-11-02");
    return e;
}

// The rows of a table as lists of values, in rowid order.
QList<QVariantList> rows(Database &db, const QString &sql)
{
    QList<QVariantList> rows;
    QSqlQuery q(db.handle());
    // A query that fails gives the same empty list as one without rows, so a caller has to fix the
    // expected size separately.
    if (!q.exec(sql))
        return rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        rows << row;
    }
    return rows;
}

QStringList members(const QString &archive)
{
    QProcess p;
    // Needs the unzip program on the path. The option -Z1 prints one member name per line; if the
    // program cannot start, the list is empty.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void packageHoldsAssociationEntriesAndPharmacy();
    void noAssociationEntryGivesEmptyTable();
    void secondBuildReplacesFirst();
    void killedBuildsArchiveTemporaryIsRemoved();
    void archiveHasOneTestedMember();
    void templateWithoutTablesLeavesWorkingDatabaseAlone();
    void buildFailures_data();
    void buildFailures();
    void licenseCheck_data();
    void licenseCheck();

    void copyWritesCompleteFile();
    void copyReplacesExistingTarget();
    void copyFailures_data();
    void copyFailures();

private:
    PackageInput input(const QString &license = QStringLiteral("01234")) const;
    bool addEntry(const EntryBuilder &entry);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void TestPackage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QCOMPARE(prepareDataFolder(m_dir->path()).message(), QString());
    m_db = std::make_unique<Database>();
    QVERIFY(m_db->open(m_dir->filePath("st_drug.mdb")));
    // The license is the default of input, so package and pharmacy carry the same number unless a
    // test passes another.
    QVERIFY(m_db->execute("insert into PharmInfo (pName, Name, license, tel, Address, bkName, bkMaster, bkNumber, "
                          "jibuname, bunName, rgCode) values ('행복약국', '홍길동', '01234', '02-123-4567', "
                          "'서울시 서초구 서초대로 1', '국민은행', '홍길동', '123-45-678', '서울', '서초구', '0115')"));
}

void TestPackage::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

// Names the files without making them. The package folder does not exist after init, and the build
// has to create it.
PackageInput TestPackage::input(const QString &license) const
{
    PackageInput in;
    in.workingDatabase = m_dir->filePath("st_drug.mdb");
    in.templateFile = m_dir->filePath("stinput.mdb");
    in.dataFolder = m_dir->path();
    in.packageDir = m_dir->filePath("windir/temp");
    in.license = license;
    return in;
}

// False means that the row was not stored.
bool TestPackage::addEntry(const EntryBuilder &entry)
{
    return entry.insertInto(*m_db).has_value();
}

void TestPackage::packageHoldsAssociationEntriesAndPharmacy()
{
    // The association's entries are the first and the third of five, so a build that took a run of
    // rows, or all of them, would be noticed.
    QVERIFY(addEntry(entry("타이레놀정500mg", "약사회", 120)));
    QVERIFY(addEntry(entry("게보린정", "제조사", 80)));
    QVERIFY(addEntry(entry("판콜에이내복액", "약사회", 450)));
    QVERIFY(addEntry(entry("베아제정", "도매상", 95)));
    QVERIFY(addEntry(entry("훼스탈플러스정", "제조사", 70)));
    {
        // Whatever else the template holds stays in the package.
        Database tmpl;
        // The enclosing braces end this connection before the build opens the same file.
        QVERIFY(tmpl.open(m_dir->filePath("stinput.mdb")));
        QVERIFY(tmpl.execute("create table Notes (body text)"));
        QVERIFY(tmpl.execute("insert into Notes values ('그대로')"));
    }

    const Result<PackageFiles> r = buildPackageFiles(input());
    QVERIFY2(r.ok(), qPrintable(r.message()));
    // Both names come from the license, but the database lies in the data folder and the archive
    // in the package folder.
    QCOMPARE(r->database, m_dir->filePath("01234.mdb"));
    QCOMPARE(r->archive, m_dir->filePath("windir/temp/01234.ZIP"));
    QVERIFY(QFile::exists(r->archive));

    Database pkg;
    QVERIFY(pkg.open(r->database));
    const auto expected = rows(*m_db, "select * from St_Drug where tmType = '약사회' order by rowid");
    // Two of the five rows belong to the association. Fixing the number here keeps a failed query
    // from matching an empty package table.
    QCOMPARE(expected.size(), 2);
    // All sixteen columns are compared below, so a column that is lost or put in another place
    // shows up.
    QCOMPARE(expected.at(0).size(), 16);
    QCOMPARE(rows(pkg, "select * from St_Drug order by rowid"), expected);
    QCOMPARE(rows(pkg, "select * from PharmInfo"), rows(*m_db, "select * from PharmInfo"));
    QCOMPARE(rows(pkg, "select body from Notes"), QList<QVariantList>({{QStringLiteral("그대로")}}));
    // The package has no index at all, although the working table has one, as the last check of
    // this test shows.
    QCOMPARE(pkg.singleRow("select count(*) from sqlite_master where type = 'index'")->value(0).toInt(), 0);
    // The working database is only read.
    QCOMPARE(m_db->singleRow("select count(*) from St_Drug")->value(0).toInt(), 5);
    QVERIFY(m_db->hasIndex("drugcode"));
}

// Having nothing to hand in is no error: the table is there without rows, and the pharmacy is
// still included.
void TestPackage::noAssociationEntryGivesEmptyTable()
{
    QVERIFY(addEntry(entry("게보린정", "제조사", 80)));
    const Result<PackageFiles> r = buildPackageFiles(input());
    QVERIFY2(r.ok(), qPrintable(r.message()));
    Database pkg;
    QVERIFY(pkg.open(r->database));
    QVERIFY(pkg.hasTable("St_Drug"));
    QCOMPARE(pkg.singleRow("select count(*) from St_Drug")->value(0).toInt(), 0);
    QCOMPARE(rows(pkg, "select * from PharmInfo").size(), 1);
}

void TestPackage::secondBuildReplacesFirst()
{
    QVERIFY(addEntry(entry("타이레놀정500mg", "약사회", 120)));
    Result<PackageFiles> r = buildPackageFiles(input());
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QVERIFY(addEntry(entry("판콜에이내복액", "약사회", 450)));
    QVERIFY(addEntry(entry("베아제정", "약사회", 95)));
    // The same template is filled a second time. Its rows from the first build must be gone, so
    // the count is 3 and not 1 + 3 = 4.
    r = buildPackageFiles(input());
    QVERIFY2(r.ok(), qPrintable(r.message()));

    Database pkg;
    QVERIFY(pkg.open(r->database));
    QCOMPARE(pkg.singleRow("select count(*) from St_Drug")->value(0).toInt(), 3);
    // Closed before the file is read as plain bytes.
    pkg.close();
    // The archive holds the second build's database, byte for byte.
    QProcess p;
    // The option -p writes the member's bytes to standard output without any listing, so they can
    // be compared directly.
    p.start("unzip", {"-p", r->archive, "01234.mdb"});
    QVERIFY(p.waitForFinished());
    QFile db(r->database);
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(p.readAllStandardOutput(), db.readAll());
}

void TestPackage::killedBuildsArchiveTemporaryIsRemoved()
{
    // A build killed while libzip wrote the archive left "01234.ZIP.XXXXXX" in the package folder;
    // the next build removes it, and leaves other files alone.
    QVERIFY(addEntry(entry("타이레놀정500mg", "약사회", 120)));
    const PackageInput in = input();
    QVERIFY(QDir().mkpath(in.packageDir));
    const QStringList left = {"01234.ZIP.aB3xY9", "01234.ZIP.000000"};
    // Each name misses the pattern in one way: three characters at the end instead of six, another
    // license, something after the six, or no likeness at all.
    const QStringList others = {"01234.ZIP.old", "09999.ZIP.aB3xY9", "01234.ZIP.aB3xY9.bak", "메모.txt"};
    for (const QString &name : left + others) {
        QFile f(QDir(in.packageDir).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'z'));
    }
    const Result<PackageFiles> r = buildPackageFiles(in);
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QStringList expected = others;
    expected << "01234.ZIP";
    // entryList returns the names sorted, so the expected ones are sorted before comparing.
    expected.sort();
    QCOMPARE(QDir(in.packageDir).entryList(QDir::Files, QDir::Name), expected);
}

void TestPackage::archiveHasOneTestedMember()
{
    QVERIFY(addEntry(entry("타이레놀정500mg", "약사회", 120)));
    // The zeros at the front must survive in both file names, so the license is handled as text.
    // It also differs from the stored pharmacy's 01234, which shows that the names follow the
    // input.
    const Result<PackageFiles> r = buildPackageFiles(input("00123"));
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QCOMPARE(members(r->archive), QStringList({"00123.mdb"}));
    QProcess p;
    // The option -t unpacks the member in memory and compares its checksum, so damage inside the
    // archive is found too.
    p.start("unzip", {"-t", r->archive});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The finished archive is alone in the folder; no temporary file stays beside it.
    QCOMPARE(QDir(m_dir->filePath("windir/temp")).entryList(QDir::Files), QStringList({"00123.ZIP"}));
}

void TestPackage::templateWithoutTablesLeavesWorkingDatabaseAlone()
{
    // A template without the two tables: dropping them must not reach the attached working
    // database, whose tables carry the same names.
    QVERIFY(addEntry(entry("타이레놀정500mg", "약사회", 120)));
    {
        Database tmpl;
        QVERIFY(tmpl.open(m_dir->filePath("stinput.mdb")));
        // When the main database has no table of a given name, SQLite looks for it in the attached
        // ones. A plain drop would then take the working table, so the statement has to name its
        // database.
        QVERIFY(tmpl.execute("drop table St_Drug"));
        QVERIFY(tmpl.execute("drop table PharmInfo"));
    }
    const Result<PackageFiles> r = buildPackageFiles(input());
    QVERIFY2(r.ok(), qPrintable(r.message()));
    QCOMPARE(m_db->singleRow("select count(*) from St_Drug")->value(0).toInt(), 1);
    QCOMPARE(m_db->singleRow("select count(*) from PharmInfo")->value(0).toInt(), 1);
    QVERIFY(m_db->hasIndex("drugcode"));
}

void TestPackage::buildFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("license");
    QTest::addColumn<QString>("expected"); // a piece of the message
    // clang-format off
    QTest::newRow("missing template") << "no template" << "01234" << "서식 데이터베이스를 열 수 없습니다";
    QTest::newRow("template not a database") << "junk template" << "01234" << "서식 데이터베이스를 열 수 없습니다";
    // Expects the message about five digits, as the license is refused before any file is touched.
    QTest::newRow("empty license") << "" << "" << "다섯 자리 숫자가 아니어서";
    QTest::newRow("missing working table") << "no working table" << "01234" << "자료를 옮기지 못했습니다";
    QTest::newRow("package folder blocked") << "blocked folder" << "01234" << "작업 폴더";
    QTest::newRow("missing working database") << "no working database" << "01234" << "작업 데이터베이스";
    // clang-format on
}

void TestPackage::buildFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, license);
    QFETCH(QString, expected);
    // A good build first: its archive must not survive a failed build.
    QVERIFY(addEntry(entry("타이레놀정500mg", "약사회", 120)));
    QVERIFY(buildPackageFiles(input()).ok());
    QVERIFY(QFile::exists(m_dir->filePath("windir/temp/01234.ZIP")));

    PackageInput in = input(license);
    if (fault == "no template") {
        QVERIFY(QFile::remove(in.templateFile));
    } else if (fault == "junk template") {
        QFile f(in.templateFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 bytes without the SQLite header: the file exists and can be read, but it is no
        // database.
        f.write(QByteArray(4096, 'x'));
    } else if (fault == "no working table") {
        QVERIFY(m_db->execute("drop table PharmInfo"));
    } else if (fault == "blocked folder") {
        // The folder goes first, together with the archive of the good build, because a file
        // cannot take the name of an existing folder.
        QVERIFY(QDir(in.packageDir).removeRecursively());
        QFile f(in.packageDir); // a file where the folder belongs
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (fault == "no working database") {
        in.workingDatabase = m_dir->filePath("elsewhere.mdb");
    }
    // Read after the fault is set and before the build, so it holds exactly what the build finds.
    // With no template it stays empty.
    const QByteArray templateBefore = [&] {
        QFile f(in.templateFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const Result<PackageFiles> r = buildPackageFiles(in);
    QVERIFY(!r.ok());
    QVERIFY2(r.message().contains(expected), qPrintable(r.message()));
    // An empty license gives no file names to clear away, so the check is made for the other rows,
    // where the older database must be gone as well as the archive.
    if (!license.isEmpty()) {
        QVERIFY(!QFile::exists(m_dir->filePath("windir/temp/01234.ZIP")));
        QVERIFY(!QFile::exists(m_dir->filePath("01234.mdb")));
    }
    QVERIFY(!QFile::exists(m_dir->filePath("elsewhere.mdb"))); // attaching never creates a file
    if (fault == "no working table") {
        // The template is refilled all or nothing.
        QFile f(in.templateFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), templateBefore);
    }
}

void TestPackage::licenseCheck_data()
{
    QTest::addColumn<QString>("license");
    QTest::addColumn<bool>("valid");
    QTest::newRow("five digits") << "01234" << true;
    QTest::newRow("zeros") << "00000" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("four digits") << "1234" << false;
    QTest::newRow("six digits") << "123456" << false;
    QTest::newRow("letter") << "12a45" << false;
    // Five characters, but the blank is not trimmed away.
    QTest::newRow("padded") << " 1234" << false;
    // Also five characters long. As part of a file name it would lead out of the folder, so the
    // length alone must not decide.
    QTest::newRow("path") << "../12" << false;
    // Unicode counts these as digits, as it does those of the next row, but only 0 to 9 of ASCII
    // are accepted.
    QTest::newRow("full-width digits") << "０１２３４" << false;
    QTest::newRow("arabic-indic digits") << "٠١٢٣٤" << false;
}

void TestPackage::licenseCheck()
{
    QFETCH(QString, license);
    QFETCH(bool, valid);
    QCOMPARE(isValidLicense(license), valid);
    // The build has to refuse by itself and not rely on a caller having asked first. As init
    // leaves no windir, its absence shows that the refusal came before any folder was made.
    if (!valid) {
        const Result<PackageFiles> r = buildPackageFiles(input(license));
        QVERIFY(!r.ok());
        QVERIFY(!r.message().isEmpty());
        QVERIFY(!QDir(m_dir->filePath("windir")).exists()); // nothing was made anywhere
    }
}

void TestPackage::copyWritesCompleteFile()
{
    const QString source = m_dir->filePath("src.bin");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray data;
    // The step of 7 runs through all 256 byte values, zero included, so a copy that treated the
    // data as text would differ.
    for (int i = 0; i < 200000; ++i)
        data.append(char(i * 7));
    f.write(data);
    f.close();
    // The folder is made here because copyVerified does not create one: the row without a folder
    // among the failures expects an error.
    QVERIFY(QDir().mkpath(m_dir->filePath("stick")));
    const QString target = m_dir->filePath("stick/01234.ZIP");
    int calls = 0;
    CopyOptions options;
    options.keepAlive = [&] { ++calls; };
    QCOMPARE(copyVerified(source, target, options).message(), QString());
    QFile t(target);
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(t.readAll(), data);
    QVERIFY(calls >= 4); // the window is kept alive between chunks
    QCOMPARE(QDir(m_dir->filePath("stick")).entryList(QDir::Files), QStringList({"01234.ZIP"}));
}

void TestPackage::copyReplacesExistingTarget()
{
    QVERIFY(QDir().mkpath(m_dir->filePath("stick")));
    const QString target = m_dir->filePath("stick/01234.ZIP");
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old file is far longer than the new one, so old bytes left behind the new text would
    // show.
    old.write(QByteArray(100000, 'o'));
    old.close();
    QFile src(m_dir->filePath("src.bin"));
    QVERIFY(src.open(QIODevice::WriteOnly));
    src.write("새 꾸러미");
    src.close();
    QCOMPARE(copyVerified(src.fileName(), target).message(), QString());
    QFile t(target);
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(t.readAll()), QStringLiteral("새 꾸러미"));
}

void TestPackage::copyFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("medium full") << "full" << QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("write error") << "eio" << QString::fromLocal8Bit(std::strerror(EIO));
    QTest::newRow("bytes garbled on the medium") << "garbled" << "원본과 다릅니다";
    QTest::newRow("out of time") << "slow" << "끝나지 않아";
    QTest::newRow("missing source") << "no source" << "읽을 수 없습니다";
    QTest::newRow("no such folder") << "no folder" << "쓸 수 없습니다";
    QTest::newRow("folder in the way") << "dir at target" << "쓸 수 없습니다";
    QTest::newRow("read-only folder") << "read-only" << "쓸 수 없습니다";
    // clang-format on
}

void TestPackage::copyFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    const QString stick = m_dir->filePath("stick");
    QVERIFY(QDir().mkpath(stick));
    QString source = m_dir->filePath("src.bin");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray data(300000, 'p');
    f.write(data);
    f.close();
    QString target = stick + "/01234.ZIP";

    CopyOptions options;
    // Half of the 300000 bytes in the source.
    size_t room = 150000; // a medium that fills up half-way through
    if (fault == "full") {
        // Takes the place of the system's write. The write that reaches the limit is cut to the
        // room left and returns the smaller count; the next one finds no room and fails. The copy
        // therefore has to go on after a short write and meet the error later.
        options.write = [&room](int fd, const char *d, size_t n) -> ssize_t {
            if (room == 0) {
                errno = ENOSPC;
                return -1;
            }
            const size_t w = std::min(n, room);
            room -= w;
            return ::write(fd, d, w);
        };
    } else if (fault == "eio") {
        options.write = [](int, const char *, size_t) -> ssize_t {
            errno = EIO;
            return -1;
        };
    } else if (fault == "garbled") {
        options.write = [](int fd, const char *d, size_t n) -> ssize_t {
            QByteArray bad(d, qsizetype(n));
            // The full count is returned, so the write looks successful. The source holds nothing
            // but p, so the X always differs, and only reading the copy back can tell.
            bad[0] = 'X';
            return ::write(fd, bad.constData(), n);
        };
    } else if (fault == "slow") {
        // With no time at all the limit is passed at once, so the test needs no slow medium.
        options.timeLimitMs = 0;
    } else if (fault == "no source") {
        source = m_dir->filePath("gone.bin");
    } else if (fault == "no folder") {
        target = m_dir->filePath("unplugged/01234.ZIP");
    } else if (fault == "dir at target") {
        // Makes a folder with the name of the target file. It stays after the failure, which is
        // why the check for the target leaves this row out.
        QVERIFY(QDir().mkpath(target));
    } else if (fault == "read-only") {
        // Permission bits do not hold back the superuser, so the copy would succeed and the row
        // would fail.
        if (::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        QVERIFY(QFile::setPermissions(stick, QFile::ReadOwner | QFile::ExeOwner));
    }

    const QString err = copyVerified(source, target, options).detail();
    // Given back before the checks, because a failing check leaves the test at once and cleanup
    // could not empty a folder without write permission.
    QFile::setPermissions(stick, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(err.contains(expected), qPrintable(err));
    // A failed copy must leave neither its unfinished file nor a target that could pass for a
    // complete one.
    QVERIFY(!QFile::exists(target + ".part"));
    if (fault != "dir at target")
        QVERIFY(!QFileInfo::exists(target));
    // Whatever went wrong on the way, the source keeps its bytes. The excepted row points to a
    // file that was not there to begin with.
    if (fault != "no source") {
        QFile s(source);
        QVERIFY(s.open(QIODevice::ReadOnly));
        QCOMPARE(s.readAll(), data);
    }
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
