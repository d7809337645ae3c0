// The drug search on a master of 60,000 drugs and the search among 10,000 entries: the query
// and the first screen of matches; and what the entry dialog reads when a pick opens it. Each
// plain term has its initial-consonant twin beside it (terms 4 to 7), so that the two searches
// are measured side by side; terms 8 and 9 mix consonant letters with syllables and Latin letters.
#include "../tests/support/controls.h"
#include "benchwindow.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

namespace {

const char *const kTerms[] = {"정", "아모", "로수바", "없는약품", "ㅈ", "ㅇㅁ", "ㄹㅅㅂ", "ㅇㄴㅇㅍ", "정ㅁ", "Cㅌㅇ"};

void search(MainWindow *w, int box, const QString &text)
{
    QLineEdit *edit
        = control<QLineEdit>(w, box == 0 ? QStringLiteral("drugSearchBox") : QStringLiteral("entrySearchBox"));
    edit->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
}

// Enter in drugSearchBox: the query over the master and its first screen in drugList.
void BM_DrugSearch(benchmark::State &state)
{
    MainWindow *w = benchWindow();
    const QString term = QString::fromUtf8(kTerms[state.range(0)]);
    state.SetLabel(kTerms[state.range(0)]);
    for (auto _ : state) {
        search(w, 0, term);
        firstScreen(control<QTableView>(w, "drugList"));
    }
    state.counters["matches"] = benchContext().drugMaster->recordCount();
}
BENCHMARK(BM_DrugSearch)->ArgName("term")->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

// Enter in entrySearchBox: the query over the entries and its first screen in the list.
void BM_EntrySearch(benchmark::State &state)
{
    MainWindow *w = benchWindow();
    const QString term = QString::fromUtf8(kTerms[state.range(0)]);
    state.SetLabel(kTerms[state.range(0)]);
    for (auto _ : state) {
        search(w, 1, term);
        firstScreen(control<QTableView>(w, "entryList"));
    }
    state.counters["matches"] = w->entryRecords()->recordCount();
    w->showEntryRecords(benchContext().entries.get());
}
BENCHMARK(BM_EntrySearch)->ArgName("term")->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The whole scan of the master: every name read through the search condition, and through the
// condition the search had before the initials (instr of the lowered texts), for the same terms.
void BM_MasterScan(benchmark::State &state)
{
    benchWindow();
    const bool before = state.range(1) != 0;
    const QString term = QString::fromUtf8(kTerms[state.range(0)]);
    state.SetLabel(std::string(kTerms[state.range(0)]) + (before ? " instr(lower)" : " name_contains"));
    const QString condition
        = before ? QStringLiteral("instr(lower(EtcName), lower(?)) > 0") : containsCondition(QStringLiteral("EtcName"));
    qint64 count = 0;
    for (auto _ : state) {
        auto r = benchContext().database->singleRow(QStringLiteral("Select count(*) From B_Drug Where ") + condition,
                                                    {term});
        count = r ? r->value(0).toLongLong() : -1;
    }
    state.counters["matches"] = static_cast<double>(count);
}
BENCHMARK(BM_MasterScan)
    ->ArgNames({"term", "before"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({8, 0})
    ->Args({9, 0})
    ->Unit(benchmark::kMillisecond);

// What a pick costs before the dialog draws: the search result's first fetch and the picked
// row's fields, as the entry dialog reads them.
void BM_PickRead(benchmark::State &state)
{
    for (auto _ : state) {
        auto rs = Recordset::openQuery(*benchContext().database,
                                       QStringLiteral("Select * From B_Drug Where ")
                                           + containsCondition(QStringLiteral("EtcName")),
                                       {QStringLiteral("아모")});
        rs->setCurrentRow(100);
        for (const char *field : {"DrugCode", "EtcName", "SplName", "EffctName", "IsPrice"})
            benchmark::DoNotOptimize(rs->text(QLatin1String(field)));
    }
}
BENCHMARK(BM_PickRead)->Unit(benchmark::kMillisecond);

} // namespace

STOCKRETURN_BENCH_MAIN()
