/*
 * Exercises the entry dialog through key presses and mouse clicks in its hand-typed, master and
 * change modes: moving between boxes, computing amounts, refusing input and storing rows in
 * St_Drug. pickMaster supplies a picked drug and addEntry a stored entry; both work on
 * testContext(), so the fixture is built first. openEntry then runs the steps inside the dialog's
 * modal loop and cancels a dialog left open, which is why many tests end their steps without
 * closing it and look at the table afterwards. The window reuses one dialog object, so several
 * tests open it twice to see which choices carry over and which are reset.
 */
#include "../support/controls.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"
#include "gui/uihelpers.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTest>

namespace {

const QString kMissingDestination = QStringLiteral("반품처를 입력해야 합니다!");

// Types into the widget that has the focus.
void type(const QString &text)
{
    // The text lands wherever the focus is at this moment. After a Return or a full box that moved
    // the focus, it goes into the next box, which the longer tests use to walk through the dialog.
    typeText(QApplication::focusWidget(), text);
}

// A drug of the master made the picked one.
void pickMaster(const QString &code, const QString &name, const QString &company, int price, const QString &splcode)
{
    // The row is written straight to the table, so the open recordset has to be read again before
    // the row can be made current by its rowid. A failing QVERIFY leaves this helper but not the
    // calling test, which goes on and is reported as failed.
    const auto rowid = testContext().database->insert(QStringLiteral("B_Drug"),
                                                      {{"DrugCode", code},
                                                       {"EtcName", name},
                                                       {"SplName", company},
                                                       {"EffctName", QStringLiteral("정")},
                                                       {"IsPrice", price},
                                                       {"splcode", splcode}});
    QVERIFY(rowid);
    QVERIFY(testContext().drugMaster->requery());
    QVERIFY(testContext().drugMaster->makeCurrentByRowid(*rowid));
}

// Stores an entry without the dialog. The drug code, the company name and the unit are fixed, so
// tests tell their entries apart by name, destination, price, quantity and `splcode`. Gives the
// new rowid, or -1 when the insert failed.
qint64 addEntry(const QString &name, const QString &tmType, const QString &tmName, int cost, int full,
                const QString &splcode, const QString &expiry = QStringLiteral(""))
{
    const auto rowid = EntryBuilder()
                           .drug(name)
                           .code("111")
                           .company("가나제약", splcode)
                           .unit("정")
                           .cost(cost)
                           .quantities(full)
                           .expiry(expiry)
                           .destination(tmType, tmName)
                           .insertInto(*testContext().database);
    // A plain warning, because QVERIFY returns without a value and cannot be used in a function
    // that has to return one.
    if (const Status reread = testContext().entries->requery(); !reread)
        qWarning() << "entries not read:" << reread.detail();
    return rowid.value_or(-1);
}

QSqlRecord row(qint64 rowid)
{
    // Reads the table itself rather than an open recordset, so it shows what was really stored. A
    // missing row gives an empty record, whose values read as 0 or as empty text.
    auto r = testContext().database->singleRow(QStringLiteral("select * from St_Drug where rowid = ?"), {rowid});
    return r.value_or(QSqlRecord());
}

QString text(EntryDialog *d, const char *box)
{
    return control<QLineEdit>(d, QLatin1String(box))->text();
}

} // namespace

// Has no members: each test builds its own window and data folder, and what carries over between
// openings is tested within one slot. The slots ending in _data supply the rows for the slots they
// are named after.
class TestEntryDialog : public QObject
{
    Q_OBJECT
private slots:
    void windowAndModes();
    void amounts_data();
    void amounts();
    void upRule_data();
    void upRule();
    void enterFromPurchaseDate_data();
    void enterFromPurchaseDate();
    void keysThatDoNothing();
    void automaticAdvance();
    void optionClicks();
    void companySearchPicks();
    void totalZero_data();
    void totalZero();
    void destinationChecks();
    void handTypedSave();
    void changeInFilteredList();
    void cancelKeepsAddedSupplier();
    void twoHandTypedEntriesKeepWholesaler();
    void titleBarCloseIsCancel();
    void clickedBoxSelectsItsText();
    void largestAmountsShowWhole();
    void numbersRefused_data();
    void numbersRefused();
    void writeRefusedStaysOpen();
    void noRowToLoad();
    void reopeningStartsClean_data();
    void reopeningStartsClean();
};

void TestEntryDialog::windowAndModes()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정10mg"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    openEntry(w, false, false, [&](EntryDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("약품선택사항 입력"));
        // Positions and sizes are written in the units that tw() and twRect() convert, so the
        // expected values go through the same conversion as these numbers.
        QCOMPARE(d->size(), QSize(tw(7095), tw(4575)));
        QCOMPARE(control<QLineEdit>(d, "fullAmountBox")->geometry().topLeft(), QPoint(tw(4380), tw(2040)));
        QCOMPARE(control<QPushButton>(d, "saveEntryButton")->geometry(), twRect(6000, 240, 975, 495));
        QCOMPARE(control<QPushButton>(d, "saveEntryButton")->text(), QStringLiteral("확  인"));
        QCOMPARE(control<QPushButton>(d, "cancelEntryButton")->text(), QStringLiteral("취  소"));
        QCOMPARE(find<QLabel>(d, "fullPacksUnitNote")->text(), QStringLiteral("(단위 기준)"));
        QCOMPARE(find<QLabel>(d, "fullPacksUnitNote")->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        QVERIFY(control<QLineEdit>(d, "drugNameBox")->font().bold());
        QVERIFY(control<DateBox>(d, "expiryDateBox")->font().bold());
        QCOMPARE(control<QLineEdit>(d, "totalAmountBox")->palette().color(QPalette::Base), QColor(217, 223, 247));
        // The three amounts are computed from the price and quantities, so they can be read but
        // not typed into.
        QVERIFY(!control<QLineEdit>(d, "fullAmountBox")->isEnabled()
                && !control<QLineEdit>(d, "openedAmountBox")->isEnabled()
                && !control<QLineEdit>(d, "totalAmountBox")->isEnabled());
        // The master mode: the drug from the master, its boxes closed, the focus on the price.
        QVERIFY(!control<QLabel>(d, "noCodeHintLabel")->isVisible());
        QCOMPARE(text(d, "drugCodeBox"), QStringLiteral("640000001"));
        QCOMPARE(text(d, "drugNameBox"), QStringLiteral("테스트정10mg"));
        QCOMPARE(text(d, "unitBox"), QStringLiteral("정"));
        QCOMPARE(text(d, "priceBox"), QStringLiteral("1200"));
        // Boxes are reached by their position in entryBoxNames(): 0 to 3 describe the drug and are
        // closed for a drug from the master, 4 is the price, and 5 to 9 are the quantities and
        // amounts, which start at "0".
        for (int i = 0; i <= 3; ++i)
            QVERIFY(!control<QLineEdit>(d, entryBoxNames().at(i))->isEnabled());
        for (int i = 5; i <= 9; ++i)
            QCOMPARE(control<QLineEdit>(d, entryBoxNames().at(i))->text(), QStringLiteral("0"));
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("____-__-__"));
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("한국테스트제약"));
        QCOMPARE(focusName(), QStringLiteral("priceBox"));
        // The text is selected on arrival, so typing replaces the master's price without deleting
        // it first.
        QCOMPARE(control<QLineEdit>(d, "priceBox")->selectedText(), QStringLiteral("1200"));
        QCOMPARE(control<QLineEdit>(d, "priceBox")->palette().color(QPalette::Base), QColor(251, 253, 200));
        pressKey(Qt::Key_Return);
        QCOMPARE(control<QLineEdit>(d, "priceBox")->palette().color(QPalette::Base), windowColor());
        // A lookup dialog closing re-activates the dialog without reloading it.
        type(QStringLiteral("7"));
        QDialog nested(d);
        bool nestedActive = false;
        // Queued before exec(), which blocks. `nestedActive` records that the nested dialog really
        // took the activation; without that, the checks after it would prove nothing about coming
        // back.
        whenModal([&](QWidget *) {
            nestedActive = nested.isActiveWindow();
            nested.reject();
        });
        nested.exec();
        QVERIFY(nestedActive);
        d->activateWindow();
        // The window system hands over the activation in its own time, so the check retries.
        QTRY_VERIFY(d->isActiveWindow());
        // Loading the drug again would have put "0" back into this box and moved the focus to the
        // price.
        QCOMPARE(text(d, "fullPacksBox"), QStringLiteral("7"));
        QCOMPARE(focusName(), QStringLiteral("fullPacksBox"));
    });
    // The steps left the dialog open, so openEntry cancelled it, and that counts as a cancelled
    // entry.
    QVERIFY(entryCancelled(f.window()));
    // The guarded pointer turns null if the dialog is deleted, so the comparison in the next
    // opening proves that the same object is used again.
    QPointer<EntryDialog> first = w->entryDialog();
    // The hand-typed mode: empty drug boxes, the hint shown, the focus in the code box.
    openEntry(w, true, false, [&](EntryDialog *d) {
        QCOMPARE(d, first.data());
        QVERIFY(control<QLabel>(d, "noCodeHintLabel")->isVisible());
        for (int i = 0; i <= 3; ++i) {
            QVERIFY(control<QLineEdit>(d, entryBoxNames().at(i))->isEnabled());
            QCOMPARE(control<QLineEdit>(d, entryBoxNames().at(i))->text(), QString());
        }
        QCOMPARE(text(d, "priceBox"), QStringLiteral("0"));
        QCOMPARE(text(d, "fullPacksBox"), QStringLiteral("0"));
        QCOMPARE(focusName(), QStringLiteral("drugCodeBox"));
    });
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryDialog::amounts_data()
{
    // The first three columns are typed into the dialog; `amounts` lists the expected full, opened
    // and total amounts in that order.
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("amounts");
    // clang-format off
    QTest::newRow("whole") << "1200" << "3" << "2" << QStringList {"3,600", "2,400", "6,000"};
    // 0.5 × 1 rounds to 1 for both parts, but the total is 0.5 × 2 = 1. It is rounded once from
    // the exact product and is not the sum 1 + 1 = 2 of the rounded parts.
    QTest::newRow("halves rounded once") << "0.5" << "1" << "1" << QStringList {"1", "1", "1"};
    // 12.5 × 3 = 37.5 gives 38 and 12.5 × 1 gives 13, while the total 12.5 × 4 is exactly 50, not
    // 51.
    QTest::newRow("fraction") << "12.5" << "3" << "1" << QStringList {"38", "13", "50"};
    QTest::newRow("zero price") << "0" << "3" << "2" << QStringList {"0", "0", "0"};
    // 3,600,000,000 is more than a signed 32-bit integer holds, so the display must not compute in
    // that type.
    QTest::newRow("all digit groups") << "1200000000" << "3" << "1" << QStringList {"3,600,000,000", "1,200,000,000", "4,800,000,000"};
    QTest::newRow("grouped price") << "1,200" << "3" << "2" << QStringList {"3,600", "2,400", "6,000"};
    // The exponent form is read as a number: 1.2e3 is 1200.
    QTest::newRow("exponent") << "1.2e3" << "1" << "0" << QStringList {"1,200", "0", "1,200"};
    QTest::newRow("not a number") << "abc" << "3" << "2" << QStringList {"0", "0", "0"};
    // 1e308 × 10 is beyond the range of a double, and the amounts show 0 instead of an infinite
    // value.
    QTest::newRow("beyond double") << "1e308" << "10" << "0" << QStringList {"0", "0", "0"};
    // An empty quantity counts as 0, so the total is 100 × (0 + 2) = 200.
    QTest::newRow("empty quantity") << "100" << "" << "2" << QStringList {"0", "200", "200"};
    // clang-format on
}

void TestEntryDialog::amounts()
{
    QFETCH(QString, price);
    QFETCH(QString, full);
    QFETCH(QString, opened);
    QFETCH(QStringList, amounts);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        type(price);
        pressKey(Qt::Key_Return);
        // Typing an empty text would leave the selected "0" in place, so Backspace removes it to
        // get a box that is really empty.
        if (full.isEmpty())
            pressKey(Qt::Key_Backspace);
        else
            type(full);
        pressKey(Qt::Key_Return);
        type(opened);
        pressKey(Qt::Key_Return);
        // Three Returns lead from the price through both quantities to the expiry date, so all
        // three number boxes have been left and the amounts are up to date.
        QCOMPARE(focusName(), QStringLiteral("expiryDateBox"));
        QCOMPARE((QStringList {text(d, "fullAmountBox"), text(d, "openedAmountBox"), text(d, "totalAmountBox")}),
                 amounts);
        QCOMPARE(text(d, "fullPacksBox"), full.isEmpty() ? QStringLiteral("0") : full); // zero fill
        pressKey(Qt::Key_Escape);
        QVERIFY(!d->isVisible());
    });
}

void TestEntryDialog::upRule_data()
{
    QTest::addColumn<int>("mode"); // 0 hand-typed, 1 master, 2 change
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // clang-format off
    QTest::newRow("hand: code") << 0 << "drugCodeBox" << "manufacturerButton";
    QTest::newRow("hand: name") << 0 << "drugNameBox" << "drugCodeBox";
    QTest::newRow("hand: price") << 0 << "priceBox" << "unitBox";
    QTest::newRow("master: price") << 1 << "priceBox" << "manufacturerButton";
    QTest::newRow("master: full packs") << 1 << "fullPacksBox" << "priceBox";
    // The entry loaded here is stored with "도매상", and the expected stop is manufacturerButton all
    // the same.
    QTest::newRow("change: price") << 2 << "priceBox" << "manufacturerButton";
    QTest::newRow("expiry") << 1 << "expiryDateBox" << "openedBox";
    QTest::newRow("purchase") << 1 << "purchaseDateBox" << "expiryDateBox";
    // Up is not the mirror of Enter here: Enter leads from the purchase date to the options, but
    // Up from an option passes over the purchase date to the expiry date.
    QTest::newRow("option") << 1 << "associationButton" << "expiryDateBox";
    QTest::newRow("destination") << 1 << "destinationBox" << "manufacturerButton";
    // clang-format on
}

void TestEntryDialog::upRule()
{
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(QString, to);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    // Needed by the change rows, which load a stored entry; it is added for the other modes too
    // and does not affect them.
    addEntry(QStringLiteral("기존약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 100, 1,
             QStringLiteral("01"));
    openEntry(f.window(), mode == 0, mode == 2, [&](EntryDialog *d) {
        find<QWidget>(d, from)->setFocus();
        QCOMPARE(focusName(), from);
        pressKey(Qt::Key_Up);
        QCOMPARE(focusName(), to);
    });
}

void TestEntryDialog::enterFromPurchaseDate_data()
{
    // The number is the position that returnGroupButtonName() turns into the button's object name;
    // the row names are the captions of the options.
    QTest::addColumn<int>("option");
    QTest::newRow("제약회사") << 0;
    QTest::newRow("도매상") << 1;
    QTest::newRow("약사회") << 2;
}

void TestEntryDialog::enterFromPurchaseDate()
{
    QFETCH(int, option);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    openEntry(f.window(), true, false, [&](EntryDialog *d) {
        control<QRadioButton>(d, returnGroupButtonName(option))->setChecked(true);
        control<DateBox>(d, "purchaseDateBox")->setFocus();
        pressKey(Qt::Key_Return);
        // Enter goes to the option that is selected, not always to the first one of the group.
        QCOMPARE(focusName(), returnGroupButtonName(option));
        // Arrows do not move between the options; Enter goes on to the destination.
        pressKey(Qt::Key_Right);
        QCOMPARE(focusName(), returnGroupButtonName(option));
        QVERIFY(control<QRadioButton>(d, returnGroupButtonName(option))->isChecked());
        // From whichever option is selected, Down leaves the group for the destination instead of
        // selecting the next option.
        pressKey(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("destinationBox"));
    });
}

void TestEntryDialog::keysThatDoNothing()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context()); // nothing to tell
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        QLineEdit *price = control<QLineEdit>(d, "priceBox");
        // In a plain line edit the cursor keys would drop the selection and Delete would empty the
        // box. Here both the text and its selection must survive all five keys.
        for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Delete}) {
            pressKey(key);
            QCOMPARE(price->text(), QStringLiteral("1200"));
            QCOMPARE(price->selectedText(), QStringLiteral("1200"));
        }
        // Backspace is the one editing key that works, and on a selected text it clears the whole
        // box.
        pressKey(Qt::Key_Backspace);
        QCOMPARE(price->text(), QString());
        type(QStringLiteral("12"));
        // Left does not move the cursor, so the 3 goes to the end and gives "123"; a moved cursor
        // would give "132".
        pressKey(Qt::Key_Left);
        type(QStringLiteral("3"));
        QCOMPARE(price->text(), QStringLiteral("123"));
        pressKey(Qt::Key_Backspace);
        QCOMPARE(price->text(), QStringLiteral("12"));
        QCOMPARE(focusName(), QStringLiteral("priceBox"));

        // The date boxes: digits fill the places, prompts stay where nothing was typed.
        control<DateBox>(d, "expiryDateBox")->setFocus();
        // Seven digits fill the mask from the left and pass over the dashes, leaving the last
        // place as a prompt: "2002-07-1_".
        type(QStringLiteral("2002071"));
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2002-07-1_"));
        // Removes the 1 typed last, and 29 then completes the day.
        pressKey(Qt::Key_Backspace);
        type(QStringLiteral("29"));
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2002-07-29"));
        // With a cursor that moved to the start, Delete would take away the first digit of the
        // year. The date must stay as it is.
        pressKey(Qt::Key_Home);
        pressKey(Qt::Key_Delete);
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2002-07-29"));
        pressKey(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("purchaseDateBox"));
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2002-07-29"));
    });
}

void TestEntryDialog::automaticAdvance()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context()); // nothing to tell
    openEntry(f.window(), true, false, [&](EntryDialog *d) {
        // The move depends on the length: eight characters stay in the box and the ninth sends the
        // focus on, with no Enter pressed.
        type(QStringLiteral("64000000"));
        QCOMPARE(focusName(), QStringLiteral("drugCodeBox"));
        type(QStringLiteral("2"));
        QCOMPARE(focusName(), QStringLiteral("drugNameBox"));
        QCOMPARE(text(d, "drugCodeBox"), QStringLiteral("640000002"));
        // A full company box moves on to the unit without a supplier search.
        control<QLineEdit>(d, "companyBox")->setFocus();
        // Thirty characters fill this box. Enter on a name that no supplier has would ask whether
        // to add it, so the absence of a message shows that no search was started.
        type(QString(30, QLatin1Char('x')));
        QCOMPARE(focusName(), QStringLiteral("unitBox"));
        QVERIFY(msgs.shown.isEmpty());
    });
}

void TestEntryDialog::optionClicks()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context()); // nothing to tell
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        // The options fill the destination differently: "도매상" empties it, "약사회" writes its own
        // name, and "제약회사" writes the company of the drug.
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QString());
        QTest::mouseClick(control<QRadioButton>(d, "associationButton"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("약사회"));
        QTest::mouseClick(control<QRadioButton>(d, "manufacturerButton"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("한국테스트제약"));
        QTest::mouseClick(control<QRadioButton>(d, "associationButton"), Qt::LeftButton);
        control<QLineEdit>(d, "destinationBox")->setFocus();
        // The typed text replaces the filled one for this opening alone. The next opening fills
        // the destination from the option, so this text must be gone by then.
        type(QStringLiteral("다른곳"));
    });
    // "약사회" stays selected and fills the destination again at the next opening.
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "associationButton")->isChecked());
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("약사회"));
        // Enter in the destination with "약사회": no search, straight to OK.
        control<QLineEdit>(d, "destinationBox")->setFocus();
        pressKey(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("saveEntryButton"));
    });
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryDialog::companySearchPicks()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    openEntry(f.window(), true, false, [&](EntryDialog *d) {
        control<QLineEdit>(d, "companyBox")->setFocus();
        // Part of a name is enough to open the lookup, where Return takes the row it offers.
        type(QStringLiteral("유한양"));
        QString caption;
        // A second modal dialog opens on top of the entry dialog, so its steps are queued from
        // inside the running ones, just before the Return that opens it.
        whenModal([&](QWidget *lookup) {
            caption = lookup->windowTitle();
            pressKey(Qt::Key_Return);
        });
        pressKey(Qt::Key_Return);
        QCOMPARE(caption, QStringLiteral("제약/도매 명칭 검색"));
        QCOMPARE(text(d, "companyBox"), QStringLiteral("유한양행"));
        // With "제약회사" selected, the destination follows the company that was picked.
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("유한양행"));
        QTRY_COMPARE(focusName(), QStringLiteral("unitBox"));
        // A name found nowhere, declined: nothing changes and the focus stays.
        control<QLineEdit>(d, "companyBox")->setFocus();
        // The quote and the wildcard characters must be searched for as ordinary text. They may
        // neither break the query nor match some other supplier. No answer is queued, so the
        // question gets No.
        type(QStringLiteral("없는제약'*?"));
        pressKey(Qt::Key_Return);
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown.at(0).text, QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"));
        QCOMPARE(msgs.shown.at(0).title, QStringLiteral("명칭 추가"));
        QVERIFY(msgs.shown.at(0).yesIsDefault);
        QTRY_COMPARE(focusName(), QStringLiteral("companyBox"));
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("유한양행"));
    });
    // Shows that the declined name was not added to the supplier table.
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname like '없는%'")), 0);
}

void TestEntryDialog::totalZero_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("focus");
    // clang-format off
    QTest::newRow("price given") << "1200" << "fullPacksBox";
    QTest::newRow("price zero") << "0" << "priceBox";
    // clang-format on
}

void TestEntryDialog::totalZero()
{
    QFETCH(QString, price);
    QFETCH(QString, focus);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        type(price);
        // Both quantities are still 0, so the total is 0 in either row and the save is refused.
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QCOMPARE(msgs.texts(), QStringList {QStringLiteral("재고금액이 0입니다!")});
        QVERIFY(d->isVisible());
        QTRY_COMPARE(focusName(), focus);
    });
    QVERIFY(entryCancelled(f.window()));
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::destinationChecks()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        // Gives a total of 1200 × 3, so that the check for a zero amount does not get in the way
        // of the destination checks below.
        pressKey(Qt::Key_Return);
        type(QStringLiteral("3"));
        pressKey(Qt::Key_Return);
        // A destination of two spaces is empty.
        QTest::mouseClick(control<QRadioButton>(d, "associationButton"), Qt::LeftButton);
        QTest::mouseClick(control<QLineEdit>(d, "destinationBox"), Qt::LeftButton);
        QCOMPARE(focusName(), QStringLiteral("destinationBox"));
        control<QLineEdit>(d, "destinationBox")->selectAll();
        type(QStringLiteral("  "));
        // Enter on the blank destination tells once and keeps the focus in the box.
        pressKey(Qt::Key_Return);
        QCOMPARE(msgs.texts(), QStringList {kMissingDestination});
        QCOMPARE(focusName(), QStringLiteral("destinationBox"));
        // Leaving it with the mouse tells once and lets the focus go.
        msgs.clear();
        QTest::mouseClick(control<QLineEdit>(d, "fullPacksBox"), Qt::LeftButton);
        QTRY_COMPARE(msgs.texts(), QStringList {kMissingDestination});
        QCOMPARE(focusName(), QStringLiteral("fullPacksBox"));
        // Clicking OK from it tells twice, and the focus comes back to the box.
        msgs.clear();
        QTest::mouseClick(control<QLineEdit>(d, "destinationBox"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        // One message comes from leaving the box and the other from the check that OK makes before
        // saving.
        QCOMPARE(msgs.texts(), (QStringList {kMissingDestination, kMissingDestination}));
        QTRY_COMPARE(focusName(), QStringLiteral("destinationBox"));
        QVERIFY(d->isVisible());
        // Leaving it towards Cancel tells once too, and Cancel still closes the dialog.
        msgs.clear();
        QTest::mouseClick(control<QPushButton>(d, "cancelEntryButton"), Qt::LeftButton);
        QVERIFY(!d->isVisible());
        // Runs whatever is still waiting in the event queue, so that a second message arriving
        // late would be counted.
        settleEvents();
        QCOMPARE(msgs.texts(), QStringList {kMissingDestination});
    });
    QVERIFY(entryCancelled(f.window()));
    // Escape cancels without the focus leaving the box: nothing to tell.
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        // Choosing "도매상" empties the destination, so the box that Escape is pressed in is one that
        // would be complained about if it were left.
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        QTest::mouseClick(control<QLineEdit>(d, "destinationBox"), Qt::LeftButton);
        msgs.clear();
        pressKey(Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        settleEvents();
        QVERIFY(msgs.shown.isEmpty());
    });
    QVERIFY(entryCancelled(f.window()));
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::handTypedSave()
{
    MainWindowFixture f;
    const QString unknownSupplier = QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?");
    StrictMessages msgs(f.context());
    // The questions are expected in this order, the company's first. The same text is asked both
    // times, so only the order tells the two answers apart.
    msgs.expectQuestion(unknownSupplier, true)
        .expectQuestion(unknownSupplier, false); // add the company, not the destination
    MainWindow *w = f.window();
    // A leftover filter text, which a successful save has to clear; the last check of the test
    // looks at it.
    control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("필터"));
    const QString name = QStringLiteral("A") + QString(40, QChar(0xAC00)); // 81 bytes
    // Counted beforehand, because the supplier table already has rows in a new data folder and
    // just the difference is of interest.
    const int suppliers = f.count(QStringLiteral("select count(*) from SplData"));
    openEntry(w, true, false, [&](EntryDialog *d) {
        control<QRadioButton>(d, "manufacturerButton")->setChecked(true);
        type(QStringLiteral("640000002")); // nine characters move on by themselves
        type(name);
        pressKey(Qt::Key_Return);
        type(QStringLiteral("새로운제약"));
        pressKey(Qt::Key_Return); // not found: added as "제약"
        QTRY_COMPARE(focusName(), QStringLiteral("unitBox"));
        // The new company is taken over as the destination, because "제약회사" was selected at the
        // start.
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("새로운제약"));
        type(QStringLiteral("정"));
        pressKey(Qt::Key_Return);
        type(QStringLiteral("12.5"));
        pressKey(Qt::Key_Return);
        type(QStringLiteral("3"));
        // Down moves on from a quantity box just as Return does.
        pressKey(Qt::Key_Down);
        type(QStringLiteral("2"));
        pressKey(Qt::Key_Return);
        // 12.5 × 3 = 37.5 gives 38, 12.5 × 2 is 25, and the total 12.5 × 5 = 62.5 gives 63.
        QCOMPARE((QStringList {text(d, "fullAmountBox"), text(d, "openedAmountBox"), text(d, "totalAmountBox")}),
                 (QStringList {"38", "25", "63"}));
        pressKey(Qt::Key_Return); // the expiry date stays untouched
        // Leaves the date unfinished on purpose, to see how a partly filled mask is stored.
        type(QStringLiteral("20031"));
        pressKey(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("manufacturerButton"));
        pressKey(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("destinationBox"));
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->selectedText(), QStringLiteral("새로운제약"));
        // The spaces around the name are typed on purpose; the stored destination has to come
        // without them.
        type(QStringLiteral("  우리약품  "));
        pressKey(Qt::Key_Return); // not found, not added: the typed name stands
        QTRY_COMPARE(focusName(), QStringLiteral("saveEntryButton"));
        pressKey(Qt::Key_Return);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!entryCancelled(f.window()));
    QCOMPARE(msgs.shown.size(), 2);
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData")), suppliers + 1);
    // The supplier was added with '제약' as its `splcode` and a null `repcode`. The count of exactly
    // one also rules out a double insert.
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname = '새로운제약' and splcode = '제약' "
                                    "and repcode is null")),
             1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 1);
    const qint64 rowid = testContext().entries->currentRowid();
    const QSqlRecord r = row(rowid);
    QCOMPARE(r.value("DrugCode").toString(), QStringLiteral("640000002"));
    // The column takes 80 bytes at two per Hangul syllable. "A" and 39 syllables make 79; the 40th
    // would be cut in half, so a space takes the last byte.
    QCOMPARE(r.value("EtcName").toString(), QStringLiteral("A") + QString(39, QChar(0xAC00)) + QLatin1Char(' '));
    QCOMPARE(r.value("splcode").toString(), QString());
    // A hand-typed drug has no supplier code, and the column gets an empty text rather than null.
    QVERIFY(!r.value("splcode").isNull());
    QCOMPARE(r.value("SplName").toString(), QStringLiteral("새로운제약"));
    QCOMPARE(r.value("Unit").toString(), QStringLiteral("정"));
    // The stored price loses its fraction, while the amounts below were computed with the full
    // 12.5.
    QCOMPARE(r.value("Cost").toInt(), 12);
    QCOMPARE(r.value("stUnitA").toInt(), 3);
    QCOMPARE(r.value("stUnitP").toInt(), 2);
    // The total quantity is stored as well: 3 + 2 = 5.
    QCOMPARE(r.value("stUnitT").toInt(), 5);
    QCOMPARE(r.value("Price_A").toInt(), 38);
    QCOMPARE(r.value("Price_P").toInt(), 25);
    QCOMPARE(r.value("Price").toInt(), 63);
    // The stored word differs from the caption: the option "제약회사" is written as "제조사".
    QCOMPARE(r.value("tmType").toString(), QStringLiteral("제조사"));
    QCOMPARE(r.value("tmName").toString(), QStringLiteral("우리약품"));
    // An untouched date is stored as empty text, but a started one keeps its prompts, as the next
    // line shows.
    QCOMPARE(r.value("TimeDate").toString(), QString());
    QCOMPARE(r.value("indate").toString(), QStringLiteral("2003-1_-__"));
    // Saving brings the window back to the complete list.
    QCOMPARE(w->entryRecords(), testContext().entries.get());
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), QString());
}

void TestEntryDialog::changeInFilteredList()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context()); // nothing to tell
    MainWindow *w = f.window();
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    // Three entries, of which the first two match the filter below. The third and the first must
    // come through the change untouched.
    const qint64 a = addEntry(QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("가제약"), 100, 1,
                              QStringLiteral("S-A"));
    const qint64 b = addEntry(QStringLiteral("나약"), QStringLiteral("제조사"), QStringLiteral("나제약"), 1200, 5,
                              QStringLiteral("S-B"), QStringLiteral("2004-05-06"));
    const qint64 c = addEntry(QStringLiteral("다약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 300, 2,
                              QStringLiteral("S-C"));
    // The window now shows a recordset of its own instead of the context's entries, so the change
    // has to find the right row through the rowid selected here.
    w->showEntryQuery(Recordset::openQuery(
        *testContext().database, Recordset::selectWithRowid() + QStringLiteral("From St_Drug Where tmType = ?"),
        {QStringLiteral("제조사")}));
    // Rows count from 0, so this is the second match, the entry `b`.
    w->entryRecords()->setCurrentRow(1);
    QCOMPARE(w->entryRecords()->currentRowid(), b);
    // The option from the previous opening differs, so loading selects another one.
    control<QRadioButton>(w->entryDialog(), "wholesalerButton")->setChecked(true);
    openEntry(w, false, true, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "manufacturerButton")->isChecked());
        // Loading switches the option from "도매상" to "제약회사". That switch must not fill the
        // destination as a click would, or the stored name would be lost.
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("나제약")); // not the master's company
        QCOMPARE(text(d, "drugNameBox"), QStringLiteral("나약"));
        QCOMPARE(text(d, "priceBox"), QStringLiteral("1200"));
        // 1200 × 5 as stored, without a digit group. Once the price box is left, the amount is
        // computed as 1000 × 5 and written as "5,000".
        QCOMPARE(text(d, "fullAmountBox"), QStringLiteral("6000")); // the stored form, until recomputed
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2004-05-06"));
        QCOMPARE(control<DateBox>(d, "purchaseDateBox")->maskedText(), QStringLiteral("____-__-__"));
        QVERIFY(!control<QLineEdit>(d, "drugCodeBox")->isEnabled());
        QCOMPARE(focusName(), QStringLiteral("priceBox"));
        type(QStringLiteral("1000"));
        pressKey(Qt::Key_Return);
        QCOMPARE(text(d, "fullAmountBox"), QStringLiteral("5,000"));
        // A later click by the user does change the destination.
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QString());
        control<QLineEdit>(d, "destinationBox")->setFocus();
        type(QStringLiteral("백제"));
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!entryCancelled(f.window()));
    const QSqlRecord rb = row(b);
    QCOMPARE(rb.value("Cost").toInt(), 1000);
    QCOMPARE(rb.value("Price").toInt(), 5000);
    QCOMPARE(rb.value("tmType").toString(), QStringLiteral("도매상"));
    QCOMPARE(rb.value("tmName").toString(), QStringLiteral("백제"));
    // What the dialog did not change keeps its stored value, such as the supplier code and the
    // expiry date.
    QCOMPARE(rb.value("splcode").toString(), QStringLiteral("S-B"));
    QCOMPARE(rb.value("TimeDate").toString(), QStringLiteral("2004-05-06"));
    QCOMPARE(row(a).value("Cost").toInt(), 100);
    QCOMPARE(row(a).value("tmName").toString(), QStringLiteral("가제약"));
    QCOMPARE(row(c).value("Cost").toInt(), 300);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 3);
    // After the save the window shows the context's entries again instead of the filtered list,
    // with the changed entry as the current row.
    QCOMPARE(w->entryRecords(), testContext().entries.get());
    QCOMPARE(testContext().entries->currentRowid(), b);
}

void TestEntryDialog::cancelKeepsAddedSupplier()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context());
    // One question is expected and answered with Yes; the return to the box followed by Escape
    // must not ask again.
    msgs.expectQuestion(QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"), true);
    openEntry(f.window(), true, false, [&](EntryDialog *d) {
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        control<QLineEdit>(d, "destinationBox")->setFocus();
        type(QStringLiteral("새도매상사"));
        // The supplier is added at this Enter, before anything is saved, so cancelling the entry
        // afterwards does not take it back.
        pressKey(Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("saveEntryButton"));
        control<QLineEdit>(d, "destinationBox")->setFocus();
        pressKey(Qt::Key_Escape);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(entryCancelled(f.window()));
    // Added from the destination with "도매상" selected, the supplier gets '도매', where a company
    // typed as the manufacturer gets '제약'.
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname = '새도매상사' and splcode = '도매'")),
             1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::twoHandTypedEntriesKeepWholesaler()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    openEntry(f.window(), true, false, [&](EntryDialog *d) {
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        control<QLineEdit>(d, "drugNameBox")->setFocus();
        type(QStringLiteral("첫째약"));
        control<QLineEdit>(d, "priceBox")->setFocus();
        type(QStringLiteral("100"));
        pressKey(Qt::Key_Return);
        type(QStringLiteral("2"));
        // Leaving the quantity box by moving the focus computes the amount just as Return does:
        // 100 × 2 = 200, the Price looked for at the end.
        control<QLineEdit>(d, "destinationBox")->setFocus();
        type(QStringLiteral("우리도매"));
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!entryCancelled(f.window()));
    openEntry(f.window(), true, false, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "wholesalerButton")->isChecked());
        // After a save the option and the destination stay for the next entry, while the drug's
        // own boxes start empty.
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("우리도매"));
        QCOMPARE(text(d, "drugNameBox"), QString());
    });
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where tmType = '도매상' and tmName = '우리도매' "
                                    "and Price = 200")),
             1);
}

void TestEntryDialog::titleBarCloseIsCancel()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    // Turns null if closing the window should delete the dialog, which the main window still needs
    // for later openings.
    QPointer<EntryDialog> dialog = f.window()->entryDialog();
    openEntry(f.window(), true, false, [&](EntryDialog *d) {
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        control<QLineEdit>(d, "destinationBox")->setFocus();
        type(QStringLiteral("지오영"));
        control<QLineEdit>(d, "priceBox")->setFocus();
        type(QStringLiteral("100"));
        control<QLineEdit>(d, "fullPacksBox")->setFocus();
        type(QStringLiteral("1"));
        // The boxes hold an entry that could be saved, so the empty table afterwards shows that
        // closing the window does not save.
        d->close();
        QVERIFY(!d->isVisible());
    });
    QVERIFY(entryCancelled(f.window()));
    // A deletion put off until later would happen now, so the pointer is checked after it.
    settleEvents();
    QVERIFY(dialog);
    QCOMPARE(dialog.data(), f.window()->entryDialog());
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
    // The close box leaves the next opening as a new window starts: "제약회사", whose destination
    // is the company of the drug last picked in the master, not the wholesaler chosen before.
    openEntry(f.window(), true, false, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "manufacturerButton")->isChecked());
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(),
                 testContext().drugMaster->text(QStringLiteral("SplName")));
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        control<QLineEdit>(d, "destinationBox")->setText(QStringLiteral("지오영"));
        QTest::mouseClick(control<QPushButton>(d, "cancelEntryButton"), Qt::LeftButton);
    });
    QVERIFY(entryCancelled(f.window()));
    // "취  소" keeps the choice for the next opening.
    openEntry(f.window(), true, false, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "wholesalerButton")->isChecked());
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("지오영"));
    });
}

void TestEntryDialog::clickedBoxSelectsItsText()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        auto *full = control<QLineEdit>(d, "fullPacksBox");
        auto *price = control<QLineEdit>(d, "priceBox");
        QTRY_COMPARE(focusName(), QStringLiteral("priceBox"));
        // A click into the box that holds "0": typing replaces it.
        QTest::mouseClick(full, Qt::LeftButton, Qt::NoModifier, QPoint(full->width() - 6, full->height() / 2));
        QTRY_COMPARE(full->selectedText(), QStringLiteral("0"));
        type(QStringLiteral("100"));
        QCOMPARE(full->text(), QStringLiteral("100"));
        // A second click into the box that has the focus places the cursor.
        QTest::mouseClick(full, Qt::LeftButton, Qt::NoModifier, QPoint(full->width() - 6, full->height() / 2));
        // Gives a selection that is made late the time to appear, so the empty selection below is
        // a real result.
        settleEvents();
        QCOMPARE(full->selectedText(), QString());
        // Clicked back, the price is selected whole too, and the amounts followed the quantity.
        QTest::mouseClick(price, Qt::LeftButton, Qt::NoModifier, QPoint(6, price->height() / 2));
        QTRY_COMPARE(price->selectedText(), QStringLiteral("1200"));
        // Clicking away from the quantity computed the amounts: 1200 × 100 = 120,000.
        QCOMPARE(text(d, "totalAmountBox"), QStringLiteral("120,000"));
        pressKey(Qt::Key_Escape);
    });
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    // The same in the main window: the drug search box clicked after a search.
    auto *search = control<QLineEdit>(f.window(), "drugSearchBox");
    search->setText(QStringLiteral("테스트"));
    // The focus has to be somewhere else first, since the text is selected when a click brings the
    // focus and not when the box already has it.
    control<QWidget>(f.window(), "entryList")->setFocus();
    QTest::mouseClick(search, Qt::LeftButton, Qt::NoModifier, QPoint(4, search->height() / 2));
    QTRY_COMPARE(search->selectedText(), QStringLiteral("테스트"));
}

void TestEntryDialog::largestAmountsShowWhole()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 2147483647,
               QStringLiteral("0999"));
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        // 2147483647 is the largest signed 32-bit number, so with a quantity of 1 the price and
        // both amounts have the greatest width that can be stored.
        type(QStringLiteral("2147483647"));
        pressKey(Qt::Key_Return);
        type(QStringLiteral("1"));
        pressKey(Qt::Key_Return);
        // The price, the full amount and the total. The opened quantity stays 0, so the total
        // equals the full amount.
        for (int i : {4, 7, 9}) {
            auto *box = control<QLineEdit>(d, entryBoxNames().at(i));
            // The price stays as it was typed, without digit groups, while the computed amounts
            // have them; either form is accepted here.
            QVERIFY2(box->text().endsWith(QStringLiteral("147,483,647")) || box->text() == QStringLiteral("2147483647"),
                     qPrintable(box->text()));
            // The whole figure fits inside the box's frame and margins.
            QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(box->text()) <= box->contentsRect().width() - 4,
                     qPrintable(QStringLiteral("%1: %2").arg(box->objectName(), box->text())));
        }
        // A small figure keeps the box's own size.
        QCOMPARE(control<QLineEdit>(d, "openedAmountBox")->font(), control<QLineEdit>(d, "openedBox")->font());
        pressKey(Qt::Key_Escape);
    });
}

void TestEntryDialog::numbersRefused_data()
{
    // `message` is the beginning of the expected text, and `focus` is the box that the refusal
    // leads back to.
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // clang-format off
    QTest::newRow("price beyond 32 bits") << "3000000000" << "1" << "구입단가는" << "priceBox";
    // Digits followed by letters are refused as a price; the leading 12 is not taken for the
    // number.
    QTest::newRow("letters after the price") << "12abc" << "1" << "구입단가는" << "priceBox";
    // 2147483648 is one more than a signed 32-bit column value can be.
    QTest::newRow("quantity beyond 32 bits") << "1" << "2147483648" << "완포장수량은" << "fullPacksBox";
    // Both numbers fit on their own, but 100000 × 100000 = 10,000,000,000 does not. The refusal
    // names the amount and leads to the quantity.
    QTest::newRow("amount beyond 32 bits") << "100000" << "100000" << "완포장 금액은" << "fullPacksBox";
    // The product overflows a double and the amounts become 0, so this case is caught as a zero
    // total and leads to the price.
    QTest::newRow("product beyond double") << "1e308" << "10" << "재고금액이 0입니다!" << "priceBox";
    // clang-format on
}

void TestEntryDialog::numbersRefused()
{
    QFETCH(QString, price);
    QFETCH(QString, full);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        type(price);
        pressKey(Qt::Key_Return);
        type(full);
        pressKey(Qt::Key_Return);
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        // The first refusal ends the save, so a second complaint about the same entry must not
        // follow.
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.shown.at(0).text.startsWith(message), qPrintable(msgs.shown.at(0).text));
        QVERIFY(d->isVisible());
        QTRY_COMPARE(focusName(), focus);
    });
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::writeRefusedStaysOpen()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    // A trigger that aborts an insert into the table with its own text gives a write error on
    // demand, without a full disk.
    QVERIFY(f.sql(QStringLiteral("create trigger refuse before insert on St_Drug begin "
                                 "select raise(abort, '디스크가 가득 찼습니다'); end")));
    openEntry(f.window(), false, false, [&](EntryDialog *d) {
        pressKey(Qt::Key_Return);
        type(QStringLiteral("2"));
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QCOMPARE(msgs.shown.size(), 1);
        // The reason given by the database has to reach the user inside the message.
        QVERIFY2(msgs.shown.at(0).text.contains(QStringLiteral("디스크가 가득 찼습니다")),
                 qPrintable(msgs.shown.at(0).text));
        QVERIFY(d->isVisible());
        // What was typed is still there, 1200 × 2 = 2,400, so the save can be tried again without
        // entering it anew.
        QCOMPARE(text(d, "totalAmountBox"), QStringLiteral("2,400"));
    });
    QVERIFY(entryCancelled(f.window()));
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::noRowToLoad()
{
    // A change requested while the list is empty: the dialog does not open on a missing row.
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    EntryDialog *d = f.window()->entryDialog();
    // Called directly and not through openEntry, since no dialog is expected to open. It returns
    // false after a single message.
    const bool saved = d->openAs(EntryMode::ChangeEntry, EntryStore::current(*f.window()->entryRecords()));
    QVERIFY(!saved);
    QVERIFY(!d->isVisible());
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::reopeningStartsClean_data()
{
    // The control that had the focus when the previous opening ended, and how it ended. The
    // previous opening is a hand-typed one, so that every box can hold the focus.
    QTest::addColumn<QString>("lastFocus");
    QTest::addColumn<QString>("closing");
    // Eleven focus cases with three ways of closing give 33 rows. "destinationBox empty" is not an
    // object name of its own: its first word is the box, and the rest asks for a blank
    // destination.
    const QStringList controls = {"drugCodeBox",          "priceBox",        "fullPacksBox",     "openedBox",
                                  "expiryDateBox",        "purchaseDateBox", "wholesalerButton", "destinationBox",
                                  "destinationBox empty", "saveEntryButton", "cancelEntryButton"};
    // clang-format off
    for (const QString &control : controls) {
        for (const char *closing : {"Escape", "취  소", "close box"})
            QTest::newRow(qPrintable(control + QStringLiteral(", ") + QString::fromUtf8(closing))) << control << QString::fromUtf8(closing);
    }
    // clang-format on
}

void TestEntryDialog::reopeningStartsClean()
{
    QFETCH(QString, lastFocus);
    QFETCH(QString, closing);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    pickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    // An entry whose stored amounts differ from what its price and quantities give now: they
    // stay until a price or quantity box is left in the opening that changes it.
    const qint64 entry = addEntry(QStringLiteral("가스터정"), QStringLiteral("도매상"), QStringLiteral("지오영"), 500,
                                  4, QStringLiteral("S-A"));
    QVERIFY(f.sql(
        QStringLiteral("update St_Drug set Price_A = 2500, Price_P = 500, Price = 3000 where rowid = %1").arg(entry)));
    // The update went past the open recordset, which would otherwise hand the old amounts to the
    // dialog.
    QVERIFY(testContext().entries->requery());
    const QColor focusColor(251, 253, 200);

    // One way of opening the dialog for the second time, with the box that must have the focus,
    // the text in it and the three amounts expected. `name` goes into the failure messages.
    struct Mode {
        const char *name;
        bool manual;
        bool edit;
        const char *focus;
        const char *focusText;
        QStringList amounts;
    };
    const Mode modes[] = {
        {"hand-typed", true, false, "drugCodeBox", "", {"0", "0", "0"}},
        {"master", false, false, "priceBox", "1200", {"0", "0", "0"}},
        {"change", false, true, "priceBox", "500", {"2500", "500", "3000"}},
    };
    // Every round first opens the dialog by hand-typing, leaves it as the data row says, and then
    // opens it again in the mode under test.
    for (const Mode &mode : modes) {
        const QString context = QString::fromUtf8(mode.name);
        openEntry(w, true, false, [&](EntryDialog *d) {
            if (lastFocus == QStringLiteral("destinationBox empty")) {
                clickOption(control<QRadioButton>(d, "wholesalerButton")); // "도매상" empties the destination
                control<QLineEdit>(d, "destinationBox")->setFocus(Qt::TabFocusReason);
            } else {
                // Gives the box a name, so that this row differs from the empty one and leaving
                // the box has nothing to complain about.
                if (lastFocus == QStringLiteral("destinationBox"))
                    control<QLineEdit>(d, "destinationBox")->setText(QStringLiteral("지오영"));
                // The local name hides the control<>() helper until the end of this block, which
                // is why the widget is looked up with find<>().
                QWidget *control = find<QWidget>(d, lastFocus);
                QVERIFY(control);
                control->setFocus(Qt::TabFocusReason);
            }
            QTRY_COMPARE(focusName(), lastFocus.section(QLatin1Char(' '), 0, 0));
            // Boxes named in entryBoxNames() get a digit, so the closing also leaves a changed
            // value behind. For the other controls nothing is typed.
            type(entryBoxNames().contains(lastFocus) ? QStringLiteral("3") : QString());
            if (closing == QStringLiteral("Escape"))
                pressKey(Qt::Key_Escape);
            else if (closing == QStringLiteral("close box"))
                d->close();
            else
                QTest::mouseClick(control<QPushButton>(d, "cancelEntryButton"), Qt::LeftButton);
            QVERIFY(!d->isVisible());
        });
        QVERIFY(entryCancelled(f.window()));
        // The change mode loads the current row, so the entry has to be made current before the
        // dialog opens.
        w->entryRecords()->makeCurrentByRowid(entry);
        // Leaving the empty destination for Cancel tells the user about it. Those messages belong
        // to the first opening and must not count against the second.
        msgs.clear();
        openEntry(w, mode.manual, mode.edit, [&](EntryDialog *d) {
            settleEvents(); // whatever the opening left to run later has run
            const QString focus = QString::fromUtf8(mode.focus);
            QVERIFY2(msgs.shown.isEmpty(), qPrintable(context + QStringLiteral(": ") + msgs.texts().join('|')));
            QCOMPARE(focusName(), focus);
            auto *box = find<QLineEdit>(d, focus);
            QCOMPARE(box->text(), QString::fromUtf8(mode.focusText));
            QCOMPARE(box->selectedText(), box->text());
            QCOMPARE(box->palette().color(QPalette::Base), focusColor);
            // No other box keeps the colour of a focus it had before.
            for (QLineEdit *other : d->findChildren<QLineEdit *>()) {
                if (other != box)
                    QVERIFY2(other->palette().color(QPalette::Base) != focusColor,
                             qPrintable(context + QStringLiteral(": ") + other->objectName()));
            }
            // In the change mode these are the stored amounts, without digit groups, which shows
            // that opening alone computes nothing.
            QCOMPARE(QStringList({text(d, "fullAmountBox"), text(d, "openedAmountBox"), text(d, "totalAmountBox")}),
                     mode.amounts);
            // Typing replaces the whole text; leaving a number box computes the amounts.
            type(QStringLiteral("7"));
            QCOMPARE(box->text(), QStringLiteral("7"));
            if (mode.edit) {
                // Typing alone leaves the stored total in place. Leaving the box computes 7 × 4 =
                // 28, with nothing opened.
                QCOMPARE(text(d, "totalAmountBox"), QStringLiteral("3000"));
                pressKey(Qt::Key_Return);
                QCOMPARE(QStringList({text(d, "fullAmountBox"), text(d, "openedAmountBox"), text(d, "totalAmountBox")}),
                         QStringList({"28", "0", "28"}));
                QCOMPARE(box->palette().color(QPalette::Base), windowColor());
                QCOMPARE(control<QLineEdit>(d, "fullPacksBox")->selectedText(), QStringLiteral("4"));
            }
            QVERIFY2(msgs.shown.isEmpty(), qPrintable(context + QStringLiteral(": ") + msgs.texts().join('|')));
        });
        // None of the openings saved anything, so the stored price survives the new amounts that
        // the change mode displayed.
        QCOMPARE(row(entry).value("Price").toInt(), 3000);
    }
}

QTEST_MAIN(TestEntryDialog)
#include "tst_entrydialog.moc"
