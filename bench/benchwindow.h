#pragma once
// The main window opened on the large benchmark data folder: the folder named by the environment
// variable STOCKRETURN_BENCH_DATA (made with make_bench_data), or one made here on first use.
#include "../tests/support/controls.h"
#include "benchdata.h"
#include "gui/appcontext.h"
#include "gui/main/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

inline QString benchFolder()
{
    static QTemporaryDir made;
    static const QString folder = [] {
        const QString given = qEnvironmentVariable("STOCKRETURN_BENCH_DATA");
        if (!given.isEmpty() && QFileInfo::exists(QDir(given).filePath(QLatin1String(kWorkingDatabaseFile))))
            return given;
        const QString err = makeBenchData(made.path());
        if (!err.isEmpty()) {
            std::fprintf(stderr, "cannot make the benchmark data: %s\n", qPrintable(err));
            std::exit(1);
        }
        return made.path();
    }();
    return folder;
}

// The context of the run: the benchmark data folder's working database.
inline AppContext &benchContext()
{
    static AppContext context;
    return context;
}

// A main window on benchContext() opened on `folder`, shown and activated, with the pharmacy's
// name there as after a start with the details stored.
inline MainWindow *openBenchWindow(const QString &folder)
{
    const QString err = benchContext().openWorkingDatabase(folder).message();
    if (!err.isEmpty()) {
        std::fprintf(stderr, "cannot open the benchmark data: %s\n", qPrintable(err));
        std::exit(1);
    }
    auto *w = new MainWindow(benchContext());
    w->show();
    w->activateWindow();
    QElapsedTimer t;
    t.start();
    while (!w->activated() && t.elapsed() < 10000)
        QCoreApplication::processEvents();
    control<QLineEdit>(w, "pharmacyNameBox")->setText(QStringLiteral("행복약국"));
    return w;
}

// The window of the run, opened once on benchContext().
inline MainWindow *benchWindow()
{
    static MainWindow *window = openBenchWindow(benchFolder());
    return window;
}

// Draws a grid as the screen would show it: the rows that fit are fetched and painted.
inline void firstScreen(QWidget *grid)
{
    benchmark::DoNotOptimize(grid->grab());
}

#define STOCKRETURN_BENCH_MAIN() \
    int main(int argc, char **argv) \
    { \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) \
            qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QApplication app(argc, argv); \
        benchmark::Initialize(&argc, argv); \
        benchWindow(); \
        benchmark::RunSpecifiedBenchmarks(); \
        benchmark::Shutdown(); \
        delete benchWindow(); \
        benchContext().reset(); \
        return 0; \
    }
