// Speed of the association's package: the build (template refill, copy, zip) for a pharmacy
// with many entries, and the checked copy of an archive to a medium.
#include "core/package/package.h"
#include "core/storage/database.h"
#include "core/storage/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Fills a data folder with one pharmacy and the given number of entries. Returns its path, or an
// empty string as soon as any step fails, which the caller takes as a failed set-up.
QString prepare(QTemporaryDir &dir, int entries)
{
    if (!prepareDataFolder(dir.path()).ok())
        return QString();
    Database db;
    if (!db.open(dir.filePath("st_drug.mdb")))
        return QString();
    // One transaction spans all the inserts, which spares SQLite a commit for each row.
    if (!db.execute("insert into PharmInfo (pName, license) values ('행복약국', '01234')") || !db.transaction())
        return QString();
    for (int i = 0; i < entries; ++i) {
        // For i = 3 the code is 643200003, the cost 103 and both prices 309, the cost times the
        // quantity of 3. Every third entry, from i = 0 on, goes to 약사회. Five digits keep the codes
        // unique up to 100,000 entries.
        const Status added = db.execute(
            "insert into St_Drug (EtcName, DrugCode, SplName, Unit, Cost, stUnitA, stUnitT, tmType, tmName, "
            "Price, Price_A) values (?, ?, '한미약품', '정', ?, 3, 3, ?, '서초구분회', ?, ?)",
            {QStringLiteral("약품 %1").arg(i), QStringLiteral("6432%1").arg(i, 5, 10, QLatin1Char('0')), 100 + i,
             i % 3 == 0 ? QStringLiteral("약사회") : QStringLiteral("제조사"), (100 + i) * 3, (100 + i) * 3});
        if (!added)
            return QString();
    }
    if (!db.commit())
        return QString();
    return dir.path();
}

void BM_BuildPackage(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = prepare(dir, static_cast<int>(state.range(0)));
    if (folder.isEmpty()) {
        state.SkipWithError("set-up failed");
        return;
    }
    // The licence number matches the one prepare stores, and the archive read below is named after
    // it.
    PackageInput in {dir.filePath("st_drug.mdb"), dir.filePath("stinput.mdb"), folder, dir.filePath("windir/temp"),
                     QStringLiteral("01234")};
    for (auto _ : state) {
        const Result<PackageFiles> r = buildPackageFiles(in);
        if (!r) {
            state.SkipWithError(r.message().toLocal8Bit().constData());
            // SkipWithError does not leave the loop by itself, hence the return.
            return;
        }
    }
    // Size of the archive after the last iteration.
    state.counters["archive_bytes"] = static_cast<double>(QFileInfo(dir.filePath("windir/temp/01234.ZIP")).size());
}
BENCHMARK(BM_BuildPackage)->Arg(100)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_CopyVerified(benchmark::State &state)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("src.ZIP"));
    if (!f.open(QIODevice::WriteOnly)) {
        state.SkipWithError("set-up failed");
        return;
    }
    f.write(QByteArray(static_cast<qsizetype>(state.range(0)), 'z'));
    // Closing flushes the buffered bytes, so that the copy reads the full length.
    f.close();
    // The medium is a folder on the same disk, so the speed of a removable drive is not part of
    // the result.
    QDir().mkpath(dir.filePath("stick"));
    for (auto _ : state) {
        const QString err = copyVerified(f.fileName(), dir.filePath("stick/01234.ZIP")).detail();
        if (!err.isEmpty()) {
            state.SkipWithError(err.toLocal8Bit().constData());
            return;
        }
    }
    // Lets the library print a throughput, from 102,400 or 8,388,608 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CopyVerified)->Arg(100 << 10)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
