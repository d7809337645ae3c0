// The windows work on the context they are handed: two main windows on two contexts share
// nothing, and the entry dialog tells its main window what it wrote by a signal.
#include "../support/controls.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"
#include "support/guitest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A drug of `context`'s master made the current (picked) one.
void pickMaster(AppContext &context, const QString &name)
{
    const auto rowid = context.database->insert(QStringLiteral("B_Drug"),
                                                {{QStringLiteral("DrugCode"), "640000001"},
                                                 {QStringLiteral("EtcName"), name},
                                                 {QStringLiteral("SplName"), "한국제약"},
                                                 {QStringLiteral("EffctName"), "정"},
                                                 {QStringLiteral("IsPrice"), 1200}});
    QVERIFY(rowid);
    QVERIFY(context.drugMaster->requery());
    QVERIFY(context.drugMaster->makeCurrentByRowid(*rowid));
}

// Saves an entry of the picked drug: the price as it stands, a quantity of 3, the manufacturer as
// the destination. Gives whether the dialog wrote it.
bool savePickedEntry(MainWindow *w)
{
    return openEntry(w, false, false, [](EntryDialog *d) {
        QTRY_COMPARE(focusName(), QStringLiteral("priceBox"));
        pressKey(Qt::Key_Return);
        typeText(QApplication::focusWidget(), QStringLiteral("3"));
        pressKey(Qt::Key_Return);
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QVERIFY(!d->isVisible());
    });
}

} // namespace

class TestWindowContext : public QObject
{
    Q_OBJECT
private slots:
    void twoWindowsShareNothing();
    void entrySavedReachesTheList();
};

void TestWindowContext::twoWindowsShareNothing()
{
    MainWindowFixture a;
    MainWindowFixture b;
    RecordingMessages messages(a.context());
    RecordingMessages messagesB(b.context());
    MainWindow *wa = a.window();
    MainWindow *wb = b.window();
    QVERIFY(a.context().database->path() != b.context().database->path());
    QVERIFY(wa->entryDialog() != wb->entryDialog());
    QSignalSpy savedA(wa->entryDialog(), &EntryDialog::entrySaved);
    QSignalSpy savedB(wb->entryDialog(), &EntryDialog::entrySaved);

    pickMaster(a.context(), QStringLiteral("가스터정"));
    QVERIFY(savePickedEntry(wa));
    QCOMPARE(savedA.count(), 1);
    QCOMPARE(savedB.count(), 0);
    QCOMPARE(a.count(QStringLiteral("select count(*) from St_Drug")), 1);
    QCOMPARE(b.count(QStringLiteral("select count(*) from St_Drug")), 0);
    QCOMPARE(rowNames(wa->entryRecords()), QStringList {QStringLiteral("가스터정")});
    QCOMPARE(rowNames(wb->entryRecords()), QStringList());
    QCOMPARE(wa->entryRecords(), a.context().entries.get());
    QCOMPARE(wb->entryRecords(), b.context().entries.get());

    // A cancelled opening in the second window leaves the first one's outcome as it was.
    const bool savedInB = openEntry(wb, true, false, [](EntryDialog *d) { d->reject(); });
    QVERIFY(!savedInB);
    QVERIFY(entryCancelled(wb));
    QVERIFY(!entryCancelled(wa));
    // The drug put into the first one's master is not in the second one's.
    QCOMPARE(b.count(QStringLiteral("select count(*) from B_Drug where EtcName = '가스터정'")), 0);
    QCOMPARE(a.count(QStringLiteral("select count(*) from B_Drug where EtcName = '가스터정'")), 1);
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(messagesB.texts(), QStringList());
}

void TestWindowContext::entrySavedReachesTheList()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    MainWindow *w = f.window();
    EntryDialog *d = w->entryDialog();
    QSignalSpy saved(d, &EntryDialog::entrySaved);
    pickMaster(f.context(), QStringLiteral("나제론정"));

    // Cancelled: nothing is told, the list and its filter stay.
    control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("필터"));
    QVERIFY(!openEntry(w, false, false, [](EntryDialog *dialog) { dialog->reject(); }));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), QStringLiteral("필터"));

    // Saved while the list shows a query: the list shows the whole table with the entry current.
    w->showEntryQuery(Recordset::openQuery(*f.context().database, QStringLiteral("Select * From St_Drug Where 0")));
    QVERIFY(w->entryRecords() != f.context().entries.get());
    QVERIFY(savePickedEntry(w));
    QCOMPARE(saved.count(), 1);
    const qint64 rowid = saved.at(0).at(0).toLongLong();
    QVERIFY(rowid > 0);
    QCOMPARE(w->entryRecords(), f.context().entries.get());
    QCOMPARE(w->entryRecords()->currentRowid(), rowid);
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), QString());
    QCOMPARE(rowNames(w->entryRecords()), QStringList {QStringLiteral("나제론정")});
    QCOMPARE(messages.texts(), QStringList());
}

QTEST_MAIN(TestWindowContext)
#include "tst_windowcontext.moc"
