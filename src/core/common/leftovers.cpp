/*
 * Clears a folder of abandoned temporaries by two tests: the name must fit a pattern, and no
 * process readable in /proc may hold the file. temporaryNamePattern turns a template into such a
 * pattern, and removeStaleTemporaries asks fileHeldOpen about a candidate just before deleting it.
 * Nothing is kept between calls.
 */
#include "core/common/leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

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
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A descriptor folder that cannot be opened, such as that of another user's process or one
        // just ended, gives an empty loop, not an exception.
        std::error_code fdError;
        for (const auto &fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            struct stat held {
            };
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
        // isFile() follows links, so isSymLink() is needed too; the costly walk through /proc
        // comes last.
        if (info.isSymLink() || !info.isFile() || fileHeldOpen(path))
            continue;
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

QRegularExpression temporaryNamePattern(const QString &templateName)
{
    const qsizetype at = templateName.lastIndexOf(QLatin1String("XXXXXX"));
    if (at < 0)
        return QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(templateName)));
    // Anchored, as match() would accept part of a name. For "a.XXXXXX.tmp", at is 2 and mid(8) is
    // ".tmp", so "a.k3Zq9B.tmp" matches.
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(templateName.left(at)) + QStringLiteral("[A-Za-z0-9]{6}")
        + QRegularExpression::escape(templateName.mid(at + 6))));
}
