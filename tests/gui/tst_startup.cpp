#include "Form1.h"
#include "database.h"
#include "guitest.h"
#include "module1.h"
#include "schema.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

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
};

void TestStartup::firstRunOpensOnPharmacyTab()
{
    MainWindowFixture f(false);
    Form1 *w = f.window();
    QCOMPARE(w->windowTitle(), QStringLiteral("재고의약품 현황 작성용 프로그램(7.29)"));
    QCOMPARE(w->SSTab1->currentIndex(), 0);
    QCOMPARE(w->SSTab1->tabText(0), QStringLiteral("약국정보"));
    QCOMPARE(w->SSTab1->tabText(1), QStringLiteral("재고의약품 입력"));
    QCOMPARE(FocusName(), QStringLiteral("Text1(0)"));
    QCOMPARE(w->Command6->text(), QStringLiteral("종  료"));
    QVERIFY(!w->FirstActivation);
    QVERIFY(!Module1.EntryEdit);
    QCOMPARE(w->Data2, Module1.StockRs.get());
    QCOMPARE(w->Data1, Module1.DrugMasterRs.get());
}

void TestStartup::laterRunOpensOnEntryTab()
{
    MainWindowFixture f(true);
    QCOMPARE(f.window()->SSTab1->currentIndex(), 1);
    QCOMPARE(FocusName(), QStringLiteral("Text2(0)"));
}

void TestStartup::reactivationReloadsNothing()
{
    MainWindowFixture f(true);
    Form1 *w = f.window();
    w->Text2[1]->setFocus();
    QTRY_COMPARE(FocusName(), QStringLiteral("Text2(1)"));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    other.close();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(FocusName(), QStringLiteral("Text2(1)"));
}

void TestStartup::exitButtonClosesWindow()
{
    MainWindowFixture f(true);
    QTest::mouseClick(f.window()->Command6, Qt::LeftButton);
    QTRY_VERIFY(!f.window()->isVisible());
}

void TestStartup::startupFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("not a database") << "junk";
    QTest::newRow("missing b_drug") << "drop table b_drug";
    QTest::newRow("missing PharmInfo") << "drop table PharmInfo";
    QTest::newRow("missing index drugcode") << "drop index drugcode";
}

void TestStartup::startupFailures()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString file = dir.filePath("st_drug.mdb");
    if (fault == "junk") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'j'));
    } else {
        QCOMPARE(PrepareDataFolder(dir.path()), QString());
        Database db;
        QVERIFY(db.open(file));
        QVERIFY2(db.execute(fault), qPrintable(db.lastError()));
    }
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(STOCKRETURN_APP), {"--data-dir", dir.path()});
    QVERIFY(p.waitForFinished(20000));
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains("데이터베이스를 열 수 없습니다"), qPrintable(err));
    if (fault == "junk")
        QVERIFY2(err.contains("not a database"), qPrintable(err));
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
