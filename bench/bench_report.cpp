// The status report and the Excel export on a large data folder: 10,000 entries over 50
// destinations. Measures the report's layout alone, the report rendered to PDF, and the
// export to .xls and to .xlsx.
#include "core/report/report.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "core/workbook/export.h"
#include "gui/print/reportprinter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <memory>

namespace {

const int kEntries = 10000;

struct BenchData {
    QTemporaryDir dir;
    Database db;
    PharmacyDetails pharmacy {
        QStringLiteral("행복약국"),    QStringLiteral("홍길동"), QStringLiteral("서울시 서초구 서초대로 1"),
        QStringLiteral("02-123-4567"), QStringLiteral("홍길동"), QStringLiteral("국민은행"),
        QStringLiteral("123-45-678")};

    BenchData()
    {
        const QString file = dir.filePath(QStringLiteral("st_drug.mdb"));
        const QString err = CreateWorkingDatabase(file);
        if (!err.isEmpty() || !db.open(file))
            qFatal("cannot create the benchmark database: %s", qPrintable(err));
        const QStringList types = {QStringLiteral("제조사"), QStringLiteral("도매상"), QStringLiteral("약사회")};
        db.transaction();
        for (int i = 0; i < kEntries; ++i) {
            const int cost = 50 + (i * 37) % 5000;
            const int full = (i * 7) % 40;
            const int opened = (i * 3) % 5;
            db.execute(QStringLiteral("insert into St_Drug values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("시험약품 %1 정제 500mg").arg(i),
                        QStringLiteral("6%1").arg(i, 8, 10, QLatin1Char('0')),
                        QStringLiteral("제약회사%1").arg(i % 120), QStringLiteral("C%1").arg(i % 120),
                        QStringLiteral("T"), cost, full, opened, full + opened,
                        QStringLiteral("2026-%1-28").arg(1 + i % 12, 2, 10, QLatin1Char('0')), types[i % 3],
                        QStringLiteral("반품처%1").arg(i % 50), cost * (full + opened), cost * full, cost * opened,
                        QStringLiteral("2024-01-15")});
        }
        db.commit();
    }
    std::unique_ptr<Recordset> Selection(const ReportSelection &sel)
    {
        return Recordset::openQuery(db, sel.Query(), sel.Binds());
    }
};

BenchData &Data()
{
    static BenchData data;
    return data;
}

void BM_ReportLayout(benchmark::State &state)
{
    BenchData &d = Data();
    const ReportSelection sel;
    int pages = 0;
    for (auto _ : state) {
        auto rs = d.Selection(sel);
        pages = int(LayoutStatusReport(d.db, *rs, sel, d.pharmacy).size());
    }
    state.counters["pages"] = pages;
}

void BM_ReportToPdf(benchmark::State &state)
{
    BenchData &d = Data();
    const ReportSelection sel;
    QPrinter &printer = ReportPrinterDevice();
    printer.setOutputFormat(QPrinter::PdfFormat);
    // BENCH_REPORT_PDF keeps the rendered report for a look at it.
    const QString pdf = qEnvironmentVariableIsSet("BENCH_REPORT_PDF") ? qEnvironmentVariable("BENCH_REPORT_PDF")
                                                                      : d.dir.filePath(QStringLiteral("report.pdf"));
    printer.setOutputFileName(pdf);
    for (auto _ : state) {
        auto rs = d.Selection(sel);
        StatusReport report(d.db, *rs, sel, d.pharmacy);
        QString error;
        if (!PrintStatusReport(printer, report, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["bytes"] = double(QFile(pdf).size());
}

void Export(benchmark::State &state, const QString &name)
{
    BenchData &d = Data();
    const QString file = d.dir.filePath(name);
    for (auto _ : state) {
        auto rs = d.Selection(ReportSelection());
        QString error;
        if (!ExportSelection(*rs, file, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["bytes"] = double(QFile(file).size());
}

void BM_ExportXls(benchmark::State &state)
{
    Export(state, QStringLiteral("export.xls"));
}

void BM_ExportXlsx(benchmark::State &state)
{
    Export(state, QStringLiteral("export.xlsx"));
}

} // namespace

BENCHMARK(BM_ReportLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
