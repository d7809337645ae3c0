// Makes a large, realistic data folder for the benchmarks and for trying the program on a full
// pharmacy: make_bench_data FOLDER [DRUGS [ENTRIES]]. The program opens it with --data-dir FOLDER.
#include "benchdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: make_bench_data FOLDER [DRUGS [ENTRIES]]\n");
        return 2;
    }
    BenchDataSize size;
    if (args.size() > 2)
        size.drugs = args.at(2).toInt();
    if (args.size() > 3)
        size.entries = args.at(3).toInt();
    if (size.drugs <= 0 || size.entries < 0) {
        std::fprintf(stderr, "the numbers of drugs and entries must be positive\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    const QString err = makeBenchData(args.at(1), size);
    if (!err.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    std::printf("%s: %d drugs, %d entries in %lld ms\n", qPrintable(args.at(1)), size.drugs, size.entries,
                static_cast<long long>(t.elapsed()));
    return 0;
}
