#pragma once
// Mounted removable media (USB sticks, memory cards, floppies) that take the place of the
// diskette drives: the first in mount order plays the first drive, the second the second.
#include <QString>
#include <QStringList>

class RemovableDrives
{
public:
    virtual ~RemovableDrives() = default;
    // Mount points of the removable drives, in mount order.
    virtual QStringList mountPoints() const = 0;
};

// The system's drives: a mounted block device that the kernel marks removable or hot-pluggable.
class SystemRemovableDrives : public RemovableDrives
{
public:
    QStringList mountPoints() const override;

    // The removable mount points listed in `mountInfo` (the text of /proc/self/mountinfo),
    // judged by the block devices under `sysRoot` (normally "/sys"), in the listed order; a
    // device mounted at several places counts once, at its first mount point.
    static QStringList fromMountInfo(const QString &mountInfo, const QString &sysRoot);
    // The same from the text of /proc/mounts, whose devices are named by their /dev path.
    static QStringList fromMounts(const QString &mounts, const QString &sysRoot);
};

// A fixed list of folders, for tests.
class FixedRemovableDrives : public RemovableDrives
{
public:
    explicit FixedRemovableDrives(QStringList folders) : m_folders(std::move(folders)) { }
    QStringList mountPoints() const override { return m_folders; }
    void setFolders(QStringList folders) { m_folders = std::move(folders); }

private:
    QStringList m_folders;
};
