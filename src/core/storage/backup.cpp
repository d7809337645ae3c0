#include "core/storage/backup.h"

#include "core/storage/schema.h"
#include "core/text/failuretext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

const char *const kBackupFolder = "backup";

// st_drug-YYYY-MM-DD.mdb (daily) or st_drug-YYYY-MM-DD-HHMMSS.mdb (kept before a restore).
const QRegularExpression &backupName()
{
    static const QRegularExpression re(QStringLiteral(R"(^st_drug-(\d{4}-\d{2}-\d{2})(?:-(\d{6}))?\.mdb$)"));
    return re;
}

// One SQLite connection, closed when it goes.
class Connection
{
public:
    Connection() = default;
    ~Connection()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens an existing file (or creates one with `create`); waits up to five seconds for a lock.
    bool open(const QString &file, bool writable, bool create = false)
    {
        int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (create)
            flags |= SQLITE_OPEN_CREATE;
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            return false;
        }
        sqlite3_busy_timeout(m_db, 5000);
        return true;
    }
    sqlite3 *handle() const { return m_db; }
    QString error() const
    {
        if (!m_error.isEmpty())
            return m_error;
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("unable to open database file");
    }

    // The first column of every row of `sql`, as text; false (with error()) when it fails.
    bool rows(const char *sql, QStringList *out)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            *out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        if (rc != SQLITE_DONE)
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }

    // PRAGMA integrity_check: an empty text when it says "ok", else its first findings.
    QString integrity()
    {
        QStringList found;
        if (!rows("PRAGMA integrity_check", &found))
            return error();
        if (found == QStringList {QStringLiteral("ok")})
            return QString();
        return found.mid(0, 5).join(QLatin1Char('\n'));
    }

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
};

// Copies every page of `source` over `target` with the online backup. With the default pacing
// this is one step: the source is read under one read transaction, the target written under one
// write transaction. With a step size the source's read lock is released between steps; a write
// to the source by another connection makes the next step start over from the first page, so the
// copy is always of one committed state. A lock held by a committing writer is waited for.
QString copyPages(Connection &source, Connection &target, int *code = nullptr, const CopyPacing &pacing = {})
{
    sqlite3_backup *b = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!b) {
        if (code)
            *code = sqlite3_errcode(target.handle());
        return target.error();
    }
    const int step = pacing.pagesPerStep > 0 ? pacing.pagesPerStep : -1;
    int rc;
    int waits = 0;
    bool cancelled = false;
    while ((rc = sqlite3_backup_step(b, step)) == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_OK) {
        if (pacing.cancel && pacing.cancel->load()) {
            cancelled = true;
            break;
        }
        if (rc != SQLITE_OK && ++waits > 100)
            break;
        if (rc != SQLITE_OK)
            sqlite3_sleep(100);
        else if (pacing.betweenSteps)
            pacing.betweenSteps();
    }
    const int finish = sqlite3_backup_finish(b);
    if (cancelled)
        return QString::fromLatin1(kCopyCancelled);
    if (rc == SQLITE_DONE && finish == SQLITE_OK)
        return QString();
    const int failure = rc != SQLITE_DONE ? rc : finish;
    if (code)
        *code = failure;
    const QString text = target.error();
    return text.isEmpty() || text == QLatin1String("not an error") ? QString::fromUtf8(sqlite3_errstr(failure)) : text;
}

bool removeFile(const QString &file)
{
    return !QFileInfo::exists(file) || QFile::remove(file);
}

// The partial files of a copy that was killed before it was complete: "<copy>.part" and its
// journal "<copy>.part-journal", for a copy in the backup folder or for the working file itself.
// Only these exact names are removed.
void removeLeftovers(const QString &dataFolder, const QString &backupFolder)
{
    static const QRegularExpression partial(
        QStringLiteral(R"(^st_drug-\d{4}-\d{2}-\d{2}(?:-\d{6})?\.mdb\.part(?:-journal)?$)"));
    const QStringList names = QDir(backupFolder).entryList({QStringLiteral("st_drug-*.mdb.part*")}, QDir::Files);
    for (const QString &name : names) {
        if (partial.match(name).hasMatch())
            QFile::remove(QDir(backupFolder).filePath(name));
    }
    const QString working = QDir(dataFolder).filePath(QLatin1String(kWorkingDatabaseFile));
    removeFile(working + QStringLiteral(".part"));
    removeFile(working + QStringLiteral(".part-journal"));
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString copyDatabaseFile(const QString &from, const QString &to, const CopyPacing &pacing)
{
    if (!QFileInfo(from).isFile())
        return QStringLiteral("'%1' 파일을 찾을 수 없습니다.").arg(QDir::toNativeSeparators(from));
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QString part = to + QStringLiteral(".part");
    removeFile(part);
    QString error;
    {
        Connection source;
        Connection target;
        if (!source.open(from, QFileInfo(from).isWritable()))
            error = source.error();
        else if (!target.open(part, true, true))
            error = target.error();
        else
            error = copyPages(source, target, nullptr, pacing);
        // A copy of a database kept in WAL mode is made an ordinary single file.
        if (error.isEmpty()) {
            QStringList mode;
            target.rows("PRAGMA journal_mode = DELETE", &mode);
            // The check of a large copy takes a while: a cancel stops it as well.
            if (pacing.cancel)
                sqlite3_progress_handler(
                    target.handle(), 10000,
                    [](void *flag) { return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0; },
                    const_cast<std::atomic<bool> *>(pacing.cancel));
            error = target.integrity();
            if (pacing.cancel && pacing.cancel->load())
                error = QString::fromLatin1(kCopyCancelled);
        }
    }
    if (error.isEmpty() && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) != 0)
        error = QStringLiteral("'%1' 파일을 만들 수 없습니다.").arg(QDir::toNativeSeparators(to));
    // A copy that failed with its pages partly written (a full disk) leaves its journal as well.
    if (!error.isEmpty()) {
        removeFile(part);
        removeFile(part + QStringLiteral("-journal"));
    }
    return error;
}

QString checkDatabaseFile(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("'%1' 파일을 찾을 수 없습니다.").arg(QDir::toNativeSeparators(file));
    Connection c;
    if (!c.open(file, false))
        return c.error();
    QString damage = c.integrity();
    if (!damage.isEmpty())
        return damage;
    QStringList found;
    if (!c.rows("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                "AND lower(name) IN ('st_drug', 'b_drug', 'pharminfo')",
                &found))
        return c.error();
    if (found.value(0) != QLatin1String("3"))
        return QStringLiteral("재고의약품 자료 파일이 아닙니다.");
    // A file of a newer program would be refused at the next start: it is not taken in.
    found.clear();
    if (!c.rows("PRAGMA user_version", &found))
        return c.error();
    if (found.value(0).toInt() > kSchemaVersion)
        return newerSchemaText(found.value(0).toInt());
    return QString();
}

int countEntries(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return -1;
    Connection c;
    QStringList found;
    if (!c.open(file, false) || !c.rows("SELECT count(*) FROM St_Drug", &found) || found.isEmpty())
        return -1;
    return found.first().toInt();
}

// ---------------------------------------------------------------------------------------------

Backups::Backups(const QString &dataFolder, const Clock &clock) : m_dataFolder(dataFolder), m_clock(clock) { }

QString Backups::folder() const
{
    return QDir(m_dataFolder).filePath(QLatin1String(kBackupFolder));
}

QString Backups::workingFile() const
{
    return QDir(m_dataFolder).filePath(QLatin1String(kWorkingDatabaseFile));
}

namespace {

// The copies of one kind, newest first.
QList<BackupFile> scan(const QString &folder, bool withCounts)
{
    QList<BackupFile> found;
    const QStringList names = QDir(folder).entryList({QStringLiteral("st_drug-*.mdb")}, QDir::Files);
    for (const QString &name : names) {
        const auto m = backupName().match(name);
        if (!m.hasMatch())
            continue;
        const QDate date = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            continue;
        BackupFile f;
        f.path = QDir(folder).filePath(name);
        f.beforeRestore = !m.captured(2).isEmpty();
        const QTime time = f.beforeRestore ? QTime::fromString(m.captured(2), QStringLiteral("HHmmss")) : QTime(0, 0);
        if (!time.isValid())
            continue;
        f.taken = QDateTime(date, time);
        if (withCounts)
            f.entryCount = countEntries(f.path);
        found << f;
    }
    std::sort(found.begin(), found.end(), [](const BackupFile &a, const BackupFile &b) {
        if (a.taken != b.taken)
            return a.taken > b.taken;
        return a.beforeRestore < b.beforeRestore;
    });
    return found;
}

// Removes the copies of one kind beyond the newest `kept`, never `keep`.
void rotate(const QString &folder, bool beforeRestore, int kept, const QString &keep)
{
    int seen = 0;
    for (const BackupFile &f : scan(folder, false)) {
        if (f.beforeRestore != beforeRestore)
            continue;
        if (++seen > kept && QFileInfo(f.path) != QFileInfo(keep))
            QFile::remove(f.path);
    }
}

} // namespace

Result<Backups::Daily> Backups::makeDailyBackup(const CopyPacing &pacing)
{
    const QString target = QDir(folder()).filePath(
        QStringLiteral("st_drug-%1.mdb").arg(m_clock.today().toString(QStringLiteral("yyyy-MM-dd"))));
    removeLeftovers(m_dataFolder, folder());
    if (QFileInfo::exists(target))
        return Daily {Outcome::AlreadyMadeToday, QString()};
    QString why;
    if (!QDir().mkpath(folder()))
        why = QStringLiteral("'%1' 폴더를 만들 수 없습니다.").arg(QDir::toNativeSeparators(folder()));
    else
        why = copyDatabaseFile(workingFile(), target, pacing);
    if (why == QLatin1String(kCopyCancelled))
        return Daily {Outcome::Cancelled, QString()};
    if (!why.isEmpty())
        return Failure {failureText(FailedTask::Backup, why), why};
    rotate(folder(), false, kKept, target);
    return Daily {Outcome::Made, target};
}

QList<BackupFile> Backups::list() const
{
    return scan(folder(), true);
}

Result<QString> Backups::restore(const QString &backupFile)
{
    if (!QFileInfo(backupFile).isFile()) {
        const QString missing = QStringLiteral("백업 파일 '%1'을(를) 찾을 수 없으므로 복원하지 않았습니다.")
                                    .arg(QDir::toNativeSeparators(backupFile));
        return Failure {missing, QString()};
    }
    const QString damage = checkDatabaseFile(backupFile);
    if (!damage.isEmpty())
        return Failure {
            QStringLiteral("백업 파일이 손상되었거나 재고의약품 자료가 아니므로 복원하지 않았습니다.\n%1\n%2")
                .arg(QDir::toNativeSeparators(backupFile), damage),
            damage};
    if (QFileInfo(backupFile) == QFileInfo(workingFile()))
        return Failure {QStringLiteral("사용 중인 자료 파일은 복원할 백업으로 고를 수 없습니다."), QString()};
    removeLeftovers(m_dataFolder, folder());
    const int backupEntries = countEntries(backupFile);

    // The working database is kept first. A working file that is itself damaged (the usual reason
    // for a restore) cannot pass the check of a page copy: its bytes are kept as they are.
    QString kept;
    if (QFileInfo::exists(workingFile())) {
        QDateTime at = m_clock.now();
        do {
            kept = QDir(folder()).filePath(
                QStringLiteral("st_drug-%1.mdb").arg(at.toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
            at = at.addSecs(1);
        } while (QFileInfo::exists(kept));
        QDir().mkpath(folder());
        if (const QString copyError = copyDatabaseFile(workingFile(), kept);
            !copyError.isEmpty() && !QFile::copy(workingFile(), kept))
            return Failure {QStringLiteral("지금의 자료를 먼저 백업하지 못했으므로 복원하지 않았습니다.\n'%1'")
                                .arg(QDir::toNativeSeparators(kept)),
                            copyError};
    }

    // The pages of the backup replace those of the working database in one write transaction,
    // so that a connection that has the file open sees either the old or the new content. A
    // working file that is missing (lost, the usual reason for a restore) is made from the backup.
    QString error;
    if (!QFileInfo::exists(workingFile())) {
        error = copyDatabaseFile(backupFile, workingFile());
    } else {
        int code = SQLITE_OK;
        {
            Connection source;
            Connection target;
            if (!source.open(backupFile, false)) {
                error = source.error();
            } else if (!target.open(workingFile(), true)) {
                code = SQLITE_CANTOPEN;
                error = target.error();
            } else {
                error = copyPages(source, target, &code);
                if (error.isEmpty())
                    error = target.integrity();
            }
        }
        // A working file too damaged to be written page by page is replaced whole.
        const int primary = code & 0xff;
        if (!error.isEmpty() && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_CANTOPEN))
            error = copyDatabaseFile(backupFile, workingFile());
    }
    // What was written is read back: the working file must be sound and hold the backup's entries.
    if (error.isEmpty()) {
        error = checkDatabaseFile(workingFile());
        const int restoredEntries = countEntries(workingFile());
        if (error.isEmpty() && restoredEntries != backupEntries)
            error = QStringLiteral("복원한 자료의 입력 건수(%1)가 백업의 건수(%2)와 다릅니다.")
                        .arg(restoredEntries)
                        .arg(backupEntries);
    }
    if (!error.isEmpty())
        return Failure {failureText(QStringLiteral("복원하지 못했습니다."), error), error};
    if (!kept.isEmpty())
        rotate(folder(), true, kKept, kept);
    return kept;
}
