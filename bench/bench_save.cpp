// An entry saved, changed and deleted at 1,000, 10,000, 50,000 and 200,000 entries, as the user
// does it: "확  인" clicked in the entry dialog (or "삭  제" in the main window) up to the list
// drawn again with its totals and the status bar's expiry counts. Each is measured beside its
// anchor:
//   BM_Program/…  the action, with the cells of the list's first screen read from its model;
//   BM_Sqlite/…   the same SQL statements run by SQLite alone on a second connection to the same
//                 file (recorded once from the program's connection, with their bound values and
//                 the rows read from each).
// Actions: Save/Name (a new entry of a picked drug, the list in drug-name order), Save/Stored
// (the list in input order), Change (the highlighted entry's quantity) and Delete (the
// highlighted entry). The dialog's opening and typing are not timed. Run one size per process
// (--benchmark_filter=entries:200000) to read its peak memory in the counter peak_MB.
#include "../tests/support/controls.h"
#include "benchdata.h"
#include "benchwindow.h"
#include "core/storage/entrystore.h"
#include "gui/entry/entrydialog.h"
#include "sizewindow.h"
#include "sqlreplay.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <sys/resource.h>

#include <functional>
#include <memory>

namespace {

SizeWindow &windowFor(int entries)
{
    return sizeWindow(entries, SQLITE_OPEN_READWRITE, [](SizeWindow &) {});
}

QTableView *entryGrid(MainWindow *w)
{
    return control<QTableView>(w, "entryList");
}

// Reads the shown cells of the grid's first screen from its model, as painting it would.
void readFirstScreen(QTableView *grid)
{
    QAbstractItemModel *m = grid->model();
    if (!m)
        return;
    const int rows = m->rowCount();
    const int first = std::max(0, grid->rowAt(0));
    const int last = grid->rowAt(grid->viewport()->height() - 1);
    for (int r = first; r <= (last < 0 ? rows - 1 : last); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                benchmark::DoNotOptimize(m->data(m->index(r, c)));
}

// Opens the entry dialog in `mode` and waits until it has loaded its boxes.
EntryDialog *openDialog(MainWindow *w, EntryMode mode)
{
    EntryDialog *d = w->entryDialog();
    // The list waits for the dialog's outcome, as the main window has it while the dialog it opened
    // is open (MainWindow::openEntryDialog).
    if (w->entryListModel() && w->entryListModel()->shown())
        w->entryListModel()->hold();
    d->prepareOpening(mode,
                      mode == EntryMode::ChangeEntry && w->entryRecords() ? EntryStore::current(*w->entryRecords())
                                                                          : std::nullopt);
    d->show();
    d->activateWindow();
    QElapsedTimer t;
    t.start();
    while (d->loadPending() && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    return d;
}

// Types a quantity of `packs` at a price of 1,000 and a destination, as the user would.
void fillQuantity(EntryDialog *d, int packs)
{
    control<QLineEdit>(d, "priceBox")->setText(QStringLiteral("1000"));
    control<QLineEdit>(d, "fullPacksBox")->setText(QString::number(packs));
    control<QLineEdit>(d, "openedBox")->setText(QStringLiteral("0"));
    const QString amount = QString::number(1000 * packs);
    for (const char *box : {"fullAmountBox", "totalAmountBox"})
        control<QLineEdit>(d, box)->setText(amount);
    control<QLineEdit>(d, "openedAmountBox")->setText(QStringLiteral("0"));
    if (control<QLineEdit>(d, "destinationBox")->text().trimmed().isEmpty())
        control<QLineEdit>(d, "destinationBox")->setText(QStringLiteral("한미약품"));
}

struct Action {
    QString name;
    std::function<void(MainWindow *)> prepare; // not timed
    std::function<void(MainWindow *)> act; // timed
};

// The whole table in the order of sort option `option`, as after a start.
void showWholeTable(MainWindow *w, int option)
{
    w->selectReturnGroup(0);
    control<QPushButton>(w, "filterButton")->click();
    control<QRadioButton>(w, sortButtonName(option))->click();
}

QList<Action> actions()
{
    QList<Action> list;
    for (const auto &[name, option] : {std::pair {"Save/Name", 0}, std::pair {"Save/Stored", 2}}) {
        list.append({QString::fromLatin1(name),
                     [option](MainWindow *w) {
                         showWholeTable(w, option);
                         fillQuantity(openDialog(w, EntryMode::PickedDrug), 1);
                     },
                     [](MainWindow *w) {
                         control<QPushButton>(w->entryDialog(), "saveEntryButton")->click();
                         w->refreshTotals();
                         readFirstScreen(entryGrid(w));
                     }});
    }
    list.append({QStringLiteral("Change"),
                 [](MainWindow *w) {
                     if (!w->entryRecords() || !w->entryRecords()->hasCurrent())
                         showWholeTable(w, 0);
                     fillQuantity(openDialog(w, EntryMode::ChangeEntry), 2);
                 },
                 [](MainWindow *w) {
                     control<QPushButton>(w->entryDialog(), "saveEntryButton")->click();
                     w->refreshTotals();
                     readFirstScreen(entryGrid(w));
                 }});
    list.append({QStringLiteral("Delete"),
                 [](MainWindow *w) {
                     if (!w->entryRecords() || !w->entryRecords()->hasCurrent())
                         showWholeTable(w, 0);
                     // Deletes from the middle of the list, the row shown and highlighted as
                     // after a click on it (its page read before the timing).
                     Recordset *rs = w->entryRecords();
                     rs->setCurrentRow(rs->recordCount() / 2);
                     entryGrid(w)->scrollTo(entryGrid(w)->model()->index(rs->currentRow(), 0));
                     readFirstScreen(entryGrid(w));
                 },
                 [](MainWindow *w) {
                     control<QPushButton>(w, "deleteEntryButton")->click();
                     readFirstScreen(entryGrid(w));
                 }});
    return list;
}

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void runProgram(benchmark::State &state, const Action &action, int entries)
{
    MainWindow *w = windowFor(entries).window;
    for (auto _ : state) {
        state.PauseTiming();
        action.prepare(w);
        state.ResumeTiming();
        action.act(w);
    }
    state.counters["peak_MB"] = peakMegabytes();
}

void runAnchor(benchmark::State &state, const Action &action, int entries)
{
    SizeWindow &size = windowFor(entries);
    // Once before the recording: the previous anchor's replay wrote on its own connection, so
    // the program reads again all it keeps between two actions (totals, counts, the order's
    // kept keys), and that reading belongs to the first action after another program's write,
    // not to the action as the program's own rounds run it.
    action.prepare(size.window);
    action.act(size.window);
    action.prepare(size.window);
    const Recording rec = record(*benchContext().database, [&] { action.act(size.window); });
    replayRounds(state, size.anchor, rec);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (int entries : {1000, 10000, 50000, 200000}) {
        for (const Action &action : actions()) {
            const std::string name = QStringLiteral("%1/entries:%2").arg(action.name).arg(entries).toStdString();
            benchmark::RegisterBenchmark(
                ("BM_Program/" + name).c_str(),
                [action, entries](benchmark::State &state) { runProgram(state, action, entries); })
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->Iterations(20)
                ->Repetitions(3)
                ->DisplayAggregatesOnly(true);
            benchmark::RegisterBenchmark(
                ("BM_Sqlite/" + name).c_str(),
                [action, entries](benchmark::State &state) { runAnchor(state, action, entries); })
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->Iterations(20)
                ->Repetitions(3)
                ->DisplayAggregatesOnly(true);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeWindow();
    return 0;
}
