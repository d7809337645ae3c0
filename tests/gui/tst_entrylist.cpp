// The entry list on tab 1: its row sets, the sort options, the totals strip and the return-group
// filter with the destination search.
#include "core/storage/database.h"
#include "gui/appcontext.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/uihelpers.h"
#include "guitest.h"

#include <QDebug>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>

namespace {

struct Entry {
    QString name;
    QString code;
    QString type; // 제조사, 도매상, 약사회
    QString destination;
    qint64 cost = 0;
    qint64 full = 0;
    qint64 opened = 0;
};

// A text for a text column: never null, as the program writes them.
QString T(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

[[nodiscard]] bool AddEntries(const QList<Entry> &entries)
{
    if (!Module1.DrugDb->transaction())
        return false;
    for (const Entry &e : entries) {
        const auto id = Module1.DrugDb->insert(QStringLiteral("St_Drug"),
                                               {{"EtcName", T(e.name)},
                                                {"DrugCode", T(e.code)},
                                                {"SplName", QStringLiteral("회사")},
                                                {"splcode", QStringLiteral("")},
                                                {"Unit", QStringLiteral("정")},
                                                {"Cost", e.cost},
                                                {"stUnitA", e.full},
                                                {"stUnitP", e.opened},
                                                {"stUnitT", e.full + e.opened},
                                                {"TimeDate", "2026-01-31"},
                                                {"tmType", e.type},
                                                {"tmName", T(e.destination)},
                                                {"Price", e.cost * (e.full + e.opened)},
                                                {"Price_A", e.cost * e.full},
                                                {"Price_P", e.cost * e.opened},
                                                {"indate", QStringLiteral("")}});
        if (!id) {
            qWarning() << Module1.DrugDb->lastError();
            Module1.DrugDb->rollback();
            return false;
        }
    }
    return Module1.DrugDb->commit();
}

// The window on tab 1, as after a start with the pharmacy's details loaded.
MainWindow *Open(MainWindowFixture &f)
{
    MainWindow *w = f.window();
    if (w->Text1[1]->text().trimmed().isEmpty())
        w->Text1[1]->setText(QStringLiteral("행복약국"));
    w->SSTab1->setCurrentIndex(1);
    w->Text2[0]->setFocus();
    return w;
}

// The list as the window shows it at start: the whole table, re-read.
void ShowWholeTable(MainWindow *w)
{
    Module1.StockRs->requery();
    w->SetData2(Module1.StockRs.get());
}

QString Fmt(qint64 v)
{
    return v == 0 ? QString() : QLocale(QLocale::English).toString(v);
}

// Four entries whose drug-code, name, destination and stored orders all differ, and a fifth
// wholesaler entry so that the wholesaler group has an order of its own.
const QList<Entry> kSortEntries = {
    {"다정", "300", "제조사", "한미약품", 100, 10, 1}, {"가정", "200", "도매상", "지오영", 2000, 5, 0},
    {"나정", "100", "약사회", "약사회", 30, 0, 7},     {"라정", "400", "도매상", "백제약품", 1234, 1000, 3},
    {"마정", "050", "도매상", "지오영", 5, 2, 2},
};

} // namespace

class TestEntryList : public QObject
{
    Q_OBJECT
private slots:
    void gridColumnsAndSettings();
    void totals_data();
    void totals();
    void totalsEmpty_data();
    void totalsEmpty();
    void totalsDigitGroups();
    void totalsLargestSumsShowWhole();
    void sortSequence();
    void queryKeepsOrderUntilNextQuery();
    void groupQueries_data();
    void groupQueries();
    void optionClicksChangeNothingUntilQuery();
    void focusColourAndSelection();
    void addSupplier_data();
    void addSupplier();
    void supplierLookup_data();
    void supplierLookup();
    void screenshot();
};

void TestEntryList::gridColumnsAndSettings()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    QVERIFY(AddEntries(kSortEntries));
    ShowWholeTable(w);
    const QStringList expected = {"약품명",  "약가코드", "제약회사", "단위",   "단가",   "수량/완",
                                  "수량/개", "총수량",   "유효기간", "반품군", "반품처", "금액"};
    auto headers = [w] {
        QStringList shown;
        QHeaderView *h = w->DBGrid2->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int logical = h->logicalIndex(v);
            if (!h->isSectionHidden(logical))
                shown << w->DBGrid2->model()->headerData(logical, Qt::Horizontal).toString();
        }
        return shown;
    };
    QCOMPARE(headers(), expected);
    QCOMPARE(w->DBGrid2->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w->DBGrid2->selectionBehavior(), QAbstractItemView::SelectRows);
    // Changing the order and querying a group keep the same columns.
    ClickOption(w->Option2[1]);
    QCOMPARE(headers(), expected);
    w->ChooseOption1(2);
    w->Command7Click();
    QCOMPARE(headers(), expected);
    // Amounts and quantities in digit groups, zero as an empty cell.
    QCOMPARE(RowNames(w->Data2).first(), QStringLiteral("라정"));
    const QModelIndex price = w->Data2->model()->index(0, w->Data2->columnOf("Price"));
    QCOMPARE(qobject_cast<QStyledItemDelegate *>(w->DBGrid2->itemDelegateForColumn(price.column()))
                 ->displayText(price.data(), QLocale()),
             QStringLiteral("1,237,702"));
    const QModelIndex zero = w->Data2->model()->index(1, w->Data2->columnOf("stUnitP"));
    QCOMPARE(zero.data().toInt(), 0);
    QCOMPARE(qobject_cast<QStyledItemDelegate *>(w->DBGrid2->itemDelegateForColumn(zero.column()))
                 ->displayText(zero.data(), QLocale()),
             QString());
}

void TestEntryList::totals_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("destination");
    QTest::newRow("전체") << 0 << "";
    QTest::newRow("제약회사") << 1 << "";
    QTest::newRow("도매상") << 2 << "";
    QTest::newRow("약사회") << 3 << "";
    QTest::newRow("도매상 with a destination") << 2 << "지오영";
    QTest::newRow("destination with blanks around") << 2 << "  백제약품 ";
    QTest::newRow("destination with an apostrophe") << 1 << "O'Brien";
}

void TestEntryList::totals()
{
    QFETCH(int, option);
    QFETCH(QString, destination);
    MainWindowFixture f;
    MainWindow *w = Open(f);
    QList<Entry> entries = kSortEntries;
    entries << Entry {"바캡슐", "600", "제조사", "O'Brien", 1500, 3, 4}
            << Entry {"사시럽", "700", "제조사", "한미약품", 7, 0, 0};
    QVERIFY(AddEntries(entries));
    w->ChooseOption1(option);
    w->Text3->setText(destination);
    w->RefreshTotals();

    const QString groups[] = {QString(), "제조사", "도매상", "약사회"};
    qint64 count = 0, full = 0, opened = 0, fullAmount = 0, openedAmount = 0, total = 0;
    for (const Entry &e : entries) {
        if (option > 0 && e.type != groups[option])
            continue;
        if (!destination.trimmed().isEmpty() && e.destination != destination.trimmed())
            continue;
        ++count;
        full += e.full;
        opened += e.opened;
        fullAmount += e.cost * e.full;
        openedAmount += e.cost * e.opened;
        total += e.cost * (e.full + e.opened);
    }
    QVERIFY(count > 0);
    QCOMPARE(Totals(w),
             (QStringList {Fmt(count), Fmt(full), Fmt(fullAmount), Fmt(opened), Fmt(openedAmount), Fmt(total)}));
}

void TestEntryList::totalsEmpty_data()
{
    QTest::addColumn<bool>("withRows");
    QTest::addColumn<int>("option");
    QTest::newRow("empty table") << false << 0;
    QTest::newRow("group without entries") << true << 1;
}

void TestEntryList::totalsEmpty()
{
    QFETCH(bool, withRows);
    QFETCH(int, option);
    MainWindowFixture f;
    MainWindow *w = Open(f);
    if (withRows)
        QVERIFY(AddEntries({{"가정", "1", "도매상", "지오영", 10, 1, 1}}));
    w->ChooseOption1(option);
    w->Command7Click();
    QCOMPARE(Totals(w), QStringList(6, QString()));
}

void TestEntryList::totalsDigitGroups()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    QList<Entry> many;
    for (int i = 0; i < 1234; ++i)
        many << Entry {QStringLiteral("약%1").arg(i), QString(),      "약사회", "약사회",
                       i == 0 ? 1234567 : 0,          i == 0 ? 1 : 0, 1};
    QVERIFY(AddEntries(many));
    w->ChooseOption1(3);
    w->Command7Click();
    QCOMPARE(Totals(w), (QStringList {"1,234", "1", "1,234,567", "1,234", "1,234,567", "2,469,134"}));
}

void TestEntryList::totalsLargestSumsShowWhole()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    // Ten entries near the largest amount a row can hold, and quantities of ten million.
    QList<Entry> large;
    for (int i = 0; i < 10; ++i)
        large << Entry {QStringLiteral("약%1").arg(i),    QString(),      "제조사",      "한미",
                        i == 0 ? 2038001398 : 2038001395, i == 0 ? 1 : 0, i == 1 ? 1 : 0};
    QVERIFY(AddEntries(large));
    QVERIFY(f.sql("update St_Drug set stUnitA = 10000000 where EtcName = '약0'"));
    QVERIFY(f.sql("update St_Drug set stUnitP = 10000000 where EtcName = '약1'"));
    QVERIFY(f.sql("update St_Drug set Price = Cost, Price_A = Cost, Price_P = Cost"));
    w->RefreshTotals();
    QCOMPARE(Totals(w),
             (QStringList {"10", "10,000,000", "20,380,013,953", "10,000,000", "20,380,013,953", "20,380,013,953"}));

    // Every figure is drawn whole inside its own box, and each box keeps its left edge and ends
    // before the caption that follows it.
    const int valueLeft[] = {885, 3090, 4320, 6900, 8100, 10380};
    QLabel *const following[] = {w->Label12, w->Label4, w->Label13, w->Label6, w->Label7, nullptr};
    for (size_t i = 0; i < w->Label5.size(); ++i) {
        auto *value = qobject_cast<FittingLabel *>(w->Label5[i]);
        QVERIFY(value);
        const QString text = value->text();
        QVERIFY2(QFontMetrics(value->shownFont(), value).horizontalAdvance(text) <= value->textSpace(),
                 qPrintable(text));
        QVERIFY(value->shownFont().pointSizeF() >= 6.0);
        QCOMPARE(value->x(), Tw(valueLeft[i]));
        if (following[i])
            QVERIFY(value->geometry().right() < following[i]->x());
        else
            QVERIFY(value->geometry().right() < w->Frame5->width());
    }
    // A figure that fits keeps the strip's own font.
    QCOMPARE(qobject_cast<FittingLabel *>(w->Label5[0])->shownFont(), w->Label5[0]->font());
    QCOMPARE(w->Label8->x(), Tw(120));
    QCOMPARE(w->Label7->x(), Tw(9570));
}

void TestEntryList::sortSequence()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    QVERIFY(AddEntries(kSortEntries));
    ShowWholeTable(w);
    // At start the list is in drug-code order, although "약품명" shows as chosen.
    QVERIFY(w->Option2[0]->isChecked());
    QCOMPARE(w->OrderClause, QString());
    QCOMPARE(RowNames(w->Data2), (QStringList {"마정", "나정", "가정", "다정", "라정"}));
    const QStringList totalsBefore = Totals(w);

    ClickOption(w->Option2[1]);
    QCOMPARE(RowNames(w->Data2), (QStringList {"라정", "가정", "마정", "나정", "다정"}));
    QCOMPARE(w->OrderClause, QStringLiteral(" Order By tmType, tmName, SplName, EtcName"));
    QCOMPARE(Module1.StockRs->index(), QStringLiteral("MT_TmType"));

    ClickOption(w->Option2[0]);
    QCOMPARE(RowNames(w->Data2), (QStringList {"가정", "나정", "다정", "라정", "마정"}));
    QCOMPARE(w->OrderClause, QStringLiteral(" Order By EtcName"));

    ClickOption(w->Option2[2]);
    QCOMPARE(RowNames(w->Data2), (QStringList {"다정", "가정", "나정", "라정", "마정"}));
    QCOMPARE(w->OrderClause, QString());
    QCOMPARE(Module1.StockRs->index(), QString());

    QCOMPARE(w->Data2, Module1.StockRs.get());
    QVERIFY(w->Data2->hasCurrent());
    QCOMPARE(Totals(w), totalsBefore);
}

void TestEntryList::queryKeepsOrderUntilNextQuery()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    QVERIFY(AddEntries(kSortEntries));
    ShowWholeTable(w);
    ClickOption(w->Option2[1]); // the whole table by destination
    w->ChooseOption1(2);
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    QCOMPARE(RowNames(w->Data2), (QStringList {"라정", "가정", "마정"}));
    Recordset *shown = w->Data2;

    ClickOption(w->Option2[0]);
    QCOMPARE(w->Data2, shown);
    QCOMPARE(RowNames(w->Data2), (QStringList {"라정", "가정", "마정"}));
    QCOMPARE(w->OrderClause, QStringLiteral(" Order By EtcName"));
    QCOMPARE(Module1.StockRs->index(), QStringLiteral("MT_TmType"));

    QTest::mouseClick(w->Command7, Qt::LeftButton);
    QCOMPARE(RowNames(w->Data2), (QStringList {"가정", "라정", "마정"}));

    // "전체" shows the whole table in the order of the index last set on it, not by name.
    ClickOption(w->Option1[0]);
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    QCOMPARE(w->Data2, Module1.StockRs.get());
    QCOMPARE(RowNames(w->Data2), (QStringList {"라정", "가정", "마정", "나정", "다정"}));
}

void TestEntryList::groupQueries_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("약사회") << 3 << "" << QStringList {"나정", "아정"};
    QTest::newRow("도매상 and a name") << 2 << "지오영" << QStringList {"가정", "마정"};
    QTest::newRow("제약회사") << 1 << "" << QStringList {"다정", "바정"};
    QTest::newRow("a name with an apostrophe") << 1 << " O'Brien " << QStringList {"바정"};
    QTest::newRow("a name without entries") << 2 << "없는도매" << QStringList {};
}

void TestEntryList::groupQueries()
{
    QFETCH(int, option);
    QFETCH(QString, destination);
    QFETCH(QStringList, names);
    MainWindowFixture f;
    MainWindow *w = Open(f);
    QList<Entry> entries = kSortEntries;
    entries << Entry {"바정", "900", "제조사", "O'Brien", 10, 1, 0}
            << Entry {"아정", "901", "약사회", "약사회", 10, 1, 0};
    QVERIFY(AddEntries(entries));
    ShowWholeTable(w);
    ClickOption(w->Option2[0]);
    ClickOption(w->Option1[static_cast<size_t>(option)]);
    w->Text3->setText(destination);
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    QVERIFY(w->Data2 != Module1.StockRs.get());
    QCOMPARE(RowNames(w->Data2), names);
    QCOMPARE(w->Data2->hasCurrent(), !names.isEmpty());
    if (!names.isEmpty())
        QCOMPARE(w->Data2->currentRow(), 0);
    QCOMPARE(w->Label5[0]->text(), names.isEmpty() ? QString() : QString::number(names.size()));
    QCOMPARE(w->Text3->text(), destination);
}

void TestEntryList::optionClicksChangeNothingUntilQuery()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    QVERIFY(AddEntries(kSortEntries));
    ShowWholeTable(w);
    w->RefreshTotals();
    const QStringList totals = Totals(w);
    const QStringList names = RowNames(w->Data2);

    ClickOption(w->Option1[2]);
    QVERIFY(w->Text3->isEnabled());
    QTRY_COMPARE(FocusName(), QStringLiteral("Text3"));
    TypeText(w->Text3, QStringLiteral("지오영"));
    ClickOption(w->Option1[1]);
    QVERIFY(w->Text3->isEnabled());
    QCOMPARE(w->Text3->text(), QString());
    TypeText(w->Text3, QStringLiteral("한미"));
    ClickOption(w->Option1[3]);
    QVERIFY(!w->Text3->isEnabled());
    QCOMPARE(w->Text3->text(), QString());
    QTRY_COMPARE(FocusName(), QStringLiteral("Command7"));
    ClickOption(w->Option1[0]);
    QVERIFY(!w->Text3->isEnabled());
    QCOMPARE(FocusName(), QStringLiteral("Command7"));

    QCOMPARE(w->Data2, Module1.StockRs.get());
    QCOMPARE(RowNames(w->Data2), names);
    QCOMPARE(Totals(w), totals);
}

void TestEntryList::focusColourAndSelection()
{
    MainWindowFixture f;
    MainWindow *w = Open(f);
    w->ChooseOption1(2);
    w->Command7->setFocus();
    w->Text3->setText(QStringLiteral("지오영  "));
    w->Text3->setFocus();
    QTRY_COMPARE(FocusName(), QStringLiteral("Text3"));
    QCOMPARE(w->Text3->palette().color(QPalette::Base), QToolTip::palette().color(QPalette::ToolTipBase));
    QCOMPARE(w->Text3->selectionStart(), 0);
    QCOMPARE(w->Text3->selectedText(), QStringLiteral("지오영"));
    w->DBGrid2->setFocus();
    QTRY_COMPARE(FocusName(), QStringLiteral("DBGrid2"));
    QCOMPARE(w->DBGrid2->palette().color(QPalette::Base), QToolTip::palette().color(QPalette::ToolTipBase));
    QCOMPARE(w->Text3->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
}

void TestEntryList::addSupplier_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("kind");
    QTest::newRow("제약회사, yes") << 1 << true << "제약";
    QTest::newRow("도매상, yes") << 2 << true << "도매";
    QTest::newRow("도매상, no") << 2 << false << "";
}

void TestEntryList::addSupplier()
{
    QFETCH(int, option);
    QFETCH(bool, yes);
    QFETCH(QString, kind);
    MainWindowFixture f;
    RecordingMessages messages;
    messages.answers << yes;
    MainWindow *w = Open(f);
    const int before = f.count("select count(*) from SplData");
    ClickOption(w->Option1[static_cast<size_t>(option)]);
    QTRY_COMPARE(FocusName(), QStringLiteral("Text3"));
    TypeText(w->Text3, QStringLiteral(" 새한'약품 "));
    PressKey(Qt::Key_Return);

    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].kind, QStringLiteral("ask"));
    QCOMPARE(messages.shown[0].text, QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"));
    QCOMPARE(messages.shown[0].title, QStringLiteral("명칭 추가"));
    QVERIFY(messages.shown[0].yesIsDefault);
    QCOMPARE(w->Text3->text(), QStringLiteral(" 새한'약품 "));
    if (yes) {
        QCOMPARE(f.count("select count(*) from SplData"), before + 1);
        QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname = '새한''약품' and splcode = '%1' "
                                        "and repcode is null")
                             .arg(kind)),
                 1);
        QCOMPARE(FocusName(), QStringLiteral("Command7"));
    } else {
        QCOMPARE(f.count("select count(*) from SplData"), before);
        QCOMPARE(FocusName(), QStringLiteral("Text3"));
    }
}

void TestEntryList::supplierLookup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("second match picked") << "약품" << false;
    QTest::newRow("empty box lists every supplier") << "" << false;
    QTest::newRow("cancelled") << "약품" << true;
}

void TestEntryList::supplierLookup()
{
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    MainWindowFixture f;
    RecordingMessages messages;
    MainWindow *w = Open(f);
    const int before = f.count("select count(*) from SplData");
    const auto second = Module1.DrugDb->singleRow(
        QStringLiteral("select splname from SplData where instr(splname, ?) > 0 order by rowid limit 1 offset 1"),
        {typed});
    QVERIFY(second);
    ClickOption(w->Option1[2]);
    QTRY_COMPARE(FocusName(), QStringLiteral("Text3"));
    TypeText(w->Text3, typed);
    int rows = -1;
    QString caption;
    WhenModal([&](QWidget *dlg) {
        auto *form2 = qobject_cast<LookupDialog *>(dlg);
        QVERIFY(form2);
        caption = dlg->windowTitle();
        rows = form2->Data1()->recordCount();
        QTRY_COMPARE(FocusName(), QStringLiteral("DBGrid2"));
        PressKey(Qt::Key_Down);
        PressKey(cancel ? Qt::Key_Escape : Qt::Key_Return);
    });
    PressKey(Qt::Key_Down);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(caption, QStringLiteral("제약/도매 명칭 검색"));
    QCOMPARE(rows, f.count(QStringLiteral("select count(*) from SplData where instr(splname, '%1') > 0").arg(typed)));
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(f.count("select count(*) from SplData"), before);
    if (cancel) {
        QCOMPARE(w->Text3->text(), typed);
        QTRY_COMPARE(FocusName(), QStringLiteral("Text3"));
    } else {
        QCOMPARE(w->Text3->text(), second->value(0).toString());
        QTRY_COMPARE(FocusName(), QStringLiteral("Command7"));
    }
}

void TestEntryList::screenshot()
{
    // A picture of tab 1 with entries, to compare with the form's layout by eye.
    MainWindowFixture f;
    MainWindow *w = Open(f);
    QList<Entry> entries = kSortEntries;
    for (int i = 0; i < 30; ++i)
        entries << Entry {QStringLiteral("아모디핀정%1mg(한미)").arg(i + 1),
                          QStringLiteral("64305%1").arg(1000 + i),
                          "도매상",
                          "지오영",
                          380 + i,
                          30 * (i % 3),
                          i % 7};
    QVERIFY(AddEntries(entries));
    ShowWholeTable(w);
    w->RefreshTotals();
    w->Text2[0]->setText(QStringLiteral("아모"));
    w->Text2[0]->setFocus();
    PressKey(Qt::Key_Return);
    const QString out = qEnvironmentVariable("STOCKRETURN_SCREENSHOT");
    const QPixmap shot = w->grab();
    QVERIFY(!shot.isNull());
    if (!out.isEmpty())
        QVERIFY(shot.save(out));
}

QTEST_MAIN(TestEntryList)
#include "tst_entrylist.moc"
