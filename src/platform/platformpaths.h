#pragma once
// Folders that differ between systems.
#include <QString>

namespace PlatformPaths {

// The default data folder: the per-user application data folder.
QString defaultDataFolder();

// The program's own per-user writable folder that takes the place of the Windows directory;
// it only places the package's working folder ("temp" below it). Never a shared temporary folder.
QString programFolder();

// Why the file or folder at `path` cannot be written by this program ("path: description" in the
// system's words), or an empty text when it can or when it does not exist. A read-only file
// system counts, also for a user who may write anything else.
QString writeProblem(const QString &path);

} // namespace PlatformPaths
