#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"
#include "gui/uihelpers.h"
#include "guitest.h"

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
    const auto rowid = Module1.DrugDb->insert(QStringLiteral("B_Drug"),
                                              {{"DrugCode", code},
                                               {"EtcName", name},
                                               {"SplName", company},
                                               {"EffctName", QStringLiteral("정")},
                                               {"IsPrice", price},
                                               {"splcode", splcode}});
    QVERIFY(rowid);
    Module1.DrugMasterRs->requery();
    QVERIFY(Module1.DrugMasterRs->makeCurrentByRowid(*rowid));
}

qint64 AddEntry(const QString &name, const QString &tmType, const QString &tmName, int cost, int full,
                const QString &splcode, const QString &expiry = QStringLiteral(""))
{
    const auto rowid = Module1.DrugDb->insert(QStringLiteral("St_Drug"),
                                              {{"EtcName", name},
                                               {"DrugCode", "111"},
                                               {"SplName", "가나제약"},
                                               {"splcode", splcode},
                                               {"Unit", "정"},
                                               {"Cost", cost},
                                               {"stUnitA", full},
                                               {"stUnitP", 0},
                                               {"stUnitT", full},
                                               {"TimeDate", expiry},
                                               {"tmType", tmType},
                                               {"tmName", tmName},
                                               {"Price", cost * full},
                                               {"Price_A", cost * full},
                                               {"Price_P", 0},
                                               {"indate", QString("")}});
    if (!rowid)
        qWarning() << "entry not added:" << Module1.DrugDb->lastError();
    Module1.StockRs->requery();
    return rowid.value_or(-1);
}

QSqlRecord Row(qint64 rowid)
{
    auto r = Module1.DrugDb->singleRow(QStringLiteral("select * from St_Drug where rowid = ?"), {rowid});
    return r.value_or(QSqlRecord());
}

QString Text(EntryDialog *d, int i)
{
    return d->Text2[static_cast<size_t>(i)]->text();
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
    RecordingMessages msgs;
    MainWindow *w = f.window();
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정10mg"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(w, false, false, [&](EntryDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("약품선택사항 입력"));
        QCOMPARE(d->size(), QSize(Tw(7095), Tw(4575)));
        QCOMPARE(d->Text2[7]->geometry().topLeft(), QPoint(Tw(4380), Tw(2040)));
        QCOMPARE(d->Command1->geometry(), TwRect(6000, 240, 975, 495));
        QCOMPARE(d->Command1->text(), QStringLiteral("확  인"));
        QCOMPARE(d->Command2->text(), QStringLiteral("취  소"));
        QCOMPARE(Find<QLabel>(d, "Label1(9)")->text(), QStringLiteral("(단위 기준)"));
        QCOMPARE(Find<QLabel>(d, "Label1(9)")->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        QVERIFY(d->Text2[1]->font().bold());
        QVERIFY(d->MaskEdBox1->font().bold());
        QCOMPARE(d->Text2[9]->palette().color(QPalette::Base), QColor(217, 223, 247));
        QVERIFY(!d->Text2[7]->isEnabled() && !d->Text2[8]->isEnabled() && !d->Text2[9]->isEnabled());
        // The master mode: the drug from the master, its boxes closed, the focus on the price.
        QVERIFY(!d->Label3->isVisible());
        QCOMPARE(Text(d, 0), QStringLiteral("640000001"));
        QCOMPARE(Text(d, 1), QStringLiteral("테스트정10mg"));
        QCOMPARE(Text(d, 3), QStringLiteral("정"));
        QCOMPARE(Text(d, 4), QStringLiteral("1200"));
        for (int i = 0; i <= 3; ++i)
            QVERIFY(!d->Text2[static_cast<size_t>(i)]->isEnabled());
        for (int i = 5; i <= 9; ++i)
            QCOMPARE(Text(d, i), QStringLiteral("0"));
        QCOMPARE(d->MaskEdBox1->maskedText(), QStringLiteral("____-__-__"));
        QCOMPARE(d->Text1->text(), QStringLiteral("한국테스트제약"));
        QCOMPARE(FocusName(), QStringLiteral("Text2(4)"));
        QCOMPARE(d->Text2[4]->selectedText(), QStringLiteral("1200"));
        QCOMPARE(d->Text2[4]->palette().color(QPalette::Base), QColor(251, 253, 200));
        PressKey(Qt::Key_Return);
        QCOMPARE(d->Text2[4]->palette().color(QPalette::Base), WindowColor());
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
        QCOMPARE(Text(d, 5), QStringLiteral("7"));
        QCOMPARE(FocusName(), QStringLiteral("Text2(5)"));
    });
    QVERIFY(Module1.DialogCancelled);
    QPointer<EntryDialog> first = w->entryDialog();
    // The hand-typed mode: empty drug boxes, the hint shown, the focus in the code box.
    OpenEntry(w, true, false, [&](EntryDialog *d) {
        QCOMPARE(d, first.data());
        QVERIFY(d->Label3->isVisible());
        for (int i = 0; i <= 3; ++i) {
            QVERIFY(d->Text2[static_cast<size_t>(i)]->isEnabled());
            QCOMPARE(Text(d, i), QString());
        }
        QCOMPARE(Text(d, 4), QStringLiteral("0"));
        QCOMPARE(Text(d, 5), QStringLiteral("0"));
        QCOMPARE(FocusName(), QStringLiteral("Text2(0)"));
    });
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryDialog::amounts_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("amounts");
    QTest::newRow("whole") << "1200"
                           << "3"
                           << "2" << QStringList {"3,600", "2,400", "6,000"};
    QTest::newRow("halves rounded once") << "0.5"
                                         << "1"
                                         << "1" << QStringList {"1", "1", "1"};
    QTest::newRow("fraction") << "12.5"
                              << "3"
                              << "1" << QStringList {"38", "13", "50"};
    QTest::newRow("zero price") << "0"
                                << "3"
                                << "2" << QStringList {"0", "0", "0"};
    QTest::newRow("all digit groups") << "1200000000"
                                      << "3"
                                      << "1" << QStringList {"3,600,000,000", "1,200,000,000", "4,800,000,000"};
    QTest::newRow("grouped price") << "1,200"
                                   << "3"
                                   << "2" << QStringList {"3,600", "2,400", "6,000"};
    QTest::newRow("exponent") << "1.2e3"
                              << "1"
                              << "0" << QStringList {"1,200", "0", "1,200"};
    QTest::newRow("not a number") << "abc"
                                  << "3"
                                  << "2" << QStringList {"0", "0", "0"};
    QTest::newRow("beyond double") << "1e308"
                                   << "10"
                                   << "0" << QStringList {"0", "0", "0"};
    QTest::newRow("empty quantity") << "100"
                                    << ""
                                    << "2" << QStringList {"0", "200", "200"};
}

void TestEntryDialog::amounts()
{
    QFETCH(QString, price);
    QFETCH(QString, full);
    QFETCH(QString, opened);
    QFETCH(QStringList, amounts);
    MainWindowFixture f;
    RecordingMessages msgs;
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
        QCOMPARE(FocusName(), QStringLiteral("MaskEdBox1"));
        QCOMPARE((QStringList {Text(d, 7), Text(d, 8), Text(d, 9)}), amounts);
        QCOMPARE(Text(d, 5), full.isEmpty() ? QStringLiteral("0") : full); // zero fill
        PressKey(Qt::Key_Escape);
        QVERIFY(!d->isVisible());
    });
}

void TestEntryDialog::upRule_data()
{
    QTest::addColumn<int>("mode"); // 0 hand-typed, 1 master, 2 change
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("hand: code") << 0 << "Text2(0)"
                                << "Option1(0)";
    QTest::newRow("hand: name") << 0 << "Text2(1)"
                                << "Text2(0)";
    QTest::newRow("hand: price") << 0 << "Text2(4)"
                                 << "Text2(3)";
    QTest::newRow("master: price") << 1 << "Text2(4)"
                                   << "Option1(0)";
    QTest::newRow("master: full packs") << 1 << "Text2(5)"
                                        << "Text2(4)";
    QTest::newRow("change: price") << 2 << "Text2(4)"
                                   << "Option1(0)";
    QTest::newRow("expiry") << 1 << "MaskEdBox1"
                            << "Text2(6)";
    QTest::newRow("purchase") << 1 << "MaskEdBox2"
                              << "MaskEdBox1";
    QTest::newRow("option") << 1 << "Option1(2)"
                            << "MaskEdBox1";
    QTest::newRow("destination") << 1 << "Text1"
                                 << "Option1(0)";
}

void TestEntryDialog::upRule()
{
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(QString, to);
    MainWindowFixture f;
    RecordingMessages msgs;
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
    RecordingMessages msgs;
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        d->Option1[static_cast<size_t>(option)]->setChecked(true);
        d->MaskEdBox2->setFocus();
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("Option1(%1)").arg(option));
        // Arrows do not move between the options; Enter goes on to the destination.
        PressKey(Qt::Key_Right);
        QCOMPARE(FocusName(), QStringLiteral("Option1(%1)").arg(option));
        QVERIFY(d->Option1[static_cast<size_t>(option)]->isChecked());
        PressKey(Qt::Key_Down);
        QCOMPARE(FocusName(), QStringLiteral("Text1"));
    });
}

void TestEntryDialog::keysThatDoNothing()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        QLineEdit *price = d->Text2[4];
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
        QCOMPARE(FocusName(), QStringLiteral("Text2(4)"));

        // The date boxes: digits fill the places, prompts stay where nothing was typed.
        d->MaskEdBox1->setFocus();
        Type(QStringLiteral("2002071"));
        QCOMPARE(d->MaskEdBox1->maskedText(), QStringLiteral("2002-07-1_"));
        PressKey(Qt::Key_Backspace);
        Type(QStringLiteral("29"));
        QCOMPARE(d->MaskEdBox1->maskedText(), QStringLiteral("2002-07-29"));
        PressKey(Qt::Key_Home);
        PressKey(Qt::Key_Delete);
        QCOMPARE(d->MaskEdBox1->maskedText(), QStringLiteral("2002-07-29"));
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("MaskEdBox2"));
        QCOMPARE(d->MaskEdBox1->maskedText(), QStringLiteral("2002-07-29"));
    });
}

void TestEntryDialog::automaticAdvance()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        Type(QStringLiteral("64000000"));
        QCOMPARE(FocusName(), QStringLiteral("Text2(0)"));
        Type(QStringLiteral("2"));
        QCOMPARE(FocusName(), QStringLiteral("Text2(1)"));
        QCOMPARE(Text(d, 0), QStringLiteral("640000002"));
        // A full company box moves on to the unit without a supplier search.
        d->Text2[2]->setFocus();
        Type(QString(30, QLatin1Char('x')));
        QCOMPARE(FocusName(), QStringLiteral("Text2(3)"));
        QVERIFY(msgs.shown.isEmpty());
    });
}

void TestEntryDialog::optionClicks()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        QTest::mouseClick(d->Option1[1], Qt::LeftButton);
        QCOMPARE(d->Text1->text(), QString());
        QTest::mouseClick(d->Option1[2], Qt::LeftButton);
        QCOMPARE(d->Text1->text(), QStringLiteral("약사회"));
        QTest::mouseClick(d->Option1[0], Qt::LeftButton);
        QCOMPARE(d->Text1->text(), QStringLiteral("한국테스트제약"));
        QTest::mouseClick(d->Option1[2], Qt::LeftButton);
        d->Text1->setFocus();
        Type(QStringLiteral("다른곳"));
    });
    // "약사회" stays selected and fills the destination again at the next opening.
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        QVERIFY(d->Option1[2]->isChecked());
        QCOMPARE(d->Text1->text(), QStringLiteral("약사회"));
        // Enter in the destination with "약사회": no search, straight to OK.
        d->Text1->setFocus();
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("Command1"));
    });
    QVERIFY(msgs.shown.isEmpty());
}

void TestEntryDialog::companySearchPicks()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        d->Text2[2]->setFocus();
        Type(QStringLiteral("유한양"));
        QString caption;
        WhenModal([&](QWidget *lookup) {
            caption = lookup->windowTitle();
            PressKey(Qt::Key_Return);
        });
        PressKey(Qt::Key_Return);
        QCOMPARE(caption, QStringLiteral("제약/도매 명칭 검색"));
        QCOMPARE(Text(d, 2), QStringLiteral("유한양행"));
        QCOMPARE(d->Text1->text(), QStringLiteral("유한양행"));
        QTRY_COMPARE(FocusName(), QStringLiteral("Text2(3)"));
        // A name found nowhere, declined: nothing changes and the focus stays.
        d->Text2[2]->setFocus();
        Type(QStringLiteral("없는제약'*?"));
        PressKey(Qt::Key_Return);
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown.at(0).text, QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"));
        QCOMPARE(msgs.shown.at(0).title, QStringLiteral("명칭 추가"));
        QVERIFY(msgs.shown.at(0).yesIsDefault);
        QTRY_COMPARE(FocusName(), QStringLiteral("Text2(2)"));
        QCOMPARE(d->Text1->text(), QStringLiteral("유한양행"));
    });
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname like '없는%'")), 0);
}

void TestEntryDialog::totalZero_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("focus");
    QTest::newRow("price given") << "1200"
                                 << "Text2(5)";
    QTest::newRow("price zero") << "0"
                                << "Text2(4)";
}

void TestEntryDialog::totalZero()
{
    QFETCH(QString, price);
    QFETCH(QString, focus);
    MainWindowFixture f;
    RecordingMessages msgs;
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        Type(price);
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QCOMPARE(msgs.texts(), QStringList {QStringLiteral("재고금액이 0입니다!")});
        QVERIFY(d->isVisible());
        QTRY_COMPARE(FocusName(), focus);
    });
    QVERIFY(Module1.DialogCancelled);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::destinationChecks()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("3"));
        PressKey(Qt::Key_Return);
        // A destination of two spaces is empty.
        QTest::mouseClick(d->Option1[2], Qt::LeftButton);
        QTest::mouseClick(d->Text1, Qt::LeftButton);
        QCOMPARE(FocusName(), QStringLiteral("Text1"));
        d->Text1->selectAll();
        Type(QStringLiteral("  "));
        PressKey(Qt::Key_Return);
        QCOMPARE(msgs.texts(), QStringList {kMissingDestination});
        QCOMPARE(FocusName(), QStringLiteral("Text1"));
        // Leaving it with the mouse tells once and lets the focus go.
        msgs.clear();
        QTest::mouseClick(d->Text2[5], Qt::LeftButton);
        QTRY_COMPARE(msgs.texts(), QStringList {kMissingDestination});
        QCOMPARE(FocusName(), QStringLiteral("Text2(5)"));
        // Clicking OK from it tells twice, and the focus comes back to the box.
        msgs.clear();
        QTest::mouseClick(d->Text1, Qt::LeftButton);
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QCOMPARE(msgs.texts(), (QStringList {kMissingDestination, kMissingDestination}));
        QTRY_COMPARE(FocusName(), QStringLiteral("Text1"));
        QVERIFY(d->isVisible());
        // Leaving it towards Cancel tells once too, and Cancel still closes the dialog.
        msgs.clear();
        QTest::mouseClick(d->Command2, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        QTest::qWait(20);
        QCOMPARE(msgs.texts(), QStringList {kMissingDestination});
    });
    QVERIFY(Module1.DialogCancelled);
    // Escape cancels without the focus leaving the box: nothing to tell.
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        QTest::mouseClick(d->Option1[1], Qt::LeftButton);
        QTest::mouseClick(d->Text1, Qt::LeftButton);
        msgs.clear();
        PressKey(Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        QTest::qWait(20);
        QVERIFY(msgs.shown.isEmpty());
    });
    QVERIFY(Module1.DialogCancelled);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::handTypedSave()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    msgs.answers = {true, false}; // add the company; do not add the destination
    MainWindow *w = f.window();
    w->Text3->setText(QStringLiteral("필터"));
    const QString name = QStringLiteral("A") + QString(40, QChar(0xAC00)); // 81 bytes
    const int suppliers = f.count(QStringLiteral("select count(*) from SplData"));
    OpenEntry(w, true, false, [&](EntryDialog *d) {
        d->Option1[0]->setChecked(true);
        Type(QStringLiteral("640000002")); // nine characters move on by themselves
        Type(name);
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("새로운제약"));
        PressKey(Qt::Key_Return); // not found: added as "제약"
        QTRY_COMPARE(FocusName(), QStringLiteral("Text2(3)"));
        QCOMPARE(d->Text1->text(), QStringLiteral("새로운제약"));
        Type(QStringLiteral("정"));
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("12.5"));
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("3"));
        PressKey(Qt::Key_Down);
        Type(QStringLiteral("2"));
        PressKey(Qt::Key_Return);
        QCOMPARE((QStringList {Text(d, 7), Text(d, 8), Text(d, 9)}), (QStringList {"38", "25", "63"}));
        PressKey(Qt::Key_Return); // the expiry date stays untouched
        Type(QStringLiteral("20031"));
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("Option1(0)"));
        PressKey(Qt::Key_Return);
        QCOMPARE(FocusName(), QStringLiteral("Text1"));
        QCOMPARE(d->Text1->selectedText(), QStringLiteral("새로운제약"));
        Type(QStringLiteral("  우리약품  "));
        PressKey(Qt::Key_Return); // not found, not added: the typed name stands
        QTRY_COMPARE(FocusName(), QStringLiteral("Command1"));
        PressKey(Qt::Key_Return);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!Module1.DialogCancelled);
    QCOMPARE(msgs.shown.size(), 2);
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData")), suppliers + 1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname = '새로운제약' and splcode = '제약' "
                                    "and repcode is null")),
             1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 1);
    const qint64 rowid = Module1.StockRs->currentRowid();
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
    QCOMPARE(w->Data2, Module1.StockRs.get());
    QCOMPARE(w->Text3->text(), QString());
}

void TestEntryDialog::changeInFilteredList()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    MainWindow *w = f.window();
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    const qint64 a = AddEntry(QStringLiteral("가약"), QStringLiteral("제조사"), QStringLiteral("가제약"), 100, 1,
                              QStringLiteral("S-A"));
    const qint64 b = AddEntry(QStringLiteral("나약"), QStringLiteral("제조사"), QStringLiteral("나제약"), 1200, 5,
                              QStringLiteral("S-B"), QStringLiteral("2004-05-06"));
    const qint64 c = AddEntry(QStringLiteral("다약"), QStringLiteral("도매상"), QStringLiteral("지오영"), 300, 2,
                              QStringLiteral("S-C"));
    w->SetData2Query(Recordset::openQuery(*Module1.DrugDb, QStringLiteral("Select * From St_Drug Where tmType = ?"),
                                          {QStringLiteral("제조사")}));
    w->Data2->setCurrentRow(1);
    QCOMPARE(w->Data2->currentRowid(), b);
    // The option from the previous opening differs, so loading selects another one.
    w->entryDialog()->Option1[1]->setChecked(true);
    OpenEntry(w, false, true, [&](EntryDialog *d) {
        QVERIFY(d->Option1[0]->isChecked());
        QCOMPARE(d->Text1->text(), QStringLiteral("나제약")); // not the master's company
        QCOMPARE(Text(d, 1), QStringLiteral("나약"));
        QCOMPARE(Text(d, 4), QStringLiteral("1200"));
        QCOMPARE(Text(d, 7), QStringLiteral("6000")); // the stored form, until recomputed
        QCOMPARE(d->MaskEdBox1->maskedText(), QStringLiteral("2004-05-06"));
        QCOMPARE(d->MaskEdBox2->maskedText(), QStringLiteral("____-__-__"));
        QVERIFY(!d->Text2[0]->isEnabled());
        QCOMPARE(FocusName(), QStringLiteral("Text2(4)"));
        Type(QStringLiteral("1000"));
        PressKey(Qt::Key_Return);
        QCOMPARE(Text(d, 7), QStringLiteral("5,000"));
        // A later click by the user does change the destination.
        QTest::mouseClick(d->Option1[1], Qt::LeftButton);
        QCOMPARE(d->Text1->text(), QString());
        d->Text1->setFocus();
        Type(QStringLiteral("백제"));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!Module1.DialogCancelled);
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
    QCOMPARE(w->Data2, Module1.StockRs.get());
    QCOMPARE(Module1.StockRs->currentRowid(), b);
}

void TestEntryDialog::cancelKeepsAddedSupplier()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    msgs.answers = {true};
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QTest::mouseClick(d->Option1[1], Qt::LeftButton);
        d->Text1->setFocus();
        Type(QStringLiteral("새도매상사"));
        PressKey(Qt::Key_Return);
        QTRY_COMPARE(FocusName(), QStringLiteral("Command1"));
        d->Text1->setFocus();
        PressKey(Qt::Key_Escape);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(Module1.DialogCancelled);
    QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname = '새도매상사' and splcode = '도매'")),
             1);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::twoHandTypedEntriesKeepWholesaler()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QTest::mouseClick(d->Option1[1], Qt::LeftButton);
        d->Text2[1]->setFocus();
        Type(QStringLiteral("첫째약"));
        d->Text2[4]->setFocus();
        Type(QStringLiteral("100"));
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("2"));
        d->Text1->setFocus();
        Type(QStringLiteral("우리도매"));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!Module1.DialogCancelled);
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QVERIFY(d->Option1[1]->isChecked());
        QCOMPARE(d->Text1->text(), QStringLiteral("우리도매"));
        QCOMPARE(Text(d, 1), QString());
    });
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where tmType = '도매상' and tmName = '우리도매' "
                                    "and Price = 200")),
             1);
}

void TestEntryDialog::titleBarCloseIsCancel()
{
    MainWindowFixture f;
    RecordingMessages msgs;
    QPointer<EntryDialog> dialog = f.window()->entryDialog();
    Module1.DialogCancelled = false;
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QTest::mouseClick(d->Option1[1], Qt::LeftButton);
        d->Text1->setFocus();
        Type(QStringLiteral("지오영"));
        d->Text2[4]->setFocus();
        Type(QStringLiteral("100"));
        d->Text2[5]->setFocus();
        Type(QStringLiteral("1"));
        d->close();
        QVERIFY(!d->isVisible());
    });
    QVERIFY(Module1.DialogCancelled);
    QTest::qWait(20);
    QVERIFY(dialog);
    QCOMPARE(dialog.data(), f.window()->entryDialog());
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
    OpenEntry(f.window(), true, false, [&](EntryDialog *d) {
        QVERIFY(d->Option1[1]->isChecked());
        QCOMPARE(d->Text1->text(), QStringLiteral("지오영"));
    });
}

void TestEntryDialog::numbersRefused_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("price beyond 32 bits") << "3000000000"
                                          << "1"
                                          << "구입단가는"
                                          << "Text2(4)";
    QTest::newRow("letters after the price") << "12abc"
                                             << "1"
                                             << "구입단가는"
                                             << "Text2(4)";
    QTest::newRow("quantity beyond 32 bits") << "1"
                                             << "2147483648"
                                             << "완포장수량은"
                                             << "Text2(5)";
    QTest::newRow("amount beyond 32 bits") << "100000"
                                           << "100000"
                                           << "완포장 금액은"
                                           << "Text2(5)";
    QTest::newRow("product beyond double") << "1e308"
                                           << "10"
                                           << "재고금액이 0입니다!"
                                           << "Text2(4)";
}

void TestEntryDialog::numbersRefused()
{
    QFETCH(QString, price);
    QFETCH(QString, full);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    MainWindowFixture f;
    RecordingMessages msgs;
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        Type(price);
        PressKey(Qt::Key_Return);
        Type(full);
        PressKey(Qt::Key_Return);
        QTest::mouseClick(d->Command1, Qt::LeftButton);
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
    RecordingMessages msgs;
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    QVERIFY(f.sql(QStringLiteral("create trigger refuse before insert on St_Drug begin "
                                 "select raise(abort, '디스크가 가득 찼습니다'); end")));
    OpenEntry(f.window(), false, false, [&](EntryDialog *d) {
        PressKey(Qt::Key_Return);
        Type(QStringLiteral("2"));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY2(msgs.shown.at(0).text.contains(QStringLiteral("디스크가 가득 찼습니다")),
                 qPrintable(msgs.shown.at(0).text));
        QVERIFY(d->isVisible());
        QCOMPARE(Text(d, 9), QStringLiteral("2,400"));
    });
    QVERIFY(Module1.DialogCancelled);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug")), 0);
}

void TestEntryDialog::noRowToLoad()
{
    // A change requested while the list is empty: the dialog does not open on a missing row.
    MainWindowFixture f;
    RecordingMessages msgs;
    Module1.EntryEdit = true;
    Module1.DialogCancelled = false;
    EntryDialog *d = f.window()->entryDialog();
    d->FirstState = true;
    d->exec();
    Module1.EntryEdit = false;
    QVERIFY(Module1.DialogCancelled);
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
    const QStringList controls = {"Text2(0)",   "Text2(4)", "Text2(5)",    "Text2(6)", "MaskEdBox1", "MaskEdBox2",
                                  "Option1(1)", "Text1",    "Text1 empty", "Command1", "Command2"};
    for (const QString &control : controls) {
        for (const char *closing : {"Escape", "취  소", "close box"})
            QTest::newRow(qPrintable(control + QStringLiteral(", ") + QString::fromUtf8(closing)))
                << control << QString::fromUtf8(closing);
    }
}

void TestEntryDialog::reopeningStartsClean()
{
    QFETCH(QString, lastFocus);
    QFETCH(QString, closing);
    MainWindowFixture f;
    RecordingMessages msgs;
    MainWindow *w = f.window();
    PickMaster(QStringLiteral("640000001"), QStringLiteral("테스트정"), QStringLiteral("한국테스트제약"), 1200,
               QStringLiteral("0999"));
    // An entry whose stored amounts differ from what its price and quantities give now: they
    // stay until a price or quantity box is left in the opening that changes it.
    const qint64 entry = AddEntry(QStringLiteral("가스터정"), QStringLiteral("도매상"), QStringLiteral("지오영"), 500,
                                  4, QStringLiteral("S-A"));
    QVERIFY(f.sql(
        QStringLiteral("update St_Drug set Price_A = 2500, Price_P = 500, Price = 3000 where rowid = %1").arg(entry)));
    Module1.StockRs->requery();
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
        {"hand-typed", true, false, "Text2(0)", "", {"0", "0", "0"}},
        {"master", false, false, "Text2(4)", "1200", {"0", "0", "0"}},
        {"change", false, true, "Text2(4)", "500", {"2500", "500", "3000"}},
    };
    for (const Mode &mode : modes) {
        const QString context = QString::fromUtf8(mode.name);
        OpenEntry(w, true, false, [&](EntryDialog *d) {
            if (lastFocus == QStringLiteral("Text1 empty")) {
                ClickOption(d->Option1[1]); // "도매상" empties the destination
                d->Text1->setFocus(Qt::TabFocusReason);
            } else {
                if (lastFocus == QStringLiteral("Text1"))
                    d->Text1->setText(QStringLiteral("지오영"));
                QWidget *control = Find<QWidget>(d, lastFocus);
                QVERIFY(control);
                control->setFocus(Qt::TabFocusReason);
            }
            QTRY_COMPARE(FocusName(), lastFocus.section(QLatin1Char(' '), 0, 0));
            Type(lastFocus.startsWith(QStringLiteral("Text2")) ? QStringLiteral("3") : QString());
            if (closing == QStringLiteral("Escape"))
                PressKey(Qt::Key_Escape);
            else if (closing == QStringLiteral("close box"))
                d->close();
            else
                QTest::mouseClick(d->Command2, Qt::LeftButton);
            QVERIFY(!d->isVisible());
        });
        QVERIFY(Module1.DialogCancelled);
        w->Data2->makeCurrentByRowid(entry);
        msgs.clear();
        OpenEntry(w, mode.manual, mode.edit, [&](EntryDialog *d) {
            QTest::qWait(30); // whatever the opening left to run later has run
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
            QCOMPARE(QStringList({Text(d, 7), Text(d, 8), Text(d, 9)}), mode.amounts);
            // Typing replaces the whole text; leaving a number box computes the amounts.
            Type(QStringLiteral("7"));
            QCOMPARE(box->text(), QStringLiteral("7"));
            if (mode.edit) {
                QCOMPARE(Text(d, 9), QStringLiteral("3000"));
                PressKey(Qt::Key_Return);
                QCOMPARE(QStringList({Text(d, 7), Text(d, 8), Text(d, 9)}), QStringList({"28", "0", "28"}));
                QCOMPARE(box->palette().color(QPalette::Base), WindowColor());
                QCOMPARE(d->Text2[5]->selectedText(), QStringLiteral("4"));
            }
            QVERIFY2(msgs.shown.isEmpty(), qPrintable(context + QStringLiteral(": ") + msgs.texts().join('|')));
        });
        QCOMPARE(Row(entry).value("Price").toInt(), 3000);
    }
}

QTEST_MAIN(TestEntryDialog)
#include "tst_entrydialog.moc"
