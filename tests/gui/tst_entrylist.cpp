// The entry list on tab 1: its row sets, the sort options, the totals strip, the return-group
// filter with the destination search, the expiry marks and filter, and the expiry counts of the
// status bar.
#include "../support/controls.h"
#include "core/storage/database.h"
#include "core/text/numbers.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/entry/entrydialog.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/main/expirydelegate.h"
#include "gui/main/mainwindow.h"
#include "gui/uihelpers.h"
#include "support/entrybuilder.h"
#include "support/guitest.h"

#include <QComboBox>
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

// One entry as a test writes it, filled by position in braces, so the order of the fields is part
// of every table below. The expiry comes last and has a default, which lets tests that have no
// interest in dates leave it out. The numbers start at zero for the same reason.
struct ListRow {
    QString name;
    QString code;
    // The return group as stored text. Tests that select by group compare it letter by letter, so
    // the spelling must match the three values listed here.
    QString type; // 제조사, 도매상, 약사회
    QString destination;
    qint64 cost = 0;
    qint64 full = 0;
    qint64 opened = 0;
    QString expiry = QStringLiteral("2026-01-31");
};

// Stores all the entries or none: the first failed insert rolls the transaction back. The
// insertion order matters, because it is the stored order that the entry-order option shows. The
// window is not told, so a test must re-read the list, refresh the totals or run a query before it
// looks at anything.
[[nodiscard]] bool addEntries(const QList<ListRow> &entries)
{
    // A single transaction also keeps the large sets quick, since SQLite would otherwise commit
    // each of the 1,234 rows of the digit-group test on its own.
    if (!testContext().database->transaction())
        return false;
    for (const ListRow &e : entries) {
        if (!EntryBuilder()
                 .drug(e.name)
                 .code(e.code)
                 .company("회사")
                 .unit("정")
                 .cost(e.cost)
                 .quantities(e.full, e.opened)
                 .expiry(e.expiry)
                 .destination(e.type, e.destination)
                 .insertInto(*testContext().database)) {
            testContext().database->rollback();
            return false;
        }
    }
    return testContext().database->commit().ok();
}

// The window on tab 1, as after a start with the pharmacy's details loaded.
MainWindow *openWindow(MainWindowFixture &f)
{
    return f.openOnEntryTab();
}

// The list as the window shows it at start: the whole table, re-read.
void showWholeTable(MainWindow *w)
{
    // A failed reading is only logged and the test goes on; it then shows up as a wrong list in a
    // later comparison, with this warning beside it in the output.
    if (const Status reread = testContext().entries->requery(); !reread)
        qWarning() << "entries not read:" << reread.detail();
    // The window gets the context's own recordset, not a copy. Tests rely on this when they
    // compare entryRecords() with entries.get() to tell the whole table from a query's result.
    w->showEntryRecords(testContext().entries.get());
}

// The expected text of a figure in the totals strip, built apart from the program's own
// formatting. The English locale is fixed so that the separators do not depend on the machine:
// 1234567 gives "1,234,567", and 0 gives an empty text.
QString fmt(qint64 v)
{
    return v == 0 ? QString() : QLocale(QLocale::English).toString(v);
}

// Four entries whose drug-code, name, destination and stored orders all differ, and a fifth
// wholesaler entry so that the wholesaler group has an order of its own.
const QList<ListRow> kSortEntries = {
    {"다정", "300", "제조사", "한미약품", 100, 10, 1}, {"가정", "200", "도매상", "지오영", 2000, 5, 0},
    {"나정", "100", "약사회", "약사회", 30, 0, 7},     {"라정", "400", "도매상", "백제약품", 1234, 1000, 3},
    {"마정", "050", "도매상", "지오영", 5, 2, 2},
};

// The number form of the list's columns, with the option it paints a cell with in reach.
class NumberCellProbe : public NumberFormatDelegate
{
public:
    using NumberFormatDelegate::initStyleOption;
    using NumberFormatDelegate::NumberFormatDelegate;
};

// Entries in every horizon as seen on 15 June 2025 (the fixture's day), in drug code order.
const QList<ListRow> kDatedEntries = {
    {"가정", "001", "제조사", "한미약품", 100, 1, 0, "2025-06-14"}, // expired yesterday
    {"나정", "002", "도매상", "지오영", 100, 1, 0, "2025-06-15"}, // today: within 3 months
    {"다정", "003", "도매상", "백제약품", 100, 1, 0, "2025-12-15"}, // the last day of 6 months
    {"라정", "004", "제조사", "대웅제약", 100, 1, 0, "2026-06-15"}, // the last day of 12 months
    {"마정", "005", "약사회", "약사회", 100, 1, 0, "2026-06-16"}, // later
    {"바정", "006", "도매상", "지오영", 100, 1, 0, "2025-06-"}, // a date without its day
    {"사정", "007", "제조사", "한미약품", 100, 1, 0, ""}, // no date
    {"아정", "008", "도매상", "지오영", 100, 1, 0, "2024-02-29"}, // expired, a leap day
};

// The share of a cell's pixels in one colour.
double shareOf(const QImage &image, const QRect &cell, const QColor &color)
{
    // Only exact matches count, so the smoothed edges of letters belong to no colour and the
    // limits used by callers must leave room for them. An empty cell divides zero by zero, and the
    // resulting NaN fails every "greater than" check instead of passing it.
    int hits = 0;
    // bottom() and right() of a QRect are the last pixels inside it, hence the "<=": a cell with
    // top 0 and height 20 has bottom 19.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            hits += image.pixelColor(x, y) == color ? 1 : 0;
    return double(hits) / double(cell.width() * cell.height());
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data first to get the rows for its namesake. Each test builds its own MainWindowFixture, so no
// entries, options or messages carry over from one test or data row to the next. A new test must
// be declared here to be run.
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
    void totalsOutOfRangeShowWhole_data();
    void totalsOutOfRangeShowWhole();
    void largestFiguresShowWholeInTheirCells();
    void sortSequence();
    void sortOptionsActHoweverChosen_data();
    void sortOptionsActHoweverChosen();
    void queryKeepsOrderUntilNextQuery();
    void failedRereadIsToldNotShownEmpty();
    void groupQueries_data();
    void groupQueries();
    void optionClicksChangeNothingUntilQuery();
    void groupOptionsActHoweverChosen_data();
    void groupOptionsActHoweverChosen();
    void focusColourAndSelection();
    void addSupplier_data();
    void addSupplier();
    void supplierLookup_data();
    void supplierLookup();
    void expiryMarks();
    void expiryFilter_data();
    void expiryFilter();
    void expiryCountsAfterChangeAndDelete();
    void expiryCountsShowZero();
    void screenshot();
};

void TestEntryList::gridColumnsAndSettings()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kSortEntries));
    showWholeTable(w);
    const QStringList expected = {"약품명",  "약가코드", "제약회사", "단위",   "단가",   "수량/완",
                                  "수량/개", "총수량",   "유효기간", "반품군", "반품처", "금액"};
    // Reads the captions from left to right as the user sees them. The visual position is turned
    // into the logical section first, because moved sections make the two differ, and hidden
    // sections are left out.
    auto headers = [w] {
        QStringList shown;
        QHeaderView *h = control<QTableView>(w, "entryList")->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int logical = h->logicalIndex(v);
            if (!h->isSectionHidden(logical))
                shown << control<QTableView>(w, "entryList")->model()->headerData(logical, Qt::Horizontal).toString();
        }
        return shown;
    };
    QCOMPARE(headers(), expected);
    QCOMPARE(control<QTableView>(w, "entryList")->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(control<QTableView>(w, "entryList")->selectionBehavior(), QAbstractItemView::SelectRows);
    // Changing the order and querying a group keep the same columns.
    clickOption(control<QRadioButton>(w, "sortByDestinationButton"));
    QCOMPARE(headers(), expected);
    w->selectReturnGroup(2);
    control<QPushButton>(w, "filterButton")->click();
    QCOMPARE(headers(), expected);
    // Amounts and quantities in digit groups, zero as an empty cell.
    QCOMPARE(rowNames(w->entryRecords()).first(), QStringLiteral("라정"));
    // Cells are addressed by field name through columnOf, so the check does not depend on where
    // the column stands. The destination order puts 라정 first in the wholesaler group, and its
    // amount is 1234 * (1000 + 3) = 1,237,702.
    const QModelIndex price = w->entryRecords()->model()->index(0, w->entryRecords()->columnOf("Price"));
    // The model keeps the plain number and the column's delegate makes the text, so the delegate
    // must be asked for what the user reads.
    QCOMPARE(
        qobject_cast<QStyledItemDelegate *>(control<QTableView>(w, "entryList")->itemDelegateForColumn(price.column()))
            ->displayText(price.data(), QLocale()),
        QStringLiteral("1,237,702"));
    // Row 1 is 가정, which has 5 full packs and 0 opened units. The value in the model is checked
    // first, so that the empty text below is known to come from a zero.
    const QModelIndex zero = w->entryRecords()->model()->index(1, w->entryRecords()->columnOf("stUnitP"));
    QCOMPARE(zero.data().toInt(), 0);
    QCOMPARE(
        qobject_cast<QStyledItemDelegate *>(control<QTableView>(w, "entryList")->itemDelegateForColumn(zero.column()))
            ->displayText(zero.data(), QLocale()),
        QString());
}

// The option numbers are those of selectReturnGroup, and totals() also uses them as indexes into
// its array of group names. The destinations cover surrounding blanks, which must be ignored, and
// an apostrophe, which must not break the query's text.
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

// Works out the six figures again from the list in memory and compares them with the strip. For
// option 1 the rows are 다정, 바캡슐 and 사시럽: 3 entries, 13 full packs worth 1,000 + 4,500 = 5,500, 5
// opened units worth 100 + 6,000 = 6,100, and 11,600 in all.
void TestEntryList::totals()
{
    QFETCH(int, option);
    QFETCH(QString, destination);
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QList<ListRow> entries = kSortEntries;
    // 사시럽 has no quantity at all, so it must raise the number of entries while adding nothing to
    // the other figures.
    entries << ListRow {"바캡슐", "600", "제조사", "O'Brien", 1500, 3, 4}
            << ListRow {"사시럽", "700", "제조사", "한미약품", 7, 0, 0};
    QVERIFY(addEntries(entries));
    w->selectReturnGroup(option);
    // The text goes in after the group, because choosing another group empties the box.
    control<QLineEdit>(w, "destinationFilterBox")->setText(destination);
    // The strip reads the group and the box directly here; no query has been run, and the list
    // itself plays no part in the figures.
    w->refreshTotals();

    const QString groups[] = {QString(), "제조사", "도매상", "약사회"};
    qint64 count = 0, full = 0, opened = 0, fullAmount = 0, openedAmount = 0, total = 0;
    for (const ListRow &e : entries) {
        // Option 0 takes every group, so the empty first element of the array is never compared.
        if (option > 0 && e.type != groups[option])
            continue;
        // A destination has to match as a whole once its blanks are trimmed; a part of a name is
        // not enough.
        if (!destination.trimmed().isEmpty() && e.destination != destination.trimmed())
            continue;
        ++count;
        full += e.full;
        opened += e.opened;
        fullAmount += e.cost * e.full;
        openedAmount += e.cost * e.opened;
        total += e.cost * (e.full + e.opened);
    }
    // A data row that matched no entry would compare blanks with blanks and prove nothing, so that
    // case is refused here and left to totalsEmpty.
    QVERIFY(count > 0);
    QCOMPARE(totalsOf(w),
             (QStringList {fmt(count), fmt(full), fmt(fullAmount), fmt(opened), fmt(openedAmount), fmt(total)}));
}

void TestEntryList::totalsEmpty_data()
{
    QTest::addColumn<bool>("withRows");
    QTest::addColumn<int>("option");
    QTest::newRow("empty table") << false << 0;
    QTest::newRow("group without entries") << true << 1;
}

// With nothing to sum, all six figures are blank, the number of entries included. The second row
// has one wholesaler entry in the table but asks for the manufacturers, so the blanks must come
// from the filter and not from an empty table.
void TestEntryList::totalsEmpty()
{
    QFETCH(bool, withRows);
    QFETCH(int, option);
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    if (withRows)
        QVERIFY(addEntries({{"가정", "1", "도매상", "지오영", 10, 1, 1}}));
    w->selectReturnGroup(option);
    control<QPushButton>(w, "filterButton")->click();
    QCOMPARE(totalsOf(w), QStringList(6, QString()));
}

// Pushes the count and the amounts past a thousand. Only the first entry has a price and a full
// pack, and every entry has one opened unit: 1,234 opened units are worth 1 * 1,234,567, and both
// amounts together make 2,469,134.
void TestEntryList::totalsDigitGroups()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QList<ListRow> many;
    for (int i = 0; i < 1234; ++i)
        many << ListRow {QStringLiteral("약%1").arg(i), QString(),      "약사회", "약사회",
                         i == 0 ? 1234567 : 0,          i == 0 ? 1 : 0, 1};
    QVERIFY(addEntries(many));
    w->selectReturnGroup(3);
    control<QPushButton>(w, "filterButton")->click();
    QCOMPARE(totalsOf(w), (QStringList {"1,234", "1", "1,234,567", "1,234", "1,234,567", "2,469,134"}));
}

void TestEntryList::totalsLargestSumsShowWhole()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    // Ten entries near the largest amount a row can hold, and quantities of ten million.
    QList<ListRow> large;
    // The costs add up to 2038001398 + 9 * 2038001395 = 20,380,013,953, which is beyond 32 bits
    // although each cost fits in them.
    for (int i = 0; i < 10; ++i)
        large << ListRow {QStringLiteral("약%1").arg(i),    QString(),      "제조사",      "한미",
                          i == 0 ? 2038001398 : 2038001395, i == 0 ? 1 : 0, i == 1 ? 1 : 0};
    QVERIFY(addEntries(large));
    // The large quantities are written straight into the table after the entries are stored. Each
    // goes to a single row, so the sum of either quantity column is exactly 10,000,000.
    QVERIFY(f.sql("update St_Drug set stUnitA = 10000000 where EtcName = '약0'"));
    QVERIFY(f.sql("update St_Drug set stUnitP = 10000000 where EtcName = '약1'"));
    // The strip adds up the stored amounts and does not multiply cost by quantity. Giving the
    // three amount columns the cost of their row therefore makes all three sums equal, even for
    // rows whose quantities are zero.
    QVERIFY(f.sql("update St_Drug set Price = Cost, Price_A = Cost, Price_P = Cost"));
    w->refreshTotals();
    QCOMPARE(totalsOf(w),
             (QStringList {"10", "10,000,000", "20,380,013,953", "10,000,000", "20,380,013,953", "20,380,013,953"}));

    // Every figure is drawn whole inside its own box in the strip's own font, and the boxes and
    // captions stand left to right in the strip's order without overlapping.
    settleEvents();
    // The width is measured in the font the label really draws with, and that font must equal the
    // label's own. Together the two checks say that the figure fits without having been made
    // smaller.
    for (const QString &name : totalLabelNames()) {
        auto *value = qobject_cast<FittingLabel *>(control<QLabel>(w, name));
        QVERIFY(value);
        const QString text = value->text();
        QVERIFY2(QFontMetrics(value->shownFont(), value).horizontalAdvance(text) <= value->textSpace(),
                 qPrintable(text));
        QCOMPARE(value->shownFont(), value->font());
    }
    const QStringList strip
        = {"itemCountCaption",      "itemCountLabel",      "fullPacksCaption",    "fullQuantityCaption",
           "fullQuantityLabel",     "fullAmountCaption",   "fullAmountLabel",     "openedCaption",
           "openedQuantityCaption", "openedQuantityLabel", "openedAmountCaption", "openedAmountLabel",
           "totalAmountCaption",    "totalAmountLabel"};
    // right() is the last pixel inside a label, so neighbours that touch still pass: a box at x 10
    // with width 20 ends at 29, and the next may start at 30.
    for (int i = 1; i < strip.size(); ++i)
        QVERIFY2(control<QLabel>(w, strip.at(i - 1))->geometry().right() < control<QLabel>(w, strip.at(i))->x(),
                 qPrintable(strip.at(i)));
    QVERIFY(control<QLabel>(w, "totalAmountLabel")->geometry().right() < control<QGroupBox>(w, "totalsFrame")->width());
}

// Each row's values are sums that leave the 32-bit range or start at its edge. For example,
// -2147483648 + 5 is -2,147,483,643, and a thousand times the lowest value is -2,147,483,648,000,
// the widest text the strip is tested with.
void TestEntryList::totalsOutOfRangeShowWhole_data()
{
    // Quantities and amounts that another program wrote, each column of every entry the same.
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<QString>("shown");
    QTest::newRow("just below the 32-bit floor") << QList<qint64> {-2147483648, 5} << "-2,147,483,643";
    QTest::newRow("just above the 32-bit ceiling") << QList<qint64> {2147483647, 7} << "2,147,483,654";
    QTest::newRow("two 32-bit floors") << QList<qint64> {-2147483648, -2147483648} << "-4,294,967,296";
    QTest::newRow("a thousand 32-bit floors") << QList<qint64>(1000, -2147483648) << "-2,147,483,648,000";
}

void TestEntryList::totalsOutOfRangeShowWhole()
{
    QFETCH(QList<qint64>, values);
    QFETCH(QString, shown);
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QList<ListRow> rows;
    // The rows begin as ordinary entries with small numbers, and their names carry the index by
    // which the updates below find them again.
    for (int i = 0; i < values.size(); ++i)
        rows << ListRow {QStringLiteral("약%1").arg(i), QString(), "제조사", "한미", 1, 1, 1};
    QVERIFY(addEntries(rows));
    // Up to a thousand updates follow, so they share one transaction.
    QVERIFY(f.db().transaction());
    // arg() fills the lowest numbered marker that is left, in all its places. The first call puts
    // the index into the name, and the second puts one value into all five columns.
    for (int i = 0; i < values.size(); ++i)
        QVERIFY(f.sql(QStringLiteral("update St_Drug set stUnitA = %2, stUnitP = %2, Price = %2, Price_A = %2, "
                                     "Price_P = %2 where EtcName = '약%1'")
                          .arg(i)
                          .arg(values.at(i))));
    QVERIFY(f.db().commit());
    w->refreshTotals();
    // The five sums after the count are alike because every column of a row holds the same number.
    QCOMPARE(totalsOf(w), (QStringList {formatNumber(qint64(values.size())), shown, shown, shown, shown, shown}));
    // Drawn at the window's opening size, every figure fits inside its box with its sign, in the
    // strip's own font.
    settleEvents();
    for (const QString &name : totalLabelNames()) {
        auto *value = qobject_cast<FittingLabel *>(control<QLabel>(w, name));
        QVERIFY(value);
        const QFont font = value->shownFont();
        QVERIFY2(QFontMetrics(font, value).horizontalAdvance(value->text()) <= value->textSpace(),
                 qPrintable(name + QLatin1Char(' ') + value->text()));
        // Shows that the box has real room, so the width check above was not met by an empty text
        // in a box without any space.
        QVERIFY(value->textSpace() > 0);
        QCOMPARE(font, value->font());
    }
}

// Puts the largest and smallest 32-bit numbers into the grid and measures the text and font the
// delegate would paint with. The drug codes "1" and "2" fix the rows: 큰정 is row 0 and 작은정 is row
// 1.
void TestEntryList::largestFiguresShowWholeInTheirCells()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries({{"큰정", "1", "제조사", "한미", 1, 1, 0}, {"작은정", "2", "제조사", "한미", 1, 1, 0}}));
    QVERIFY(f.sql("update St_Drug set Cost = 2147483647, Price_A = 2147483647, Price = 2147483647, "
                  "stUnitA = 2147483647 where EtcName = '큰정'"));
    QVERIFY(f.sql("update St_Drug set Cost = -2147483648, Price = -2147483648 where EtcName = '작은정'"));
    showWholeTable(w);
    auto *grid = control<QTableView>(w, "entryList");
    // initStyleOption is protected in the delegate. The probe makes it callable, so the test sees
    // the text and font after the delegate has adjusted them to the cell.
    NumberCellProbe probe;
    int checked = 0;
    for (int row = 0; row < 2; ++row) {
        for (const char *field : {"Cost", "stUnitA", "Price"}) {
            const QModelIndex cell = grid->model()->index(row, w->entryRecords()->columnOf(QString::fromLatin1(field)));
            QStyleOptionViewItem option;
            option.initFrom(grid);
            option.widget = grid;
            option.font = grid->font();
            option.rect = grid->visualRect(cell);
            // visualRect gives an empty rectangle for a cell that is not laid out or is hidden,
            // and nothing could be measured against that.
            QVERIFY(option.rect.width() > 0);
            probe.initStyleOption(&option, cell);
            // Only the extreme figures are of interest. The quantity of 작은정 is still 1 and is
            // passed over here.
            if (!option.text.endsWith(QStringLiteral("147,483,647")) && option.text != QStringLiteral("-2,147,483,648"))
                continue;
            // The two pixels taken off the width keep the text from touching the cell's edges.
            QVERIFY2(QFontMetrics(option.font).horizontalAdvance(option.text) <= option.rect.width() - 2,
                     qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(field), option.text)));
            ++checked;
        }
    }
    // Three figures of 큰정 and two of 작은정 must have been measured. Without this count, a change in
    // the number format would let the loop skip every cell and still pass.
    QCOMPARE(checked, 5);
    // A figure that fits keeps the grid's own font.
    QStyleOptionViewItem small;
    small.initFrom(grid);
    small.widget = grid;
    small.font = grid->font();
    small.rect = QRect(0, 0, 400, 20);
    probe.initStyleOption(&small, grid->model()->index(0, w->entryRecords()->columnOf(QStringLiteral("Price"))));
    QCOMPARE(small.font, grid->font());
}

// Follows the two things a sort option sets: the order clause, which later queries use, and the
// index on the entries, which orders the whole table. The options are clicked in a chain, so each
// expected list also shows that nothing of the previous order is left.
void TestEntryList::sortSequence()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kSortEntries));
    showWholeTable(w);
    // At start the list is in drug-code order, although "약품명" shows as chosen.
    QVERIFY(control<QRadioButton>(w, "sortByNameButton")->isChecked());
    QCOMPARE(EntryFilter::orderClause(w->listOrder()), QString());
    // The codes run 050, 100, 200, 300, 400, which gives 마정, 나정, 가정, 다정, 라정. This differs from the
    // name order, so the checked option cannot be what ordered the list.
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"마정", "나정", "가정", "다정", "라정"}));
    const QStringList totalsBefore = totalsOf(w);

    clickOption(control<QRadioButton>(w, "sortByDestinationButton"));
    // Group comes first, then destination, then drug name: 도매상 with 백제약품 (라정), 도매상 with 지오영 (가정,
    // 마정), 약사회 (나정) and 제조사 (다정).
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"라정", "가정", "마정", "나정", "다정"}));
    QCOMPARE(EntryFilter::orderClause(w->listOrder()), QStringLiteral(" Order By tmType, tmName, SplName, EtcName"));
    QCOMPARE(testContext().entries->index(), QStringLiteral("MT_TmType"));

    clickOption(control<QRadioButton>(w, "sortByNameButton"));
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"가정", "나정", "다정", "라정", "마정"}));
    QCOMPARE(EntryFilter::orderClause(w->listOrder()), QStringLiteral(" Order By EtcName"));

    clickOption(control<QRadioButton>(w, "sortByEntryOrderButton"));
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"다정", "가정", "나정", "라정", "마정"}));
    QCOMPARE(EntryFilter::orderClause(w->listOrder()), QString());
    // Entry order means no index and no clause, so the rows come back as they were inserted.
    QCOMPARE(testContext().entries->index(), QString());

    // Sorting keeps the context's recordset in the window, leaves it with a current row, and does
    // not touch the totals.
    QCOMPARE(w->entryRecords(), testContext().entries.get());
    QVERIFY(w->entryRecords()->hasCurrent());
    QCOMPARE(totalsOf(w), totalsBefore);
}

void TestEntryList::sortOptionsActHoweverChosen_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("checked by the program or the keyboard") << "setChecked";
    QTest::newRow("a screen reader's press") << "press";
    QTest::newRow("a screen reader's toggle") << "toggle";
}

// An option must act on being chosen, whichever way that happens, and not only on a mouse click.
// The name option comes last in the first round because it is already checked at the start, and
// checking a checked button changes nothing.
void TestEntryList::sortOptionsActHoweverChosen()
{
    QFETCH(QString, way);
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kSortEntries));
    showWholeTable(w);
    const QStringList totalsBefore = totalsOf(w);
    chooseOptionBy(control<QRadioButton>(w, "sortByDestinationButton"), way);
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"라정", "가정", "마정", "나정", "다정"}));
    QCOMPARE(EntryFilter::orderClause(w->listOrder()), QStringLiteral(" Order By tmType, tmName, SplName, EtcName"));
    chooseOptionBy(control<QRadioButton>(w, "sortByEntryOrderButton"), way);
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"다정", "가정", "나정", "라정", "마정"}));
    QCOMPARE(EntryFilter::orderClause(w->listOrder()), QString());
    chooseOptionBy(control<QRadioButton>(w, "sortByNameButton"), way);
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"가정", "나정", "다정", "라정", "마정"}));
    QCOMPARE(EntryFilter::orderClause(w->listOrder()), QStringLiteral(" Order By EtcName"));
    QCOMPARE(totalsOf(w), totalsBefore);

    // Chosen while a query's result is shown, the option leaves the whole table in its order;
    // a click on it, once chosen, puts the whole table in that order.
    chooseOptionBy(control<QRadioButton>(w, "sortByDestinationButton"), way);
    // From here a query's result is on screen, where an option may change the order for later
    // queries but must leave the visible rows alone.
    w->selectReturnGroup(2);
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"라정", "가정", "마정"}));
    chooseOptionBy(control<QRadioButton>(w, "sortByNameButton"), way);
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"라정", "가정", "마정"}));
    clickOption(control<QRadioButton>(w, "allGroupsButton"));
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    // The name option was chosen while the query's result was shown, so it never reached the index
    // of the whole table. The destination order set before the query is therefore still in force.
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"라정", "가정", "마정", "나정", "다정"}));
    // This option is already checked, so no change of state takes place; the click itself has to
    // put the table in order.
    clickOption(control<QRadioButton>(w, "sortByNameButton"));
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"가정", "나정", "다정", "라정", "마정"}));
}

void TestEntryList::queryKeepsOrderUntilNextQuery()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kSortEntries));
    showWholeTable(w);
    clickOption(control<QRadioButton>(w, "sortByDestinationButton")); // the whole table by destination
    w->selectReturnGroup(2);
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"라정", "가정", "마정"}));
    // Kept to show below that the list still holds the very same recordset, which means the sort
    // option did not run the query again.
    Recordset *shown = w->entryRecords();

    clickOption(control<QRadioButton>(w, "sortByNameButton"));
    QCOMPARE(w->entryRecords(), shown);
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"라정", "가정", "마정"}));
    QCOMPARE(EntryFilter::orderClause(w->listOrder()), QStringLiteral(" Order By EtcName"));
    // The clause has moved on to the drug name while the index stays at the destination. This
    // difference is what makes the last two queries of this test come out in different orders.
    QCOMPARE(testContext().entries->index(), QStringLiteral("MT_TmType"));

    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"가정", "라정", "마정"}));

    // "전체" shows the whole table in the order of the index last set on it, not by name.
    clickOption(control<QRadioButton>(w, "allGroupsButton"));
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(w->entryRecords(), testContext().entries.get());
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"라정", "가정", "마정", "나정", "다정"}));
}

// A reading that fails must be reported to the user, because an empty list alone would look as if
// there were no entries. The table is renamed to force the failure and renamed back to show that
// the window recovers without a restart.
void TestEntryList::failedRereadIsToldNotShownEmpty()
{
    MainWindowFixture f;
    RecordingMessages msgs(f.context());
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kSortEntries));
    showWholeTable(w);
    clickOption(control<QRadioButton>(w, "allGroupsButton"));
    // The entries cannot be read for a while (another program has the table in hand).
    QVERIFY(testContext().database->execute("ALTER TABLE St_Drug RENAME TO St_Drug_away"));
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    // Both readings are told: the list's own, then the totals'.
    QCOMPARE(msgs.shown.size(), 2);
    for (const ShownMessage &told : msgs.shown) {
        // The user reads a Korean sentence first, and the database's own words follow in brackets
        // on the next line. Only the start of those words is compared.
        QVERIFY2(told.text.startsWith("자료를 읽지 못했습니다. ") && told.text.contains("\n(no such table"),
                 qPrintable(told.text));
        QCOMPARE(told.icon, MsgIcon::Warning);
    }

    // Readable again: the next query shows every entry and tells nothing.
    QVERIFY(testContext().database->execute("ALTER TABLE St_Drug_away RENAME TO St_Drug"));
    // Clears the two warnings so that the next check sees only what the second query reports.
    msgs.clear();
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(msgs.texts(), QStringList());
    QCOMPARE(rowNames(w->entryRecords()).size(), kSortEntries.size());
}

// The expected names are in drug-name order, since the test picks that option before it queries.
// The last row expects no entries, which also covers the empty result.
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
    MainWindow *w = openWindow(f);
    QList<ListRow> entries = kSortEntries;
    entries << ListRow {"바정", "900", "제조사", "O'Brien", 10, 1, 0}
            << ListRow {"아정", "901", "약사회", "약사회", 10, 1, 0};
    QVERIFY(addEntries(entries));
    showWholeTable(w);
    clickOption(control<QRadioButton>(w, "sortByNameButton"));
    clickOption(control<QRadioButton>(w, groupFilterButtonName(option)));
    control<QLineEdit>(w, "destinationFilterBox")->setText(destination);
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    // A group query must give the window a recordset of its own; filtering the shared one would
    // change what the rest of the program sees as the whole table.
    QVERIFY(w->entryRecords() != testContext().entries.get());
    QCOMPARE(rowNames(w->entryRecords()), names);
    // A result with rows opens on its first row, and an empty one has no current row at all.
    QCOMPARE(w->entryRecords()->hasCurrent(), !names.isEmpty());
    if (!names.isEmpty())
        QCOMPARE(w->entryRecords()->currentRow(), 0);
    QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), names.isEmpty() ? QString() : QString::number(names.size()));
    // The blanks around a name are ignored for the search but stay in the box as typed.
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), destination);
}

// Walks through all four group options and checks the box, the focus and, at the end, that the
// list and the totals are as before. Only the query button may apply a choice.
void TestEntryList::optionClicksChangeNothingUntilQuery()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kSortEntries));
    showWholeTable(w);
    w->refreshTotals();
    const QStringList totals = totalsOf(w);
    const QStringList names = rowNames(w->entryRecords());

    clickOption(control<QRadioButton>(w, "wholesalerFilterButton"));
    QVERIFY(control<QLineEdit>(w, "destinationFilterBox")->isEnabled());
    // The focus may arrive only after further events have been handled, so the check is repeated
    // until it holds or times out.
    QTRY_COMPARE(focusName(), QStringLiteral("destinationFilterBox"));
    typeText(control<QLineEdit>(w, "destinationFilterBox"), QStringLiteral("지오영"));
    clickOption(control<QRadioButton>(w, "manufacturerFilterButton"));
    QVERIFY(control<QLineEdit>(w, "destinationFilterBox")->isEnabled());
    // The wholesaler's name typed above must not stay behind as a filter on the manufacturers.
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), QString());
    typeText(control<QLineEdit>(w, "destinationFilterBox"), QStringLiteral("한미"));
    clickOption(control<QRadioButton>(w, "associationFilterButton"));
    QVERIFY(!control<QLineEdit>(w, "destinationFilterBox")->isEnabled());
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), QString());
    // The association leaves nothing to type, so the focus goes past the disabled box to the query
    // button.
    QTRY_COMPARE(focusName(), QStringLiteral("filterButton"));
    clickOption(control<QRadioButton>(w, "allGroupsButton"));
    QVERIFY(!control<QLineEdit>(w, "destinationFilterBox")->isEnabled());
    QCOMPARE(focusName(), QStringLiteral("filterButton"));

    QCOMPARE(w->entryRecords(), testContext().entries.get());
    QCOMPARE(rowNames(w->entryRecords()), names);
    QCOMPARE(totalsOf(w), totals);
}

void TestEntryList::groupOptionsActHoweverChosen_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("checked by the program or the keyboard") << "setChecked";
    QTest::newRow("a screen reader's press") << "press";
    QTest::newRow("a screen reader's toggle") << "toggle";
}

// Runs the rules for the destination box through each way of choosing an option. Both queries are
// there to show that the group really became the filter and did not just change the look of the
// controls.
void TestEntryList::groupOptionsActHoweverChosen()
{
    QFETCH(QString, way);
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kSortEntries));
    showWholeTable(w);
    auto *box = control<QLineEdit>(w, "destinationFilterBox");
    QVERIFY(!box->isEnabled());
    chooseOptionBy(control<QRadioButton>(w, "wholesalerFilterButton"), way);
    QVERIFY(box->isEnabled());
    box->setText(QStringLiteral("지오영"));
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(rowNames(w->entryRecords()), (QStringList {"가정", "마정"}));
    // Another group empties the box; the association's disables it.
    chooseOptionBy(control<QRadioButton>(w, "manufacturerFilterButton"), way);
    QVERIFY(box->isEnabled());
    QCOMPARE(box->text(), QString());
    chooseOptionBy(control<QRadioButton>(w, "associationFilterButton"), way);
    QVERIFY(!box->isEnabled());
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(rowNames(w->entryRecords()), QStringList {"나정"});
}

void TestEntryList::focusColourAndSelection()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    w->selectReturnGroup(2);
    // The focus is parked on the button first, so that the box below receives a real change of
    // focus, which is what sets the colour and the selection.
    control<QPushButton>(w, "filterButton")->setFocus();
    control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("지오영  "));
    control<QLineEdit>(w, "destinationFilterBox")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("destinationFilterBox"));
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->palette().color(QPalette::Base),
             QToolTip::palette().color(QPalette::ToolTipBase));
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->selectionStart(), 0);
    // The box holds two trailing blanks, and the selection stops before them: three characters
    // from position 0.
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->selectedText(), QStringLiteral("지오영"));
    control<QTableView>(w, "entryList")->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("entryList"));
    QCOMPARE(control<QTableView>(w, "entryList")->palette().color(QPalette::Base),
             QToolTip::palette().color(QPalette::ToolTipBase));
    // The colour belongs to the focus alone, so the box has to return to the application's normal
    // base colour when the list takes over.
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->palette().color(QPalette::Base),
             QApplication::palette().color(QPalette::Base));
}

// The kind is the code the new supplier must be stored with under the chosen group. The last row
// answers no, so its kind is never looked at.
void TestEntryList::addSupplier_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("kind");
    QTest::newRow("제약회사, yes") << 1 << true << "제약";
    QTest::newRow("도매상, yes") << 2 << true << "도매";
    QTest::newRow("도매상, no") << 2 << false << "";
}

// Pressing Return on a name that is not among the suppliers asks whether to add it. The typed name
// has blanks around it and an apostrophe inside, so the test also covers trimming and quoting.
void TestEntryList::addSupplier()
{
    QFETCH(int, option);
    QFETCH(bool, yes);
    QFETCH(QString, kind);
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    // The answer has to be in place before Return is pressed, because the question is asked and
    // answered while that key is handled.
    messages.answers << yes;
    MainWindow *w = openWindow(f);
    const int before = f.count("select count(*) from SplData");
    clickOption(control<QRadioButton>(w, groupFilterButtonName(option)));
    QTRY_COMPARE(focusName(), QStringLiteral("destinationFilterBox"));
    typeText(control<QLineEdit>(w, "destinationFilterBox"), QStringLiteral(" 새한'약품 "));
    pressKey(Qt::Key_Return);

    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].kind, QStringLiteral("ask"));
    QCOMPARE(messages.shown[0].text, QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"));
    QCOMPARE(messages.shown[0].title, QStringLiteral("명칭 추가"));
    QVERIFY(messages.shown[0].yesIsDefault);
    // The text in the box stays exactly as typed; only the stored name below is without its
    // blanks.
    QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), QStringLiteral(" 새한'약품 "));
    if (yes) {
        QCOMPARE(f.count("select count(*) from SplData"), before + 1);
        // The doubled apostrophe is how SQL writes a single one inside a text. The whole name is
        // compared, so a supplier stored with its blanks would not be counted.
        QCOMPARE(f.count(QStringLiteral("select count(*) from SplData where splname = '새한''약품' and splcode = '%1' "
                                        "and repcode is null")
                             .arg(kind)),
                 1);
        QCOMPARE(focusName(), QStringLiteral("filterButton"));
    } else {
        QCOMPARE(f.count("select count(*) from SplData"), before);
        // After a no the user stays in the box and can correct the name.
        QCOMPARE(focusName(), QStringLiteral("destinationFilterBox"));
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
    RecordingMessages messages(f.context());
    MainWindow *w = openWindow(f);
    const int before = f.count("select count(*) from SplData");
    // Finds the name the dialog should return. The dialog's second row has to be the second match
    // in stored order, because one press of Down from the first row leads there. In SQLite, instr
    // finds an empty text in any name, so an empty box matches every supplier.
    const auto second = testContext().database->singleRow(
        QStringLiteral("select splname from SplData where instr(splname, ?) > 0 order by rowid limit 1 offset 1"),
        {typed});
    QVERIFY(second);
    clickOption(control<QRadioButton>(w, "wholesalerFilterButton"));
    QTRY_COMPARE(focusName(), QStringLiteral("destinationFilterBox"));
    typeText(control<QLineEdit>(w, "destinationFilterBox"), typed);
    // No count can be -1, so the comparison after the dialog fails if the function for the dialog
    // never ran.
    int rows = -1;
    QString caption;
    // Must be set up before the key that opens the dialog, since that key press does not return
    // while the dialog is open.
    whenModal([&](QWidget *dlg) {
        auto *form2 = qobject_cast<LookupDialog *>(dlg);
        QVERIFY(form2);
        caption = dlg->windowTitle();
        rows = form2->records()->recordCount();
        QTRY_COMPARE(focusName(), QStringLiteral("supplierList"));
        pressKey(Qt::Key_Down);
        pressKey(cancel ? Qt::Key_Escape : Qt::Key_Return);
    });
    pressKey(Qt::Key_Down);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(caption, QStringLiteral("제약/도매 명칭 검색"));
    // The dialog lists every supplier whose name contains the typed text, whatever group is
    // selected.
    QCOMPARE(rows, f.count(QStringLiteral("select count(*) from SplData where instr(splname, '%1') > 0").arg(typed)));
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(f.count("select count(*) from SplData"), before);
    // Cancelling gives back the typed text and the focus, as if the dialog had not been opened. A
    // picked name replaces the text, and the focus moves on to the query button.
    if (cancel) {
        QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), typed);
        QTRY_COMPARE(focusName(), QStringLiteral("destinationFilterBox"));
    } else {
        QCOMPARE(control<QLineEdit>(w, "destinationFilterBox")->text(), second->value(0).toString());
        QTRY_COMPARE(focusName(), QStringLiteral("filterButton"));
    }
}

// Checks the marks three ways: the text and horizon the delegate reports, the colours that reach
// the screen, and the change when the day moves on. The whole table is in drug-code order, so row
// n is entry n of the dated list.
void TestEntryList::expiryMarks()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kDatedEntries));
    showWholeTable(w);
    auto *grid = control<QTableView>(w, "entryList");
    const int column = w->entryRecords()->columnOf("TimeDate");
    auto *marks = qobject_cast<ExpiryDelegate *>(grid->itemDelegateForColumn(column));
    QVERIFY(marks);
    // A date with a mark keeps its own text in front. The entry without its day still shows what
    // was stored, followed by the mark for no date.
    const QStringList shown = {"2025-06-14 지남",
                               "2025-06-15 3개월",
                               "2025-12-15 6개월",
                               "2026-06-15 12개월",
                               "2026-06-16",
                               "2025-06- 없음",
                               "없음",
                               "2024-02-29 지남"};
    const QList<ExpiryHorizon> horizons
        = {ExpiryHorizon::Expired,        ExpiryHorizon::Within3Months, ExpiryHorizon::Within6Months,
           ExpiryHorizon::Within12Months, ExpiryHorizon::Later,         ExpiryHorizon::NoDate,
           ExpiryHorizon::NoDate,         ExpiryHorizon::Expired};
    auto cell = [&](int row) { return grid->model()->index(row, column); };
    for (int row = 0; row < shown.size(); ++row) {
        QCOMPARE(marks->shownText(cell(row)), shown[row]);
        QCOMPARE(marks->horizonAt(cell(row)), horizons[row]);
    }

    // On the screen: each tinted cell mostly in its tint, the highlighted row's too, framed by
    // the highlight; a later date on the highlight has none.
    grid->setFocus();
    grid->selectRow(0);
    QTRY_VERIFY(grid->selectionModel()->isRowSelected(0, QModelIndex()));
    // The viewport is grabbed and not the whole grid, because visualRect counts from the
    // viewport's corner. The plain RGB format keeps transparency out of the exact colour
    // comparison.
    const QImage image = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
    for (int row = 0; row < shown.size(); ++row) {
        const QRect rect = grid->visualRect(cell(row));
        const QColor tint = ExpiryDelegate::horizonColor(horizons[row]);
        // A horizon without a tint gives an invalid colour, and there is nothing to look for in
        // its cell.
        if (tint.isValid())
            QVERIFY2(shareOf(image, rect, tint) > 0.5, qPrintable(shown[row]));
    }
    // On the selected row the tint fills the cell and the highlight is left as a frame, so a small
    // share is enough.
    QVERIFY(shareOf(image, grid->visualRect(cell(0)), highlight) > 0.05);
    grid->selectRow(4);
    const QImage later = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Row 4 is the later date. It has no tint, so the highlight must fill most of its cell.
    QVERIFY(shareOf(later, grid->visualRect(cell(4)), highlight) > 0.5);

    // The program's day moves on: today's entry is expired tomorrow.
    f.clock().set(QDateTime(QDate(2025, 6, 16), QTime(0, 0)));
    QCOMPARE(marks->shownText(cell(1)), QStringLiteral("2025-06-15 지남"));
    // A query keeps the marks on the column.
    w->selectReturnGroup(2);
    control<QPushButton>(w, "filterButton")->click();
    QCOMPARE(grid->itemDelegateForColumn(w->entryRecords()->columnOf("TimeDate")), marks);
}

// The horizon is the position in the expiry box, with 0 for every date. The periods include one
// another but never the expired entries: 6 months holds 나정 (today) and 다정 (2025-12-15), while 아정
// from 2024 appears only under expired. Entries without a full date are in none of them.
void TestEntryList::expiryFilter_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("horizon");
    QTest::addColumn<QStringList>("names"); // by drug name
    // clang-format off
    QTest::newRow("all, expired")         << 0 << "" << 1 << QStringList {"가정", "아정"};
    QTest::newRow("all, 3 months")        << 0 << "" << 2 << QStringList {"나정"};
    QTest::newRow("all, 6 months")        << 0 << "" << 3 << QStringList {"나정", "다정"};
    QTest::newRow("all, 12 months")       << 0 << "" << 4 << QStringList {"나정", "다정", "라정"};
    QTest::newRow("제약회사, expired")    << 1 << "" << 1 << QStringList {"가정"};
    QTest::newRow("제약회사, 12 months")  << 1 << "" << 4 << QStringList {"라정"};
    QTest::newRow("도매상, expired")      << 2 << "" << 1 << QStringList {"아정"};
    QTest::newRow("도매상, 6 months")     << 2 << "" << 3 << QStringList {"나정", "다정"};
    QTest::newRow("도매상 지오영, 6 months") << 2 << "지오영" << 3 << QStringList {"나정"};
    QTest::newRow("약사회, 12 months")    << 3 << "" << 4 << QStringList {};
    QTest::newRow("약사회, every date")   << 3 << "" << 0 << QStringList {"마정"};
    // clang-format on
}

void TestEntryList::expiryFilter()
{
    QFETCH(int, option);
    QFETCH(QString, destination);
    QFETCH(int, horizon);
    QFETCH(QStringList, names);
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kDatedEntries));
    showWholeTable(w);
    clickOption(control<QRadioButton>(w, "sortByNameButton"));
    clickOption(control<QRadioButton>(w, groupFilterButtonName(option)));
    control<QLineEdit>(w, "destinationFilterBox")->setText(destination);
    control<QComboBox>(w, "expiryFilterBox")->setCurrentIndex(horizon);
    // The position is used directly as an ExpiryChoice, so the box must list its choices in the
    // order of that enum.
    QCOMPARE(control<QComboBox>(w, "expiryFilterBox")->currentText(), expiryChoiceText(ExpiryChoice(horizon)));
    // The choice takes effect with the query, as the group does.
    QCOMPARE(w->entryRecords(), testContext().entries.get());
    QTest::mouseClick(control<QPushButton>(w, "filterButton"), Qt::LeftButton);
    QCOMPARE(rowNames(w->entryRecords()), names);
    // The totals strip follows the same filter.
    QCOMPARE(control<QLabel>(w, "itemCountLabel")->text(), names.isEmpty() ? QString() : QString::number(names.size()));
    // The counts of the status bar are every entry's, whatever the list shows.
    QCOMPARE(control<QLabel>(w, "expiryCountsLabel")->text(),
             QStringLiteral("기한 지남 2 · 3개월 이내 1 · 6개월 이내 2 · 12개월 이내 3 · 날짜 없음 2"));
}

void TestEntryList::expiryCountsAfterChangeAndDelete()
{
    MainWindowFixture f;
    RecordingMessages messages(f.context());
    MainWindow *w = openWindow(f);
    QVERIFY(addEntries(kDatedEntries));
    showWholeTable(w);
    // refreshTotals also brings the counts in the status bar up to date.
    w->refreshTotals();
    auto *counts = control<QLabel>(w, "expiryCountsLabel");
    QCOMPARE(counts->text(), QStringLiteral("기한 지남 2 · 3개월 이내 1 · 6개월 이내 2 · 12개월 이내 3 · 날짜 없음 2"));

    // A change of the first entry's expiry (expired) to within 3 months, through the entry
    // dialog, shows at once in the bar.
    w->entryRecords()->setCurrentRow(0);
    const bool saved = openEntry(w, false, true, [&](EntryDialog *d) {
        // The date is set only when the dialog has nothing left to load, so that values still
        // arriving cannot replace it.
        QVERIFY(waitFor([d] { return !d->loadPending(); }));
        control<DateBox>(d, "expiryDateBox")->setMaskedText(QStringLiteral("2025-07-01"));
        QTest::mouseClick(control<QPushButton>(d, "saveEntryButton"), Qt::LeftButton);
    });
    QVERIFY2(saved, qPrintable(messages.texts().join(QLatin1Char('\n'))));
    // One entry leaves the expired ones. Its new date lies within 3 months and so within the
    // longer periods too, which raises all three counts by one.
    QCOMPARE(counts->text(), QStringLiteral("기한 지남 1 · 3개월 이내 2 · 6개월 이내 3 · 12개월 이내 4 · 날짜 없음 2"));

    // A delete of the entry without a day (sorted by drug name: the sixth).
    clickOption(control<QRadioButton>(w, "sortByNameButton"));
    w->entryRecords()->setCurrentRow(5);
    // Makes sure the right entry is current before the delete; removing a dated one would change
    // other counts.
    QCOMPARE(w->entryRecords()->text(QStringLiteral("EtcName")), QStringLiteral("바정"));
    QTest::mouseClick(control<QPushButton>(w, "deleteEntryButton"), Qt::LeftButton);
    QCOMPARE(counts->text(), QStringLiteral("기한 지남 1 · 3개월 이내 2 · 6개월 이내 3 · 12개월 이내 4 · 날짜 없음 1"));
    // Neither the save nor the delete may have asked or reported anything.
    QVERIFY(messages.shown.isEmpty());
}

// Unlike the totals strip, which leaves a zero blank, the status bar writes every count as a
// figure. The single entry is dated today, so it counts in all three periods.
void TestEntryList::expiryCountsShowZero()
{
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    auto *counts = control<QLabel>(w, "expiryCountsLabel");
    // An empty table: every count is a figure.
    w->refreshTotals();
    QCOMPARE(counts->text(), QStringLiteral("기한 지남 0 · 3개월 이내 0 · 6개월 이내 0 · 12개월 이내 0 · 날짜 없음 0"));
    // One entry within 3 months: the other horizons still show their zeros.
    QVERIFY(addEntries({kDatedEntries.at(1)}));
    w->refreshTotals();
    QCOMPARE(counts->text(), QStringLiteral("기한 지남 0 · 3개월 이내 1 · 6개월 이내 1 · 12개월 이내 1 · 날짜 없음 0"));
}

void TestEntryList::screenshot()
{
    // A picture of tab 1 with entries, to compare with the form's layout by eye.
    MainWindowFixture f;
    MainWindow *w = openWindow(f);
    QList<ListRow> entries = kSortEntries;
    // The remainders vary the quantities: full packs run through 0, 30 and 60 and opened units
    // through 0 to 6, so the picture shows blank cells beside filled ones.
    for (int i = 0; i < 30; ++i)
        entries << ListRow {QStringLiteral("아모디핀정%1mg(한미)").arg(i + 1),
                            QStringLiteral("64305%1").arg(1000 + i),
                            "도매상",
                            "지오영",
                            380 + i,
                            30 * (i % 3),
                            i % 7};
    QVERIFY(addEntries(entries));
    showWholeTable(w);
    w->refreshTotals();
    // Runs a drug search as well, so that the picture shows the tab in use and not just after the
    // start.
    control<QLineEdit>(w, "drugSearchBox")->setText(QStringLiteral("아모"));
    control<QLineEdit>(w, "drugSearchBox")->setFocus();
    pressKey(Qt::Key_Return);
    const QString out = qEnvironmentVariable("STOCKRETURN_SCREENSHOT");
    const QPixmap shot = w->grab();
    QVERIFY(!shot.isNull());
    // The picture is written only when the environment variable names a file. An ordinary run
    // merely checks that the window can be drawn.
    if (!out.isEmpty())
        QVERIFY(shot.save(out));
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included after it
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestEntryList)
#include "tst_entrylist.moc"
