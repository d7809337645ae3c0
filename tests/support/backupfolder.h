#pragma once
// The set-up the backup tests share: a data folder in a temporary folder with the working
// database and a few entries, the clock the copies are dated by, and the copies made from it.
//
//     BackupFolder f(3);                      // entries "약 1", "약 2", "약 3"
//     QVERIFY(f.ok());
//     const QString daily = f.backUp();       // <folder>/backup/st_drug-2026-03-02.mdb
//     QVERIFY(f.addEntries("오후", 1));
//
// The window tests, whose data folder is the main-window fixture's, use the two free functions.
#include "core/common/clock.h"
#include "core/storage/backup.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class Database;

// Entries "<prefix> 1" ... "<prefix> <count>" of one wholesaler, added in one transaction.
[[nodiscard]] bool addNumberedEntries(Database &db, const QString &prefix, int count);

// The copy of `day` (made at 9:00) of the working database in `folder`: its path, or empty (with
// the reason as a warning) when no copy was made.
[[nodiscard]] QString backUpOn(const QString &folder, const QDate &day);

class BackupFolder
{
public:
    // The clock of a new folder: Monday 2 March 2026, 8:30.
    static QDateTime monday() { return {QDate(2026, 3, 2), QTime(8, 30)}; }

    explicit BackupFolder(int entries = 0, const QDateTime &now = monday());
    BackupFolder(const BackupFolder &) = delete;
    BackupFolder &operator=(const BackupFolder &) = delete;

    // Whether the folder was made with its working database and its entries.
    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    QString workingFile() const { return m_backups.workingFile(); }
    FixedClock &clock() { return m_clock; }
    Backups &backups() { return m_backups; }

    // Adds entries to the working database through a connection of their own.
    [[nodiscard]] bool addEntries(const QString &prefix, int count);
    [[nodiscard]] bool addEntry(const QString &name);
    // The copy of the clock's day: its path, or empty (with the reason as a warning) when no copy
    // was made (one was made that day already, or it failed).
    [[nodiscard]] QString backUp(const CopyPacing &pacing = {});
    // The names of the files in the backup folder, sorted.
    QStringList backupNames() const;

private:
    QTemporaryDir m_dir;
    FixedClock m_clock;
    Backups m_backups;
    bool m_ok = false;
};
