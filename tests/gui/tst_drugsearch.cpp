// Tab 1: the drug search and the master pick, the search among entries, new entry, modify,
// delete and delete all. The entry dialog is driven only by closing it: as after Cancel
// (Escape) or as after a save (the flag cleared and the dialog hidden).
#include "../support/controls.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"

#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>

namespace {

// One entry to put into St_Drug. type is the kind of destination and destination its name, and the
// two are passed on together. A row that stops after the destination gets a cost of 10 and a
// quantity of 1.
struct ListRow {
    QString name;
    QString type;
    QString destination;
    qint64 cost = 10;
    qint64 full = 1;
};

// Writes straight to the database of the test context, past the window, so a list or total already
// on screen does not know of the rows until it is read again. It stops at the first failure and
// leaves the rows before it in place. The result must be checked, or a test would go on with too
// few entries.
[[nodiscard]] bool addEntries(const QList<ListRow> &entries)
{
    for (const ListRow &e : entries) {
        if (!EntryBuilder()
                 .drug(e.name)
                 .code("123")
                 .company("회사")
                 .unit("정")
                 .cost(e.cost)
                 .quantities(e.full)
                 .destination(e.type, e.destination)
                 .insertInto(*testContext().database))
            return false;
    }
    return true;
}

// The order is that of the names and also that of entry, so in a new table the rowids run from 1
// to 5. Three entries belong to 도매상, two of them to 지오영, and one each to 제조사 and 약사회. The counts
// 5, 3 and 2 expected in the tests come from this, so a change here means changing them too.
const QList<ListRow> kEntries = {
    {"가스터정", "도매상", "지오영", 100, 1},       {"나제론정", "제조사", "한미약품", 200, 2},
    {"다이아벡스정", "도매상", "백제약품", 300, 3}, {"라식스정", "도매상", "지오영", 400, 4},
    {"마도파정", "약사회", "약사회", 500, 5},
};

MainWindow *openWindow(MainWindowFixture &f)
{
    return f.openOnEntryTab();
}

// Runs `action`; every modal dialog that opens meanwhile is counted and closed.
int modalOpenings(const std::function<void()> &action)
{
    int opened = 0;
    // A modal dialog runs its own event loop inside the action, and the timer goes on firing
    // there. Without it the action would never return from a dialog that waits for the user.
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&opened] {
        if (QWidget *d = QApplication::activeModalWidget()) {
            ++opened;
            // Hiding a dialog ends its event loop, so the action can go on. It also takes the
            // dialog out of the next tick, so that one opening is counted once.
            d->hide();
        }
    });
    watcher.start();
    action();
    // A dialog that the action opens through the event loop opens now, or never.
    settleEvents();
    return opened;
}

// What the entry dialog saw when it opened.
struct Opening {
    bool loaded = false; // the opening loaded the controls (the caller had set loadPending)
    bool manual = false;
    bool edit = false;
    // -2 says that no dialog was ever seen. closeEntryDialog stores -1 when there is no list of
    // entries, so the two cases stay apart.
    int listRow = -2;
};

// Closes the entry dialog at its next opening, as its Cancel or as a save does.
void closeEntryDialog(MainWindow *w, bool save, Opening *seen, const std::function<void()> &whileOpen = {})
{
    // The lambda runs later, when the dialog opens, so it holds copies of the arguments. seen is
    // copied only as a pointer, and what it points to must live until the dialog has closed. Call
    // this before the action that opens the dialog, because that action may not return until the
    // dialog is gone.
    whenModal([=](QWidget *dlg) {
        QCOMPARE(dlg, static_cast<QWidget *>(w->entryDialog()));
        // Waits up to 2 seconds for the load to finish and keeps the result, so a dialog that
        // never loads is reported by the test's check of seen.loaded and not by a hang.
        seen->loaded = waitFor([&] { return !w->entryDialog()->loadPending(); }, 2000);
        seen->manual = w->entryDialog()->mode() == EntryMode::TypedDrug;
        seen->edit = w->entryDialog()->mode() == EntryMode::ChangeEntry;
        seen->listRow = w->entryRecords() ? w->entryRecords()->currentRow() : -1;
        // Runs while the dialog is still open, so a row it inserts is already in the table when
        // the window reacts to the closing.
        if (whileOpen)
            whileOpen();
        if (save) {
            // Only the closing of a save is played here, and nothing is written. That is why the
            // tests insert the row a save would have added through whileOpen.
            w->entryDialog()->done(QDialog::Accepted);
        } else {
            pressKey(Qt::Key_Escape);
        }
    });
}

void doubleClickRow(QTableView *grid, int row)
{
    // The header may show the columns in another order than the model has them, so the leftmost
    // column is asked for and not taken to be column 0.
    const QRect r = grid->visualRect(grid->model()->index(row, grid->horizontalHeader()->logicalIndex(0)));
    // The plain click comes first, as with a real mouse, and makes the row current before the
    // double click acts on it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Runs `action`; each entry dialog that opens meanwhile is cancelled once it has loaded, and the
// drug name it loaded is noted.
QStringList entryOpenings(MainWindow *w, const std::function<void()> &action)
{
    QStringList loaded;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&loaded, w] {
        EntryDialog *d = w->entryDialog();
        // All three conditions are needed: the entry dialog must be the one in front, be on screen
        // and have finished loading. Read any earlier, the name box could still hold the text of a
        // former opening.
        if (QApplication::activeModalWidget() == d && d->isVisible() && !d->loadPending()) {
            loaded << control<QLineEdit>(d, "drugNameBox")->text();
            // Rejecting the dialog lets the action return and leaves the watcher ready for another
            // opening, which would add a second name to the list.
            d->reject();
        }
    });
    watcher.start();
    action();
    settleEvents();
    return loaded;
}

// The rows of a grid that show as highlighted.
QList<int> highlightedRows(QTableView *grid)
{
    QList<int> rows;
    // selectedRows() gives one index for each row whose cells are all selected, so a row selected
    // only in part would not be reported.
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        rows << i.row();
    return rows;
}

QPoint rowCentre(QTableView *grid, int row)
{
    // The point is in viewport coordinates, so clicks that use it must be sent to the viewport and
    // not to the grid itself.
    return grid->visualRect(grid->model()->index(row, grid->horizontalHeader()->logicalIndex(0))).center();
}

// Reads every row of the grids' recordsets, so that no read of this connection is left half done
// while another connection writes.
void readGridsFully(MainWindow *w)
{
    // In SQLite a select that has not been read to its end can keep a read lock, and a write by a
    // second connection may then fail as busy.
    rowNames(w->drugRecords());
    rowNames(w->entryRecords());
}

} // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name, which runs once
// for each row with a new fixture. So each row starts from the same tables, whatever the row
// before it deleted or added.
class TestDrugSearch : public QObject
{
    Q_OBJECT
private slots:
    void searchDrugMaster_data();
    void searchDrugMaster();
    void searchEntriesKeepsTotals();
    void pharmacyNameFirst();
    void pick_data();
    void pick();
    void pickOnEmptyGrid();
    void newEntry();
    void modify_data();
    void modify();
    void modifyOnEmptyList();
    void remove_data();
    void remove();
    void deleteAll_data();
    void deleteAll();
    void commandsActOnHighlightedRow_data();
    void commandsActOnHighlightedRow();
    void changedElsewhere_data();
    void changedElsewhere();
};

void TestDrugSearch::searchDrugMaster_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("names"); // empty: every drug with a name
    // clang-format off
    QTest::newRow("asterisk") << "*" << int(Qt::Key_Return) << QStringList {"시험*정"};
    QTest::newRow("question mark") << "?" << int(Qt::Key_Down) << QStringList {"시험?캡슐"};
    // As a LIKE pattern, %_ would match any name of at least one character. Finding just the one
    // drug shows that the typed signs are taken literally.
    QTest::newRow("percent and underscore") << "%_" << int(Qt::Key_Enter) << QStringList {"시험%_시럽"};
    // The blanks around the text and the lower case must not keep xr from finding 시험XR정.
    QTest::newRow("letter case ignored, blanks trimmed") << "  xr " << int(Qt::Key_Return) << QStringList {"시험XR정"};
    QTest::newRow("part of a name") << "시험" << int(Qt::Key_Return) << QStringList {"시험*정", "시험?캡슐", "시험%_시럽", "시험XR정"};
    // The dash stands for an expected result without rows, because an empty list already means
    // every drug with a name.
    QTest::newRow("no match") << "없는약품" << int(Qt::Key_Return) << QStringList {"-"};
    QTest::newRow("empty box") << "" << int(Qt::Key_Return) << QStringList {};
    // clang-format on
}

void TestDrugSearch::searchDrugMaster()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QStringList, names);
    MainWindowFixture f;
    // These four are added to the supplied master list. Each holds a sign or letters that only it
    // has among the four, and all share the start 시험, which the search for part of a name uses.
    for (const char *n : {"시험*정", "시험?캡슐", "시험%_시럽", "시험XR정"})
        QVERIFY(f.sql(QStringLiteral("insert into B_Drug (DrugCode, EtcName, SplName, EffctName, IsPrice, splcode) "
                                     "values ('999', '%1', '시험제약', '정', 1200, '0001')")
                          .arg(QString::fromUtf8(n))));
    MainWindow *w = openWindow(f);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    typeText(control<QLineEdit>(w, "drugSearchBox"), typed);
    // Kept only to compare addresses: the search must put a new recordset in this place. Nothing
    // is read through the pointer after the search.
    Recordset *before = testContext().drugMaster.get();
    pressKey(key);
    // The box keeps the text just as typed, blanks included, so any trimming applies to the search
    // and not to what the user sees.
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->text(), typed); // the key did nothing in the box
    QVERIFY(testContext().drugMaster.get() != before);
    QCOMPARE(w->drugRecords(), testContext().drugMaster.get());
    // The grid must have been moved to the model of the new recordset, or it would go on showing
    // the former result.
    QCOMPARE(control<QTableView>(w, "drugList")->model(), testContext().drugMaster->model());
    QTRY_COMPARE(focusName(), QStringLiteral("drugList"));
    // The dash is turned into a truly empty list, so that the comparison further down expects no
    // rows.
    if (names == QStringList {"-"}) {
        names.clear();
        QVERIFY(!w->drugRecords()->hasCurrent());
    } else if (names.isEmpty())
        QCOMPARE(rowNames(w->drugRecords()).size(), f.count("select count(*) from B_Drug where EtcName is not null"));
    // For the empty box the expected list is left empty on purpose. That case was settled above by
    // comparing the number of rows with the table.
    if (!typed.isEmpty())
        QCOMPARE(rowNames(w->drugRecords()), names);

    QStringList headers;
    for (int c = 0; c < control<QTableView>(w, "drugList")->model()->columnCount(); ++c) {
        // Goes by position on screen and translates it to the model's column, so headers ends up
        // in the order the user reads, with the hidden columns left out.
        const int logical = control<QTableView>(w, "drugList")->horizontalHeader()->logicalIndex(c);
        if (!control<QTableView>(w, "drugList")->isColumnHidden(logical))
            headers << control<QTableView>(w, "drugList")->model()->headerData(logical, Qt::Horizontal).toString();
    }
    QCOMPARE(headers, (QStringList {"약가코드", "약품명", "제조업체", "단위", "단가"}));
    QCOMPARE(control<QTableView>(w, "drugList")->palette().color(QPalette::Base),
             QToolTip::palette().color(QPalette::ToolTipBase));
}

void TestDrugSearch::searchEntriesKeepsTotals()
{
    MainWindowFixture f;
    QVERIFY(addEntries(kEntries));
    MainWindow *w = openWindow(f);
    clickOption(control<QRadioButton>(w, "wholesalerFilterButton"));
    typeText(control<QLineEdit>(w, "destinationFilterBox"), QStringLiteral("지오영"));
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    const QStringList totals = totalsOf(w);
    // 지오영 has two entries, 가스터정 and 라식스정, so the totals now describe that selection. The search
    // below must leave them as they are.
    QCOMPARE(totals.first(), QStringLiteral("2"));
    Recordset *stock = testContext().entries.get();

    control<QLineEdit>(w, "entrySearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("entrySearchBox"));
    typeText(control<QLineEdit>(w, "entrySearchBox"), QStringLiteral("스정"));
    pressKey(Qt::Key_Return);
    // 다이아벡스정 belongs to 백제약품, so the search looks through all entries and not only through the
    // destination chosen above. 가스터정 does not match, as its 스 is not followed by 정.
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"다이아벡스정", "라식스정"}));
    // The result of the search has a recordset of its own. The one in the context is the same
    // object as before and still holds all 5 entries.
    QVERIFY(w->entryRecords() != stock);
    QCOMPARE(testContext().entries.get(), stock);
    QCOMPARE(testContext().entries->recordCount(), 5);
    QCOMPARE(totalsOf(w), totals);
    QTRY_COMPARE(focusName(), QStringLiteral("entryList"));

    // An empty box lists every entry of every group.
    control<QLineEdit>(w, "entrySearchBox")->setFocus();
    control<QLineEdit>(w, "entrySearchBox")->clear();
    // Down starts the search just as Return does.
    pressKey(Qt::Key_Down);
    QCOMPARE(rowNames(w->entryRecords()).size(), 5);
    QCOMPARE(totalsOf(w), totals);
}

void TestDrugSearch::pharmacyNameFirst()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    // The focus is first put somewhere else, so that the move into the drug search box further
    // down is a real change of focus and sets off the check of the pharmacy name.
    control<QLineEdit>(w, "entrySearchBox")->setFocus();
    // Three blanks count as no name. Entering the drug search then leads back to the first tab and
    // into the name box.
    control<QLineEdit>(w, "pharmacyNameBox")->setText(QStringLiteral("   "));
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacyNameBox"));

    control<QLineEdit>(w, "pharmacyNameBox")->setText(QStringLiteral("행복약국"));
    control<QTabWidget>(w, "tabs")->setCurrentIndex(1);
    control<QLineEdit>(w, "entrySearchBox")->setFocus();
    // The text ends in a blank on purpose. On entering the box it must be trimmed and selected
    // whole, so that typing replaces it.
    control<QLineEdit>(w, "drugSearchBox")->setText(QStringLiteral("타이레놀 "));
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 1);
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->selectedText(), QStringLiteral("타이레놀"));
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->palette().color(QPalette::Base),
             QToolTip::palette().color(QPalette::ToolTipBase));
    control<QLineEdit>(w, "entrySearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("entrySearchBox"));
    // The highlight colour belongs to the focus: once the focus has left, the box must be back on
    // the application's ordinary background.
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->palette().color(QPalette::Base),
             QApplication::palette().color(QPalette::Base));
}

void TestDrugSearch::pick_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("cancelled, Enter") << false << false;
    QTest::newRow("cancelled, double click") << false << true;
    QTest::newRow("saved, Enter") << true << false;
    QTest::newRow("saved, double click") << true << true;
}

void TestDrugSearch::pick()
{
    QFETCH(bool, save);
    QFETCH(bool, doubleClick);
    MainWindowFixture f;
    QVERIFY(addEntries(kEntries));
    MainWindow *w = openWindow(f);
    // The list is narrowed to 지오영 first, so that the end of the test can tell a save, which goes
    // back to all groups, from a cancel, which keeps the choice.
    clickOption(control<QRadioButton>(w, "wholesalerFilterButton"));
    typeText(control<QLineEdit>(w, "destinationFilterBox"), QStringLiteral("지오영"));
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    typeText(control<QLineEdit>(w, "drugSearchBox"), QStringLiteral("정"));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("drugList"));
    // With at least three drugs found, Down has a second row to move to and the pick is not of the
    // first row by default.
    QVERIFY(testContext().drugMaster->recordCount() > 2);
    pressKey(Qt::Key_Down);
    QCOMPARE(testContext().drugMaster->currentRow(), 1);

    Opening seen;
    // A save adds an entry of the wholesaler to the totals.
    closeEntryDialog(w, save, &seen, [] { QVERIFY(addEntries({{"바이엘정", "도매상", "백제약품", 10, 1}})); });
    if (doubleClick)
        doubleClickRow(control<QTableView>(w, "drugList"), 1);
    else
        pressKey(Qt::Key_Return);
    // The dialog may still be closing when the key or the click returns, so the test waits until
    // no modal window is left before it reads seen.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(seen.loaded);
    QVERIFY(!seen.manual);
    QVERIFY(!seen.edit);
    QVERIFY(w->entryDialog()->mode() != EntryMode::TypedDrug);
    QCOMPARE(entryCancelled(w), !save);
    // Neither a save nor a cancel moves the position in the drug grid, so the user finds the
    // picked drug again.
    QCOMPARE(testContext().drugMaster->currentRow(), 1);
    if (save) {
        QVERIFY(control<QRadioButton>(w, "allGroupsButton")->isChecked());
        QVERIFY(!control<QLineEdit>(w, "destinationFilterBox")->isEnabled());
        QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), QString());
        QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
        // The searched text comes back selected, so the next drug name can be typed straight over
        // it.
        QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->selectedText(), QStringLiteral("정"));
        // After a save all groups are counted: the 5 entries from the start and the one added
        // while the dialog was open.
        QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), QStringLiteral("6"));
    } else {
        QVERIFY(control<QRadioButton>(w, "wholesalerFilterButton")->isChecked());
        QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), QStringLiteral("지오영"));
        QTRY_COMPARE(focusName(), QStringLiteral("drugList"));
        // The entry was added in this case too, but it belongs to 백제약품. The selection is still
        // 지오영, which has 2.
        QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), QStringLiteral("2"));
    }
}

void TestDrugSearch::pickOnEmptyGrid()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    typeText(control<QLineEdit>(w, "drugSearchBox"), QStringLiteral("없는약품"));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("drugList"));
    // With no row in the grid there is no drug to pick, so neither Enter nor a double click may
    // open the entry dialog.
    QCOMPARE(modalOpenings([] { pressKey(Qt::Key_Return); }), 0);
    QCOMPARE(modalOpenings([w] {
                 QTest::mouseDClick(control<QTableView>(w, "drugList")->viewport(), Qt::LeftButton, Qt::NoModifier,
                                    QPoint(20, 10));
             }),
             0);
}

void TestDrugSearch::newEntry()
{
    MainWindowFixture f;
    QVERIFY(addEntries(kEntries));
    MainWindow *w = openWindow(f);
    // The totals are computed here so that the test starts from a known 5, and the 6 further down
    // can only come from the closing of the dialog.
    w->refreshTotals();
    QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), QStringLiteral("5"));
    control<QLineEdit>(w, "entrySearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("entrySearchBox"));
    Opening seen;
    closeEntryDialog(w, true, &seen, [] { QVERIFY(addEntries({{"수기입력약", "약사회", "약사회", 10, 1}})); });
    // click() works the button without giving it the focus, as a mouse press might. So
    // entrySearchBox still has the focus when the dialog opens and is where it must return.
    control<QPushButton>(w, "newEntryButton")->click();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(seen.loaded);
    QVERIFY(seen.manual);
    QVERIFY(!seen.edit);
    QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), QStringLiteral("6"));
    QTRY_COMPARE(focusName(), QStringLiteral("entrySearchBox"));
    QVERIFY(control<QRadioButton>(w, "allGroupsButton")->isChecked());
}

void TestDrugSearch::modify_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("cancelled, button") << false << false;
    QTest::newRow("cancelled, double click") << false << true;
    QTest::newRow("saved, button") << true << false;
    QTest::newRow("saved, double click") << true << true;
}

void TestDrugSearch::modify()
{
    QFETCH(bool, save);
    QFETCH(bool, doubleClick);
    MainWindowFixture f;
    QVERIFY(addEntries(kEntries));
    MainWindow *w = openWindow(f);
    clickOption(control<QRadioButton>(w, "wholesalerFilterButton"));
    // The group is chosen without a destination, so all three entries of 도매상 are listed.
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), QStringLiteral("3"));
    w->entryRecords()->setCurrentRow(1);

    Opening seen;
    closeEntryDialog(w, save, &seen, [] { QVERIFY(addEntries({{"바이엘정", "도매상", "백제약품", 10, 1}})); });
    if (doubleClick)
        doubleClickRow(control<QTableView>(w, "entryList"), 1);
    else
        QTest::mouseClick(control<QPushButton>(w, "editEntryButton"), Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(seen.loaded);
    QVERIFY(seen.edit);
    // The list must still stand on the second row while the dialog is open, since that is the
    // entry being changed.
    QCOMPARE(seen.listRow, 1);
    QCOMPARE(entryCancelled(w), !save);
    QVERIFY(control<QRadioButton>(w, "wholesalerFilterButton")->isChecked());
    // The count is 4 after a save and after a cancel alike: the 3 entries of 도매상 and the one added
    // meanwhile, which is of the same group. So the totals are read again in both cases and the
    // group stays chosen.
    QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), QStringLiteral("4"));
    QTRY_COMPARE(focusName(), save ? QStringLiteral("drugSearchBox") : QStringLiteral("drugList"));
}

void TestDrugSearch::modifyOnEmptyList()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(!w->entryRecords()->hasCurrent());
    // Without a current entry there is nothing to change, so the button and the double click below
    // must both do nothing, without even a message.
    QCOMPARE(modalOpenings([w] { QTest::mouseClick(control<QPushButton>(w, "editEntryButton"), Qt::LeftButton); }), 0);
    QCOMPARE(modalOpenings([w] {
                 QTest::mouseDClick(control<QTableView>(w, "entryList")->viewport(), Qt::LeftButton, Qt::NoModifier,
                                    QPoint(20, 10));
             }),
             0);
    QVERIFY(!w->entryDialog()->isVisible());
}

void TestDrugSearch::remove_data()
{
    QTest::addColumn<int>("option");
    // The row counts within the list on screen and not within the table. In the group's result row
    // 1 is 다이아벡스정, although 나제론정 comes before it in the table.
    QTest::addColumn<int>("row"); // -1: an empty table
    QTest::addColumn<QString>("gone");
    QTest::addColumn<QStringList>("listed");
    // clang-format off
    QTest::newRow("a group's query result") << 2 << 1 << "다이아벡스정" << QStringList {"가스터정", "라식스정"};
    QTest::newRow("the whole list") << 0 << 3 << "라식스정" << QStringList {"가스터정", "나제론정", "다이아벡스정", "마도파정"};
    QTest::newRow("an empty list") << 0 << -1 << "" << QStringList {};
    // clang-format on
}

void TestDrugSearch::remove()
{
    QFETCH(int, option);
    QFETCH(int, row);
    QFETCH(QString, gone);
    QFETCH(QStringList, listed);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    if (row >= 0)
        QVERIFY(addEntries(kEntries));
    MainWindow *w = openWindow(f);
    // Sorting by name fixes the order, so that a row number in the test data always means the same
    // drug.
    clickOption(control<QRadioButton>(w, "sortByNameButton"));
    clickOption(control<QRadioButton>(w, groupFilterButtonName(option)));
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    if (row >= 0) {
        w->entryRecords()->setCurrentRow(row);
        QCOMPARE(rowNames(w->entryRecords()).at(row), gone);
    }
    QTest::mouseClick(control<QPushButton>(w, "deleteEntryButton"), Qt::LeftButton);
    QVERIFY(control<QPushButton>(w, "deleteEntryButton")->isEnabled());
    // Deleting one entry asks no question and gives no message, unlike deleting all of them.
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(f.count("select count(*) from St_Drug"), row >= 0 ? kEntries.size() - 1 : 0);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where EtcName = '%1'").arg(gone)), 0);
    QCOMPARE(rowNames(w->entryRecords()), listed);
    // For the whole list the window shows the recordset of the context itself. For a group it
    // shows a separate query result, and the delete must work from either.
    QCOMPARE(w->entryRecords() == testContext().entries.get(), option == 0);
    // With no entries left the label is empty and does not show 0.
    QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(),
             listed.isEmpty() ? QString() : QString::number(listed.size()));
    // After the delete the full recordset stands on its first row again, or on -1 when there is no
    // row to stand on.
    QCOMPARE(testContext().entries->currentRow(), row >= 0 ? 0 : -1);
}

void TestDrugSearch::deleteAll_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("option");
    QTest::newRow("no") << false << 0;
    QTest::newRow("yes, whole list") << true << 0;
    QTest::newRow("yes, a group shown") << true << 3;
}

void TestDrugSearch::deleteAll()
{
    QFETCH(bool, yes);
    QFETCH(int, option);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    // The answer is queued before the click, because the question is asked and answered while the
    // click is being handled.
    messages.answers << yes;
    QVERIFY(addEntries(kEntries));
    MainWindow *w = openWindow(f);
    clickOption(control<QRadioButton>(w, groupFilterButtonName(option)));
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    // An entry made behind the list's back shows in the totals that the command recomputes.
    QVERIFY(addEntries({{"사리돈정", "약사회", "약사회", 10, 1}}));
    QTest::mouseClick(control<QPushButton>(w, "deleteAllButton"), Qt::LeftButton);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].kind, QStringLiteral("ask"));
    QCOMPARE(messages.shown[0].text, QStringLiteral("전체품목을 삭제하시겠습니까?"));
    QCOMPARE(messages.shown[0].title, QStringLiteral("품목 삭제"));
    // No is the default button, so a careless Enter does not delete everything.
    QVERIFY(!messages.shown[0].yesIsDefault);
    if (yes) {
        // Even when only a group is shown, the command empties the whole table and not just the
        // listed part.
        QCOMPARE(f.count("select count(*) from St_Drug"), 0);
        QCOMPARE(rowNames(w->entryRecords()), QStringList());
        QVERIFY(!w->entryRecords()->hasCurrent());
        // All six totals become blank, not zero, once the table is empty.
        QCOMPARE(totalsOf(w), QStringList(6, QString()));
    } else {
        QCOMPARE(f.count("select count(*) from St_Drug"), 6);
        // After No the totals are still recomputed and include the entry added behind the list: 5
        // and 1 make 6. For option 3 it is 2, 마도파정 and 사리돈정, the entries of 약사회.
        QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), option == 0 ? QStringLiteral("6") : QStringLiteral("2"));
    }
}

void TestDrugSearch::commandsActOnHighlightedRow_data()
{
    QTest::addColumn<QString>("grid"); // the entry list or the drug grid
    QTest::addColumn<QString>("action"); // what the user does after highlighting the second row
    QTest::addColumn<QString>("command");
    // clang-format off
    for (const char *action : {"click below the rows", "Ctrl+click on the highlighted row", "Ctrl+Space"}) {
        // Each of the three actions is tried with delete and change on the entry list and with
        // Enter on the drug grid, which makes nine cases. Two more follow in which Down comes
        // after the action.
        const QString a = QString::fromUtf8(action);
        QTest::newRow(qPrintable(QStringLiteral("list, %1, delete").arg(a))) << "entryList" << a << "삭  제";
        QTest::newRow(qPrintable(QStringLiteral("list, %1, change").arg(a))) << "entryList" << a << "수  정";
        QTest::newRow(qPrintable(QStringLiteral("drugs, %1, Enter").arg(a))) << "drugList" << a << "Enter";
    }
    // The part before the comma chooses the first step and the ending Down the second, so the
    // wording must match the startsWith and endsWith tests in the slot below.
    QTest::newRow("list, Ctrl+Space, Down, delete") << "entryList" << "Ctrl+Space, Down" << "삭  제";
    QTest::newRow("drugs, Ctrl+click, Down, Enter") << "drugList" << "Ctrl+click on the highlighted row, Down" << "Enter";
    // clang-format on
}

void TestDrugSearch::commandsActOnHighlightedRow()
{
    QFETCH(QString, grid);
    QFETCH(QString, action);
    QFETCH(QString, command);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    QVERIFY(addEntries(kEntries));
    for (const char *n : {"시험가정", "시험나정", "시험다정"})
        QVERIFY(f.sql(QStringLiteral("insert into B_Drug (DrugCode, EtcName, SplName, EffctName, IsPrice, splcode) "
                                     "values ('999', '%1', '시험제약', '정', 1200, '0001')")
                          .arg(QString::fromUtf8(n))));
    MainWindow *w = openWindow(f);
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    typeText(control<QLineEdit>(w, "drugSearchBox"), QStringLiteral("시험"));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("drugList"));
    QTableView *view
        = grid == QStringLiteral("drugList") ? control<QTableView>(w, "drugList") : control<QTableView>(w, "entryList");
    // view and rs have to belong to the same grid, because the highlight is read from one and the
    // names and current row from the other.
    Recordset *rs = grid == QStringLiteral("drugList") ? w->drugRecords() : w->entryRecords();
    // Taken before the command, since a delete reads the list again and the row numbers would then
    // point to other names.
    const QStringList names = rowNames(rs);

    // The second row highlighted by a click, then the action.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(view, 1));
    QCOMPARE(highlightedRows(view), QList<int>({1}));
    // The starting point is that the highlight and the current row agree. The actions below are
    // ones that could drive the two apart.
    QCOMPARE(rs->currentRow(), 1);
    if (action.startsWith(QStringLiteral("click below"))) {
        const QPoint last = rowCentre(view, static_cast<int>(names.size()) - 1);
        // The click must land inside the viewport but below the last row. In a lower window it
        // would miss the grid and the case would test nothing.
        QVERIFY(last.y() + 40 < view->viewport()->height());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(last.x(), last.y() + 40));
    } else if (action.startsWith(QStringLiteral("Ctrl+click"))) {
        // In an ordinary Qt selection Ctrl+click takes the highlight off a selected row while the
        // row stays current. Here the highlight must stay.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(view, 1));
    } else {
        view->setFocus();
        // Ctrl+Space is the keyboard's way of toggling the current row, with the same risk as
        // Ctrl+click.
        QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
    }
    if (action.endsWith(QStringLiteral("Down"))) {
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);
    }

    // The row the command acts on is the highlighted one; with none highlighted, none.
    const QList<int> highlighted = highlightedRows(view);
    QVERIFY(highlighted.size() <= 1);
    const QString target = highlighted.isEmpty() ? QString() : names.at(highlighted.first());
    // One name at most, so the same list serves every command. For a delete its size is what must
    // be missing: with one row highlighted, 5 entries become 4.
    const QStringList expected = target.isEmpty() ? QStringList() : QStringList {target};
    if (command == QStringLiteral("삭  제")) {
        QTest::mouseClick(control<QPushButton>(w, "deleteEntryButton"), Qt::LeftButton);
        QCOMPARE(f.count("select count(*) from St_Drug"), kEntries.size() - expected.size());
        if (!target.isEmpty())
            QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where EtcName = '%1'").arg(target)), 0);
    } else if (command == QStringLiteral("수  정")) {
        QCOMPARE(
            entryOpenings(w, [w] { QTest::mouseClick(control<QPushButton>(w, "editEntryButton"), Qt::LeftButton); }),
            expected);
    } else {
        view->setFocus();
        // The dialog must open once and load the name of the highlighted drug. Another name or a
        // second opening would make the lists differ.
        QCOMPARE(entryOpenings(w, [view] { QTest::keyClick(view, Qt::Key_Return); }), expected);
    }
    QVERIFY(messages.shown.isEmpty());
    // The action kept the highlight (or the keyboard moved it along).
    QCOMPARE(highlighted, QList<int>({action.endsWith(QStringLiteral("Down")) ? 2 : 1}));
}

void TestDrugSearch::changedElsewhere_data()
{
    QTest::addColumn<QString>("command"); // "삭  제" or "수  정"
    QTest::addColumn<QStringList>("elsewhere"); // statements of another connection
    QTest::addColumn<QStringList>("listed"); // the list read again
    // The four entries that no statement touches. The name expected in fifth place is added for
    // each case, or none if the entry was deleted.
    const QStringList before = {"가스터정", "나제론정", "다이아벡스정", "라식스정"};
    // Each change hits rowid 5, the entry the command is about to act on. Most of them leave its
    // name alone, so comparing names would not notice them. In the last case another drug takes
    // over the freed rowid, so the rowid alone does not prove that the entry is the same.
    const struct {
        const char *name;
        QStringList statements;
        QStringList last;
    } changes[] = {
        {"name", {"update St_Drug set EtcName = '바뀐정' where rowid = 5"}, {"바뀐정"}},
        {"quantities", {"update St_Drug set stUnitA = 9, stUnitT = 9 where rowid = 5"}, {"마도파정"}},
        {"destination", {"update St_Drug set tmType = '도매상', tmName = '백제약품' where rowid = 5"}, {"마도파정"}},
        {"expiry date", {"update St_Drug set TimeDate = '2030-01-31' where rowid = 5"}, {"마도파정"}},
        {"purchase date", {"update St_Drug set indate = '2024-02-01' where rowid = 5"}, {"마도파정"}},
        {"deleted", {"delete from St_Drug where rowid = 5"}, {}},
        {"rowid reused",
         {"delete from St_Drug where rowid = 5",
          "insert into St_Drug (EtcName, DrugCode, SplName, splcode, Unit, Cost, stUnitA, stUnitP, stUnitT, "
          "TimeDate, tmType, tmName, Price, Price_A, Price_P, indate) values ('새로운정', '777', '회사', '', '정', "
          "50, 1, 0, 1, '', '약사회', '약사회', 50, 50, 0, '')"},
         {"새로운정"}},
    };
    // clang-format off
    for (const char *command : {"삭  제", "수  정"}) {
        // The seven changes are each tried with both commands, which gives 14 cases. simplified()
        // turns the double blank of the button text into a single one for the case name.
        for (const auto &c : changes)
            QTest::newRow(qPrintable(QString::fromUtf8(command).simplified() + QStringLiteral(", ") + QString::fromUtf8(c.name))) << QString::fromUtf8(command) << c.statements << before + c.last;
    }
    // clang-format on
}

void TestDrugSearch::changedElsewhere()
{
    QFETCH(QString, command);
    QFETCH(QStringList, elsewhere);
    QFETCH(QStringList, listed);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    QVERIFY(addEntries(kEntries));
    MainWindow *w = openWindow(f);
    clickOption(control<QRadioButton>(w, "sortByEntryOrderButton")); // the order of entry: the last entry stays last
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(rowNames(w->entryRecords()).last(), QStringLiteral("마도파정"));
    QTest::mouseClick(control<QTableView>(w, "entryList")->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rowCentre(control<QTableView>(w, "entryList"), 4));
    // The fifth row on screen is rowid 5, the number written into the statements. If this did not
    // hold, they would change an entry other than the chosen one.
    QCOMPARE(w->entryRecords()->currentRowid(), 5);

    // Another program writes the file between the list's read and the command.
    auto writeElsewhere = [&] {
        readGridsFully(w);
        // A second connection to the same file plays the other program. It is closed at the end of
        // the lambda, before the command goes on.
        Database other;
        QVERIFY(other.open(testContext().database->path()));
        for (const QString &statement : elsewhere)
            QVERIFY2(other.execute(statement), qPrintable(other.lastError()));
        // Only the case of the reused rowid has more than one statement. SQLite normally gives a
        // new row the highest rowid plus one, so after 5 is deleted the insert gets 5 again, and
        // this makes sure that it did.
        if (elsewhere.size() > 1)
            QCOMPARE(other.singleRow(QStringLiteral("select max(rowid) from St_Drug"))->value(0).toInt(), 5);
    };
    const auto stored = [] {
        QStringList rows;
        QSqlQuery q(testContext().database->handle());
        // rowid is named because * does not bring it along. Every field of every row goes into the
        // text, so a change to any column shows in a comparison.
        q.exec(QStringLiteral("select rowid, * from St_Drug order by rowid"));
        while (q.next()) {
            QStringList fields;
            for (int c = 0; c < q.record().count(); ++c)
                fields << q.value(c).toString();
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    };
    QStringList afterElsewhere;
    if (command == QStringLiteral("삭  제")) {
        writeElsewhere();
        // The snapshot is taken after the foreign change and before the command, so any difference
        // found later was written by the command.
        afterElsewhere = stored();
        QTest::mouseClick(control<QPushButton>(w, "deleteEntryButton"), Qt::LeftButton);
    } else {
        // Stays false if the dialog never opens, so the check after the click fails then too.
        bool closed = false;
        whenModal([&](QWidget *) {
            EntryDialog *d = w->entryDialog();
            // The dialog must have loaded the old values before the other program writes.
            // Otherwise it would open with the new ones and there would be no conflict to notice.
            QVERIFY(waitFor([d] { return !d->loadPending(); }));
            QCOMPARE(control<QLineEdit>(d, "drugNameBox")->text(),
                     QStringLiteral("마도파정")); // what the list showed
            writeElsewhere();
            afterElsewhere = stored();
            typeText(control<QLineEdit>(d, "priceBox"), QStringLiteral("7"));
            pressKey(Qt::Key_Return);
            QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
            // Noted before the reject() below, so it tells whether the refused save closed the
            // dialog by itself. The reject() only keeps the test from hanging if it did not.
            closed = !d->isVisible();
            if (d->isVisible())
                d->reject();
        });
        QTest::mouseClick(control<QPushButton>(w, "editEntryButton"), Qt::LeftButton);
        QVERIFY(closed);
        // A save that was refused must look like a cancel to the window, not like a finished
        // change.
        QVERIFY(entryCancelled(w));
    }
    QCOMPARE(messages.texts(), QStringList({"다른 곳에서 바뀐 항목입니다. 목록을 다시 읽었습니다."}));
    QCOMPARE(stored(), afterElsewhere); // nothing written
    // The list shows the other program's version at once: the new name, the replacement drug, or
    // four rows if the entry is gone.
    QCOMPARE(rowNames(w->entryRecords()), listed);
    QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), QString::number(listed.size()));
}

QTEST_MAIN(TestDrugSearch)
#include "tst_drugsearch.moc"
