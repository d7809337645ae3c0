#include "removabledrives.h"

QStringList SystemRemovableDrives::mountPoints() const
{
    return {};
}
