#include "core/storage/backup.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "support/entrybuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void copyIsCompleteWhileFileIsInUse_data();
    void copyIsCompleteWhileFileIsInUse();
    void atMostOneCopyADay();
    void rotationKeepsTheNewest14();
    void failedCopyRemovesNothing();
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

const QDateTime kMonday(QDate(2026, 3, 2), QTime(8, 30));

QByteArray Bytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A data folder with the working database holding `entries` entries named "약 1", "약 2", ...
QString MakeFolder(QTemporaryDir &dir, int entries)
{
    if (!PrepareDataFolder(dir.path()).ok())
        return QString();
    Database db;
    if (!db.open(dir.filePath("st_drug.mdb")))
        return QString();
    for (int i = 1; i <= entries; ++i) {
        if (!EntryBuilder().drug(QStringLiteral("약 %1").arg(i)).amounts(i * 100).insertInto(db))
            return QString();
    }
    return dir.path();
}

// Everything a database holds, table by table, as text: two files with the same content give the
// same text.
QString Content(const QString &file)
{
    Database db;
    if (!db.open(file))
        return QStringLiteral("(cannot open)");
    QStringList out;
    for (const char *table : {"St_Drug", "B_Drug", "PharmInfo", "rgCode", "SplData"}) {
        QSqlQuery q(db.handle());
        if (!q.exec(QStringLiteral("select * from %1 order by rowid").arg(QLatin1String(table))))
            return q.lastError().text();
        out << QLatin1String(table);
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c).toString();
            out << row.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

QStringList BackupNames(const QString &folder)
{
    return QDir(QDir(folder).filePath("backup")).entryList(QDir::Files, QDir::Name);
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
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 3);
    QVERIFY(!folder.isEmpty());
    const QString working = dir.filePath("st_drug.mdb");
    const QString committed = Content(working);

    // The program's connection, with the drug master list only partly read, as a grid leaves it.
    Database program;
    QVERIFY(program.open(working));
    auto master = Recordset::openTable(program, "b_drug");
    QVERIFY(master->isValid());
    QVERIFY(master->recordCount() > PagedQueryModel::kFirstPage); // rows beyond the page read
    Database writer;
    if (writerHoldsTransaction) {
        QVERIFY(writer.open(working));
        QVERIFY(writer.transaction());
        QVERIFY(EntryBuilder().drug("쓰는 중").insertInto(writer));
        QVERIFY(writer.execute("delete from B_Drug where rowid % 2 = 0"));
    }

    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    QString error, made;
    QCOMPARE(backups.makeDailyBackup(&error, &made), Backups::Outcome::Made);
    QCOMPARE(error, QString());
    QCOMPARE(made, QDir(folder).filePath("backup/st_drug-2026-03-02.mdb"));
    QCOMPARE(CheckDatabaseFile(made), QString());
    QCOMPARE(Content(made), committed);
    QCOMPARE(CountEntries(made), 3);
    QCOMPARE(BackupNames(folder), QStringList({"st_drug-2026-03-02.mdb"}));

    if (writerHoldsTransaction) {
        master.reset(); // its unfinished read would keep the writer from committing
        QVERIFY(writer.commit());
        QCOMPARE(CountEntries(working), 4);
        QCOMPARE(CountEntries(made), 3);
    }
}

void TestBackup::atMostOneCopyADay()
{
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 1);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    QCOMPARE(backups.makeDailyBackup(), Backups::Outcome::Made);
    const QString first = QDir(folder).filePath("backup/st_drug-2026-03-02.mdb");
    const QByteArray firstBytes = Bytes(first);

    // Started again later that day, after another entry: the morning's copy stays as it was.
    {
        Database db;
        QVERIFY(db.open(dir.filePath("st_drug.mdb")));
        QVERIFY(EntryBuilder().drug("오후").insertInto(db));
    }
    clock.set(kMonday.addSecs(10 * 3600));
    QCOMPARE(backups.makeDailyBackup(), Backups::Outcome::AlreadyMadeToday);
    QCOMPARE(Bytes(first), firstBytes);
    QCOMPARE(BackupNames(folder).size(), 1);

    // Just after midnight a new day begins.
    clock.set(QDateTime(kMonday.date().addDays(1), QTime(0, 0, 5)));
    QCOMPARE(backups.makeDailyBackup(), Backups::Outcome::Made);
    QCOMPARE(BackupNames(folder), QStringList({"st_drug-2026-03-02.mdb", "st_drug-2026-03-03.mdb"}));
    QCOMPARE(CountEntries(QDir(folder).filePath("backup/st_drug-2026-03-03.mdb")), 2);
}

void TestBackup::rotationKeepsTheNewest14()
{
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 0);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    // A copy kept before a restore is not one of the daily copies and stays.
    QVERIFY(QDir().mkpath(backups.folder()));
    QCOMPARE(CopyDatabaseFile(backups.workingFile(), backups.folder() + "/st_drug-2026-02-01-101500.mdb"), QString());

    // Twenty working days, one start a day, some days skipped.
    QDate day = kMonday.date();
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        clock.set(QDateTime(day, QTime(9, 0)));
        QCOMPARE(backups.makeDailyBackup(), Backups::Outcome::Made);
        expected << QStringLiteral("st_drug-%1.mdb").arg(day.toString("yyyy-MM-dd"));
        day = day.addDays(i % 3 == 2 ? 2 : 1);
    }
    expected = expected.mid(expected.size() - Backups::kKept);
    expected.prepend("st_drug-2026-02-01-101500.mdb");
    QCOMPARE(BackupNames(folder), expected);
}

void TestBackup::failedCopyRemovesNothing()
{
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 2);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    for (int i = 0; i < Backups::kKept; ++i) {
        clock.set(kMonday.addDays(i));
        QCOMPARE(backups.makeDailyBackup(), Backups::Outcome::Made);
    }
    const QStringList before = BackupNames(folder);

    // The working file is damaged: its copy fails the check, and no older copy goes.
    QByteArray bytes = Bytes(backups.workingFile());
    for (qsizetype i = 8192; i < bytes.size(); i += 97)
        bytes[i] = char(0x5a);
    WriteBytes(backups.workingFile(), bytes);
    clock.set(kMonday.addDays(Backups::kKept));
    QString error;
    QCOMPARE(backups.makeDailyBackup(&error), Backups::Outcome::Failed);
    QVERIFY2(error.startsWith("자료를 백업하지 못했습니다."), qPrintable(error));
    QCOMPARE(BackupNames(folder), before);
}

void TestBackup::listShowsDatesAndEntryCounts()
{
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 2);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    QCOMPARE(backups.makeDailyBackup(), Backups::Outcome::Made);
    {
        Database db;
        QVERIFY(db.open(backups.workingFile()));
        QVERIFY(EntryBuilder().drug("화요일").insertInto(db));
    }
    clock.set(kMonday.addDays(1));
    QCOMPARE(backups.makeDailyBackup(), Backups::Outcome::Made);
    // Files that are not copies of this kind are passed over; an unreadable copy is listed
    // without a count.
    WriteBytes(backups.folder() + "/notes.txt", "x");
    WriteBytes(backups.folder() + "/st_drug-2026-02-30.mdb", "x");
    WriteBytes(backups.folder() + "/st_drug-2026-02-27.mdb", QByteArray(4096, 'j'));

    const QList<BackupFile> list = backups.list();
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
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 2);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    QString daily;
    QCOMPARE(backups.makeDailyBackup(nullptr, &daily), Backups::Outcome::Made);
    const QString backedUp = Content(daily);

    // The program keeps its connection open, idle, over the restore.
    Database program;
    QVERIFY(program.open(backups.workingFile()));
    QVERIFY(EntryBuilder().drug("나중 입력").insertInto(program));
    QVERIFY(program.execute("delete from B_Drug"));
    const QString current = Content(backups.workingFile());

    clock.set(kMonday.addSecs(3600));
    const Result<QString> restored = backups.restore(daily);
    QCOMPARE(restored.message(), QString());
    const QString kept = restored.value();
    QCOMPARE(kept, backups.folder() + "/st_drug-2026-03-02-093000.mdb");
    QCOMPARE(Content(kept), current);
    QCOMPARE(Content(backups.workingFile()), backedUp);
    QCOMPARE(CheckDatabaseFile(backups.workingFile()), QString());
    QCOMPARE(program.singleRow("select count(*) from St_Drug")->value(0).toInt(), 2);
    QVERIFY(program.singleRow("select count(*) from B_Drug")->value(0).toInt() > 0);

    const QList<BackupFile> list = backups.list();
    QCOMPARE(list.size(), 2);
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
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 4);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    QString daily;
    QCOMPARE(backups.makeDailyBackup(nullptr, &daily), Backups::Outcome::Made);
    QByteArray bytes = Bytes(daily);
    if (damage == "junk") {
        bytes = QByteArray(bytes.size(), 'j');
    } else if (damage == "truncated") {
        bytes.truncate(bytes.size() / 2);
    } else if (damage == "pages") {
        for (qsizetype i = 4096; i < bytes.size(); i += 61)
            bytes[i] = char(0xa5);
    } else if (damage == "newer") {
        Database newer;
        QVERIFY(newer.open(daily));
        QVERIFY(newer.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1)));
        newer.close();
        bytes = Bytes(daily);
    } else if (damage == "foreign") {
        QFile::remove(daily);
        Database other;
        QFile(daily).open(QIODevice::WriteOnly);
        QVERIFY(other.open(daily));
        QVERIFY(other.execute("create table notes (body text)"));
        other.close();
        bytes = Bytes(daily);
    }
    if (damage == "missing")
        QFile::remove(daily);
    else
        WriteBytes(daily, bytes);
    const QByteArray working = Bytes(backups.workingFile());
    const QStringList names = BackupNames(folder);

    const QString error = backups.restore(daily).message();
    QVERIFY2(error.contains("복원하지 않았습니다.") || (damage == "missing" && error.contains("찾을 수 없습니다")),
             qPrintable(error));
    // A missing file is told as missing, not as a damaged one.
    QCOMPARE(error.contains("손상"), damage != "missing");
    if (damage == "newer")
        QVERIFY2(error.contains(NewerSchemaText(kSchemaVersion + 1)), qPrintable(error));
    QCOMPARE(Bytes(backups.workingFile()), working);
    QCOMPARE(BackupNames(folder), names);
    if (damage != "missing")
        QCOMPARE(Bytes(daily), bytes);
}

void TestBackup::restoreMendsADamagedWorkingFile()
{
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 5);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    QString daily;
    QCOMPARE(backups.makeDailyBackup(nullptr, &daily), Backups::Outcome::Made);
    const QByteArray damaged(8192, 'x');
    WriteBytes(backups.workingFile(), damaged);

    const Result<QString> restored = backups.restore(daily);
    QCOMPARE(restored.message(), QString());
    const QString kept = restored.value();
    QCOMPARE(CountEntries(backups.workingFile()), 5);
    QCOMPARE(CheckDatabaseFile(backups.workingFile()), QString());
    // The damaged file is kept as it was, for whoever wants to look into it.
    QCOMPARE(Bytes(kept), damaged);
}

void TestBackup::restoreWritesAMissingWorkingFile()
{
    // The working file was lost: the backup becomes the working file, and nothing is kept of the
    // file that is not there.
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 3);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    QString daily;
    QCOMPARE(backups.makeDailyBackup(nullptr, &daily), Backups::Outcome::Made);
    QVERIFY(QFile::remove(backups.workingFile()));

    const Result<QString> restored = backups.restore(daily);
    QCOMPARE(restored.message(), QString());
    QCOMPARE(restored.value(), QString());
    QVERIFY(QFileInfo(backups.workingFile()).isFile());
    QCOMPARE(CheckDatabaseFile(backups.workingFile()), QString());
    QCOMPARE(CountEntries(backups.workingFile()), 3);
    QCOMPARE(Content(backups.workingFile()), Content(daily));
    QCOMPARE(BackupNames(folder), QStringList({"st_drug-2026-03-02.mdb"}));
}

void TestBackup::leftoversOfAKilledCopyAreRemoved()
{
    // A copy killed half-way leaves its partial file and the partial file's journal; the next
    // backup or restore removes them, and only them.
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 2);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    QVERIFY(QDir().mkpath(backups.folder()));
    const QStringList leftovers = {"st_drug-2026-03-01-101500.mdb.part", "st_drug-2026-03-01-101500.mdb.part-journal",
                                   "st_drug-2026-03-01.mdb.part", "st_drug-2026-03-01.mdb.part-journal"};
    for (const QString &name : leftovers)
        WriteBytes(backups.folder() + "/" + name, QByteArray(4096, 'p'));
    const QStringList others = {"notes.mdb.part", "st_drug-2026-03-01.mdb.partial", "st_drug-old.mdb.part"};
    for (const QString &name : others)
        WriteBytes(backups.folder() + "/" + name, "x");

    QCOMPARE(backups.makeDailyBackup(), Backups::Outcome::Made);
    QStringList expected = others;
    expected << "st_drug-2026-03-02.mdb";
    expected.sort();
    QCOMPARE(BackupNames(folder), expected);

    for (const QString &name : leftovers)
        WriteBytes(backups.folder() + "/" + name, QByteArray(4096, 'p'));
    clock.set(kMonday.addSecs(3600));
    const Result<QString> restored = backups.restore(backups.folder() + "/st_drug-2026-03-02.mdb");
    QCOMPARE(restored.message(), QString());
    expected << "st_drug-2026-03-02-093000.mdb";
    expected.sort();
    QCOMPARE(BackupNames(folder), expected);
}

QTEST_GUILESS_MAIN(TestBackup)
void TestBackup::pacedCopyLetsAWriterInBetweenSteps()
{
    // The copy of the day, made while the program is in use, lets go of the file between its
    // steps: a save then commits at once, without waiting for the lock, and the copy starts over
    // and holds that save.
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 300);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);

    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(backups.workingFile()).constData(), &writer), SQLITE_OK);
    sqlite3_busy_timeout(writer, 0); // a lock held by the copy would fail the write at once
    int steps = 0;
    int writeResult = -1;
    CopyPacing pacing;
    pacing.pagesPerStep = 1;
    pacing.betweenSteps = [&] {
        if (++steps == 2)
            writeResult
                = sqlite3_exec(writer, "INSERT INTO St_Drug (EtcName, TimeDate, indate) VALUES ('사이에', '', '')",
                               nullptr, nullptr, nullptr);
    };
    QString error, made;
    QCOMPARE(backups.makeDailyBackup(&error, &made, pacing), Backups::Outcome::Made);
    sqlite3_close(writer);
    QCOMPARE(error, QString());
    QCOMPARE(writeResult, SQLITE_OK);
    QVERIFY(steps > 2);
    QCOMPARE(CheckDatabaseFile(made), QString());
    QCOMPARE(CountEntries(made), 301);
}

void TestBackup::cancelledCopyLeavesNothing()
{
    // The program ends while the copy of the day is under way: nothing of it stays, and the
    // next start makes the copy.
    QTemporaryDir dir;
    const QString folder = MakeFolder(dir, 100);
    QVERIFY(!folder.isEmpty());
    FixedClock clock(kMonday);
    Backups backups(folder, clock);
    std::atomic<bool> cancel {false};
    CopyPacing pacing;
    pacing.pagesPerStep = 1;
    pacing.cancel = &cancel;
    pacing.betweenSteps = [&] { cancel = true; };
    QString error;
    QCOMPARE(backups.makeDailyBackup(&error, nullptr, pacing), Backups::Outcome::Cancelled);
    QCOMPARE(error, QString());
    QCOMPARE(BackupNames(folder), QStringList());

    QCOMPARE(backups.makeDailyBackup(), Backups::Outcome::Made);
    QCOMPARE(BackupNames(folder), QStringList({"st_drug-2026-03-02.mdb"}));
}

#include "tst_backup.moc"
