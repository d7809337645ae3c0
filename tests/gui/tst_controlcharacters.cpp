// Control characters (U+0000 to U+001F, U+007F) never get into a box, however they come.
#include "../support/controls.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"
#include "gui/print/printdialog.h"
#include "support/guitest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// Sends control characters into text boxes by the clipboard, by an input method and by setText,
// and checks that the rest of the text survives in order. A second test follows a pasted name
// through the save button into the database, so the stored value is covered as well as the shown
// one.
class TestControlCharacters : public QObject
{
    Q_OBJECT
private slots:
    void boxesRefuseThem_data();
    void boxesRefuseThem();
    void pastedPharmacyNameIsStoredClean();
};

void TestControlCharacters::boxesRefuseThem_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    // clang-format off
    QTest::newRow("pharmacy name") << "MainWindow" << "pharmacyNameBox";
    QTest::newRow("license") << "MainWindow" << "licenseBox";
    QTest::newRow("drug search") << "MainWindow" << "drugSearchBox";
    QTest::newRow("entry search") << "MainWindow" << "entrySearchBox";
    QTest::newRow("filter destination") << "MainWindow" << "destinationFilterBox";
    QTest::newRow("entry dialog drug name") << "EntryDialog" << "drugNameBox";
    QTest::newRow("entry dialog destination") << "EntryDialog" << "destinationBox";
    QTest::newRow("print dialog destination") << "PrintDialog" << "reportDestinationBox";
    // clang-format on
}

void TestControlCharacters::boxesRefuseThem()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    MainWindowFixture f(true);
    // Boxes of the main window are looked up in it directly; for the two dialogs the search starts
    // at the dialog, which the window hands out.
    QWidget *owner = f.window();
    if (window == "EntryDialog")
        owner = f.window()->entryDialog();
    else if (window == "PrintDialog")
        owner = f.window()->printDialog();
    auto *edit = find<QLineEdit>(owner, box);
    QVERIFY(edit);
    // The fixture may have filled the box, and the comparisons below expect the pasted text alone.
    edit->clear();

    // Pasted.
    QGuiApplication::clipboard()->setText(QStringLiteral("12\t3\r\n4") + QChar(0x7f));
    // Tab, carriage return, line feed and U+007F drop out and the digits close up: "12", "3" and
    // "4" become "1234".
    edit->paste();
    QCOMPARE(edit->text(), QStringLiteral("1234"));
    // From an input method, where the cursor stays after the text it put in (code and number
    // boxes take nothing from an input method).
    if (edit->testAttribute(Qt::WA_InputMethodEnabled)) {
        // Puts the cursor between 2 and 3. Of the committed ESC, NUL and "5" one character
        // remains, giving "12534" with the cursor at 2 + 1 = 3. A cursor moved by the unfiltered
        // length, or thrown to the end, would stand at 5.
        edit->setCursorPosition(2);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("\x1b") + QChar(0) + QStringLiteral("5"));
        QCoreApplication::sendEvent(edit, &commit);
        QCOMPARE(edit->text(), QStringLiteral("12534"));
        QCOMPARE(edit->cursorPosition(), 3);
    }
    // Typed: a tab key moves on or does nothing, and never lands in the box.
    edit->setText(QStringLiteral("a\tb"));
    // Text set by code must lose its tab too, with the letters on both sides kept.
    QCOMPARE(edit->text(), QStringLiteral("ab"));
}

void TestControlCharacters::pastedPharmacyNameIsStoredClean()
{
    MainWindowFixture f(true);
    MainWindow *w = f.window();
    control<QTabWidget>(w, "tabs")->setCurrentIndex(0);
    control<QLineEdit>(w, "pharmacyNameBox")->setFocus();
    // With everything selected, the paste replaces the name already there; otherwise the new text
    // would be joined to it and the query below would find no row.
    control<QLineEdit>(w, "pharmacyNameBox")->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("새\t약국\n"));
    control<QLineEdit>(w, "pharmacyNameBox")->paste();
    QTest::mouseClick(control<QPushButton>(w, "savePharmacyButton"), Qt::LeftButton);
    // The query compares the whole name, so a tab or newline that reached the table would make the
    // count 0.
    QCOMPARE(f.count("select count(*) from PharmInfo where pName = '새약국'"), 1);
}

QTEST_MAIN(TestControlCharacters)
#include "tst_controlcharacters.moc"
