#include "platformpaths.h"

#include <QDir>
#include <QStandardPaths>

namespace PlatformPaths {

QString DefaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ProgramFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache/stockreturn");
    QDir().mkpath(base);
    return QDir::cleanPath(base);
}

} // namespace PlatformPaths
