// The working database shared with other programs: an idle program holds no lock on it, and
// what goes wrong when another program holds the file (or the file lacks a table) is told in
// Korean first, with the engine's own text after it.
#include "../support/controls.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "core/text/failuretext.h"
#include "gui/appcontext.h"
#include "gui/main/mainwindow.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Entries "약품 1" to "약품 n" of the group 도매상, and n supplier names "도매 1" to "도매 n".
bool addRows(MainWindowFixture &f, int n)
{
    return EntryBuilder()
               .destination("도매상", "지오영")
               .cost(100)
               .quantities(1)
               .insertNumbered(f.db(), n,
                               [](EntryBuilder &e, int i) {
                                   e.drug(QStringLiteral("약품 %1").arg(i))
                                       .code(QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0')));
                               })
        && f.sql(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                                "INSERT INTO SplData (splcode, splname) SELECT '도매', '도매 ' || i FROM k")
                     .arg(n));
}

// Another program's connection to the same file.
struct OtherProgram {
    Database db;
    explicit OtherProgram(const QString &folder)
    {
        if (!db.open(QDir(folder).filePath(QLatin1String(kWorkingDatabaseFile))))
            qWarning() << db.lastError();
    }
    bool write()
    {
        const bool ok
            = db.execute(QStringLiteral("INSERT INTO SplData (splcode, splname) VALUES ('도매', '백업')")).ok();
        if (!ok)
            qWarning() << "the other program could not write:" << db.lastError();
        return ok;
    }
};

} // namespace

class TestSharedFile : public QObject
{
    Q_OBJECT
private slots:
    void idleWindowsLetOthersWrite();
    void engineFailuresAreToldInKorean_data();
    void engineFailuresAreToldInKorean();
};

void TestSharedFile::idleWindowsLetOthersWrite()
{
    MainWindowFixture f(true);
    MainWindow *w = f.window();
    QVERIFY(addRows(f, 600));
    OtherProgram other(f.folder());

    // The drug master and the whole list, each far more than one fetch of rows.
    w->selectReturnGroup(0);
    control<QPushButton>(w, "filterButton")->click();
    QVERIFY(testContext().drugMaster->recordCount() > 256);
    QCOMPARE(w->entryRecords()->recordCount(), 600);
    QVERIFY(control<QTableView>(w, "drugList")->isVisible() && control<QTableView>(w, "entryList")->isVisible());
    QVERIFY(other.write());

    // A search among the entries and a group query on screen.
    control<QLineEdit>(w, "entrySearchBox")->setFocus();
    control<QLineEdit>(w, "entrySearchBox")->setText(QStringLiteral("약품"));
    pressKey(Qt::Key_Return);
    QCOMPARE(w->entryRecords()->recordCount(), 600);
    QVERIFY(other.write());
    w->selectReturnGroup(2);
    control<QPushButton>(w, "filterButton")->click();
    QCOMPARE(w->entryRecords()->recordCount(), 600);
    QVERIFY(other.write());
    // A row far down the list made current, as a scroll to the end does.
    w->entryRecords()->setCurrentRow(599);
    QVERIFY(other.write());

    // The supplier lookup open on 600 names: the other program writes while it is shown.
    bool written = false;
    int shown = 0;
    whenModal([&](QWidget *dialog) {
        shown = find<QTableView>(dialog, "supplierList")->model()->rowCount();
        written = other.write();
        dialog->close();
    });
    control<QLineEdit>(w, "destinationFilterBox")->setFocus();
    control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("도매"));
    pressKey(Qt::Key_Return);
    QVERIFY(shown > 0);
    QVERIFY(written);
    QCOMPARE(f.count("select count(*) from SplData where splname = '백업'"), 5);
}

void TestSharedFile::engineFailuresAreToldInKorean_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("delete while another program writes") << "delete" << "자료를 지우지 못했습니다. 다른 프로그램이 자료 파일을 쓰고 있는지 확인하십시오.\n(database is locked)";
    QTest::newRow("pharmacy save while another program writes") << "pharmacy" << "저장이 취소되었습니다. 다른 프로그램이 자료 파일을 쓰고 있는지 확인하십시오.\n(database is locked)";
    QTest::newRow("destination search without its table") << "lookup" << "자료를 읽지 못했습니다. 자료 파일에 필요한 표가 없습니다. 백업해 둔 자료 파일로 바꾸십시오.\n(no such " "table: SplData)";
    // clang-format on
}

void TestSharedFile::engineFailuresAreToldInKorean()
{
    QFETCH(QString, action);
    QFETCH(QString, expected);
    MainWindowFixture f(true);
    RecordingMessages messages(f.context());
    MainWindow *w = f.window();
    QVERIFY(addRows(f, 3));
    w->selectReturnGroup(0);
    control<QPushButton>(w, "filterButton")->click();
    OtherProgram other(f.folder());
    if (action == "lookup")
        QVERIFY(f.sql("drop table SplData"));
    else
        QVERIFY(other.db.execute("BEGIN IMMEDIATE")); // holds the file for writing

    if (action == "delete") {
        w->entryRecords()->setCurrentRow(0);
        QTest::mouseClick(control<QPushButton>(w, "deleteEntryButton"), Qt::LeftButton);
    } else if (action == "pharmacy") {
        control<QTabWidget>(w, "tabs")->setCurrentIndex(0);
        QTest::mouseClick(control<QPushButton>(w, "savePharmacyButton"), Qt::LeftButton);
    } else {
        clickOption(control<QRadioButton>(w, "wholesalerFilterButton"));
        control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("지오"));
        control<QLineEdit>(w, "destinationFilterBox")->setFocus();
        pressKey(Qt::Key_Return);
    }
    QVERIFY(!messages.shown.isEmpty());
    QCOMPARE(messages.shown.first().text, expected);
    if (action != "lookup") {
        QVERIFY(other.db.rollback());
        // Nothing was lost: the row is still there.
        QCOMPARE(f.count("select count(*) from St_Drug"), 3);
    }
}

QTEST_MAIN(TestSharedFile)
#include "tst_sharedfile.moc"
