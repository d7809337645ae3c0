// The drug list import on generated lists of the real shape: the reimbursement list as an .xlsx
// workbook of 22,000 rows (title row, twelve columns, shared strings) into B_Drug, and the
// standard-code list as a CSV of 30,000 and 300,000 rows (eleven columns) into the barcode
// table. Besides the time, each run reports how far the resident memory rose above where it
// stood before the run ("rise_MB"): flat memory means the rise does not grow with the rows.
#include "core/druglist/druglist.h"
#include "core/druglist/sheetreader.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "core/workbook/xlsxexport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Appends an EAN-style check digit to twelve decimal digits; the loop reads exactly twelve
// characters, so a shorter text breaks it.
QString checkDigit(const QString &twelve)
{
    int sum = 0;
    // Weights run 1, 3, 1, 3 from the left. For "880000001000" the sum is 8 + 24 + 1 = 33, and 10
    // - 3 gives 7, hence "8800000010007".
    for (int i = 0; i < 12; ++i)
        sum += (twelve.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    // The outer % 10 turns a 10 into 0 when the sum is already a multiple of ten.
    return twelve + QString::number((10 - sum % 10) % 10);
}

// Resident memory now and its peak since the last reset, in kB (Linux).
qint64 statusField(const char *name)
{
    // The name is passed with its colon, as in "VmRSS:", because everything after it up to the
    // next blank is parsed as the number. An unreadable file or an absent field gives 0.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(static_cast<qsizetype>(qstrlen(name))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Writing 5 to clear_refs makes Linux set VmHWM back to the current resident size. Without it the
// peak of an earlier, larger run would count as the rise of this one.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct BenchLists {
    // Declared before db, so it is destroyed after it: the folder outlives the database object
    // that has a file open in it.
    QTemporaryDir dir;
    Database db;
    QString xlsx;

    BenchLists()
    {
        const QString file = dir.filePath(QStringLiteral("st_drug.mdb"));
        const QString err = createWorkingDatabase(file).message();
        if (!err.isEmpty() || !db.open(file))
            qFatal("cannot create the benchmark database: %s", qPrintable(err));
        xlsx = dir.filePath(QStringLiteral("약제급여목록및급여상한금액표_(2024.1.1.).xlsx"));
        QList<QVariantList> rows;
        rows << QVariantList {QStringLiteral("약제급여목록 및 급여상한금액표 (2024.1.1. 기준)")};
        rows << QVariantList {QStringLiteral("연번"),       QStringLiteral("투여"),     QStringLiteral("분류"),
                              QStringLiteral("주성분코드"), QStringLiteral("제품코드"), QStringLiteral("제품명"),
                              QStringLiteral("업체명"),     QStringLiteral("규격"),     QStringLiteral("단위"),
                              QStringLiteral("상한금액"),   QStringLiteral("전일"),     QStringLiteral("비고")};
        const QStringList routes = {QStringLiteral("내복"), QStringLiteral("주사"), QStringLiteral("외용")};
        // The values repeat at different periods to resemble a real list, while the product code
        // stays unique: 640000000 + i * 7 ends at 640153993. Row i = 600 gets the price 50 + 22200
        // % 20000 = 2250.
        for (int i = 0; i < 22000; ++i)
            rows << QVariantList {double(i + 1),
                                  routes.at(i % 3),
                                  double(100 + i % 600),
                                  QStringLiteral("%1ATB").arg(100000 + i % 9000),
                                  QStringLiteral("%1").arg(640000000 + i * 7),
                                  QStringLiteral("가나다라마바정%1밀리그램(성분명염산염)").arg(i % 500),
                                  QStringLiteral("(주)한국제약%1").arg(i % 700),
                                  QStringLiteral("%1").arg(1 + i % 50),
                                  QStringLiteral("정"),
                                  double(50 + (i * 37) % 20000),
                                  double(50 + (i * 37) % 20000),
                                  i % 40 == 0 ? QStringLiteral("신규") : QString()};
        if (const Status written = writeXlsxFile(rows, xlsx); !written)
            qFatal("cannot write the list: %s", qPrintable(written.message()));
    }

    // Writes the CSV once per row count and returns its path. The library may call a benchmark
    // function several times while it settles the iteration count, so an existing file is reused.
    QString codes(int rows)
    {
        const QString path = dir.filePath(QStringLiteral("표준코드_%1.csv").arg(rows));
        if (QFile::exists(path))
            return path;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the list");
        f.write(QStringLiteral("한글상품명,업체명,약품규격,제품총수량,제형구분,포장형태,품목기준코드,표준코드,대표코드,"
                               "전문일반구분,제품코드\r\n")
                    .toUtf8());
        for (int i = 0; i < rows; ++i) {
            // Padding to nine digits gives checkDigit its twelve characters. The step of 3 keeps
            // the codes distinct, and the largest number, 900997 at 300,000 rows, still fits.
            const QString code = checkDigit(QStringLiteral("880%1").arg(1000 + i * 3, 9, 10, QLatin1Char('0')));
            // The eleven fields follow the order of the header. %5 stands twice, so one argument
            // fills both the standard and the representative code; every tenth row has an empty
            // product code.
            f.write(QStringLiteral("가나다라정%1밀리그램,\"(주)한국제약%2\",%3mg,30,정제,병,2009%4,%5,%5,전문,%6\r\n")
                        .arg(i)
                        .arg(i % 500)
                        .arg(i % 100)
                        .arg(i % 99999, 5, 10, QLatin1Char('0'))
                        .arg(code)
                        .arg(i % 10 == 9 ? QString() : QString::number(640000000 + i % 22000))
                        .toUtf8());
        }
        return path;
    }
};

BenchLists &lists()
{
    // Built on the first call, which comes from a benchmark before its timed loop, and then
    // shared. An import therefore runs on a database that still went through the earlier imports
    // and iterations.
    static BenchLists lists;
    return lists;
}

// Both s and before hold the values of the last iteration, as the loops overwrite them.
void report(benchmark::State &state, const DrugImportSummary &s, qint64 before)
{
    if (!s.ok)
        state.SkipWithError(s.error.toUtf8().constData());
    state.counters["rows"] = s.stored;
    // The peak is read after the loop and both figures are in kB: 150000 before and a peak of
    // 201200 give 50 MB.
    state.counters["rise_MB"] = double(statusField("VmHWM:") - before) / 1024.0;
}

void BM_ImportReimbursementXlsx(benchmark::State &state)
{
    BenchLists &l = lists();
    DrugImportSummary s;
    qint64 before = 0;
    for (auto _ : state) {
        // The reset comes before the baseline, so that the peak starts from the level the rise is
        // measured against.
        resetPeak();
        before = statusField("VmRSS:");
        s = importDrugListInto(l.db, l.xlsx);
    }
    report(state, s, before);
}

// The reading alone, without the database: what the sheet's parsing costs.
void BM_ReadReimbursementXlsx(benchmark::State &state)
{
    BenchLists &l = lists();
    int rows = 0;
    for (auto _ : state) {
        // A reader is used up by one pass, so each iteration opens the file again. If the opening
        // fails the reader is null and the row count stays 0.
        SheetOpening opened = openSheetFile(l.xlsx);
        const std::unique_ptr<SheetReader> reader = opened ? std::move(opened).value() : nullptr;
        SheetRow row;
        rows = 0;
        while (reader && reader->next(row))
            ++rows;
    }
    state.counters["rows"] = rows;
}

void BM_ImportStandardCodeCsv(benchmark::State &state)
{
    BenchLists &l = lists();
    // The file is generated here, outside the timed loop.
    const QString file = l.codes(static_cast<int>(state.range(0)));
    DrugImportSummary s;
    qint64 before = 0;
    for (auto _ : state) {
        resetPeak();
        before = statusField("VmRSS:");
        s = importDrugListInto(l.db, file);
    }
    report(state, s, before);
}

} // namespace

BENCHMARK(BM_ImportReimbursementXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReimbursementXlsx)->Unit(benchmark::kMillisecond);
// The first 30,000 rows are identical in both files, so the two runs differ only in how many rows
// follow.
BENCHMARK(BM_ImportStandardCodeCsv)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
