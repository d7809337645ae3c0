#pragma once
// The main window on the benchmark data of one size, for the benchmarks that go from size to
// size: each size's data folder is made once, the window of the previous size is closed, and the
// anchor (SQLite alone) has its own connection to the same file.
#include "../tests/support/controls.h"
#include "benchdata.h"
#include "benchwindow.h"

#include <QMap>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The data folder of each size, made once.
QString folderFor(int entries)
{
    static QMap<int, std::shared_ptr<QTemporaryDir>> made;
    auto &dir = made[entries];
    if (!dir) {
        dir = std::make_shared<QTemporaryDir>();
        const QString err = makeBenchData(dir->path(), BenchDataSize {60000, entries});
        if (!err.isEmpty()) {
            std::fprintf(stderr, "cannot make the benchmark data: %s\n", qPrintable(err));
            std::exit(1);
        }
    }
    return dir->path();
}

struct SizeWindow {
    int entries = -1;
    MainWindow *window = nullptr;
    sqlite3 *anchor = nullptr;
};

SizeWindow &currentWindow()
{
    static SizeWindow current;
    return current;
}

void closeWindow()
{
    SizeWindow &current = currentWindow();
    delete current.window;
    current.window = nullptr;
    if (current.anchor)
        sqlite3_close(current.anchor);
    current.anchor = nullptr;
    current.entries = -1;
    benchContext().reset();
}

// The window on the data of `entries` entries, on 15 June 2025; `opened` runs once on a window
// just made. The anchor's connection opens with `anchorFlags` (SQLITE_OPEN_READONLY or
// SQLITE_OPEN_READWRITE for an anchor that replays writes).
SizeWindow &sizeWindow(int entries, int anchorFlags, const std::function<void(SizeWindow &)> &opened)
{
    SizeWindow &current = currentWindow();
    if (current.entries == entries)
        return current;
    closeWindow();
    const QString folder = folderFor(entries);
    static const FixedClock day(QDateTime(QDate(2025, 6, 15), QTime(9, 0)));
    benchContext().clock = &day;
    current.window = openBenchWindow(folder);
    current.entries = entries;
    const QByteArray file = QFile::encodeName(QDir(folder).filePath(QLatin1String(kWorkingDatabaseFile)));
    if (sqlite3_open_v2(file.constData(), &current.anchor, anchorFlags, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open the anchor's connection\n");
        std::exit(1);
    }
    sqlite3_busy_timeout(current.anchor, 5000);
    opened(current);
    return current;
}

} // namespace
