// The status report and the Excel export on the generated data folders of 1,000, 10,000 and
// 50,000 entries (about 245 destinations): the report's layout alone, the report rendered to PDF,
// and the export to .xls and to .xlsx, each with its progress calls. CPU time, with repetitions.
#include "benchdata.h"
#include "core/report/report.h"
#include "core/storage/database.h"
#include "core/workbook/export.h"
#include "gui/print/printerservice.h"
#include "gui/print/reportprinter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The folder is declared before the database, so it is destroyed after it: the connection closes
// first and only then is the temporary directory removed.
struct BenchData {
    QTemporaryDir dir;
    Database db;
    PharmacyDetails pharmacy;

    // Makes the folder, opens its database and reads the pharmacy's details. A failure ends the
    // process with code 1, since nothing could be measured without the data; the message joins
    // both error texts because either step may have failed.
    explicit BenchData(int entries)
    {
        const QString err = makeBenchData(dir.path(), BenchDataSize {60000, entries});
        if (!err.isEmpty() || !db.open(dir.filePath(QLatin1String(kWorkingDatabaseFile)))) {
            std::fprintf(stderr, "cannot make the benchmark data: %s\n", qPrintable(err + db.lastError()));
            std::exit(1);
        }
        auto pharm = Recordset::openTable(db, QStringLiteral("PharmInfo"));
        pharmacy = readPharmacyDetails(*pharm).value_or(PharmacyDetails());
    }
    // Gives a newly opened recordset on each call, so every round pays for its own query instead
    // of reading rows an earlier round has fetched.
    std::unique_ptr<Recordset> selection(const EntryFilter &sel)
    {
        return Recordset::openQuery(db, sel.query(), sel.whereBinds());
    }
};

// One data folder per size, made on first use.
BenchData &data(int entries)
{
    // The map holds shared pointers because a BenchData can't be copied. Looking up a new size
    // inserts a null pointer, which is then filled. The benchmarks call this before their timed
    // loop, so making a folder is not measured, and all four share it.
    static QMap<int, std::shared_ptr<BenchData>> made;
    auto &data = made[entries];
    if (!data)
        data = std::make_shared<BenchData>(entries);
    return *data;
}

// Stands for the progress window: takes each percent as the window would show it.
struct Progress {
    // Starts below any real percent, so that 0 already counts as a change.
    int shown = -1;
    void operator()(double percent)
    {
        // Cuts off the fraction: 41.2 and 41.9 both give 41, and the second changes nothing.
        const int whole = int(percent);
        if (whole != shown)
            shown = whole;
        benchmark::DoNotOptimize(shown);
    }
};

// Opening the query and building the report are timed along with the paging. The page count
// restarts in each round, so the counter gives the pages of one report and not their sum.
void BM_ReportLayout(benchmark::State &state)
{
    BenchData &d = data(int(state.range(0)));
    const EntryFilter sel;
    int pages = 0;
    for (auto _ : state) {
        auto rs = d.selection(sel);
        StatusReport report(d.db, *rs, sel, d.pharmacy);
        Progress progress;
        report.setProgress([&progress](double p) { progress(p); });
        ReportPage page;
        pages = 0;
        while (report.nextPage(&page))
            ++pages;
        // The paging loop just stops when there is no further page, so an error has to be asked
        // for afterwards.
        if (!report.error().isEmpty())
            state.SkipWithError(qPrintable(report.error()));
    }
    state.counters["pages"] = pages;
}

// One printer serves all rounds and writes to the same file name; the size is read once, after the
// timing.
void BM_ReportToPdf(benchmark::State &state)
{
    BenchData &d = data(int(state.range(0)));
    const EntryFilter sel;
    const std::unique_ptr<QPrinter> device = newReportPrinter(QString());
    QPrinter &printer = *device;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // BENCH_REPORT_PDF keeps the rendered report of the last size for a look at it.
    const QString pdf = qEnvironmentVariableIsSet("BENCH_REPORT_PDF") ? qEnvironmentVariable("BENCH_REPORT_PDF")
                                                                      : d.dir.filePath(QStringLiteral("report.pdf"));
    printer.setOutputFileName(pdf);
    for (auto _ : state) {
        auto rs = d.selection(sel);
        StatusReport report(d.db, *rs, sel, d.pharmacy);
        Progress progress;
        report.setProgress([&progress](double p) { progress(p); });
        if (const Status printed = printStatusReport(printer, report); !printed)
            state.SkipWithError(qPrintable(printed.message()));
    }
    state.counters["bytes"] = double(QFile(pdf).size());
}

// The file name is all that tells the export which format is wanted, so its ending must be right.
void exportTo(benchmark::State &state, const QString &name)
{
    BenchData &d = data(int(state.range(0)));
    const QString file = d.dir.filePath(name);
    for (auto _ : state) {
        auto rs = d.selection(EntryFilter());
        Progress progress;
        if (const Status exported = exportSelectionTo(*rs, file, [&progress](double p) { progress(p); }); !exported)
            state.SkipWithError(qPrintable(exported.message()));
    }
    state.counters["bytes"] = double(QFile(file).size());
}

void BM_ExportXls(benchmark::State &state)
{
    exportTo(state, QStringLiteral("export.xls"));
}

void BM_ExportXlsx(benchmark::State &state)
{
    exportTo(state, QStringLiteral("export.xlsx"));
}

// Process CPU time also counts work done on other threads. Three repetitions are run, and the
// console shows only their aggregates.
void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgName("entries")->Arg(1000)->Arg(10000)->Arg(50000);
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3)->DisplayAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_ReportLayout)->Apply(sizes);
BENCHMARK(BM_ReportToPdf)->Apply(sizes);
BENCHMARK(BM_ExportXls)->Apply(sizes);
BENCHMARK(BM_ExportXlsx)->Apply(sizes);

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
