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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyleOption>
#include <QTableView>
#include <QTest>

namespace {

// Types into the widget that has the focus.
void Type(const QString &text)
{
    TypeText(QApplication::focusWidget(), text);
}

// What the pharmacist types into the entry dialog after the drug is there.
struct Typed {
    QString price; // empty: the master's price stays
    QString full;
    QString opened;
    QString expiry; // digits only, as typed into the date box
    QString purchase;
    int group = 2; // 0 제약회사, 1 도매상, 2 약사회
    QString destination; // typed into destinationBox for 제약회사 and 도매상, then looked up
};

// Chooses the dialog's return group with the keyboard: Tab walks to the option from the one
// that has the focus, Space selects it.
void ChooseGroupByKeyboard(EntryDialog *d, int group)
{
    for (int n = 0; n < 6 && QApplication::focusWidget() != control<QRadioButton>(d, returnGroupButtonName(group));
         ++n) {
        const int at = QApplication::focusWidget() == control<QRadioButton>(d, "manufacturerButton") ? 0
            : QApplication::focusWidget() == control<QRadioButton>(d, "wholesalerButton")            ? 1
                                                                                                     : 2;
        PressKey(group > at ? Qt::Key_Tab : Qt::Key_Backtab);
    }
    QCOMPARE(FocusName(), returnGroupButtonName(group));
    PressKey(Qt::Key_Space);
    QVERIFY(control<QRadioButton>(d, returnGroupButtonName(group))->isChecked());
}

// Inside the dialog, from the price box on: price, quantities, both dates, the group, the
// destination (through the lookup dialog, whose first match Enter picks), and Enter on OK.
void FillAndConfirm(EntryDialog *d, const Typed &t)
{
    QCOMPARE(FocusName(), QStringLiteral("priceBox"));
    if (!t.price.isEmpty())
        Type(t.price);
    PressKey(Qt::Key_Return);
    QCOMPARE(FocusName(), QStringLiteral("fullPacksBox"));
    Type(t.full);
    PressKey(Qt::Key_Return);
    QCOMPARE(FocusName(), QStringLiteral("openedBox"));
    Type(t.opened);
    PressKey(Qt::Key_Return);
    QCOMPARE(FocusName(), QStringLiteral("expiryDateBox"));
    Type(t.expiry);
    PressKey(Qt::Key_Return);
    QCOMPARE(FocusName(), QStringLiteral("purchaseDateBox"));
    Type(t.purchase);
    PressKey(Qt::Key_Return);
    QVERIFY(QStringList({returnGroupButtonName(0), returnGroupButtonName(1), returnGroupButtonName(2)})
                .contains(FocusName()));
    // Enter brought the focus here: the option shows it with its focus frame.
    QStyleOption look;
    look.initFrom(QApplication::focusWidget());
    QVERIFY(look.state & QStyle::State_HasFocus);
    QVERIFY(look.state & QStyle::State_KeyboardFocusChange);
    ChooseGroupByKeyboard(d, t.group);
    PressKey(Qt::Key_Return);
    QCOMPARE(FocusName(), QStringLiteral("destinationBox"));
    if (t.group != 2) {
        Type(t.destination);
        bool looked = false;
        WhenModal([&](QWidget *lookup) {
            looked = lookup->windowTitle() == QStringLiteral("제약/도매 명칭 검색");
            PressKey(Qt::Key_Return);
        });
        PressKey(Qt::Key_Return);
        QVERIFY(looked);
    } else {
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("약사회"));
        PressKey(Qt::Key_Return);
    }
    QTRY_COMPARE(FocusName(), QStringLiteral("saveEntryButton"));
    PressKey(Qt::Key_Return);
}

// Runs `steps` in the entry dialog at its next opening; a dialog the steps leave open is
// cancelled so that a failing step cannot hang the test.
void InDialog(MainWindow *w, const std::function<void(EntryDialog *)> &steps, bool *ran)
{
    WhenModal([=](QWidget *dlg) {
        EntryDialog *d = w->entryDialog();
        if (dlg != d) {
            qWarning() << "another dialog opened:" << dlg->objectName();
            return;
        }
        WaitFor([d] { return !d->loadPending(); }, 2000);
        steps(d);
        *ran = true;
        if (d->isVisible())
            d->reject();
    });
}

// Searches the master from drugSearchBox and moves `down` rows in drugList, all with the keyboard.
void SearchAndGoDown(MainWindow *w, const QString &part, int down)
{
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(FocusName(), QStringLiteral("drugSearchBox"));
    Type(part);
    PressKey(Qt::Key_Return);
    QCOMPARE(FocusName(), QStringLiteral("drugList"));
    QVERIFY(w->drugRecords() && w->drugRecords()->hasCurrent());
    for (int i = 0; i < down; ++i)
        PressKey(Qt::Key_Down);
    QCOMPARE(w->drugRecords()->currentRow(), down);
}

// The totals strip as SQL sums them over `where`.
QStringList SqlTotals(const QString &where = QString(), const QVariantList &binds = {})
{
    const auto r = TestContext().database->singleRow(
        QStringLiteral(
            "select count(*), sum(stUnitA), sum(Price_A), sum(stUnitP), sum(Price_P), sum(Price) from St_Drug ")
            + where,
        binds);
    QStringList t;
    for (int i = 0; i < 6; ++i)
        t << FormatNumber(r ? r->value(i).toLongLong() : -1);
    return t;
}

QSqlRecord Row(qint64 rowid)
{
    return TestContext()
        .database->singleRow(QStringLiteral("select * from St_Drug where rowid = ?"), {rowid})
        .value_or(QSqlRecord());
}

qint64 LastRowid()
{
    const auto r = TestContext().database->singleRow(QStringLiteral("select max(rowid) from St_Drug"));
    return r ? r->value(0).toLongLong() : -1;
}

// Every entry, one text per row, to see that no other row changed.
QStringList AllRows(qint64 except = -1)
{
    QStringList rows;
    QSqlQuery q(TestContext().database->handle());
    q.exec(QStringLiteral("select rowid, * from St_Drug order by rowid"));
    while (q.next()) {
        if (q.value(0).toLongLong() == except)
            continue;
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << q.value(c).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

qint64 AddEntry(const QString &name, const QString &tmType, const QString &tmName, int cost, int full)
{
    const auto rowid = EntryBuilder()
                           .drug(name)
                           .code("111")
                           .company("가나제약", "0101")
                           .unit("정")
                           .cost(cost)
                           .quantities(full)
                           .destination(tmType, tmName)
                           .insertInto(*TestContext().database);
    return rowid.value_or(-1);
}

} // namespace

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
    void lookupButtonsAnswerEnter_data();
    void lookupButtonsAnswerEnter();
};

void TestEntryRoad::roadOfOneEntry_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("destination"); // typed
    QTest::addColumn<QString>("tmType");
    QTest::addColumn<QString>("tmName");
    // clang-format off
    QTest::newRow("약사회") << 2 << QString() << QStringLiteral("약사회") << QStringLiteral("약사회");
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
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // An entry made before, so that the new one must become the current row of a longer list.
    QVERIFY(AddEntry(QStringLiteral("가나다정"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 100, 2) > 0);
    QVERIFY(TestContext().entries->requery());
    w->selectReturnGroup(3); // the list was filtered: the save must bring back "전체"

    SearchAndGoDown(w, QStringLiteral("콩코르"), 1);
    const QString code = TestContext().drugMaster->text(QStringLiteral("DrugCode"));
    const QString name = TestContext().drugMaster->text(QStringLiteral("EtcName"));
    const QString company = TestContext().drugMaster->text(QStringLiteral("SplName"));
    const QString unit = TestContext().drugMaster->text(QStringLiteral("EffctName"));
    const QString splcode = TestContext().drugMaster->text(QStringLiteral("splcode"));
    const qint64 price = TestContext().drugMaster->number(QStringLiteral("IsPrice"));
    QCOMPARE(name, QStringLiteral("콩코르정5mg"));

    bool ran = false;
    InDialog(
        w,
        [&](EntryDialog *d) {
            QCOMPARE(control<QLineEdit>(d, "drugNameBox")->text(), name);
            QVERIFY(!control<QLineEdit>(d, "drugNameBox")->isEnabled());
            Typed t;
            t.full = QStringLiteral("3");
            t.opened = QStringLiteral("2");
            t.expiry = QStringLiteral("20270630");
            t.purchase = QStringLiteral("20240115");
            t.group = group;
            t.destination = destination;
            FillAndConfirm(d, t);
        },
        &ran);
    PressKey(Qt::Key_Return);
    QVERIFY(ran);
    QVERIFY(!w->entryDialog()->isVisible());
    QVERIFY(!EntryCancelled(w));
    QVERIFY(msgs.shown.isEmpty());

    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 2);
    const qint64 rowid = LastRowid();
    const QSqlRecord r = Row(rowid);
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
    QCOMPARE(r.count(), 16);
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(r.fieldName(i).toLower(), QString::fromLatin1(columns[i]).toLower());
        QCOMPARE(r.value(i).toString(), expected.at(i).toString());
    }

    // Back in the main window: the whole table, the new entry current, "전체", the totals, the focus.
    QCOMPARE(w->entryRecords(), TestContext().entries.get());
    QCOMPARE(TestContext().entries->recordCount(), 2);
    QCOMPARE(w->entryRecords()->currentRowid(), rowid);
    QCOMPARE(control<QTableView>(w, "entryList")->currentIndex().row(), w->entryRecords()->currentRow());
    QVERIFY(control<QRadioButton>(w, "allGroupsButton")->isChecked());
    QVERIFY(control<QLineEdit>(w, "destinationFilterBox")->text().isEmpty());
    QCOMPARE(Totals(w), SqlTotals());
    QCOMPARE(Totals(w).at(0), QStringLiteral("2"));
    QTRY_COMPARE(FocusName(), QStringLiteral("drugSearchBox"));
    QVERIFY(w->isActiveWindow());
}

void TestEntryRoad::newEntryByHand()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // Tab from the search box reaches "신규입력", and Enter presses it.
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(FocusName(), QStringLiteral("drugSearchBox"));
    PressKey(Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("newEntryButton"));

    bool ran = false;
    InDialog(
        w,
        [&](EntryDialog *d) {
            QCOMPARE(FocusName(), QStringLiteral("drugCodeBox"));
            QVERIFY(control<QLabel>(d, "noCodeHintLabel")->isVisible());
            Type(QStringLiteral("A12345"));
            PressKey(Qt::Key_Return);
            QCOMPARE(FocusName(), QStringLiteral("drugNameBox"));
            Type(QStringLiteral("손으로쓴연고 20g"));
            PressKey(Qt::Key_Return);
            QCOMPARE(FocusName(), QStringLiteral("companyBox"));
            Type(QStringLiteral("유한"));
            bool looked = false;
            WhenModal([&](QWidget *) {
                looked = true;
                PressKey(Qt::Key_Return);
            });
            PressKey(Qt::Key_Return); // the company search, through the lookup dialog
            QVERIFY(looked);
            QTRY_COMPARE(FocusName(), QStringLiteral("unitBox"));
            QCOMPARE(control<QLineEdit>(d, "companyBox")->text(), QStringLiteral("유한양행"));
            Type(QStringLiteral("튜브"));
            PressKey(Qt::Key_Return);
            Typed t;
            t.price = QStringLiteral("1500");
            t.full = QStringLiteral("1");
            t.opened = QStringLiteral("0");
            t.expiry = QStringLiteral("202612");
            t.purchase = QString();
            t.group = 0;
            t.destination = QStringLiteral("유한양행");
            FillAndConfirm(d, t);
        },
        &ran);
    PressKey(Qt::Key_Return);
    QVERIFY(ran);
    QVERIFY(!EntryCancelled(w));
    QVERIFY(msgs.shown.isEmpty());

    const QSqlRecord r = Row(LastRowid());
    QCOMPARE(r.value("EtcName").toString(), QStringLiteral("손으로쓴연고 20g"));
    QCOMPARE(r.value("DrugCode").toString(), QStringLiteral("A12345"));
    QCOMPARE(r.value("SplName").toString(), QStringLiteral("유한양행"));
    QVERIFY(!r.value("splcode").isNull());
    QCOMPARE(r.value("splcode").toString(), QString());
    QCOMPARE(r.value("Unit").toString(), QStringLiteral("튜브"));
    QCOMPARE(r.value("Cost").toInt(), 1500);
    QCOMPARE(r.value("Price").toInt(), 1500);
    QCOMPARE(r.value("TimeDate").toString(), QStringLiteral("2026-12-__"));
    QCOMPARE(r.value("indate").toString(), QString());
    QCOMPARE(r.value("tmType").toString(), QStringLiteral("제조사"));
    QCOMPARE(r.value("tmName").toString(), QStringLiteral("유한양행"));
    QCOMPARE(Totals(w), SqlTotals());
    QCOMPARE(w->entryRecords()->currentRowid(), LastRowid());
    // The focus is not moved: it stays on the button.
    QTRY_VERIFY(w->isActiveWindow());
    QTRY_COMPARE(FocusName(), QStringLiteral("newEntryButton"));
}

void TestEntryRoad::cancelledPick()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    QVERIFY(AddEntry(QStringLiteral("가나다정"), QStringLiteral("도매상"), QStringLiteral("지오영"), 100, 2) > 0);
    w->selectReturnGroup(2);
    control<QPushButton>(w, "filterButton")->click();
    const QStringList totals = Totals(w);
    SearchAndGoDown(w, QStringLiteral("타이레놀"), 2);
    bool ran = false;
    InDialog(
        w,
        [&](EntryDialog *) {
            PressKey(Qt::Key_Return); // to the first quantity
            Type(QStringLiteral("4"));
            PressKey(Qt::Key_Escape);
        },
        &ran);
    PressKey(Qt::Key_Return);
    QVERIFY(ran);
    QVERIFY(EntryCancelled(w));
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 1);
    QVERIFY(control<QRadioButton>(w, "wholesalerFilterButton")->isChecked());
    QCOMPARE(Totals(w), totals);
    QTRY_COMPARE(FocusName(), QStringLiteral("drugList"));
    QCOMPARE(w->drugRecords()->currentRow(), 2);
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryRoad::modifyFromFilteredList()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    QVERIFY(AddEntry(QStringLiteral("가스터정"), QStringLiteral("도매상"), QStringLiteral("지오영"), 100, 1) > 0);
    QVERIFY(AddEntry(QStringLiteral("나제론정"), QStringLiteral("제조사"), QStringLiteral("한미약품"), 200, 2) > 0);
    const qint64 target
        = AddEntry(QStringLiteral("다이아벡스정"), QStringLiteral("도매상"), QStringLiteral("지오영"), 300, 3);
    QVERIFY(AddEntry(QStringLiteral("라식스정"), QStringLiteral("도매상"), QStringLiteral("백제약품"), 400, 4) > 0);
    QVERIFY(AddEntry(QStringLiteral("마도파정"), QStringLiteral("약사회"), QStringLiteral("약사회"), 500, 5) > 0);
    QVERIFY(TestContext().entries->requery());
    const QStringList others = AllRows(target);

    // "도매상" and a name, then "조  회".
    w->selectReturnGroup(2);
    QCOMPARE(FocusName(), QStringLiteral("destinationFilterBox"));
    control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("지오영"));
    control<QPushButton>(w, "filterButton")->setFocus();
    PressKey(Qt::Key_Space);
    QCOMPARE(w->entryRecords()->recordCount(), 2);
    QCOMPARE(Totals(w), SqlTotals(QStringLiteral("where tmType = '도매상' and tmName = '지오영'")));
    control<QTableView>(w, "entryList")->setFocus();
    PressKey(Qt::Key_Down);
    QCOMPARE(w->entryRecords()->currentRowid(), target);

    bool ran = false;
    InDialog(
        w,
        [&](EntryDialog *d) {
            QCOMPARE(control<QLineEdit>(d, "drugNameBox")->text(), QStringLiteral("다이아벡스정"));
            QVERIFY(control<QRadioButton>(d, "wholesalerButton")->isChecked());
            QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("지오영"));
            PressKey(Qt::Key_Return);
            Type(QStringLiteral("7"));
            PressKey(Qt::Key_Return);
            QCOMPARE(control<QLineEdit>(d, "totalAmountBox")->text(), QStringLiteral("2,100"));
            Type(QStringLiteral("1"));
            PressKey(Qt::Key_Return); // the amounts again
            PressKey(Qt::Key_Return);
            PressKey(Qt::Key_Return);
            QCOMPARE(FocusName(), QStringLiteral("wholesalerButton"));
            PressKey(Qt::Key_Return);
            bool looked = false;
            WhenModal([&](QWidget *) {
                looked = true;
                PressKey(Qt::Key_Return);
            });
            PressKey(Qt::Key_Return);
            QVERIFY(looked);
            QTRY_COMPARE(FocusName(), QStringLiteral("saveEntryButton"));
            PressKey(Qt::Key_Return);
        },
        &ran);
    control<QPushButton>(w, "editEntryButton")->setFocus();
    PressKey(Qt::Key_Space);
    QVERIFY(ran);
    QVERIFY(!EntryCancelled(w));

    const QSqlRecord r = Row(target);
    QCOMPARE(r.value("stUnitA").toInt(), 7);
    QCOMPARE(r.value("stUnitP").toInt(), 1);
    QCOMPARE(r.value("stUnitT").toInt(), 8);
    QCOMPARE(r.value("Price_A").toInt(), 2100);
    QCOMPARE(r.value("Price_P").toInt(), 300);
    QCOMPARE(r.value("Price").toInt(), 2400);
    QCOMPARE(r.value("splcode").toString(), QStringLiteral("0101"));
    QCOMPARE(r.value("tmName").toString(), QStringLiteral("지오영"));
    QCOMPARE(AllRows(target), others);

    QCOMPARE(w->entryRecords(), TestContext().entries.get());
    QCOMPARE(w->entryRecords()->currentRowid(), target);
    QVERIFY(control<QLineEdit>(w, "destinationFilterBox")->text().isEmpty());
    QVERIFY(control<QRadioButton>(w, "wholesalerFilterButton")->isChecked());
    QCOMPARE(Totals(w), SqlTotals(QStringLiteral("where tmType = '도매상'")));
    QTRY_COMPARE(FocusName(), QStringLiteral("drugSearchBox"));
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryRoad::twentyInARow()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    const QStringList searches = {QStringLiteral("타이레놀"), QStringLiteral("콩코르"), QStringLiteral("정")};
    for (int n = 0; n < 20; ++n) {
        const bool manual = n % 4 == 3;
        // The pick or the button first; the dialog's steps are queued just before the key opens it.
        if (manual) {
            control<QPushButton>(w, "newEntryButton")->setFocus();
            QTRY_COMPARE(FocusName(), QStringLiteral("newEntryButton"));
        } else {
            SearchAndGoDown(w, searches.at(n % 3), n % 2);
        }
        bool ran = false;
        InDialog(
            w,
            [&](EntryDialog *d) {
                if (manual) {
                    Type(QStringLiteral("M%1").arg(n));
                    PressKey(Qt::Key_Return);
                    Type(QStringLiteral("수기약품%1").arg(n));
                    PressKey(Qt::Key_Return);
                    Type(QStringLiteral("수기제약"));
                    PressKey(Qt::Key_Tab); // past the company search
                    Type(QStringLiteral("정"));
                    PressKey(Qt::Key_Return);
                }
                Typed t;
                t.price = manual ? QString::number(100 + n) : QString();
                t.full = QString::number(n + 1);
                t.opened = QString::number(n % 3);
                t.expiry = QStringLiteral("2026%1").arg(n % 12 + 1, 2, 10, QLatin1Char('0'));
                t.purchase = QString();
                t.group = 2;
                FillAndConfirm(d, t);
            },
            &ran);
        PressKey(Qt::Key_Return);
        QVERIFY2(ran, qPrintable(QStringLiteral("entry %1").arg(n)));
        QVERIFY(!EntryCancelled(w));
        QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), n + 1);
        QCOMPARE(w->entryRecords()->currentRowid(), LastRowid());
        QTRY_COMPARE(FocusName(), manual ? QStringLiteral("newEntryButton") : QStringLiteral("drugSearchBox"));
    }
    QCOMPARE(TestContext().entries->recordCount(), 20);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where splcode = ''")), 5);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where Price <> Price_A + Price_P "
                                    "or Price_A <> Cost * stUnitA or stUnitT <> stUnitA + stUnitP")),
             0);
    QCOMPARE(Totals(w), SqlTotals());
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryRoad::deleteWithTheKeyboard()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    for (const char *name : {"가스터정", "나제론정", "다이아벡스정"})
        QVERIFY(AddEntry(QString::fromUtf8(name), QStringLiteral("약사회"), QStringLiteral("약사회"), 100, 1) > 0);
    control<QPushButton>(w, "filterButton")->click();
    control<QTableView>(w, "entryList")->setFocus();
    PressKey(Qt::Key_Down);
    const qint64 second = w->entryRecords()->currentRowid();
    // Shift+Tab from the list reaches "삭  제" past "전체삭제"; Enter presses it, twice in a row.
    PressKey(Qt::Key_Backtab);
    PressKey(Qt::Key_Backtab);
    QCOMPARE(FocusName(), QStringLiteral("deleteEntryButton"));
    PressKey(Qt::Key_Return);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 2);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where rowid = %1").arg(second)), 0);
    QCOMPARE(FocusName(), QStringLiteral("deleteEntryButton"));
    PressKey(Qt::Key_Return);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 1);
    QVERIFY(msgs.shown.isEmpty()); // delete-all never asked
    QCOMPARE(Totals(w), SqlTotals());
}

void TestEntryRoad::lookupButtonsAnswerEnter_data()
{
    QTest::addColumn<int>("tabs"); // Tab presses from the grid: 1 to "확 인", 2 to "취 소"
    QTest::addColumn<QString>("destination");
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
    SearchAndGoDown(w, QStringLiteral("콩코르"), 0);
    bool ran = false;
    InDialog(
        w,
        [&](EntryDialog *d) {
            control<QRadioButton>(d, "wholesalerButton")->setFocus();
            PressKey(Qt::Key_Space);
            PressKey(Qt::Key_Return);
            Type(QStringLiteral("지오"));
            QString button;
            bool cancelled = false;
            bool closedByEnter = false;
            WhenModal([&](QWidget *lookup) {
                for (int i = 0; i < tabs; ++i)
                    PressKey(Qt::Key_Tab);
                button = FocusName();
                PressKey(Qt::Key_Return);
                cancelled = static_cast<QDialog *>(lookup)->result() != QDialog::Accepted;
                closedByEnter = !lookup->isVisible();
                if (!closedByEnter)
                    lookup->hide();
            });
            PressKey(Qt::Key_Return);
            QVERIFY(closedByEnter);
            QCOMPARE(button, tabs == 1 ? QStringLiteral("pickButton") : QStringLiteral("cancelLookupButton"));
            QCOMPARE(cancelled, tabs == 2);
            QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), destination);
            QTRY_COMPARE(FocusName(), QStringLiteral("saveEntryButton")); // a name in the box stands
        },
        &ran);
    PressKey(Qt::Key_Return);
    QVERIFY(ran);
    QVERIFY(msgs.shown.isEmpty());
}

QTEST_MAIN(TestEntryRoad)
#include "tst_entryroad.moc"
