// The drug list import as the pharmacist meets it: the button on the pharmacy tab, the file
// dialog, the progress window and its cancel button, the closing summary, the drug search on the
// new list afterwards; and the same import from the command line, without any window.
#include "../support/controls.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/main/mainwindow.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"
#include "support/testpaths.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The first line is a title that carries the list date, the second the column headings, and four
// drugs follow. The last drug has a quoted name with a comma inside, so cutting that row at each
// comma would give one column too many. Four rows and the date 2024.03.01 are what the summary
// below must report.
const QByteArray kList = QStringLiteral("약제급여목록 (2024.3.1. 기준)\n"
                                        "제품코드,제품명,업체명,단위,상한금액\n"
                                        "641900620,가나다정10mg,가나제약(주),정,1200\n"
                                        "057600010,라마바캡슐,(주)라마제약,캡슐,850\n"
                                        "670600130,사아자주사액(2mL),사아제약,mL/앰플,12500\n"
                                        "644500090,\"차카크림 0.1%, 20g\",차카약품,g/관,3580\n")
                             .toUtf8();

// True only if the file opened and the write took every byte. The file closes when f goes out of
// scope, so its content has left the program's buffers before the caller hands the path to the
// import.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Clicks the import button where it stands, on the pharmacy tab.
void clickImport(MainWindow *w)
{
    // The button is on the first page of the tab widget, and a widget on another page is hidden
    // and cannot take a click.
    control<QTabWidget>(w, "tabs")->setCurrentIndex(0);
    // The callers look at messages and tables right after this returns, so they rely on the whole
    // import, with its closing message, running inside the click.
    QTest::mouseClick(control<QPushButton>(w, "importDrugListButton"), Qt::LeftButton);
}

} // namespace

// Each slot builds its own window fixture, or for the command line its own temporary folder, so no
// slot depends on what another one imported.
class TestDrugListImport : public QObject
{
    Q_OBJECT
private slots:
    void buttonStandsBelowSave();
    void importReplacesMasterAndSearchFindsNewDrugs();
    void cancelThenImportAgain();
    void writingPhaseCannotBeCancelled();
    void failureIsToldAndChangesNothing();
    void commandLineOpensNoWindow();
};

void TestDrugListImport::buttonStandsBelowSave()
{
    MainWindowFixture f(false);
    MainWindow *w = f.window();
    QPushButton *button = find<QPushButton>(w, "importDrugListButton");
    // QVERIFY leaves the test function when it fails, so the lines below do not read through a
    // null pointer.
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("약품목록 가져오기"));
    QVERIFY(button->isVisible());
    // Positions are relative to the parent widget, so the comparison of x and y below has a
    // meaning only if both buttons share one parent.
    QCOMPARE(button->parentWidget(), control<QPushButton>(w, "savePharmacyButton")->parentWidget());
    QCOMPARE(button->x(), control<QPushButton>(w, "savePharmacyButton")->x());
    QVERIFY(button->y() > control<QPushButton>(w, "savePharmacyButton")->geometry().bottom());
    QVERIFY(button->geometry().bottom() < control<QGroupBox>(w, "pharmacyFrame")->geometry().bottom());
}

void TestDrugListImport::importReplacesMasterAndSearchFindsNewDrugs()
{
    MainWindowFixture f(true);
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    MainWindow *w = f.window();
    // This entry lives in St_Drug, while the import replaces B_Drug. It is looked up again after
    // the import to show that the pharmacy's own entries outlive a change of the master list.
    QVERIFY(EntryBuilder()
                .drug("옛약")
                .code("570018160")
                .unit("정")
                .cost(100)
                .destination("제조사", "한국머크")
                .insertInto(f.db()));
    const int supplied = f.count("select count(*) from B_Drug");
    // The new list has 4 drugs. With more than 4 beforehand, a final count of 4 can only mean that
    // the old rows were removed.
    QVERIFY(supplied > 4);

    // Cancelling the file dialog does nothing.
    clickImport(w);
    // No name has been queued in files.names yet, so the scripted dialog answers as if the user
    // had cancelled it.
    QCOMPARE(files.lastTitle, QStringLiteral("약품목록 가져오기"));
    // value(0) gives an empty string for an empty list, so a dialog without filters shows up as a
    // failed comparison and not as a crash.
    QCOMPARE(files.lastFilters.value(0), QStringLiteral("약품목록 (*.xlsx *.xls *.csv)"));
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(f.count("select count(*) from B_Drug"), supplied);

    const QString file = QDir(f.folder()).filePath("급여목록.csv");
    QVERIFY(writeFile(file, kList));
    files.names << file;
    clickImport(w);
    // The count is checked first because at(0) on an empty list would abort the program.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.at(0).title, QStringLiteral("약품목록 가져오기"));
    QCOMPARE(messages.shown.at(0).icon, MsgIcon::Information);
    // The supplied drugs count as deleted, not as changed: all 4 rows read are additions, the
    // changes are 0, and the number put in for %1 is the full count taken before the import.
    QCOMPARE(messages.shown.at(0).text,
             QStringLiteral("약품목록(급여 상한금액표)을 가져왔습니다.\n"
                            "파일: 급여목록.csv\n"
                            "목록 기준일: 2024.03.01\n"
                            "읽은 행: 4\n"
                            "추가: 4\n"
                            "변경: 0 (가격 0, 이름 0, 업체 0, 단위 0)\n"
                            "삭제: %1\n"
                            "거부: 0\n"
                            "약품목록에는 이제 4개 약품이 있습니다.")
                 .arg(supplied));
    QVERIFY(!w->findChild<QProgressDialog *>("drugListProgress")); // the progress window is gone
    QCOMPARE(f.count("select count(*) from B_Drug"), 4);
    QCOMPARE(f.count("select count(*) from St_Drug where EtcName = '옛약' and DrugCode = '570018160'"), 1);
    // The master grid shows the new list at once ...
    QCOMPARE(w->drugRecords()->recordCount(), 4);
    // The recordset and the model behind the grid are checked apart, since the grid could still be
    // attached to the model of the old list.
    QCOMPARE(control<QTableView>(w, "drugList")->model()->rowCount(), 4);

    // ... and the drug search on the entry tab finds the new drugs.
    control<QTabWidget>(w, "tabs")->setCurrentIndex(1);
    // Keyboard focus goes to a widget only in the active window, so the window is activated first,
    // and the focus is then waited for before anything is typed.
    w->activateWindow();
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    typeText(control<QLineEdit>(w, "drugSearchBox"), QStringLiteral("라마"));
    pressKey(Qt::Key_Return);
    QCOMPARE(rowNames(w->drugRecords()), QStringList({QStringLiteral("라마바캡슐")}));
}

void TestDrugListImport::cancelThenImportAgain()
{
    MainWindowFixture f(true);
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    MainWindow *w = f.window();
    QByteArray big = QStringLiteral("제품코드,제품명,업체명,단위,상한금액\n").toUtf8();
    // The codes run from 600000000 to 600002999 without a repeat and the prices from 100 to 3099,
    // so each row is a drug of its own and the later full import must add exactly 3000.
    for (int i = 0; i < 3000; ++i)
        big += QStringLiteral("%1,약품%2정,가나제약,정,%3\n").arg(600000000 + i).arg(i).arg(100 + i).toUtf8();
    const QString file = QDir(f.folder()).filePath("big.csv");
    QVERIFY(writeFile(file, big));
    const int supplied = f.count("select count(*) from B_Drug");

    // The cancel button of the progress window, pressed while the list is read.
    bool cancelled = false;
    QTimer press;
    // clickImport does not return before the import is over, so the press has to come from inside
    // it. The timer fires whenever the import lets events be handled.
    connect(&press, &QTimer::timeout, [&] {
        auto *progress = w->findChild<QProgressDialog *>("drugListProgress");
        // The timer keeps firing for as long as the window is up, so the flag limits the test to
        // one press.
        if (progress && progress->isVisible() && !cancelled) {
            // On a mismatch this leaves only the lambda, with cancelled still false.
            QCOMPARE(progress->windowTitle(), QStringLiteral("약품목록 가져오기"));
            QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
            cancelled = true;
        }
    });
    // An interval of 0 means a shot each time the event queue has been worked off, which gives the
    // press the earliest chance to meet the window.
    press.start(0);
    files.names << file;
    clickImport(w);
    press.stop();
    QVERIFY(cancelled);
    QCOMPARE(messages.texts(),
             QStringList({"약품목록 가져오기를 취소했습니다.\n가져오기 전의 자료가 그대로 남아 있습니다."}));
    QCOMPARE(f.count("select count(*) from B_Drug"), supplied);
    QCOMPARE(w->drugRecords()->recordCount(), supplied);

    // Opened again and left to run, it goes in whole.
    messages.clear();
    files.names << file;
    clickImport(w);
    QCOMPARE(messages.shown.size(), 1);
    // The line breaks on both sides pin the whole line, so a longer number that merely ends in
    // 3,000 would not match.
    QVERIFY2(messages.shown.at(0).text.contains("\n추가: 3,000\n"), qPrintable(messages.shown.at(0).text));
    QCOMPARE(f.count("select count(*) from B_Drug"), 3000);
    QCOMPARE(w->drugRecords()->recordCount(), 3000);
}

void TestDrugListImport::writingPhaseCannotBeCancelled()
{
    // Once the list is read, the window says that the table is being written and that this can no
    // longer be cancelled; a press on the button then changes nothing and the list goes in whole.
    MainWindowFixture f(true);
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    MainWindow *w = f.window();
    const QString file = QDir(f.folder()).filePath("급여목록.csv");
    QVERIFY(writeFile(file, kList));
    QStringList labels;
    QString writingButton;
    // Starts as true, so the check after the import also fails if the watcher never met the
    // writing phase.
    bool writingButtonEnabled = true;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        auto *progress = w->findChild<QProgressDialog *>("drugListProgress");
        if (!progress || !progress->isVisible())
            return;
        // A text is noted only when it differs from the last one, so labels holds the sequence of
        // phases however often the timer fires.
        if (labels.isEmpty() || labels.last() != progress->labelText())
            labels << progress->labelText();
        // An empty writingButton means the writing phase has not been looked at yet. The text and
        // the enabled state are taken before the click, so they describe the button as the user
        // finds it.
        if (progress->labelText().contains("저장") && writingButton.isEmpty()) {
            auto *button = progress->findChild<QPushButton *>();
            writingButton = button->text();
            writingButtonEnabled = button->isEnabled();
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    watch.start(0);
    files.names << file;
    clickImport(w);
    watch.stop();
    QCOMPARE(labels.value(0), QStringLiteral("약품목록을 읽고 있습니다..."));
    QCOMPARE(labels.value(1), QStringLiteral("약품목록을 저장하고 있습니다... (이제 취소할 수 없습니다)"));
    QCOMPARE(writingButton, QStringLiteral("취소할 수 없음"));
    QVERIFY(!writingButtonEnabled);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown.at(0).text.startsWith("약품목록(급여 상한금액표)을 가져왔습니다."),
             qPrintable(messages.shown.at(0).text));
    QCOMPARE(f.count("select count(*) from B_Drug"), 4);

    // The next import starts with the cancel button as it was.
    const int before = f.count("select count(*) from B_Drug");
    bool cancelled = false;
    QTimer press;
    connect(&press, &QTimer::timeout, [&] {
        auto *progress = w->findChild<QProgressDialog *>("drugListProgress");
        if (progress && progress->isVisible() && !cancelled) {
            QCOMPARE(progress->findChild<QPushButton *>()->text(), QStringLiteral("취  소"));
            QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
            cancelled = true;
        }
    });
    press.start(0);
    files.names << file;
    clickImport(w);
    press.stop();
    QVERIFY(cancelled);
    // The messages were not cleared after the first import, so the cancellation is the second one,
    // at index 1.
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY2(messages.shown.at(1).text.startsWith("약품목록 가져오기를 취소했습니다."),
             qPrintable(messages.shown.at(1).text));
    QCOMPARE(f.count("select count(*) from B_Drug"), before);
}

void TestDrugListImport::failureIsToldAndChangesNothing()
{
    MainWindowFixture f(false);
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    MainWindow *w = f.window();
    const QString file = QDir(f.folder()).filePath("가격없음.csv");
    // The heading row lacks the price column while the data row fits the headings, so the missing
    // column is the one thing the import can complain of.
    QVERIFY(writeFile(file, QStringLiteral("제품코드,제품명,업체명,단위\n641900620,가나다정,가나제약,정\n").toUtf8()));
    const int supplied = f.count("select count(*) from B_Drug");
    files.names << file;
    clickImport(w);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.at(0).icon, MsgIcon::Warning);
    QCOMPARE(messages.shown.at(0).text,
             QStringLiteral("약품목록을 가져오지 못했습니다.\n"
                            "1행의 머리행에 '상한금액'(상한금액, 약가, 단가, 상한가) 열이 없습니다.\n"
                            "가져오기 전의 자료가 그대로 남아 있습니다."));
    QCOMPARE(f.count("select count(*) from B_Drug"), supplied);
    QCOMPARE(w->drugRecords()->recordCount(), supplied);
    // The tab is still usable: the first box keeps its place in the order.
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
}

void TestDrugListImport::commandLineOpensNoWindow()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("list.csv");
    QVERIFY(writeFile(file, kList));
    // The rest of the environment is kept, since the program may need it to find its libraries.
    // Only the variables that lead to a display are taken out.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: a program that opened a window could not even start.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(testpaths::app(), {"--import-drug-master", file, "--data-dir", dir.filePath("data")});
    // This is also false when the program could not be started, so the exit status and exit code
    // below are read only after a real run.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(out.startsWith("약품목록(급여 상한금액표)을 가져왔습니다.\n"), qPrintable(out));
    QVERIFY(out.contains("\n추가: 4\n"));
    {
        // The block closes the database before the program runs a second time on the same data
        // folder.
        Database db;
        QVERIFY(db.open(dir.filePath("data/st_drug")));
        QCOMPARE(db.singleRow("select count(*) from B_Drug")->value(0).toInt(), 4);
    }

    // The same QProcess can start again because the first run has finished, and it keeps the
    // environment without a display. A failure must give exit code 1, its text on standard error
    // and nothing on standard output.
    p.start(testpaths::app(),
            {"--import-drug-master", dir.filePath("absent.xlsx"), "--data-dir", dir.filePath("data")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).startsWith("약품목록을 가져오지 못했습니다.\n"));
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

QTEST_MAIN(TestDrugListImport)
#include "tst_druglistimport.moc"
