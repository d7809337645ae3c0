/*
 * Finds the per-user folders through QStandardPaths and asks the system whether a given path can
 * be written.
 */
#include "platform/platformpaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace PlatformPaths {

QString defaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString programFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache/stockreturn");
    QDir().mkpath(base);
    return QDir::cleanPath(base);
}

QString writeProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // F_OK goes first so that a missing path yields the empty text; W_OK alone would fail on it
    // too and report a problem.
    if (::access(name.constData(), F_OK) != 0 || ::access(name.constData(), W_OK) == 0)
        return QString();
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace PlatformPaths
