#include "../support/controls.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "gui/appcontext.h"
#include "gui/main/mainwindow.h"
#include "gui/startup.h"
#include "platform/instancelock.h"
#include "support/guitest.h"
#include "support/testpaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QProcessEnvironment offscreen()
{
    // The rest of the environment is kept, since the child may need its paths; only the display
    // platform is replaced, so no screen is required.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

void startProgram(QProcess &p, const QString &folder)
{
    // A process takes its environment at the moment it starts, so this has to come before start().
    p.setProcessEnvironment(offscreen());
    p.start(testpaths::app(), {"--data-dir", folder});
}

// Whether the process `pid` holds the system's lock on `file` (from the kernel's list of locks).
bool holdsLock(qint64 pid, const QString &file)
{
    struct stat st {
    };
    // The lock list names files by inode, not by path, so the file must exist to be looked up. A
    // lock file not made yet counts as not held, which lets callers poll.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    // Read in one go below: files under /proc report a size of zero, so a loop on atEnd() could
    // stop before the first line.
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // The colon keeps inode 12 from matching a line that ends in 112: ":12" fits "08:01:12" but
    // not "08:01:112".
    const QString inode = QStringLiteral(":%1").arg(static_cast<qulonglong>(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // Empty parts are skipped because the kernel pads its columns with several spaces. A
        // process still waiting for a lock has "->" in the second place, so it fails the FLOCK
        // test and is not taken for the holder.
        const QStringList f = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // id: FLOCK ADVISORY WRITE pid major:minor:inode start end
        if (f.size() >= 6 && f.at(1) == QLatin1String("FLOCK") && f.at(4).toLongLong() == pid
            && f.at(5).endsWith(inode))
            return true;
    }
    return false;
}

// Whether `text` begins a line of the program's standard error (Qt's own warnings may come first).
bool startsALine(const QString &err, const QString &text)
{
    return err.startsWith(text) || err.contains(QLatin1Char('\n') + text);
}

// Every file of a folder with its bytes, to tell that nothing was touched.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // A map is sorted by name, so two snapshots compare equal whatever order the folder is listed
    // in.
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile f(fi.filePath());
        // A subfolder cannot be opened as a file and gives no bytes, but its time and size still
        // count. Its contents are not walked.
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // A file holding "abc", changed at millisecond 1000, becomes "1000 3 abc". With the time
        // included, even rewriting the same bytes shows as a difference.
        files.insert(fi.fileName(),
                     QByteArray::number(fi.lastModified().toMSecsSinceEpoch()) + ' ' + QByteArray::number(fi.size())
                         + ' ' + bytes);
    }
    return files;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void firstRunOpensOnPharmacyTab();
    void laterRunOpensOnEntryTab();
    void reactivationReloadsNothing();
    void exitButtonClosesWindow();
    void startupFailures_data();
    void startupFailures();
    void secondStartOnAFolderIsRefused();
    void readOnlyFolderIsToldOnce();
    void titlesAreTheCaptionsAlone();
    void startProblemGoesThroughMessages();
};

void TestStartup::firstRunOpensOnPharmacyTab()
{
    MainWindowFixture f(false);
    MainWindow *w = f.window();
    QCOMPARE(w->windowTitle(), QStringLiteral("재고의약품 현황 작성용 프로그램(7.29)"));
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
    QCOMPARE(control<QTabWidget>(w, "tabs")->tabText(0), QStringLiteral("약국정보"));
    QCOMPARE(control<QTabWidget>(w, "tabs")->tabText(1), QStringLiteral("재고의약품 입력"));
    QCOMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    QCOMPARE(control<QPushButton>(w, "quitButton")->text(), QStringLiteral("종  료"));
    QVERIFY(w->activated());
    // Compared as pointers: the window works on the context's own record sets, so a change made
    // through either is seen by both.
    QCOMPARE(w->entryRecords(), f.context().entries.get());
    QCOMPARE(w->drugRecords(), f.context().drugMaster.get());
}

void TestStartup::laterRunOpensOnEntryTab()
{
    MainWindowFixture f(true);
    QCOMPARE(control<QTabWidget>(f.window(), "tabs")->currentIndex(), 1);
    QCOMPARE(focusName(), QStringLiteral("drugSearchBox"));
}

void TestStartup::reactivationReloadsNothing()
{
    MainWindowFixture f(true);
    MainWindow *w = f.window();
    // The window opens with the focus in drugSearchBox. Moving it elsewhere first is what makes a
    // jump back to the opening state noticeable after reactivation.
    control<QLineEdit>(w, "entrySearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("entrySearchBox"));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    other.close();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(focusName(), QStringLiteral("entrySearchBox"));
}

void TestStartup::exitButtonClosesWindow()
{
    MainWindowFixture f(true);
    QTest::mouseClick(control<QPushButton>(f.window(), "quitButton"), Qt::LeftButton);
    QTRY_VERIFY(!f.window()->isVisible());
}

// The column holds either a keyword, "junk" or "folder", or an SQL statement that is run as it
// stands on a good database.
void TestStartup::startupFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("not a database") << "junk";
    QTest::newRow("missing b_drug") << "drop table b_drug";
    QTest::newRow("missing PharmInfo") << "drop table PharmInfo";
    QTest::newRow("missing index drugcode") << "drop index drugcode";
    QTest::newRow("a folder in its place") << "folder";
    // Counted from the constant, so the row still means "one newer" when the schema version is
    // raised.
    QTest::newRow("made by a newer program") << QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1);
}

void TestStartup::startupFailures()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString file = dir.filePath("st_drug.mdb");
    if (fault == "folder") {
        QVERIFY(QDir().mkpath(file));
    } else if (fault == "junk") {
        // The file object closes at the end of this branch, so its bytes are on disk before they
        // are read back and the program starts.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'j'));
    } else {
        // A complete folder is made first, so the statement is the one thing wrong with it.
        // Comparing the message with an empty text prints the reason if the preparation fails.
        QCOMPARE(prepareDataFolder(dir.path()).message(), QString());
        Database db;
        QVERIFY(db.open(file));
        QVERIFY2(db.execute(fault), qPrintable(db.lastError()));
    }
    // Read after the fault is in place, so the comparison at the end shows what the program did
    // and not what the test did.
    QByteArray bytes;
    if (fault != "folder") {
        QFile before(file);
        QVERIFY(before.open(QIODevice::ReadOnly));
        bytes = before.readAll();
    }

    QProcess p;
    startProgram(p, dir.path());
    // The program must end by itself: one that stopped to wait for an answer would use up the 20
    // seconds and fail here.
    QVERIFY(p.waitForFinished(20000));
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (fault.startsWith("PRAGMA")) {
        // The program's own account, in brackets after what failed; the file stays as it was.
        QVERIFY2(startsALine(err, "데이터베이스를 열 수 없습니다.\n(" + newerSchemaText(kSchemaVersion + 1) + ")"),
                 qPrintable(err));
    } else {
        // A Korean sentence of what failed and what to do first, the engine's text in brackets after.
        QVERIFY2(startsALine(err, "데이터베이스를 열 수 없습니다. "), qPrintable(err));
    }
    if (fault == "junk")
        QVERIFY2(err.contains("데이터베이스 파일이 아닙니다") && err.contains("\n(file is not a database)"),
                 qPrintable(err));
    // Covers all three "drop" rows. The missing index is told with the same sentence as a missing
    // table, and the check stops at "no such", before the engine's text says which it was.
    if (fault.startsWith("drop"))
        QVERIFY2(err.contains("필요한 표가 없습니다") && err.contains("\n(no such"), qPrintable(err));
    // Returns early because a folder has no bytes to compare; that it is still a folder is checked
    // instead.
    if (fault == "folder") {
        QVERIFY2(err.contains("같은 이름의 폴더가 있습니다") && err.contains("폴더입니다"), qPrintable(err));
        QVERIFY(!err.contains("찾을 수 없습니다"));
        QVERIFY(QFileInfo(file).isDir());
        return;
    }
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
}

void TestStartup::secondStartOnAFolderIsRefused()
{
    QTemporaryDir dir;
    const QString lockFile = QDir(dir.path()).filePath(FileInstanceLock::lockFileName());
    QProcess first;
    startProgram(first, dir.path());
    QVERIFY(first.waitForStarted());
    // waitForStarted() tells only that the process exists. Starting the second program before the
    // lock is taken would leave it to chance which one is refused.
    QVERIFY(waitFor([&] { return holdsLock(first.processId(), lockFile); }, 20000));
    // The first program has made its files and sits idle.
    QVERIFY(waitFor([&] { return QFile::exists(dir.filePath("stinput.mdb")); }, 20000));
    // Its last write of the start is the day's copy, which appears under its name once complete.
    QVERIFY(waitFor([&] { return !QDir(dir.filePath("backup")).entryList({"st_drug-*.mdb"}, QDir::Files).isEmpty(); },
                    20000));
    // Taken only once the first program has finished writing; an earlier snapshot would differ
    // through that program's own work.
    const auto before = snapshot(dir.path());

    // A double-click too many: told in Korean, ended without touching anything.
    QProcess second;
    startProgram(second, dir.path());
    QVERIFY(second.waitForFinished(20000));
    // A crash also ends a process, so the normal end is checked before the code 3 that marks a
    // refused start.
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 3);
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(err.contains(alreadyRunningText()), qPrintable(err));
    QCOMPARE(snapshot(dir.path()), before);
    QCOMPARE(first.state(), QProcess::Running);

    // The guard does not outlive its program, however it ends.
    first.kill(); // SIGKILL: no clean-up runs
    QVERIFY(first.waitForFinished(10000));
    // The lock file is still there after the kill, so the start that follows must succeed on the
    // kernel's lock being free, not on the file being gone.
    QVERIFY(QFile::exists(lockFile));
    QProcess third;
    startProgram(third, dir.path());
    QVERIFY(third.waitForStarted());
    // The wait ends on either outcome, so a refused third start fails at once with its error text
    // instead of after 20 seconds.
    QVERIFY(
        waitFor([&] { return holdsLock(third.processId(), lockFile) || third.state() != QProcess::Running; }, 20000));
    QVERIFY2(third.state() == QProcess::Running, third.readAllStandardError().constData());
    QVERIFY(holdsLock(third.processId(), lockFile));
    third.kill();
    QVERIFY(third.waitForFinished(10000));
}

void TestStartup::readOnlyFolderIsToldOnce()
{
    // As root the program runs as an ordinary user, who may not enter the test's temporary
    // folder nor the build folder (a checkout in root's home): the data folder and a copy of the
    // program are then put in a folder under /tmp, which everyone may enter.
    const bool asRoot = ::geteuid() == 0;
    QTemporaryDir dir(asRoot ? QStringLiteral("/tmp/stockreturn-startup-XXXXXX") : QString());
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("data");
    QCOMPARE(prepareDataFolder(folder).message(), QString());
    QVERIFY(QDir().mkpath(dir.filePath("home")));
    const auto allow = [](const QString &path, QFile::Permissions p) { return QFile::setPermissions(path, p); };
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions enterable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(allow(dir.path(), enterable));
    QVERIFY(allow(dir.filePath("home"), enterable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    for (const char *f : {"st_drug.mdb", "stinput.mdb"})
        QVERIFY(allow(QDir(folder).filePath(f), readable));
    QVERIFY(allow(folder, enterable));
    const auto before = snapshot(folder);

    QProcess p;
    QProcessEnvironment env = offscreen();
    env.insert("HOME", dir.filePath("home"));
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", dir.filePath("home"));
    p.setProcessEnvironment(env);
    QStringList args {"--data-dir", folder};
    QString program = testpaths::app();
    if (asRoot) {
        // The administrator may write anywhere: the program runs as an ordinary user instead.
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            QSKIP("setpriv is needed to run the program as an ordinary user");
        const QString copy = dir.filePath("stockreturn");
        QVERIFY(QFile::copy(program, copy));
        QVERIFY(allow(copy, enterable));
        args.prepend(copy);
        args = QStringList {"--reuid=65534", "--regid=65534", "--clear-groups"} + args;
        program = setpriv;
    }
    p.start(program, args);
    QVERIFY(p.waitForStarted());
    QString err;
    QVERIFY(waitFor(
        [&] {
            err += QString::fromLocal8Bit(p.readAllStandardError());
            return err.contains("\n(") || p.state() != QProcess::Running;
        },
        20000));
    // Told once, and the program goes on with the data it can read.
    QVERIFY2(startsALine(err, "자료 폴더에 쓸 수 없어 읽기 전용으로 엽니다."), qPrintable(err));
    QVERIFY2(err.contains("쓸 권한이 있는지 확인하십시오.\n(" + folder), qPrintable(err));
    QCOMPARE(err.count("자료 폴더에 쓸 수 없어"), 1);
    QCOMPARE(p.state(), QProcess::Running);
    p.kill();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(snapshot(folder), before);
    QVERIFY(allow(folder, enterable | QFile::WriteOwner));
}

void TestStartup::titlesAreTheCaptionsAlone()
{
    // The X11 platform appends the application's display name to every window title when one
    // is set; the program sets none, so the titles stay the windows' own captions.
    configureApplication(*qApp);
    // Qt gives the application's name when no display name is set, so equal names show that none
    // was set.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    MainWindowFixture f(true);
    QCOMPARE(f.window()->windowTitle(), QStringLiteral("재고의약품 현황 작성용 프로그램(7.29)"));
}

void TestStartup::startProblemGoesThroughMessages()
{
    // The message service decides how a problem of the start is shown; the program asks nothing.
    AppContext context;
    // Installed before context.messages() is called below, so the problem is reported to this
    // double and no dialog opens.
    RecordingMessages messages(context);
    reportStartProblem(context.messages(), alreadyRunningText());
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().kind, QStringLiteral("inform"));
    QCOMPARE(messages.shown.first().text, alreadyRunningText());
    QCOMPARE(messages.shown.first().icon, MsgIcon::Warning);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
