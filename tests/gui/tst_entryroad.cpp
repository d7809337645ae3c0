// The road of an entry from the main window, with the keyboard only: the drug search, the pick in
// the drug grid, the real entry dialog with its boxes, dates, return group and destination, the
// save, and what the main window shows afterwards (list, current entry, totals, filter, focus).
#include "../support/controls.h"
#include "core/storage/database.h"
#include "core/text/numbers.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyleOption>
#include <QTableView>
#include <QTest>

namespace {

// Types into the widget that has the focus.
void type(const QString &text)
{
    // The focus is read at the moment of the call, so each text goes to wherever the key press
    // before it moved the focus. The callers check focusName() first, because a wrong focus would
    // put the text into another box without any error here.
    typeText(QApplication::focusWidget(), text);
}

// What the pharmacist types into the entry dialog after the drug is there.
struct Typed {
    QString price; // empty: the master's price stays
    QString full;
    QString opened;
    QString expiry; // digits only, as typed into the date box
    // Typed as digits like the expiry. When it is empty nothing is typed, and an entry made by
    // hand then has an empty indate.
    QString purchase;
    int group = 2; // 0 제약회사, 1 도매상, 2 약사회
    QString destination; // typed into destinationBox for 제약회사 and 도매상, then looked up
};

// Chooses the dialog's return group with the keyboard: Tab walks to the option from the one
// that has the focus, Space selects it.
void chooseGroupByKeyboard(EntryDialog *d, int group)
{
    // At most two steps are needed between three options. The limit of 6 ends the loop if the
    // focus never arrives, and the comparison below then reports where it stands. From 약사회 (2) to
    // 제약회사 (0), Backtab is pressed at 2 and again at 1.
    for (int n = 0; n < 6 && QApplication::focusWidget() != control<QRadioButton>(d, returnGroupButtonName(group));
         ++n) {
        // Any focus other than the first two buttons counts as position 2. That is right only
        // because fillAndConfirm has already checked that one of the three options has the focus.
        const int at = QApplication::focusWidget() == control<QRadioButton>(d, "manufacturerButton") ? 0
            : QApplication::focusWidget() == control<QRadioButton>(d, "wholesalerButton")            ? 1
                                                                                                     : 2;
        pressKey(group > at ? Qt::Key_Tab : Qt::Key_Backtab);
    }
    // A failed check in a helper returns from the helper only. The test is marked as failed, but
    // the caller carries on with its next step.
    QCOMPARE(focusName(), returnGroupButtonName(group));
    // Space selects the option and leaves the focus on it. The Enter that moves on to the
    // destination is pressed by the caller.
    pressKey(Qt::Key_Space);
    QVERIFY(control<QRadioButton>(d, returnGroupButtonName(group))->isChecked());
}

// Inside the dialog, from the price box on: price, quantities, both dates, the group, the
// destination (through the lookup dialog, whose first match Enter picks), and Enter on OK.
void fillAndConfirm(EntryDialog *d, const Typed &t)
{
    // The price box is where both roads meet: a picked drug starts here, and an entry by hand
    // arrives here after its code, name, company and unit.
    QCOMPARE(focusName(), QStringLiteral("priceBox"));
    if (!t.price.isEmpty())
        type(t.price);
    // Pressed even when no price was typed: Enter is what leads from box to box.
    pressKey(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("fullPacksBox"));
    type(t.full);
    pressKey(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("openedBox"));
    type(t.opened);
    pressKey(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("expiryDateBox"));
    type(t.expiry);
    pressKey(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("purchaseDateBox"));
    type(t.purchase);
    pressKey(Qt::Key_Return);
    // Which option gets the focus depends on the one the dialog has selected, so any of the three
    // is accepted here.
    QVERIFY(QStringList({returnGroupButtonName(0), returnGroupButtonName(1), returnGroupButtonName(2)})
                .contains(focusName()));
    // Enter brought the focus here: the option shows it with its focus frame.
    QStyleOption look;
    // initFrom() copies the widget's state into the option as a style would see it.
    // State_KeyboardFocusChange comes from the window, which has it set when the focus was last
    // moved by keyboard. Focus set in another way could pass the first check below and fail the
    // second.
    look.initFrom(QApplication::focusWidget());
    QVERIFY(look.state & QStyle::State_HasFocus);
    QVERIFY(look.state & QStyle::State_KeyboardFocusChange);
    chooseGroupByKeyboard(d, t.group);
    pressKey(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("destinationBox"));
    // 약사회 has no name to look up: the box already holds it, and Enter goes straight on. The other
    // two groups go through the lookup dialog.
    if (t.group != 2) {
        type(t.destination);
        bool looked = false;
        // The steps must be in place before Enter is pressed. The lookup opens and closes within
        // that one key press, which is why `looked` can be checked right after it.
        whenModal([&](QWidget *lookup) {
            // The title tells this lookup from any other dialog. Enter is pressed in either case,
            // and the check of `looked` follows once the dialog is gone.
            looked = lookup->windowTitle() == QStringLiteral("제약/도매 명칭 검색");
            pressKey(Qt::Key_Return);
        });
        pressKey(Qt::Key_Return);
        QVERIFY(looked);
    } else {
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("약사회"));
        pressKey(Qt::Key_Return);
    }
    // The focus comes back to the entry dialog only after the lookup has closed, so the check is
    // repeated while events are handled.
    QTRY_COMPARE(focusName(), QStringLiteral("saveEntryButton"));
    pressKey(Qt::Key_Return);
}

// Runs `steps` in the entry dialog at its next opening; a dialog the steps leave open is
// cancelled so that a failing step cannot hang the test.
void inDialog(MainWindow *w, const std::function<void(EntryDialog *)> &steps, bool *ran)
{
    // The lambda runs after this function has returned, so it copies `w`, `steps` and the pointer
    // `ran`. What `ran` points to, and what `steps` holds by reference, must live until the key or
    // click that opens the dialog has returned. The tests keep both as locals around that call.
    whenModal([=](QWidget *dlg) {
        EntryDialog *d = w->entryDialog();
        // With another dialog `ran` stays false, so the caller's QVERIFY(ran) fails and the
        // warning gives the name of the dialog that came instead.
        if (dlg != d) {
            qWarning() << "another dialog opened:" << dlg->objectName();
            return;
        }
        // The steps read boxes that the dialog fills while loading, so they wait for the load to
        // end. The result of the wait is not looked at: after the time limit the steps run all the
        // same, and their own checks decide.
        waitFor([d] { return !d->loadPending(); }, 2000);
        // `ran` becomes true even when a check inside the steps failed and ended them early. It
        // proves that the dialog opened and the steps were started; the failed check itself is
        // recorded by QTest.
        steps(d);
        *ran = true;
        // After a save the dialog is already hidden and is left alone. One that is still open
        // would keep the opening key press from returning.
        if (d->isVisible())
            d->reject();
    });
}

// Searches the master from drugSearchBox and moves `down` rows in drugList, all with the keyboard.
void searchAndGoDown(MainWindow *w, const QString &part, int down)
{
    // The focus arrives only once the window is active, so the next line waits for it before
    // anything is typed.
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    type(part);
    pressKey(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("drugList"));
    // Enter in the search box must leave the grid with a current row, since the Down keys count
    // from there.
    QVERIFY(w->drugRecords() && w->drugRecords()->hasCurrent());
    for (int i = 0; i < down; ++i)
        pressKey(Qt::Key_Down);
    // This holds only if the search starts on row 0 and finds at least `down` + 1 drugs. With
    // `down` = 1 the second match is current.
    QCOMPARE(w->drugRecords()->currentRow(), down);
}

// The totals strip as SQL sums them over `where`.
QStringList sqlTotals(const QString &where = QString(), const QVariantList &binds = {})
{
    // `where` is appended as it stands, so it must bring its own "where" keyword. The six columns
    // are in the order of the totals strip, with the count first.
    const auto r = testContext().database->singleRow(
        QStringLiteral(
            "select count(*), sum(stUnitA), sum(Price_A), sum(stUnitP), sum(Price_P), sum(Price) from St_Drug ")
            + where,
        binds);
    QStringList t;
    // A sum over no rows is null and becomes 0. If the query itself gives no row, all six texts
    // are made from -1, so that a failure does not look like an empty table.
    for (int i = 0; i < 6; ++i)
        t << formatNumber(r ? r->value(i).toLongLong() : -1);
    return t;
}

// A rowid that is not there gives an empty record. Its values are all invalid, so the comparisons
// in the tests fail instead of crashing.
QSqlRecord row(qint64 rowid)
{
    return testContext()
        .database->singleRow(QStringLiteral("select * from St_Drug where rowid = ?"), {rowid})
        .value_or(QSqlRecord());
}

// Used right after a save, when the newest entry has the highest rowid. On an empty table max() is
// null and the result is 0; -1 means that the query gave no row.
qint64 lastRowid()
{
    const auto r = testContext().database->singleRow(QStringLiteral("select max(rowid) from St_Drug"));
    return r ? r->value(0).toLongLong() : -1;
}

// Every entry, one text per row, to see that no other row changed.
QStringList allRows(qint64 except = -1)
{
    // The order by rowid is fixed, so two lists taken before and after a write can be compared as
    // a whole. The default -1 for `except` leaves no ordinary row out.
    QStringList rows;
    QSqlQuery q(testContext().database->handle());
    q.exec(QStringLiteral("select rowid, * from St_Drug order by rowid"));
    while (q.next()) {
        // Column 0 is the rowid that the select puts before the table's own columns.
        if (q.value(0).toLongLong() == except)
            continue;
        QStringList cells;
        // The cells include the rowid, so a row that was deleted and written again under a new
        // number counts as changed. A null and an empty text give the same cell.
        for (int c = 0; c < q.record().count(); ++c)
            cells << q.value(c).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Writes straight to the database, past the dialog and the list. The main window does not know the
// row until its list is read again by requery() or the filter button. A failed insert gives -1,
// which the callers catch with "> 0".
qint64 addEntry(const QString &name, const QString &tmType, const QString &tmName, int cost, int full)
{
    const auto rowid = EntryBuilder()
                           .drug(name)
                           .code("111")
                           .company("가나제약", "0101")
                           .unit("정")
                           .cost(cost)
                           .quantities(full)
                           .destination(tmType, tmName)
                           .insertInto(*testContext().database);
    return rowid.value_or(-1);
}

} // namespace

// QTest runs each private slot as a test, and a slot with a _data partner once per data row. Every
// run builds its own MainWindowFixture first and then RecordingMessages on its context, so the
// recorder goes before the fixture. An empty `shown` at the end means that no message came up on
// the way.
class TestEntryRoad : public QObject
{
    Q_OBJECT
private slots:
    void roadOfOneEntry_data();
    void roadOfOneEntry();
    void newEntryByHand();
    void cancelledPick();
    void modifyFromFilteredList();
    void twentyInARow();
    void deleteWithTheKeyboard();
    void oneRowPerWrite();
    void lookupButtonsAnswerEnter_data();
    void lookupButtonsAnswerEnter();
};

void TestEntryRoad::roadOfOneEntry_data()
{
    // The group is the dialog's number. tmType and tmName are what the saved row must hold, which
    // differs from the typed text when the lookup completes it.
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("destination"); // typed
    QTest::addColumn<QString>("tmType");
    QTest::addColumn<QString>("tmName");
    // clang-format off
    QTest::newRow("약사회") << 2 << QString() << QStringLiteral("약사회") << QStringLiteral("약사회");
    // Only "지오" is typed. The full name must come from the first match of the lookup.
    QTest::newRow("wholesaler through the lookup") << 1 << QStringLiteral("지오") << QStringLiteral("도매상") << QStringLiteral("지오영");
    // clang-format on
}

void TestEntryRoad::roadOfOneEntry()
{
    QFETCH(int, group);
    QFETCH(QString, destination);
    QFETCH(QString, tmType);
    QFETCH(QString, tmName);
    MainWindowFixture f;
    // Declared after the fixture because it needs its context.
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // An entry made before, so that the new one must become the current row of a longer list.
    QVERIFY(addEntry(QStringLiteral("가나다정"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 100, 2) > 0);
    // addEntry wrote past the list, so the list must read the table before the new entry can join
    // it.
    QVERIFY(testContext().entries->requery());
    // The main window counts its groups differently from the dialog: here 2 is 도매상 and 3 is 약사회,
    // where the dialog has 1 and 2.
    w->selectReturnGroup(3); // the list was filtered: the save must bring back "전체"

    searchAndGoDown(w, QStringLiteral("콩코르"), 1);
    // Taken from the master's current row before the dialog opens, so the saved row is compared
    // with the picked drug and no price or code is written into the test.
    const QString code = testContext().drugMaster->text(QStringLiteral("DrugCode"));
    const QString name = testContext().drugMaster->text(QStringLiteral("EtcName"));
    const QString company = testContext().drugMaster->text(QStringLiteral("SplName"));
    const QString unit = testContext().drugMaster->text(QStringLiteral("EffctName"));
    const QString splcode = testContext().drugMaster->text(QStringLiteral("splcode"));
    const qint64 price = testContext().drugMaster->number(QStringLiteral("IsPrice"));
    // Pins the second match. If the test data changed its order, the failure shows here and not
    // later in the dialog.
    QCOMPARE(name, QStringLiteral("콩코르정5mg"));

    bool ran = false;
    // Nothing runs yet. The steps wait for the dialog that Enter in the drug grid opens further
    // down, and that key press returns only when the dialog is closed.
    inDialog(
        w,
        [&](EntryDialog *d) {
            QCOMPARE(control<QLineEdit>(d, "drugNameBox")->text(), name);
            // The name of a drug picked from the master cannot be edited, unlike that of an entry
            // by hand.
            QVERIFY(!control<QLineEdit>(d, "drugNameBox")->isEnabled());
            Typed t;
            t.full = QStringLiteral("3");
            t.opened = QStringLiteral("2");
            t.expiry = QStringLiteral("20270630");
            t.purchase = QStringLiteral("20240115");
            t.group = group;
            t.destination = destination;
            fillAndConfirm(d, t);
        },
        &ran);
    pressKey(Qt::Key_Return);
    QVERIFY(ran);
    QVERIFY(!w->entryDialog()->isVisible());
    QVERIFY(!entryCancelled(w));
    QVERIFY(msgs.shown.isEmpty());

    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 2);
    const qint64 rowid = lastRowid();
    const QSqlRecord r = row(rowid);
    // In the order of the table's columns. 3 full packs and 2 opened ones give a total of 5, so at
    // price P the amounts are 5P in all, 3P for the full and 2P for the opened. The typed 20270630
    // is stored as 2027-06-30.
    const QVariantList expected = {name,      code,
                                   company,   splcode,
                                   unit,      price,
                                   3,         2,
                                   5,         QStringLiteral("2027-06-30"),
                                   tmType,    tmName,
                                   price * 5, price * 3,
                                   price * 2, QStringLiteral("2024-01-15")};
    const char *columns[] = {"EtcName", "DrugCode", "SplName", "splcode", "Unit",  "Cost",    "stUnitA", "stUnitP",
                             "stUnitT", "TimeDate", "tmType",  "tmName",  "Price", "Price_A", "Price_P", "indate"};
    // Both lists above have 16 members and are read by position. A column added to the table must
    // be added to both, and this check stops the loop from passing over it.
    QCOMPARE(r.count(), 16);
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(r.fieldName(i).toLower(), QString::fromLatin1(columns[i]).toLower());
        // Compared as text, so it does not matter whether a number comes back as an integer or as
        // a string.
        QCOMPARE(r.value(i).toString(), expected.at(i).toString());
    }

    // Back in the main window: the whole table, the new entry current, "전체", the totals, the focus.
    QCOMPARE(w->entryRecords(), testContext().entries.get());
    QCOMPARE(testContext().entries->recordCount(), 2);
    QCOMPARE(w->entryRecords()->currentRowid(), rowid);
    // The highlighted row and the list's current record are kept in two places. Edit and delete
    // rely on them being the same entry.
    QCOMPARE(control<QTableView>(w, "entryList")->currentIndex().row(), w->entryRecords()->currentRow());
    QVERIFY(control<QRadioButton>(w, "allGroupsButton")->isChecked());
    QVERIFY(control<QLineEdit>(w, "destinationFilterBox")->text().isEmpty());
    QCOMPARE(totalsOf(w), sqlTotals());
    QCOMPARE(totalsOf(w).at(0), QStringLiteral("2"));
    // After a picked drug is saved, the focus is ready for the next search.
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QVERIFY(w->isActiveWindow());
}

void TestEntryRoad::newEntryByHand()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // Tab from the search box reaches "신규입력", and Enter presses it.
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    pressKey(Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("newEntryButton"));

    bool ran = false;
    inDialog(
        w,
        [&](EntryDialog *d) {
            // A new entry starts at the code. With a picked drug these boxes are passed over and
            // the dialog starts at the price.
            QCOMPARE(focusName(), QStringLiteral("drugCodeBox"));
            QVERIFY(control<QLabel>(d, "noCodeHintLabel")->isVisible());
            type(QStringLiteral("A12345"));
            pressKey(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("drugNameBox"));
            type(QStringLiteral("손으로쓴연고 20g"));
            pressKey(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("companyBox"));
            type(QStringLiteral("유한"));
            bool looked = false;
            // As in fillAndConfirm, the steps for the lookup are set before the Enter that opens
            // it.
            whenModal([&](QWidget *) {
                looked = true;
                pressKey(Qt::Key_Return);
            });
            pressKey(Qt::Key_Return); // the company search, through the lookup dialog
            QVERIFY(looked);
            QTRY_COMPARE(focusName(), QStringLiteral("unitBox"));
            QCOMPARE(control<QLineEdit>(d, "companyBox")->text(), QStringLiteral("유한양행"));
            type(QStringLiteral("튜브"));
            pressKey(Qt::Key_Return);
            Typed t;
            t.price = QStringLiteral("1500");
            t.full = QStringLiteral("1");
            t.opened = QStringLiteral("0");
            // Year and month only. The day stays open, and the stored text keeps the blanks of the
            // mask: "2026-12-__".
            t.expiry = QStringLiteral("202612");
            t.purchase = QString();
            t.group = 0;
            // The full name still goes through the lookup, as fillAndConfirm expects for this
            // group.
            t.destination = QStringLiteral("유한양행");
            fillAndConfirm(d, t);
        },
        &ran);
    pressKey(Qt::Key_Return);
    QVERIFY(ran);
    QVERIFY(!entryCancelled(w));
    QVERIFY(msgs.shown.isEmpty());

    const QSqlRecord r = row(lastRowid());
    QCOMPARE(r.value("EtcName").toString(), QStringLiteral("손으로쓴연고 20g"));
    QCOMPARE(r.value("DrugCode").toString(), QStringLiteral("A12345"));
    QCOMPARE(r.value("SplName").toString(), QStringLiteral("유한양행"));
    // A company without a code is stored as an empty text, not as null. A condition such as
    // splcode = '' would not find a null.
    QVERIFY(!r.value("splcode").isNull());
    QCOMPARE(r.value("splcode").toString(), QString());
    QCOMPARE(r.value("Unit").toString(), QStringLiteral("튜브"));
    QCOMPARE(r.value("Cost").toInt(), 1500);
    // One full pack and none opened at 1500.
    QCOMPARE(r.value("Price").toInt(), 1500);
    QCOMPARE(r.value("TimeDate").toString(), QStringLiteral("2026-12-__"));
    QCOMPARE(r.value("indate").toString(), QString());
    QCOMPARE(r.value("tmType").toString(), QStringLiteral("제조사"));
    QCOMPARE(r.value("tmName").toString(), QStringLiteral("유한양행"));
    QCOMPARE(totalsOf(w), sqlTotals());
    QCOMPARE(w->entryRecords()->currentRowid(), lastRowid());
    // The focus is not moved: it stays on the button.
    QTRY_VERIFY(w->isActiveWindow());
    QTRY_COMPARE(focusName(), QStringLiteral("newEntryButton"));
}

void TestEntryRoad::cancelledPick()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    QVERIFY(addEntry(QStringLiteral("가나다정"), QStringLiteral("도매상"), QStringLiteral("지오영"), 100, 2) > 0);
    w->selectReturnGroup(2);
    // The click runs the query and so also brings in the row that addEntry wrote. The totals are
    // taken after it, to be compared once the dialog has been cancelled.
    control<QPushButton>(w, "filterButton")->click();
    const QStringList totals = totalsOf(w);
    searchAndGoDown(w, QStringLiteral("타이레놀"), 2);
    bool ran = false;
    inDialog(
        w,
        [&](EntryDialog *) {
            pressKey(Qt::Key_Return); // to the first quantity
            // Something is typed before Escape, so there is a half-made entry to drop.
            type(QStringLiteral("4"));
            pressKey(Qt::Key_Escape);
        },
        &ran);
    pressKey(Qt::Key_Return);
    QVERIFY(ran);
    QVERIFY(entryCancelled(w));
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 1);
    // A cancelled pick leaves the filter and its totals as they were, where a saved one goes back
    // to "전체".
    QVERIFY(control<QRadioButton>(w, "wholesalerFilterButton")->isChecked());
    QCOMPARE(totalsOf(w), totals);
    // The focus returns to the grid on the same drug, so the user can pick again without a new
    // search.
    QTRY_COMPARE(focusName(), QStringLiteral("drugList"));
    QCOMPARE(w->drugRecords()->currentRow(), 2);
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryRoad::modifyFromFilteredList()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // Of the five rows only the first and the third are both 도매상 and 지오영, so the target is row 1
    // of the filtered list. The others differ in the group, in the name or in both, and show that
    // the filter uses the two together.
    QVERIFY(addEntry(QStringLiteral("가스터정"), QStringLiteral("도매상"), QStringLiteral("지오영"), 100, 1) > 0);
    QVERIFY(addEntry(QStringLiteral("나제론정"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 200, 2) > 0);
    const qint64 target
        = addEntry(QStringLiteral("다이아벡스정"), QStringLiteral("도매상"), QStringLiteral("지오영"), 300, 3);
    QVERIFY(addEntry(QStringLiteral("라식스정"), QStringLiteral("도매상"), QStringLiteral("백제약품"), 400, 4) > 0);
    QVERIFY(addEntry(QStringLiteral("마도파정"), QStringLiteral("약사회"), QStringLiteral("약사회"), 500, 5) > 0);
    QVERIFY(testContext().entries->requery());
    // Taken before the edit and without the target; the same call after the save must give the
    // same texts.
    const QStringList others = allRows(target);

    // "도매상" and a name, then "조  회".
    w->selectReturnGroup(2);
    // Choosing a group that needs a name moves the focus to the box for it.
    QCOMPARE(focusName(), QStringLiteral("destinationFilterBox"));
    control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("지오영"));
    control<QPushButton>(w, "filterButton")->setFocus();
    pressKey(Qt::Key_Space);
    QCOMPARE(w->entryRecords()->recordCount(), 2);
    // The strip sums the filtered rows, not the table.
    QCOMPARE(totalsOf(w), sqlTotals(QStringLiteral("where tmType = '도매상' and tmName = '지오영'")));
    control<QTableView>(w, "entryList")->setFocus();
    // The list starts on its first row, so one Down reaches the second.
    pressKey(Qt::Key_Down);
    QCOMPARE(w->entryRecords()->currentRowid(), target);

    bool ran = false;
    inDialog(
        w,
        [&](EntryDialog *d) {
            QCOMPARE(control<QLineEdit>(d, "drugNameBox")->text(), QStringLiteral("다이아벡스정"));
            QVERIFY(control<QRadioButton>(d, "wholesalerButton")->isChecked());
            QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("지오영"));
            // Leaves the price at 300 and goes to the full packs.
            pressKey(Qt::Key_Return);
            type(QStringLiteral("7"));
            pressKey(Qt::Key_Return);
            // The total is worked out when the box is left: 7 × 300 with nothing opened yet.
            QCOMPARE(control<QLineEdit>(d, "totalAmountBox")->text(), QStringLiteral("2,100"));
            type(QStringLiteral("1"));
            pressKey(Qt::Key_Return); // the amounts again
            pressKey(Qt::Key_Return);
            pressKey(Qt::Key_Return);
            // Both dates were passed without typing, and the focus lands on the option the entry
            // already has.
            QCOMPARE(focusName(), QStringLiteral("wholesalerButton"));
            pressKey(Qt::Key_Return);
            bool looked = false;
            whenModal([&](QWidget *) {
                looked = true;
                pressKey(Qt::Key_Return);
            });
            // The lookup opens even though the name was not changed, and its first match is the
            // same name.
            pressKey(Qt::Key_Return);
            QVERIFY(looked);
            QTRY_COMPARE(focusName(), QStringLiteral("saveEntryButton"));
            pressKey(Qt::Key_Return);
        },
        &ran);
    // The steps are already waiting when Space presses the button, just as with Enter in the drug
    // grid.
    control<QPushButton>(w, "editEntryButton")->setFocus();
    pressKey(Qt::Key_Space);
    QVERIFY(ran);
    QVERIFY(!entryCancelled(w));

    const QSqlRecord r = row(target);
    // 7 full and 1 opened make 8. At 300 each the amounts are 2100 and 300, together 2400.
    QCOMPARE(r.value("stUnitA").toInt(), 7);
    QCOMPARE(r.value("stUnitP").toInt(), 1);
    QCOMPARE(r.value("stUnitT").toInt(), 8);
    QCOMPARE(r.value("Price_A").toInt(), 2100);
    QCOMPARE(r.value("Price_P").toInt(), 300);
    QCOMPARE(r.value("Price").toInt(), 2400);
    // The company code that addEntry wrote must outlive an edit of the quantities.
    QCOMPARE(r.value("splcode").toString(), QStringLiteral("0101"));
    QCOMPARE(r.value("tmName").toString(), QStringLiteral("지오영"));
    QCOMPARE(allRows(target), others);

    QCOMPARE(w->entryRecords(), testContext().entries.get());
    QCOMPARE(w->entryRecords()->currentRowid(), target);
    // After a change the name filter is emptied but the group stays, so the totals now cover the
    // three 도매상 rows, with the one of 백제약품 among them.
    QVERIFY(control<QLineEdit>(w, "destinationFilterBox")->text().isEmpty());
    QVERIFY(control<QRadioButton>(w, "wholesalerFilterButton")->isChecked());
    QCOMPARE(totalsOf(w), sqlTotals(QStringLiteral("where tmType = '도매상'")));
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryRoad::twentyInARow()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    const QStringList searches = {QStringLiteral("타이레놀"), QStringLiteral("콩코르"), QStringLiteral("정")};
    for (int n = 0; n < 20; ++n) {
        // True for 3, 7, 11, 15 and 19, so five of the twenty are entered by hand. The count of
        // empty company codes at the end relies on this.
        const bool manual = n % 4 == 3;
        // The pick or the button first; the dialog's steps are queued just before the key opens it.
        if (manual) {
            control<QPushButton>(w, "newEntryButton")->setFocus();
            QTRY_COMPARE(focusName(), QStringLiteral("newEntryButton"));
        } else {
            // The searches and the first two matches take turns: n = 5 searches "정" and goes down
            // one row, n = 6 searches "타이레놀" and stays on the first.
            searchAndGoDown(w, searches.at(n % 3), n % 2);
        }
        bool ran = false;
        inDialog(
            w,
            [&](EntryDialog *d) {
                // These keys lead from the code box to the price box, where fillAndConfirm starts
                // in both cases.
                if (manual) {
                    type(QStringLiteral("M%1").arg(n));
                    pressKey(Qt::Key_Return);
                    type(QStringLiteral("수기약품%1").arg(n));
                    pressKey(Qt::Key_Return);
                    type(QStringLiteral("수기제약"));
                    pressKey(Qt::Key_Tab); // past the company search
                    type(QStringLiteral("정"));
                    pressKey(Qt::Key_Return);
                }
                Typed t;
                // By hand there is no master price to keep, so one is typed: 103 for n = 3.
                t.price = manual ? QString::number(100 + n) : QString();
                t.full = QString::number(n + 1);
                t.opened = QString::number(n % 3);
                // Months with two digits, starting over after December: n = 0 gives 202601, n = 11
                // gives 202612 and n = 12 gives 202601 again.
                t.expiry = QStringLiteral("2026%1").arg(n % 12 + 1, 2, 10, QLatin1Char('0'));
                t.purchase = QString();
                t.group = 2;
                fillAndConfirm(d, t);
            },
            &ran);
        pressKey(Qt::Key_Return);
        QVERIFY2(ran, qPrintable(QStringLiteral("entry %1").arg(n)));
        QVERIFY(!entryCancelled(w));
        QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), n + 1);
        // Checked in every round, because each save must move the current row to the new entry
        // however long the list has become.
        QCOMPARE(w->entryRecords()->currentRowid(), lastRowid());
        QTRY_COMPARE(focusName(), manual ? QStringLiteral("newEntryButton") : QStringLiteral("drugSearchBox"));
    }
    QCOMPARE(testContext().entries->recordCount(), 20);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where splcode = ''")), 5);
    // Counts the rows that break the arithmetic of an entry, so 0 means that the amounts and
    // quantities agree in all twenty.
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where Price <> Price_A + Price_P "
                                    "or Price_A <> Cost * stUnitA or stUnitT <> stUnitA + stUnitP")),
             0);
    QCOMPARE(totalsOf(w), sqlTotals());
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryRoad::deleteWithTheKeyboard()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    for (const char *name : {"가스터정", "나제론정", "다이아벡스정"})
        QVERIFY(addEntry(QString::fromUtf8(name), QStringLiteral("약사회"), QStringLiteral("약사회"), 100, 1) > 0);
    // Reads the three rows that addEntry wrote past the list.
    control<QPushButton>(w, "filterButton")->click();
    control<QTableView>(w, "entryList")->setFocus();
    pressKey(Qt::Key_Down);
    // Kept before the delete, since afterwards another entry is the current one.
    const qint64 second = w->entryRecords()->currentRowid();
    // Shift+Tab from the list reaches "삭  제" past "전체삭제"; Enter presses it, twice in a row.
    pressKey(Qt::Key_Backtab);
    pressKey(Qt::Key_Backtab);
    QCOMPARE(focusName(), QStringLiteral("deleteEntryButton"));
    pressKey(Qt::Key_Return);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 2);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where rowid = %1").arg(second)), 0);
    // The focus must stay on the button, or the second Enter would go to another control.
    QCOMPARE(focusName(), QStringLiteral("deleteEntryButton"));
    // Deletes the entry that became current after the first delete, with no selection made in
    // between.
    pressKey(Qt::Key_Return);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 1);
    QVERIFY(msgs.shown.isEmpty()); // delete-all never asked
    QCOMPARE(totalsOf(w), sqlTotals());
}

// The list is one model that the grid is bound to once: a saved entry comes in as one row at its
// place in the list's order, a change stays one changed row, a delete takes one row away; none of
// them reads the list anew as a whole, and the highlighted row is the list's current entry.
void TestEntryRoad::oneRowPerWrite()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    for (const char *name : {"가스터정", "나제론정", "타이레놀정"})
        QVERIFY(addEntry(QString::fromUtf8(name), QStringLiteral("약사회"), QStringLiteral("약사회"), 100, 1) > 0);
    // Sorting by name makes the place of each new row predictable.
    control<QRadioButton>(w, "sortByNameButton")->click();
    control<QPushButton>(w, "filterButton")->click();
    auto *grid = control<QTableView>(w, "entryList");
    // Model and selection are fetched once and used to the end. The spies hang on this one model
    // and would hear nothing if the grid were given another, which the last loop rules out.
    QAbstractItemModel *model = grid->model();
    QItemSelectionModel *selection = grid->selectionModel();
    QVERIFY(model);
    // Reads the names through the grid's model in its row order, so it shows what the user sees
    // and not what the table holds.
    const auto names = [&] {
        QStringList shown;
        const int column = w->entryRecords()->columnOf(QStringLiteral("EtcName"));
        for (int r = 0; r < model->rowCount(); ++r)
            shown << model->index(r, column).data().toString();
        return shown;
    };
    QCOMPARE(names(), QStringList({"가스터정", "나제론정", "타이레놀정"}));
    // Set up after the list was filled, so that the counts start at 0. Except for `changed`, they
    // are not cleared and run on through the whole test.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    // A save: one row at the new entry's place by name, highlighted.
    searchAndGoDown(w, QStringLiteral("콩코르"), 1);
    bool ran = false;
    inDialog(
        w,
        [&](EntryDialog *d) {
            Typed t;
            t.full = QStringLiteral("3");
            t.opened = QStringLiteral("2");
            t.expiry = QStringLiteral("20270630");
            t.purchase = QStringLiteral("20240115");
            t.group = 2;
            fillAndConfirm(d, t);
        },
        &ran);
    pressKey(Qt::Key_Return);
    QVERIFY(ran);
    QVERIFY(!entryCancelled(w));
    QCOMPARE(names(), QStringList({"가스터정", "나제론정", "콩코르정5mg", "타이레놀정"}));
    QCOMPARE(inserted.size(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and the last new row. Both are 2, so a
    // single row came in between 나제론정 and 타이레놀정.
    QCOMPARE(inserted.first().at(1).toInt(), 2);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(w->entryRecords()->currentRow(), 2);
    QCOMPARE(selection->currentIndex().row(), 2);
    QVERIFY(selection->isRowSelected(2, QModelIndex()));

    // A change that keeps the entry's place: that one row changes.
    grid->setCurrentIndex(model->index(0, 0));
    QCOMPARE(w->entryRecords()->currentRow(), 0);
    QCOMPARE(w->entryRecords()->text(QStringLiteral("EtcName")), QStringLiteral("가스터정"));
    // Drops what the save above may have reported, so the first signal left belongs to this
    // change.
    changed.clear();
    ran = false;
    inDialog(
        w,
        [&](EntryDialog *d) {
            control<DateBox>(d, "expiryDateBox")->setMaskedText(QStringLiteral("2028-01-31"));
            QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        },
        &ran);
    control<QPushButton>(w, "editEntryButton")->click();
    QVERIFY(ran);
    QVERIFY(!entryCancelled(w));
    QVERIFY(!changed.isEmpty());
    // Arguments 0 and 1 of dataChanged are the top left and bottom right cell. Both in row 0 means
    // that only this row is drawn again.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);
    const int expiry = w->entryRecords()->columnOf(QStringLiteral("TimeDate"));
    QCOMPARE(model->index(0, expiry).data().toString(), QStringLiteral("2028-01-31"));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(removed.size(), 0);

    // A delete: the one row goes, from the whole table and from a group's query alike.
    w->entryRecords()->setCurrentRow(1);
    QCOMPARE(selection->currentIndex().row(), 1);
    control<QPushButton>(w, "deleteEntryButton")->click();
    QCOMPARE(names(), QStringList({"가스터정", "콩코르정5mg", "타이레놀정"}));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 1);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(selection->currentIndex().row(), w->entryRecords()->currentRow());
    w->selectReturnGroup(3);
    control<QPushButton>(w, "filterButton")->click();
    // The first reset of the test. It comes from the new query and not from the saves and deletes
    // before it.
    QCOMPARE(resets.size(), 1); // a new query
    // All entries here are 약사회, so the group's query shows the same rows as the whole table.
    QCOMPARE(names(), QStringList({"가스터정", "콩코르정5mg", "타이레놀정"}));
    w->entryRecords()->setCurrentRow(2);
    control<QPushButton>(w, "deleteEntryButton")->click();
    QCOMPARE(names(), QStringList({"가스터정", "콩코르정5mg"}));
    QCOMPARE(removed.size(), 2);
    // The last row goes as a single row from a filtered list too, and the reset count below stays
    // at 1.
    QCOMPARE(removed.last().at(1).toInt(), 2);
    QCOMPARE(resets.size(), 1);

    // Rows written elsewhere since the list read them: the list is read anew, with both changes.
    QVERIFY(addEntry(QStringLiteral("다이아벡스정"), QStringLiteral("약사회"), QStringLiteral("약사회"), 100, 1) > 0);
    w->entryRecords()->setCurrentRow(0);
    control<QPushButton>(w, "deleteEntryButton")->click();
    QCOMPARE(names(), QStringList({"다이아벡스정", "콩코르정5mg"}));
    QCOMPARE(resets.size(), 2);
    // Still 2: this delete was reported by the reset and not as a removed row.
    QCOMPARE(removed.size(), 2);

    // Sorts and each group's query keep the same model and selection on the grid, and the grid
    // its columns: the same captions in the same order, the same widths.
    const auto columns = [grid, model] {
        QStringList shown;
        QHeaderView *header = grid->horizontalHeader();
        // Goes by the position on the screen and asks for the column behind it, so a moved column
        // changes the result. Hidden columns are left out; a visible one gives a text such as
        // "약품명@" with its width.
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!grid->isColumnHidden(c))
                shown << model->headerData(c, Qt::Horizontal).toString() + '@' + QString::number(grid->columnWidth(c));
        }
        return shown;
    };
    const QStringList firstColumns = columns();
    // Keeps the comparisons below from passing on an empty list of columns.
    QVERIFY(firstColumns.size() > 1);
    QVERIFY(firstColumns.first().startsWith(QStringLiteral("약품명@")));
    for (const char *sort : {"sortByDestinationButton", "sortByEntryOrderButton", "sortByNameButton"}) {
        control<QRadioButton>(w, sort)->click();
        // Three sorts with four groups each give twelve queries on the same model.
        for (int group = 0; group < 4; ++group) {
            w->selectReturnGroup(group);
            control<QPushButton>(w, "filterButton")->click();
            QCOMPARE(grid->model(), model);
            QCOMPARE(grid->selectionModel(), selection);
            QCOMPARE(model->rowCount(), w->entryRecords()->recordCount());
            // 도매상 has no entry here. An empty grid has an invalid current index with row -1, and
            // the list must then report -1 as well.
            QCOMPARE(selection->currentIndex().row(), w->entryRecords()->currentRow());
            QCOMPARE(columns(), firstColumns);
        }
    }
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(QLatin1Char('\n'))));
}

void TestEntryRoad::lookupButtonsAnswerEnter_data()
{
    QTest::addColumn<int>("tabs"); // Tab presses from the grid: 1 to "확 인", 2 to "취 소"
    QTest::addColumn<QString>("destination");
    // The box ends up with the picked name after OK, and with the typed part unchanged after
    // Cancel.
    QTest::newRow("OK") << 1 << QStringLiteral("지오영");
    QTest::newRow("Cancel") << 2 << QStringLiteral("지오");
}

void TestEntryRoad::lookupButtonsAnswerEnter()
{
    QFETCH(int, tabs);
    QFETCH(QString, destination);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    searchAndGoDown(w, QStringLiteral("콩코르"), 0);
    bool ran = false;
    inDialog(
        w,
        [&](EntryDialog *d) {
            // Goes straight to the group, since price, quantities and dates do not matter for this
            // test.
            control<QRadioButton>(d, "wholesalerButton")->setFocus();
            pressKey(Qt::Key_Space);
            pressKey(Qt::Key_Return);
            type(QStringLiteral("지오"));
            // The lookup's steps only collect what they see, and the checks follow once it is
            // closed. A check that failed inside them would return before the line that hides the
            // dialog.
            QString button;
            bool cancelled = false;
            bool closedByEnter = false;
            whenModal([&](QWidget *lookup) {
                for (int i = 0; i < tabs; ++i)
                    pressKey(Qt::Key_Tab);
                // Read before Enter, because closing the lookup moves the focus.
                button = focusName();
                pressKey(Qt::Key_Return);
                cancelled = static_cast<QDialog *>(lookup)->result() != QDialog::Accepted;
                closedByEnter = !lookup->isVisible();
                // If Enter did not close the lookup, hiding it ends its modal loop, so the test
                // fails at the check of `closedByEnter` and does not hang.
                if (!closedByEnter)
                    lookup->hide();
            });
            pressKey(Qt::Key_Return);
            QVERIFY(closedByEnter);
            QCOMPARE(button, tabs == 1 ? QStringLiteral("pickButton") : QStringLiteral("cancelLookupButton"));
            QCOMPARE(cancelled, tabs == 2);
            QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), destination);
            QTRY_COMPARE(focusName(), QStringLiteral("saveEntryButton")); // a name in the box stands
        },
        &ran);
    // Nothing is saved in this test. The steps end on the save button with the dialog open, and
    // inDialog then cancels it.
    pressKey(Qt::Key_Return);
    QVERIFY(ran);
    QVERIFY(msgs.shown.isEmpty());
}

// Provides main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestEntryRoad)
#include "tst_entryroad.moc"
