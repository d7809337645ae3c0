/*
 * Runs the built program as a child process and judges it by its exit status, its two output
 * streams and the files it leaves in a data folder. Most tests go through one helper that fixes
 * the locale and the window system, waits for the end and returns status and text together; the
 * termination test drives its own process because it has to act while the program runs. Restore
 * and busy-folder cases first bring a folder into a known state, note what it holds, run the
 * program and compare. The statuses told apart are 0 for success, 1 for a refused restore, 2 for
 * unreadable arguments and 3 for a folder in use.
 */
#include "core/storage/backup.h"
#include "platform/instancelock.h"
#include "support/backupfolder.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void helpAndVersionFollowTheLocale_data();
    void helpAndVersionFollowTheLocale();
    void wrongArgumentsAreTold();
    void restoreFromTheCommandLine_data();
    void restoreFromTheCommandLine();
    void terminationSignalEndsCleanly();
    void busyFolderEndsWithItsOwnStatus();
    void manualPageListsEveryOption();
};

namespace {

struct Run {
    // Stays -1 when the program could not be started or had to be killed; -2 stands for a crash.
    // Neither equals a status the tests expect, so both show up as failures.
    int status = -1;
    QString out;
    QString err;
};

// Runs the program with `lang` as the only locale setting and, unless `window`, without any window
// system: an application object that sought one would end the program.
Run runProgram(const QStringList &args, const QString &lang = QStringLiteral("ko_KR.UTF-8"), bool window = false)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL, the LC_ categories and LANGUAGE outrank LANG, so one left over from the tester's
    // session would decide the language instead of `lang`. The display variables go so that "xcb"
    // finds no server to connect to.
    for (const char *name :
         {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_CTYPE", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    env.insert("LANG", lang);
    env.insert("QT_QPA_PLATFORM", window ? "offscreen" : "xcb");
    p.setProcessEnvironment(env);
    p.start(testpaths::app(), args);
    Run r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        // The second wait collects the killed child before `p` is destroyed; the result returned
        // then still has status -1 and empty texts.
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    // A file that is missing or cannot be opened reads as empty, so the result alone does not tell
    // it from an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestCommandLine::helpAndVersionFollowTheLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("help, Korean") << "ko_KR.UTF-8" << "--help" << "사용법: stockreturn [옵션]";
    QTest::newRow("help, English") << "en_US.UTF-8" << "--help" << "Usage: stockreturn [options]";
    QTest::newRow("help, C") << "C" << "-h" << "Usage: stockreturn [options]";
    QTest::newRow("version, Korean") << "ko_KR.UTF-8" << "--version" << "stockreturn 7.29 (재고의약품 반품 관리)\n";
    QTest::newRow("version, English") << "en_US.UTF-8" << "-v" << "stockreturn 7.29 (stock medicine returns)\n";
    QTest::newRow("version, C") << "C" << "--version" << "stockreturn 7.29 (stock medicine returns)\n";
    // clang-format on
}

void TestCommandLine::helpAndVersionFollowTheLocale()
{
    QFETCH(QString, lang);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    const Run r = runProgram({option}, lang);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QString());
    // Version output is compared whole, down to the newline. "-h" and "--help" match neither
    // ending and go on to the looser checks below, which look at the first line and at some of the
    // contents.
    if (option.endsWith("v") || option.endsWith("version")) {
        QCOMPARE(r.out, expected);
        return;
    }
    QVERIFY2(r.out.startsWith(expected), qPrintable(r.out));
    for (const char *name : {"--data-dir", "--restore", "--version", "--help"})
        QVERIFY2(r.out.contains(QLatin1String(name)), name);
    // Tests both directions at once: the Korean help must contain the word and the other languages
    // must not, which would catch a half-translated text.
    QCOMPARE(r.out.contains("백업"), lang.startsWith("ko"));
    // A script learns the exit statuses, a busy data folder's among them.
    QVERIFY2(r.out.contains(lang.startsWith("ko") ? "3  자료 폴더를 다른 프로그램이 쓰는 중"
                                                  : "3  the data folder is in use by another program"),
             qPrintable(r.out));
    QVERIFY(r.out.contains("--import-drug-master"));
}

void TestCommandLine::wrongArgumentsAreTold()
{
    Run r = runProgram({"--no-such-option"});
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains("명령줄을 알아볼 수 없습니다") && r.err.contains("stockreturn --help"), qPrintable(r.err));
    // An option that lacks its value counts as an unreadable command line, just like an unknown
    // option or a stray argument.
    r = runProgram({"--restore"}, "C");
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.startsWith("Cannot read the command line"), qPrintable(r.err));
    r = runProgram({"extra"});
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains("알 수 없는 인수입니다: extra"), qPrintable(r.err));
}

void TestCommandLine::restoreFromTheCommandLine_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("a sound backup") << "sound";
    QTest::newRow("a sound backup named without its folder") << "bare name";
    QTest::newRow("a damaged backup") << "damaged";
    QTest::newRow("a program runs on the folder") << "running";
    QTest::newRow("the working file was lost") << "lost";
    QTest::newRow("the backup file is missing") << "missing";
}

void TestCommandLine::restoreFromTheCommandLine()
{
    QFETCH(QString, situation);
    BackupFolder f;
    QVERIFY(f.ok());
    // One entry goes in before the backup and one after it, so the backup holds 1 entry and the
    // working file 2. The counts checked later tell from this which file ended up where.
    QVERIFY(f.addEntry("백업 전"));
    const QString backup = f.backUp();
    QVERIFY(!backup.isEmpty());
    QVERIFY(f.addEntry("백업 후"));
    const QString working = f.workingFile();
    const QDir dir(f.path());
    if (situation == "damaged") {
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.resize(file.size() / 3);
    }
    // Declared outside the condition so that the lock, once taken, is held until the method
    // returns and thus during the whole run of the child process.
    FileInstanceLock program;
    if (situation == "running")
        QCOMPARE(program.acquire(f.path()), InstanceLock::Outcome::Acquired);
    if (situation == "lost")
        QVERIFY(QFile::remove(working));
    if (situation == "missing")
        QVERIFY(QFile::remove(backup));
    // Read after the situation is set up, so that the comparison at the end covers what the
    // program did and not what the test did.
    const QByteArray before = bytesOf(working);

    const Run r = runProgram(
        {"--restore", situation == "bare name" ? QFileInfo(backup).fileName() : backup, "--data-dir", f.path()}, "C");
    // The pattern needs four hyphens after which more text may follow. A daily copy such as
    // st_drug-2024-01-05.mdb has three and is not counted; what matches here is the copy of the
    // working file that a restore replaced.
    const QStringList kept = QDir(dir.filePath("backup")).entryList({"st_drug-*-*-*-*.mdb"}, QDir::Files);
    if (situation == "sound" || situation == "bare name") {
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("복원했습니다."), qPrintable(r.out));
        // The working file now has the backup's single entry, while the one copy kept aside has
        // the 2 entries from just before the restore.
        QCOMPARE(countEntries(working), 1);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(countEntries(dir.filePath("backup/" + kept.first())), 2);
        return;
    }
    if (situation == "lost") {
        // The backup becomes the working file; there was nothing to keep.
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("복원했습니다."), qPrintable(r.out));
        QCOMPARE(checkDatabaseFile(working), QString());
        QCOMPARE(countEntries(working), 1);
        QVERIFY(kept.isEmpty());
        return;
    }
    // Only "running", "damaged" and "missing" get this far. All three are refusals: nothing on
    // standard output, the reason at the start of standard error, the working file unchanged byte
    // for byte and no copy kept.
    QCOMPARE(r.status, situation == "running" ? 3 : 1);
    QCOMPARE(r.out, QString());
    const char *reason = situation == "running" ? "프로그램이 이 자료 폴더로 실행 중이므로 복원하지 않았습니다."
        : situation == "missing" ? "백업 파일 '"
                                 : "백업 파일이 손상되었거나 재고의약품 자료가 아니므로 복원하지 않았습니다.";
    QVERIFY2(r.err.startsWith(QString::fromUtf8(reason)), qPrintable(r.err));
    // The path follows the opening quote in this message, so its two ends are checked apart. A
    // missing file must not be reported as a damaged one.
    if (situation == "missing") {
        QVERIFY2(r.err.contains("찾을 수 없으므로 복원하지 않았습니다."), qPrintable(r.err));
        QVERIFY2(!r.err.contains("손상"), qPrintable(r.err));
    }
    QCOMPARE(bytesOf(working), before);
    QVERIFY(kept.isEmpty());
}

void TestCommandLine::terminationSignalEndsCleanly()
{
    // An empty folder, as on a first start: the database and the day's copy are made, and a
    // request to end (SIGTERM) ends the program with status 0.
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(testpaths::app(), {"--data-dir", dir.path()});
    QVERIFY(p.waitForStarted());
    const QDir backups(dir.filePath("backup"));
    // The day's copy is the sign that the start has got far enough. Polling for it avoids a fixed
    // delay; as long as the backup folder does not exist, the list is simply empty.
    QTRY_VERIFY_WITH_TIMEOUT(!backups.entryList({"st_drug-*.mdb"}, QDir::Files).isEmpty(), 20000);
    p.terminate();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(checkDatabaseFile(dir.filePath("st_drug.mdb")), QString());
    // Listed without a name filter, so a leftover temporary file beside the copy would raise the
    // count above 1.
    const QStringList made = backups.entryList(QDir::Files);
    QCOMPARE(made.size(), 1);
    QVERIFY2(QRegularExpression("^st_drug-\\d{4}-\\d{2}-\\d{2}\\.mdb$").match(made.first()).hasMatch(),
             qPrintable(made.first()));
    QCOMPARE(checkDatabaseFile(backups.filePath(made.first())), QString());
}

void TestCommandLine::busyFolderEndsWithItsOwnStatus()
{
    // Another program holds the folder: the start ends with status 3, which a script tells from a
    // normal end, and touches nothing.
    QTemporaryDir dir;
    FileInstanceLock program;
    QCOMPARE(program.acquire(dir.path()), InstanceLock::Outcome::Acquired);
    // Listed after the lock is taken, so whatever the lock itself puts into the folder is part of
    // both lists. Hidden entries are included; names are compared, not contents.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The offscreen platform lets the program create its application object, so the end comes from
    // the busy folder and not from a missing display.
    const Run r = runProgram({"--data-dir", dir.path()}, QStringLiteral("ko_KR.UTF-8"), true);
    QCOMPARE(r.status, 3);
    QVERIFY2(!r.err.isEmpty(), "the refusal is told on standard error");
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

void TestCommandLine::manualPageListsEveryOption()
{
    QFile page(testpaths::source(QStringLiteral("packaging/stockreturn.1")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // The page is roff source, where a literal hyphen is written "\-"; the doubled backslashes
    // here are C++ escapes for that single one.
    for (const char *option :
         {"\\-\\-help", "\\-\\-version", "\\-\\-data\\-dir", "\\-\\-restore", "\\-\\-import\\-drug\\-master"})
        QVERIFY2(text.contains(QLatin1String(option)), option);
    QVERIFY(text.contains(".SH EXIT STATUS"));
    // The dot does not match a newline by default, so the explanation must stand on the line
    // directly after ".B 3".
    QVERIFY(text.contains(QRegularExpression("\\.B 3\\n.*in use by another program")));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
