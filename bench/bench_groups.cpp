// The entry list's actions at 1,000, 10,000 and 50,000 entries, each measured twice beside its
// anchor:
//   BM_Program/…  the action's data work: the statements run and the cells of the grid's first
//                 screen read from its model, as the grid asks for them;
//   BM_Sqlite/…   its anchor: the same SQL statements run by SQLite alone in the same process.
//                 For every action the statements the program sent to SQLite are recorded once
//                 (with their bound values and the rows read from each); the anchor replays them
//                 on a second connection to the same file, reading every column of as many rows;
//   BM_Screen/…   the action with the grid's first screen painted, as the user sees it;
//   BM_BareGrid/… the painting's anchor: a plain QTableView of the same size over a
//                 QStandardItemModel holding the same texts, painted once.
// Actions: the list opened, each sort order, "조  회" for each group (1 제약회사, 2 도매상,
// 3 약사회, 4 도매상 with one wholesaler) and the totals of each group (data only: they draw no
// grid). The expiry horizons, counted from 15 June 2025 over entries that expire from 2023 to
// 2027: "조  회" for each horizon over every group (1 기한 지남, 2 3개월, 3 6개월, 4 12개월), for
// 3 months within each group (HorizonGroup/1 to 4 as above), the totals of each horizon, and the
// counts of the status bar alone.
#include "../tests/support/controls.h"
#include "benchdata.h"
#include "benchwindow.h"
#include "sizewindow.h"
#include "sqlreplay.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDriver>
#include <QStandardItemModel>
#include <QTableView>

#include <functional>
#include <memory>

namespace {

// The wholesaler with the most entries in the data of the current size.
QString &topWholesaler()
{
    static QString name;
    return name;
}

// The window of one size, in drug-name order, with its wholesaler found.
SizeWindow &windowFor(int entries)
{
    return sizeWindow(entries, SQLITE_OPEN_READONLY, [](SizeWindow &opened) {
        control<QRadioButton>(opened.window, "sortByNameButton")->click();
        const auto top = benchContext().database->singleRow(QStringLiteral(
            "SELECT tmName FROM St_Drug WHERE tmType = '도매상' GROUP BY tmName ORDER BY count(*) DESC LIMIT 1"));
        topWholesaler() = top ? top->value(0).toString() : QString();
    });
}

// Reads or paints the first screen of a grid.
using ShowScreen = std::function<void(QTableView *)>;

// An action of the list window: `prepare` sets it up (not timed), `act` is what is timed; an
// action that changes the entry grid shows its first screen.
struct Action {
    QString name;
    std::function<void(MainWindow *)> prepare;
    std::function<void(MainWindow *, const ShowScreen &)> act;
    bool grid = true;
};

QTableView *entryGrid(MainWindow *w)
{
    return control<QTableView>(w, "entryList");
}

// The rows of the grid's first screen.
int firstScreenRows(QTableView *grid)
{
    const int rows = grid->model() ? grid->model()->rowCount() : 0;
    const int last = grid->rowAt(grid->viewport()->height() - 1);
    return last < 0 ? rows : last + 1;
}

// Reads the shown cells of the grid's first screen from its model, as painting it would.
void readFirstScreen(QTableView *grid)
{
    QAbstractItemModel *m = grid->model();
    if (!m)
        return;
    const int rows = firstScreenRows(grid);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                benchmark::DoNotOptimize(m->data(m->index(r, c)));
}

void chooseHorizon(MainWindow *w, int horizon)
{
    control<QComboBox>(w, "expiryFilterBox")->setCurrentIndex(horizon);
}

void choose(MainWindow *w, int group)
{
    chooseHorizon(w, 0);
    w->selectReturnGroup(group == 4 ? 2 : group);
    if (group == 4)
        control<QLineEdit>(w, "destinationFilterBox")->setText(topWholesaler());
}

QList<Action> actions()
{
    QList<Action> list;
    list.append({QStringLiteral("OpenList"), [](MainWindow *) {},
                 [](MainWindow *w, const ShowScreen &show) {
                     auto rs = Recordset::openTable(*benchContext().database, QStringLiteral("st_drug"));
                     if (!rs->setIndex(QStringLiteral("drugcode")))
                         std::abort();
                     w->showEntryRecords(rs.get());
                     show(entryGrid(w));
                     w->showEntryRecords(benchContext().entries.get());
                 }});
    for (int option = 0; option < 3; ++option)
        list.append({QStringLiteral("Sort/%1").arg(option),
                     [](MainWindow *w) {
                         control<QRadioButton>(w, "sortByNameButton")->click();
                         w->selectReturnGroup(0);
                         control<QPushButton>(w, "filterButton")->click();
                     },
                     [option](MainWindow *w, const ShowScreen &show) {
                         control<QRadioButton>(w, sortButtonName(option))->click();
                         show(entryGrid(w));
                     }});
    for (int group = 1; group <= 4; ++group)
        list.append({QStringLiteral("Query/%1").arg(group),
                     [group](MainWindow *w) {
                         control<QRadioButton>(w, "sortByNameButton")->click();
                         choose(w, group);
                     },
                     [](MainWindow *w, const ShowScreen &show) {
                         control<QPushButton>(w, "filterButton")->click();
                         show(entryGrid(w));
                     }});
    for (int group = 1; group <= 4; ++group)
        list.append({QStringLiteral("Totals/%1").arg(group), [group](MainWindow *w) { choose(w, group); },
                     [](MainWindow *w, const ShowScreen &) { w->refreshTotals(); }, false});
    const auto query = [](MainWindow *w, const ShowScreen &show) {
        control<QPushButton>(w, "filterButton")->click();
        show(entryGrid(w));
    };
    for (int horizon = 1; horizon <= 4; ++horizon)
        list.append({QStringLiteral("Horizon/%1").arg(horizon),
                     [horizon](MainWindow *w) {
                         control<QRadioButton>(w, "sortByNameButton")->click();
                         choose(w, 0);
                         chooseHorizon(w, horizon);
                     },
                     query});
    for (int group = 1; group <= 4; ++group)
        list.append({QStringLiteral("HorizonGroup/%1").arg(group),
                     [group](MainWindow *w) {
                         control<QRadioButton>(w, "sortByNameButton")->click();
                         choose(w, group);
                         chooseHorizon(w, 2);
                     },
                     query});
    for (int horizon = 1; horizon <= 4; ++horizon)
        list.append({QStringLiteral("HorizonTotals/%1").arg(horizon),
                     [horizon](MainWindow *w) {
                         choose(w, 0);
                         chooseHorizon(w, horizon);
                     },
                     [](MainWindow *w, const ShowScreen &) { w->refreshTotals(); }, false});
    list.append({QStringLiteral("ExpiryCounts"), [](MainWindow *) {},
                 [](MainWindow *w, const ShowScreen &) { w->refreshExpiryCounts(); }, false});
    return list;
}

void runProgram(benchmark::State &state, const Action &action, int entries, bool paint)
{
    MainWindow *w = windowFor(entries).window;
    action.prepare(w);
    const ShowScreen show = paint ? ShowScreen(firstScreen) : ShowScreen(readFirstScreen);
    for (auto _ : state) {
        action.act(w, show);
        state.PauseTiming();
        action.prepare(w);
        state.ResumeTiming();
    }
}

// A plain grid with the texts and the size of the program's grid after the action, painted.
void runBareGrid(benchmark::State &state, const Action &action, int entries)
{
    MainWindow *w = windowFor(entries).window;
    action.prepare(w);
    QTableView *program = nullptr;
    QAbstractItemModel *m = nullptr;
    int rows = 0;
    QList<int> shown;
    QStandardItemModel plain;
    // The texts are taken while the action's grid is shown (the list opened shows its own only
    // inside the action).
    action.act(w, [&](QTableView *grid) {
        program = grid;
        m = grid->model();
        rows = firstScreenRows(grid);
        for (int v = 0; v < grid->horizontalHeader()->count(); ++v) {
            const int c = grid->horizontalHeader()->logicalIndex(v);
            if (!grid->isColumnHidden(c))
                shown << c;
        }
        plain.setRowCount(rows);
        plain.setColumnCount(int(shown.size()));
        for (int i = 0; i < shown.size(); ++i) {
            plain.setHeaderData(i, Qt::Horizontal, m->headerData(shown[i], Qt::Horizontal));
            for (int r = 0; r < rows; ++r)
                plain.setData(plain.index(r, i), m->data(m->index(r, shown[i])));
        }
    });
    QTableView bare;
    bare.setModel(&plain);
    bare.resize(program->size());
    bare.setFont(program->font());
    bare.verticalHeader()->setVisible(program->verticalHeader()->isVisible());
    bare.verticalHeader()->setDefaultSectionSize(program->verticalHeader()->defaultSectionSize());
    bare.horizontalHeader()->setFixedHeight(program->horizontalHeader()->height());
    for (int i = 0; i < shown.size(); ++i)
        bare.setColumnWidth(i, program->columnWidth(shown[i]));
    bare.show();
    for (auto _ : state)
        firstScreen(&bare);
    action.prepare(w);
}

void runAnchor(benchmark::State &state, const Action &action, int entries)
{
    SizeWindow &size = windowFor(entries);
    // What the program's action sends to SQLite, recorded on one run of it.
    action.prepare(size.window);
    const Recording rec = record(*benchContext().database, [&] { action.act(size.window, readFirstScreen); });
    replayRounds(state, size.anchor, rec);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each action and its anchor side by side, size by size.
    enum Kind { Program, Sqlite, Screen, BareGrid };
    const char *const prefixes[] = {"BM_Program/", "BM_Sqlite/", "BM_Screen/", "BM_BareGrid/"};
    for (int entries : {1000, 10000, 50000}) {
        for (const Action &action : actions()) {
            const std::string name = QStringLiteral("%1/entries:%2").arg(action.name).arg(entries).toStdString();
            for (const Kind kind : {Program, Sqlite, Screen, BareGrid}) {
                if (!action.grid && (kind == Screen || kind == BareGrid))
                    continue;
                auto *b = benchmark::RegisterBenchmark((prefixes[kind] + name).c_str(),
                                                       [action, entries, kind](benchmark::State &state) {
                                                           switch (kind) {
                                                           case Program:
                                                               runProgram(state, action, entries, false);
                                                               break;
                                                           case Sqlite:
                                                               runAnchor(state, action, entries);
                                                               break;
                                                           case Screen:
                                                               runProgram(state, action, entries, true);
                                                               break;
                                                           case BareGrid:
                                                               runBareGrid(state, action, entries);
                                                               break;
                                                           }
                                                       });
                b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3)->DisplayAggregatesOnly(true);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeWindow();
    return 0;
}
