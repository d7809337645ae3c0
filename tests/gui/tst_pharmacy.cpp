// The pharmacy information tab, driven with the keyboard as a pharmacist fills it on a first run.
#include "../support/controls.h"
#include "gui/appcontext.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/uihelpers.h"
#include "support/guitest.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Types into whatever box has the focus, so a caller must first wait for the focus to arrive. With
// no focus the QVERIFY ends this helper but not the test that called it.
void type(const QString &text)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    typeText(w, text);
}

// The stored row of PharmInfo, column by column; empty when there is none.
QVariantMap storedPharmInfo()
{
    // Asks the table through a query of its own instead of testContext().pharmacy, so the tests
    // see what was really stored and not what the open recordset holds. Only the first row is
    // read; pharmInfoRows() tells whether there are more.
    QSqlQuery q(testContext().database->handle());
    QVariantMap row;
    if (q.exec(QStringLiteral("select * from PharmInfo")) && q.next()) {
        const QSqlRecord r = q.record();
        // The keys are the column names as the database spells them, and QMap compares them by
        // case. PharmInfo has "jibuname" where rgCode has "jibuName"; a wrong key would read as an
        // empty string, not as an error.
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i), r.value(i));
    }
    return row;
}

// Gives -1 when the query yields no row, so a failed count cannot pass for an empty table.
int pharmInfoRows()
{
    auto r = testContext().database->singleRow(QStringLiteral("select count(*) from PharmInfo"));
    return r ? r->value(0).toInt() : -1;
}

// Fills the tab as a finished form would be, with a sub-chapter chosen, and puts the focus in
// `focusBox`. Only tests that are not about filling use it.
void fillTab(MainWindow *w, int focusBox)
{
    // The sub-chapter comes first because the search box refuses to let the focus go while none is
    // shown.
    w->setSubChapter(QStringLiteral("서울"), QStringLiteral("서초구"), QStringLiteral("0115"));
    // Entry 0 is a filler, so that the indexes agree with pharmacyBoxNames(): 0 is the search box,
    // 1 to 8 the boxes in form order, for instance 3 the license and 8 the bank account.
    const QStringList values
        = {QString(), "행복약국", "홍길동", "123", "02-123-4567", "서울시 서초구", "국민은행", "홍길동", "123-456"};
    // The texts are set without moving the focus, so no check on leaving a box runs here. Tests
    // that need a bad value can plant it the same way.
    for (int i = 1; i <= 8; ++i)
        control<QLineEdit>(w, pharmacyBoxNames().at(i))->setText(values[i]);
    control<QLineEdit>(w, pharmacyBoxNames().at(focusBox))->setFocus();
    // Waits for the focus, since type() and pressKey() afterwards depend on it.
    QTRY_COMPARE(focusName(), pharmacyBoxNames().at(focusBox));
}

} // namespace

// Each test builds its own context and message recorder, so none depends on another's stored row.
// Focus is mostly awaited with QTRY_COMPARE because a refused move puts it back later. Where a
// message must come once, settleEvents() runs before the count, so that a second message caused by
// the returning focus would be seen.
class TestPharmacy : public QObject
{
    Q_OBJECT
private slots:
    void firstRunRoadWithTheKeyboard();
    void lookupPicksTheRowMovedTo();
    void cancelledLookupKeepsTheUserInTheSearchBox();
    void searchWithoutMatchSaysSo();
    void emptySearchListsEverySubChapter();
    void searchTextIsLiteral_data();
    void searchTextIsLiteral();
    void enterInEmptyBoxes();
    void enterWithModifiersMovesOn_data();
    void enterWithModifiersMovesOn();
    void licenseIsPadded_data();
    void licenseIsPadded();
    void licenseRefusedOnLeaving_data();
    void licenseRefusedOnLeaving();
    void licenseRefusedBeforeSaveButton();
    void sixDigitLicenseCancelsTheSave();
    void saveChecksEveryRequiredBox_data();
    void saveChecksEveryRequiredBox();
    void valuesAreTrimmedAndFitted();
    void savingTwiceKeepsOneRow();
    void twentiethCharacterOfAccountSaves();
    void tabGuardBeforeAndAfterSave();
    void leavingByTabSwitchIsValidated();
    void storedFullLengthValuesLoadWithoutAdvancing();
    void focusColoursAndSelection();
};

// The whole way through the tab: search, choose, fill eight boxes with Enter after each, and have
// the last Enter save and open the entry tab. The stored row is then compared column by column.
void TestPharmacy::firstRunRoadWithTheKeyboard()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    QCOMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    QCOMPARE(control<QLabel>(w, "subChapterSearchHint")->text(), QStringLiteral("예) \"서초\" 입력후 엔터"));

    type(QStringLiteral("서초"));
    QString caption;
    int firstCurrent = -1;
    QString gridFocus;
    // Starts true, so the check below also fails when no dialog appeared.
    bool dialogCancelled = true;
    whenModal([&](QWidget *dlg) {
        caption = dlg->windowTitle();
        // The search puts its recordset in the context, and its current row is the one the dialog
        // shows as current.
        firstCurrent = testContext().lookupResult->currentRow();
        gridFocus = focusName();
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Return);
        dialogCancelled = static_cast<QDialog *>(dlg)->result() != QDialog::Accepted;
    });
    // The callback above runs inside this key press, so all it noted can be compared straight
    // afterwards.
    pressKey(Qt::Key_Return);
    QCOMPARE(caption, QStringLiteral("분회명 검색"));
    QCOMPARE(firstCurrent, 0);
    QCOMPARE(gridFocus, QStringLiteral("subChapterList"));
    QVERIFY(!dialogCancelled);
    QCOMPARE(control<QLabel>(w, "chapterLabel")->text(), QStringLiteral("서울"));
    QCOMPARE(control<QLabel>(w, "subChapterLabel")->text(), QStringLiteral("서초구"));
    QCOMPARE(w->subChapterCode(), QStringLiteral("0115"));
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacyNameBox"));

    // Entry i belongs to box i + 1. The empty seventh entry is the bank holder, which may be left
    // out.
    const QStringList typed
        = {"행복약국", "홍길동", "123", "02-123-4567", "서울시 서초구 서초대로 1", "국민은행", "", "123-45-678"};
    for (int i = 0; i < typed.size(); ++i) {
        // Checked before typing, because type() follows the focus: if one Enter moved two boxes or
        // none, the rest of the values would land in the wrong boxes.
        QCOMPARE(focusName(), pharmacyBoxNames().at(i + 1));
        type(typed[i]);
        pressKey(Qt::Key_Return);
        // Lets a queued focus change happen before the next round looks at the focus.
        QCoreApplication::processEvents();
    }
    QCOMPARE(msgs.texts(), QStringList());
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 1);
    QCOMPARE(msgs.texts(), QStringList());

    QCOMPARE(pharmInfoRows(), 1);
    const QVariantMap row = storedPharmInfo();
    QCOMPARE(row.value("pName").toString(), QStringLiteral("행복약국"));
    QCOMPARE(row.value("Name").toString(), QStringLiteral("홍길동"));
    // The license is padded with zeros to five digits when stored, so 123 becomes 00123.
    QCOMPARE(row.value("license").toString(), QStringLiteral("00123"));
    QCOMPARE(row.value("tel").toString(), QStringLiteral("02-123-4567"));
    QCOMPARE(row.value("Address").toString(), QStringLiteral("서울시 서초구 서초대로 1"));
    QCOMPARE(row.value("bkName").toString(), QStringLiteral("국민은행"));
    QCOMPARE(row.value("bkMaster").toString(), QString());
    QCOMPARE(row.value("bkNumber").toString(), QStringLiteral("123-45-678"));
    QCOMPARE(row.value("jibuname").toString(), QStringLiteral("서울"));
    QCOMPARE(row.value("bunName").toString(), QStringLiteral("서초구"));
    QCOMPARE(row.value("rgCode").toString(), QStringLiteral("0115"));
    QCOMPARE(testContext().pharmacy->recordCount(), 1); // the data view shows the stored row
}

// The row under the cursor at Enter, not the first match, has to reach the labels and the code.
void TestPharmacy::lookupPicksTheRowMovedTo()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // "서구" is part of several names; the arrow key moves to the second one in stored order.
    type(QStringLiteral("서구"));
    QString expectedJibu, expectedBun, expectedCode;
    whenModal([&](QWidget *) {
        pressKey(Qt::Key_Down);
        // Read after the Down key, so the expected texts are those of the second match. The fixed
        // code 0201 checked later pins which row that is.
        Recordset *rs = testContext().lookupResult.get();
        expectedJibu = rs->text("jibuName");
        expectedBun = rs->text("bunName");
        expectedCode = rs->text("rgCode");
        pressKey(Qt::Key_Return);
    });
    pressKey(Qt::Key_Down); // the Down arrow searches as Enter does
    QCOMPARE(testContext().lookupResult->currentRow(), 1);
    QCOMPARE(expectedCode, QStringLiteral("0201"));
    QCOMPARE(control<QLabel>(w, "chapterLabel")->text(), expectedJibu);
    QCOMPARE(control<QLabel>(w, "subChapterLabel")->text(), expectedBun);
    QCOMPARE(w->subChapterCode(), expectedCode);
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacyNameBox"));
}

void TestPharmacy::cancelledLookupKeepsTheUserInTheSearchBox()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // A sub-chapter chosen first, then a second search cancelled with Escape.
    fillTab(w, 0);
    // fillTab() left the search box empty and focused, so this is the whole search text.
    type(QStringLiteral("서초"));
    bool dialogCancelled = false;
    whenModal([&](QWidget *dlg) {
        pressKey(Qt::Key_Escape);
        dialogCancelled = static_cast<QDialog *>(dlg)->result() == QDialog::Rejected;
    });
    pressKey(Qt::Key_Return);
    QVERIFY(dialogCancelled);
    QCOMPARE(control<QLabel>(w, "chapterLabel")->text(), QString());
    QCOMPARE(control<QLabel>(w, "subChapterLabel")->text(), QString());
    // The cancelled search empties the labels but keeps the code. The refusals below therefore
    // depend on the labels, since a code is still there.
    QCOMPARE(w->subChapterCode(), QStringLiteral("0115"));
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);

    // Leaving by Tab, by Enter's automatic advance or by a click: refused, one message each time.
    pressKey(Qt::Key_Tab);
    QTRY_COMPARE(msgs.texts(), QStringList {"분회명을 입력하십시오"});
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    // Putting the focus back could itself set off another check, so pending events are run before
    // the messages are counted again.
    settleEvents();
    QCOMPARE(msgs.texts().size(), 1);

    // A click is another way out and is refused like Tab, which brings the total to two.
    QTest::mouseClick(control<QLineEdit>(w, "pharmacistBox"), Qt::LeftButton);
    QTRY_COMPARE(msgs.texts().size(), 2);
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));

    // Typing the search box full moves on without a search, and that move is refused too.
    control<QLineEdit>(w, "subChapterSearchBox")->clear();
    // These twenty characters fill the box, which makes it move on by itself. No modal callback is
    // waiting here, as no dialog is expected.
    type(QStringLiteral("abcdefghijklmnopqrst"));
    QTRY_COMPARE(msgs.texts().size(), 3);
    QCOMPARE(msgs.texts().last(), QStringLiteral("분회명을 입력하십시오"));
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    settleEvents();
    QCOMPARE(msgs.texts().size(), 3);
    QCOMPARE(pharmInfoRows(), 0);
}

void TestPharmacy::searchWithoutMatchSaysSo()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    type(QStringLiteral("없는분회"));
    pressKey(Qt::Key_Return);
    // The message comes during the key press itself, so it is compared without waiting. An empty
    // result gives this message instead of a dialog with an empty grid.
    QCOMPARE(msgs.texts(), QStringList {"검색한 분회명이 없습니다"});
    QVERIFY(!lookupShown());
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    QCOMPARE(control<QLabel>(f.window(), "chapterLabel")->text(), QString());
}

void TestPharmacy::emptySearchListsEverySubChapter()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    // Stays at -1 if no dialog opens, which the checks below would report.
    int listed = -1;
    whenModal([&](QWidget *) {
        listed = testContext().lookupResult->recordCount();
        pressKey(Qt::Key_Escape);
    });
    // Blanks alone count as an empty search, so the condition matches the whole table.
    type(QStringLiteral("   "));
    pressKey(Qt::Key_Return);
    // Guards the next comparison, which would also hold if both counts were zero.
    QVERIFY(listed > 100);
    QCOMPARE(listed, f.count("select count(*) from rgCode"));
}

// In an SQL LIKE pattern % stands for any text and _ for any one character, and a quote ends a
// string. Each must find only the name that really contains it: read as a wildcard, % would list
// the whole table. Letters match whatever their case.
void TestPharmacy::searchTextIsLiteral_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    // clang-format off
    QTest::newRow("percent") << "%" << "가%나";
    QTest::newRow("underscore") << "_" << "가_나";
    QTest::newRow("quote") << "'" << "가'나";
    QTest::newRow("letter case ignored") << "abc" << "ABC분회";
    // clang-format on
}

void TestPharmacy::searchTextIsLiteral()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    // The doubled quote is SQL's way of writing one quote, so the third name is 가'나. The names 가x나
    // and 가나 contain none of the searched texts and would turn up if a wildcard took effect. The
    // codes begin with 99 to tell these rows from the supplied ones.
    QVERIFY(f.sql("insert into rgCode (rgCode, jibuName, bunName) values "
                  "('9901', '시험', '가%나'), ('9902', '시험', '가_나'), ('9903', '시험', '가''나'), "
                  "('9904', '시험', '가x나'), ('9905', '시험', '가나'), ('9906', '시험', 'ABC분회')"));
    QStringList names;
    whenModal([&](QWidget *) {
        Recordset *rs = testContext().lookupResult.get();
        for (int r = 0; r < rs->recordCount(); ++r) {
            rs->setCurrentRow(r);
            names << rs->text("bunName");
        }
        // Listing the names moved the recordset's current row, which is also the dialog's. Without
        // going back, Enter would choose the last row read.
        rs->setCurrentRow(0);
        pressKey(Qt::Key_Return);
    });
    type(typed);
    pressKey(Qt::Key_Return);
    QCOMPARE(names, QStringList {found});
    QCOMPARE(control<QLabel>(f.window(), "subChapterLabel")->text(), found);
    QCOMPARE(f.window()->subChapterCode().left(2), QStringLiteral("99"));
}

// Enter in an empty box depends on the box: a required one gives a message and keeps the focus, an
// optional one lets it pass.
void TestPharmacy::enterInEmptyBoxes()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    fillTab(w, 2);
    // Only blanks, which count as empty for a required box.
    control<QLineEdit>(w, "pharmacistBox")->setText(QStringLiteral("   "));
    pressKey(Qt::Key_Return);
    QCOMPARE(msgs.texts(), QStringList {"약국정보는 필수 입력사항입니다!"});
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacistBox"));
    settleEvents();
    QCOMPARE(msgs.texts().size(), 1);

    // The bank boxes are optional: Enter in an empty one moves on.
    msgs.clear();
    control<QLineEdit>(w, "bankHolderBox")->clear();
    // The pharmacist box still holds only blanks, yet moving the focus by code is expected to
    // bring no message, as the empty list at the end shows.
    control<QLineEdit>(w, "bankHolderBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("bankHolderBox"));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("bankAccountBox"));
    QCOMPARE(msgs.texts(), QStringList());
}

// Key and modifier are stored as int and turned back into Qt::KeyboardModifiers by the test.
void TestPharmacy::enterWithModifiersMovesOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
}

void TestPharmacy::enterWithModifiersMovesOn()
{
    // The box acts on the key itself, whatever modifier is held with it.
    QFETCH(int, key);
    QFETCH(int, mods);
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // Box 6 is the bank name, so moving on leads to the bank holder.
    fillTab(w, 6);
    pressKey(key, Qt::KeyboardModifiers(mods));
    QTRY_COMPARE(focusName(), QStringLiteral("bankHolderBox"));
    // The key must only move on and leave the text as it was.
    QCOMPARE(control<QLineEdit>(w, "bankNameBox")->text(), QStringLiteral("국민은행"));

    control<QLineEdit>(w, "pharmacistBox")->clear();
    control<QLineEdit>(w, "pharmacistBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacistBox"));
    msgs.clear();
    // With a modifier held, an empty required box is refused in the same way as with a plain
    // Enter.
    pressKey(key, Qt::KeyboardModifiers(mods));
    QCOMPARE(msgs.texts(), QStringList {"약국정보는 필수 입력사항입니다!"});
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacistBox"));
}

// The rule shown by the rows: outer blanks are dropped, then zeros are put in front up to five
// digits. "  7 " becomes "7" and then 00007, 0042 becomes 00042, and 54321 is long enough already.
void TestPharmacy::licenseIsPadded_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // clang-format off
    QTest::newRow("three digits") << "123" << "00123";
    QTest::newRow("five digits") << "54321" << "54321";
    QTest::newRow("one digit with blanks") << "  7 " << "00007";
    QTest::newRow("leading zero kept") << "0042" << "00042";
    // clang-format on
}

void TestPharmacy::licenseIsPadded()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    fillTab(w, 3);
    control<QLineEdit>(w, "licenseBox")->clear();
    type(typed);
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("telephoneBox"));
    // The save button works from any box; here the focus is in the telephone box, so the license
    // has already passed its check on leaving.
    QTest::mouseClick(control<QPushButton>(w, "savePharmacyButton"), Qt::LeftButton);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QCOMPARE(msgs.texts(), QStringList());
    // Looks at the stored column, not at the text in the box.
    QCOMPARE(storedPharmInfo().value("license").toString(), stored);
}

void TestPharmacy::licenseRefusedOnLeaving_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("leaveBy");
    // Known only inside this function, so licenseRefusedOnLeaving() tests for 0 and 1 by number
    // and takes the rest as a click. The order of the names must stay in step with that.
    enum { ByTab, ByEnter, ByClick };
    QTest::newRow("letter, Tab") << "12a" << int(ByTab);
    QTest::newRow("letter, Enter") << "12a" << int(ByEnter);
    QTest::newRow("letter, click") << "12a" << int(ByClick);
    // 1.5 and -12 are numbers but are still refused, so the check is on the characters and not on
    // whether the text converts. Full-width digits are digits in Unicode and are refused as well.
    QTest::newRow("decimal point") << "1.5" << int(ByTab);
    QTest::newRow("minus sign") << "-12" << int(ByTab);
    QTest::newRow("full-width digits") << "１２３" << int(ByTab);
    // Blanks around the number are dropped before the check, but one between digits remains and is
    // refused.
    QTest::newRow("inner blank") << "1 2" << int(ByEnter);
}

void TestPharmacy::licenseRefusedOnLeaving()
{
    QFETCH(QString, typed);
    QFETCH(int, leaveBy);
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    fillTab(w, 3);
    control<QLineEdit>(w, "licenseBox")->clear();
    type(typed);
    if (leaveBy == 0)
        pressKey(Qt::Key_Tab);
    else if (leaveBy == 1)
        pressKey(Qt::Key_Return);
    else
        QTest::mouseClick(control<QLineEdit>(w, "bankNameBox"), Qt::LeftButton);
    // The refusal may arrive after the key or click has been handled, so the message is awaited.
    QTRY_COMPARE(msgs.texts(), QStringList {"면허번호는 숫자만 입력할 수 있습니다.!"});
    QTRY_COMPARE(focusName(), QStringLiteral("licenseBox"));
    settleEvents();
    QCOMPARE(msgs.texts().size(), 1);
    // The refused text stays in the box for the user to correct.
    QCOMPARE(control<QLineEdit>(w, "licenseBox")->text(), typed);

    // Corrected, the box may be left.
    control<QLineEdit>(w, "licenseBox")->clear();
    type(QStringLiteral("123"));
    pressKey(Qt::Key_Tab);
    QTRY_COMPARE(focusName(), QStringLiteral("telephoneBox"));
    settleEvents();
    // Still the one message from before, so leaving with good digits added none.
    QCOMPARE(msgs.texts().size(), 1);
}

// Clicking the button takes the focus out of the license box, so the check on leaving and the save
// meet in one click. One message and no stored row are expected, not a second message from the
// save.
void TestPharmacy::licenseRefusedBeforeSaveButton()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    fillTab(w, 3);
    control<QLineEdit>(w, "licenseBox")->setText(QStringLiteral("12a"));
    QTest::mouseClick(control<QPushButton>(w, "savePharmacyButton"), Qt::LeftButton);
    QTRY_COMPARE(msgs.texts(), QStringList {"면허번호는 숫자만 입력할 수 있습니다.!"});
    QTRY_COMPARE(focusName(), QStringLiteral("licenseBox"));
    settleEvents();
    QCOMPARE(msgs.texts().size(), 1);
    QCOMPARE(pharmInfoRows(), 0);
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
}

// The check on leaving looks at the kind of characters, not at their number, so six digits get
// through it. The save is where a license longer than five digits is stopped.
void TestPharmacy::sixDigitLicenseCancelsTheSave()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    fillTab(w, 3);
    control<QLineEdit>(w, "licenseBox")->clear();
    type(QStringLiteral("123456"));
    pressKey(Qt::Key_Return); // six digits pass the check on leaving
    QTRY_COMPARE(focusName(), QStringLiteral("telephoneBox"));
    QCOMPARE(msgs.texts(), QStringList());
    // Goes straight to the last box, where Enter saves.
    control<QLineEdit>(w, "bankAccountBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("bankAccountBox"));
    pressKey(Qt::Key_Return);
    // The save is cancelled; showing tab 1 then meets the guard, which brings tab 0 back.
    QCOMPARE(msgs.texts(), (QStringList {"저장이 취소되었습니다.", "약국정보를 반드시 입력하시기 바랍니다."}));
    QCOMPARE(pharmInfoRows(), 0);
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
    // The focus ends in the search box and not in the license box, because the guard on tab 1 acts
    // last.
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
}

// Four faults, each tried with the button and with Enter, plus one license case, make nine rows.
// The fault number is an index into pharmacyBoxNames(); a negative one means that the box holds
// letters instead of blanks.
void TestPharmacy::saveChecksEveryRequiredBox_data()
{
    QTest::addColumn<int>("emptied"); // the box left empty (0: no sub-chapter chosen)
    QTest::addColumn<QString>("how"); // "button", or "enter" in the last box
    QTest::addColumn<QString>("message");
    // clang-format off
    for (const char *how : {"button", "enter"}) {
        QTest::addRow("no sub-chapter, %s", how) << 0 << how << "분회명을 입력하십시오";
        QTest::addRow("pharmacist, %s", how) << 2 << how << "약국정보는 필수 입력사항입니다!";
        QTest::addRow("license, %s", how) << 3 << how << "약국정보는 필수 입력사항입니다!";
        QTest::addRow("address, %s", how) << 5 << how << "약국정보는 필수 입력사항입니다!";
    }
    QTest::addRow("license of letters, button") << -3 << "button" << "면허번호는 숫자만 입력할 수 있습니다.!";
    // clang-format on
}

// Each row first checks that the save is refused at the right box, then mends that box and repeats
// the command in the same window.
void TestPharmacy::saveChecksEveryRequiredBox()
{
    QFETCH(int, emptied);
    QFETCH(QString, how);
    QFETCH(QString, message);
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // Filled in another order than the form's, so the box at fault was never left.
    fillTab(w, 8);
    // The sign only tells the kind of fault: -3 and 3 both lead to the license box.
    const int box = emptied < 0 ? -emptied : emptied;
    if (box == 0) {
        // Only the labels are emptied; the code from fillTab() remains. The save must still report
        // that no sub-chapter is chosen.
        control<QLabel>(w, "chapterLabel")->clear();
        control<QLabel>(w, "subChapterLabel")->clear();
    } else if (emptied < 0) {
        control<QLineEdit>(w, pharmacyBoxNames().at(box))->setText(QStringLiteral("12a"));
    } else {
        control<QLineEdit>(w, pharmacyBoxNames().at(box))->setText(QStringLiteral("   "));
    }
    if (how == "button")
        QTest::mouseClick(control<QPushButton>(w, "savePharmacyButton"), Qt::LeftButton);
    else
        pressKey(Qt::Key_Return);
    // The focus goes to the box at fault, and for 0 that is the search box.
    QTRY_COMPARE(focusName(), pharmacyBoxNames().at(box));
    settleEvents();
    // Exactly one message: the save stops at the first fault, and the guard on tab 1 adds nothing.
    QCOMPARE(msgs.texts(), QStringList {message});
    QCOMPARE(pharmInfoRows(), 0);
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);

    // Mended, the same command stores the details and opens the entry tab.
    msgs.clear();
    if (box == 0) {
        control<QLabel>(w, "chapterLabel")->setText(QStringLiteral("서울"));
        control<QLabel>(w, "subChapterLabel")->setText(QStringLiteral("서초구"));
    } else {
        // "7" suits all the boxes in the table: it is some text for the pharmacist and the
        // address, and a digit for the license.
        control<QLineEdit>(w, pharmacyBoxNames().at(box))->setText(QStringLiteral("7"));
    }
    // Enter saves only from the last box, so the focus is taken there again. The button case goes
    // the same way.
    control<QLineEdit>(w, "bankAccountBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("bankAccountBox"));
    if (how == "button")
        QTest::mouseClick(control<QPushButton>(w, "savePharmacyButton"), Qt::LeftButton);
    else
        pressKey(Qt::Key_Return);
    QCOMPARE(msgs.texts(), QStringList());
    QCOMPARE(pharmInfoRows(), 1);
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 1);
}

// Texts longer than their column are cut on saving instead of being refused. The bytes are counted
// with two for a Hangul syllable.
void TestPharmacy::valuesAreTrimmedAndFitted()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    fillTab(w, 1);
    control<QLineEdit>(w, "pharmacyNameBox")->clear();
    type(QStringLiteral("가나다라마바사아자차카타")); // 12 syllables, 24 bytes
    control<QLineEdit>(w, "pharmacistBox")->setText(QStringLiteral("  홍길동  "));
    control<QLineEdit>(w, "telephoneBox")->setText(QStringLiteral("02-1234-5678-9012")); // 17 characters, 15 stored
    control<QLabel>(w, "chapterLabel")->setText(QStringLiteral("경상남도")); // 8 bytes, 4 stored
    // Twelve characters do not fill the name box, so it has not moved on by itself and this Enter
    // moves exactly one box.
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacistBox"));
    QTest::mouseClick(control<QPushButton>(w, "savePharmacyButton"), Qt::LeftButton);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    const QVariantMap row = storedPharmInfo();
    // Twenty bytes are kept, which is ten syllables of two bytes, so the last two of the twelve
    // are dropped.
    QCOMPARE(row.value("pName").toString(), QStringLiteral("가나다라마바사아자차"));
    QCOMPARE(row.value("Name").toString(), QStringLiteral("홍길동"));
    QCOMPARE(row.value("tel").toString(), QStringLiteral("02-1234-5678-90"));
    // Four bytes hold two syllables, so 경상남도 is stored as 경상.
    QCOMPARE(row.value("jibuname").toString(), QStringLiteral("경상"));
    QCOMPARE(msgs.texts(), QStringList());
}

// A second save has to replace the stored details, not add a row beside them.
void TestPharmacy::savingTwiceKeepsOneRow()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    fillTab(w, 8);
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QCOMPARE(pharmInfoRows(), 1);

    control<QTabWidget>(w, "tabs")->setCurrentIndex(0);
    // Changed by code before the box has the focus; the save reads the boxes as they stand at the
    // click.
    control<QLineEdit>(w, "pharmacyNameBox")->setText(QStringLiteral("새약국"));
    control<QLineEdit>(w, "pharmacyNameBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacyNameBox"));
    QTest::mouseClick(control<QPushButton>(w, "savePharmacyButton"), Qt::LeftButton);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 1);
    QCOMPARE(pharmInfoRows(), 1);
    QCOMPARE(storedPharmInfo().value("pName").toString(), QStringLiteral("새약국"));
    // The open recordset must show the new name too, as other code reads the details from there.
    QCOMPARE(testContext().pharmacy->text("pName"), QStringLiteral("새약국"));
    QCOMPARE(msgs.texts(), QStringList());
}

// Filling a box moves on by itself, and from the last box moving on means saving. Nineteen digits
// must do nothing and the twentieth must save without Enter.
void TestPharmacy::twentiethCharacterOfAccountSaves()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    fillTab(w, 8);
    control<QLineEdit>(w, "bankAccountBox")->clear();
    type(QStringLiteral("1234567890123456789"));
    // Checked between the two steps, to show that nothing was saved before the box was full.
    QCOMPARE(pharmInfoRows(), 0);
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
    type(QStringLiteral("0"));
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 1);
    QCOMPARE(storedPharmInfo().value("bkNumber").toString(), QStringLiteral("12345678901234567890"));
    QCOMPARE(msgs.texts(), QStringList());
}

void TestPharmacy::tabGuardBeforeAndAfterSave()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    // tabRect() gives positions within the tab bar, so the clicks below are sent to the bar and
    // not to the tab widget.
    QTabBar *bar = control<QTabWidget>(w, "tabs")->tabBar();
    // Nothing stored: the guard's message, once, and back to the sub-chapter box.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    QCOMPARE(msgs.texts(), QStringList {"약국정보를 반드시 입력하시기 바랍니다."});
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));
    settleEvents();
    QCOMPARE(msgs.texts().size(), 1);

    // Also from another box of the tab.
    fillTab(w, 4);
    // Drops the first message, so that the next comparison sees only what this click brings.
    msgs.clear();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    QCOMPARE(msgs.texts(), QStringList {"약국정보를 반드시 입력하시기 바랍니다."});
    QTRY_COMPARE(focusName(), QStringLiteral("subChapterSearchBox"));

    // Once saved, tab 1 opens freely, and tab 0 too.
    control<QLineEdit>(w, "bankAccountBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("bankAccountBox"));
    msgs.clear();
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
    // A filled box with the focus, so the switch to tab 1 goes through the check on leaving and
    // passes it.
    control<QLineEdit>(w, "pharmacistBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacistBox"));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    settleEvents();
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 1);
    // The list was cleared before the save, so this covers the save and both tab changes after it.
    QCOMPARE(msgs.texts(), QStringList());
}

// With details stored the guard no longer stands in the way, so it is the check on the emptied box
// that must bring tab 0 back.
void TestPharmacy::leavingByTabSwitchIsValidated()
{
    MainWindowFixture f(true); // stored details: the guard lets tab 1 open
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    QTabBar *bar = control<QTabWidget>(w, "tabs")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    control<QLineEdit>(w, "pharmacistBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacistBox"));
    control<QLineEdit>(w, "pharmacistBox")->clear();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    QTRY_COMPARE(msgs.texts(), QStringList {"약국정보는 필수 입력사항입니다!"});
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacistBox"));
    QCOMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
    settleEvents();
    QCOMPARE(msgs.texts().size(), 1);
    // The refused switch stored nothing: the row still has the name that the emptied box had.
    QCOMPARE(storedPharmInfo().value("Name").toString(), QStringLiteral("홍길동"));
}

void TestPharmacy::storedFullLengthValuesLoadWithoutAdvancing()
{
    // A later run whose stored values fill their boxes to the limit, through the real first activation.
    QTemporaryDir dir;
    // Used in place of MainWindowFixture because the row has to be stored before the window is
    // made. The folder is declared first, so it is removed last.
    OwnTestContext own;
    RecordingMessages msgs(own.context);
    // An empty message means that the database opened; comparing the text shows the reason in the
    // test log if it did not.
    QCOMPARE(testContext().openWorkingDatabase(dir.path()).message(), QString());
    testContext().userFolder = dir.path();
    // Each text that matters is as long as its box takes: ten syllables for the pharmacy, twenty
    // letters for the pharmacist, fifteen digits for the telephone, five syllables for the bank
    // and twenty digits for the account.
    QVERIFY(testContext().database->execute(
        QStringLiteral(
            "insert into PharmInfo (pName, Name, license, tel, Address, bkName, bkMaster, bkNumber, jibuname, "
            "bunName, rgCode) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("가나다라마바사아자차"), QStringLiteral("ABCDEFGHIJKLMNOPQRST"), QStringLiteral("00123"),
         QStringLiteral("012345678901234"), QStringLiteral("서울"), QStringLiteral("가나다라마"),
         QStringLiteral("홍길동"), QStringLiteral("12345678901234567890"), QStringLiteral("서울"),
         QStringLiteral("서초구"), QStringLiteral("0115")}));
    // The row went in past the recordset, which must be read again before the window loads from
    // it.
    QVERIFY(testContext().pharmacy->requery());
    {
        // The inner block destroys the window before the context it works on is reset.
        MainWindow w(own.context);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Loading belongs to the first activation, so the boxes are not looked at before it has
        // happened.
        QTRY_VERIFY(w.activated());
        QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
        settleEvents();
        QCOMPARE(control<QTabWidget>(&w, "tabs")->currentIndex(), 1);
        // The search box takes no stored value; the chosen sub-chapter appears in the labels.
        QCOMPARE(control<QLineEdit>(&w, "subChapterSearchBox")->text(), QString());
        QCOMPARE(control<QLineEdit>(&w, "pharmacyNameBox")->text(), QStringLiteral("가나다라마바사아자차"));
        QCOMPARE(control<QLineEdit>(&w, "pharmacistBox")->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
        QCOMPARE(control<QLineEdit>(&w, "licenseBox")->text(), QStringLiteral("00123"));
        QCOMPARE(control<QLineEdit>(&w, "telephoneBox")->text(), QStringLiteral("012345678901234"));
        QCOMPARE(control<QLineEdit>(&w, "bankNameBox")->text(), QStringLiteral("가나다라마"));
        QCOMPARE(control<QLineEdit>(&w, "bankAccountBox")->text(), QStringLiteral("12345678901234567890"));
        QCOMPARE(control<QLabel>(&w, "chapterLabel")->text(), QStringLiteral("서울"));
        QCOMPARE(control<QLabel>(&w, "subChapterLabel")->text(), QStringLiteral("서초구"));
        QCOMPARE(w.subChapterCode(), QStringLiteral("0115"));

        // Loading again while the user is on tab 0 neither moves the focus nor saves.
        QVERIFY(testContext().database->execute(QStringLiteral("update PharmInfo set bkMaster = '김약사'")));
        // The update bypassed the recordset as the insert did, and loadPharmInfo() would otherwise
        // still see the old bank holder.
        QVERIFY(testContext().pharmacy->requery());
        control<QTabWidget>(&w, "tabs")->setCurrentIndex(0);
        control<QLineEdit>(&w, "bankHolderBox")->setFocus();
        QTRY_COMPARE(focusName(), QStringLiteral("bankHolderBox"));
        control<QLineEdit>(&w, "bankHolderBox")->setText(QStringLiteral("바뀐값")); // would be stored by a save
        w.loadPharmInfo();
        settleEvents();
        // Compared once, after the events have settled, since the focus must not have moved at
        // all.
        QCOMPARE(focusName(), QStringLiteral("bankHolderBox"));
        QCOMPARE(control<QTabWidget>(&w, "tabs")->currentIndex(), 0);
        // Loading replaces the unsaved 바뀐값 with the stored 김약사.
        QCOMPARE(control<QLineEdit>(&w, "bankHolderBox")->text(), QStringLiteral("김약사"));
        // A save set off by the loading would have left a different bank holder here.
        QCOMPARE(storedPharmInfo().value("bkMaster").toString(), QStringLiteral("김약사"));
        QCOMPARE(msgs.texts(), QStringList());
    }
    testContext().reset();
}

void TestPharmacy::focusColoursAndSelection()
{
    MainWindowFixture f(false);
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    fillTab(w, 1);
    // Two blanks, three syllables and one blank: the trimmed length is 3, so the selection covers
    // the first three characters, both blanks and 홍, and not the whole name.
    control<QLineEdit>(w, "pharmacistBox")->setText(QStringLiteral("  홍길동 "));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(focusName(), QStringLiteral("pharmacistBox"));
    // From the first character over as many characters as the trimmed text has.
    QTRY_COMPARE(control<QLineEdit>(w, "pharmacistBox")->selectedText(), QStringLiteral("  홍"));
    QCOMPARE(control<QLineEdit>(w, "pharmacistBox")->selectionStart(), 0);
    // The box with the focus takes the tooltip colour, and the one just left goes back to the
    // window colour.
    QCOMPARE(control<QLineEdit>(w, "pharmacistBox")->palette().color(QPalette::Base), tooltipColor());
    QCOMPARE(control<QLineEdit>(w, "pharmacyNameBox")->palette().color(QPalette::Base), windowColor());
}

QTEST_MAIN(TestPharmacy)
#include "tst_pharmacy.moc"
