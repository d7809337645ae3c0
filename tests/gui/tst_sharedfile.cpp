// The working database shared with other programs: an idle program holds no lock on it, and
// what goes wrong when another program holds the file (or the file lacks a table) is told in
// Korean first, with the engine's own text after it.
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "core/text/failuretext.h"
#include "gui/appcontext.h"
#include "gui/main/mainwindow.h"
#include "guitest.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Entries "약품 1" to "약품 n" of the group 도매상, and n supplier names "도매 1" to "도매 n".
bool AddRows(MainWindowFixture &f, int n)
{
    return f.sql(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                                "INSERT INTO St_Drug (EtcName, DrugCode, tmType, tmName, Cost, stUnitA, stUnitT, "
                                "Price, Price_A) SELECT '약품 ' || i, printf('%09d', i), '도매상', '지오영', 100, 1, "
                                "1, 100, 100 FROM k")
                     .arg(n))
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
        const bool ok = db.execute(QStringLiteral("INSERT INTO SplData (splcode, splname) VALUES ('도매', '백업')"));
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
    QVERIFY(AddRows(f, 600));
    OtherProgram other(f.folder());

    // The drug master and the whole list, each far more than one fetch of rows.
    w->ChooseOption1(0);
    w->Command7Click();
    QVERIFY(Module1.DrugMasterRs->recordCount() > 256);
    QCOMPARE(w->Data2->recordCount(), 600);
    QVERIFY(w->DBGrid1->isVisible() && w->DBGrid2->isVisible());
    QVERIFY(other.write());

    // A search among the entries and a group query on screen.
    w->Text2[1]->setFocus();
    w->Text2[1]->setText(QStringLiteral("약품"));
    PressKey(Qt::Key_Return);
    QCOMPARE(w->Data2->recordCount(), 600);
    QVERIFY(other.write());
    w->ChooseOption1(2);
    w->Command7Click();
    QCOMPARE(w->Data2->recordCount(), 600);
    QVERIFY(other.write());
    // A row far down the list made current, as a scroll to the end does.
    w->Data2->setCurrentRow(599);
    QVERIFY(other.write());

    // The supplier lookup open on 600 names: the other program writes while it is shown.
    bool written = false;
    int shown = 0;
    WhenModal([&](QWidget *dialog) {
        shown = Find<QTableView>(dialog, "DBGrid2")->model()->rowCount();
        written = other.write();
        dialog->close();
    });
    w->Text3->setFocus();
    w->Text3->setText(QStringLiteral("도매"));
    PressKey(Qt::Key_Return);
    QVERIFY(shown > 0);
    QVERIFY(written);
    QCOMPARE(f.count("select count(*) from SplData where splname = '백업'"), 5);
}

void TestSharedFile::engineFailuresAreToldInKorean_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    QTest::newRow("delete while another program writes")
        << "delete"
        << "자료를 지우지 못했습니다. 다른 프로그램이 자료 파일을 쓰고 있는지 확인하십시오.\n(database is locked)";
    QTest::newRow("pharmacy save while another program writes")
        << "pharmacy"
        << "저장이 취소되었습니다. 다른 프로그램이 자료 파일을 쓰고 있는지 확인하십시오.\n(database is locked)";
    QTest::newRow("destination search without its table")
        << "lookup"
        << "자료를 읽지 못했습니다. 자료 파일에 필요한 표가 없습니다. 백업해 둔 자료 파일로 바꾸십시오.\n(no such "
           "table: SplData)";
}

void TestSharedFile::engineFailuresAreToldInKorean()
{
    QFETCH(QString, action);
    QFETCH(QString, expected);
    RecordingMessages messages;
    MainWindowFixture f(true);
    MainWindow *w = f.window();
    QVERIFY(AddRows(f, 3));
    w->ChooseOption1(0);
    w->Command7Click();
    OtherProgram other(f.folder());
    if (action == "lookup")
        QVERIFY(f.sql("drop table SplData"));
    else
        QVERIFY(other.db.execute("BEGIN IMMEDIATE")); // holds the file for writing

    if (action == "delete") {
        w->Data2->setCurrentRow(0);
        QTest::mouseClick(w->Command4, Qt::LeftButton);
    } else if (action == "pharmacy") {
        w->SSTab1->setCurrentIndex(0);
        QTest::mouseClick(w->Command9, Qt::LeftButton);
    } else {
        ClickOption(w->Option1[2]);
        w->Text3->setText(QStringLiteral("지오"));
        w->Text3->setFocus();
        PressKey(Qt::Key_Return);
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
