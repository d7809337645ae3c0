// The lookup dialog's protocol as its callers use it: the first row current, the focus in the
// visible grid, and every way of closing it telling the caller whether a row was chosen.
#include "../support/controls.h"
#include "gui/appcontext.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/main/mainwindow.h"
#include "support/guitest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWindow>

namespace {

// The table carries these as int, so closing_data() casts them and closeBy() switches on the
// number. The first three choose a row, the last three cancel.
enum Closing { EnterKey, OkButton, DoubleClick, EscapeKey, CancelButton, CloseBox };

// Has to run while the dialog is open, that is inside a whenModal() callback. A failed QVERIFY
// leaves only this helper, so the calling test goes on to its own checks.
void closeBy(QWidget *dlg, int how)
{
    auto *form = qobject_cast<LookupDialog *>(dlg);
    QVERIFY(form);
    // The dialog owns both grids and shows one of them. The double click needs the visible one;
    // the two key cases name no widget and rely on the focus.
    QTableView *grid = control<QTableView>(form, "subChapterList")->isVisible()
        ? control<QTableView>(form, "subChapterList")
        : control<QTableView>(form, "supplierList");
    switch (how) {
    case EnterKey:
        pressKey(Qt::Key_Return);
        break;
    case OkButton:
        QTest::mouseClick(control<QPushButton>(form, "pickButton"), Qt::LeftButton);
        break;
    case DoubleClick: {
        // A hidden column has an empty visual rectangle, which gives no point to click, so the
        // first shown column is used.
        int column = 0;
        while (grid->isColumnHidden(column))
            ++column;
        // The row is the current one, so the double click chooses the row the arrow keys reached
        // instead of moving elsewhere.
        const QRect cell = grid->visualRect(grid->model()->index(grid->currentIndex().row(), column));
        // The sequence a real double click delivers: press, release, press, double click, release.
        QWidget *vp = grid->viewport();
        const QPoint at = cell.center();
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(vp, &dbl);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at);
        break;
    }
    case EscapeKey:
        pressKey(Qt::Key_Escape);
        break;
    case CancelButton:
        QTest::mouseClick(control<QPushButton>(form, "cancelLookupButton"), Qt::LeftButton);
        break;
    case CloseBox:
        // What the window system's close box asks of the window.
        QVERIFY(dlg->windowHandle());
        dlg->windowHandle()->close();
        break;
    }
}

} // namespace

class TestLookup : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs closing() once for each row that closing_data() adds, pairing the two by the
    // _data suffix.
    void closing_data();
    void closing();
    void supplierSearchAfterSubChapterSearch();
    void closeBoxEmptiesTheCallersLabels();
};

void TestLookup::closing_data()
{
    QTest::addColumn<int>("how");
    // The expected outcome, checked twice: against the dialog's own result and, inverted, against
    // what runLookup() returns.
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("Enter") << int(EnterKey) << false;
    QTest::newRow("확 인") << int(OkButton) << false;
    QTest::newRow("double click") << int(DoubleClick) << false;
    QTest::newRow("Escape") << int(EscapeKey) << true;
    QTest::newRow("취 소") << int(CancelButton) << true;
    QTest::newRow("close box") << int(CloseBox) << true;
}

void TestLookup::closing()
{
    QFETCH(int, how);
    QFETCH(bool, cancelled);
    MainWindowFixture f(false);
    auto rs = Recordset::openQuery(*testContext().database,
                                   QStringLiteral("Select * From rgCode Where ") + containsCondition("bunName"),
                                   {QStringLiteral("서구")});
    // Two presses of Down from row 0 must reach row 2, so at least three rows have to match.
    QVERIFY(rs->recordCount() > 2);
    int firstCurrent = -1;
    QString focus;
    QString caption;
    bool gridShown = false;
    // Starts as the opposite of the expected value, so the comparison fails if the callback has
    // not run.
    bool dialogCancelled = !cancelled;
    // Registered before runLookup(), which returns only after the dialog is closed. The callback
    // notes the opening state first, because the key presses and closeBy() change it.
    whenModal([&](QWidget *dlg) {
        auto *form = qobject_cast<LookupDialog *>(dlg);
        firstCurrent = rs->currentRow();
        focus = focusName();
        caption = dlg->windowTitle();
        gridShown = control<QTableView>(form, "subChapterList")->isVisible()
            && !control<QTableView>(form, "supplierList")->isVisible();
        // Moves from row 0 to 1 to 2, so a way of closing that fell back to the first row would be
        // noticed.
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Down);
        closeBy(dlg, how);
        // Read inside the callback, while the dialog pointer is still good.
        dialogCancelled = static_cast<QDialog *>(dlg)->result() != QDialog::Accepted;
    });
    // The second argument chooses the mode: false for the sub-chapter grid, true for the supplier
    // grid.
    const bool picked = runLookup(rs.get(), false);
    QCOMPARE(firstCurrent, 0);
    QCOMPARE(focus, QStringLiteral("subChapterList"));
    QCOMPARE(caption, QStringLiteral("분회명 검색"));
    QVERIFY(gridShown);
    QCOMPARE(dialogCancelled, cancelled);
    QCOMPARE(picked, !cancelled);
    QVERIFY(!lookupShown());
    // After a cancellation the row position is left unchecked; only a chosen row has to be the one
    // moved to.
    if (!cancelled)
        QCOMPARE(rs->currentRow(), 2);
}

// Two lookups of different kinds under one fixture: the second must show its own grid, caption,
// focus and mode, with nothing left from the first.
void TestLookup::supplierSearchAfterSubChapterSearch()
{
    MainWindowFixture f(false);
    auto chapters = Recordset::openQuery(*testContext().database, QStringLiteral("Select * From rgCode"));
    // Enter at once takes the first row. This lookup serves only to have the sub-chapter mode used
    // before the supplier search.
    whenModal([](QWidget *) { pressKey(Qt::Key_Return); });
    QVERIFY(runLookup(chapters.get(), false));

    QVERIFY(f.sql("insert into SplData (splcode, splname) values ('제약', '시험제약')"));
    auto suppliers = Recordset::openQuery(*testContext().database,
                                          QStringLiteral("Select * From SplData Where ") + containsCondition("splname"),
                                          {QStringLiteral("시험제약")});
    QCOMPARE(suppliers->recordCount(), 1);
    QString caption, focus;
    bool onlySupplierGrid = false;
    bool supplierMode = false;
    whenModal([&](QWidget *dlg) {
        auto *form = qobject_cast<LookupDialog *>(dlg);
        caption = dlg->windowTitle();
        focus = focusName();
        onlySupplierGrid = control<QTableView>(form, "supplierList")->isVisible()
            && !control<QTableView>(form, "subChapterList")->isVisible();
        supplierMode = form->supplierMode();
        pressKey(Qt::Key_Return); // one row: Enter chooses it at once
    });
    QVERIFY(runLookup(suppliers.get(), true));
    QVERIFY(supplierMode);
    QCOMPARE(caption, QStringLiteral("제약/도매 명칭 검색"));
    QCOMPARE(focus, QStringLiteral("supplierList"));
    QVERIFY(onlySupplierGrid);
    QCOMPARE(suppliers->text("splname"), QStringLiteral("시험제약"));
}

void TestLookup::closeBoxEmptiesTheCallersLabels()
{
    // The pharmacy tab's sub-chapter search, closed by the close box: a cancellation.
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // The labels get text first, so finding them empty later shows that the cancelled search
    // emptied them.
    w->setSubChapter(QStringLiteral("서울"), QStringLiteral("강남구"), QStringLiteral("0101"));
    typeText(control<QLineEdit>(w, "subChapterSearchBox"), QStringLiteral("서초"));
    bool dialogCancelled = false;
    whenModal([&](QWidget *dlg) {
        closeBy(dlg, CloseBox);
        dialogCancelled = static_cast<QDialog *>(dlg)->result() == QDialog::Rejected;
    });
    // Enter starts the search, and the dialog opens and closes within this call, so
    // dialogCancelled is already set on the next line.
    pressKey(Qt::Key_Return);
    QVERIFY(dialogCancelled);
    QCOMPARE(control<QLabel>(w, "chapterLabel")->text(), QString());
    QCOMPARE(control<QLabel>(w, "subChapterLabel")->text(), QString());
    // Only the labels are emptied. The code chosen earlier, 0101, stays.
    QCOMPARE(w->subChapterCode(), QStringLiteral("0101"));
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    QCOMPARE(msgs.texts(), QStringList());
}

QTEST_MAIN(TestLookup)
#include "tst_lookup.moc"
