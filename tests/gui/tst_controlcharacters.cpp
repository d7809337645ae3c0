// Control characters (U+0000 to U+001F, U+007F) never get into a box, however they come.
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"
#include "gui/print/printdialog.h"
#include "guitest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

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
    QTest::newRow("pharmacy name") << "MainWindow"
                                   << "Text1(1)";
    QTest::newRow("license") << "MainWindow"
                             << "Text1(3)";
    QTest::newRow("drug search") << "MainWindow"
                                 << "Text2(0)";
    QTest::newRow("entry search") << "MainWindow"
                                  << "Text2(1)";
    QTest::newRow("filter destination") << "MainWindow"
                                        << "Text3";
    QTest::newRow("entry dialog drug name") << "EntryDialog"
                                            << "Text2(1)";
    QTest::newRow("entry dialog destination") << "EntryDialog"
                                              << "Text1";
    QTest::newRow("print dialog destination") << "PrintDialog"
                                              << "Text1";
}

void TestControlCharacters::boxesRefuseThem()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    MainWindowFixture f(true);
    QWidget *owner = f.window();
    if (window == "EntryDialog")
        owner = f.window()->entryDialog();
    else if (window == "PrintDialog")
        owner = f.window()->printDialog();
    auto *edit = Find<QLineEdit>(owner, box);
    QVERIFY(edit);
    edit->clear();

    // Pasted.
    QGuiApplication::clipboard()->setText(QStringLiteral("12\t3\r\n4") + QChar(0x7f));
    edit->paste();
    QCOMPARE(edit->text(), QStringLiteral("1234"));
    // From an input method, where the cursor stays after the text it put in (code and number
    // boxes take nothing from an input method).
    if (edit->testAttribute(Qt::WA_InputMethodEnabled)) {
        edit->setCursorPosition(2);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("\x1b") + QChar(0) + QStringLiteral("5"));
        QCoreApplication::sendEvent(edit, &commit);
        QCOMPARE(edit->text(), QStringLiteral("12534"));
        QCOMPARE(edit->cursorPosition(), 3);
    }
    // Typed: a tab key moves on or does nothing, and never lands in the box.
    edit->setText(QStringLiteral("a\tb"));
    QCOMPARE(edit->text(), QStringLiteral("ab"));
}

void TestControlCharacters::pastedPharmacyNameIsStoredClean()
{
    MainWindowFixture f(true);
    MainWindow *w = f.window();
    w->SSTab1->setCurrentIndex(0);
    w->Text1[1]->setFocus();
    w->Text1[1]->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("새\t약국\n"));
    w->Text1[1]->paste();
    QTest::mouseClick(w->Command9, Qt::LeftButton);
    QCOMPARE(f.count("select count(*) from PharmInfo where pName = '새약국'"), 1);
}

QTEST_MAIN(TestControlCharacters)
#include "tst_controlcharacters.moc"
