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
void Type(const QString &text)
{
    TypeText(QApplication::focusWidget(), text);
}

// A drug of the master made the picked one.
void PickMaster(const QString &code, const QString &name, const QString &company, int price, const QString &splcode)
{
    const auto rowid = TestContext().database->insert(QStringLiteral("B_Drug"),
                                                      {{"DrugCode", code},
                                                       {"EtcName", name},
                                                       {"SplName", company},
                                                       {"EffctName", QStringLiteral("정")},
                                                       {"IsPrice", price},
                                                       {"splcode", splcode}});
    QVERIFY(rowid);
    QVERIFY(TestContext().drugMaster->requery());
    QVERIFY(TestContext().drugMaster->makeCurrentByRowid(*rowid));
}

qint64 AddEntry(const QString &name, const QString &tmType, const QString &tmName, int cost, int full,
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
                           .insertInto(*TestContext().database);
    if (const Status reread = TestContext().entries->requery(); !reread)
        qWarning() << "entries not read:" << reread.detail();
    return rowid.value_or(-1);
}

QSqlRecord Row(qint64 rowid)
{
    auto r = TestContext().database->singleRow(QStringLiteral("select * from St_Drug where rowid = ?"), {rowid});
    return r.value_or(QSqlRecord());
}

QString Text(EntryDialog *d, const char *box)
{
    return control<QLineEdit>(d, QLatin1String(box))->text();
}

} // namespace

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
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정10mg"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(w, false, false, [&](EntryDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("약품선택사항 입력"));
        QCOMPARE(d->size(), QSize(Tw(7095), Tw(4575)));
        QCOMPARE(control<QLineEdit>(d, "fullAmountBox")->geometry().topLeft(), QPoint(Tw(4380), Tw(2040)));
        QCOMPARE(control<QPushButton>(d, "saveEntryButton")->geometry(), TwRect(6000, 240, 975, 495));
        QCOMPARE(control<QPushButton>(d, "saveEntryButton")->text(), QStringLiteral("확  인"));
        QCOMPARE(control<QPushButton>(d, "cancelEntryButton")->text(), QStringLiteral("취  소"));
        QCOMPARE(Find<QLabel>(d, "fullPacksUnitNote")->text(), QStringLiteral("(단위 기준)"));
        QCOMPARE(Find<QLabel>(d, "fullPacksUnitNote")->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        QVERIFY(control<QLineEdit>(d, "drugNameBox")->font().bold());
        QVERIFY(control<DateBox>(d, "expiryDateBox")->font().bold());
        QCOMPARE(control<QLineEdit>(d, "totalAmountBox")->palette().color(QPalette::Base), QColor(217, 223, 247));
        QVERIFY(!control<QLineEdit>(d, "fullAmountBox")->isEnabled()
                && !control<QLineEdit>(d, "openedAmountBox")->isEnabled()
                && !control<QLineEdit>(d, "totalAmountBox")->isEnabled());
        // The master mode: the drug from the master, its boxes closed, the focus on the price.
        QVERIFY(!control<QLabel>(d, "noCodeHintLabel")->isVisible());
        QCOMPARE(Text(d, "drugCodeBox"), QStringLiteral("640000001"));
        QCOMPARE(Text(d, "drugNameBox"), QStringLiteral("테스트정10mg"));
        QCOMPARE(Text(d, "unitBox"), QStringLiteral("정"));
        QCOMPARE(Text(d, "priceBox"), QStringLiteral("1200"));
        for (int i = 0; i <= 3; ++i)
            QVERIFY(!control<QLineEdit>(d, entryBoxNames().at(i))->isEnabled());
        for (int i = 5; i <= 9; ++i)
            QCOMPARE(control<QLineEdit>(d, entryBoxNames().at(i))->text(), QStringLiteral("0"));
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("____-__-__"));
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("한국테스트제약"));
        QCOMPARE(FocusName(), QStringLiteral("priceBox"));
        QCOMPARE(control<QLineEdit>(d, "priceBox")->selectedText(), QStringLiteral("1200"));
        QCOMPARE(control<QLineEdit>(d, "priceBox")->palette().color(QPalette::Base), QColor(251, 253, 200));
        PressKey(Qt::Key_Return);
        QCOMPARE(control<QLineEdit>(d, "priceBox")->palette().color(QPalette::Base), WindowColor());
        // A lookup dialog closing re-activates the dialog without reloading it.
        Type(QStringLiteral("7"));
        QDialog nested(d);
        bool nestedActive = false;
        WhenModal([&](QWidget *) {
            nestedActive = nested.isActiveWindow();
            nested.reject();
        });
        nested.exec();
        QVERIFY(nestedActive);
        d->activateWindow();
        QTRY_VERIFY(d->isActiveWindow());
        QCOMPARE(Text(d, "fullPacksBox"), QStringLiteral("7"));
        QCOMPARE(FocusName(), QStringLiteral("fullPacksBox"));
    });
    QVERIFY(EntryCancelled(f.window()));
    QPointer<EntryDialog> first = w->entryDialog();
    // The hand-typed mode: empty drug boxes, the hint shown, the focus in the code box.
    OpenEntry(w, true, false, [&](EntryDialog *d) {
        QCOMPARE(d, first.data());
        QVERIFY(control<QLabel>(d, "noCodeHintLabel")->isVisible());
        for (int i = 0; i <= 3; ++i) {
            QVERIFY(control<QLineEdit>(d, entryBoxNames().at(i))->isEnabled());
            QCOMPARE(control<QLineEdit>(d, entryBoxNames().at(i))->text(), QString());
        }
        QCOMPARE(Text(d, "priceBox"), QStringLiteral("0"));
        QCOMPARE(Text(d, "fullPacksBox"), QStringLiteral("0"));
        QCOMPARE(FocusName(), QStringLiteral("drugCodeBox"));
    });
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryDialog::amounts_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("amounts");
    // clang-format off
    QTest::newRow("whole") << "1200" << "3" << "2" << QStringList {"3,600", "2,400", "6,000"};
    QTest::newRow("halves rounded once") << "0.5" << "1" << "1" << QStringList {"1", "1", "1"};
    QTest::newRow("fraction") << "12.5" << "3" << "1" << QStringList {"38", "13", "50"};
    QTest::newRow("zero price") << "0" << "3" << "2" << QStringList {"0", "0", "0"};
    QTest::newRow("all digit groups") << "1200000000" << "3" << "1" << QStringList {"3,600,000,000", "1,200,000,000", "4,800,000,000"};
    QTest::newRow("grouped price") << "1,200" << "3" << "2" << QStringList {"3,600", "2,400", "6,000"};
    QTest::newRow("exponent") << "1.2e3" << "1" << "0" << QStringList {"1,200", "0", "1,200"};
    QTest::newRow("not a number") << "abc" << "3" << "2" << QStringList {"0", "0", "0"};
    QTest::newRow("beyond double") << "1e308" << "10" << "0" << QStringList {"0", "0", "0"};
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
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        Type(price);
        PressKey(Qt::Key_Return);
        if (full.isEmpty())
            PressKey(Qt::Key_Backspace);
        else
            Type(full);
        PressKey(Qt::Key_Return);
        Type(opened);
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("expiryDateBox"));
        QCOMPARE((QStringList {Text(d, "fullAmountBox"), Text(d, "openedAmountBox"), Text(d, "totalAmountBox")}),
                 amounts);
        QCOMPARE(Text(d, "fullPacksBox"), full.isEmpty() ? QStringLiteral("0") : full); // zero fill
        PressKey(Qt::Key_Escape);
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
    QTest::newRow("change: price") << 2 << "priceBox" << "manufacturerButton";
    QTest::newRow("expiry") << 1 << "expiryDateBox" << "openedBox";
    QTest::newRow("purchase") << 1 << "purchaseDateBox" << "expiryDateBox";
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
    AddEntry(QStringLiteral("기존약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 100, 1,
             QStringLiteral("01"));
    OpenEntry(f.window(), mode == 0, mode == 2, [&](EntryDialog *d) {
        Find<QWidget>(d, from)->setFocus();
        QCOMPARE(FocusName(), from);
        PressKey(Qt::Key_Up);
        QCOMPARE(FocusName(), to);
    });
}

void TestEntryDialog::enterFromPurchaseDate_data()
{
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
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        control<QRadioButton>(d, returnGroupButtonName(option))->setChecked(true);
        control<DateBox>(d, "purchaseDateBox")->setFocus();
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), returnGroupButtonName(option));
        // Arrows do not move between the options; Enter goes on to the destination.
        PressKey(Qt::Key_Right);
        QCOMPARE(FocusName(), returnGroupButtonName(option));
        QVERIFY(control<QRadioButton>(d, returnGroupButtonName(option))->isChecked());
        PressKey(Qt::Key_Down);
        QCOMPARE(FocusName(), QStringLiteral("destinationBox"));
    });
}

void TestEntryDialog::keysThatDoNothing()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context()); // nothing to tell
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        QLineEdit *price = control<QLineEdit>(d, "priceBox");
        for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Delete}) {
            PressKey(key);
            QCOMPARE(price->text(), QStringLiteral("1200"));
            QCOMPARE(price->selectedText(), QStringLiteral("1200"));
        }
        PressKey(Qt::Key_Backspace);
        QCOMPARE(price->text(), QString());
        Type(QStringLiteral("12"));
        PressKey(Qt::Key_Left);
        Type(QStringLiteral("3"));
        QCOMPARE(price->text(), QStringLiteral("123"));
        PressKey(Qt::Key_Backspace);
        QCOMPARE(price->text(), QStringLiteral("12"));
        QCOMPARE(FocusName(), QStringLiteral("priceBox"));

        // The date boxes: digits fill the places, prompts stay where nothing was typed.
        control<DateBox>(d, "expiryDateBox")->setFocus();
        Type(QStringLiteral("2002071"));
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2002-07-1_"));
        PressKey(Qt::Key_Backspace);
        Type(QStringLiteral("29"));
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2002-07-29"));
        PressKey(Qt::Key_Home);
        PressKey(Qt::Key_Delete);
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2002-07-29"));
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("purchaseDateBox"));
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2002-07-29"));
    });
}

void TestEntryDialog::automaticAdvance()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context()); // nothing to tell
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        Type(QStringLiteral("64000000"));
        QCOMPARE(FocusName(), QStringLiteral("drugCodeBox"));
        Type(QStringLiteral("2"));
        QCOMPARE(FocusName(), QStringLiteral("drugNameBox"));
        QCOMPARE(Text(d, "drugCodeBox"), QStringLiteral("640000002"));
        // A full company box moves on to the unit without a supplier search.
        control<QLineEdit>(d, "companyBox")->setFocus();
        Type(QString(30, QLatin1Char('x')));
        QCOMPARE(FocusName(), QStringLiteral("unitBox"));
        QVERIFY(msgs.shown.isEmpty());
    });
}

void TestEntryDialog::optionClicks()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context()); // nothing to tell
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QString());
        QTest::mouseClick(control<QRadioButton>(d, "associationButton"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("약사회"));
        QTest::mouseClick(control<QRadioButton>(d, "manufacturerButton"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("한국테스트제약"));
        QTest::mouseClick(control<QRadioButton>(d, "associationButton"), Qt::LeftButton);
        control<QLineEdit>(d, "destinationBox")->setFocus();
        Type(QStringLiteral("다른곳"));
    });
    // "약사회" stays selected and fills the destination again at the next opening.
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "associationButton")->isChecked());
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("약사회"));
        // Enter in the destination with "약사회": no search, straight to OK.
        control<QLineEdit>(d, "destinationBox")->setFocus();
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("saveEntryButton"));
    });
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryDialog::companySearchPicks()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        control<QLineEdit>(d, "companyBox")->setFocus();
        Type(QStringLiteral("유한양"));
        QString caption;
        WhenModal([&](QWidget *lookup) {
            caption = lookup->windowTitle();
            PressKey(Qt::Key_Return);
        });
        PressKey(Qt::Key_Return);
        QCOMPARE(caption, QStringLiteral("제약/도매 명칭 검색"));
        QCOMPARE(Text(d, "companyBox"), QStringLiteral("유한양행"));
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("유한양행"));
        QTRY_COMPARE(FocusName(), QStringLiteral("unitBox"));
        // A name found nowhere, declined: nothing changes and the focus stays.
        control<QLineEdit>(d, "companyBox")->setFocus();
        Type(QStringLiteral("없는제약'*?"));
        PressKey(Qt::Key_Return);
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown.at(0).text, QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"));
        QCOMPARE(msgs.shown.at(0).title, QStringLiteral("명칭 추가"));
        QVERIFY(msgs.shown.at(0).yesIsDefault);
        QTRY_COMPARE(FocusName(), QStringLiteral("companyBox"));
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("유한양행"));
    });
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
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        Type(price);
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QCOMPARE(msgs.texts(), QStringList {QStringLiteral("재고금액이 0입니다!")});
        QVERIFY(d->isVisible());
        QTRY_COMPARE(FocusName(), focus);
    });
    QVERIFY(EntryCancelled(f.window()));
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::destinationChecks()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("3"));
        PressKey(Qt::Key_Return);
        // A destination of two spaces is empty.
        QTest::mouseClick(control<QRadioButton>(d, "associationButton"), Qt::LeftButton);
        QTest::mouseClick(control<QLineEdit>(d, "destinationBox"), Qt::LeftButton);
        QCOMPARE(FocusName(), QStringLiteral("destinationBox"));
        control<QLineEdit>(d, "destinationBox")->selectAll();
        Type(QStringLiteral("  "));
        PressKey(Qt::Key_Return);
        QCOMPARE(msgs.texts(), QStringList {kMissingDestination});
        QCOMPARE(FocusName(), QStringLiteral("destinationBox"));
        // Leaving it with the mouse tells once and lets the focus go.
        msgs.clear();
        QTest::mouseClick(control<QLineEdit>(d, "fullPacksBox"), Qt::LeftButton);
        QTRY_COMPARE(msgs.texts(), QStringList {kMissingDestination});
        QCOMPARE(FocusName(), QStringLiteral("fullPacksBox"));
        // Clicking OK from it tells twice, and the focus comes back to the box.
        msgs.clear();
        QTest::mouseClick(control<QLineEdit>(d, "destinationBox"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QCOMPARE(msgs.texts(), (QStringList {kMissingDestination, kMissingDestination}));
        QTRY_COMPARE(FocusName(), QStringLiteral("destinationBox"));
        QVERIFY(d->isVisible());
        // Leaving it towards Cancel tells once too, and Cancel still closes the dialog.
        msgs.clear();
        QTest::mouseClick(control<QPushButton>(d, "cancelEntryButton"), Qt::LeftButton);
        QVERIFY(!d->isVisible());
        SettleEvents();
        QCOMPARE(msgs.texts(), QStringList {kMissingDestination});
    });
    QVERIFY(EntryCancelled(f.window()));
    // Escape cancels without the focus leaving the box: nothing to tell.
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        QTest::mouseClick(control<QLineEdit>(d, "destinationBox"), Qt::LeftButton);
        msgs.clear();
        PressKey(Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        SettleEvents();
        QVERIFY(msgs.shown.isEmpty());
    });
    QVERIFY(EntryCancelled(f.window()));
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::handTypedSave()
{
    MainWindowFixture f;
    const QString unknownSupplier = QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?");
    StrictMessages msgs(f.context());
    msgs.expectQuestion(unknownSupplier, true)
        .expectQuestion(unknownSupplier, false); // add the company, not the destination
    MainWindow *w = f.window();
    control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("필터"));
    const QString name = QStringLiteral("A") + QString(40, QChar(0xAC00)); // 81 bytes
    const int suppliers = f.count(QStringLiteral("select count(*) from SplData"));
    OpenEntry(w, true, false, [&](EntryDialog *d) {
        control<QRadioButton>(d, "manufacturerButton")->setChecked(true);
        Type(QStringLiteral("640000002")); // nine characters move on by themselves
        Type(name);
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("새로운제약"));
        PressKey(Qt::Key_Return); // not found: added as "제약"
        QTRY_COMPARE(FocusName(), QStringLiteral("unitBox"));
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("새로운제약"));
        Type(QStringLiteral("정"));
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("12.5"));
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("3"));
        PressKey(Qt::Key_Down);
        Type(QStringLiteral("2"));
        PressKey(Qt::Key_Return);
        QCOMPARE((QStringList {Text(d, "fullAmountBox"), Text(d, "openedAmountBox"), Text(d, "totalAmountBox")}),
                 (QStringList {"38", "25", "63"}));
        PressKey(Qt::Key_Return); // the expiry date stays untouched
        Type(QStringLiteral("20031"));
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("manufacturerButton"));
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("destinationBox"));
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->selectedText(), QStringLiteral("새로운제약"));
        Type(QStringLiteral("  우리약품  "));
        PressKey(Qt::Key_Return); // not found, not added: the typed name stands
        QTRY_COMPARE(FocusName(), QStringLiteral("saveEntryButton"));
        PressKey(Qt::Key_Return);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!EntryCancelled(f.window()));
    QCOMPARE(msgs.shown.size(), 2);
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData")), suppliers + 1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname = '새로운제약' and splcode = '제약' "
                                    "and repcode is null")),
             1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 1);
    const qint64 rowid = TestContext().entries->currentRowid();
    const QSqlRecord r = Row(rowid);
    QCOMPARE(r.value("DrugCode").toString(), QStringLiteral("640000002"));
    QCOMPARE(r.value("EtcName").toString(), QStringLiteral("A") + QString(39, QChar(0xAC00)) + QLatin1Char(' '));
    QCOMPARE(r.value("splcode").toString(), QString());
    QVERIFY(!r.value("splcode").isNull());
    QCOMPARE(r.value("SplName").toString(), QStringLiteral("새로운제약"));
    QCOMPARE(r.value("Unit").toString(), QStringLiteral("정"));
    QCOMPARE(r.value("Cost").toInt(), 12);
    QCOMPARE(r.value("stUnitA").toInt(), 3);
    QCOMPARE(r.value("stUnitP").toInt(), 2);
    QCOMPARE(r.value("stUnitT").toInt(), 5);
    QCOMPARE(r.value("Price_A").toInt(), 38);
    QCOMPARE(r.value("Price_P").toInt(), 25);
    QCOMPARE(r.value("Price").toInt(), 63);
    QCOMPARE(r.value("tmType").toString(), QStringLiteral("제조사"));
    QCOMPARE(r.value("tmName").toString(), QStringLiteral("우리약품"));
    QCOMPARE(r.value("TimeDate").toString(), QString());
    QCOMPARE(r.value("indate").toString(), QStringLiteral("2003-1_-__"));
    QCOMPARE(w->entryRecords(), TestContext().entries.get());
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), QString());
}

void TestEntryDialog::changeInFilteredList()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context()); // nothing to tell
    MainWindow *w = f.window();
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    const qint64 a = AddEntry(QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("가제약"), 100, 1,
                              QStringLiteral("S-A"));
    const qint64 b = AddEntry(QStringLiteral("나약"), QStringLiteral("제조사"), QStringLiteral("나제약"), 1200, 5,
                              QStringLiteral("S-B"), QStringLiteral("2004-05-06"));
    const qint64 c = AddEntry(QStringLiteral("다약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 300, 2,
                              QStringLiteral("S-C"));
    w->showEntryQuery(Recordset::openQuery(
        *TestContext().database, QStringLiteral("Select * From St_Drug Where tmType = ?"), {QStringLiteral("제조사")}));
    w->entryRecords()->setCurrentRow(1);
    QCOMPARE(w->entryRecords()->currentRowid(), b);
    // The option from the previous opening differs, so loading selects another one.
    control<QRadioButton>(w->entryDialog(), "wholesalerButton")->setChecked(true);
    OpenEntry(w, false, true, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "manufacturerButton")->isChecked());
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("나제약")); // not the master's company
        QCOMPARE(Text(d, "drugNameBox"), QStringLiteral("나약"));
        QCOMPARE(Text(d, "priceBox"), QStringLiteral("1200"));
        QCOMPARE(Text(d, "fullAmountBox"), QStringLiteral("6000")); // the stored form, until recomputed
        QCOMPARE(control<DateBox>(d, "expiryDateBox")->maskedText(), QStringLiteral("2004-05-06"));
        QCOMPARE(control<DateBox>(d, "purchaseDateBox")->maskedText(), QStringLiteral("____-__-__"));
        QVERIFY(!control<QLineEdit>(d, "drugCodeBox")->isEnabled());
        QCOMPARE(FocusName(), QStringLiteral("priceBox"));
        Type(QStringLiteral("1000"));
        PressKey(Qt::Key_Return);
        QCOMPARE(Text(d, "fullAmountBox"), QStringLiteral("5,000"));
        // A later click by the user does change the destination.
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QString());
        control<QLineEdit>(d, "destinationBox")->setFocus();
        Type(QStringLiteral("백제"));
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!EntryCancelled(f.window()));
    const QSqlRecord rb = Row(b);
    QCOMPARE(rb.value("Cost").toInt(), 1000);
    QCOMPARE(rb.value("Price").toInt(), 5000);
    QCOMPARE(rb.value("tmType").toString(), QStringLiteral("도매상"));
    QCOMPARE(rb.value("tmName").toString(), QStringLiteral("백제"));
    QCOMPARE(rb.value("splcode").toString(), QStringLiteral("S-B"));
    QCOMPARE(rb.value("TimeDate").toString(), QStringLiteral("2004-05-06"));
    QCOMPARE(Row(a).value("Cost").toInt(), 100);
    QCOMPARE(Row(a).value("tmName").toString(), QStringLiteral("가제약"));
    QCOMPARE(Row(c).value("Cost").toInt(), 300);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 3);
    QCOMPARE(w->entryRecords(), TestContext().entries.get());
    QCOMPARE(TestContext().entries->currentRowid(), b);
}

void TestEntryDialog::cancelKeepsAddedSupplier()
{
    MainWindowFixture f;
    StrictMessages msgs(f.context());
    msgs.expectQuestion(QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"), true);
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        control<QLineEdit>(d, "destinationBox")->setFocus();
        Type(QStringLiteral("새도매상사"));
        PressKey(Qt::Key_Return);
        QTRY_COMPARE(FocusName(), QStringLiteral("saveEntryButton"));
        control<QLineEdit>(d, "destinationBox")->setFocus();
        PressKey(Qt::Key_Escape);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(EntryCancelled(f.window()));
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname = '새도매상사' and splcode = '도매'")),
             1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::twoHandTypedEntriesKeepWholesaler()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        control<QLineEdit>(d, "drugNameBox")->setFocus();
        Type(QStringLiteral("첫째약"));
        control<QLineEdit>(d, "priceBox")->setFocus();
        Type(QStringLiteral("100"));
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("2"));
        control<QLineEdit>(d, "destinationBox")->setFocus();
        Type(QStringLiteral("우리도매"));
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!EntryCancelled(f.window()));
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "wholesalerButton")->isChecked());
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("우리도매"));
        QCOMPARE(Text(d, "drugNameBox"), QString());
    });
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where tmType = '도매상' and tmName = '우리도매' "
                                    "and Price = 200")),
             1);
}

void TestEntryDialog::titleBarCloseIsCancel()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    QPointer<EntryDialog> dialog = f.window()->entryDialog();
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        control<QLineEdit>(d, "destinationBox")->setFocus();
        Type(QStringLiteral("지오영"));
        control<QLineEdit>(d, "priceBox")->setFocus();
        Type(QStringLiteral("100"));
        control<QLineEdit>(d, "fullPacksBox")->setFocus();
        Type(QStringLiteral("1"));
        d->close();
        QVERIFY(!d->isVisible());
    });
    QVERIFY(EntryCancelled(f.window()));
    SettleEvents();
    QVERIFY(dialog);
    QCOMPARE(dialog.data(), f.window()->entryDialog());
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
    // The close box leaves the next opening as a new window starts: "제약회사", whose destination
    // is the company of the drug last picked in the master, not the wholesaler chosen before.
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "manufacturerButton")->isChecked());
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(),
                 TestContext().drugMaster->text(QStringLiteral("SplName")));
        QTest::mouseClick(control<QRadioButton>(d, "wholesalerButton"), Qt::LeftButton);
        control<QLineEdit>(d, "destinationBox")->setText(QStringLiteral("지오영"));
        QTest::mouseClick(control<QPushButton>(d, "cancelEntryButton"), Qt::LeftButton);
    });
    QVERIFY(EntryCancelled(f.window()));
    // "취  소" keeps the choice for the next opening.
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QVERIFY(control<QRadioButton>(d, "wholesalerButton")->isChecked());
        QCOMPARE(control<QLineEdit>(d, "destinationBox")->text(), QStringLiteral("지오영"));
    });
}

void TestEntryDialog::clickedBoxSelectsItsText()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        auto *full = control<QLineEdit>(d, "fullPacksBox");
        auto *price = control<QLineEdit>(d, "priceBox");
        QTRY_COMPARE(FocusName(), QStringLiteral("priceBox"));
        // A click into the box that holds "0": typing replaces it.
        QTest::mouseClick(full, Qt::LeftButton, Qt::NoModifier, QPoint(full->width() - 6, full->height() / 2));
        QTRY_COMPARE(full->selectedText(), QStringLiteral("0"));
        Type(QStringLiteral("100"));
        QCOMPARE(full->text(), QStringLiteral("100"));
        // A second click into the box that has the focus places the cursor.
        QTest::mouseClick(full, Qt::LeftButton, Qt::NoModifier, QPoint(full->width() - 6, full->height() / 2));
        SettleEvents();
        QCOMPARE(full->selectedText(), QString());
        // Clicked back, the price is selected whole too, and the amounts followed the quantity.
        QTest::mouseClick(price, Qt::LeftButton, Qt::NoModifier, QPoint(6, price->height() / 2));
        QTRY_COMPARE(price->selectedText(), QStringLiteral("1200"));
        QCOMPARE(Text(d, "totalAmountBox"), QStringLiteral("120,000"));
        PressKey(Qt::Key_Escape);
    });
    QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join('|')));
    // The same in the main window: the drug search box clicked after a search.
    auto *search = control<QLineEdit>(f.window(), "drugSearchBox");
    search->setText(QStringLiteral("테스트"));
    control<QWidget>(f.window(), "entryList")->setFocus();
    QTest::mouseClick(search, Qt::LeftButton, Qt::NoModifier, QPoint(4, search->height() / 2));
    QTRY_COMPARE(search->selectedText(), QStringLiteral("테스트"));
}

void TestEntryDialog::largestAmountsShowWhole()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 2147483647,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        Type(QStringLiteral("2147483647"));
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("1"));
        PressKey(Qt::Key_Return);
        for (int i : {4, 7, 9}) {
            auto *box = control<QLineEdit>(d, entryBoxNames().at(i));
            QVERIFY2(box->text().endsWith(QStringLiteral("147,483,647")) || box->text() == QStringLiteral("2147483647"),
                     qPrintable(box->text()));
            // The whole figure fits inside the box's frame and margins.
            QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(box->text()) <= box->contentsRect().width() - 4,
                     qPrintable(QStringLiteral("%1: %2").arg(box->objectName(), box->text())));
        }
        // A small figure keeps the box's own size.
        QCOMPARE(control<QLineEdit>(d, "openedAmountBox")->font(), control<QLineEdit>(d, "openedBox")->font());
        PressKey(Qt::Key_Escape);
    });
}

void TestEntryDialog::numbersRefused_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // clang-format off
    QTest::newRow("price beyond 32 bits") << "3000000000" << "1" << "구입단가는" << "priceBox";
    QTest::newRow("letters after the price") << "12abc" << "1" << "구입단가는" << "priceBox";
    QTest::newRow("quantity beyond 32 bits") << "1" << "2147483648" << "완포장수량은" << "fullPacksBox";
    QTest::newRow("amount beyond 32 bits") << "100000" << "100000" << "완포장 금액은" << "fullPacksBox";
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
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        Type(price);
        PressKey(Qt::Key_Return);
        Type(full);
        PressKey(Qt::Key_Return);
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.shown.at(0).text.startsWith(message), qPrintable(msgs.shown.at(0).text));
        QVERIFY(d->isVisible());
        QTRY_COMPARE(FocusName(), focus);
    });
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::writeRefusedStaysOpen()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    QVERIFY(f.sql(QStringLiteral("create trigger refuse before insert on St_Drug begin "
                                 "select raise(abort, '디스크가 가득 찼습니다'); end")));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("2"));
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.shown.at(0).text.contains(QStringLiteral("디스크가 가득 찼습니다")),
                 qPrintable(msgs.shown.at(0).text));
        QVERIFY(d->isVisible());
        QCOMPARE(Text(d, "totalAmountBox"), QStringLiteral("2,400"));
    });
    QVERIFY(EntryCancelled(f.window()));
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::noRowToLoad()
{
    // A change requested while the list is empty: the dialog does not open on a missing row.
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    EntryDialog *d = f.window()->entryDialog();
    const bool saved = d->Open(EntryMode::ChangeEntry, EntryStore::current(*f.window()->entryRecords()));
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
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    // An entry whose stored amounts differ from what its price and quantities give now: they
    // stay until a price or quantity box is left in the opening that changes it.
    const qint64 entry = AddEntry(QStringLiteral("가스터정"), QStringLiteral("도매상"), QStringLiteral("지오영"), 500,
                                  4, QStringLiteral("S-A"));
    QVERIFY(f.sql(
        QStringLiteral("update St_Drug set Price_A = 2500, Price_P = 500, Price = 3000 where rowid = %1").arg(entry)));
    QVERIFY(TestContext().entries->requery());
    const QColor focusColor(251, 253, 200);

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
    for (const Mode &mode : modes) {
        const QString context = QString::fromUtf8(mode.name);
        OpenEntry(w, true, false, [&](EntryDialog *d) {
            if (lastFocus == QStringLiteral("destinationBox empty")) {
                ClickOption(control<QRadioButton>(d, "wholesalerButton")); // "도매상" empties the destination
                control<QLineEdit>(d, "destinationBox")->setFocus(Qt::TabFocusReason);
            } else {
                if (lastFocus == QStringLiteral("destinationBox"))
                    control<QLineEdit>(d, "destinationBox")->setText(QStringLiteral("지오영"));
                QWidget *control = Find<QWidget>(d, lastFocus);
                QVERIFY(control);
                control->setFocus(Qt::TabFocusReason);
            }
            QTRY_COMPARE(FocusName(), lastFocus.section(QLatin1Char(' '), 0, 0));
            Type(entryBoxNames().contains(lastFocus) ? QStringLiteral("3") : QString());
            if (closing == QStringLiteral("Escape"))
                PressKey(Qt::Key_Escape);
            else if (closing == QStringLiteral("close box"))
                d->close();
            else
                QTest::mouseClick(control<QPushButton>(d, "cancelEntryButton"), Qt::LeftButton);
            QVERIFY(!d->isVisible());
        });
        QVERIFY(EntryCancelled(f.window()));
        w->entryRecords()->makeCurrentByRowid(entry);
        msgs.clear();
        OpenEntry(w, mode.manual, mode.edit, [&](EntryDialog *d) {
            SettleEvents(); // whatever the opening left to run later has run
            const QString focus = QString::fromUtf8(mode.focus);
            QVERIFY2(msgs.shown.isEmpty(), qPrintable(context + QStringLiteral(": ") + msgs.texts().join('|')));
            QCOMPARE(FocusName(), focus);
            auto *box = Find<QLineEdit>(d, focus);
            QCOMPARE(box->text(), QString::fromUtf8(mode.focusText));
            QCOMPARE(box->selectedText(), box->text());
            QCOMPARE(box->palette().color(QPalette::Base), focusColor);
            // No other box keeps the colour of a focus it had before.
            for (QLineEdit *other : d->findChildren<QLineEdit *>()) {
                if (other != box)
                    QVERIFY2(other->palette().color(QPalette::Base) != focusColor,
                             qPrintable(context + QStringLiteral(": ") + other->objectName()));
            }
            QCOMPARE(QStringList({Text(d, "fullAmountBox"), Text(d, "openedAmountBox"), Text(d, "totalAmountBox")}),
                     mode.amounts);
            // Typing replaces the whole text; leaving a number box computes the amounts.
            Type(QStringLiteral("7"));
            QCOMPARE(box->text(), QStringLiteral("7"));
            if (mode.edit) {
                QCOMPARE(Text(d, "totalAmountBox"), QStringLiteral("3000"));
                PressKey(Qt::Key_Return);
                QCOMPARE(QStringList({Text(d, "fullAmountBox"), Text(d, "openedAmountBox"), Text(d, "totalAmountBox")}),
                         QStringList({"28", "0", "28"}));
                QCOMPARE(box->palette().color(QPalette::Base), WindowColor());
                QCOMPARE(control<QLineEdit>(d, "fullPacksBox")->selectedText(), QStringLiteral("4"));
            }
            QVERIFY2(msgs.shown.isEmpty(), qPrintable(context + QStringLiteral(": ") + msgs.texts().join('|')));
        });
        QCOMPARE(Row(entry).value("Price").toInt(), 3000);
    }
}

QTEST_MAIN(TestEntryDialog)
#include "tst_entrydialog.moc"
