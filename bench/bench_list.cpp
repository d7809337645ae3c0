// The entry list on 10,000 entries: opening it, each sort order, the query of each return group
// and the totals.
#include "benchwindow.h"

#include <QLineEdit>
#include <QTableView>

namespace {

// Opening the list as start-up does: the table recordset in drug-code order, bound to the grid,
// and its first screen drawn.
void BM_OpenList(benchmark::State &state)
{
    MainWindow *w = BenchWindow();
    for (auto _ : state) {
        auto rs = Recordset::openTable(*Module1.DrugDb, QStringLiteral("st_drug"));
        rs->setIndex(QStringLiteral("drugcode"));
        w->SetData2(rs.get());
        FirstScreen(w->DBGrid2);
        w->SetData2(Module1.StockRs.get());
    }
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

// A sort option clicked while the whole table is shown: the new order's first screen.
void BM_SortOrder(benchmark::State &state)
{
    MainWindow *w = BenchWindow();
    w->ChooseOption1(0);
    w->Command7Click();
    const int option = static_cast<int>(state.range(0));
    for (auto _ : state) {
        w->Option2Click(option);
        FirstScreen(w->DBGrid2);
    }
    w->Option2Click(0);
}
BENCHMARK(BM_SortOrder)->ArgName("option")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// "조  회" for each group (0 전체, 1 제약회사, 2 도매상, 3 약사회; 4: 도매상 and one wholesaler),
// with the totals it recomputes and the first screen of the result, sorted by name.
void BM_GroupQuery(benchmark::State &state)
{
    MainWindow *w = BenchWindow();
    const int group = static_cast<int>(state.range(0));
    w->Option2Click(0);
    for (auto _ : state) {
        w->ChooseOption1(group == 4 ? 2 : group);
        if (group == 4)
            w->Text3->setText(QStringLiteral("지오영"));
        w->Command7Click();
        FirstScreen(w->DBGrid2);
    }
    state.counters["rows"] = w->Data2->recordCount();
    w->ChooseOption1(0);
    w->Command7Click();
}
BENCHMARK(BM_GroupQuery)->ArgName("group")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_RefreshTotals(benchmark::State &state)
{
    MainWindow *w = BenchWindow();
    const int group = static_cast<int>(state.range(0));
    w->ChooseOption1(group == 4 ? 2 : group);
    if (group == 4)
        w->Text3->setText(QStringLiteral("지오영"));
    for (auto _ : state)
        w->RefreshTotals();
    w->ChooseOption1(0);
}
BENCHMARK(BM_RefreshTotals)->ArgName("group")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

STOCKRETURN_BENCH_MAIN()
