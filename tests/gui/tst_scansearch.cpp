// A pack scanned into the drug search box: the scanner types the code a character every few
// milliseconds and presses Enter; the drug alone is listed and the entry dialog opens on it with
// the pack's expiry filled in. Unknown and misread codes are told and the box is ready again.
#include "../support/controls.h"
#include "core/druglist/barcode.h"
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"
#include "support/guitest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

const QString GS = QString(QChar(kGroupSeparator));

// Types `code` and Enter into whatever has the focus, as a keyboard-wedge scanner does: the key
// events are queued on a fixed schedule of one character every `msPerChar`, whether or not the
// program keeps up, and go to the focus of the moment they are delivered.
void scan(const QString &code, int msPerChar = 3)
{
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
    };
    QList<Key> keys;
    for (const QChar c : code) {
        if (c == QChar(kGroupSeparator))
            keys << Key {Qt::Key_BracketRight, Qt::ControlModifier, QString(c)};
        else
            keys << Key {c.toUpper().unicode(), Qt::NoModifier, QString(c)};
    }
    keys << Key {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(1);
    auto next = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        while (*next < keys.size() && clock->elapsed() >= qint64(*next) * msPerChar) {
            const Key &k = keys[*next];
            QWidget *target = QApplication::focusWidget();
            if (target) {
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, k.key, k.mods, k.text));
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, k.key, k.mods, k.text));
            }
            ++*next;
        }
        if (*next >= keys.size()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start();
}

struct DialogSeen {
    bool opened = false;
    QString code, name, company, expiry;
};

// Watches for the entry dialog's next opening, notes what it shows once it has loaded, and
// cancels it with Escape. The watch polls, as the dialog opens from a scan that arrives later.
void noteAndCancelEntryDialog(MainWindow *w, DialogSeen *seen)
{
    auto *watch = new QTimer;
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, [=] {
        EntryDialog *d = w->entryDialog();
        if (QApplication::activeModalWidget() != d || !d->isVisible() || d->loadPending())
            return;
        watch->stop();
        watch->deleteLater();
        seen->opened = true;
        seen->code = control<QLineEdit>(d, "drugCodeBox")->text();
        seen->name = control<QLineEdit>(d, "drugNameBox")->text();
        seen->company = control<QLineEdit>(d, "companyBox")->text();
        seen->expiry = control<DateBox>(d, "expiryDateBox")->maskedText();
        d->activateWindow();
        pressKey(Qt::Key_Escape);
    });
    watch->start();
}

MainWindow *openOnDrugSearch(MainWindowFixture &f)
{
    if (!f.sql("delete from B_Drug"))
        return nullptr;
    for (const char *row : {"('641900010', '타이레놀정500밀리그람', '한국얀센', '정', 120, '0001')",
                            "('641900020', '타이레놀8시간이알서방정', '한국얀센', '정', 150, '0001')",
                            "('642100150', '지르텍정', '유씨비', '정', 300, '0002')"})
        if (!f.sql(QStringLiteral("insert into B_Drug (DrugCode, EtcName, SplName, EffctName, IsPrice, splcode) "
                                  "values %1")
                       .arg(QString::fromUtf8(row))))
            return nullptr;
    if (!f.sql("insert into DrugBarcode (barcode, DrugCode) values ('8801234567893', '641900010'), "
               "('8806419001230', '642100150'), ('8801111111119', '')"))
        return nullptr;
    MainWindow *w = f.window();
    control<QTabWidget>(w, "tabs")->setCurrentIndex(1);
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    return w;
}

} // namespace

class TestScanSearch : public QObject
{
    Q_OBJECT
private slots:
    void scannedPackOpensEntry_data();
    void scannedPackOpensEntry();
    void scanCancelScanAgain();
    void refusedCode_data();
    void refusedCode();
    void initialsInTheBox();
};

void TestScanSearch::scannedPackOpensEntry_data()
{
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expiry");
    // clang-format off
    QTest::newRow("EAN-13") << "8801234567893" << "타이레놀정500밀리그람" << "____-__-__";
    QTest::newRow("GTIN-14") << "08806419001230" << "지르텍정" << "____-__-__";
    QTest::newRow("GS1 DataMatrix with separators") << "]d201088012345678931727063010A12B" + GS + "21SN0001" << "타이레놀정500밀리그람" << "2027-06-30";
    QTest::newRow("GS1 day 00") << "010880641900123017280200" "10L7" << "지르텍정" << "2028-02-29";
    QTest::newRow("GS1 in parentheses") << "(01)08801234567893(17)261231(10)X1" << "타이레놀정500밀리그람" << "2026-12-31";
    // clang-format on
}

void TestScanSearch::scannedPackOpensEntry()
{
    QFETCH(QString, scanned);
    QFETCH(QString, name);
    QFETCH(QString, expiry);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    MainWindow *w = openOnDrugSearch(f);
    QVERIFY(w);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    DialogSeen seen;
    noteAndCancelEntryDialog(w, &seen);
    scan(scanned, 3);
    QTRY_VERIFY(seen.opened);
    QCOMPARE(messages.texts(), QStringList {});
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->text(), scanned); // every character arrived
    QCOMPARE(seen.name, name);
    QCOMPARE(seen.expiry, expiry);
    // The drug alone in the grid, its pick cancelled: the focus back on the grid.
    QCOMPARE(rowNames(w->drugRecords()), QStringList {name});
    QCOMPARE(testContext().drugMaster.get(), w->drugRecords());
    QTRY_COMPARE(focusName(), QStringLiteral("drugList"));
}

void TestScanSearch::scanCancelScanAgain()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    MainWindow *w = openOnDrugSearch(f);
    QVERIFY(w);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    DialogSeen first;
    noteAndCancelEntryDialog(w, &first);
    scan("0108801234567893"
         "17270630"
         "10A1",
         2);
    QTRY_VERIFY(first.opened);
    QCOMPARE(first.expiry, QStringLiteral("2027-06-30"));
    QTRY_COMPARE(focusName(), QStringLiteral("drugList"));

    // The next pack, scanned as soon as the box has the focus again: its text replaces the old
    // one, and the dialog keeps nothing of the previous pack's expiry.
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->selectedText(), control<QLineEdit>(w, "drugSearchBox")->text());
    DialogSeen second;
    noteAndCancelEntryDialog(w, &second);
    scan("8806419001230", 5);
    QTRY_VERIFY(second.opened);
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->text(), QStringLiteral("8806419001230"));
    QCOMPARE(second.name, QStringLiteral("지르텍정"));
    QCOMPARE(second.code, QStringLiteral("642100150"));
    QCOMPARE(second.expiry, QStringLiteral("____-__-__"));

    // A plain pick from the grid afterwards: no expiry either.
    DialogSeen pick;
    noteAndCancelEntryDialog(w, &pick);
    QTRY_COMPARE(focusName(), QStringLiteral("drugList"));
    QTest::keyClick(control<QTableView>(w, "drugList"), Qt::Key_Return);
    QTRY_VERIFY(pick.opened);
    QCOMPARE(pick.name, QStringLiteral("지르텍정"));
    QCOMPARE(pick.expiry, QStringLiteral("____-__-__"));
    QCOMPARE(messages.texts(), QStringList {});
}

void TestScanSearch::refusedCode_data()
{
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("unknown EAN-13") << "8809999999997" << "등록되지 않은 바코드입니다: 8809999999997";
    QTest::newRow("unknown GS1") << "0108809999999997" "17270630" << "등록되지 않은 바코드입니다: 8809999999997";
    QTest::newRow("known pack without a drug code") << "8801111111119" << "등록되지 않은 바코드입니다: 8801111111119";
    QTest::newRow("wrong check digit") << "8801234567890" << "바코드의 체크 디지트가 맞지 않습니다(잘못 읽힌 바코드): 8801234567890";
    QTest::newRow("bad expiry") << "(01)08801234567893(17)271340" << "바코드의 유효기간 (17)271340이(가) 올바른 날짜가 아닙니다.";
    // clang-format on
}

void TestScanSearch::refusedCode()
{
    QFETCH(QString, scanned);
    QFETCH(QString, message);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    MainWindow *w = openOnDrugSearch(f);
    QVERIFY(w);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    Recordset *before = testContext().drugMaster.get();
    scan(scanned, 3);
    QTRY_COMPARE(messages.texts(), QStringList {message});
    QCOMPARE(messages.shown.first().icon, MsgIcon::Warning);
    QVERIFY(!w->entryDialog()->isVisible());
    QCOMPARE(testContext().drugMaster.get(), before); // the grid keeps what it showed
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->text(), scanned);
    QCOMPARE(control<QLineEdit>(w, "drugSearchBox")->selectedText(), scanned);

    // A name typed over the selected code searches as always.
    typeText(control<QLineEdit>(w, "drugSearchBox"), QStringLiteral("지르텍"));
    pressKey(Qt::Key_Return);
    QCOMPARE(rowNames(w->drugRecords()), QStringList {"지르텍정"});
    QTRY_COMPARE(focusName(), QStringLiteral("drugList"));
}

void TestScanSearch::initialsInTheBox()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    MainWindow *w = openOnDrugSearch(f);
    QVERIFY(w);
    QTRY_COMPARE(focusName(), QStringLiteral("drugSearchBox"));
    typeText(control<QLineEdit>(w, "drugSearchBox"), QStringLiteral("ㅌㅇㄹㄴ"));
    pressKey(Qt::Key_Return);
    QCOMPARE(rowNames(w->drugRecords()), (QStringList {"타이레놀정500밀리그람", "타이레놀8시간이알서방정"}));
    // Short digits are a name search, not a code.
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    control<QLineEdit>(w, "drugSearchBox")->setText(QStringLiteral("500"));
    pressKey(Qt::Key_Return);
    QCOMPARE(rowNames(w->drugRecords()), QStringList {"타이레놀정500밀리그람"});
    QCOMPARE(messages.texts(), QStringList {});
}

QTEST_MAIN(TestScanSearch)
#include "tst_scansearch.moc"
