// Hangul typed through an input method, driven with the events that ibus-hangul makes the toolkit
// send: each syllable grows in the pre-edit, the first letter of the next syllable (or Enter, or
// a click) commits it, and after a click ibus commits the same syllable a second time, to
// whatever box has the focus by then.
#include "../support/controls.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/inputmethod.h"
#include "gui/main/mainwindow.h"
#include "support/guitest.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

// The states of one syllable in the pre-edit, letter by letter: 한 shows ㅎ, 하, 한.
QStringList stepsFor(QChar syllable)
{
    const int s = syllable.unicode() - 0xAC00;
    if (s < 0 || s >= 11172)
        return {QString(syllable)};
    static const char16_t kInitials[] = u"ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ";
    const int initial = s / (21 * 28);
    const int open = s - s % 28;
    QStringList steps = {QString(QChar(kInitials[initial])), QString(QChar(0xAC00 + open))};
    if (s % 28 != 0)
        steps << QString(syllable);
    return steps;
}

// The input method speaks to the focused box, whichever it is at that moment.
void send(QInputMethodEvent *e)
{
    QObject *target = QApplication::focusObject();
    QVERIFY(target);
    QApplication::sendEvent(target, e);
}

void preedit(const QString &text)
{
    QInputMethodEvent e(text, {});
    send(&e);
}

void commit(const QString &text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    send(&e);
}

// Types `text` syllable by syllable; the last syllable stays composed in the pre-edit.
void compose(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QStringList steps = stepsFor(text.at(i));
        for (int k = 0; k < steps.size(); ++k) {
            if (i > 0 && k == 0)
                commit(QString(text.at(i - 1)));
            preedit(steps.at(k));
        }
    }
}

// Enter while a syllable is composed: ibus-hangul commits it, then hands the key on.
void enterAfter(const QString &lastSyllable)
{
    commit(lastSyllable);
    pressKey(Qt::Key_Return);
}

// A click while a syllable is composed; ibus then commits the syllable once more, late.
void clickAfter(QWidget *target, const QString &lastSyllable)
{
    QTest::mouseClick(target, Qt::LeftButton);
    QCoreApplication::processEvents();
    commit(lastSyllable);
    QCoreApplication::processEvents();
}

void showPharmacyTab(MainWindow *w, const QString &box)
{
    control<QTabWidget>(w, "tabs")->setCurrentIndex(0);
    control<QLineEdit>(w, box)->setFocus();
    QTRY_COMPARE(focusName(), box);
}

// Opens the entry dialog for a drug typed by hand and runs `steps` inside it.
void inManualEntry(MainWindow *w, const std::function<void(EntryDialog *)> &steps)
{
    openEntry(w, true, false, steps);
}

QLineEdit *boxNamed(QWidget *window, const QString &name)
{
    auto *box = find<QLineEdit>(window, name);
    if (!box)
        qWarning() << "no box" << name;
    return box;
}

} // namespace

class TestHangulInput : public QObject
{
    Q_OBJECT
private slots:
    void fullBoxOnThePharmacyTab_data();
    void fullBoxOnThePharmacyTab();
    void fullBoxInTheEntryDialog_data();
    void fullBoxInTheEntryDialog();
    void backspaceAfterTypingPastAFullBox_data();
    void backspaceAfterTypingPastAFullBox();
    void clickWhileComposing_data();
    void clickWhileComposing();
    void saveButtonWhileComposing();
    void tabClickWhileComposing();
    void clickInTheEntryDialogWhileComposing();
    void clickWhileTypingPastAFullUnit();
    void enterWhileComposingSearches();
    void codeAndNumberBoxesTakeNoInputMethod_data();
    void codeAndNumberBoxesTakeNoInputMethod();
    void selectionOnFocusIsImmediate();
    void syllablesTypedPastAFullBox();
};

// 은행명 holds ten characters and is followed by 예금주 and 계좌번호; the stored 예금주 is 홍길동.
void TestHangulInput::fullBoxOnThePharmacyTab_data()
{
    QTest::addColumn<QString>("typed"); // composed in 은행명; its last syllable stays composed
    QTest::addColumn<QString>("ending"); // "enter", "space" or "none"
    QTest::addColumn<QString>("bank"); // 은행명 afterwards
    QTest::addColumn<QString>("holder"); // 예금주 afterwards
    QTest::addColumn<QString>("focus");

    // The eleventh syllable goes on whole in the next box, which it replaces as typing does.
    // clang-format off
    QTest::newRow("eleventh syllable, Enter") << "한국스탠다드차타드은행" << "enter" << "한국스탠다드차타드은" << "행" << "bankAccountBox";
    // While it is composed the full box keeps the focus (moving it would make the input method
    // drop or split the syllable) and the syllable shows in the next box; once the typing pauses
    // the syllable is taken as it stands and the focus follows it.
    QTest::newRow("eleventh syllable composed, pause") << "한국스탠다드차타드은행" << "none" << "한국스탠다드차타드은" << "행" << "bankHolderBox";
    // Enter commits the tenth syllable and moves once.
    QTest::newRow("tenth syllable, Enter") << "한국스탠다드차타드은" << "enter" << "한국스탠다드차타드은" << "홍길동" << "bankHolderBox";
    // A space that commits the tenth syllable is no character of the next box.
    QTest::newRow("tenth syllable, space") << "한국스탠다드차타드은" << "space" << "한국스탠다드차타드은" << "홍길동" << "bankHolderBox";
    QTest::newRow("short name, Enter") << "신한은행" << "enter" << "신한은행" << "홍길동" << "bankHolderBox";
    // clang-format on
}

void TestHangulInput::fullBoxOnThePharmacyTab()
{
    QFETCH(QString, typed);
    QFETCH(QString, ending);
    QFETCH(QString, bank);
    QFETCH(QString, holder);
    QFETCH(QString, focus);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    showPharmacyTab(w, QStringLiteral("bankNameBox"));

    compose(typed);
    const QString last = typed.right(1);
    if (ending == QLatin1String("enter")) {
        enterAfter(last);
    } else if (ending == QLatin1String("space")) {
        commit(last);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    }
    QTRY_COMPARE(focusName(), focus);
    // Nothing moves a second time.
    QTRY_VERIFY(!advanceWaiting());
    settleEvents();
    QCOMPARE(focusName(), focus);
    QCOMPARE(control<QLineEdit>(w, "bankNameBox")->text(), bank);
    QLineEdit *holderBox = control<QLineEdit>(w, "bankHolderBox");
    QCOMPARE(holderBox->text(), holder);
    if (ending == QLatin1String("none")) {
        // The cursor stands after the syllable, nothing selected: typing goes on after it.
        QCOMPARE(holderBox->selectedText(), QString());
        QCOMPARE(holderBox->cursorPosition(), 1);
        // ibus commits the syllable once more, late: it is no second syllable, and Enter then
        // moves on from 예금주.
        enterAfter(last);
        QCOMPARE(focusName(), QStringLiteral("bankAccountBox"));
        QCOMPARE(holderBox->text(), holder);
    }
    QCOMPARE(control<QLineEdit>(w, "bankAccountBox")->text(), QStringLiteral("123-45-678"));
    QVERIFY(msgs.shown.isEmpty());
}

// In the entry dialog (a drug typed by hand): the unit (20 characters) is followed by the price,
// which takes no Hangul; the name (80) by the company.
void TestHangulInput::fullBoxInTheEntryDialog_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed"); // the last syllable stays composed
    QTest::addColumn<QString>("ending"); // "enter", "digit" (a digit typed in Hangul mode) or "none"
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("next"); // the next box's text afterwards; empty: unchanged
    QTest::addColumn<QString>("focus");

    const QString unit = QString(19, QChar(0xC815)) + QStringLiteral("갑"); // 20 characters
    // clang-format off
    QTest::newRow("unit full, Enter") << 3 << unit << "enter" << unit << "" << "priceBox";
    // The price box takes no Hangul: a syllable typed beyond the unit's limit reaches no box,
    // as a key the price box refuses, and the focus moves on to the price all the same.
    QTest::newRow("unit, one syllable more") << 3 << unit + QStringLiteral("정") << "none" << unit << "" << "priceBox";
    QTest::newRow("unit, one syllable more, Enter") << 3 << unit + QStringLiteral("정") << "enter" << unit << "" << "fullPacksBox";
    // A digit after it arrives in the price box, which it replaces as typing does.
    QTest::newRow("unit, one syllable more, a digit") << 3 << unit + QStringLiteral("정") << "digit" << unit << "5" << "priceBox";
    const QString name = QString(79, QChar(0xC57D)) + QStringLiteral("품"); // 80 characters
    QTest::newRow("name full, Enter") << 1 << name << "enter" << name << "" << "companyBox";
    QTest::newRow("name, one syllable more") << 1 << name + QStringLiteral("한") << "none" << name << "한" << "companyBox";
    // clang-format on
}

void TestHangulInput::fullBoxInTheEntryDialog()
{
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, ending);
    QFETCH(QString, kept);
    QFETCH(QString, next);
    QFETCH(QString, focus);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    inManualEntry(f.window(), [&](EntryDialog *d) {
        QLineEdit *following = control<QLineEdit>(d, entryBoxNames().at(box + 1));
        following->setText(QStringLiteral("7"));
        control<QLineEdit>(d, entryBoxNames().at(box))->setFocus();
        QTRY_COMPARE(focusName(), entryBoxNames().at(box));
        compose(typed);
        if (ending == QLatin1String("enter")) {
            enterAfter(typed.right(1));
        } else {
            commit(typed.right(1));
            if (ending == QLatin1String("digit"))
                pressKey(Qt::Key_5);
        }
        QTRY_COMPARE(focusName(), focus);
        QTRY_VERIFY(!advanceWaiting());
        settleEvents();
        QCOMPARE(focusName(), focus);
        QCOMPARE(control<QLineEdit>(d, entryBoxNames().at(box))->text(), kept);
        QCOMPARE(following->text(), next.isEmpty() ? QStringLiteral("7") : next);
        // Where the typing went on, the cursor stands after it and nothing is selected.
        if (following->hasFocus() && !next.isEmpty()) {
            QCOMPARE(following->selectedText(), QString());
            QCOMPARE(following->cursorPosition(), next.size());
        }
        QVERIFY(msgs.shown.isEmpty());
    });
}

// Backspace after syllables typed past a full box takes back one character of what was typed,
// each time, never a whole box.
void TestHangulInput::backspaceAfterTypingPastAFullBox_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("filled"); // typed into the box, which it fills
    QTest::addColumn<QString>("past"); // typed past the full box, all committed
    QTest::addColumn<bool>("pause"); // the typing pauses before the Backspaces
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("kept"); // the full box afterwards
    QTest::addColumn<QString>("next"); // the next box afterwards

    const QString name = QString(79, QChar(0xC57D)) + QStringLiteral("품"); // 80 characters
    const QString unit = QString(19, QChar(0xC815)) + QStringLiteral("갑"); // 20 characters
    // clang-format off
    // The first Backspace reaches the full box, which still has the focus: it belongs to the
    // company box, where the syllables went.
    QTest::newRow("name, at once") << 1 << name << "한국스" << false << "companyBox" << name << "한";
    QTest::newRow("name, after a pause") << 1 << name << "한국스" << true << "companyBox" << name << "한";
    // Nothing went past the unit: Backspace takes back the unit's own last characters.
    QTest::newRow("unit, at once") << 3 << unit << "서초" << false << "unitBox" << unit.left(18) << "7";
    // clang-format on
}

void TestHangulInput::backspaceAfterTypingPastAFullBox()
{
    QFETCH(int, box);
    QFETCH(QString, filled);
    QFETCH(QString, past);
    QFETCH(bool, pause);
    QFETCH(QString, focus);
    QFETCH(QString, kept);
    QFETCH(QString, next);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    inManualEntry(f.window(), [&](EntryDialog *d) {
        QLineEdit *full = control<QLineEdit>(d, entryBoxNames().at(box));
        QLineEdit *following = control<QLineEdit>(d, entryBoxNames().at(box + 1));
        following->setText(QStringLiteral("7"));
        full->setFocus();
        QTRY_COMPARE(focusName(), entryBoxNames().at(box));
        compose(filled + past);
        commit(past.right(1));
        if (pause) {
            QTRY_COMPARE(focusName(), focus);
            QTRY_VERIFY(!advanceWaiting());
        }
        pressKey(Qt::Key_Backspace);
        QCOMPARE(focusName(), focus);
        pressKey(Qt::Key_Backspace);
        QTRY_VERIFY(!advanceWaiting());
        settleEvents();
        QCOMPARE(focusName(), focus);
        QCOMPARE(full->text(), kept);
        QCOMPARE(following->text(), next);
        QVERIFY(msgs.shown.isEmpty());
    });
}

// A click on another box while a syllable is composed: the syllable ends in the box where it was
// typed, the clicked box keeps its text.
void TestHangulInput::clickWhileComposing_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("typedIn");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("clickedText");

    // clang-format off
    QTest::newRow("pharmacy name, then pharmacist") << 0 << "pharmacyNameBox" << "pharmacistBox" << "홍길동";
    QTest::newRow("bank, then account number") << 0 << "bankNameBox" << "bankAccountBox" << "123-45-678";
    QTest::newRow("drug search, then entry search") << 1 << "drugSearchBox" << "entrySearchBox" << "아스피린";
    // clang-format on
}

void TestHangulInput::clickWhileComposing()
{
    QFETCH(int, tab);
    QFETCH(QString, typedIn);
    QFETCH(QString, clicked);
    QFETCH(QString, clickedText);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    control<QTabWidget>(w, "tabs")->setCurrentIndex(tab);
    QLineEdit *from = boxNamed(w, typedIn);
    QLineEdit *to = boxNamed(w, clicked);
    QVERIFY(from && to);
    to->setText(clickedText);
    from->setFocus();
    QTRY_COMPARE(focusName(), typedIn);

    compose(QStringLiteral("서초"));
    clickAfter(to, QStringLiteral("초"));
    QCOMPARE(focusName(), clicked);
    QCOMPARE(from->text(), QStringLiteral("서초"));
    QCOMPARE(to->text(), clickedText);
    QVERIFY(!to->isModified());
    QVERIFY(msgs.shown.isEmpty());

    // Typing goes on normally in the clicked box: its own syllables are never taken for copies.
    if (!to->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    to->selectAll();
    compose(QStringLiteral("초"));
    enterAfter(QStringLiteral("초"));
    QCOMPARE(from->text(), QStringLiteral("서초"));
    QCOMPARE(to->text(), QStringLiteral("초"));
}

// "저 장" while the pharmacy name is composed: the name is stored whole, and the late second copy
// reaches no box of the entry tab.
void TestHangulInput::saveButtonWhileComposing()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    showPharmacyTab(w, QStringLiteral("pharmacyNameBox"));
    compose(QStringLiteral("새한국"));
    clickAfter(control<QPushButton>(w, "savePharmacyButton"), QStringLiteral("국"));
    QTRY_COMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 1);
    QCOMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->text(), QString());
    QCOMPARE(f.count(QStringLiteral("select count(*) from PharmInfo where pName = '새한국'")), 1);
    QVERIFY(msgs.shown.isEmpty());
}

// A click on the other tab, which takes no focus itself, while a syllable is composed.
void TestHangulInput::tabClickWhileComposing()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    QStringList pharmacy;
    for (const QString &box : pharmacyBoxNames())
        pharmacy << control<QLineEdit>(w, box)->text();
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    compose(QStringLiteral("가나"));
    QTabBar *bar = control<QTabWidget>(w, "tabs")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QTRY_COMPARE(control<QTabWidget>(w, "tabs")->currentIndex(), 0);
    commit(QStringLiteral("나"));
    QCoreApplication::processEvents();
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->text(), QStringLiteral("가나"));
    QStringList after;
    for (const QString &box : pharmacyBoxNames())
        after << control<QLineEdit>(w, box)->text();
    QCOMPARE(after, pharmacy);
    QVERIFY(msgs.shown.isEmpty());
}

void TestHangulInput::clickInTheEntryDialogWhileComposing()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    inManualEntry(f.window(), [&](EntryDialog *d) {
        control<QLineEdit>(d, "companyBox")->setText(QStringLiteral("가나제약"));
        control<QLineEdit>(d, "drugNameBox")->setFocus();
        QTRY_COMPARE(focusName(), QStringLiteral("drugNameBox"));
        compose(QStringLiteral("타이레놀"));
        clickAfter(control<QLineEdit>(d, "companyBox"), QStringLiteral("놀"));
        QCOMPARE(focusName(), QStringLiteral("companyBox"));
        QCOMPARE(control<QLineEdit>(d, "drugNameBox")->text(), QStringLiteral("타이레놀"));
        QCOMPARE(control<QLineEdit>(d, "companyBox")->text(), QStringLiteral("가나제약"));
        QVERIFY(msgs.shown.isEmpty());
    });
}

// A click on another box while a syllable typed past the full unit is composed: the syllable
// reaches neither the price box, which takes no Hangul, nor the clicked box.
void TestHangulInput::clickWhileTypingPastAFullUnit()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    inManualEntry(f.window(), [&](EntryDialog *d) {
        const QString unit(20, QChar(0xC815));
        QLineEdit *unitBox = control<QLineEdit>(d, "unitBox");
        QLineEdit *price = control<QLineEdit>(d, "priceBox");
        QLineEdit *destination = control<QLineEdit>(d, "destinationBox");
        price->setText(QStringLiteral("7"));
        destination->setText(QStringLiteral("가나제약"));
        unitBox->setFocus();
        QTRY_COMPARE(focusName(), QStringLiteral("unitBox"));
        compose(unit + QStringLiteral("서"));
        clickAfter(destination, QStringLiteral("서"));
        QCOMPARE(focusName(), QStringLiteral("destinationBox"));
        QTRY_VERIFY(!advanceWaiting());
        settleEvents();
        QCOMPARE(unitBox->text(), unit);
        QCOMPARE(price->text(), QStringLiteral("7"));
        QCOMPARE(destination->text(), QStringLiteral("가나제약"));
        QVERIFY(msgs.shown.isEmpty());
    });
}

// Enter or Down while a syllable is composed searches the whole text.
void TestHangulInput::enterWhileComposingSearches()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    QVERIFY(f.sql(QStringLiteral("insert into B_Drug (DrugCode, EtcName) values ('1', '가상약품정')")));
    QVERIFY(f.sql(QStringLiteral("insert into B_Drug (DrugCode, EtcName) values ('2', '가상약')")));
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    compose(QStringLiteral("가상약품"));
    enterAfter(QStringLiteral("품"));
    QCOMPARE(focusName(), QStringLiteral("drugList"));
    QCOMPARE(rowNames(testContext().drugMaster.get()), QStringList {QStringLiteral("가상약품정")});
}

void TestHangulInput::codeAndNumberBoxesTakeNoInputMethod_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("box");
    QTest::newRow("license") << false << "licenseBox";
    QTest::newRow("telephone") << false << "telephoneBox";
    QTest::newRow("account number") << false << "bankAccountBox";
    QTest::newRow("drug code") << true << "drugCodeBox";
    QTest::newRow("price") << true << "priceBox";
    QTest::newRow("full packs") << true << "fullPacksBox";
    QTest::newRow("opened") << true << "openedBox";
    QTest::newRow("expiry date") << true << "expiryDateBox";
    QTest::newRow("purchase date") << true << "purchaseDateBox";
}

void TestHangulInput::codeAndNumberBoxesTakeNoInputMethod()
{
    QFETCH(bool, dialog);
    QFETCH(QString, box);
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    auto check = [&](QWidget *window) {
        QLineEdit *b = boxNamed(window, box);
        QVERIFY(b);
        b->setFocus();
        QTRY_COMPARE(focusName(), box);
        QVERIFY(!b->testAttribute(Qt::WA_InputMethodEnabled));
        // What the platform asks before it hands a key to the input method.
        QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImHints);
        QApplication::sendEvent(b, &query);
        QVERIFY(!query.value(Qt::ImEnabled).toBool());
        QVERIFY(query.value(Qt::ImHints).toInt() & Qt::ImhLatinOnly);
        b->selectAll();
        QTest::keyClicks(b, QStringLiteral("a1b2"));
        const QString typed = b->displayText();
        // Whatever an input method still sends here changes nothing.
        compose(QStringLiteral("뮤"));
        commit(QStringLiteral("뮤"));
        QCOMPARE(b->displayText(), typed);
        QVERIFY(!typed.contains(QChar(0x3141))); // ㅁ
    };
    if (dialog) {
        inManualEntry(f.window(), [&](EntryDialog *d) { check(d); });
    } else {
        control<QTabWidget>(f.window(), "tabs")->setCurrentIndex(0);
        check(f.window());
        QCOMPARE(boxNamed(f.window(), box)->text(), QStringLiteral("a1b2"));
    }
    // The boxes for names take Hangul.
    QInputMethodQueryEvent nameQuery(Qt::ImEnabled);
    QApplication::sendEvent(control<QLineEdit>(f.window(), "pharmacyNameBox"), &nameQuery);
    QVERIFY(nameQuery.value(Qt::ImEnabled).toBool());
    QVERIFY(control<QLineEdit>(f.window(), "pharmacyNameBox")->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(control<QLineEdit>(f.window(), "drugSearchBox")->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(control<QLineEdit>(f.window()->entryDialog(), "drugNameBox")->testAttribute(Qt::WA_InputMethodEnabled));
}

// The pharmacy tab selects at once when the focus arrives, from the first character over as many
// characters as the trimmed text has, as the destination box of the entry list does.
void TestHangulInput::selectionOnFocusIsImmediate()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    showPharmacyTab(w, QStringLiteral("pharmacyNameBox"));
    control<QLineEdit>(w, "pharmacistBox")->setText(QStringLiteral("  홍길동 "));
    control<QLineEdit>(w, "pharmacistBox")->setFocus();
    QCOMPARE(control<QLineEdit>(w, "pharmacistBox")->selectionStart(), 0);
    QCOMPARE(control<QLineEdit>(w, "pharmacistBox")->selectedText(), QStringLiteral("  홍"));
    control<QLineEdit>(w, "bankNameBox")->setFocus();
    QCOMPARE(control<QLineEdit>(w, "bankNameBox")->selectedText(), QStringLiteral("국민은행"));
    // A syllable begun right after the focus arrived replaces the selection and stays composed
    // until it is committed: nothing moves the cursor under it.
    preedit(QStringLiteral("ㅅ"));
    preedit(QStringLiteral("신"));
    QCoreApplication::processEvents();
    QCOMPARE(control<QLineEdit>(w, "bankNameBox")->text(), QString());
    commit(QStringLiteral("신"));
    QCOMPARE(control<QLineEdit>(w, "bankNameBox")->text(), QStringLiteral("신"));
}

// Several syllables typed on past a full 은행명: each arrives in 예금주 as it is committed, the one
// being composed shows there, and the focus follows once the typing pauses; a click elsewhere
// before that leaves the composed syllable in 예금주 and the clicked box as it was.
void TestHangulInput::syllablesTypedPastAFullBox()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = f.window();
    showPharmacyTab(w, QStringLiteral("bankNameBox"));
    QLineEdit *bank = control<QLineEdit>(w, "bankNameBox");
    QLineEdit *holder = control<QLineEdit>(w, "bankHolderBox");
    QLineEdit *account = control<QLineEdit>(w, "bankAccountBox");
    compose(QStringLiteral("한국스탠다드차타드은행김길"));
    QCOMPARE(bank->text(), QStringLiteral("한국스탠다드차타드은"));
    QCOMPARE(focusName(), QStringLiteral("bankNameBox"));
    QCOMPARE(holder->text(), QStringLiteral("행김"));
    // The composed syllable is shown after them.
    QCOMPARE(holder->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("행김"));
    QTest::mouseClick(account, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(focusName(), QStringLiteral("bankAccountBox"));
    QCOMPARE(holder->text(), QStringLiteral("행김길"));
    QCOMPARE(bank->text(), QStringLiteral("한국스탠다드차타드은"));
    QCOMPARE(account->text(), QStringLiteral("123-45-678"));

    // Left alone, the typing pauses: the composed syllable is taken, and the focus follows it,
    // the cursor after it.
    showPharmacyTab(w, QStringLiteral("bankNameBox"));
    bank->selectAll();
    compose(QStringLiteral("한국스탠다드차타드은행김길"));
    QCOMPARE(focusName(), QStringLiteral("bankNameBox"));
    QTRY_COMPARE(focusName(), QStringLiteral("bankHolderBox"));
    QTRY_VERIFY(!advanceWaiting());
    QCOMPARE(holder->text(), QStringLiteral("행김길"));
    QCOMPARE(holder->selectedText(), QString());
    QCOMPARE(holder->cursorPosition(), 3);
    QCOMPARE(bank->text(), QStringLiteral("한국스탠다드차타드은"));

    // Down reaching the full box while the syllable typed past it is composed: the syllable
    // arrives, and Down moves on from the box where it arrived.
    showPharmacyTab(w, QStringLiteral("bankNameBox"));
    bank->selectAll();
    compose(QStringLiteral("한국스탠다드차타드은정"));
    pressKey(Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("bankAccountBox"));
    QCOMPARE(holder->text(), QStringLiteral("정"));
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
}

QTEST_MAIN(TestHangulInput)
#include "tst_hangulinput.moc"
