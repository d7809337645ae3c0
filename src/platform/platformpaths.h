#pragma once
// Folders that differ between systems.
#include <QString>

namespace PlatformPaths {

// The default data folder: the per-user application data folder.
QString DefaultDataFolder();

// The program's own per-user writable folder that takes the place of the Windows directory;
// it only places the package's working folder ("temp" below it). Never a shared temporary folder.
QString ProgramFolder();

} // namespace PlatformPaths
