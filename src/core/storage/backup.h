#pragma once
// Copies of the working database in the data folder's "backup" folder: one a day, made at start,
// the last 14 kept; and the restore of one of them into the working database.
//
// Copies are made with SQLite's online backup, page by page under one read transaction of the
// source: a copy is complete and consistent even while the program or another connection has the
// file open or holds a write transaction on it. Every copy is checked (integrity_check) before
// it counts.
#include "core/common/clock.h"
#include "core/common/result.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

// How a copy reads the working database. By default it reads every page under one read
// transaction. The daily copy, made while the program is in use, reads a few pages at a time and
// lets go of the file between steps, so that a save waits at most one step; a save between steps
// makes the copy start over, and the copy is still of one committed state.
struct CopyPacing {
    int pagesPerStep = -1; // -1: every page in one step
    const std::atomic<bool> *cancel = nullptr; // set from another thread: the copy stops, nothing stays
    std::function<void()> betweenSteps; // called with no lock held, after each step but the last
};

// One copy in the backup folder.
struct BackupFile {
    QString path;
    QDateTime taken; // from the file name; a daily copy has the time 00:00
    bool beforeRestore = false; // the copy kept of the working database just before a restore
    int entryCount = -1; // rows of St_Drug; -1 when the copy cannot be read
};

class Backups
{
public:
    static constexpr int kKept = 14; // daily copies kept, and as many copies made before restores

    explicit Backups(const QString &dataFolder, const Clock &clock = systemClock());

    QString folder() const; // <data folder>/backup
    QString workingFile() const; // <data folder>/st_drug.mdb

    enum class Outcome { Made, AlreadyMadeToday, Cancelled };
    struct Daily {
        Outcome outcome = Outcome::Made;
        QString path; // the copy made; empty unless it was made
    };
    // The copy of the day, st_drug-YYYY-MM-DD.mdb, when there is none yet; the oldest daily copies
    // beyond 14 are removed once the new one has passed its check. On a failure or a cancel
    // nothing is removed and no partial copy stays; a failure's message tells why in Korean, its
    // detail is the engine's or the system's text. Partial copies left by a run that was killed
    // are removed first.
    Result<Daily> makeDailyBackup(const CopyPacing &pacing = {});

    // Every copy, newest first, with its entry count.
    QList<BackupFile> list() const;

    // Restores `backupFile` into the working database. The backup is checked first: a copy that
    // fails integrity_check or lacks the program's tables is refused and nothing changes. The
    // working database is then copied as st_drug-YYYY-MM-DD-HHMMSS.mdb (a copy made before a
    // restore), and only after that copy passed its check is the backup written over the working
    // database, in one transaction. A backup made by a newer program is refused as well. Gives
    // the copy kept of the working database (empty when there was none to keep); a failure's
    // message is the Korean reason as shown to the user, its detail the engine's or the system's
    // text. The working database may be open elsewhere in this process, as long as no statement
    // of that connection is still reading.
    Result<QString> restore(const QString &backupFile);

private:
    QString m_dataFolder;
    const Clock &m_clock;
};

// Copies the database `from` to the new file `to` with the online backup; `to` appears only once
// it is complete and has passed integrity_check. Gives an empty text on success, else the reason
// (kCopyCancelled when `pacing.cancel` stopped it).
QString copyDatabaseFile(const QString &from, const QString &to, const CopyPacing &pacing = {});
inline constexpr const char *kCopyCancelled = "cancelled";

// Opens `file` read-only and runs PRAGMA integrity_check; also checks that it holds the tables
// St_Drug, B_Drug and PharmInfo and a version mark no newer than the program's. Gives an empty
// text when the file is sound, else the reason.
QString checkDatabaseFile(const QString &file);

// The rows of St_Drug in `file`, or -1 when it cannot be read.
int countEntries(const QString &file);
