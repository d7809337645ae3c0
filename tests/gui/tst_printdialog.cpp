// The print/export dialog: the filter taken over at its first activation, the options, the
// supplier search, printing to a PDF (and a printer that fails), the preview and the export; the
// progress window while a job runs, and stopping a job.
#include "../support/controls.h"
#include "core/workbook/export.h"
#include "gui/appcontext.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/print/printdialog.h"
#include "gui/print/progresswindow.h"
#include "gui/print/reportprinter.h"
#include "gui/uihelpers.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"
#include "support/workbookreaders.h"

#include <freexl.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>

namespace {

// Puts one stock entry straight into the fixture's database. A failed QVERIFY in here marks the
// running test as failed but returns from this function alone, so the test itself goes on. With
// all packages chosen, the report's sum counts full and opened packages alike at `cost`: 3+0, 2+1
// and 0+4 at 100 make 1,000.
void addEntry(MainWindowFixture &f, const QString &name, const QString &tmType, const QString &tmName, int full,
              int opened, int cost = 100, const QString &expiry = QStringLiteral("2026-01-31"))
{
    QVERIFY(EntryBuilder()
                .drug(name)
                .code("0640")
                .company("한미", "C1")
                .unit("T")
                .cost(cost)
                .quantities(full, opened)
                .expiry(expiry)
                .destination(tmType, tmName)
                .purchased("2024-01-02")
                .insertInto(f.db()));
}

// Many entries at once: `count` entries over 20 destinations of the manufacturers' group.
void addManyEntries(MainWindowFixture &f, int count)
{
    // The callback varies one template entry by its number i. Destinations go round by i % 20, so
    // entries 0, 20, 40 and so on share one, and a count divisible by 20 spreads evenly: 1100
    // entries give 55 for each destination, 3000 give 150. The drug names stay distinct.
    QVERIFY(plainTabletEntry().insertNumbered(f.db(), count, [](EntryBuilder &e, int i) {
        e.drug(QStringLiteral("약품%1").arg(i)).destination("제조사", QStringLiteral("반품처%1").arg(i % 20));
    }));
}

// Entries enough that a job runs through several polls of the progress window: the export reads
// and writes its rows in one pass and gets through far more of them in the same time.
int jobEntries(const QString &output)
{
    // The callers compare jobRows() with this same number, so it is also the count a job must
    // report when no option narrows the selection.
    return output.endsWith(QLatin1String(".pdf")) ? 3000 : 30000;
}

// The files of a folder, hidden ones too.
QStringList filesIn(const QString &folder)
{
    // QDir::Hidden matters: a temporary written beside its target starts with a dot, as in
    // ".보고서.pdf.k1lled", and a plain listing would miss it. Sorting by name lets two listings of
    // the same folder be compared as lists.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Clicks an option on its indicator (a click beyond its caption misses a radio button).
void choose(QRadioButton *option)
{
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

// Opens the dialog the way a user does and hands back the main window's own instance, which stays
// the same object until its close box discards it. A dialog that does not become active gives a
// warning only, and the caller's checks then decide.
PrintDialog *openDialog(MainWindow *w)
{
    QTest::mouseClick(control<QPushButton>(w, "printDialogButton"), Qt::LeftButton);
    PrintDialog *dlg = w->printDialog();
    if (!QTest::qWaitForWindowActive(dlg))
        qWarning("the print dialog did not become active");
    // The filter is taken over at the first activation, not when the dialog is created. Tests that
    // read the options straight after opening need this wait, or they could see the state from
    // before the copy.
    waitFor([dlg] { return dlg->activated(); });
    return dlg;
}

// Returns the text of a PDF, one string for each page, by way of the pdftotext tool, which must be
// installed. -layout keeps captions and values of one printed line together, so a test can look
// for a whole phrase. No output gives an empty list, which is why callers compare the size before
// they index a page.
QStringList pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so two pages arrive as "A\fB\f" and split into
    // "A", "B" and an empty rest. Without this step every page count would be one too high.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Counts the rows of the first worksheet with freexl, a reader independent of the code that wrote
// the file. The caption row counts too, so two entries give 3. The result is 0 when the file
// cannot be opened or its sheet cannot be selected.
int xlsRows(const QString &file)
{
    const void *handle = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    // freexl takes a plain C path, so the name goes through QFile::encodeName; the tests use
    // Korean file names. The && chain stops at the first failure and leaves `rows` at 0.
    if (freexl_open(QFile::encodeName(file).constData(), &handle) == FREEXL_OK
        && freexl_select_active_worksheet(handle, 0) == FREEXL_OK)
        freexl_worksheet_dimensions(handle, &rows, &columns);
    freexl_close(handle);
    return int(rows);
}

} // namespace

// Tests the print dialog through its real controls. QTest runs the private slots in the order
// declared, once for each row where a "_data" slot supplies rows. Each test builds its own
// MainWindowFixture, so no entries or options pass from one to the next. The doubles that record
// messages or answer file dialogs are declared after the fixture whose context they use, so they
// are destroyed before it. QTest::mouseClick delivers its event directly: a click on a command
// returns once the job or modal window it started has ended, and results can be checked on the
// next line.
class TestPrintDialog : public QObject
{
    Q_OBJECT
private slots:
    void firstActivationCopiesFilter_data();
    void firstActivationCopiesFilter();
    void laterActivationsKeepOptions();
    void closeBoxDiscardsDialog();
    void destinationOptionKeepsText();
    void destinationOptionActsHoweverChosen_data();
    void destinationOptionActsHoweverChosen();
    void supplierSearch();
    void printsToPdf();
    void printsChosenSelection();
    void killedPrintJobsTemporariesAreRemoved();
    void emptySelection();
    void failingPrinter();
    void preview();
    void excelCancelled();
    void excelExport_data();
    void excelExport();
    void excelUnwritable();
    void expiryHorizon_data();
    void expiryHorizon();
    void progressWhileJobRuns_data();
    void progressWhileJobRuns();
    void cancelJob_data();
    void cancelJob();
    void machinePrintersNeverUsed();
    void detailLinesWithLeadingFitA4();
    void keyboardOrder();
    void longPrinterNameEndsWithEllipsis();
};

// Columns: the text typed in the main window, the number of its group button, then the number of
// the option expected in the dialog and the text expected beside it. A real name wins over the
// group: " 지오영 " with group 0 gives option 4. Three blanks count as no name, so group 3 stays
// option 3 and the text is empty.
void TestPrintDialog::firstActivationCopiesFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("mainOption");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("text");
    QTest::newRow("typed name, blanks kept") << " 지오영 " << 0 << 4 << " 지오영 ";
    QTest::newRow("wholesalers") << "" << 2 << 2 << "";
    QTest::newRow("blank name: the group") << "   " << 3 << 3 << "";
    QTest::newRow("all") << "" << 0 << 0 << "";
}

void TestPrintDialog::firstActivationCopiesFilter()
{
    QFETCH(QString, typed);
    QFETCH(int, mainOption);
    QFETCH(int, option);
    QFETCH(QString, text);
    MainWindowFixture f;
    MainWindow *w = f.window();
    // The main window's filter has to be complete before the dialog opens, because it is copied at
    // that moment.
    control<QRadioButton>(w, groupFilterButtonName(mainOption))->setChecked(true);
    control<QLineEdit>(w, "destinationFilterBox")->setText(typed);
    PrintDialog *dlg = openDialog(w);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("재고의약품 인쇄"));
    QVERIFY(control<QRadioButton>(dlg, reportDestinationButtonName(option))->isChecked());
    QCOMPARE(control<QLineEdit>(dlg, "reportDestinationBox")->text(), text);
    // The text box is usable with option 4, the single named destination, and disabled with each
    // group option in the table.
    QCOMPARE(control<QLineEdit>(dlg, "reportDestinationBox")->isEnabled(), option == 4);
    // Focus may arrive a few events after the activation, so this polls where a plain comparison
    // could come too early.
    if (option == 4)
        QTRY_COMPARE(focusName(), QStringLiteral("reportDestinationBox"));
    QVERIFY(control<QRadioButton>(dlg, "allPackagesButton")->isChecked());
    QVERIFY(!dlg->isModal());
    QVERIFY(w->isEnabled()); // the main window stays usable
}

// The copy of the filter happens once for each dialog object. Hiding it with the cancel button or
// Escape keeps the object and its options; a later opening shows them unchanged even though the
// main window's filter has moved on.
void TestPrintDialog::laterActivationsKeepOptions()
{
    MainWindowFixture f;
    MainWindow *w = f.window();
    control<QRadioButton>(w, "manufacturerFilterButton")->setChecked(true);
    PrintDialog *dlg = openDialog(w);
    QVERIFY(control<QRadioButton>(dlg, "manufacturersButton")->isChecked());
    choose(control<QRadioButton>(dlg, "associationButton"));
    choose(control<QRadioButton>(dlg, "openedOnlyButton"));
    QTest::mouseClick(control<QPushButton>(dlg, "cancelPrintButton"), Qt::LeftButton); // "취  소" hides
    QVERIFY(!dlg->isVisible());
    // On a first activation this name would select oneDestinationButton and fill the box. The
    // associationButton still checked and the box still empty further down show that nothing was
    // copied a second time.
    control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("지오영"));
    // The main window has to be active again first, so that the next opening gives the dialog a
    // genuine new activation, the very event that must not copy the filter now.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    PrintDialog *again = openDialog(w);
    QCOMPARE(again, dlg);
    QVERIFY(control<QRadioButton>(dlg, "associationButton")->isChecked());
    QVERIFY(control<QRadioButton>(dlg, "openedOnlyButton")->isChecked());
    QCOMPARE(control<QLineEdit>(dlg, "reportDestinationBox")->text(), QString());
    // Escape hides it too, and keeps it.
    QTest::keyClick(dlg, Qt::Key_Escape);
    QTRY_VERIFY(!dlg->isVisible());
    QCOMPARE(w->printDialog(), dlg);
}

// The counterpart of hiding: the close box destroys the dialog, so the next opening makes a new
// one with default options and a fresh copy of the filter.
void TestPrintDialog::closeBoxDiscardsDialog()
{
    MainWindowFixture f;
    MainWindow *w = f.window();
    // QPointer turns null when its object is deleted. A plain pointer could not show that and
    // would be left dangling.
    QPointer<PrintDialog> dlg = openDialog(w);
    choose(control<QRadioButton>(dlg, "fullPacksOnlyButton"));
    dlg->close(); // the close box
    // The check polls, so a deletion that waits for the event loop gets its chance to run.
    QTRY_VERIFY(dlg.isNull());
    // A filter changed since the first opening tells a new copy from a remembered one. Likewise
    // fullPacksOnlyButton, chosen in the discarded dialog, must not reappear in the new one.
    control<QRadioButton>(w, "wholesalerFilterButton")->setChecked(true);
    PrintDialog *fresh = openDialog(w);
    QVERIFY(control<QRadioButton>(fresh, "allPackagesButton")->isChecked());
    QVERIFY(control<QRadioButton>(fresh, "wholesalersButton")->isChecked()); // the filter copied again
}

// Choosing another option disables the text box but does not clear it, so going back to the named
// destination finds the name still there.
void TestPrintDialog::destinationOptionKeepsText()
{
    MainWindowFixture f;
    PrintDialog *dlg = openDialog(f.window());
    choose(control<QRadioButton>(dlg, "oneDestinationButton"));
    QVERIFY(control<QLineEdit>(dlg, "reportDestinationBox")->isEnabled());
    QTRY_COMPARE(focusName(), QStringLiteral("reportDestinationBox"));
    typeText(control<QLineEdit>(dlg, "reportDestinationBox"), QStringLiteral("대웅"));
    choose(control<QRadioButton>(dlg, "allDestinationsButton"));
    QVERIFY(!control<QLineEdit>(dlg, "reportDestinationBox")->isEnabled());
    QCOMPARE(control<QLineEdit>(dlg, "reportDestinationBox")->text(), QStringLiteral("대웅"));
    choose(control<QRadioButton>(dlg, "oneDestinationButton"));
    QCOMPARE(control<QLineEdit>(dlg, "reportDestinationBox")->text(), QStringLiteral("대웅"));
}

// setChecked() makes a button emit toggled() but not clicked(). Enabling the box in answer to
// clicks alone would therefore pass with a mouse and fail in the first row.
void TestPrintDialog::destinationOptionActsHoweverChosen_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("checked by the program or the keyboard") << "setChecked";
    QTest::newRow("a screen reader's press") << "press";
    QTest::newRow("a screen reader's toggle") << "toggle";
}

void TestPrintDialog::destinationOptionActsHoweverChosen()
{
    QFETCH(QString, way);
    MainWindowFixture f;
    PrintDialog *dlg = openDialog(f.window());
    auto *box = control<QLineEdit>(dlg, "reportDestinationBox");
    // With nothing typed in the main window the dialog starts on a group option, so the box begins
    // disabled and its later state is due to the option chosen here.
    QVERIFY(!box->isEnabled());
    chooseOptionBy(control<QRadioButton>(dlg, "oneDestinationButton"), way);
    QVERIFY(control<QRadioButton>(dlg, "oneDestinationButton")->isChecked());
    QVERIFY(box->isEnabled());
    QTRY_COMPARE(focusName(), QStringLiteral("reportDestinationBox"));
    typeText(box, QStringLiteral("대웅"));
    chooseOptionBy(control<QRadioButton>(dlg, "wholesalersButton"), way);
    QVERIFY(!box->isEnabled());
    QCOMPARE(box->text(), QStringLiteral("대웅"));
    chooseOptionBy(control<QRadioButton>(dlg, "oneDestinationButton"), way);
    QVERIFY(box->isEnabled());
}

// Follows the search from reportDestinationBox through its outcomes: no match, a match taken over,
// and a lookup cancelled. Return and Down both start it. The keys are sent without naming a
// widget, so the focus has to be in the box before each of them.
void TestPrintDialog::supplierSearch()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    // Replacing the supplier table makes the expected counts exact: three names in all, one of
    // them containing a percent sign.
    f.sql(QStringLiteral("delete from SplData"));
    f.sql(QStringLiteral("insert into SplData (splcode, splname) values ('도매', '지오영'), ('도매', '백제약품'), "
                         "('제약', '100%제약')"));
    PrintDialog *dlg = openDialog(f.window());
    choose(control<QRadioButton>(dlg, "oneDestinationButton"));
    QTRY_COMPARE(focusName(), QStringLiteral("reportDestinationBox"));

    // No match: the message, the focus back in reportDestinationBox.
    typeText(control<QLineEdit>(dlg, "reportDestinationBox"), QStringLiteral("없는곳"));
    pressKey(Qt::Key_Return);
    QCOMPARE(messages.texts(), QStringList {"입력한 제약/도매가 없습니다!"});
    QCOMPARE(focusName(), QStringLiteral("reportDestinationBox"));
    QVERIFY(dlg->isVisible());

    // A "%" is matched as itself.
    control<QLineEdit>(dlg, "reportDestinationBox")->setText(QStringLiteral("%"));
    // Prepared before the key press, because the lookup is modal and pressKey() does not return
    // while it is open. The callback must close the lookup itself, here with Return, which accepts
    // the selected row.
    whenModal([](QWidget *lookup) {
        auto *form2 = qobject_cast<LookupDialog *>(lookup);
        QVERIFY(form2);
        QCOMPARE(form2->windowTitle(), QStringLiteral("제약/도매 명칭 검색"));
        // Used as an SQL wildcard, "%" would match all three names. One row shows that it was
        // searched for literally and found only in "100%제약".
        QCOMPARE(control<QTableView>(form2, "supplierList")->model()->rowCount(), 1);
        pressKey(Qt::Key_Return);
    });
    pressKey(Qt::Key_Down);
    QCOMPARE(control<QLineEdit>(dlg, "reportDestinationBox")->text(), QStringLiteral("100%제약"));
    // A name taken over moves the focus on to printing, whereas a failed or cancelled search
    // leaves it in the box for another try.
    QTRY_COMPARE(focusName(), QStringLiteral("printButton"));

    // An empty text lists every name; cancelling leaves the text as it was.
    control<QLineEdit>(dlg, "reportDestinationBox")->clear();
    control<QLineEdit>(dlg, "reportDestinationBox")->setFocus();
    // The count is carried out of the callback and compared afterwards, since a failed QCOMPARE
    // inside would leave only the callback, with the lookup still open. Starting from 0 also
    // exposes a lookup that never appeared.
    int rows = 0;
    whenModal([&rows](QWidget *lookup) {
        rows = control<QTableView>(qobject_cast<LookupDialog *>(lookup), "supplierList")->model()->rowCount();
        pressKey(Qt::Key_Escape);
    });
    pressKey(Qt::Key_Return);
    QCOMPARE(rows, 3);
    QCOMPARE(control<QLineEdit>(dlg, "reportDestinationBox")->text(), QString());
    QTRY_COMPARE(focusName(), QStringLiteral("reportDestinationBox"));
    // Still the one message from the search without a match: neither the accepted nor the
    // cancelled lookup adds another.
    QCOMPARE(messages.shown.size(), 1);
}

// A whole print job: choose the PDF, print, then read the file back. Each destination starts its
// own page, and the pages follow the destinations' names, so 지오영 comes before 한미약품 although its
// entries were inserted later.
void TestPrintDialog::printsToPdf()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    addEntry(f, QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 3, 0);
    addEntry(f, QStringLiteral("나약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 2, 1);
    addEntry(f, QStringLiteral("다약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 0, 4);
    addEntry(f, QStringLiteral("라약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 5, 0);
    addEntry(f, QStringLiteral("마약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 1, 0);
    const QString pdf = QDir(f.folder()).filePath(QStringLiteral("보고서.pdf"));
    f.printers().file = pdf;
    PrintDialog *dlg = openDialog(f.window());
    QTest::mouseClick(control<QPushButton>(dlg, "choosePrinterButton"), Qt::LeftButton); // "수 정": the printer dialog
    QCOMPARE(f.printers().calls, 1);
    QCOMPARE(control<QLabel>(dlg, "printerNameLabel")->text(), QStringLiteral("PDF: 보고서.pdf"));

    QTest::mouseClick(control<QPushButton>(dlg, "printButton"), Qt::LeftButton);
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
    QVERIFY(!dlg->isVisible());
    QVERIFY(!dlg->progressWindow()->isVisible());
    // The hidden progress window keeps the title and the percentage of the job that has just
    // ended, which is why they can still be read here.
    QCOMPARE(dlg->progressWindow()->windowTitle(), QStringLiteral("인쇄작업 준비중"));
    QCOMPARE(control<QLabel>(dlg->progressWindow(), "percentLabel")->text(), QStringLiteral(" 100"));
    QCOMPARE(control<QLabel>(dlg->progressWindow(), "percentCaption")->text(), QStringLiteral("% 완료!"));
    QCOMPARE(dlg->jobRows(), 5);

    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages[0].contains(QStringLiteral("재고의약품 현황")));
    QVERIFY(pages[0].contains(QStringLiteral("거래 제약회사(도매상) : 지오영")));
    QVERIFY(pages[0].contains(QStringLiteral("품목수 : 2 개")));
    QVERIFY(pages[1].contains(QStringLiteral("거래 제약회사(도매상) : 한미약품")));
    QVERIFY(pages[1].contains(QStringLiteral("품목수 : 3 개")));
    // All packages count: (3+0) + (2+1) + (0+4) = 10 packages at 100 each.
    QVERIFY(pages[1].contains(QStringLiteral("합 계 : 1,000 원")));
    QVERIFY(pages[1].contains(QStringLiteral("확인자 :")));
    QVERIFY(!pages.join(QString()).contains(QChar(1))); // no stray characters for the blanks
    // Written under a temporary name and renamed: nothing else is left in the folder.
    QCOMPARE(filesIn(f.folder()).filter(QStringLiteral("보고서")), QStringList {"보고서.pdf"});
}

namespace {

// A process that has `file` open, as a print job holds its temporary while `lp` reads it: a
// shell that creates the file, keeps it open and waits.
bool startHolding(QProcess &holder, const QString &file)
{
    // The file is passed as $0, so its name needs no quoting inside the script. Descriptor 3
    // creates it and keeps it open, and "held" is printed only after that. The last exec replaces
    // the shell with sleep, so a kill hits the very process that holds the file instead of leaving
    // a child behind with it open.
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3>\"$0\"; echo held; exec sleep 600"), file});
    // Waiting for the word "held" guarantees that the file exists and is open before the test goes
    // on. False means that the holder did not get that far within ten seconds.
    return holder.waitForReadyRead(10000) && holder.readAll().trimmed() == "held";
}

} // namespace

void TestPrintDialog::killedPrintJobsTemporariesAreRemoved()
{
    // Jobs killed (SIGKILL) while they held their temporaries: one handed to a printer, in the
    // temporary folder, and one writing the chosen PDF, beside it. Other jobs still hold theirs.
    // The next job removes the killed ones' and nothing else.
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    addEntry(f, QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 3, 0);
    const QString pdf = QDir(f.folder()).filePath(QStringLiteral("보고서.pdf"));
    const QDir temp = QDir::temp();
    // Both sets of names have the form of a job's temporary, a fixed part and six characters. The
    // names therefore give no ground to remove one and keep the other; the difference is whether a
    // living process still has the file open.
    const QStringList killedFiles = {temp.filePath(QStringLiteral("stockreturn-report-k1lled.pdf")),
                                     QDir(f.folder()).filePath(QStringLiteral(".보고서.pdf.k1lled"))};
    const QStringList runningFiles = {temp.filePath(QStringLiteral("stockreturn-report-runn1n.pdf")),
                                      QDir(f.folder()).filePath(QStringLiteral(".보고서.pdf.runn1n"))};
    // Each holder must have ended before the print starts, or its file would still count as in
    // use. A killed process cannot tidy up after itself, so the file is expected to outlive it.
    for (const QString &file : killedFiles) {
        QProcess job;
        QVERIFY(startHolding(job, file));
        job.kill(); // SIGKILL
        QVERIFY(job.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(file));
    }
    QProcess running[2];
    for (int i = 0; i < 2; ++i)
        QVERIFY(startHolding(running[i], runningFiles.at(i)));
    // The temporary folder is shared with the rest of the machine, so the clean-up must also run
    // when a check fails and returns early. The guard is declared after `running` and so runs
    // while the processes still exist; it ends them before removing their files. Files the job has
    // already removed are simply not there to delete.
    const auto endRunning = qScopeGuard([&] {
        for (QProcess &job : running) {
            job.kill();
            job.waitForFinished(10000);
        }
        for (const QString &file : runningFiles + killedFiles)
            QFile::remove(file);
    });
    // A file of a like name that is no job's temporary.
    const QString usersFile = temp.filePath(QStringLiteral("stockreturn-report-abc12.pdf"));
    QFile users(usersFile);
    QVERIFY(users.open(QIODevice::WriteOnly));
    users.close();
    const auto removeUsers = qScopeGuard([&] { QFile::remove(usersFile); });

    f.printers().file = pdf;
    PrintDialog *dlg = openDialog(f.window());
    QTest::mouseClick(control<QPushButton>(dlg, "choosePrinterButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(dlg, "printButton"), Qt::LeftButton);
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
    QCOMPARE(pdfPages(pdf).size(), 1);
    // A single job writing to a PDF clears leftovers in both places, the temporary folder and the
    // folder of its target.
    for (const QString &file : killedFiles)
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
    for (const QString &file : runningFiles + QStringList {usersFile})
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
}

// Destination and package options work together. 가약 goes to the association but has no opened
// packages, 다약 has opened ones but goes to a wholesaler, so 나약 alone meets both conditions.
void TestPrintDialog::printsChosenSelection()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    addEntry(f, QStringLiteral("가약"), QStringLiteral("약사회"), QStringLiteral("서초구분회"), 3, 0);
    addEntry(f, QStringLiteral("나약"), QStringLiteral("약사회"), QStringLiteral("서초구분회"), 2, 1, 500);
    addEntry(f, QStringLiteral("다약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 0, 4);
    const QString pdf = QDir(f.folder()).filePath(QStringLiteral("a.pdf"));
    f.printers().file = pdf;
    PrintDialog *dlg = openDialog(f.window());
    choose(control<QRadioButton>(dlg, "associationButton"));
    choose(control<QRadioButton>(dlg, "openedOnlyButton"));
    QTest::mouseClick(control<QPushButton>(dlg, "printButton"),
                      Qt::LeftButton); // no printer chosen yet: asks for the PDF
    QCOMPARE(f.printers().calls, 1);
    // The two conditions are compared character by character, blanks included. The second begins
    // with "And" and so depends on a condition standing before it.
    QCOMPARE(dlg->selection().destinationFilter(), QStringLiteral(" Where tmType = '약사회' "));
    QCOMPARE(dlg->selection().packageFilter(), QStringLiteral(" And  stUnitP  > 0 "));
    QCOMPARE(dlg->jobRows(), 1);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages[0].contains(QStringLiteral("나약")));
    QVERIFY(!pages[0].contains(QStringLiteral("가약")));
    // With opened packages only, the sum leaves out the full ones: 1 opened at 500 gives 500,
    // where all 3 packages of 나약 would give 1,500.
    QVERIFY(pages[0].contains(QStringLiteral("합 계 : 500 원")));
}

// A named destination without a name selects nothing, not everything, although the database holds
// an entry. The selection is checked before a printer is asked for: no call reaches the printer
// dialog, and no file is created.
void TestPrintDialog::emptySelection()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    addEntry(f, QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 3, 0);
    f.printers().file = QDir(f.folder()).filePath(QStringLiteral("none.pdf"));
    PrintDialog *dlg = openDialog(f.window());
    choose(control<QRadioButton>(dlg, "oneDestinationButton")); // a named destination, left empty
    QTest::mouseClick(control<QPushButton>(dlg, "printButton"), Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList {"인쇄할 약품이 없습니다!"});
    QCOMPARE(f.printers().calls, 0);
    QVERIFY(!QFile::exists(f.printers().file));
    QVERIFY(!dlg->progressWindow()->isVisible());
}

// The folder "missing" does not exist, so choosing the printer succeeds and the failure comes when
// the PDF is to be written. The user gets one message with the reason and the full path, and the
// progress window does not stay behind.
void TestPrintDialog::failingPrinter()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    addEntry(f, QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 3, 0);
    const QString pdf = QDir(f.folder()).filePath(QStringLiteral("missing/report.pdf"));
    f.printers().file = pdf;
    PrintDialog *dlg = openDialog(f.window());
    QTest::mouseClick(control<QPushButton>(dlg, "printButton"), Qt::LeftButton);
    QCOMPARE(messages.texts(),
             QStringList {QStringLiteral("인쇄하지 못했습니다.\n(PDF 파일 %1을(를) 만들 수 없습니다.)").arg(pdf)});
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(!dlg->progressWindow()->isVisible());
}

// A page takes 55 entries, so the 56 of 한미약품 run on to a second page; the single one of 지오영 needs
// a page of its own, which makes 3.
void TestPrintDialog::preview()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    for (int i = 0; i < 56; ++i)
        addEntry(f, QStringLiteral("약%1").arg(i), QStringLiteral("제조사"), QStringLiteral("한미약품"), 1, 0);
    addEntry(f, QStringLiteral("가약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 1, 0);
    PrintDialog *dlg = openDialog(f.window());
    // -1 is no possible page count, so it also shows when the preview never opened.
    int pages = -1;
    // Set up before the click, since the click returns only once the preview is closed. The
    // callback waits until the preview has laid out its pages, because the count can still be 0
    // when the window appears, and then closes it.
    whenModal([&pages](QWidget *w) {
        auto *previewDialog = qobject_cast<QPrintPreviewDialog *>(w);
        QVERIFY(previewDialog);
        auto *widget = previewDialog->findChild<QPrintPreviewWidget *>();
        QVERIFY(widget);
        waitFor([widget] { return widget->pageCount() > 0; });
        pages = widget->pageCount();
        previewDialog->reject();
    });
    QTest::mouseClick(control<QPushButton>(dlg, "previewButton"), Qt::LeftButton);
    QCOMPARE(pages, 3);
    QVERIFY(messages.shown.isEmpty());
    // Unlike printing, a preview leaves the dialog open for a further choice.
    QVERIFY(dlg->isVisible());
}

// With no name prepared, the scripted file dialog answers as if the user had cancelled. The export
// then reports the cancellation and leaves the dialog open. value() yields an empty string for a
// filter that is not there, so a short list fails the comparison and does not crash.
void TestPrintDialog::excelCancelled()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    PrintDialog *dlg = openDialog(f.window());
    QTest::mouseClick(control<QPushButton>(dlg, "excelButton"), Qt::LeftButton);
    QCOMPARE(files.lastTitle, QStringLiteral("저장할 Excel파일명"));
    QCOMPARE(files.lastFilters.value(0), QStringLiteral("excel(*.xls)"));
    QCOMPARE(files.lastFilters.value(1), QStringLiteral("Excel 통합 문서(*.xlsx)"));
    QCOMPARE(messages.texts(), QStringList {"작업이 취소되었습니다!"});
    QVERIFY(dlg->isVisible());
}

void TestPrintDialog::excelExport_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << "재고.xls";
    QTest::newRow("xlsx") << "재고.xlsx";
}

// Exports a selection over an existing file and reads the workbook back cell by cell. Of the three
// entries the two for the wholesaler are taken, so with the captions the sheet has 3 rows.
void TestPrintDialog::excelExport()
{
    QFETCH(QString, name);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    addEntry(f, QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 3, 0);
    addEntry(f, QStringLiteral("나약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 2, 1);
    addEntry(f, QStringLiteral("다약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 0, 4);
    const QString file = QDir(f.folder()).filePath(name);
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly)); // an older file of that name is replaced
    old.write("old");
    old.close();
    files.names << file;
    PrintDialog *dlg = openDialog(f.window());
    choose(control<QRadioButton>(dlg, "wholesalersButton"));
    QTest::mouseClick(control<QPushButton>(dlg, "excelButton"), Qt::LeftButton);
    // The count is checked first because the next lines index the list; exactly one message is
    // expected.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text, file + QStringLiteral("로 저장되었습니다."));
    QCOMPARE(messages.shown[0].title, QStringLiteral("전송완료"));
    QVERIFY(!dlg->isVisible());
    QVERIFY(!dlg->progressWindow()->isVisible());
    // isHidden() and not !isVisible(): a child of a hidden window is invisible in any case, so
    // only the explicit flag shows that the bar itself was put away after the job.
    QVERIFY(control<QProgressBar>(dlg->progressWindow(), "progressBar")->isHidden());
    QCOMPARE(dlg->progressWindow()->windowTitle(), QStringLiteral("엑셀파일변환 준비중"));
    // The captions and the two entries of the chosen destination, each cell with its own type.
    const ReadBack back = readWorkbook(file);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    QCOMPARE(back.rows, 3);
    for (int c = 0; c < 16; ++c)
        QCOMPARE(back.cells.at({0, c}), QVariant(exportCaptions()[c]));
    // Expected values by sheet row: row 0 holds the captions, so entry r stands at index r - 1.
    // The numbers are doubles because the number cells are compared as such.
    const QStringList names = {QStringLiteral("나약"), QStringLiteral("다약")};
    const QList<double> full = {2, 0}, opened = {1, 4};
    for (int r = 1; r <= 2; ++r) {
        QCOMPARE(back.cells.at({r, 0}), QVariant(names[r - 1]));
        // Written as a number, 0640 would come back as 640 without its leading zero.
        QCOMPARE(back.cells.at({r, 1}), QVariant(QStringLiteral("0640"))); // a code stays a text
        QCOMPARE(back.cells.at({r, 5}), QVariant(100.0));
        QCOMPARE(back.cells.at({r, 6}), QVariant(full[r - 1]));
        QCOMPARE(back.cells.at({r, 7}), QVariant(opened[r - 1]));
        QCOMPARE(back.cells.at({r, 11}), QVariant(QStringLiteral("지오영")));
        QCOMPARE(back.cells.at({r, 15}), QVariant(QStringLiteral("2024-01-02")));
    }
    if (name.endsWith(QLatin1String(".xls"))) {
        // The .xls file is read a second time with freexl, which must find the same 3 rows.
        // checkXlsReaders() returns what other readers complain of, and an empty text means no
        // complaint.
        QCOMPARE(xlsRows(file), 3);
        const QString readers = checkXlsReaders(file);
        QVERIFY2(readers.isEmpty(), qPrintable(readers));
    }
}

void TestPrintDialog::expiryHorizon_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("report") << "기한.pdf";
    QTest::newRow("xls") << "기한.xls";
    QTest::newRow("xlsx") << "기한.xlsx";
}

void TestPrintDialog::expiryHorizon()
{
    // The list's horizon and group go over to the dialog; the report and the workbook take the
    // entries of both, the report stating the horizon in its head.
    QFETCH(QString, output);
    MainWindowFixture f; // today is 15 June 2025
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    // Within 3 months of 15 June means 2025-06-15 to 2025-09-15, both days included. 가약 and 나약 sit
    // on the two ends; 라약 is a day too early and 다약 a day too late. 마약 has a fitting date but
    // belongs to the manufacturers' group. 바약 has a month without a day and is left out, although
    // July lies within the range.
    addEntry(f, QStringLiteral("가약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 1, 0, 100, "2025-06-15");
    addEntry(f, QStringLiteral("나약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 2, 0, 100, "2025-09-15");
    addEntry(f, QStringLiteral("다약"), QStringLiteral("도매상"), QStringLiteral("백제약품"), 3, 0, 100, "2025-09-16");
    addEntry(f, QStringLiteral("라약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 4, 0, 100, "2025-06-14");
    addEntry(f, QStringLiteral("마약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 5, 0, 100, "2025-07-01");
    addEntry(f, QStringLiteral("바약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 6, 0, 100, "2025-07");
    MainWindow *w = f.window();
    control<QRadioButton>(w, "wholesalerFilterButton")->setChecked(true);
    // The enum value serves as the index, so the entries of the box must stand in the order of
    // ExpiryChoice. Index 0 is "전체", ExpiryChoice::All, as the end of this test relies on.
    control<QComboBox>(w, "expiryFilterBox")->setCurrentIndex(int(ExpiryChoice::Within3Months));
    PrintDialog *dlg = openDialog(w);
    QVERIFY(control<QRadioButton>(dlg, "wholesalersButton")->isChecked());
    QCOMPARE(control<QComboBox>(dlg, "reportExpiryBox")->currentText(), QStringLiteral("3개월 이내"));
    const QString file = QDir(f.folder()).filePath(output);
    const QStringList taken = {QStringLiteral("가약"), QStringLiteral("나약")};
    if (output.endsWith(QLatin1String(".pdf"))) {
        f.printers().file = file;
        QTest::mouseClick(control<QPushButton>(dlg, "printButton"), Qt::LeftButton);
        QCOMPARE(dlg->jobRows(), 2);
        const QStringList pages = pdfPages(file);
        QCOMPARE(pages.size(), 1);
        QVERIFY2(pages[0].contains(QStringLiteral("유효기간 : 3개월 이내 (2025-06-15 ~ 2025-09-15)")),
                 qPrintable(pages[0]));
        // All six names are looked for, so an entry wrongly printed is noticed as well as one left
        // out.
        for (const char *name : {"가약", "나약", "다약", "라약", "마약", "바약"})
            QCOMPARE(pages[0].contains(QString::fromUtf8(name)), taken.contains(QString::fromUtf8(name)));
        // 1 package of 가약 and 2 of 나약 at 100 each.
        QVERIFY(pages[0].contains(QStringLiteral("합 계 : 300 원")));
    } else {
        files.names << file;
        QTest::mouseClick(control<QPushButton>(dlg, "excelButton"), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList {file + QStringLiteral("로 저장되었습니다.")});
        const ReadBack back = readWorkbook(file);
        QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
        // One row of captions and the two entries.
        QCOMPARE(back.rows, 1 + taken.size());
        for (int r = 1; r <= taken.size(); ++r)
            QCOMPARE(back.cells.at({r, 0}), QVariant(taken[r - 1]));
    }
    // Opened again, the dialog keeps the horizon chosen in it; "전체" takes every date again.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The main window goes back to every date while the dialog stays at three months: the horizon,
    // like the other options, is copied at the first activation only.
    control<QComboBox>(w, "expiryFilterBox")->setCurrentIndex(0);
    QCOMPARE(openDialog(w), dlg);
    QCOMPARE(control<QComboBox>(dlg, "reportExpiryBox")->currentText(), QStringLiteral("3개월 이내"));
    control<QComboBox>(dlg, "reportExpiryBox")->setCurrentIndex(0);
    // No job runs here, so the state of the controls is brought into selection() by hand. With the
    // horizon at All, where() adds no condition on dates and consists of the group's condition
    // alone.
    dlg->readOptions();
    QCOMPARE(dlg->selection().expiry, ExpiryChoice::All);
    QCOMPARE(dlg->selection().where(), QStringLiteral(" Where tmType = '도매상' "));
}

// As with the failing printer, the target's folder does not exist. The reason given here names the
// missing folder, where the PDF's message names the file.
void TestPrintDialog::excelUnwritable()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    addEntry(f, QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 3, 0);
    const QString file = QDir(f.folder()).filePath(QStringLiteral("없는폴더/재고.xls"));
    files.names << file;
    PrintDialog *dlg = openDialog(f.window());
    QTest::mouseClick(control<QPushButton>(dlg, "excelButton"), Qt::LeftButton);
    QCOMPARE(messages.texts(),
             QStringList {QStringLiteral("Excel 파일로 저장하지 못했습니다.\n(폴더 %1이(가) 없습니다.)")
                              .arg(QDir(f.folder()).filePath(QStringLiteral("없는폴더")))});
    QVERIFY(!QFile::exists(file));
    QVERIFY(!dlg->progressWindow()->isVisible());
}

void TestPrintDialog::progressWhileJobRuns_data()
{
    QTest::addColumn<QString>("output"); // a PDF or a workbook
    QTest::addColumn<QString>("title");
    // clang-format off
    QTest::newRow("report") << "report.pdf" << "인쇄작업 준비중";
    QTest::newRow("export") << "export.xls" << "엑셀파일변환 준비중";
    // clang-format on
}

// Looks at the progress window while the job has control. The click does not return until the job
// has ended, so the observations are made by a timer and a signal that arrive in between, and are
// judged afterwards.
void TestPrintDialog::progressWhileJobRuns()
{
    QFETCH(QString, output);
    QFETCH(QString, title);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    addManyEntries(f, jobEntries(output));
    const QString file = QDir(f.folder()).filePath(output);
    // Both doubles get the file; the command clicked decides which of them is asked.
    f.printers().file = file;
    files.names << file;
    PrintDialog *dlg = openDialog(f.window());
    ProgressWindow &progress = *dlg->progressWindow();

    // What the window shows as soon as the job has started, while the event loop turns.
    bool looked = false, shown = false, modal = false, dialogHidden = false, barShown = false;
    QString titleShown, percentShown;
    // Queued before the click, it fires the first time the job lets the event loop turn, when the
    // window is already up and still at 0 percent.
    QTimer::singleShot(0, &progress, [&] {
        looked = true;
        shown = progress.isVisible();
        modal = progress.windowModality() == Qt::ApplicationModal;
        dialogHidden = !dlg->isVisible();
        titleShown = progress.windowTitle();
        percentShown = control<QLabel>(&progress, "percentLabel")->text();
        barShown = control<QProgressBar>(&progress, "progressBar")->isVisible();
    });
    QList<int> percents;
    QList<int> bar;
    // Each announced percentage is stored together with the bar's value at that moment, so the two
    // lists can be compared whole later on.
    const auto connection = connect(&progress, &ProgressWindow::percentShown, this, [&](int p) {
        percents << p;
        bar << control<QProgressBar>(&progress, "progressBar")->value();
    });
    QTest::mouseClick(output.endsWith(QLatin1String(".pdf")) ? control<QPushButton>(dlg, "printButton")
                                                             : control<QPushButton>(dlg, "excelButton"),
                      Qt::LeftButton);
    // The callback refers to local variables of this test, so the connection must not outlive
    // them.
    disconnect(connection);

    QVERIFY(looked);
    QVERIFY(shown);
    QVERIFY(modal);
    QVERIFY(dialogHidden);
    QCOMPARE(titleShown, title);
    QCOMPARE(percentShown, QStringLiteral(" 0"));
    QVERIFY(barShown);
    // Shown only when the whole-number percentage changed, rising to 100, the bar along.
    QVERIFY(percents.size() >= 2);
    // Strictly rising, not just never falling: a repeated value would mean a needless update. From
    // 0 to 100 that allows at most 101 announcements, even for 30000 entries.
    for (int i = 1; i < percents.size(); ++i)
        QVERIFY2(percents[i] > percents[i - 1],
                 qPrintable(QStringLiteral("%1 after %2").arg(percents[i]).arg(percents[i - 1])));
    QCOMPARE(percents.last(), 100);
    QCOMPARE(bar, percents);
    QVERIFY(!progress.isVisible());
    QCOMPARE(dlg->jobRows(), jobEntries(output));
    // A finished report says nothing, while a finished export says where the file was saved.
    QCOMPARE(messages.shown.size(), output.endsWith(QLatin1String(".pdf")) ? 0 : 1);
    QVERIFY(QFile::exists(file));
}

void TestPrintDialog::cancelJob_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("when"); // "at once", "midway" (the button) or "escape" (midway)
    // clang-format off
    QTest::newRow("report, at once") << "report.pdf" << "at once";
    QTest::newRow("report, midway") << "report.pdf" << "midway";
    QTest::newRow("report, escape") << "report.pdf" << "escape";
    QTest::newRow("xls, at once") << "export.xls" << "at once";
    QTest::newRow("xls, escape") << "export.xls" << "escape";
    QTest::newRow("xlsx, midway") << "export.xlsx" << "midway";
    // clang-format on
}

// Stops a job, checks that it left no trace, then runs the same job to its end from the same
// dialog. The file that was there before must survive the cancelled run and be replaced by the
// completed one.
void TestPrintDialog::cancelJob()
{
    QFETCH(QString, output);
    QFETCH(QString, when);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    ScriptedFileDialogs files(f.context());
    addManyEntries(f, jobEntries(output));
    const bool report = output.endsWith(QLatin1String(".pdf"));
    const QString file = QDir(f.folder()).filePath(output);
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly)); // an older file of that name stays as it was
    old.write("old");
    old.close();
    // Taken after the older file is written and before the job starts. As the listing includes
    // hidden files, a forgotten temporary would make the later comparison fail.
    const QStringList before = filesIn(f.folder());
    f.printers().file = file;
    // One name for each save dialog: the cancelled run uses the first, the repeated one the
    // second.
    files.names << file << file;
    PrintDialog *dlg = openDialog(f.window());
    ProgressWindow &progress = *dlg->progressWindow();

    bool stopped = false;
    int stoppedAt = -1;
    // Reads the percentage before stopping, since the window's content may change afterwards.
    // `stopped` is set ahead of the key or click, so further announcements that arrive while the
    // job winds down do not stop it twice.
    const auto stop = [&] {
        if (stopped)
            return;
        stopped = true;
        stoppedAt = control<QLabel>(&progress, "percentLabel")->text().trimmed().toInt();
        if (when == QLatin1String("escape"))
            QTest::keyClick(&progress, Qt::Key_Escape);
        else
            QTest::mouseClick(control<QPushButton>(&progress, "cancelJobButton"), Qt::LeftButton);
    };
    QMetaObject::Connection connection;
    // "At once" acts at the first turn of the event loop. The other two ways wait for at least 1
    // percent, so that part of the work has been done and there is something to undo.
    if (when == QLatin1String("at once"))
        QTimer::singleShot(0, &progress, stop);
    else
        connection = connect(&progress, &ProgressWindow::percentShown, this, [&](int p) {
            if (p >= 1)
                stop();
        });
    // The pointer is used again for the second run. That holds because a cancelled job hides the
    // dialog or leaves it, but does not discard it.
    QPushButton *command = report ? control<QPushButton>(dlg, "printButton") : control<QPushButton>(dlg, "excelButton");
    QTest::mouseClick(command, Qt::LeftButton);
    // For "at once" the connection was never made; disconnecting an empty one does nothing.
    disconnect(connection);

    QVERIFY(stopped);
    // Guards the test itself: at 100 the job would have been finished and there would have been
    // nothing left to cancel.
    QVERIFY2(stoppedAt < 100, qPrintable(QString::number(stoppedAt)));
    QCOMPARE(messages.texts(), QStringList {"작업이 취소되었습니다!"});
    QVERIFY(!progress.isVisible());
    QCOMPARE(filesIn(f.folder()), before); // no temporary file left, nothing new
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();

    // The dialog again, and this time the job runs to its end.
    messages.clear();
    dlg = openDialog(f.window());
    QTest::mouseClick(command, Qt::LeftButton);
    QCOMPARE(messages.shown.size(), report ? 0 : 1);
    // The older file holds the 3 bytes of "old", so a larger one must come from the second run.
    QVERIFY(QFileInfo(file).size() > 3);
    QCOMPARE(dlg->jobRows(), jobEntries(output));
}

// A print job may reach only the printers the test provides, even on a machine with a default
// printer. Both halves expect the same: no printer is ready, the command asks for one, and the
// unanswered request ends as a cancellation.
void TestPrintDialog::machinePrintersNeverUsed()
{
    // The test run that sets up a CUPS default printer names it here: the machine has one.
    const QString machineDefault = qEnvironmentVariable("STOCKRETURN_TEST_DEFAULT_PRINTER");
    if (!machineDefault.isEmpty())
        QCOMPARE(QPrinterInfo::defaultPrinterName(), machineDefault);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    addEntry(f, QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 3, 0);
    {
        // This double replaces the fixture's for the length of the block. It has no file set, so
        // it answers a request as cancelled.
        PdfPrinters printers(f.context());
        PrintDialog *dlg = openDialog(f.window());
        QCOMPARE(control<QLabel>(dlg, "printerNameLabel")->text(), QStringLiteral("(프린터 없음)"));
        QVERIFY(!printerReady(f.context().reportPrinter()));
        QTest::mouseClick(control<QPushButton>(dlg, "printButton"), Qt::LeftButton); // asks the double, which cancels
        QCOMPARE(printers.calls, 1);
        QCOMPARE(messages.texts(), QStringList {"작업이 취소되었습니다!"});
    }
    // Without the test's own double the fixture's guard answers the same way.
    f.context().resetReportPrinter();
    // The second half starts again without a chosen printer, now with the fixture's own double in
    // charge, which must not offer the system's printers either.
    QVERIFY(!f.context().printerDialogs().hasSystemPrinters());
    QVERIFY(!printerReady(f.context().reportPrinter()));
    messages.clear();
    PrintDialog *dlg = openDialog(f.window());
    QTest::mouseClick(control<QPushButton>(dlg, "printButton"), Qt::LeftButton);
    // One call, from this half alone: the request of the first half went to the double in the
    // block and not to the fixture's.
    QCOMPARE(f.printers().calls, 1);
    QCOMPARE(messages.texts(), QStringList {"작업이 취소되었습니다!"});
}

// Checks the page geometry in two steps: 55 entries for each of 20 destinations must give exactly
// 20 pages, and the positions of the first page's lines must show enough space between them
// without running into the bottom margin.
void TestPrintDialog::detailLinesWithLeadingFitA4()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    addManyEntries(f, 20 * 55); // 55 entries for each destination: a full page and its footer
    const QString pdf = QDir(f.folder()).filePath(QStringLiteral("full.pdf"));
    f.printers().file = pdf;
    PrintDialog *dlg = openDialog(f.window());
    QTest::mouseClick(control<QPushButton>(dlg, "printButton"), Qt::LeftButton);
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
    QCOMPARE(pdfPages(pdf).size(), 20);

    // The text lines of the first page as poppler places them (points from the top).
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
             QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // Captures the top and the bottom edge of each text line that pdftotext lists with its box;
    // the horizontal edges are matched but not kept.
    static const QRegularExpression line(
        QStringLiteral(R"re(<line xMin="[-\d.]+" yMin="([-\d.]+)" xMax="[-\d.]+" yMax="([-\d.]+)">)re"));
    QList<double> tops;
    double bottom = 0, height = 0;
    for (auto m = line.globalMatch(xml); m.hasNext();) {
        const auto match = m.next();
        const double top = match.captured(1).toDouble();
        // Columns of one printed line can be listed as separate lines with the same top.
        // Neighbours within 0.01 point are taken as one, or distances of 0 would disturb the count
        // below.
        if (tops.isEmpty() || qAbs(tops.last() - top) > 0.01)
            tops << top;
        bottom = qMax(bottom, match.captured(2).toDouble());
        height = match.captured(2).toDouble() - top; // a 10-point line
    }
    QVERIFY(tops.size() > 55);
    // The most frequent distance between neighbouring lines is the detail lines' pitch.
    QMap<int, int> pitches; // in hundredths of a point
    // Rounding to hundredths of a point brings tiny differences together: 11.996 and 12.004 both
    // count under 1200.
    for (int i = 1; i < tops.size(); ++i)
        ++pitches[qRound((tops[i] - tops[i - 1]) * 100)];
    int pitch = 0;
    // value() gives 0 for a key that is absent, so the starting pitch of 0 loses to the first real
    // one. On a tie the smaller distance stays, as the map runs upwards.
    for (auto it = pitches.cbegin(); it != pitches.cend(); ++it)
        if (it.value() > pitches.value(pitch))
            pitch = it.key();
    // 55 detail lines have 54 gaps between them. Fewer equal distances would mean that the detail
    // lines are unevenly spaced or the wrong pitch was found.
    QVERIFY2(pitches.value(pitch) >= 54, qPrintable(QString::number(pitches.value(pitch))));
    // The distance from line to line must exceed the height of the text by at least 15 percent, so
    // that the lines do not look cramped.
    QVERIFY2(pitch / 100.0 >= 1.15 * height,
             qPrintable(QStringLiteral("pitch %1, line %2").arg(pitch / 100.0).arg(height)));
    // Head, 55 lines and the footer on the A4 page, inside its 10 mm margins.
    QVERIFY2(bottom <= 842 - 28, qPrintable(QString::number(bottom)));
}

void TestPrintDialog::keyboardOrder()
{
    // Tab goes through the frames in the form's order, then the commands; Shift+Tab goes back.
    MainWindowFixture f;
    PrintDialog *dlg = openDialog(f.window());
    choose(control<QRadioButton>(dlg, "oneDestinationButton"));
    QTRY_COMPARE(focusName(), QStringLiteral("reportDestinationBox"));
    // Choosing the option moved the focus into the text box, so it is put back to start the round
    // at the first stop.
    control<QRadioButton>(dlg, "oneDestinationButton")->setFocus();
    // A group of radio buttons is one stop, at its checked button. The text box is a stop because
    // the named destination is chosen; a disabled box would be passed over. The first name stands
    // again at the end, since Tab must wrap round after the last command.
    const QStringList order {"oneDestinationButton", "reportDestinationBox", "allPackagesButton", "reportExpiryBox",
                             "choosePrinterButton",  "printButton",          "excelButton",       "previewButton",
                             "cancelPrintButton",    "oneDestinationButton"};
    QStringList seen {focusName()};
    for (int i = 1; i < order.size(); ++i) {
        pressKey(Qt::Key_Tab);
        seen << focusName();
    }
    QCOMPARE(seen, order);
    // Backwards from the first stop the focus wraps to the last command.
    pressKey(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QStringLiteral("cancelPrintButton"));
}

void TestPrintDialog::longPrinterNameEndsWithEllipsis()
{
    // A PDF file of a long name: the dialog keeps its size, the name ends with "…" in the middle
    // and shows whole in a tooltip; a short name shows whole.
    MainWindowFixture f;
    const QString name = QStringLiteral("재고의약품현황_") + QString(60, QLatin1Char('x')) + QStringLiteral("_끝.pdf");
    f.printers().file = QDir(f.folder()).filePath(name);
    PrintDialog *dlg = openDialog(f.window());
    // The size before the long name is set is the measure: a label that asked for the room its
    // whole text needs would widen the dialog.
    const QSize opening = dlg->size();
    QTest::mouseClick(control<QPushButton>(dlg, "choosePrinterButton"), Qt::LeftButton);
    // A change of layout takes effect through events, so these have to run before the size is
    // compared.
    settleEvents();
    QCOMPARE(dlg->size(), opening);
    // Nothing cut without a sign, nothing pushed out of the dialog.
    const QStringList problems = layoutProblems(dlg);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    auto *label = qobject_cast<ElidedLabel *>(control<QLabel>(dlg, "printerNameLabel"));
    QVERIFY(label);
    // text() holds the whole name, shownText() what is drawn. The cut is made in the middle, so
    // both the beginning and the file's ending stay readable around the "…", which is U+2026.
    QCOMPARE(label->text(), QStringLiteral("PDF: ") + name);
    QVERIFY(label->textCut());
    QVERIFY(label->shownText().startsWith(QStringLiteral("PDF: 재고")));
    QVERIFY(label->shownText().endsWith(QStringLiteral("_끝.pdf")));
    QVERIFY(label->shownText().contains(QChar(0x2026)));
    const QPoint at = label->rect().center();
    // A real tooltip needs the mouse to rest on the label for a while. Sending the event directly
    // gets the same answer without that delay.
    QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
    QApplication::sendEvent(label, &help);
    QTRY_COMPARE(QToolTip::text(), label->text());
    // The tooltip belongs to the whole application, so it is taken down before the test goes on.
    QToolTip::hideText();

    // A second choice replaces the first, and the label must drop the ellipsis once the text fits
    // again.
    f.printers().file = QDir(f.folder()).filePath(QStringLiteral("짧은.pdf"));
    QTest::mouseClick(control<QPushButton>(dlg, "choosePrinterButton"), Qt::LeftButton);
    QCOMPARE(label->text(), QStringLiteral("PDF: 짧은.pdf"));
    QVERIFY(!label->textCut());
    QCOMPARE(label->shownText(), label->text());
}

// Supplies main() with the QApplication that widgets need. The .moc file included after it is
// required because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestPrintDialog)
#include "tst_printdialog.moc"
