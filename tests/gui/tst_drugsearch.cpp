// Tab 1: the drug search and the master pick, the search among entries, new entry, modify,
// delete and delete all. The entry dialog is driven only by closing it: as after Cancel
// (Escape) or as after a save (the flag cleared and the dialog hidden).
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/entry/entrydialog.h"
#include "gui/main/mainwindow.h"
#include "guitest.h"

#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>

namespace {

struct Entry {
    QString name;
    QString type;
    QString destination;
    qint64 cost = 10;
    qint64 full = 1;
};

// A text for a text column: never null, as the program writes them.
QString T(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

[[nodiscard]] bool AddEntries(const QList<Entry> &entries)
{
    for (const Entry &e : entries) {
        const auto id = Module1.DrugDb->insert(QStringLiteral("St_Drug"),
                                               {{"EtcName", T(e.name)},
                                                {"DrugCode", "123"},
                                                {"SplName", "회사"},
                                                {"splcode", ""},
                                                {"Unit", "정"},
                                                {"Cost", e.cost},
                                                {"stUnitA", e.full},
                                                {"stUnitP", 0},
                                                {"stUnitT", e.full},
                                                {"TimeDate", ""},
                                                {"tmType", e.type},
                                                {"tmName", T(e.destination)},
                                                {"Price", e.cost * e.full},
                                                {"Price_A", e.cost * e.full},
                                                {"Price_P", 0},
                                                {"indate", ""}});
        if (!id) {
            qWarning() << Module1.DrugDb->lastError();
            return false;
        }
    }
    return true;
}

const QList<Entry> kEntries = {
    {"가스터정", "도매상", "지오영", 100, 1},       {"나제론정", "제조사", "한미약품", 200, 2},
    {"다이아벡스정", "도매상", "백제약품", 300, 3}, {"라식스정", "도매상", "지오영", 400, 4},
    {"마도파정", "약사회", "약사회", 500, 5},
};

MainWindow *Open(MainWindowFixture &f)
{
    MainWindow *w = f.window();
    if (w->Text1[1]->text().trimmed().isEmpty())
        w->Text1[1]->setText(QStringLiteral("행복약국"));
    w->SSTab1->setCurrentIndex(1);
    w->Text2[0]->setFocus();
    return w;
}

// Runs `action`; every modal dialog that opens meanwhile is counted and closed.
int ModalOpenings(const std::function<void()> &action)
{
    int opened = 0;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&opened] {
        if (QWidget *d = QApplication::activeModalWidget()) {
            ++opened;
            d->hide();
        }
    });
    watcher.start();
    action();
    QTest::qWait(150);
    return opened;
}

// What the entry dialog saw when it opened.
struct Opening {
    bool loaded = false; // the opening loaded the controls (the caller had set FirstState)
    bool manual = false;
    bool edit = false;
    int listRow = -2;
};

// Closes the entry dialog at its next opening, as its Cancel or as a save does.
void CloseEntryDialog(MainWindow *w, bool save, Opening *seen, const std::function<void()> &whileOpen = {})
{
    WhenModal([=](QWidget *dlg) {
        QCOMPARE(dlg, static_cast<QWidget *>(w->entryDialog()));
        seen->loaded = WaitFor([&] { return !w->entryDialog()->FirstState; }, 2000);
        seen->manual = Module1.EntryManual;
        seen->edit = Module1.EntryEdit;
        seen->listRow = w->Data2 ? w->Data2->currentRow() : -1;
        if (whileOpen)
            whileOpen();
        if (save) {
            Module1.DialogCancelled = false;
            dlg->hide();
        } else {
            PressKey(Qt::Key_Escape);
        }
    });
}

void DoubleClickRow(QTableView *grid, int row)
{
    const QRect r = grid->visualRect(grid->model()->index(row, grid->horizontalHeader()->logicalIndex(0)));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Runs `action`; each entry dialog that opens meanwhile is cancelled once it has loaded, and the
// drug name it loaded is noted.
QStringList EntryOpenings(MainWindow *w, const std::function<void()> &action)
{
    QStringList loaded;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&loaded, w] {
        EntryDialog *d = w->entryDialog();
        if (QApplication::activeModalWidget() == d && d->isVisible() && !d->FirstState) {
            loaded << d->Text2[1]->text();
            d->reject();
        }
    });
    watcher.start();
    action();
    QTest::qWait(100);
    return loaded;
}

// The rows of a grid that show as highlighted.
QList<int> HighlightedRows(QTableView *grid)
{
    QList<int> rows;
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        rows << i.row();
    return rows;
}

QPoint RowCentre(QTableView *grid, int row)
{
    return grid->visualRect(grid->model()->index(row, grid->horizontalHeader()->logicalIndex(0))).center();
}

// Reads every row of the grids' recordsets, so that no read of this connection is left half done
// while another connection writes.
void ReadGridsFully(MainWindow *w)
{
    RowNames(w->Data1);
    RowNames(w->Data2);
}

} // namespace

class TestDrugSearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void searchDrugMaster_data();
    void searchDrugMaster();
    void searchEntriesKeepsTotals();
    void pharmacyNameFirst();
    void pick_data();
    void pick();
    void pickOnEmptyGrid();
    void newEntry();
    void modify_data();
    void modify();
    void modifyOnEmptyList();
    void remove_data();
    void remove();
    void deleteAll_data();
    void deleteAll();
    void commandsActOnHighlightedRow_data();
    void commandsActOnHighlightedRow();
    void changedElsewhere_data();
    void changedElsewhere();
};

void TestDrugSearch::init()
{
    // A dialog answered from a previous function must not decide this one.
    Module1.DialogCancelled = false;
}

void TestDrugSearch::searchDrugMaster_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("names"); // empty: every drug with a name
    QTest::newRow("asterisk") << "*" << int(Qt::Key_Return) << QStringList {"시험*정"};
    QTest::newRow("question mark") << "?" << int(Qt::Key_Down) << QStringList {"시험?캡슐"};
    QTest::newRow("percent and underscore") << "%_" << int(Qt::Key_Enter) << QStringList {"시험%_시럽"};
    QTest::newRow("letter case ignored, blanks trimmed") << "  xr " << int(Qt::Key_Return) << QStringList {"시험XR정"};
    QTest::newRow("part of a name") << "시험" << int(Qt::Key_Return)
                                    << QStringList {"시험*정", "시험?캡슐", "시험%_시럽", "시험XR정"};
    QTest::newRow("no match") << "없는약품" << int(Qt::Key_Return) << QStringList {"-"};
    QTest::newRow("empty box") << "" << int(Qt::Key_Return) << QStringList {};
}

void TestDrugSearch::searchDrugMaster()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QStringList, names);
    MainWindowFixture f;
    for (const char *n : {"시험*정", "시험?캡슐", "시험%_시럽", "시험XR정"})
        QVERIFY(f.sql(QStringLiteral("insert into B_Drug (DrugCode, EtcName, SplName, EffctName, IsPrice, splcode) "
                                     "values ('999', '%1', '시험제약', '정', 1200, '0001')")
                          .arg(QString::fromUtf8(n))));
    MainWindow *w = Open(f);
    QTRY_COMPARE(FocusName(), QStringLiteral("Text2(0)"));
    TypeText(w->Text2[0], typed);
    Recordset *before = Module1.DrugMasterRs.get();
    PressKey(key);
    QCOMPARE(w->Text2[0]->text(), typed); // the key did nothing in the box
    QVERIFY(Module1.DrugMasterRs.get() != before);
    QCOMPARE(w->Data1, Module1.DrugMasterRs.get());
    QCOMPARE(w->DBGrid1->model(), Module1.DrugMasterRs->model());
    QTRY_COMPARE(FocusName(), QStringLiteral("DBGrid1"));
    if (names == QStringList {"-"}) {
        names.clear();
        QVERIFY(!w->Data1->hasCurrent());
    } else if (names.isEmpty())
        QCOMPARE(RowNames(w->Data1).size(), f.count("select count(*) from B_Drug where EtcName is not null"));
    if (!typed.isEmpty())
        QCOMPARE(RowNames(w->Data1), names);

    QStringList headers;
    for (int c = 0; c < w->DBGrid1->model()->columnCount(); ++c) {
        const int logical = w->DBGrid1->horizontalHeader()->logicalIndex(c);
        if (!w->DBGrid1->isColumnHidden(logical))
            headers << w->DBGrid1->model()->headerData(logical, Qt::Horizontal).toString();
    }
    QCOMPARE(headers, (QStringList {"약가코드", "약품명", "제조업체", "단위", "단가"}));
    QCOMPARE(w->DBGrid1->palette().color(QPalette::Base), QToolTip::palette().color(QPalette::ToolTipBase));
}

void TestDrugSearch::searchEntriesKeepsTotals()
{
    MainWindowFixture f;
    QVERIFY(AddEntries(kEntries));
    MainWindow *w = Open(f);
    ClickOption(w->Option1[2]);
    TypeText(w->Text3, QStringLiteral("지오영"));
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    const QStringList totals = Totals(w);
    QCOMPARE(totals.first(), QStringLiteral("2"));
    Recordset *stock = Module1.StockRs.get();

    w->Text2[1]->setFocus();
    QTRY_COMPARE(FocusName(), QStringLiteral("Text2(1)"));
    TypeText(w->Text2[1], QStringLiteral("스정"));
    PressKey(Qt::Key_Return);
    QCOMPARE(RowNames(w->Data2), (QStringList {"다이아벡스정", "라식스정"}));
    QVERIFY(w->Data2 != stock);
    QCOMPARE(Module1.StockRs.get(), stock);
    QCOMPARE(Module1.StockRs->recordCount(), 5);
    QCOMPARE(Totals(w), totals);
    QTRY_COMPARE(FocusName(), QStringLiteral("DBGrid2"));

    // An empty box lists every entry of every group.
    w->Text2[1]->setFocus();
    w->Text2[1]->clear();
    PressKey(Qt::Key_Down);
    QCOMPARE(RowNames(w->Data2).size(), 5);
    QCOMPARE(Totals(w), totals);
}

void TestDrugSearch::pharmacyNameFirst()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    w->Text2[1]->setFocus();
    w->Text1[1]->setText(QStringLiteral("   "));
    w->Text2[0]->setFocus();
    QTRY_COMPARE(w->SSTab1->currentIndex(), 0);
    QTRY_COMPARE(FocusName(), QStringLiteral("Text1(1)"));

    w->Text1[1]->setText(QStringLiteral("행복약국"));
    w->SSTab1->setCurrentIndex(1);
    w->Text2[1]->setFocus();
    w->Text2[0]->setText(QStringLiteral("타이레놀 "));
    w->Text2[0]->setFocus();
    QTRY_COMPARE(FocusName(), QStringLiteral("Text2(0)"));
    QCOMPARE(w->SSTab1->currentIndex(), 1);
    QCOMPARE(w->Text2[0]->selectedText(), QStringLiteral("타이레놀"));
    QCOMPARE(w->Text2[0]->palette().color(QPalette::Base), QToolTip::palette().color(QPalette::ToolTipBase));
    w->Text2[1]->setFocus();
    QTRY_COMPARE(FocusName(), QStringLiteral("Text2(1)"));
    QCOMPARE(w->Text2[0]->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
}

void TestDrugSearch::pick_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("cancelled, Enter") << false << false;
    QTest::newRow("cancelled, double click") << false << true;
    QTest::newRow("saved, Enter") << true << false;
    QTest::newRow("saved, double click") << true << true;
}

void TestDrugSearch::pick()
{
    QFETCH(bool, save);
    QFETCH(bool, doubleClick);
    MainWindowFixture f;
    QVERIFY(AddEntries(kEntries));
    MainWindow *w = Open(f);
    ClickOption(w->Option1[2]);
    TypeText(w->Text3, QStringLiteral("지오영"));
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    w->Text2[0]->setFocus();
    TypeText(w->Text2[0], QStringLiteral("정"));
    PressKey(Qt::Key_Return);
    QTRY_COMPARE(FocusName(), QStringLiteral("DBGrid1"));
    QVERIFY(Module1.DrugMasterRs->recordCount() > 2);
    PressKey(Qt::Key_Down);
    QCOMPARE(Module1.DrugMasterRs->currentRow(), 1);

    Module1.DialogCancelled = true; // as the dialog's Cancel leaves it
    Module1.EntryManual = true;
    Opening seen;
    // A save adds an entry of the wholesaler to the totals.
    CloseEntryDialog(w, save, &seen, [] { QVERIFY(AddEntries({{"바이엘정", "도매상", "백제약품", 10, 1}})); });
    if (doubleClick)
        DoubleClickRow(w->DBGrid1, 1);
    else
        PressKey(Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(seen.loaded);
    QVERIFY(!seen.manual);
    QVERIFY(!seen.edit);
    QVERIFY(!Module1.EntryManual);
    QCOMPARE(Module1.DrugMasterRs->currentRow(), 1);
    if (save) {
        QVERIFY(w->Option1[0]->isChecked());
        QVERIFY(!w->Text3->isEnabled());
        QCOMPARE(w->Text3->text(), QString());
        QTRY_COMPARE(FocusName(), QStringLiteral("Text2(0)"));
        QCOMPARE(w->Text2[0]->selectedText(), QStringLiteral("정"));
        QCOMPARE(w->Label5[0]->text(), QStringLiteral("6"));
    } else {
        QVERIFY(w->Option1[2]->isChecked());
        QCOMPARE(w->Text3->text(), QStringLiteral("지오영"));
        QTRY_COMPARE(FocusName(), QStringLiteral("DBGrid1"));
        QCOMPARE(w->Label5[0]->text(), QStringLiteral("2"));
    }
}

void TestDrugSearch::pickOnEmptyGrid()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    TypeText(w->Text2[0], QStringLiteral("없는약품"));
    PressKey(Qt::Key_Return);
    QTRY_COMPARE(FocusName(), QStringLiteral("DBGrid1"));
    QCOMPARE(ModalOpenings([] { PressKey(Qt::Key_Return); }), 0);
    QCOMPARE(ModalOpenings(
                 [w] { QTest::mouseDClick(w->DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10)); }),
             0);
}

void TestDrugSearch::newEntry()
{
    MainWindowFixture f;
    QVERIFY(AddEntries(kEntries));
    MainWindow *w = Open(f);
    w->RefreshTotals();
    QCOMPARE(w->Label5[0]->text(), QStringLiteral("5"));
    w->Text2[1]->setFocus();
    QTRY_COMPARE(FocusName(), QStringLiteral("Text2(1)"));
    Module1.EntryManual = false;
    Opening seen;
    CloseEntryDialog(w, true, &seen, [] { QVERIFY(AddEntries({{"수기입력약", "약사회", "약사회", 10, 1}})); });
    w->Command1->click();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(seen.loaded);
    QVERIFY(seen.manual);
    QVERIFY(!seen.edit);
    QCOMPARE(w->Label5[0]->text(), QStringLiteral("6"));
    QTRY_COMPARE(FocusName(), QStringLiteral("Text2(1)"));
    QVERIFY(w->Option1[0]->isChecked());
}

void TestDrugSearch::modify_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("cancelled, button") << false << false;
    QTest::newRow("cancelled, double click") << false << true;
    QTest::newRow("saved, button") << true << false;
    QTest::newRow("saved, double click") << true << true;
}

void TestDrugSearch::modify()
{
    QFETCH(bool, save);
    QFETCH(bool, doubleClick);
    MainWindowFixture f;
    QVERIFY(AddEntries(kEntries));
    MainWindow *w = Open(f);
    ClickOption(w->Option1[2]);
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    QCOMPARE(w->Label5[0]->text(), QStringLiteral("3"));
    w->Data2->setCurrentRow(1);

    Module1.DialogCancelled = !save;
    Opening seen;
    CloseEntryDialog(w, save, &seen, [] { QVERIFY(AddEntries({{"바이엘정", "도매상", "백제약품", 10, 1}})); });
    if (doubleClick)
        DoubleClickRow(w->DBGrid2, 1);
    else
        QTest::mouseClick(w->Command8, Qt::LeftButton);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(seen.loaded);
    QVERIFY(seen.edit);
    QCOMPARE(seen.listRow, 1);
    QVERIFY(!Module1.EntryEdit);
    QVERIFY(w->Option1[2]->isChecked());
    QCOMPARE(w->Label5[0]->text(), QStringLiteral("4"));
    QTRY_COMPARE(FocusName(), save ? QStringLiteral("Text2(0)") : QStringLiteral("DBGrid1"));
}

void TestDrugSearch::modifyOnEmptyList()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    QVERIFY(!w->Data2->hasCurrent());
    QCOMPARE(ModalOpenings([w] { QTest::mouseClick(w->Command8, Qt::LeftButton); }), 0);
    QCOMPARE(ModalOpenings(
                 [w] { QTest::mouseDClick(w->DBGrid2->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10)); }),
             0);
    QVERIFY(!Module1.EntryEdit);
}

void TestDrugSearch::remove_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("row"); // -1: an empty table
    QTest::addColumn<QString>("gone");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("a group's query result") << 2 << 1 << "다이아벡스정" << QStringList {"가스터정", "라식스정"};
    QTest::newRow("the whole list") << 0 << 3 << "라식스정"
                                    << QStringList {"가스터정", "나제론정", "다이아벡스정", "마도파정"};
    QTest::newRow("an empty list") << 0 << -1 << "" << QStringList {};
}

void TestDrugSearch::remove()
{
    QFETCH(int, option);
    QFETCH(int, row);
    QFETCH(QString, gone);
    QFETCH(QStringList, listed);
    MainWindowFixture f;
    RecordingMessages messages;
    if (row >= 0)
        QVERIFY(AddEntries(kEntries));
    MainWindow *w = Open(f);
    ClickOption(w->Option2[0]);
    ClickOption(w->Option1[static_cast<size_t>(option)]);
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    if (row >= 0) {
        w->Data2->setCurrentRow(row);
        QCOMPARE(RowNames(w->Data2).at(row), gone);
    }
    QTest::mouseClick(w->Command4, Qt::LeftButton);
    QVERIFY(w->Command4->isEnabled());
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(f.count("select count(*) from St_Drug"), row >= 0 ? kEntries.size() - 1 : 0);
    QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where EtcName = '%1'").arg(gone)), 0);
    QCOMPARE(RowNames(w->Data2), listed);
    QCOMPARE(w->Data2 == Module1.StockRs.get(), option == 0);
    QCOMPARE(w->Label5[0]->text(), listed.isEmpty() ? QString() : QString::number(listed.size()));
    QCOMPARE(Module1.StockRs->currentRow(), row >= 0 ? 0 : -1);
}

void TestDrugSearch::deleteAll_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("option");
    QTest::newRow("no") << false << 0;
    QTest::newRow("yes, whole list") << true << 0;
    QTest::newRow("yes, a group shown") << true << 3;
}

void TestDrugSearch::deleteAll()
{
    QFETCH(bool, yes);
    QFETCH(int, option);
    MainWindowFixture f;
    RecordingMessages messages;
    messages.answers << yes;
    QVERIFY(AddEntries(kEntries));
    MainWindow *w = Open(f);
    ClickOption(w->Option1[static_cast<size_t>(option)]);
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    // An entry made behind the list's back shows in the totals that the command recomputes.
    QVERIFY(AddEntries({{"사리돈정", "약사회", "약사회", 10, 1}}));
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].kind, QStringLiteral("ask"));
    QCOMPARE(messages.shown[0].text, QStringLiteral("전체품목을 삭제하시겠습니까?"));
    QCOMPARE(messages.shown[0].title, QStringLiteral("품목 삭제"));
    QVERIFY(!messages.shown[0].yesIsDefault);
    if (yes) {
        QCOMPARE(f.count("select count(*) from St_Drug"), 0);
        QCOMPARE(RowNames(w->Data2), QStringList());
        QVERIFY(!w->Data2->hasCurrent());
        QCOMPARE(Totals(w), QStringList(6, QString()));
    } else {
        QCOMPARE(f.count("select count(*) from St_Drug"), 6);
        QCOMPARE(w->Label5[0]->text(), option == 0 ? QStringLiteral("6") : QStringLiteral("2"));
    }
}

void TestDrugSearch::commandsActOnHighlightedRow_data()
{
    QTest::addColumn<QString>("grid"); // the entry list or the drug grid
    QTest::addColumn<QString>("action"); // what the user does after highlighting the second row
    QTest::addColumn<QString>("command");
    for (const char *action : {"click below the rows", "Ctrl+click on the highlighted row", "Ctrl+Space"}) {
        const QString a = QString::fromUtf8(action);
        QTest::newRow(qPrintable(QStringLiteral("list, %1, delete").arg(a))) << "DBGrid2" << a << "삭  제";
        QTest::newRow(qPrintable(QStringLiteral("list, %1, change").arg(a))) << "DBGrid2" << a << "수  정";
        QTest::newRow(qPrintable(QStringLiteral("drugs, %1, Enter").arg(a))) << "DBGrid1" << a << "Enter";
    }
    QTest::newRow("list, Ctrl+Space, Down, delete") << "DBGrid2"
                                                    << "Ctrl+Space, Down"
                                                    << "삭  제";
    QTest::newRow("drugs, Ctrl+click, Down, Enter") << "DBGrid1"
                                                    << "Ctrl+click on the highlighted row, Down"
                                                    << "Enter";
}

void TestDrugSearch::commandsActOnHighlightedRow()
{
    QFETCH(QString, grid);
    QFETCH(QString, action);
    QFETCH(QString, command);
    MainWindowFixture f;
    RecordingMessages messages;
    QVERIFY(AddEntries(kEntries));
    for (const char *n : {"시험가정", "시험나정", "시험다정"})
        QVERIFY(f.sql(QStringLiteral("insert into B_Drug (DrugCode, EtcName, SplName, EffctName, IsPrice, splcode) "
                                     "values ('999', '%1', '시험제약', '정', 1200, '0001')")
                          .arg(QString::fromUtf8(n))));
    MainWindow *w = Open(f);
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    w->Text2[0]->setFocus();
    TypeText(w->Text2[0], QStringLiteral("시험"));
    PressKey(Qt::Key_Return);
    QTRY_COMPARE(FocusName(), QStringLiteral("DBGrid1"));
    QTableView *view = grid == QStringLiteral("DBGrid1") ? w->DBGrid1 : w->DBGrid2;
    Recordset *rs = grid == QStringLiteral("DBGrid1") ? w->Data1 : w->Data2;
    const QStringList names = RowNames(rs);

    // The second row highlighted by a click, then the action.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(view, 1));
    QCOMPARE(HighlightedRows(view), QList<int>({1}));
    QCOMPARE(rs->currentRow(), 1);
    if (action.startsWith(QStringLiteral("click below"))) {
        const QPoint last = RowCentre(view, static_cast<int>(names.size()) - 1);
        QVERIFY(last.y() + 40 < view->viewport()->height());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(last.x(), last.y() + 40));
    } else if (action.startsWith(QStringLiteral("Ctrl+click"))) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(view, 1));
    } else {
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
    }
    if (action.endsWith(QStringLiteral("Down"))) {
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);
    }

    // The row the command acts on is the highlighted one; with none highlighted, none.
    const QList<int> highlighted = HighlightedRows(view);
    QVERIFY(highlighted.size() <= 1);
    const QString target = highlighted.isEmpty() ? QString() : names.at(highlighted.first());
    const QStringList expected = target.isEmpty() ? QStringList() : QStringList {target};
    if (command == QStringLiteral("삭  제")) {
        QTest::mouseClick(w->Command4, Qt::LeftButton);
        QCOMPARE(f.count("select count(*) from St_Drug"), kEntries.size() - expected.size());
        if (!target.isEmpty())
            QCOMPARE(f.count(QStringLiteral("select count(*) from St_Drug where EtcName = '%1'").arg(target)), 0);
    } else if (command == QStringLiteral("수  정")) {
        QCOMPARE(EntryOpenings(w, [w] { QTest::mouseClick(w->Command8, Qt::LeftButton); }), expected);
    } else {
        view->setFocus();
        QCOMPARE(EntryOpenings(w, [view] { QTest::keyClick(view, Qt::Key_Return); }), expected);
    }
    QVERIFY(messages.shown.isEmpty());
    // The action kept the highlight (or the keyboard moved it along).
    QCOMPARE(highlighted, QList<int>({action.endsWith(QStringLiteral("Down")) ? 2 : 1}));
}

void TestDrugSearch::changedElsewhere_data()
{
    QTest::addColumn<QString>("command"); // "삭  제" or "수  정"
    QTest::addColumn<QStringList>("elsewhere"); // statements of another connection
    QTest::addColumn<QStringList>("listed"); // the list read again
    const QStringList before = {"가스터정", "나제론정", "다이아벡스정", "라식스정"};
    const struct {
        const char *name;
        QStringList statements;
        QStringList last;
    } changes[] = {
        {"name", {"update St_Drug set EtcName = '바뀐정' where rowid = 5"}, {"바뀐정"}},
        {"quantities", {"update St_Drug set stUnitA = 9, stUnitT = 9 where rowid = 5"}, {"마도파정"}},
        {"destination", {"update St_Drug set tmType = '도매상', tmName = '백제약품' where rowid = 5"}, {"마도파정"}},
        {"expiry date", {"update St_Drug set TimeDate = '2030-01-31' where rowid = 5"}, {"마도파정"}},
        {"purchase date", {"update St_Drug set indate = '2024-02-01' where rowid = 5"}, {"마도파정"}},
        {"deleted", {"delete from St_Drug where rowid = 5"}, {}},
        {"rowid reused",
         {"delete from St_Drug where rowid = 5",
          "insert into St_Drug (EtcName, DrugCode, SplName, splcode, Unit, Cost, stUnitA, stUnitP, stUnitT, "
          "TimeDate, tmType, tmName, Price, Price_A, Price_P, indate) values ('새로운정', '777', '회사', '', '정', "
          "50, 1, 0, 1, '', '약사회', '약사회', 50, 50, 0, '')"},
         {"새로운정"}},
    };
    for (const char *command : {"삭  제", "수  정"}) {
        for (const auto &c : changes)
            QTest::newRow(
                qPrintable(QString::fromUtf8(command).simplified() + QStringLiteral(", ") + QString::fromUtf8(c.name)))
                << QString::fromUtf8(command) << c.statements << before + c.last;
    }
}

void TestDrugSearch::changedElsewhere()
{
    QFETCH(QString, command);
    QFETCH(QStringList, elsewhere);
    QFETCH(QStringList, listed);
    MainWindowFixture f;
    RecordingMessages messages;
    QVERIFY(AddEntries(kEntries));
    MainWindow *w = Open(f);
    ClickOption(w->Option2[2]); // the order of entry: the last entry stays last
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    QCOMPARE(RowNames(w->Data2).last(), QStringLiteral("마도파정"));
    QTest::mouseClick(w->DBGrid2->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(w->DBGrid2, 4));
    QCOMPARE(w->Data2->currentRowid(), 5);

    // Another program writes the file between the list's read and the command.
    auto writeElsewhere = [&] {
        ReadGridsFully(w);
        Database other;
        QVERIFY(other.open(Module1.DrugDb->path()));
        for (const QString &statement : elsewhere)
            QVERIFY2(other.execute(statement), qPrintable(other.lastError()));
        if (elsewhere.size() > 1)
            QCOMPARE(other.singleRow(QStringLiteral("select max(rowid) from St_Drug"))->value(0).toInt(), 5);
    };
    const auto stored = [] {
        QStringList rows;
        QSqlQuery q(Module1.DrugDb->handle());
        q.exec(QStringLiteral("select rowid, * from St_Drug order by rowid"));
        while (q.next()) {
            QStringList fields;
            for (int c = 0; c < q.record().count(); ++c)
                fields << q.value(c).toString();
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    };
    QStringList afterElsewhere;
    if (command == QStringLiteral("삭  제")) {
        writeElsewhere();
        afterElsewhere = stored();
        QTest::mouseClick(w->Command4, Qt::LeftButton);
    } else {
        bool closed = false;
        WhenModal([&](QWidget *) {
            EntryDialog *d = w->entryDialog();
            QVERIFY(WaitFor([d] { return !d->FirstState; }));
            QCOMPARE(d->Text2[1]->text(), QStringLiteral("마도파정")); // what the list showed
            writeElsewhere();
            afterElsewhere = stored();
            TypeText(d->Text2[4], QStringLiteral("7"));
            PressKey(Qt::Key_Return);
            QTest::mouseClick(d->Command1, Qt::LeftButton);
            closed = !d->isVisible();
            if (d->isVisible())
                d->reject();
        });
        QTest::mouseClick(w->Command8, Qt::LeftButton);
        QVERIFY(closed);
        QVERIFY(Module1.DialogCancelled);
        QVERIFY(!Module1.EntryEdit);
    }
    QCOMPARE(messages.texts(), QStringList({"다른 곳에서 바뀐 항목입니다. 목록을 다시 읽었습니다."}));
    QCOMPARE(stored(), afterElsewhere); // nothing written
    QCOMPARE(RowNames(w->Data2), listed);
    QCOMPARE(w->Label5[0]->text(), QString::number(listed.size()));
}

QTEST_MAIN(TestDrugSearch)
#include "tst_drugsearch.moc"
