#pragma once
// The state of one run that the windows share: the working database, the shared recordsets, the
// folders and the clock. `main` owns the one context of the program and hands it to the main window, which
// hands it on to the windows it opens; a test makes its own.
#include "core/common/clock.h"
#include "core/common/result.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "gui/dailybackup.h"

#include <QString>

#include <memory>

struct AppContext {
    AppContext() = default;
    ~AppContext() { Reset(); }
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    std::unique_ptr<Database> database;
    std::unique_ptr<Recordset> entries; // every entry, table-type on St_Drug
    std::unique_ptr<Recordset> drugMaster; // the drug master, then the latest drug search
    std::unique_ptr<Recordset> pharmacy; // the pharmacy's details
    std::unique_ptr<Recordset> lookupResult; // the last sub-chapter search

    QString dataFolder; // the folder of the working database and the package template
    QString userFolder; // the program's per-user folder; places the package's working folder
    QString packageFolder;
    QString packageFileName;
    // Why the data folder or its working database cannot be written ("path: description"), or
    // empty. The program then goes on read-only: it shows the data, and a save fails with its
    // message.
    QString readOnlyReason;
    // The program's clock: today's date for the expiry horizons. The system's unless a test sets
    // its own (a clock that outlives the context); Reset() leaves it as set.
    const Clock *clock = &SystemClock();

    // The list's totals and the expiry counts as last read, kept true by the entry store's writes.
    EntrySummaries entrySummaries;

    // The copy of the day, made in the background after the window is shown; a restore waits
    // for it first.
    DailyBackup dailyBackup;

    // Opens the working database of `folder` (creating it on a first run) and the shared
    // recordsets. A failure carries the start-up message and, as its detail, the engine's or the
    // system's text; nothing stays open and the files are left as they were.
    Status OpenWorkingDatabase(const QString &folder);
    // Closes everything and returns every value but the clock to its start.
    void Reset();
};
