// The diskette button: build the association's package, ask for the medium, copy the archive
// to the first removable drive (or a chosen folder) and remove the working copies.
#include "../support/controls.h"
#include "gui/appcontext.h"
#include "gui/main/mainwindow.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kPrompt = QStringLiteral("디스켓을 드라이브에 넣으시고 확인을 누르십시오!");

// Records, besides every message, whether the button was disabled while a message was up.
class ButtonWatchingMessages : public RecordingMessages
{
public:
    using RecordingMessages::RecordingMessages;
    // The button is sampled before the base class records the message and returns. That moment
    // stands for the time a real message box would be open.
    void inform(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override
    {
        note();
        RecordingMessages::inform(parent, text, title, icon);
    }
    bool ask(QWidget *parent, const QString &text, const QString &title, bool yesIsDefault) override
    {
        note();
        return RecordingMessages::ask(parent, text, title, yesIsDefault);
    }
    bool confirm(QWidget *parent, const QString &text, const QString &title, MsgIcon icon) override
    {
        note();
        return RecordingMessages::confirm(parent, text, title, icon);
    }
    // Once set it stays set, as nothing here lowers it again; a test that clicks twice therefore
    // checks the messages of both clicks.
    bool enabledWhileShown = false;
    // Null switches the watching off. init() sets it after the fixture has made the window, and
    // cleanup() destroys this object before that window goes.
    MainWindow *window = nullptr; // the window whose button is watched

private:
    void note()
    {
        if (window && control<QPushButton>(window, "savePackageButton")->isEnabled())
            enabledWhileShown = true;
    }
};

// Has the external unzip tool read the archive through and verify its checksums. The result is
// false as well when the tool is not installed, does not finish in the default waiting time or
// crashes.
bool archiveTests(const QString &archive)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// Clicks the real button in a main window whose surroundings are replaced: scripted answers for
// messages, scripted names for the file dialog and plain folders for removable drives. The package
// is built first and the medium asked for next, so the tests differ in where that chain stops.
// After a completed save the archive and its database are gone from the working folders; after a
// cancel or a failed copy both must still be there.
class TestDiskette : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void savesToFirstDriveAndRemovesWorkingFiles();
    void secondDriveWhenFirstIsMissing();
    void cancelKeepsWorkingFiles();
    void noDrive_data();
    void noDrive();
    void failingCopyKeepsWorkingFiles();
    void buildFailureStops_data();
    void buildFailureStops();

private:
    void click();
    // The name comes from the license number, 01234 in the fixture; the leading zero shows that it
    // is handled as text.
    QString workingArchive() const { return m_fixture->folder() + "/windir/temp/01234.ZIP"; }
    QString packageDatabase() const { return m_fixture->folder() + "/01234.mdb"; }
    QString drive(int i) const { return m_drives->filePath(QString::number(i)); }

    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<ButtonWatchingMessages> m_messages;
    std::unique_ptr<ScriptedFileDialogs> m_files;
    std::unique_ptr<QTemporaryDir> m_drives;
    std::unique_ptr<FolderDrives> m_fixed;
};

// The fixture comes first because the three substitutes are built on its context, and the drive
// folders must exist before their list is handed over. The two entries give the package something
// to hold.
void TestDiskette::init()
{
    m_fixture = std::make_unique<MainWindowFixture>(true);
    QVERIFY(EntryBuilder()
                .drug("타이레놀정500mg")
                .destination("약사회", "서초구분회")
                .cost(120)
                .quantities(10)
                .insertInto(m_fixture->db()));
    QVERIFY(EntryBuilder().drug("게보린정").destination("제조사", "삼진제약").insertInto(m_fixture->db()));
    m_messages = std::make_unique<ButtonWatchingMessages>(m_fixture->context());
    m_messages->window = m_fixture->window();
    m_files = std::make_unique<ScriptedFileDialogs>(m_fixture->context());
    m_drives = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(drive(1)));
    QVERIFY(QDir().mkpath(drive(2)));
    m_fixed = std::make_unique<FolderDrives>(m_fixture->context(), QStringList({drive(1), drive(2)}));
}

// Takes things down in reverse dependency: the substitutes built on the context go before the
// fixture that owns it, and the temporary folder goes last, when nothing points into it any more.
void TestDiskette::cleanup()
{
    m_fixed.reset();
    m_files.reset();
    m_messages.reset();
    m_fixture.reset();
    m_drives.reset();
}

// Checks the state around every click: enabled before, disabled during each message, enabled
// after. Since messages are answered from a script, the whole save is over when mouseClick
// returns. A failed check here leaves just this helper; the calling test is marked as failed but
// goes on.
void TestDiskette::click()
{
    QPushButton *button = control<QPushButton>(m_fixture->window(), "savePackageButton");
    QCOMPARE(button->text(), QStringLiteral("디스켓 저   장"));
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isEnabled());
    QVERIFY(!m_messages->enabledWhileShown);
}

void TestDiskette::savesToFirstDriveAndRemovesWorkingFiles()
{
    // One answer is enough, for the prompt. The closing message merely informs and uses none up.
    m_messages->answers = {true};
    click();
    QCOMPARE(m_messages->texts(), QStringList({kPrompt, "저장완료!"}));
    const ShownMessage &prompt = m_messages->shown.at(0);
    QCOMPARE(prompt.kind, QStringLiteral("confirm"));
    QCOMPARE(prompt.title, QStringLiteral("디스켓 저장"));
    QCOMPARE(prompt.icon, MsgIcon::None);
    QCOMPARE(m_messages->shown.at(1).title, QString());

    QCOMPARE(QDir(drive(1)).entryList(QDir::Files), QStringList({"01234.ZIP"}));
    QVERIFY(archiveTests(drive(1) + "/01234.ZIP"));
    // Both drives are present, so an empty second one proves that the first was preferred and the
    // archive was not copied to both.
    QCOMPARE(QDir(drive(2)).entryList(QDir::Files), QStringList());
    QVERIFY(!QFile::exists(workingArchive()));
    QVERIFY(!QFile::exists(packageDatabase()));
    QCOMPARE(m_fixture->window()->license(), QStringLiteral("01234"));
    QCOMPARE(m_fixture->context().packageFolder, m_fixture->folder() + "/windir/temp");
    QCOMPARE(m_fixture->context().packageFileName, QStringLiteral("/01234.ZIP"));

    // A second save builds the package anew and replaces the medium's copy.
    m_messages->clear();
    // The first save removed the working files, so this one cannot succeed by reusing them.
    m_messages->answers = {true};
    click();
    QCOMPARE(m_messages->texts(), QStringList({kPrompt, "저장완료!"}));
    QVERIFY(archiveTests(drive(1) + "/01234.ZIP"));
}

void TestDiskette::secondDriveWhenFirstIsMissing()
{
    // The path stays in the list of drives while its folder is gone, which stands for a drive that
    // is not there.
    QVERIFY(QDir(drive(1)).removeRecursively());
    m_messages->answers = {true};
    click();
    QCOMPARE(m_messages->texts(), QStringList({kPrompt, "저장완료!"}));
    QVERIFY(archiveTests(drive(2) + "/01234.ZIP"));
    // The search must pass over the missing drive without creating its folder.
    QVERIFY(!QFile::exists(drive(1)));
}

void TestDiskette::cancelKeepsWorkingFiles()
{
    m_messages->answers = {false};
    click();
    QCOMPARE(m_messages->texts(), QStringList({kPrompt}));
    // The archive exists although nothing was saved, because the build is finished before the
    // prompt appears.
    QVERIFY(archiveTests(workingArchive()));
    QVERIFY(QFile::exists(packageDatabase()));
    QCOMPARE(QDir(drive(1)).entryList(QDir::Files), QStringList());
}

void TestDiskette::noDrive_data()
{
    // Used up in the order of the questions: go on at the prompt, save in another folder, replace
    // the existing file. The rows with two answers expect no third question.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("chosen"); // the file dialog's answer, relative to the drives folder
    QTest::addColumn<QString>("saved"); // where the archive should land; empty: nowhere
    QTest::addColumn<QString>("existing"); // a file already at the final name
    // clang-format off
    QTest::newRow("other folder declined") << QList<bool> {true, false} << QString() << QString() << QString();
    QTest::newRow("file dialog cancelled") << QList<bool> {true, true} << QString() << QString() << QString();
    QTest::newRow("folder chosen") << QList<bool> {true, true} << "out/mail.ZIP" << "out/mail.ZIP" << QString();
    QTest::newRow("name without extension") << QList<bool> {true, true} << "out/mail" << "out/mail.ZIP" << QString();
    // The ending is added, not exchanged: "out/st_drug.mdb" gives "out/st_drug.mdb.ZIP", so an
    // archive cannot take the place of a database with the chosen name.
    QTest::newRow("a database name becomes a zip name") << QList<bool> {true, true} << "out/st_drug.mdb" << "out/st_drug.mdb.ZIP" << QString();
    // The dialog asked about the name it gave; the name with ".ZIP" added is asked about anew.
    QTest::newRow("extended name exists, kept") << QList<bool> {true, true, false} << "out/mail" << QString() << "out/mail.ZIP";
    // The chosen "out/mail" does not exist, but "out/mail.ZIP" does. The third answer decides
    // whether the old file stays or is replaced.
    QTest::newRow("extended name exists, replaced") << QList<bool> {true, true, true} << "out/mail" << "out/mail.ZIP" << "out/mail.ZIP";
    // clang-format on
}

void TestDiskette::noDrive()
{
    QFETCH(QList<bool>, answers);
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    QFETCH(QString, existing);
    // With an empty list the save finds no drive at all and has to offer another folder.
    m_fixed->setFolders({});
    QVERIFY(QDir().mkpath(m_drives->filePath("out")));
    if (!existing.isEmpty()) {
        QFile f(m_drives->filePath(existing));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an older archive");
    }
    m_messages->answers = answers;
    // Without a scripted name the file dialog counts as cancelled.
    if (!chosen.isEmpty())
        m_files->names = {m_drives->filePath(chosen)};
    click();

    // The list grows with the case. For "extended name exists, replaced" it has five texts: the
    // prompt, the missing drive, the offer of another folder, the question about replacing and the
    // closing message.
    QStringList expected = {kPrompt, "플로피 드라이브가 없습니다!", "다른 폴더에 저장하시겠습니까?"};
    if (!existing.isEmpty())
        expected << QDir::toNativeSeparators(m_drives->filePath(existing)) + " 파일이 이미 있습니다.\n바꾸시겠습니까?";
    if (!saved.isEmpty())
        expected << "저장완료!";
    QCOMPARE(m_messages->texts(), expected);
    QCOMPARE(m_messages->shown.at(1).title, QString());
    QCOMPARE(m_messages->shown.at(2).kind, QStringLiteral("ask"));
    // The second answer is the one to the offer of another folder; if it is no, the file dialog
    // must not be expected to have opened.
    if (answers.at(1)) {
        QCOMPARE(m_files->lastFilters.size(), 1);
        QVERIFY(m_files->lastFilters.at(0).contains("*.ZIP"));
        // The dialog opens on the license's archive name in the home folder.
        QCOMPARE(m_files->lastProposed, QDir::home().filePath("01234.ZIP"));
    }
    if (!existing.isEmpty()) {
        QCOMPARE(m_messages->shown.at(3).kind, QStringLiteral("ask"));
        // The question must not default to yes, so that pressing Enter without reading does not
        // overwrite a file.
        QVERIFY(!m_messages->shown.at(3).yesIsDefault);
    }
    // Nothing was saved: the working copies must remain, and the target folder must be as before,
    // either empty or with the older archive's contents untouched.
    if (saved.isEmpty()) {
        QVERIFY(QFile::exists(workingArchive()));
        QVERIFY(QFile::exists(packageDatabase()));
        if (existing.isEmpty()) {
            QCOMPARE(QDir(m_drives->filePath("out")).entryList(QDir::Files), QStringList());
        } else {
            QFile kept(m_drives->filePath(existing));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("an older archive"));
        }
    } else {
        // The full listing is compared, so a second file under the name without its ending would
        // fail the test.
        QCOMPARE(QDir(m_drives->filePath("out")).entryList(QDir::Files), QStringList({QFileInfo(saved).fileName()}));
        QVERIFY(archiveTests(m_drives->filePath(saved)));
        QVERIFY(!QFile::exists(workingArchive()));
        QVERIFY(!QFile::exists(packageDatabase()));
    }
}

void TestDiskette::failingCopyKeepsWorkingFiles()
{
    // Something in the way of the archive's name on the medium makes the copy fail.
    QVERIFY(QDir().mkpath(drive(1) + "/01234.ZIP"));
    // The prompt is accepted, so the failure happens in the copy step and not earlier.
    m_messages->answers = {true};
    click();
    QCOMPARE(m_messages->shown.size(), 2);
    const QString error = m_messages->shown.at(1).text;
    QVERIFY2(error.contains("01234.ZIP") && error.contains("쓸 수 없습니다"), qPrintable(error));
    // Korean first: what failed and what to do, the system's words in brackets after.
    QVERIFY2(error.startsWith("제출 파일을 저장하지 못했습니다. 파일이 있어야 할 자리에 같은 이름의 폴더가 있습니다."),
             qPrintable(error));
    // Looks for the bracketed system text on a line of its own after the Korean part, with the
    // closing bracket ending the message.
    QVERIFY2(error.contains("\n('") && error.endsWith(")"), qPrintable(error));
    QVERIFY(!m_messages->texts().contains("저장완료!"));
    QVERIFY(archiveTests(workingArchive()));
    QVERIFY(QFile::exists(packageDatabase()));
    // The folder in the way is not listed, since just files are asked for. An empty list therefore
    // means that no partial copy was left beside it.
    QCOMPARE(QDir(drive(1)).entryList(QDir::Files), QStringList());

    // Once the medium is right, another click saves.
    QVERIFY(QDir(drive(1) + "/01234.ZIP").removeRecursively());
    // Drops the messages of the failed attempt, so that the comparison below sees the second click
    // alone.
    m_messages->clear();
    m_messages->answers = {true};
    click();
    QCOMPARE(m_messages->texts(), QStringList({kPrompt, "저장완료!"}));
    QVERIFY(archiveTests(drive(1) + "/01234.ZIP"));
}

void TestDiskette::buildFailureStops_data()
{
    // Either the marker "remove template" or an SQL statement that is run on the fixture's
    // database before the click.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("missing template") << "remove template" << "서식 데이터베이스를 열 수 없습니다";
    QTest::newRow("empty license") << "update PharmInfo set license = ''" << "다섯 자리 숫자가 아니어서";
    // The rejected value must appear in quotes in the message, so the user sees what was read.
    QTest::newRow("license with letters") << "update PharmInfo set license = '12a45'" << "'12a45'";
    // With no row to read, the same message as for an empty license is expected.
    QTest::newRow("no pharmacy row") << "delete from PharmInfo" << "다섯 자리 숫자가 아니어서";
    // clang-format on
}

void TestDiskette::buildFailureStops()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    if (fault == "remove template")
        QVERIFY(QFile::remove(m_fixture->folder() + "/stinput.mdb"));
    else
        QVERIFY(m_fixture->sql(fault));
    // An answer is ready although no question is expected. Should the prompt appear after all, the
    // save would go on and the checks on message count and files would show it.
    m_messages->answers = {true};
    click();
    QCOMPARE(m_messages->shown.size(), 1); // no prompt for a medium
    QCOMPARE(m_messages->shown.at(0).kind, QStringLiteral("inform"));
    QVERIFY2(m_messages->shown.at(0).text.contains(expected), qPrintable(m_messages->shown.at(0).text));
    // A build that stops must leave no archive behind, neither in the working folder nor on the
    // drive.
    QVERIFY(!QFile::exists(workingArchive()));
    QCOMPARE(QDir(drive(1)).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(TestDiskette)
#include "tst_diskette.moc"
