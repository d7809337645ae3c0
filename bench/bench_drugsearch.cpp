// The drug search on a master of 60,000 drugs and the search among 10,000 entries: the query
// and the first screen of matches; and what the entry dialog reads when a pick opens it.
#include "benchwindow.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

namespace {

const char *const kTerms[] = {"정", "아모", "로수바", "없는약품"};

void Search(Form1 *w, int box, const QString &text)
{
    QLineEdit *edit = w->Text2[static_cast<size_t>(box)];
    edit->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
}

// Enter in Text2(0): the query over the master and its first screen in DBGrid1.
void BM_DrugSearch(benchmark::State &state)
{
    Form1 *w = BenchWindow();
    const QString term = QString::fromUtf8(kTerms[state.range(0)]);
    state.SetLabel(kTerms[state.range(0)]);
    for (auto _ : state) {
        Search(w, 0, term);
        FirstScreen(w->DBGrid1);
    }
    state.counters["matches"] = Module1.DrugMasterRs->recordCount();
}
BENCHMARK(BM_DrugSearch)->ArgName("term")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Enter in Text2(1): the query over the entries and its first screen in the list.
void BM_EntrySearch(benchmark::State &state)
{
    Form1 *w = BenchWindow();
    const QString term = QString::fromUtf8(kTerms[state.range(0)]);
    state.SetLabel(kTerms[state.range(0)]);
    for (auto _ : state) {
        Search(w, 1, term);
        FirstScreen(w->DBGrid2);
    }
    state.counters["matches"] = w->Data2->recordCount();
    w->SetData2(Module1.StockRs.get());
}
BENCHMARK(BM_EntrySearch)->ArgName("term")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// What a pick costs before the dialog draws: the search result's first fetch and the picked
// row's fields, as the entry dialog reads them.
void BM_PickRead(benchmark::State &state)
{
    for (auto _ : state) {
        auto rs = Recordset::openQuery(*Module1.DrugDb,
                                       QStringLiteral("Select * From B_Drug Where ")
                                           + ContainsCondition(QStringLiteral("EtcName")),
                                       {QStringLiteral("아모")});
        rs->setCurrentRow(100);
        for (const char *field : {"DrugCode", "EtcName", "SplName", "EffctName", "IsPrice"})
            benchmark::DoNotOptimize(rs->text(QLatin1String(field)));
    }
}
BENCHMARK(BM_PickRead)->Unit(benchmark::kMillisecond);

} // namespace

STOCKRETURN_BENCH_MAIN()
