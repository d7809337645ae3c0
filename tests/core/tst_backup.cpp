#include "core/storage/backup.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "support/backupfolder.h"
#include "support/entrybuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void copyIsCompleteWhileFileIsInUse_data();
    void copyIsCompleteWhileFileIsInUse();
    void atMostOneCopyADay();
    void rotationKeepsTheNewest14();
    void failedCopyRemovesNothing();
    void copyOnAFullDiskLeavesNothing_data();
    void copyOnAFullDiskLeavesNothing();
    void listShowsDatesAndEntryCounts();
    void restoreReplacesTheEntriesAndKeepsTheCurrentFile();
    void restoreRefusesADamagedBackup_data();
    void restoreRefusesADamagedBackup();
    void restoreMendsADamagedWorkingFile();
    void restoreWritesAMissingWorkingFile();
    void leftoversOfAKilledCopyAreRemoved();
    void pacedCopyLetsAWriterInBetweenSteps();
    void cancelledCopyLeavesNothing();
};

namespace {

// The starting time of the tests, 2026-03-02 at 08:30. The expected file names are built on it:
// one hour later, a copy kept before a restore carries 093000 in its name.
const QDateTime kMonday = BackupFolder::monday();

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// with known bytes fails for a missing file too.
QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops the old content first. The "cut short" row depends on this, since a shorter array
// has to give a shorter file.
void writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Everything a database holds, table by table, as text: two files with the same content give the
// same text.
QString content(const QString &file)
{
    Database db;
    // Failures are returned as text rather than reported here, so the comparison in the calling
    // test fails and prints the reason beside the expected content.
    if (!db.open(file))
        return QStringLiteral("(cannot open)");
    QStringList out;
    for (const char *table : {"St_Drug", "B_Drug", "PharmInfo", "rgCode", "SplData"}) {
        QSqlQuery q(db.handle());
        // The fixed order by rowid makes the text depend on the rows alone, not on the order in
        // which a query happens to return them.
        if (!q.exec(QStringLiteral("select * from %1 order by rowid").arg(QLatin1String(table))))
            return q.lastError().text();
        out << QLatin1String(table);
        while (q.next()) {
            QStringList row;
            // Values are compared in their text form, in which a null and an empty string look
            // alike.
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c).toString();
            out << row.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

void TestBackup::copyIsCompleteWhileFileIsInUse_data()
{
    QTest::addColumn<bool>("writerHoldsTransaction");
    QTest::newRow("the program has the file open") << false;
    QTest::newRow("another connection holds a write transaction") << true;
}

void TestBackup::copyIsCompleteWhileFileIsInUse()
{
    QFETCH(bool, writerHoldsTransaction);
    BackupFolder f(3);
    QVERIFY(f.ok());
    const QString working = f.workingFile();
    // Read before any other connection starts writing, so this is the committed state that the
    // copy must match in both rows of the test.
    const QString committed = content(working);

    // The program's connection, with the drug master list only partly read, as a grid leaves it.
    Database program;
    QVERIFY(program.open(working));
    // Stays alive during the copy. With more records than one page holds, its query is left
    // unfinished, and the backup has to cope with a reader that has not let go.
    auto master = Recordset::openTable(program, "b_drug");
    QVERIFY(master->isValid());
    QVERIFY(master->recordCount() > PagedQueryModel::kFirstPage); // rows beyond the page read
    // Declared outside the if so that the transaction stays open through the copy and can be
    // committed at the end.
    Database writer;
    if (writerHoldsTransaction) {
        QVERIFY(writer.open(working));
        QVERIFY(writer.transaction());
        // One added entry and the removal of every second B_Drug row, both uncommitted. If either
        // leaked into the copy, content(made) would differ from committed.
        QVERIFY(EntryBuilder().drug("쓰는 중").insertInto(writer));
        QVERIFY(writer.execute("delete from B_Drug where rowid % 2 = 0"));
    }

    const Result<Backups::Daily> daily = f.backups().makeDailyBackup();
    // An empty message means success. Comparing it, rather than testing ok(), makes a failure
    // print its text.
    QCOMPARE(daily.message(), QString());
    QCOMPARE(daily->outcome, Backups::Outcome::Made);
    const QString made = daily->path;
    QCOMPARE(made, QDir(f.path()).filePath("backup/st_drug-2026-03-02.mdb"));
    QCOMPARE(checkDatabaseFile(made), QString());
    QCOMPARE(content(made), committed);
    QCOMPARE(countEntries(made), 3);
    QCOMPARE(f.backupNames(), QStringList({"st_drug-2026-03-02.mdb"}));

    if (writerHoldsTransaction) {
        master.reset(); // its unfinished read would keep the writer from committing
        QVERIFY(writer.commit());
        // The commit brings the working file from 3 entries to 4, while the finished copy stays at
        // 3: it is a snapshot, not tied to the file it came from.
        QCOMPARE(countEntries(working), 4);
        QCOMPARE(countEntries(made), 3);
    }
}

void TestBackup::atMostOneCopyADay()
{
    BackupFolder f(1);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    QVERIFY(!f.backUp().isEmpty());
    const QString first = QDir(f.path()).filePath("backup/st_drug-2026-03-02.mdb");
    // Kept as bytes, because an entry count alone would not show that the file had been written
    // again with the same content.
    const QByteArray firstBytes = bytesOf(first);

    // Started again later that day, after another entry: the morning's copy stays as it was.
    QVERIFY(f.addEntry("오후"));
    // 18:30 on the same date.
    f.clock().set(kMonday.addSecs(10 * 3600));
    const Result<Backups::Daily> again = backups.makeDailyBackup();
    // A second start on one day is not an error: the message is empty, the outcome says why
    // nothing was made, and the path is empty because there is no new file.
    QCOMPARE(again.message(), QString());
    QCOMPARE(again->outcome, Backups::Outcome::AlreadyMadeToday);
    QCOMPARE(again->path, QString());
    QCOMPARE(bytesOf(first), firstBytes);
    QCOMPARE(f.backupNames().size(), 1);

    // Just after midnight a new day begins.
    f.clock().set(QDateTime(kMonday.date().addDays(1), QTime(0, 0, 5)));
    // Only fifteen and a half hours after the first copy, yet a new one is due: the calendar date
    // decides, not a span of 24 hours. It holds 2 entries, the original one and the one added in
    // the afternoon.
    QVERIFY(!f.backUp().isEmpty());
    QCOMPARE(f.backupNames(), QStringList({"st_drug-2026-03-02.mdb", "st_drug-2026-03-03.mdb"}));
    QCOMPARE(countEntries(QDir(f.path()).filePath("backup/st_drug-2026-03-03.mdb")), 2);
}

void TestBackup::rotationKeepsTheNewest14()
{
    BackupFolder f(0);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    // A copy kept before a restore is not one of the daily copies and stays.
    QVERIFY(QDir().mkpath(backups.folder()));
    // Its name carries a time after the date, which sets it apart from the daily copies. It is
    // older than all of them, so a rotation that counted it would remove it first.
    QCOMPARE(copyDatabaseFile(backups.workingFile(), backups.folder() + "/st_drug-2026-02-01-101500.mdb"), QString());

    // Twenty working days, one start a day, some days skipped.
    QDate day = kMonday.date();
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        f.clock().set(QDateTime(day, QTime(9, 0)));
        QVERIFY(!f.backUp().isEmpty());
        expected << QStringLiteral("st_drug-%1.mdb").arg(day.toString("yyyy-MM-dd"));
        // Every third step skips a day: 2, 3, 4, 6, 7, 8, 10 March and so on, up to 27 March for
        // the twentieth copy. Rotation must therefore count files, not days of age.
        day = day.addDays(i % 3 == 2 ? 2 : 1);
    }
    // With 14 kept, the first 6 of the 20 names drop out and the list begins at 2026-03-10.
    expected = expected.mid(expected.size() - Backups::kKept);
    // Put in front because the names are compared in sorted order and February comes before March.
    expected.prepend("st_drug-2026-02-01-101500.mdb");
    QCOMPARE(f.backupNames(), expected);
}

void TestBackup::failedCopyRemovesNothing()
{
    BackupFolder f(2);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    // Fills the folder exactly to the limit, so one more successful copy would push out the
    // oldest. Only then does an unchanged list show that rotation waits for a good copy.
    for (int i = 0; i < Backups::kKept; ++i) {
        f.clock().set(kMonday.addDays(i));
        QVERIFY(!f.backUp().isEmpty());
    }
    const QStringList before = f.backupNames();

    // The working file is damaged: its copy fails the check, and no older copy goes.
    QByteArray bytes = bytesOf(backups.workingFile());
    // The first 8192 bytes stay intact, including the SQLite header, so the file still looks like
    // a database. A stride of 97 is shorter than the smallest SQLite page, 512 bytes, so every
    // page after that is hit.
    for (qsizetype i = 8192; i < bytes.size(); i += 97)
        bytes[i] = char(0x5a);
    writeBytes(backups.workingFile(), bytes);
    f.clock().set(kMonday.addDays(Backups::kKept));
    const Result<Backups::Daily> failed = backups.makeDailyBackup();
    QVERIFY(!failed.ok());
    QVERIFY2(failed.message().startsWith("자료를 백업하지 못했습니다."), qPrintable(failed.message()));
    QVERIFY(!failed.detail().isEmpty());
    QCOMPARE(f.backupNames(), before);
}

namespace {

// While it lives, SQLite's writes into a "backup" folder find a disk with `bytes` left: beyond
// them a write fails with ENOSPC, as on a full disk. It takes the place of the engine's own write
// call (sqlite3_vfs xSetSystemCall), so that the engine meets the failure where a full disk
// would meet it.
class DiskRoom
{
public:
    explicit DiskRoom(qint64 bytes)
    {
        s_left = bytes;
        m_vfs = sqlite3_vfs_find(nullptr);
        s_pwrite = reinterpret_cast<PWrite>(m_vfs->xGetSystemCall(m_vfs, "pwrite64"));
        m_ok = s_pwrite != nullptr
            && m_vfs->xSetSystemCall(m_vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&limitedWrite))
                == SQLITE_OK;
    }
    ~DiskRoom() { m_vfs->xSetSystemCall(m_vfs, "pwrite64", nullptr); }
    DiskRoom(const DiskRoom &) = delete;
    DiskRoom &operator=(const DiskRoom &) = delete;
    bool ok() const { return m_ok; }

private:
    using PWrite = ssize_t (*)(int, const void *, size_t, off_t);
    static ssize_t limitedWrite(int fd, const void *data, size_t size, off_t offset)
    {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[4096] = {};
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n > 0 && std::strstr(target, "/backup/") != nullptr) {
            if (s_left < qint64(size)) {
                errno = ENOSPC;
                return -1;
            }
            s_left -= qint64(size);
        }
        return s_pwrite(fd, data, size, offset);
    }
    static inline qint64 s_left = 0;
    static inline PWrite s_pwrite = nullptr;
    sqlite3_vfs *m_vfs = nullptr;
    bool m_ok = false;
};

} // namespace

void TestBackup::copyOnAFullDiskLeavesNothing_data()
{
    // The room left on the disk, as a share of the working file's size: the copy fails in its
    // first pages, once it has spilled pages and its journal to the disk, or near its end.
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("pagesPerStep");
    QTest::newRow("a little room") << 1 << -1;
    QTest::newRow("half, in one step") << 50 << -1;
    QTest::newRow("half, paced as the daily copy") << 50 << 256;
    QTest::newRow("almost enough") << 90 << 256;
}

void TestBackup::copyOnAFullDiskLeavesNothing()
{
    QFETCH(int, percent);
    QFETCH(int, pagesPerStep);
    // A working file larger than the copy's page cache, so that the copy writes pages before
    // its end.
    BackupFolder f(30000);
    QVERIFY(f.ok());
    QVERIFY(!f.backUp().isEmpty());
    const QStringList before = f.backupNames();
    QVERIFY(f.addEntries("화요일", 10));
    f.clock().set(kMonday.addDays(1));
    const qint64 size = QFileInfo(f.workingFile()).size();
    QVERIFY(size > 3 * 1024 * 1024);
    CopyPacing pacing;
    pacing.pagesPerStep = pagesPerStep;
    Result<Backups::Daily> failed = Backups::Daily {};
    {
        const DiskRoom full(size * percent / 100);
        QVERIFY(full.ok());
        failed = f.backups().makeDailyBackup(pacing);
    }
    QVERIFY(!failed.ok());
    QVERIFY2(failed.message().startsWith("자료를 백업하지 못했습니다."), qPrintable(failed.message()));
    QVERIFY2(failed.detail().contains("full"), qPrintable(failed.detail()));
    // Neither the partial copy nor its journal stays; the earlier copy is kept.
    QCOMPARE(f.backupNames(), before);
    // With room again, the copy of the day is made.
    QVERIFY(!f.backUp(pacing).isEmpty());
    QCOMPARE(f.backupNames().size(), 2);
}

void TestBackup::listShowsDatesAndEntryCounts()
{
    BackupFolder f(2);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    QVERIFY(!f.backUp().isEmpty());
    QVERIFY(f.addEntry("화요일"));
    f.clock().set(kMonday.addDays(1));
    QVERIFY(!f.backUp().isEmpty());
    // Files that are not copies of this kind are passed over; an unreadable copy is listed
    // without a count.
    writeBytes(backups.folder() + "/notes.txt", "x");
    // The name has the right form, but 30 February is not a date, so the file is not listed.
    writeBytes(backups.folder() + "/st_drug-2026-02-30.mdb", "x");
    writeBytes(backups.folder() + "/st_drug-2026-02-27.mdb", QByteArray(4096, 'j'));

    const QList<BackupFile> list = backups.list();
    // Newest first: 3 March with 3 entries, 2 March with 2, then the unreadable file of 27
    // February, whose count of -1 tells it from a readable copy with no entries.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].taken.date(), QDate(2026, 3, 3));
    QCOMPARE(list[0].entryCount, 3);
    QCOMPARE(list[1].taken.date(), QDate(2026, 3, 2));
    QCOMPARE(list[1].entryCount, 2);
    QVERIFY(!list[1].beforeRestore);
    QCOMPARE(list[2].taken.date(), QDate(2026, 2, 27));
    QCOMPARE(list[2].entryCount, -1);
}

void TestBackup::restoreReplacesTheEntriesAndKeepsTheCurrentFile()
{
    BackupFolder f(2);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    const QString daily = f.backUp();
    QVERIFY(!daily.isEmpty());
    const QString backedUp = content(daily);

    // The program keeps its connection open, idle, over the restore.
    Database program;
    QVERIFY(program.open(backups.workingFile()));
    QVERIFY(EntryBuilder().drug("나중 입력").insertInto(program));
    QVERIFY(program.execute("delete from B_Drug"));
    // The state just before the restore, with 3 entries and an empty B_Drug. It differs from the
    // backup in both tables, so the kept copy and the restored file cannot be confused.
    const QString current = content(backups.workingFile());

    f.clock().set(kMonday.addSecs(3600));
    const Result<QString> restored = backups.restore(daily);
    QCOMPARE(restored.message(), QString());
    const QString kept = restored.value();
    QCOMPARE(kept, backups.folder() + "/st_drug-2026-03-02-093000.mdb");
    QCOMPARE(content(kept), current);
    QCOMPARE(content(backups.workingFile()), backedUp);
    QCOMPARE(checkDatabaseFile(backups.workingFile()), QString());
    // Asked through the connection opened before the restore. It has to see the restored rows
    // without being reopened: 2 entries instead of 3, and B_Drug filled again.
    QCOMPARE(program.singleRow("select count(*) from St_Drug")->value(0).toInt(), 2);
    QVERIFY(program.singleRow("select count(*) from B_Drug")->value(0).toInt() > 0);

    const QList<BackupFile> list = backups.list();
    QCOMPARE(list.size(), 2);
    // Both copies are from the same date; the one kept at 09:30 comes ahead of the daily one.
    QVERIFY(list[0].beforeRestore);
    QCOMPARE(list[0].entryCount, 3);
}

void TestBackup::restoreRefusesADamagedBackup_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << "junk";
    QTest::newRow("cut short") << "truncated";
    QTest::newRow("pages overwritten") << "pages";
    QTest::newRow("another program's database") << "foreign";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("made by a newer program") << "newer";
}

void TestBackup::restoreRefusesADamagedBackup()
{
    QFETCH(QString, damage);
    BackupFolder f(4);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    const QString daily = f.backUp();
    QVERIFY(!daily.isEmpty());
    QByteArray bytes = bytesOf(daily);
    if (damage == "junk") {
        bytes = QByteArray(bytes.size(), 'j');
    } else if (damage == "truncated") {
        bytes.truncate(bytes.size() / 2);
    } else if (damage == "pages") {
        // Starts after the first 4096 bytes, so the header survives and the damage has to be found
        // in the pages behind it.
        for (qsizetype i = 4096; i < bytes.size(); i += 61)
            bytes[i] = char(0xa5);
    } else if (damage == "newer") {
        Database newer;
        QVERIFY(newer.open(daily));
        // The file stays a sound database; only its schema version is one above what this program
        // knows. The bytes are read again afterwards, because the final comparison needs the
        // changed file.
        QVERIFY(newer.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1)));
        newer.close();
        bytes = bytesOf(daily);
    } else if (damage == "foreign") {
        // Builds a sound SQLite database whose only table is notes, so the refusal has to come
        // from what the file holds, not from broken pages.
        QFile::remove(daily);
        Database other;
        QFile(daily).open(QIODevice::WriteOnly);
        QVERIFY(other.open(daily));
        QVERIFY(other.execute("create table notes (body text)"));
        other.close();
        bytes = bytesOf(daily);
    }
    if (damage == "missing")
        QFile::remove(daily);
    else
        writeBytes(daily, bytes);
    const QByteArray working = bytesOf(backups.workingFile());
    const QStringList names = f.backupNames();

    const QString error = backups.restore(daily).message();
    QVERIFY2(error.contains("복원하지 않았습니다.") || (damage == "missing" && error.contains("찾을 수 없습니다")),
             qPrintable(error));
    // A missing file is told as missing, not as a damaged one.
    QCOMPARE(error.contains("손상"), damage != "missing");
    if (damage == "newer")
        QVERIFY2(error.contains(newerSchemaText(kSchemaVersion + 1)), qPrintable(error));
    // A refusal must come before anything is written: the working file keeps its bytes, no copy of
    // it is put aside, and the refused backup itself is not touched.
    QCOMPARE(bytesOf(backups.workingFile()), working);
    QCOMPARE(f.backupNames(), names);
    if (damage != "missing")
        QCOMPARE(bytesOf(daily), bytes);
}

void TestBackup::restoreMendsADamagedWorkingFile()
{
    BackupFolder f(5);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    const QString daily = f.backUp();
    QVERIFY(!daily.isEmpty());
    const QByteArray damaged(8192, 'x');
    writeBytes(backups.workingFile(), damaged);

    const Result<QString> restored = backups.restore(daily);
    QCOMPARE(restored.message(), QString());
    const QString kept = restored.value();
    QCOMPARE(countEntries(backups.workingFile()), 5);
    QCOMPARE(checkDatabaseFile(backups.workingFile()), QString());
    // The damaged file is kept as it was, for whoever wants to look into it.
    QCOMPARE(bytesOf(kept), damaged);
}

void TestBackup::restoreWritesAMissingWorkingFile()
{
    // The working file was lost: the backup becomes the working file, and nothing is kept of the
    // file that is not there.
    BackupFolder f(3);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    const QString daily = f.backUp();
    QVERIFY(!daily.isEmpty());
    QVERIFY(QFile::remove(backups.workingFile()));

    const Result<QString> restored = backups.restore(daily);
    QCOMPARE(restored.message(), QString());
    // An empty path on success tells the caller that no earlier file was put aside.
    QCOMPARE(restored.value(), QString());
    QVERIFY(QFileInfo(backups.workingFile()).isFile());
    QCOMPARE(checkDatabaseFile(backups.workingFile()), QString());
    QCOMPARE(countEntries(backups.workingFile()), 3);
    QCOMPARE(content(backups.workingFile()), content(daily));
    QCOMPARE(f.backupNames(), QStringList({"st_drug-2026-03-02.mdb"}));
}

void TestBackup::leftoversOfAKilledCopyAreRemoved()
{
    // A copy killed half-way leaves its partial file and the partial file's journal; the next
    // backup or restore removes them, and only them.
    BackupFolder f(2);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    QVERIFY(QDir().mkpath(backups.folder()));
    const QStringList leftovers = {"st_drug-2026-03-01-101500.mdb.part", "st_drug-2026-03-01-101500.mdb.part-journal",
                                   "st_drug-2026-03-01.mdb.part", "st_drug-2026-03-01.mdb.part-journal"};
    for (const QString &name : leftovers)
        writeBytes(backups.folder() + "/" + name, QByteArray(4096, 'p'));
    // Near misses, one for each part of the pattern: another prefix, another ending, and no date
    // in the name. A looser match would delete files that are not leftovers.
    const QStringList others = {"notes.mdb.part", "st_drug-2026-03-01.mdb.partial", "st_drug-old.mdb.part"};
    for (const QString &name : others)
        writeBytes(backups.folder() + "/" + name, "x");

    QVERIFY(!f.backUp().isEmpty());
    QStringList expected = others;
    expected << "st_drug-2026-03-02.mdb";
    // Sorted because the lists are compared in order; st_drug-2026-03-02.mdb belongs before
    // st_drug-old.mdb.part, not at the end.
    expected.sort();
    QCOMPARE(f.backupNames(), expected);

    // The backup above has removed them, so they are written again to test the restore on its own.
    for (const QString &name : leftovers)
        writeBytes(backups.folder() + "/" + name, QByteArray(4096, 'p'));
    f.clock().set(kMonday.addSecs(3600));
    const Result<QString> restored = backups.restore(backups.folder() + "/st_drug-2026-03-02.mdb");
    QCOMPARE(restored.message(), QString());
    expected << "st_drug-2026-03-02-093000.mdb";
    // The new name goes ahead of the daily one, as '-' sorts before '.'.
    expected.sort();
    QCOMPARE(f.backupNames(), expected);
}

QTEST_GUILESS_MAIN(TestBackup)
void TestBackup::pacedCopyLetsAWriterInBetweenSteps()
{
    // The copy of the day, made while the program is in use, lets go of the file between its
    // steps: a save then commits at once, without waiting for the lock, and the copy starts over
    // and holds that save.
    BackupFolder f(300);
    QVERIFY(f.ok());
    Backups &backups = f.backups();

    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(backups.workingFile()).constData(), &writer), SQLITE_OK);
    sqlite3_busy_timeout(writer, 0); // a lock held by the copy would fail the write at once
    int steps = 0;
    // Starts at a value other than SQLITE_OK, so the test also fails if the copy never reaches a
    // second pause.
    int writeResult = -1;
    CopyPacing pacing;
    // One page per step gives the most pauses; the 300 entries make the file large enough for more
    // than two.
    pacing.pagesPerStep = 1;
    pacing.betweenSteps = [&] {
        // Writes at the second pause, when part of the file is already copied. SQLite restarts a
        // backup whose source was changed by another connection, so the result holds all 301
        // entries rather than a mix of old and new pages.
        if (++steps == 2)
            writeResult
                = sqlite3_exec(writer, "INSERT INTO St_Drug (EtcName, TimeDate, indate) VALUES ('사이에', '', '')",
                               nullptr, nullptr, nullptr);
    };
    const QString made = f.backUp(pacing);
    // Closed before the checks, because a failing check leaves the test at once and would keep the
    // connection open.
    sqlite3_close(writer);
    QVERIFY(!made.isEmpty());
    QCOMPARE(writeResult, SQLITE_OK);
    QVERIFY(steps > 2);
    QCOMPARE(checkDatabaseFile(made), QString());
    QCOMPARE(countEntries(made), 301);
}

void TestBackup::cancelledCopyLeavesNothing()
{
    // The program ends while the copy of the day is under way: nothing of it stays, and the
    // next start makes the copy.
    BackupFolder f(100);
    QVERIFY(f.ok());
    Backups &backups = f.backups();
    std::atomic<bool> cancel {false};
    CopyPacing pacing;
    pacing.pagesPerStep = 1;
    pacing.cancel = &cancel;
    // Raises the flag at the first pause, with the copy begun but not finished.
    pacing.betweenSteps = [&] { cancel = true; };
    const Result<Backups::Daily> cancelled = backups.makeDailyBackup(pacing);
    // Cancelling is an outcome, not an error, so the message is empty, as is the path.
    QCOMPARE(cancelled.message(), QString());
    QCOMPARE(cancelled->outcome, Backups::Outcome::Cancelled);
    QCOMPARE(cancelled->path, QString());
    // The list would also show a partial file, so this covers the unfinished copy as well as a
    // finished one.
    QCOMPARE(f.backupNames(), QStringList());

    // Same day, same clock: a cancelled run does not count as the copy of the day.
    QVERIFY(!f.backUp().isEmpty());
    QCOMPARE(f.backupNames(), QStringList({"st_drug-2026-03-02.mdb"}));
}

#include "tst_backup.moc"
