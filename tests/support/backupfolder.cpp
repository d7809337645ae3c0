/*
 * Gives tests a throwaway data folder with a working database and numbered entries, and has the
 * copies of a day made from it. Entries go in through a connection that lives for one call, and
 * the result of a copy is reduced to a path a test can check.
 */
#include "support/backupfolder.h"

#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "support/entrybuilder.h"

#include <QDebug>
#include <QDir>

bool addNumberedEntries(Database &db, const QString &prefix, int count)
{
    // No unit cost is set here, so the amounts would come out as 0; these calls store a total of
    // 1000, all of it for full packs.
    return EntryBuilder()
        .destination(QStringLiteral("도매상"), QStringLiteral("가나도매"))
        .amounts(1000, 1000)
        .insertNumbered(db, count, [&](EntryBuilder &e, int i) { e.drug(QStringLiteral("%1 %2").arg(prefix).arg(i)); });
}

namespace {

// The copy of the day, its path or empty.
QString madePath(const Result<Backups::Daily> &made)
{
    if (!made.ok()) {
        qWarning().noquote() << "the copy of the day failed:" << made.failure().text();
        return QString();
    }
    // A result without a failure can still mean that no copy was made, so the outcome is checked
    // before the path is used.
    if (made->outcome != Backups::Outcome::Made) {
        qWarning() << "no copy of the day was made";
        return QString();
    }
    return made->path;
}

} // namespace

QString backUpOn(const QString &folder, const QDate &day)
{
    const FixedClock clock(QDateTime(day, QTime(9, 0)));
    return madePath(Backups(folder, clock).makeDailyBackup());
}

// Members are initialised in the order the class declares them: m_dir and m_clock must stay
// declared before m_backups, which is built from both.
BackupFolder::BackupFolder(int entries, const QDateTime &now) : m_clock(now), m_backups(m_dir.path(), m_clock)
{
    if (!m_dir.isValid())
        return;
    if (const Status prepared = prepareDataFolder(m_dir.path()); !prepared) {
        qWarning().noquote() << prepared.failure().text();
        return;
    }
    m_ok = addEntries(QStringLiteral("약"), entries);
}

bool BackupFolder::addEntries(const QString &prefix, int count)
{
    Database db;
    return db.open(workingFile()) && addNumberedEntries(db, prefix, count);
}

bool BackupFolder::addEntry(const QString &name)
{
    Database db;
    return db.open(workingFile()) && EntryBuilder().drug(name).insertInto(db).has_value();
}

QString BackupFolder::backUp(const CopyPacing &pacing)
{
    return madePath(m_backups.makeDailyBackup(pacing));
}

QStringList BackupFolder::backupNames() const
{
    return QDir(m_backups.folder()).entryList(QDir::Files, QDir::Name);
}
