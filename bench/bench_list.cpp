// The entry list on 10,000 entries: opening it, each sort order, the query of each return group
// and the totals.
#include "../tests/support/controls.h"
#include "benchwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace {

// Opening the list as start-up does: the table recordset in drug-code order, bound to the grid,
// and its first screen drawn.
void BM_OpenList(benchmark::State &state)
{
    MainWindow *w = benchWindow();
    for (auto _ : state) {
        auto rs = Recordset::openTable(*benchContext().database, QStringLiteral("st_drug"));
        if (!rs->setIndex(QStringLiteral("drugcode"))) {
            state.SkipWithError("the list cannot be read");
            break;
        }
        w->showEntryRecords(rs.get());
        firstScreen(control<QTableView>(w, "entryList"));
        w->showEntryRecords(benchContext().entries.get());
    }
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

// A sort option clicked while the whole table is shown: the new order's first screen.
void BM_SortOrder(benchmark::State &state)
{
    MainWindow *w = benchWindow();
    w->selectReturnGroup(0);
    control<QPushButton>(w, "filterButton")->click();
    const int option = static_cast<int>(state.range(0));
    for (auto _ : state) {
        control<QRadioButton>(w, sortButtonName(option))->click();
        firstScreen(control<QTableView>(w, "entryList"));
    }
    control<QRadioButton>(w, "sortByNameButton")->click();
}
BENCHMARK(BM_SortOrder)->ArgName("option")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// "조  회" for each group (0 전체, 1 제약회사, 2 도매상, 3 약사회; 4: 도매상 and one wholesaler),
// with the totals it recomputes and the first screen of the result, sorted by name.
void BM_GroupQuery(benchmark::State &state)
{
    MainWindow *w = benchWindow();
    const int group = static_cast<int>(state.range(0));
    control<QRadioButton>(w, "sortByNameButton")->click();
    for (auto _ : state) {
        w->selectReturnGroup(group == 4 ? 2 : group);
        if (group == 4)
            control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("지오영"));
        control<QPushButton>(w, "filterButton")->click();
        firstScreen(control<QTableView>(w, "entryList"));
    }
    state.counters["rows"] = w->entryRecords()->recordCount();
    w->selectReturnGroup(0);
    control<QPushButton>(w, "filterButton")->click();
}
BENCHMARK(BM_GroupQuery)->ArgName("group")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_RefreshTotals(benchmark::State &state)
{
    MainWindow *w = benchWindow();
    const int group = static_cast<int>(state.range(0));
    w->selectReturnGroup(group == 4 ? 2 : group);
    if (group == 4)
        control<QLineEdit>(w, "destinationFilterBox")->setText(QStringLiteral("지오영"));
    for (auto _ : state)
        w->refreshTotals();
    w->selectReturnGroup(0);
}
BENCHMARK(BM_RefreshTotals)->ArgName("group")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

STOCKRETURN_BENCH_MAIN()
