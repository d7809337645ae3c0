/*
 * Finds temporary files and folders that nothing uses any more and removes them. A name must first
 * match a pattern as a whole; then a file goes if no descriptor found under /proc leads to it, and
 * a folder goes if the process id in its name has ended or, under a caller's own pattern, if it is
 * empty and a day old. processFolderTemplate writes the id that removeFoldersOfEndedProcesses
 * reads back, so the two name forms must change together.
 */
#include "core/common/leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QDateTime>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <system_error>

bool fileHeldOpen(const QString &file)
{
    // Compared by device and inode: a link in /proc names the file as its process opened it.
    struct stat wanted {
    };
    if (::stat(QFile::encodeName(file).constData(), &wanted) != 0)
        return false;
    std::error_code ec;
    for (const auto &process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = process.path().filename().string();
        // /proc also holds entries such as "meminfo"; only names made of digits are processes.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code fdError;
        for (const auto &fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            struct stat held {
            };
            // stat follows the descriptor's link to the open file itself. Inode numbers are unique
            // only within one file system, so the device must match too.
            if (::stat(fd.path().c_str(), &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino)
                return true;
        }
    }
    return false;
}

int removeStaleTemporaries(const QString &folder, const QRegularExpression &pattern)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString path = QDir(folder).filePath(name);
        const QFileInfo info(path);
        // QDir::Files also lists links to files, and isFile follows them, hence the separate link
        // test. The walk through /proc comes last because it costs most.
        if (info.isSymLink() || !info.isFile() || fileHeldOpen(path))
            continue;
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

QRegularExpression temporaryNamePattern(const QString &templateName)
{
    // "a-XXXXXX.tmp" gives at = 2 and matches "a-b3Xk9Q.tmp"; without the mark, only the literal
    // name matches.
    const qsizetype at = templateName.lastIndexOf(QLatin1String("XXXXXX"));
    if (at < 0)
        return QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(templateName)));
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(templateName.left(at)) + QStringLiteral("[A-Za-z0-9]{6}")
        + QRegularExpression::escape(templateName.mid(at + 6))));
}

QString processFolderTemplate(const QString &parent, const QString &prefix)
{
    return QDir(parent).filePath(QStringLiteral("%1%2-XXXXXX").arg(prefix).arg(qint64(::getpid())));
}

namespace {

// Whether a process of that id runs now, of this user or of another.
bool processRuns(qint64 pid)
{
    // kill reads zero and negative ids as process groups, and an id too large for pid_t would be
    // narrowed to a different one.
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // belongs to someone else.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The folders in `parent` that are this user's own and no link, by name.
QFileInfoList ownFolders(const QString &parent)
{
    QFileInfoList own;
    const QFileInfoList found
        = QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &info : found) {
        if (!info.isSymLink() && info.isDir() && info.ownerId() == ::geteuid())
            own << info;
    }
    return own;
}

} // namespace

int removeFoldersOfEndedProcesses(const QString &parent, const QString &prefix)
{
    const QRegularExpression name(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral("([0-9]{1,19})-[A-Za-z0-9]{6}")));
    int removed = 0;
    for (const QFileInfo &info : ownFolders(parent)) {
        const QRegularExpressionMatch m = name.match(info.fileName());
        bool ok = false;
        // ok stays false both for a foreign name and for 19 digits that overflow qint64, such as
        // 9999999999999999999; either folder stays.
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
        if (!ok || processRuns(pid))
            continue;
        if (QDir(info.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

int removeOldEmptyFolders(const QString &parent, const QRegularExpression &pattern)
{
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    int removed = 0;
    for (const QFileInfo &info : ownFolders(parent)) {
        if (!pattern.match(info.fileName()).hasMatch() || info.lastModified().toUTC() > dayAgo)
            continue;
        // rmdir: a folder that holds anything stays.
        if (QDir(parent).rmdir(info.fileName()))
            ++removed;
    }
    return removed;
}
