/*
 * Drives the backup list and the restore through the main window, then checks the files in the
 * data folder and what the window shows. The usual path is to add entries, make dated copies with
 * backUpOn, queue the answer to the restore question, and click the button. That click does not
 * return until the modal list has closed, so the steps for the list are handed to whenModal before
 * it and the results are compared after it. Two tests also run the DailyBackup of the context, one
 * through its finished signal and one with a restore chosen while it is copying. The folder label
 * test shows the dialog on its own, without the button.
 */
#include "../support/controls.h"
#include "core/storage/backup.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "gui/appcontext.h"
#include "gui/dailybackup.h"
#include "gui/main/backupdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/startup.h"
#include "gui/uihelpers.h"
#include "support/backupfolder.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"

#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

// Keeps no members, so no test relies on what another one left behind. The slot ending in _data
// fills the table for the slot of the same name, which then runs once per row.
class TestBackupRestore : public QObject
{
    Q_OBJECT
private slots:
    void buttonListsBackupsWithDatesAndCounts();
    void buttonLeavesAnUnfinishedBoxAlone();
    void restoreAfterTheQuestion_data();
    void restoreAfterTheQuestion();
    void damagedBackupIsRefusedAndNothingChanges();
    void restoreWritesALostWorkingFile();
    void dailyCopyIsMadeAfterTheWindowIsShown();
    void restoreWaitsForTheDailyCopy();
    void deepFolderEndsWithEllipsis();
};

namespace {

// The texts of the backup list, row by row: "date|count".
QStringList listRows(BackupDialog *dialog)
{
    // Joins both columns into one text per row, such as "2026-03-03|1,202건", so that a single
    // comparison covers dates, counts and order. A row needs an item in both columns, because
    // item() gives null for a cell without one.
    QStringList rows;
    for (int r = 0; r < control<QTableWidget>(dialog, "backupList")->rowCount(); ++r)
        rows << control<QTableWidget>(dialog, "backupList")->item(r, 0)->text() + QLatin1Char('|')
                + control<QTableWidget>(dialog, "backupList")->item(r, 1)->text();
    return rows;
}

} // namespace

void TestBackupRestore::buttonListsBackupsWithDatesAndCounts()
{
    MainWindowFixture f(true);
    RecordingMessages messages(f.context());
    MainWindow *w = f.window();
    QCOMPARE(control<QPushButton>(w, "backupRestoreButton")->text(), QStringLiteral("백업/복원"));
    QCOMPARE(control<QPushButton>(w, "backupRestoreButton")->parentWidget(), control<QTabWidget>(w, "tabs")->widget(0));
    // The copies build on each other: the first holds 2 entries, the second 2 + 1200 = 1202, which
    // the list must show with a digit group as "1,202건".
    QVERIFY(addNumberedEntries(f.db(), "월", 2));
    QVERIFY(!backUpOn(f.folder(), QDate(2026, 3, 2)).isEmpty());
    QVERIFY(addNumberedEntries(f.db(), "화", 1200));
    QVERIFY(!backUpOn(f.folder(), QDate(2026, 3, 3)).isEmpty());

    control<QTabWidget>(w, "tabs")->setCurrentIndex(0);
    QStringList seen;
    // The steps run inside the dialog's event loop while the click below is still waiting. A
    // failing check in the lambda returns from the lambda alone, so the rows are carried out in
    // `seen` and compared after the click.
    whenModal([&](QWidget *dlg) {
        auto *d = qobject_cast<BackupDialog *>(dlg);
        QVERIFY(d);
        seen = listRows(d);
        QCOMPARE(control<QTableWidget>(d, "backupList")->currentRow(), 0);
        QVERIFY(control<QLabel>(d, "folderLabel")->text().contains(QDir::toNativeSeparators(f.folder() + "/backup")));
        QTest::mouseClick(control<QPushButton>(d, "closeButton"), Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(w, "backupRestoreButton"), Qt::LeftButton);
    // The newest copy comes first, which also makes the row selected on opening the latest one.
    QCOMPARE(seen, QStringList({"2026-03-03|1,202건", "2026-03-02|2건"}));
    QVERIFY(messages.shown.isEmpty());

    // Opened again after another copy: the list is read anew; Escape closes it.
    f.sql("delete from St_Drug");
    // A copy of an emptied table is still a valid copy and gets its own row, counted as "0건".
    QVERIFY(!backUpOn(f.folder(), QDate(2026, 3, 4)).isEmpty());
    whenModal([&](QWidget *dlg) {
        seen = listRows(qobject_cast<BackupDialog *>(dlg));
        pressKey(Qt::Key_Escape);
    });
    QTest::mouseClick(control<QPushButton>(w, "backupRestoreButton"), Qt::LeftButton);
    QCOMPARE(seen, QStringList({"2026-03-04|0건", "2026-03-03|1,202건", "2026-03-02|2건"}));
    QVERIFY(messages.shown.isEmpty());
    // Escape restored nothing: either older copy would have brought back 2 or 1202 entries.
    QCOMPARE(f.count("select count(*) from St_Drug"), 0);
}

void TestBackupRestore::buttonLeavesAnUnfinishedBoxAlone()
{
    // A first run: the focus is in the empty sub-chapter box, which may not be left before a
    // sub-chapter is chosen. The button opens the list without asking for it, and the box keeps
    // its focus.
    MainWindowFixture f(false);
    RecordingMessages messages(f.context());
    MainWindow *w = f.window();
    QCOMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    bool opened = false;
    // The cast result is kept in a variable of the test, so that a wrong dialog, or none at all,
    // fails after the click.
    whenModal([&](QWidget *dlg) {
        opened = qobject_cast<BackupDialog *>(dlg) != nullptr;
        QTest::mouseClick(control<QPushButton>(qobject_cast<BackupDialog *>(dlg), "closeButton"), Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(w, "backupRestoreButton"), Qt::LeftButton);
    QVERIFY(opened);
    // The focus comes back through events after the dialog has closed, so the check retries
    // instead of looking once.
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    QCOMPARE(messages.texts(), QStringList());
}

void TestBackupRestore::restoreAfterTheQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("answered yes") << true;
    QTest::newRow("answered no") << false;
}

void TestBackupRestore::restoreAfterTheQuestion()
{
    QFETCH(bool, yes);
    MainWindowFixture f(true);
    RecordingMessages messages(f.context());
    MainWindow *w = f.window();
    // The copy holds three entries and the old pharmacy name. The working data then moves on to
    // four entries and a new name, so a restore can be told from no restore in both tables.
    QVERIFY(addNumberedEntries(f.db(), "어제", 3));
    QVERIFY(!backUpOn(f.folder(), QDate(2026, 3, 2)).isEmpty());
    // Since then: another entry, and a changed pharmacy name.
    QVERIFY(addNumberedEntries(f.db(), "오늘", 1));
    f.sql("update PharmInfo set pName = '새이름약국'");
    // The SQL goes past the recordsets already open, so the record is read again before the window
    // loads it. The check on the box proves that the new name was showing before the restore.
    QVERIFY(testContext().pharmacy->requery());
    w->loadPharmInfo();
    QCOMPARE(control<QLineEdit>(w, "pharmacyNameBox")->text(), QStringLiteral("새이름약국"));
    QVERIFY(testContext().entries->requery());
    w->showEntryRecords(testContext().entries.get());
    w->refreshTotals();
    QCOMPARE(totalsOf(w).first(), QStringLiteral("4"));

    // Must be queued before the click, since the question is asked during it; an empty queue would
    // answer No.
    messages.answers << yes;
    bool stillOpen = false;
    whenModal([&](QWidget *dlg) {
        auto *d = qobject_cast<BackupDialog *>(dlg);
        control<QTableWidget>(d, "backupList")->selectRow(0);
        QTest::mouseClick(control<QPushButton>(d, "restoreButton"), Qt::LeftButton);
        // A declined question leaves the list open and an accepted one closes it. The steps have
        // to close the list themselves in the first case, or the click on the main window would
        // not return.
        stillOpen = d->isVisible();
        if (stillOpen)
            QTest::mouseClick(control<QPushButton>(d, "closeButton"), Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(w, "backupRestoreButton"), Qt::LeftButton);

    // value(0) gives an empty message when none was shown, so a missing question fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(messages.shown.value(0).kind, QStringLiteral("ask"));
    QCOMPARE(messages.shown.value(0).text,
             QStringLiteral("2026-03-02 백업(입력 3건)으로 복원하시겠습니까?\n"
                            "지금의 자료는 먼저 백업해 두고, 백업의 자료로 바꿉니다."));
    QCOMPARE(messages.shown.value(0).title, QStringLiteral("백업/복원"));
    // No is the preselected answer, so pressing Enter on the question does not replace the data.
    QVERIFY(!messages.shown.value(0).yesIsDefault);
    QCOMPARE(stillOpen, !yes);
    // Sorted by name, so that last() below picks the copy kept before the restore, which is
    // expected to sort after the one of 2026-03-02.
    const QStringList backups = QDir(f.folder() + "/backup").entryList(QDir::Files, QDir::Name);
    // After No the later data stands untouched: four entries, the new name, and no second file in
    // the backup folder.
    if (!yes) {
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(f.count("select count(*) from St_Drug"), 4);
        QCOMPARE(backups, QStringList({"st_drug-2026-03-02.mdb"}));
        QCOMPARE(control<QLineEdit>(w, "pharmacyNameBox")->text(), QStringLiteral("새이름약국"));
        return;
    }
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY2(messages.shown[1].text.startsWith("복원했습니다."), qPrintable(messages.shown[1].text));
    // The copy kept before the restore holds today's four entries.
    QCOMPARE(backups.size(), 2);
    QCOMPARE(countEntries(f.folder() + "/backup/" + backups.last()), 4);
    QVERIFY(messages.shown[1].text.contains(backups.last()));
    // The window shows the restored data at once, and goes on working with it.
    QCOMPARE(f.count("select count(*) from St_Drug"), 3);
    // The recordset is asked from the context again after the restore. The list, its model and the
    // drug list must point at what the context holds now, not at objects from before the restore.
    QCOMPARE(w->entryRecords(), testContext().entries.get());
    QCOMPARE(rowNames(w->entryRecords()), QStringList({"어제 1", "어제 2", "어제 3"}));
    QCOMPARE(totalsOf(w).first(), QStringLiteral("3"));
    QCOMPARE(control<QLineEdit>(w, "pharmacyNameBox")->text(), QStringLiteral("행복약국"));
    QCOMPARE(control<QLabel>(w, "subChapterLabel")->text(), QStringLiteral("서초구"));
    QCOMPARE(control<QTableView>(w, "entryList")->model(), w->entryListModel());
    QCOMPARE(w->entryListModel()->shown(), testContext().entries.get());
    QCOMPARE(control<QTableView>(w, "entryList")->model()->rowCount(), 3);
    QCOMPARE(control<QTableView>(w, "drugList")->model(), testContext().drugMaster->model());
    // An insert shows that the restored database takes writes as well as reads.
    QVERIFY(EntryBuilder().drug("복원 후").insertInto(*testContext().database));
}

void TestBackupRestore::damagedBackupIsRefusedAndNothingChanges()
{
    MainWindowFixture f(true);
    RecordingMessages messages(f.context());
    MainWindow *w = f.window();
    QVERIFY(addNumberedEntries(f.db(), "입력", 2));
    QVERIFY(!backUpOn(f.folder(), QDate(2026, 3, 2)).isEmpty());
    const QString backup = f.folder() + "/backup/st_drug-2026-03-02.mdb";
    {
        // Overwrites every 53rd byte from offset 4096 on, leaving the start and the length of the
        // file as they were. readAll() ends at the end of the file, so without seek(0) the bytes
        // would be appended. The block closes the file, which puts the damage on disk before the
        // restore reads it.
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        for (qsizetype i = 4096; i < bytes.size(); i += 53)
            bytes[i] = char(0x3c);
        file.seek(0);
        file.write(bytes);
    }
    // The file is compared byte for byte, which would show even a rewrite with equal rows. Closing
    // it and opening it again puts the second read back at the start.
    QFile working(f.folder() + "/st_drug.mdb");
    QVERIFY(working.open(QIODevice::ReadOnly));
    const QByteArray before = working.readAll();
    working.close();

    messages.answers << true;
    whenModal([&](QWidget *dlg) {
        auto *d = qobject_cast<BackupDialog *>(dlg);
        control<QTableWidget>(d, "backupList")->selectRow(0);
        QTest::mouseClick(control<QPushButton>(d, "restoreButton"), Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(w, "backupRestoreButton"), Qt::LeftButton);

    // The question comes first and the refusal second, so the damage is reported after the user
    // has agreed.
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[1].icon, MsgIcon::Warning);
    QVERIFY2(
        messages.shown[1].text.startsWith("백업 파일이 손상되었거나 재고의약품 자료가 아니므로 복원하지 않았습니다."),
        qPrintable(messages.shown[1].text));
    QVERIFY(working.open(QIODevice::ReadOnly));
    QCOMPARE(working.readAll(), before);
    // A refused restore leaves no extra copy of the working data in the backup folder.
    QCOMPARE(QDir(f.folder() + "/backup").entryList(QDir::Files), QStringList({"st_drug-2026-03-02.mdb"}));
    QCOMPARE(rowNames(w->entryRecords()), QStringList({"입력 1", "입력 2"}));
    QCOMPARE(totalsOf(w).first(), QStringLiteral("2"));
}

void TestBackupRestore::restoreWritesALostWorkingFile()
{
    // The working file went missing while the program ran: the restore writes the backup as the
    // working file, and the window shows its entries.
    MainWindowFixture f(true);
    RecordingMessages messages(f.context());
    MainWindow *w = f.window();
    QVERIFY(addNumberedEntries(f.db(), "어제", 3));
    QVERIFY(!backUpOn(f.folder(), QDate(2026, 3, 2)).isEmpty());
    // The fourth entry is in the working file alone and goes with it, so three entries are
    // expected after the restore.
    QVERIFY(addNumberedEntries(f.db(), "오늘", 1));
    QVERIFY(QFile::remove(f.folder() + "/st_drug.mdb"));

    messages.answers << true;
    whenModal([&](QWidget *dlg) {
        auto *d = qobject_cast<BackupDialog *>(dlg);
        control<QTableWidget>(d, "backupList")->selectRow(0);
        QTest::mouseClick(control<QPushButton>(d, "restoreButton"), Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(w, "backupRestoreButton"), Qt::LeftButton);

    QCOMPARE(messages.shown.size(), 2);
    // The whole text is compared here: with no working file to keep first, the message names no
    // copy, and the backup folder still holds a single file.
    QCOMPARE(messages.shown[1].text, QStringLiteral("복원했습니다."));
    QCOMPARE(checkDatabaseFile(f.folder() + "/st_drug.mdb"), QString());
    QCOMPARE(countEntries(f.folder() + "/st_drug.mdb"), 3);
    QCOMPARE(QDir(f.folder() + "/backup").entryList(QDir::Files), QStringList({"st_drug-2026-03-02.mdb"}));
    QCOMPARE(rowNames(w->entryRecords()), QStringList({"어제 1", "어제 2", "어제 3"}));
    QCOMPARE(totalsOf(w).first(), QStringLiteral("3"));
}

void TestBackupRestore::deepFolderEndsWithEllipsis()
{
    // A data folder deep in the tree: the dialog stays within the screen, the folder keeps its
    // start and end around a "…" and shows whole in a tooltip.
    MainWindowFixture f;
    QString deep = f.folder();
    // Twelve nested folders make a path far too long for one line of the dialog.
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("/약국자료_보관폴더_%1").arg(i);
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(prepareDataFolder(deep).ok());
    QVERIFY(!backUpOn(deep, QDate(2026, 3, 2)).isEmpty());
    // Shown with show(), which returns at once, so the checks can run in the test itself without
    // whenModal.
    BackupDialog dialog(f.context());
    dialog.showBackupsOf(deep);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(dialog.width() <= dialog.screen()->availableGeometry().width(),
             qPrintable(QString::number(dialog.width())));
    const QStringList problems = layoutProblems(&dialog);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    auto *folder = qobject_cast<ElidedLabel *>(control<QLabel>(&dialog, "folderLabel"));
    QVERIFY(folder);
    // text() keeps the full path while shownText() is the shortened form that gets painted;
    // textCut() tells that the two differ.
    QVERIFY(folder->text().endsWith(QDir::toNativeSeparators(deep + QStringLiteral("/backup"))));
    QVERIFY(folder->textCut());
    QVERIFY(folder->shownText().startsWith(QStringLiteral("백업 폴더: ")));
    QVERIFY(folder->shownText().endsWith(QStringLiteral("backup")));
    QVERIFY(folder->shownText().contains(QChar(0x2026)));
    const QPoint at = folder->rect().center();
    // Sending the help event directly spares the test the hover delay. The tooltip is shared by
    // the whole application, so it is hidden again at the end.
    QHelpEvent help(QEvent::ToolTip, at, folder->mapToGlobal(at));
    QApplication::sendEvent(folder, &help);
    QTRY_COMPARE(QToolTip::text(), folder->text());
    QToolTip::hideText();
}

// The tests defined below this line run too: the generated main needs just the class, whose slots
// are declared above.
QTEST_MAIN(TestBackupRestore)
void TestBackupRestore::dailyCopyIsMadeAfterTheWindowIsShown()
{
    {
        // The block ends the first window, its folder and its message double before the second
        // fixture sets up its own.
        MainWindowFixture f(true);
        RecordingMessages messages(f.context());
        QVERIFY(addNumberedEntries(f.db(), "월", 500));
        DailyBackup &daily = f.context().dailyBackup;
        daily.setPagesPerStep(2);
        // The spy is connected before the start, so the signal cannot be missed.
        QSignalSpy finished(&daily, &DailyBackup::finished);
        startDailyBackup(f.context(), daily, f.folder(), f.window());
        // Nothing before the window has been painted: the window comes first.
        QVERIFY(!daily.running());
        QVERIFY(finished.wait(20000));
        // The signal carries a Status, and an empty message in it stands for success.
        QCOMPARE(finished.first().at(0).value<Status>().message(), QString());
        const QString today = f.folder() + "/backup/st_drug-" + QDate::currentDate().toString("yyyy-MM-dd") + ".mdb";
        QCOMPARE(countEntries(today), 500);
        QCOMPARE(messages.texts(), QStringList());
    }

    // Started again on a folder whose backup folder cannot be made: told as a warning, and the
    // window goes on.
    MainWindowFixture g(true);
    RecordingMessages failure(g.context());
    g.window()->show();
    // A plain file takes the name "backup", so a folder of that name cannot be made.
    QFile blocker(g.folder() + "/backup");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy failed(&g.context().dailyBackup, &DailyBackup::finished);
    startDailyBackup(g.context(), g.context().dailyBackup, g.folder(), g.window());
    QVERIFY(failed.wait(20000));
    const Status result = failed.first().at(0).value<Status>();
    QVERIFY(!result.ok());
    // The user is told exactly once, with the text of the Status that the signal carried.
    QCOMPARE(failure.shown.value(0).text, result.message());
    QCOMPARE(failure.shown.size(), 1);
    QCOMPARE(failure.shown[0].icon, MsgIcon::Warning);
    QVERIFY2(failure.shown[0].text.contains(QDir::toNativeSeparators(g.folder() + "/backup")),
             qPrintable(failure.shown[0].text));
    QVERIFY(g.window()->isVisible());
}

void TestBackupRestore::restoreWaitsForTheDailyCopy()
{
    // A restore chosen while the copy of the day is still being made: the copy ends first and
    // stays whole, and the restore clears nothing of it away.
    MainWindowFixture f(true);
    RecordingMessages messages(f.context());
    MainWindow *w = f.window();
    QVERIFY(addNumberedEntries(f.db(), "어제", 3));
    QVERIFY(!backUpOn(f.folder(), QDate(2026, 3, 2)).isEmpty());
    // 2000 more entries at one page per step are meant to keep the copy busy when the restore is
    // clicked.
    QVERIFY(addNumberedEntries(f.db(), "오늘", 2000));
    DailyBackup &daily = f.context().dailyBackup;
    daily.setPagesPerStep(1);
    daily.start(f.folder());

    messages.answers << true;
    whenModal([&](QWidget *dlg) {
        auto *d = qobject_cast<BackupDialog *>(dlg);
        // The list runs from newest to oldest, so the last row is the copy of 2026-03-02, whether
        // or not today's copy is already listed above it.
        const int last = control<QTableWidget>(d, "backupList")->rowCount() - 1;
        control<QTableWidget>(d, "backupList")->selectRow(last);
        QTest::mouseClick(control<QPushButton>(d, "restoreButton"), Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(w, "backupRestoreButton"), Qt::LeftButton);
    QVERIFY(!daily.running());
    QVERIFY2(messages.texts().value(1).startsWith("복원했습니다."), qPrintable(messages.texts().join('|')));
    QCOMPARE(f.count("select count(*) from St_Drug"), 3);
    const QString today = f.folder() + "/backup/st_drug-" + QDate::currentDate().toString("yyyy-MM-dd") + ".mdb";
    QCOMPARE(checkDatabaseFile(today), QString());
    // Today's copy holds 3 + 2000 = 2003 entries, the state before the restore, while the working
    // table is back to 3.
    QCOMPARE(countEntries(today), 2003);
    QVERIFY(QDir(f.folder() + "/backup").entryList({"*.part*"}, QDir::Files).isEmpty());
}

#include "tst_backuprestore.moc"
