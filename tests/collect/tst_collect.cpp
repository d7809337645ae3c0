// The collector against a real PostgreSQL server of its own: the schema, ingesting packages as
// the association receives them, hostile packages, the faults it must survive, and the reports.
#include "core/collect/collectreport.h"
#include "core/collect/collectstore.h"
#include "core/collect/ingest.h"
#include "core/collect/pgconnection.h"
#include "core/collect/submission.h"
#include "core/package/package.h"
#include "core/storage/database.h"
#include "packagemaker.h"
#include "pgserver.h"
#include "support/testpaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <zip.h>

namespace {

struct Member {
    QString name;
    QByteArray data;
    bool encrypted = false;
    bool link = false;
    bool stored = false; // not compressed
};

// Writes an archive with exactly these members, as a hostile sender could.
bool writeZip(const QString &path, const QList<Member> &members)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    for (const Member &m : members) {
        zip_source_t *src = zip_source_buffer(za, m.data.constData(), static_cast<zip_uint64_t>(m.data.size()), 0);
        const zip_int64_t index = src ? zip_file_add(za, m.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (m.encrypted && zip_file_set_encryption(za, i, ZIP_EM_TRAD_PKWARE, "secret") != 0) {
            zip_discard(za);
            return false;
        }
        if (m.link && zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777U) << 16) != 0) {
            zip_discard(za);
            return false;
        }
        if (m.stored && zip_set_file_compression(za, i, ZIP_CM_STORE, 0) != 0) {
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void putLe32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xffU);
}

// A statement run on a copy of a good package database, zipped again as license.ZIP.
enum class Hostile {
    ZipSlip,
    FolderPart,
    TwoMembers,
    Encrypted,
    Link,
    WrongMemberName,
    LongMemberName,
    ZipBomb,
    LyingSize,
    BadChecksum,
    NotAZip,
    EmptyFile,
    NotADatabase,
    Trigger,
    View,
    WrongLicense,
    TwoPharmacies,
    ForgedAmount,
    TotalQuantity,
    WrongGroup,
    MissingColumn,
    TextInNumber,
    ArchiveName,
    VirtualTable,
    CommentedVirtualTable,
    ZerosWithinLimit,
    HeaderSizeLie,
};

} // namespace

class TestCollect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void connectionTextRefusesPassword_data();
    void connectionTextRefusesPassword();
    void schemaIsVersionedAndNewerRefused();
    void ingestStoresReplacesAndLeavesUnchanged();
    void dryRunWritesNothing();
    void hostilePackagesAreRefused_data();
    void hostilePackagesAreRefused();
    void hostilePackagesStoreNothing();
    void priceWithFractionIsAccepted();
    void amountsThePharmacyProgramCanStore_data();
    void amountsThePharmacyProgramCanStore();
    void commandLineExitCodesAndJson();
    void everyMessageIsKoreanAndShort();
    void killedIngestLeavesNoHalfPackage();
    void serverRestartMidIngestIsReported();
    void serverCrashLosesNothingReportedStored_data();
    void serverCrashLosesNothingReportedStored();
    void overlappingIngestsStoreEachPackageOnce();
    void oneLicenseTwiceKeepsTheLater();
    void bombsTakeBoundedMemory();
    void largeEmptyAndLongNamedPackages();
    void groupHoldsNewResentUnchangedAndRefused();
    void groupFailingAtServerStoresNothing();
    void groupCutOffMidIngestIsReportedWhole();
    void csvCellCannotRunAsFormula_data();
    void csvCellCannotRunAsFormula();
    void reportsAddUpPerManufacturerAndPharmacy();
    void reportFilesInEachFormat_data();
    void reportFilesInEachFormat();
    void receiptsPdfHasAPagePerReceipt();

private:
    QString goodPackage(const QString &license, int entries = 5, int variant = 0);
    QString hostilePackage(Hostile kind);
    int runCollect(const QStringList &args, QString *out = nullptr, QString *err = nullptr);
    QProcess *startCollect(const QStringList &args);
    qint64 scalar(const QString &sql);
    // A connection of the test's own, in a transaction that holds the entries' table, so that a
    // collector's next write of entries waits for it; null when it cannot be had.
    std::unique_ptr<PgConnection> holdEntryTable();
    // Whether a collector's session comes to wait for a lock within a minute.
    bool collectorWaitsForLock();
    bool consistent();

    PrivateServer m_server;
    bool m_serverUp = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PackageMaker> m_maker;
    QString m_db; // this test's connection text
    int m_databases = 0;
};

void TestCollect::initTestCase()
{
    QString error;
    if (!QFileInfo(postgresBinFolder() + QStringLiteral("/initdb")).isExecutable())
        QSKIP("PostgreSQL 15's server programs are not installed (Debian postgresql-15)");
    QVERIFY2(m_server.start(&error), qPrintable(error));
    m_serverUp = true;
}

void TestCollect::cleanupTestCase()
{
    m_server.stop();
}

void TestCollect::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_maker = std::make_unique<PackageMaker>();
    QString error;
    QVERIFY2(m_maker->open(m_dir->filePath(QStringLiteral("work")), &error), qPrintable(error));
    const QString name = QStringLiteral("t%1").arg(++m_databases);
    QVERIFY2(m_server.createDatabase(name, &error), qPrintable(error));
    m_db = m_server.conninfo(name);
    auto c = PgConnection::open(m_db);
    QVERIFY2(c.ok(), qPrintable(c.failure().text()));
    const Status made = initCollectSchema(*c.value());
    QVERIFY2(made.ok(), qPrintable(made.failure().text()));
}

QString TestCollect::goodPackage(const QString &license, int entries, int variant)
{
    const QString out = m_dir->filePath(QStringLiteral("in"));
    QString error;
    if (!m_maker->make(out, license, entries, variant, &error))
        qWarning() << error;
    return QDir(out).filePath(license + QStringLiteral(".ZIP"));
}

int TestCollect::runCollect(const QStringList &args, QString *out, QString *err)
{
    QProcess p;
    p.start(testpaths::collector(), args);
    if (!p.waitForStarted() || !p.waitForFinished(240000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QProcess *TestCollect::startCollect(const QStringList &args)
{
    auto *p = new QProcess(this);
    p->start(testpaths::collector(), args);
    return p;
}

std::unique_ptr<PgConnection> TestCollect::holdEntryTable()
{
    auto opened = PgConnection::open(m_db);
    if (!opened)
        return nullptr;
    std::unique_ptr<PgConnection> holder = std::move(opened).value();
    if (!holder->execute("BEGIN").ok() || !holder->execute("LOCK TABLE entry IN EXCLUSIVE MODE").ok())
        return nullptr;
    return holder;
}

bool TestCollect::collectorWaitsForLock()
{
    return QTest::qWaitFor(
        [this] {
            return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                                         "'stockreturn-collect' AND wait_event_type = 'Lock'"))
                == 1;
        },
        60000);
}

qint64 TestCollect::scalar(const QString &sql)
{
    auto c = PgConnection::open(m_db);
    if (!c)
        return -1;
    auto r = c.value()->query(sql.toUtf8().constData());
    return r && r->rows() == 1 ? r->number(0, 0) : -1;
}

// Every stored package has exactly the entries it declares.
bool TestCollect::consistent()
{
    return scalar(QStringLiteral("SELECT count(*) FROM package p WHERE entry_count <> (SELECT count(*) FROM entry e "
                                 "WHERE e.package_id = p.id) OR amount_total <> (SELECT coalesce(sum(amount), 0) "
                                 "FROM entry e WHERE e.package_id = p.id)"))
        == 0;
}

QString TestCollect::hostilePackage(Hostile kind)
{
    const QString license = QStringLiteral("01234");
    const QString good = goodPackage(license, 4);
    const QString out = m_dir->filePath(QStringLiteral("hostile"));
    QDir().mkpath(out);
    const QString target = QDir(out).filePath(license + QStringLiteral(".ZIP"));
    const QByteArray member = readAll(m_maker->lastDatabase());
    auto zipped = [&](const QList<Member> &members) { return writeZip(target, members) ? target : QString(); };
    // The good database changed by `sql` and zipped as the pharmacy program zips it.
    auto altered = [&](const QStringList &sql) {
        const QString folder = m_dir->filePath(QStringLiteral("altered"));
        QDir().mkpath(folder);
        const QString copy = QDir(folder).filePath(license + QStringLiteral(".mdb"));
        QFile::remove(copy);
        if (!QFile::copy(m_maker->lastDatabase(), copy))
            return QString();
        {
            Database db;
            if (!db.open(copy))
                return QString();
            for (const QString &s : sql) {
                if (!db.execute(s)) {
                    qWarning() << s << db.lastError();
                    return QString();
                }
            }
        }
        return zipFile(copy, target).ok() ? target : QString();
    };
    const QString mdb = license + QStringLiteral(".mdb");
    switch (kind) {
    case Hostile::ZipSlip:
        return zipped({{QStringLiteral("../") + mdb, member}});
    case Hostile::FolderPart:
        return zipped({{QStringLiteral("data/") + mdb, member}});
    case Hostile::TwoMembers:
        return zipped({{mdb, member}, {QStringLiteral("readme.txt"), QByteArray("hello")}});
    case Hostile::Encrypted: {
        Member m {mdb, member};
        m.encrypted = true;
        return zipped({m});
    }
    case Hostile::Link: {
        Member m {mdb, QByteArray("/etc/passwd")};
        m.link = true;
        return zipped({m});
    }
    case Hostile::WrongMemberName:
        return zipped({{QStringLiteral("99999.mdb"), member}});
    case Hostile::LongMemberName:
        return zipped({{QString(10000, QLatin1Char('a')) + QStringLiteral(".mdb"), member}});
    case Hostile::ZipBomb:
        return zipped({{mdb, QByteArray(3 << 20, '\0')}});
    case Hostile::LyingSize: {
        // A member of 3 MB of zeros whose headers claim 1 kB.
        if (zipped({{mdb, QByteArray(3 << 20, '\0')}}).isEmpty())
            return QString();
        QByteArray bytes = readAll(target);
        const qsizetype local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
        const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        if (local < 0 || central < 0)
            return QString();
        putLe32(bytes, local + 22, 1024);
        putLe32(bytes, central + 24, 1024);
        return writeAll(target, bytes) ? target : QString();
    }
    case Hostile::BadChecksum: {
        Member m {mdb, member};
        m.stored = true;
        if (zipped({m}).isEmpty())
            return QString();
        QByteArray bytes = readAll(target);
        const qsizetype at = bytes.indexOf(QByteArray("SQLite format 3"));
        if (at < 0)
            return QString();
        bytes[at + 100] = static_cast<char>(bytes[at + 100] ^ 0x5a);
        return writeAll(target, bytes) ? target : QString();
    }
    case Hostile::NotAZip:
        return writeAll(target, QByteArray(4096, 'x')) ? target : QString();
    case Hostile::EmptyFile:
        return writeAll(target, QByteArray()) ? target : QString();
    case Hostile::NotADatabase:
        return zipped({{mdb, QByteArray(8192, 'z')}});
    case Hostile::Trigger:
        return altered(
            {QStringLiteral("CREATE TABLE log (x)"),
             QStringLiteral("CREATE TRIGGER t AFTER INSERT ON St_Drug BEGIN INSERT INTO log VALUES (1); END")});
    case Hostile::View:
        return altered({QStringLiteral("ALTER TABLE St_Drug RENAME TO real_drug"),
                        QStringLiteral("CREATE VIEW St_Drug AS SELECT * FROM real_drug")});
    case Hostile::WrongLicense:
        return altered({QStringLiteral("UPDATE PharmInfo SET license = '99999'")});
    case Hostile::TwoPharmacies:
        return altered({QStringLiteral("INSERT INTO PharmInfo SELECT * FROM PharmInfo")});
    case Hostile::ForgedAmount:
        return altered(
            {QStringLiteral("UPDATE St_Drug SET Price_A = Price_A + 10000, Price = Price + 10000 WHERE rowid = "
                            "(SELECT min(rowid) FROM St_Drug)")});
    case Hostile::TotalQuantity:
        return altered({QStringLiteral("UPDATE St_Drug SET stUnitT = stUnitT + 1")});
    case Hostile::WrongGroup:
        return altered(
            {QStringLiteral("UPDATE St_Drug SET tmType = '제조사' WHERE rowid = (SELECT max(rowid) FROM St_Drug)")});
    case Hostile::MissingColumn:
        return altered({QStringLiteral("ALTER TABLE St_Drug DROP COLUMN Price_P")});
    case Hostile::TextInNumber:
        return altered({QStringLiteral("UPDATE St_Drug SET Cost = 'abc'")});
    case Hostile::VirtualTable:
    case Hostile::CommentedVirtualTable: {
        // St_Drug itself a virtual table holding the good rows; its schema text is what a
        // hostile sender may write there.
        QStringList sql
            = {QStringLiteral("ALTER TABLE St_Drug RENAME TO real_drug"),
               QStringLiteral("CREATE VIRTUAL TABLE St_Drug USING fts5(EtcName, DrugCode, SplName, "
                              "splcode, Unit, Cost, stUnitA, stUnitP, stUnitT, TimeDate, tmType, tmName, "
                              "Price, Price_A, Price_P, indate)"),
               QStringLiteral("INSERT INTO St_Drug SELECT * FROM real_drug"), QStringLiteral("DROP TABLE real_drug")};
        if (kind == Hostile::CommentedVirtualTable)
            sql += {QStringLiteral("PRAGMA writable_schema = ON"),
                    QStringLiteral("UPDATE sqlite_schema SET sql = replace(sql, 'CREATE VIRTUAL TABLE', "
                                   "'CREATE /* x */ VIRTUAL TABLE') WHERE name = 'St_Drug'")};
        return altered(sql);
    }
    case Hostile::ZerosWithinLimit:
        return zipped({{mdb, QByteArray(512 << 10, '\0')}});
    case Hostile::HeaderSizeLie: {
        // The good database with one page more than its header counts.
        QByteArray bytes = member;
        bytes.append(QByteArray(4096, '\0'));
        return zipped({{mdb, bytes}});
    }
    case Hostile::ArchiveName: {
        const QString renamed = QDir(out).filePath(QStringLiteral("pharmacy-01234.zip"));
        QFile::remove(renamed);
        return QFile::copy(good, renamed) ? renamed : QString();
    }
    }
    return QString();
}

void TestCollect::connectionTextRefusesPassword_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("key=value") << "host=/tmp dbname=collect user=office" << true;
    QTest::newRow("address") << "postgresql://office@db.example/collect" << true;
    QTest::newRow("key=value with password") << "host=/tmp dbname=collect password=hunter2" << false;
    QTest::newRow("address with password") << "postgresql://office:hunter2@db.example/collect" << false;
    QTest::newRow("password as a parameter") << "postgresql://office@db.example/collect?password=hunter2" << false;
    QTest::newRow("unreadable") << "host='unterminated" << false;
}

void TestCollect::connectionTextRefusesPassword()
{
    QFETCH(QString, conninfo);
    QFETCH(bool, accepted);
    const Status s = checkConnectionText(conninfo);
    QCOMPARE(s.ok(), accepted);
    QVERIFY(!s.failure().text().contains(QStringLiteral("hunter2")));
    if (!accepted) {
        // The command line refuses it too, before any connection, and never echoes the secret.
        QString out;
        QString err;
        QCOMPARE(runCollect({QStringLiteral("init"), QStringLiteral("--db"), conninfo}, &out, &err), 2);
        QVERIFY(!err.contains(QStringLiteral("hunter2")));
        QVERIFY(!out.contains(QStringLiteral("hunter2")));
        QVERIFY(err.contains(QStringLiteral("연결 정보")));
    }
}

void TestCollect::schemaIsVersionedAndNewerRefused()
{
    auto c = PgConnection::open(m_db);
    QVERIFY(c.ok());
    // A second set-up changes nothing.
    QVERIFY(initCollectSchema(*c.value()).ok());
    QCOMPARE(scalar(QStringLiteral("SELECT max(version) FROM schema_version")), qint64 {kCollectSchemaVersion});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM schema_version")), qint64 {1});
    QVERIFY(checkCollectSchema(*c.value()).ok());

    // A database that a newer collector set up is refused and left as it is.
    QVERIFY(c.value()->execute("UPDATE schema_version SET version = 99").ok());
    const Status again = initCollectSchema(*c.value());
    QVERIFY(!again.ok());
    QVERIFY(again.message().contains(QStringLiteral("더 새로운")));
    QCOMPARE(scalar(QStringLiteral("SELECT max(version) FROM schema_version")), qint64 {99});
    QString err;
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("2026 상반기"), goodPackage(QStringLiteral("00001"))},
                        nullptr, &err),
             2);
    QVERIFY(err.contains(QStringLiteral("더 새로운")));

    // An empty database is not ready until init has run.
    QString error;
    QVERIFY(m_server.createDatabase(QStringLiteral("empty%1").arg(m_databases), &error));
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"),
                         m_server.conninfo(QStringLiteral("empty%1").arg(m_databases)), QStringLiteral("--campaign"),
                         QStringLiteral("x"), goodPackage(QStringLiteral("00001"))},
                        nullptr, &err),
             2);
    QVERIFY(err.contains(QStringLiteral("init")));
}

void TestCollect::ingestStoresReplacesAndLeavesUnchanged()
{
    goodPackage(QStringLiteral("00101"), 3);
    goodPackage(QStringLiteral("00102"), 4);
    goodPackage(QStringLiteral("00103"), 5);
    const QString folder = m_dir->filePath(QStringLiteral("in"));
    IngestOptions o;
    o.conninfo = m_db;
    o.campaign = QStringLiteral("2026 상반기");
    auto first = ingest(collectArchives({folder}, nullptr), o);
    QVERIFY2(first.ok(), qPrintable(first.failure().text()));
    QCOMPARE(first->received, 3);
    QCOMPARE(first->stored, 3);
    QVERIFY(first->clean());
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM entry")), qint64 {12});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package WHERE length(sha256) = 32 AND file_name LIKE "
                                   "'001__.ZIP' AND chapter <> '' AND sub_chapter <> ''")),
             qint64 {3});

    // The same files again change nothing.
    auto second = ingest(collectArchives({folder}, nullptr), o);
    QVERIFY(second.ok());
    QCOMPARE(second->unchanged, 3);
    QCOMPARE(second->stored + second->replaced, 0);

    // A pharmacy that sends again replaces its earlier package whole.
    goodPackage(QStringLiteral("00102"), 2, 1);
    auto third = ingest(collectArchives({folder}, nullptr), o);
    QVERIFY(third.ok());
    QCOMPARE(third->replaced, 1);
    QCOMPARE(third->unchanged, 2);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM entry e JOIN package p ON p.id = e.package_id WHERE "
                                   "p.license = '00102'")),
             qint64 {2});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {3});
    QVERIFY(consistent());

    // Another campaign keeps its own packages.
    o.campaign = QStringLiteral("2026 하반기");
    auto other = ingest(collectArchives({folder}, nullptr), o);
    QVERIFY(other.ok());
    QCOMPARE(other->stored, 3);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {6});
    // Each run ends with its durable record.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM ingest_run")), qint64 {4});
    QCOMPARE(scalar(QStringLiteral("SELECT sum(stored) FROM ingest_run")), qint64 {6});
}

void TestCollect::dryRunWritesNothing()
{
    const QString a = goodPackage(QStringLiteral("00201"));
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("in/00202.ZIP")), QByteArray("not an archive")));
    QString out;
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("봄"), QStringLiteral("--dry-run"), m_dir->filePath(QStringLiteral("in"))},
                        &out),
             1);
    QVERIFY(out.contains(QStringLiteral("점검만")));
    QVERIFY(out.contains(QStringLiteral("00202.ZIP")));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM campaign")), qint64 {0});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {0});
    // Once stored, a dry run tells the same file as unchanged, and still writes nothing.
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("봄"), a}),
             0);
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("봄"), QStringLiteral("--dry-run"), QStringLiteral("--json"), a},
                        &out),
             0);
    const QJsonObject summary = QJsonDocument::fromJson(out.toUtf8()).object();
    QCOMPARE(summary.value(QStringLiteral("unchanged")).toInt(), 1);
    QCOMPARE(summary.value(QStringLiteral("dry_run")).toBool(), true);
}

void TestCollect::hostilePackagesAreRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("zip slip") << int(Hostile::ZipSlip) << "폴더";
    QTest::newRow("folder part") << int(Hostile::FolderPart) << "폴더";
    QTest::newRow("two members") << int(Hostile::TwoMembers) << "정확히 하나";
    QTest::newRow("encrypted member") << int(Hostile::Encrypted) << "암호화";
    QTest::newRow("link") << int(Hostile::Link) << "링크";
    QTest::newRow("another license's member") << int(Hostile::WrongMemberName) << "이(가) 아니라 '99999.mdb'입니다";
    QTest::newRow("member name 10,000 long") << int(Hostile::LongMemberName) << "10004자";
    QTest::newRow("zip bomb") << int(Hostile::ZipBomb) << "MB를 넘습니다";
    QTest::newRow("declared size a lie") << int(Hostile::LyingSize) << "압축 파일";
    QTest::newRow("checksum wrong") << int(Hostile::BadChecksum) << "손상";
    QTest::newRow("not an archive") << int(Hostile::NotAZip) << "ZIP 파일이 아닙니다";
    QTest::newRow("empty file") << int(Hostile::EmptyFile) << "비어";
    QTest::newRow("member not a database") << int(Hostile::NotADatabase) << "데이터베이스";
    QTest::newRow("trigger") << int(Hostile::Trigger) << "트리거";
    QTest::newRow("view") << int(Hostile::View) << "뷰";
    QTest::newRow("license of another pharmacy") << int(Hostile::WrongLicense) << "99999";
    QTest::newRow("two pharmacy rows") << int(Hostile::TwoPharmacies) << "2개";
    QTest::newRow("forged amount") << int(Hostile::ForgedAmount) << "완포장금액";
    QTest::newRow("total quantity") << int(Hostile::TotalQuantity) << "총수량";
    QTest::newRow("another return group") << int(Hostile::WrongGroup) << "제조사";
    QTest::newRow("missing column") << int(Hostile::MissingColumn) << "Price_P";
    QTest::newRow("text in a number") << int(Hostile::TextInNumber) << "정수가 아닌";
    QTest::newRow("archive not named by a license") << int(Hostile::ArchiveName) << "면허번호";
    QTest::newRow("virtual table") << int(Hostile::VirtualTable) << "가상 테이블 'St_Drug'";
    QTest::newRow("virtual table, a comment in its text")
        << int(Hostile::CommentedVirtualTable) << "가상 테이블 'St_Drug'";
    QTest::newRow("zeros within the size limit") << int(Hostile::ZerosWithinLimit) << "패키지 데이터베이스가 아닙니다";
    QTest::newRow("more pages than the header counts") << int(Hostile::HeaderSizeLie) << "머리글";
}

void TestCollect::hostilePackagesAreRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, reason);
    const QString file = hostilePackage(static_cast<Hostile>(kind));
    QVERIFY(!file.isEmpty());
    SubmissionLimits limits;
    limits.memberBytes = 1 << 20;
    const Result<Submission> r = readSubmission(file, limits);
    QVERIFY(!r.ok());
    QVERIFY2(r.failure().text().contains(reason), qPrintable(r.failure().text()));
    QVERIFY(r.failure().text().size() < 400);
}

void TestCollect::hostilePackagesStoreNothing()
{
    // One run over a folder of hostile packages beside a good one: each refused with its file and
    // reason, the good one stored, and nothing of the others.
    const QString folder = m_dir->filePath(QStringLiteral("mixed"));
    int n = 0;
    for (Hostile kind : {Hostile::ZipSlip, Hostile::Trigger, Hostile::ForgedAmount, Hostile::WrongLicense,
                         Hostile::TwoMembers, Hostile::Encrypted}) {
        const QString file = hostilePackage(kind);
        QVERIFY(!file.isEmpty());
        const QString own = QDir(folder).filePath(QString::number(n++));
        QVERIFY(QDir().mkpath(own));
        QVERIFY(QFile::rename(file, QDir(own).filePath(QFileInfo(file).fileName())));
    }
    QVERIFY(QFile::copy(goodPackage(QStringLiteral("00301")), QDir(folder).filePath(QStringLiteral("00301.ZIP"))));
    QString out;
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("가을"), QStringLiteral("--json"), folder},
                        &out),
             1);
    const QJsonObject summary = QJsonDocument::fromJson(out.toUtf8()).object();
    QCOMPARE(summary.value(QStringLiteral("received")).toInt(), n + 1);
    QCOMPARE(summary.value(QStringLiteral("stored")).toInt(), 1);
    QCOMPARE(summary.value(QStringLiteral("refused")).toInt(), n);
    QCOMPARE(summary.value(QStringLiteral("refusals")).toArray().size(), n);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {1});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package WHERE license = '00301'")), qint64 {1});
    QVERIFY(consistent());
}

void TestCollect::priceWithFractionIsAccepted()
{
    // A unit price typed as 12.5 is stored as 12 while its amounts keep the fraction: 3 × 12.5
    // gives 38 (rounded), 2 × 12.5 gives 25, together 62.5 rounded once to 63.
    goodPackage(QStringLiteral("01234"), 1);
    const QString copy = m_dir->filePath(QStringLiteral("01234.mdb"));
    QVERIFY(QFile::copy(m_maker->lastDatabase(), copy));
    {
        Database db;
        QVERIFY(db.open(copy));
        QVERIFY(db.execute(QStringLiteral("UPDATE St_Drug SET Cost = 12, stUnitA = 3, stUnitP = 2, stUnitT = 5, "
                                          "Price_A = 38, Price_P = 25, Price = 63")));
    }
    const QString archive = m_dir->filePath(QStringLiteral("01234.ZIP"));
    QVERIFY(zipFile(copy, archive).ok());
    const Result<Submission> r = readSubmission(archive);
    QVERIFY2(r.ok(), qPrintable(r.failure().text()));
    QCOMPARE(r->entries.size(), size_t {1});
    QCOMPARE(r->amountTotal, std::int64_t {63});
}

void TestCollect::amountsThePharmacyProgramCanStore_data()
{
    // The program stores the price and the quantities as typed rounded (halves to even), and each
    // amount as the product of the typed numbers rounded (halves away from zero).
    QTest::addColumn<int>("cost");
    QTest::addColumn<int>("full");
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("amountFull");
    QTest::addColumn<int>("amountOpened");
    QTest::addColumn<int>("amount");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::newRow("price times quantities") << 7 << 3 << 2 << 21 << 14 << 35 << QString();
    // 1,000 × 1.5, the quantity stored as 2.
    QTest::newRow("quantity typed with a fraction") << 1000 << 2 << 0 << 1500 << 0 << 1500 << QString();
    // 1,000 × 0.4, the quantity stored as 0.
    QTest::newRow("quantity typed below a half") << 1000 << 0 << 0 << 400 << 0 << 400 << QString();
    // 1.4999999996 × 1,000,000,000 rounds to 1,500,000,000; no price stored as 1 gives two more.
    QTest::newRow("price just below a half") << 1 << 1000000000 << 0 << 1500000000 << 0 << 1500000000 << QString();
    // 1.4999999999 × 1,000,000,000.5 gives 1,500,000,000.65.
    QTest::newRow("price and quantity just below a half")
        << 1 << 1000000000 << 0 << 1500000001 << 0 << 1500000001 << QString();
    QTest::newRow("beyond any typed price")
        << 1 << 1000000000 << 0 << 1500000002 << 0 << 1500000002 << QStringLiteral("완포장금액");
    // 12.5 × 3.5 is 43.75 at most.
    QTest::newRow("beyond any typed quantity") << 12 << 3 << 0 << 45 << 0 << 45 << QStringLiteral("완포장금액");
    QTest::newRow("opened amount forged") << 12 << 0 << 2 << 0 << 40 << 40 << QStringLiteral("개봉금액");
    QTest::newRow("total two off the amounts") << 12 << 3 << 2 << 38 << 25 << 65 << QStringLiteral("총금액");
}

void TestCollect::amountsThePharmacyProgramCanStore()
{
    QFETCH(int, cost);
    QFETCH(int, full);
    QFETCH(int, opened);
    QFETCH(int, amountFull);
    QFETCH(int, amountOpened);
    QFETCH(int, amount);
    QFETCH(QString, refusal);
    goodPackage(QStringLiteral("01234"), 1);
    const QString copy = m_dir->filePath(QStringLiteral("01234.mdb"));
    QVERIFY(QFile::copy(m_maker->lastDatabase(), copy));
    {
        Database db;
        QVERIFY(db.open(copy));
        QVERIFY(db.execute(QStringLiteral("UPDATE St_Drug SET Cost = ?, stUnitA = ?, stUnitP = ?, stUnitT = ?, "
                                          "Price_A = ?, Price_P = ?, Price = ?"),
                           {cost, full, opened, full + opened, amountFull, amountOpened, amount}));
    }
    const QString archive = m_dir->filePath(QStringLiteral("01234.ZIP"));
    QVERIFY(zipFile(copy, archive).ok());
    const Result<Submission> r = readSubmission(archive);
    if (refusal.isEmpty()) {
        QVERIFY2(r.ok(), qPrintable(r.failure().text()));
        QCOMPARE(r->amountTotal, std::int64_t {amount});
    } else {
        QVERIFY(!r.ok());
        QVERIFY2(r.failure().text().contains(refusal), qPrintable(r.failure().text()));
    }
}

void TestCollect::commandLineExitCodesAndJson()
{
    const QString a = goodPackage(QStringLiteral("00401"));
    QString out;
    QString err;
    QCOMPARE(runCollect({}, nullptr, &err), 2);
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, a}, nullptr, &err), 2);
    QVERIFY(err.contains(QStringLiteral("--campaign")));
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("c"), QStringLiteral("--jobs"), QStringLiteral("0"), a},
                        nullptr, &err),
             2);
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("c"), m_dir->filePath(QStringLiteral("no such folder"))},
                        nullptr, &err),
             2);
    // No server on that socket: exit 2, nothing on standard output.
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"),
                         QStringLiteral("host=%1 port=1 dbname=x").arg(m_dir->path()), QStringLiteral("--campaign"),
                         QStringLiteral("c"), a},
                        &out, &err),
             2);
    QVERIFY(out.isEmpty());
    QVERIFY(err.contains(QStringLiteral("연결할 수 없습니다")));

    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("c"), QStringLiteral("--json"), a},
                        &out, &err),
             0);
    const QJsonObject summary = QJsonDocument::fromJson(out.toUtf8()).object();
    QCOMPARE(summary.value(QStringLiteral("received")).toInt(), 1);
    QCOMPARE(summary.value(QStringLiteral("stored")).toInt(), 1);
    // Standard error is not a terminal here: no progress line.
    QVERIFY(err.isEmpty());
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("c"), a},
                        &out),
             0);
    QVERIFY(out.contains(QStringLiteral("변경 없음 1")));
}

void TestCollect::everyMessageIsKoreanAndShort()
{
    QString out;
    QString err;
    const QStringList ingest = {QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign")};
    // The command line's faults in the program's own words.
    const QList<QPair<QStringList, QString>> wrong = {
        {ingest + QStringList {QStringLiteral("c"), QStringLiteral("--bogus"), m_dir->path()},
         QStringLiteral("알 수 없는 옵션입니다: --bogus")},
        {ingest, QStringLiteral("--campaign 다음에 값이 없습니다.")},
        {ingest + QStringList {QStringLiteral("c"), QStringLiteral("--json=yes"), m_dir->path()},
         QStringLiteral("--json은(는) 값을 받지 않습니다.")},
        {ingest + QStringList {QStringLiteral("c"), QStringLiteral("--jobs"), QStringLiteral("64"), m_dir->path()},
         QStringLiteral("--jobs는 1에서 8 사이의 수여야 합니다.")},
        {{QStringLiteral("report"), QStringLiteral("--json")}, QStringLiteral("알 수 없는 옵션입니다: --json")},
    };
    for (const auto &[args, said] : wrong) {
        QCOMPARE(runCollect(args, &out, &err), 2);
        QVERIFY2(err.startsWith(said), qPrintable(err));
    }
    // A path of 10,000 characters is shown by its ends.
    const QString longPath = QStringLiteral("/no/") + QString(10000, QLatin1Char('a'));
    QCOMPARE(runCollect(ingest + QStringList {QStringLiteral("c"), longPath}, &out, &err), 2);
    QVERIFY2(err.contains(QStringLiteral("자 생략)")) && err.size() < 1000, qPrintable(err.left(2000)));
    // And so is a refused package's in the summary, while the JSON keeps it whole.
    QString deep = m_dir->filePath(QStringLiteral("deep"));
    for (int i = 0; i < 6; ++i)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('b' + i));
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(writeAll(QDir(deep).filePath(QStringLiteral("00777.ZIP")), QByteArray("not a zip")));
    QCOMPARE(runCollect(ingest + QStringList {QStringLiteral("c"), deep}, &out, &err), 1);
    QVERIFY2(out.contains(QStringLiteral("거부: ")) && out.contains(QStringLiteral("자 생략)…"))
                 && out.contains(QStringLiteral("/00777.ZIP: ")) && out.size() < 600,
             qPrintable(out));
    QCOMPARE(runCollect(ingest + QStringList {QStringLiteral("c"), QStringLiteral("--json"), deep}, &out, &err), 1);
    QCOMPARE(QJsonDocument::fromJson(out.toUtf8())
                 .object()
                 .value(QStringLiteral("refusals"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("file"))
                 .toString(),
             QDir(deep).filePath(QStringLiteral("00777.ZIP")));

    // The server's notices stay out of the output: a database holding an empty version table of
    // its own ("already exists, skipping").
    QString error;
    QVERIFY2(m_server.createDatabase(QStringLiteral("notice"), &error), qPrintable(error));
    const QString noticeDb = m_server.conninfo(QStringLiteral("notice"));
    {
        auto c = PgConnection::open(noticeDb);
        QVERIFY(c.ok());
        QVERIFY(c.value()->execute("CREATE TABLE schema_version (version integer NOT NULL)").ok());
    }
    QCOMPARE(runCollect({QStringLiteral("init"), QStringLiteral("--db"), noticeDb}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QVERIFY(out.contains(QStringLiteral("준비되었습니다")));

    // A report whose selection holds no package: said so, no file, exit 1.
    goodPackage(QStringLiteral("00901"), 2); // 강남구 (서울)
    QCOMPARE(runCollect(ingest + QStringList {QStringLiteral("c"), m_dir->filePath(QStringLiteral("in"))}), 0);
    for (const char *suffix : {"csv", "xlsx", "pdf"}) {
        const QString file = m_dir->filePath(QStringLiteral("none.") + QLatin1String(suffix));
        QCOMPARE(runCollect({QStringLiteral("report"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                             QStringLiteral("c"), QStringLiteral("--by"), QStringLiteral("pharmacy"),
                             QStringLiteral("--chapter"), QStringLiteral("부산"), QStringLiteral("--out"), file},
                            &out, &err),
                 1);
        QVERIFY2(err.contains(QStringLiteral("지부: 부산)에 든 패키지가 없어 보고서를 쓰지 않았습니다")),
                 qPrintable(err));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("none.*")}).isEmpty());
    }
}

void TestCollect::killedIngestLeavesNoHalfPackage()
{
    const QString first = m_dir->filePath(QStringLiteral("in"));
    for (const char *l : {"00501", "00502", "00503"})
        goodPackage(QString::fromLatin1(l), 20);
    const QStringList args
        = {QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"), QStringLiteral("k")};
    QCOMPARE(runCollect(args + QStringList {first}), 0);
    for (const char *l : {"00504", "00505", "00506"})
        goodPackage(QString::fromLatin1(l), 20);

    // The test holds the entries' table, so the next package's entries wait: the collector is
    // killed in the middle of that package's transaction.
    const std::unique_ptr<PgConnection> holder = holdEntryTable();
    QVERIFY(holder);
    QProcess *run = startCollect(args + QStringList {first});
    QVERIFY(run->waitForStarted());
    QVERIFY(collectorWaitsForLock());
    run->kill();
    QVERIFY(run->waitForFinished());
    QVERIFY(holder->execute("ROLLBACK").ok());
    // The killed collector's server session ends when it finds its client gone.
    QTRY_VERIFY_WITH_TIMEOUT(scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'COPY "
                                                   "entry%' AND pid <> pg_backend_pid()"))
                                 == 0,
                             60000);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {3});
    QVERIFY(consistent());

    // The same command again completes the campaign.
    QString out;
    QCOMPARE(runCollect(args + QStringList {first}, &out), 0);
    QVERIFY(out.contains(QStringLiteral("저장 3")));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {6});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM entry")), qint64 {120});
    QVERIFY(consistent());
}

void TestCollect::serverRestartMidIngestIsReported()
{
    const QString folder = m_dir->filePath(QStringLiteral("in"));
    for (const char *l : {"00601", "00602", "00603", "00604"})
        goodPackage(QString::fromLatin1(l), 10);
    const QStringList args = {QStringLiteral("ingest"),     QStringLiteral("--db"), m_db,
                              QStringLiteral("--campaign"), QStringLiteral("r"),    folder};
    const std::unique_ptr<PgConnection> holder = holdEntryTable();
    QVERIFY(holder);
    QProcess *run = startCollect(args);
    QVERIFY(run->waitForStarted());
    QVERIFY(collectorWaitsForLock());
    QString error;
    QVERIFY2(m_server.restart(&error), qPrintable(error));
    QVERIFY(run->waitForFinished(120000));
    QCOMPARE(run->exitCode(), 1);
    const QString out = QString::fromUtf8(run->readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("저장 못 함: ") + QDir(folder).filePath(QStringLiteral("00601.ZIP"))),
             qPrintable(out));
    QVERIFY(consistent());
    const qint64 before = scalar(QStringLiteral("SELECT count(*) FROM package"));
    QVERIFY(before < 4);

    QString again;
    QCOMPARE(runCollect(args, &again), 0);
    QVERIFY(again.contains(QStringLiteral("저장 %1").arg(4 - before)));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {4});
    QVERIFY(consistent());
}

void TestCollect::serverCrashLosesNothingReportedStored_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::newRow("one connection") << QStringLiteral("1");
    QTest::newRow("two connections") << QStringLiteral("2");
}

void TestCollect::serverCrashLosesNothingReportedStored()
{
    QFETCH(QString, jobs);
    // 450 packages make three groups (200, 200, 50). The test holds an uncommitted row of the
    // first pharmacy of the third group, so the run waits there with the first two groups
    // committed but, with the WAL writer slowed, not yet on the disk; then the server crashes
    // (an immediate shutdown) and starts again.
    const QString folder = m_dir->filePath(QStringLiteral("in"));
    for (int i = 1; i <= 450; ++i)
        goodPackage(QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
    auto admin = PgConnection::open(m_server.conninfo());
    QVERIFY(admin.ok());
    QVERIFY(admin.value()->execute("ALTER SYSTEM SET wal_writer_delay = '10s'").ok());
    QVERIFY(admin.value()->execute("SELECT pg_reload_conf()").ok());
    struct Reset {
        PrivateServer &server;
        ~Reset()
        {
            if (auto c = PgConnection::open(server.conninfo()); c.ok()) {
                [[maybe_unused]] const Status reset = c.value()->execute("ALTER SYSTEM RESET wal_writer_delay");
                [[maybe_unused]] const Status reload = c.value()->execute("SELECT pg_reload_conf()");
            }
        }
    } reset {m_server};

    auto holder = PgConnection::open(m_db);
    QVERIFY(holder.ok());
    PgConnection &h = *holder.value();
    QVERIFY(h.execute("INSERT INTO campaign (name) VALUES ('crash')").ok());
    QVERIFY(h.execute("BEGIN").ok());
    QVERIFY(h.execute("INSERT INTO package (campaign_id, license, pharmacy_name, pharmacist, tel, address, bank_name, "
                      "bank_holder, bank_account, chapter, sub_chapter, region_code, file_name, sha256, received_at, "
                      "entry_count, amount_total) SELECT id, '00401', '', '', '', '', '', '', '', '', '', '', "
                      "'00401.ZIP', '\\x00', now(), 0, 0 FROM campaign WHERE name = 'crash'")
                .ok());
    const QStringList args = {QStringLiteral("ingest"),
                              QStringLiteral("--db"),
                              m_db,
                              QStringLiteral("--campaign"),
                              QStringLiteral("crash"),
                              QStringLiteral("--json"),
                              QStringLiteral("--jobs"),
                              jobs,
                              folder};
    QProcess *run = startCollect(args);
    QVERIFY(run->waitForStarted());
    QVERIFY(collectorWaitsForLock());
    QString error;
    QVERIFY2(m_server.restart(&error, true), qPrintable(error));
    QVERIFY(run->waitForFinished(120000));
    QCOMPARE(run->exitCode(), 1);
    const QJsonObject summary = QJsonDocument::fromJson(run->readAllStandardOutput()).object();

    // The account is what the tables hold: every package counted as stored is there with its
    // entries, none named as not stored is, and the run's record says the same.
    const qint64 held = scalar(QStringLiteral("SELECT count(*) FROM package"));
    QVERIFY(consistent());
    QCOMPARE(summary.value(QStringLiteral("stored")).toInt(), static_cast<int>(held));
    QCOMPARE(summary.value(QStringLiteral("refused")).toInt(), 0);
    QCOMPARE(summary.value(QStringLiteral("stored")).toInt() + summary.value(QStringLiteral("not_stored")).toInt(),
             450);
    const QJsonArray notStored = summary.value(QStringLiteral("not_stored_packages")).toArray();
    QCOMPARE(notStored.size(), summary.value(QStringLiteral("not_stored")).toInt());
    QVERIFY(!notStored.isEmpty());
    QStringList missing;
    for (const QJsonValue &v : notStored)
        missing.append(QStringLiteral("'%1'").arg(
            QFileInfo(v.toObject().value(QStringLiteral("file")).toString()).completeBaseName()));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package WHERE license IN (%1)").arg(missing.join(','))),
             qint64 {0});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM ingest_run")), qint64 {1});
    QCOMPARE(scalar(QStringLiteral("SELECT stored FROM ingest_run")), held);
    QCOMPARE(scalar(QStringLiteral("SELECT not_stored FROM ingest_run")), qint64 {450} - held);
    qInfo("%lld of 450 packages held after the crash", held);

    // The same command again stores the rest, and says so.
    QString out;
    QCOMPARE(runCollect(args, &out), 0);
    const QJsonObject again = QJsonDocument::fromJson(out.toUtf8()).object();
    QCOMPARE(again.value(QStringLiteral("stored")).toInt(), static_cast<int>(450 - held));
    QCOMPARE(again.value(QStringLiteral("unchanged")).toInt(), static_cast<int>(held));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {450});
    QVERIFY(consistent());
}

void TestCollect::overlappingIngestsStoreEachPackageOnce()
{
    const QString root = m_dir->filePath(QStringLiteral("in"));
    for (int i = 0; i < 16; ++i)
        goodPackage(QStringLiteral("%1").arg(700 + i, 5, 10, QLatin1Char('0')), 15);
    // Two copies of one campaign's folder, as two clerks might run them at once.
    const QString copy = m_dir->filePath(QStringLiteral("copy"));
    QDir().mkpath(copy);
    for (const QString &f : QDir(root).entryList({QStringLiteral("*.ZIP")}))
        QVERIFY(QFile::copy(QDir(root).filePath(f), QDir(copy).filePath(f)));
    const QStringList base = {QStringLiteral("ingest"),     QStringLiteral("--db"), m_db,
                              QStringLiteral("--campaign"), QStringLiteral("o"),    QStringLiteral("--json"),
                              QStringLiteral("--jobs"),     QStringLiteral("2")};
    QProcess *one = startCollect(base + QStringList {root});
    QProcess *two = startCollect(base + QStringList {copy, root});
    QVERIFY(one->waitForFinished(120000));
    QVERIFY(two->waitForFinished(120000));
    QCOMPARE(one->exitCode(), 0);
    QCOMPARE(two->exitCode(), 0);
    const QJsonObject a = QJsonDocument::fromJson(one->readAllStandardOutput()).object();
    const QJsonObject b = QJsonDocument::fromJson(two->readAllStandardOutput()).object();
    QCOMPARE(a.value(QStringLiteral("stored")).toInt() + b.value(QStringLiteral("stored")).toInt(), 16);
    QCOMPARE(a.value(QStringLiteral("replaced")).toInt() + b.value(QStringLiteral("replaced")).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {16});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM entry")), qint64 {16 * 15});
    QVERIFY(consistent());
}

namespace {

// Runs the collector with its standard output in `outFile`; gives its exit status and its
// largest resident size in MiB, or -1s. The collector is started by python3, which tells its
// child's size: a process started by this test program would be counted with the largest size
// this program ever had, since a child begins in its parent's pages.
std::pair<int, qint64> runCollectMeasured(const QStringList &args, const QString &outFile)
{
    QProcess p;
    // Under AddressSanitizer a freed block waits in a quarantine (256 MiB) before its memory is
    // given back or used again: without it, the peak measured is the collector's own (and the
    // sanitizer's shadow of it). Other builds ignore the setting.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=0"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("python3"),
            QStringList {QStringLiteral("-c"),
                         QStringLiteral("import resource, subprocess, sys\n"
                                        "with open(sys.argv[1], 'wb') as out:\n"
                                        "    r = subprocess.run(sys.argv[2:], stdout=out)\n"
                                        "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)"),
                         outFile, testpaths::collector()}
                + args);
    if (!p.waitForFinished(240000) || p.exitCode() != 0)
        return {-1, -1};
    const QStringList words = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
    if (words.size() != 2)
        return {-1, -1};
    return {words[0].toInt(), words[1].trimmed().toLongLong() / 1024};
}

} // namespace

void TestCollect::oneLicenseTwiceKeepsTheLater()
{
    // The pharmacy sent twice: the earlier archive in one folder, the later (other quantities)
    // in another.
    const QDateTime now = QDateTime::currentDateTime();
    auto placed = [this](const QString &folder, const QString &name, int variant, const QDateTime &received) {
        const QString made = goodPackage(QStringLiteral("00040"), 4, variant);
        QDir().mkpath(m_dir->filePath(folder));
        const QString to = QDir(m_dir->filePath(folder)).filePath(name);
        QFile::remove(to);
        QFile file(made);
        if (!file.rename(to) || !file.open(QIODevice::ReadWrite)
            || !file.setFileTime(received, QFileDevice::FileModificationTime))
            return QString();
        return to;
    };
    const QString earlier = placed(QStringLiteral("first"), QStringLiteral("00040.ZIP"), 0, now.addSecs(-3600));
    const QString later = placed(QStringLiteral("second"), QStringLiteral("00040.ZIP"), 1, now);
    QVERIFY(!earlier.isEmpty() && !later.isEmpty());
    const QByteArray laterSha = QCryptographicHash::hash(readAll(later), QCryptographicHash::Sha256).toHex();
    auto ingestJson = [this](const QString &campaign, const QStringList &paths, int *exit) {
        QString out;
        *exit = runCollect(QStringList {QStringLiteral("ingest"), QStringLiteral("--db"), m_db,
                                        QStringLiteral("--campaign"), campaign, QStringLiteral("--json")}
                               + paths,
                           &out);
        return QJsonDocument::fromJson(out.toUtf8()).object();
    };
    // Whichever order the folders come in, the later archive is stored and the earlier skipped.
    for (const QStringList &order : {QStringList {earlier, later}, QStringList {later, earlier}}) {
        const QString campaign = QStringLiteral("twice%1").arg(order.first() == earlier ? 1 : 2);
        int exit = -1;
        const QJsonObject s = ingestJson(campaign, order, &exit);
        QCOMPARE(exit, 0);
        QCOMPARE(s.value(QStringLiteral("received")).toInt(), 2);
        QCOMPARE(s.value(QStringLiteral("stored")).toInt(), 1);
        QCOMPARE(s.value(QStringLiteral("replaced")).toInt(), 0);
        QCOMPARE(s.value(QStringLiteral("skipped")).toInt(), 1);
        const QJsonObject skipped = s.value(QStringLiteral("skipped_packages")).toArray().at(0).toObject();
        QCOMPARE(skipped.value(QStringLiteral("file")).toString(), earlier);
        QVERIFY(skipped.value(QStringLiteral("reason")).toString().contains(later));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package p JOIN campaign c ON c.id = p.campaign_id "
                                       "WHERE c.name = '%1' AND encode(p.sha256, 'hex') = '%2'")
                            .arg(campaign, QString::fromLatin1(laterSha))),
                 qint64 {1});
    }
    QString text;
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("twice1"), earlier, later},
                        &text),
             0);
    QVERIFY2(text.contains(QStringLiteral("건너뜀: %1: ").arg(earlier)), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("변경 없음 1")));

    // A later archive that fails its checks is refused and hides nothing: the earlier is stored.
    const QString broken = m_dir->filePath(QStringLiteral("broken/00040.ZIP"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("broken"))));
    QVERIFY(writeAll(broken, QByteArray("not a zip")));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(now, QFileDevice::FileModificationTime));
    }
    int brokenExit = -1;
    const QJsonObject kept = ingestJson(QStringLiteral("broken"), {earlier, broken}, &brokenExit);
    QCOMPARE(brokenExit, 1);
    QCOMPARE(kept.value(QStringLiteral("stored")).toInt(), 1);
    QCOMPARE(kept.value(QStringLiteral("refused")).toInt(), 1);
    QCOMPARE(kept.value(QStringLiteral("skipped")).toInt(), 0);
    QCOMPARE(kept.value(QStringLiteral("refusals")).toArray().at(0).toObject().value(QStringLiteral("file")).toString(),
             broken);

    // "00040.ZIP" and "00040.zip" received at the same moment with other bytes: neither is taken.
    const QString upper = placed(QStringLiteral("third"), QStringLiteral("00040.ZIP"), 2, now);
    const QString lower = placed(QStringLiteral("third"), QStringLiteral("00040.zip"), 3, now);
    QVERIFY(!upper.isEmpty() && !lower.isEmpty());
    int exit = -1;
    const QJsonObject tied = ingestJson(QStringLiteral("tied"), {m_dir->filePath(QStringLiteral("third"))}, &exit);
    QCOMPARE(exit, 1);
    QCOMPARE(tied.value(QStringLiteral("refused")).toInt(), 2);
    QCOMPARE(tied.value(QStringLiteral("stored")).toInt(), 0);
    QVERIFY(tied.value(QStringLiteral("refusals"))
                .toArray()
                .at(0)
                .toObject()
                .value(QStringLiteral("reason"))
                .toString()
                .contains(QStringLiteral("같은 시각에 받아")));
    // The same bytes twice (a copy that kept its time): the first is taken.
    QVERIFY(QFile::remove(lower));
    QVERIFY(QFile::copy(upper, lower));
    {
        QFile copy(lower);
        QVERIFY(copy.open(QIODevice::ReadWrite) && copy.setFileTime(now, QFileDevice::FileModificationTime));
    }
    const QJsonObject same = ingestJson(QStringLiteral("tied"), {m_dir->filePath(QStringLiteral("third"))}, &exit);
    QCOMPARE(exit, 0);
    QCOMPARE(same.value(QStringLiteral("stored")).toInt(), 1);
    QCOMPARE(same.value(QStringLiteral("skipped")).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {4});
    QVERIFY(consistent());
}

void TestCollect::bombsTakeBoundedMemory()
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    const QStringList args = {QStringLiteral("ingest"),     QStringLiteral("--db"),   m_db,
                              QStringLiteral("--campaign"), QStringLiteral("b"),      QStringLiteral("--dry-run"),
                              QStringLiteral("--json"),     QStringLiteral("--jobs"), QStringLiteral("6")};
    // Archives of about 130 kB that inflate to 128 MiB of zeros: refused by their first bytes,
    // before memory is taken for them.
    const QString zeros = m_dir->filePath(QStringLiteral("zeros"));
    QVERIFY(QDir().mkpath(zeros));
    {
        // Gone before the collector starts: a child begins with its parent's pages.
        const QByteArray nothing(128 << 20, '\0');
        for (int i = 0; i < 6; ++i) {
            const QString license = QStringLiteral("011%1").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(writeZip(QDir(zeros).filePath(license + QStringLiteral(".ZIP")),
                             {{license + QStringLiteral(".mdb"), nothing}}));
        }
    }
    const QString outFile = m_dir->filePath(QStringLiteral("summary.json"));
    const auto [zerosExit, zerosMiB] = runCollectMeasured(args + QStringList {zeros}, outFile);
    QCOMPARE(zerosExit, 1);
    QVERIFY2(zerosMiB > 0 && zerosMiB < 100, qPrintable(QString::number(zerosMiB)));
    QString out = QString::fromUtf8(readAll(outFile));
    QCOMPARE(QJsonDocument::fromJson(out.toUtf8()).object().value(QStringLiteral("refused")).toInt(), 6);
    QVERIFY2(out.contains(QStringLiteral("패키지 데이터베이스가 아닙니다")), qPrintable(out));

    // Databases whose header claims 120 MiB, their pages past the first ones zeros: they are
    // inflated to be checked, but at most a few at once whatever the number of threads.
    goodPackage(QStringLiteral("01200"), 3);
    const QString claimed = m_dir->filePath(QStringLiteral("claimed"));
    QVERIFY(QDir().mkpath(claimed));
    {
        QByteArray big = readAll(m_maker->lastDatabase());
        QVERIFY(big.startsWith("SQLite format 3"));
        const qsizetype pageSize = (static_cast<uchar>(big[16]) << 8) | static_cast<uchar>(big[17]);
        QCOMPARE(pageSize, qsizetype {4096});
        big.append(QByteArray((120 << 20) - big.size(), '\0'));
        const quint32 pages = (120U << 20) / 4096U;
        for (int i = 0; i < 4; ++i)
            big[28 + i] = static_cast<char>((pages >> (8 * (3 - i))) & 0xffU);
        for (int i = 0; i < 6; ++i) {
            const QString license = QStringLiteral("012%1").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(writeZip(QDir(claimed).filePath(license + QStringLiteral(".ZIP")),
                             {{license + QStringLiteral(".mdb"), big}}));
        }
    }
    const auto [claimedExit, claimedMiB] = runCollectMeasured(args + QStringList {claimed}, outFile);
    QCOMPARE(claimedExit, 1);
    QVERIFY2(claimedMiB > 0 && claimedMiB < 400, qPrintable(QString::number(claimedMiB)));
    out = QString::fromUtf8(readAll(outFile));
    QCOMPARE(QJsonDocument::fromJson(out.toUtf8()).object().value(QStringLiteral("refused")).toInt(), 6);
    QVERIFY2(out.contains(QStringLiteral("손상")), qPrintable(out));
}

void TestCollect::largeEmptyAndLongNamedPackages()
{
    const QString folder = m_dir->filePath(QStringLiteral("in"));
    goodPackage(QStringLiteral("00801"), 60000);
    goodPackage(QStringLiteral("00802"), 0);
    QVERIFY(writeAll(QDir(folder).filePath(QStringLiteral("00803.ZIP")), QByteArray()));
    // A file name as long as the file system allows, in a folder of its own.
    const QString longName = QDir(folder).filePath(QString(250, QLatin1Char('x')) + QStringLiteral(".ZIP"));
    QVERIFY(QFile::copy(QDir(folder).filePath(QStringLiteral("00802.ZIP")), longName));
    const QString hostile = hostilePackage(Hostile::LongMemberName);
    // (Making it left a sound package of that license in the folder; the hostile one takes its place.)
    QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("01234.ZIP"))));
    QVERIFY(QFile::rename(hostile, QDir(folder).filePath(QStringLiteral("01234.ZIP"))));

    QString out;
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("l"), QStringLiteral("--json"), folder},
                        &out),
             1);
    const QJsonObject summary = QJsonDocument::fromJson(out.toUtf8()).object();
    QCOMPARE(summary.value(QStringLiteral("received")).toInt(), 5);
    QCOMPARE(summary.value(QStringLiteral("stored")).toInt(), 2);
    QCOMPARE(summary.value(QStringLiteral("refused")).toInt(), 3);
    QCOMPARE(scalar(QStringLiteral("SELECT entry_count FROM package WHERE license = '00801'")), qint64 {60000});
    QCOMPARE(scalar(QStringLiteral("SELECT entry_count FROM package WHERE license = '00802'")), qint64 {0});
    QVERIFY(consistent());
}

void TestCollect::groupHoldsNewResentUnchangedAndRefused()
{
    const QString folder = m_dir->filePath(QStringLiteral("in"));
    goodPackage(QStringLiteral("01101"), 3);
    goodPackage(QStringLiteral("01102"), 4);
    IngestOptions o;
    o.conninfo = m_db;
    o.campaign = QStringLiteral("묶음");
    auto first = ingest(collectArchives({folder}, nullptr), o);
    QVERIFY(first.ok());
    QCOMPARE(first->stored, 2);

    // One run of a new package, a resend, the same file again and a spoiled file: one group.
    const QString resent = goodPackage(QStringLiteral("01101"), 6, 1);
    goodPackage(QStringLiteral("01103"), 2);
    QVERIFY(writeAll(QDir(folder).filePath(QStringLiteral("01104.ZIP")), QByteArray("not an archive")));
    auto second = ingest(collectArchives({folder}, nullptr), o);
    QVERIFY(second.ok());
    QCOMPARE(second->received, 4);
    QCOMPARE(second->stored, 1);
    QCOMPARE(second->replaced, 1);
    QCOMPARE(second->unchanged, 1);
    QCOMPARE(second->refused, 1);
    QCOMPARE(second->notStored, 0);
    QCOMPARE(second->packages.at(3).outcome, PackageOutcome::Refused);
    QVERIFY(second->packages.at(3).file.endsWith(QStringLiteral("01104.ZIP")));

    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {3});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package WHERE license = '01104'")), qint64 {0});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM entry e JOIN package p ON p.id = e.package_id WHERE "
                                   "p.license = '01101'")),
             qint64 {6});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM entry")), qint64 {6 + 4 + 2});
    const Result<Submission> r = readSubmission(resent);
    QVERIFY(r.ok());
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package WHERE license = '01101' AND sha256 = '\\x%1'::bytea")
                        .arg(QString::fromLatin1(r->sha256.toHex()))),
             qint64 {1});
    // The new package and the replacement were written by one transaction.
    QCOMPARE(scalar(QStringLiteral("SELECT count(DISTINCT xmin::text) FROM package WHERE license IN ('01101', "
                                   "'01103')")),
             qint64 {1});
    QVERIFY(consistent());
}

void TestCollect::groupFailingAtServerStoresNothing()
{
    QStringList files;
    for (const char *l : {"01201", "01202", "01203", "01204"})
        files.append(goodPackage(QString::fromLatin1(l), 5));
    // The server refuses the entries of one package of the group.
    auto c = PgConnection::open(m_db);
    QVERIFY(c.ok());
    PgConnection &db = *c.value();
    QVERIFY(db.execute("CREATE FUNCTION refuse_01203() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF (SELECT "
                       "license FROM package WHERE id = NEW.package_id) = '01203' THEN RAISE EXCEPTION 'refused "
                       "here'; END IF; RETURN NEW; END $$")
                .ok());
    QVERIFY(
        db.execute("CREATE TRIGGER refuse BEFORE INSERT ON entry FOR EACH ROW EXECUTE FUNCTION refuse_01203()").ok());

    std::vector<Submission> read;
    for (const QString &f : files) {
        auto s = readSubmission(f);
        QVERIFY(s.ok());
        read.push_back(std::move(s.value()));
    }
    std::vector<const Submission *> group;
    for (const Submission &s : read)
        group.push_back(&s);
    auto campaign = campaignId(db, QStringLiteral("실패"), true);
    QVERIFY(campaign.ok());
    auto stored = storeSubmissions(db, campaign.value(), group);
    QVERIFY(!stored.ok());
    QVERIFY(stored.failure().text().contains(QStringLiteral("refused here")));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {0});
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM entry")), qint64 {0});
    QVERIFY(!db.broken());

    // An ingest stores the others each alone and says which one it could not store.
    IngestOptions o;
    o.conninfo = m_db;
    o.campaign = QStringLiteral("실패");
    auto run = ingest(files, o);
    QVERIFY(run.ok());
    QCOMPARE(run->stored, 3);
    QCOMPARE(run->notStored, 1);
    QCOMPARE(run->packages.at(2).outcome, PackageOutcome::NotStored);
    QVERIFY(run->packages.at(2).reason.contains(QStringLiteral("refused here")));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package WHERE license = '01203'")), qint64 {0});
    QVERIFY(consistent());

    // Once the server takes it, the same run again stores it and leaves the others as they are.
    QVERIFY(db.execute("DROP TRIGGER refuse ON entry").ok());
    auto again = ingest(files, o);
    QVERIFY(again.ok());
    QCOMPARE(again->stored, 1);
    QCOMPARE(again->unchanged, 3);
    QVERIFY(again->clean());
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM entry")), qint64 {20});
    QVERIFY(consistent());
}

void TestCollect::groupCutOffMidIngestIsReportedWhole()
{
    const QString folder = m_dir->filePath(QStringLiteral("in"));
    for (const char *l : {"01301", "01302", "01303"})
        goodPackage(QString::fromLatin1(l), 8);
    const QStringList args = {QStringLiteral("ingest"), QStringLiteral("--db"),   m_db,  QStringLiteral("--campaign"),
                              QStringLiteral("끊김"),   QStringLiteral("--json"), folder};
    // The group's entries wait for the test's lock; then the server ends the collector's session.
    const std::unique_ptr<PgConnection> holder = holdEntryTable();
    QVERIFY(holder);
    QProcess *run = startCollect(args);
    QVERIFY(run->waitForStarted());
    QVERIFY(collectorWaitsForLock());
    QCOMPARE(scalar(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                   "application_name = 'stockreturn-collect' AND wait_event_type = 'Lock'")),
             qint64 {1});
    QVERIFY(holder->execute("ROLLBACK").ok());
    QVERIFY(run->waitForFinished(120000));
    QCOMPARE(run->exitCode(), 1);
    const QJsonObject summary = QJsonDocument::fromJson(run->readAllStandardOutput()).object();
    QCOMPARE(summary.value(QStringLiteral("stored")).toInt(), 0);
    QCOMPARE(summary.value(QStringLiteral("not_stored")).toInt(), 3);
    const QJsonArray notStored = summary.value(QStringLiteral("not_stored_packages")).toArray();
    QCOMPARE(notStored.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(notStored.at(i)
                    .toObject()
                    .value(QStringLiteral("file"))
                    .toString()
                    .endsWith(QStringLiteral("0130%1.ZIP").arg(i + 1)));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM package")), qint64 {0});

    QString out;
    QCOMPARE(runCollect(args, &out), 0);
    QCOMPARE(QJsonDocument::fromJson(out.toUtf8()).object().value(QStringLiteral("stored")).toInt(), 3);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM entry")), qint64 {24});
    QVERIFY(consistent());
}

namespace {

class RowList : public ReportSink
{
public:
    void add(const ReportRow &row) override { rows.append(row); }
    Status finish() override { return {}; }
    QList<ReportRow> rows;
    QList<ReportRow> of(ReportRowKind kind) const
    {
        QList<ReportRow> r;
        for (const ReportRow &row : rows) {
            if (row.kind == kind)
                r.append(row);
        }
        return r;
    }
};

} // namespace

void TestCollect::csvCellCannotRunAsFormula_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\")"
                             << "\"'=HYPERLINK(\"\"http://x\"\")\"";
    QTest::newRow("plus") << "+1+2"
                          << "'+1+2";
    QTest::newRow("minus") << "-3"
                           << "'-3";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "\t=1"
                         << "'\t=1";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("plain") << "타이레놀정"
                           << "타이레놀정";
    QTest::newRow("equals inside") << "a=b"
                                   << "a=b";
}

void TestCollect::csvCellCannotRunAsFormula()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QCOMPARE(csvCell(text), cell);
    // The report's lines take the same cell from the engine's UTF-8.
    QCOMPARE(QString::fromUtf8(csvCell(text.toUtf8())), cell);
}

void TestCollect::reportsAddUpPerManufacturerAndPharmacy()
{
    goodPackage(QStringLiteral("00901"), 30); // 강남구 (서울)
    goodPackage(QStringLiteral("00902"), 12); // 수원시 (경기)
    goodPackage(QStringLiteral("00904"), 7); // 서초구 (서울)
    goodPackage(QStringLiteral("00905"), 0); // 강남구: a pharmacy with nothing to return
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("정산"), m_dir->filePath(QStringLiteral("in"))}),
             0);
    auto c = PgConnection::open(m_db);
    QVERIFY(c.ok());
    CollectReportOptions o;
    o.campaign = QStringLiteral("정산");

    RowList byCompany;
    QVERIFY(buildCollectReport(*c.value(), o, byCompany).ok());
    const QList<ReportRow> totals = byCompany.of(ReportRowKind::Total);
    QCOMPARE(totals.size(), 1);
    QCOMPARE(totals[0].cells.value(2).toLongLong(), qint64 {49}); // items
    QCOMPARE(totals[0].cells.value(8).toLongLong(), scalar(QStringLiteral("SELECT sum(amount) FROM entry")));
    // Every line of the settlement appears once under its manufacturer, and each manufacturer's
    // total matches its lines.
    QList<ReportRow> lines;
    for (const ReportRow &r : byCompany.rows) {
        if (r.kind == ReportRowKind::Line && r.cells.size() == 13)
            lines.append(r);
    }
    QCOMPARE(lines.size(), 49);
    qint64 amount = 0;
    for (const ReportRow &r : lines)
        amount += r.cells.value(11).toLongLong();
    QCOMPARE(amount, totals[0].cells.value(8).toLongLong());
    QCOMPARE(byCompany.of(ReportRowKind::Heading).size(), 2 + PackageMaker::companies().size());

    // The lines read on a second connection while the totals are read on the first: the same
    // report, row for row, text for text.
    auto second = PgConnection::open(m_db);
    QVERIFY(second.ok());
    RowList twoConnections;
    QVERIFY(buildCollectReport(*c.value(), o, twoConnections, second.value().get()).ok());
    QCOMPARE(twoConnections.rows.size(), byCompany.rows.size());
    for (qsizetype i = 0; i < byCompany.rows.size(); ++i) {
        QCOMPARE(int(twoConnections.rows[i].kind), int(byCompany.rows[i].kind));
        QStringList a, b;
        for (const QVariant &v : twoConnections.rows[i].cells)
            a << v.toString();
        for (const QVariant &v : byCompany.rows[i].cells)
            b << v.toString();
        QCOMPARE(a, b);
    }

    // A sub-chapter alone.
    o.subChapter = QStringLiteral("강남구");
    RowList gangnam;
    QVERIFY(buildCollectReport(*c.value(), o, gangnam).ok());
    QCOMPARE(gangnam.of(ReportRowKind::Total).value(0).cells.value(2).toLongLong(), qint64 {30});
    // A chapter alone: 서울 holds 강남구 and 서초구.
    o.subChapter.clear();
    o.chapter = QStringLiteral("서울");
    RowList seoul;
    QVERIFY(buildCollectReport(*c.value(), o, seoul).ok());
    QCOMPARE(seoul.of(ReportRowKind::Total).value(0).cells.value(2).toLongLong(), qint64 {37});
    o.chapter.clear();

    // A receipt per pharmacy, the empty one too, each with its confirmation line and totals.
    o.subChapter.clear();
    o.by = ReportBy::Pharmacy;
    RowList receipts;
    QVERIFY(buildCollectReport(*c.value(), o, receipts).ok());
    QCOMPARE(receipts.of(ReportRowKind::Confirmation).size(), 4);
    // In the order of chapter, sub-chapter and license: 경기 수원시 00902, 서울 강남구 00901 and 00905,
    // 서울 서초구 00904.
    QCOMPARE(receipts.of(ReportRowKind::Total).value(0).cells.value(1).toString(), QStringLiteral("12품목"));
    QCOMPARE(receipts.of(ReportRowKind::Total).value(1).cells.value(1).toString(), QStringLiteral("30품목"));
    QCOMPARE(receipts.of(ReportRowKind::Total).value(2).cells.value(8).toLongLong(), qint64 {0});
    QVERIFY(
        receipts.of(ReportRowKind::Confirmation).value(1).cells.value(0).toString().contains(QStringLiteral("30품목")));

    // A campaign that does not exist is said so.
    o.campaign = QStringLiteral("없는 행사");
    RowList none;
    const Status missing = buildCollectReport(*c.value(), o, none);
    QVERIFY(!missing.ok());
    QVERIFY(missing.message().contains(QStringLiteral("없는 행사")));
}

void TestCollect::reportFilesInEachFormat_data()
{
    QTest::addColumn<QString>("by");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("magic");
    for (const char *by : {"manufacturer", "pharmacy", "drug"}) {
        QTest::addRow("%s csv", by) << by << "csv" << QByteArray("\xEF\xBB\xBF");
        QTest::addRow("%s xlsx", by) << by << "xlsx" << QByteArray("PK");
        QTest::addRow("%s pdf", by) << by << "pdf" << QByteArray("%PDF");
    }
}

void TestCollect::reportFilesInEachFormat()
{
    QFETCH(QString, by);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, magic);
    // A drug name that a spreadsheet would run as a formula.
    goodPackage(QStringLiteral("01234"), 3);
    const QString copy = m_dir->filePath(QStringLiteral("01234.mdb"));
    QVERIFY(QFile::copy(m_maker->lastDatabase(), copy));
    {
        Database db;
        QVERIFY(db.open(copy));
        QVERIFY(db.execute(QStringLiteral("UPDATE St_Drug SET EtcName = '=1+2', SplName = '@제약'")));
    }
    QVERIFY(zipFile(copy, m_dir->filePath(QStringLiteral("in/01234.ZIP"))).ok());
    goodPackage(QStringLiteral("01235"), 4);
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("f"), m_dir->filePath(QStringLiteral("in"))}),
             0);
    const QString out = m_dir->filePath(QStringLiteral("report.") + suffix);
    QString err;
    QCOMPARE(runCollect({QStringLiteral("report"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("f"), QStringLiteral("--by"), by, QStringLiteral("--out"), out},
                        nullptr, &err),
             0);
    const QByteArray bytes = readAll(out);
    QVERIFY(bytes.startsWith(magic));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral(".part")));
    if (suffix == QStringLiteral("csv")) {
        const QString text = QString::fromUtf8(bytes);
        QVERIFY(text.contains(QStringLiteral("'@제약")));
        QVERIFY(!text.contains(QStringLiteral(",@제약")));
        QVERIFY(!text.contains(QStringLiteral(",=1+2")));
    }
    // A wrong format or --by is a wrong argument.
    QCOMPARE(runCollect({QStringLiteral("report"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("f"), QStringLiteral("--by"), by, QStringLiteral("--out"),
                         m_dir->filePath(QStringLiteral("report.txt"))}),
             2);
}

namespace {

// The text of each page of a PDF file, by pdftotext (poppler-utils); empty when it cannot be read.
QStringList pdfPages(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(60000) || info.exitCode() != 0)
        return {};
    int pages = 0;
    for (const QString &line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Pages:")))
            pages = line.mid(6).trimmed().toInt();
    }
    QStringList out;
    for (int page = 1; page <= pages; ++page) {
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                    QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!text.waitForFinished(60000) || text.exitCode() != 0)
            return {};
        // Qt maps the space of the embedded Nanum Gothic to U+0001 in the file's text layer.
        out.append(QString::fromUtf8(text.readAllStandardOutput()).replace(QChar(1), QLatin1Char(' ')));
    }
    return out;
}

} // namespace

void TestCollect::receiptsPdfHasAPagePerReceipt()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    // In the receipts' order (chapter, sub-chapter, license): 경기 수원시 00902 with more lines
    // than a page holds, then 서울 강남구 00901 and 00905 (nothing to return), 서울 서초구 00904.
    goodPackage(QStringLiteral("00901"), 3);
    goodPackage(QStringLiteral("00902"), 120);
    goodPackage(QStringLiteral("00904"), 2);
    goodPackage(QStringLiteral("00905"), 0);
    QCOMPARE(runCollect({QStringLiteral("ingest"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("p"), m_dir->filePath(QStringLiteral("in"))}),
             0);
    const QString out = m_dir->filePath(QStringLiteral("접수증.pdf"));
    QCOMPARE(runCollect({QStringLiteral("report"), QStringLiteral("--db"), m_db, QStringLiteral("--campaign"),
                         QStringLiteral("p"), QStringLiteral("--by"), QStringLiteral("pharmacy"),
                         QStringLiteral("--out"), out}),
             0);
    const QStringList pages = pdfPages(out);
    QVERIFY2(pages.size() >= 5, qPrintable(QString::number(pages.size())));
    // Each receipt begins a page of its own, under the title, and ends with its confirmation;
    // a page holds at most one receipt's heading and one confirmation.
    const QStringList licenses
        = {QStringLiteral("00902"), QStringLiteral("00901"), QStringLiteral("00905"), QStringLiteral("00904")};
    QStringList begun;
    int confirmations = 0;
    for (int i = 0; i < pages.size(); ++i) {
        const QString &page = pages.at(i);
        const int headings = static_cast<int>(page.count(QStringLiteral("(면허번호 ")));
        const int confirmed = static_cast<int>(page.count(QStringLiteral("접수하였음을 확인합니다")));
        QVERIFY2(headings <= 1 && confirmed <= 1, qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("반품 의약품 접수증")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("- %1 -").arg(i + 1)), qPrintable(page));
        if (headings == 1) {
            QCOMPARE(confirmations, static_cast<int>(begun.size())); // the one before was closed
            const QString license = licenses.value(static_cast<int>(begun.size()));
            QVERIFY2(page.contains(QStringLiteral("(면허번호 %1)").arg(license)), qPrintable(page));
            begun.append(license);
        } else {
            QVERIFY2(!begun.isEmpty() && confirmations < begun.size(), qPrintable(page)); // a receipt goes on
        }
        confirmations += confirmed;
    }
    QCOMPARE(begun, licenses);
    QCOMPARE(confirmations, 4);
    // The long receipt takes the first pages; each short one a page.
    QCOMPARE(pages.size() - 3,
             static_cast<int>(pages.indexOf(pages.filter(QStringLiteral("(면허번호 00901)")).value(0))));
    QVERIFY(pages.last().contains(QStringLiteral("(면허번호 00904)")));
    QVERIFY(pages.at(1).contains(QStringLiteral("약품명"))); // the captions again on a continued page
}

QTEST_GUILESS_MAIN(TestCollect)
#include "tst_collect.moc"
