#include "platform/removabledrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Mount tables write a space, a tab, a newline and a backslash in a path as octal escapes.
QString decodeMountPath(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return out;
}

QString readLine(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readLine()).trimmed();
}

// Whether the block device at `deviceDir` (a folder of /sys/devices, resolved) is removable or
// hot-pluggable: the kernel's removable flag of its disk, a disk on a USB bus, or an SD card.
bool isRemovableDevice(const QString &deviceDir)
{
    if (deviceDir.isEmpty() || !QFileInfo(deviceDir).isDir())
        return false;
    QString disk = deviceDir;
    if (QFileInfo::exists(deviceDir + QStringLiteral("/partition")))
        disk = QFileInfo(deviceDir).absolutePath();
    if (readLine(disk + QStringLiteral("/removable")) == QLatin1String("1"))
        return true;
    const QStringList parts = disk.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        if (p.startsWith(QLatin1String("usb")))
            return true;
    }
    return readLine(disk + QStringLiteral("/device/type")) == QLatin1String("SD");
}

QString resolve(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

QStringList SystemRemovableDrives::fromMountInfo(const QString &mountInfo, const QString &sysRoot)
{
    QStringList points;
    QSet<QString> seen;
    const QStringList lines = mountInfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // id parent major:minor root mount-point options [optional fields] - type source options
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 5)
            continue;
        const QString &device = f.at(2);
        const QString root = decodeMountPath(f.at(3));
        if (root != QLatin1String("/") || seen.contains(device))
            continue; // a bind mount of part of a medium is not the medium's root
        const QString dir = resolve(sysRoot + QStringLiteral("/dev/block/") + device);
        if (!isRemovableDevice(dir))
            continue;
        seen.insert(device);
        points << decodeMountPath(f.at(4));
    }
    return points;
}

QStringList SystemRemovableDrives::fromMounts(const QString &mounts, const QString &sysRoot)
{
    QStringList points;
    QSet<QString> seen;
    const QStringList lines = mounts.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // source mount-point type options dump pass
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 2 || !f.at(0).startsWith(QLatin1String("/dev/")))
            continue;
        const QString source = decodeMountPath(f.at(0));
        const QString resolved = resolve(source);
        const QString name = QFileInfo(resolved.isEmpty() ? source : resolved).fileName();
        if (name.isEmpty() || seen.contains(name))
            continue;
        const QString dir = resolve(sysRoot + QStringLiteral("/class/block/") + name);
        if (!isRemovableDevice(dir))
            continue;
        seen.insert(name);
        points << decodeMountPath(f.at(1));
    }
    return points;
}

QStringList SystemRemovableDrives::mountPoints() const
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (info.open(QIODevice::ReadOnly))
        return fromMountInfo(QString::fromUtf8(info.readAll()), QStringLiteral("/sys"));
    QFile mounts(QStringLiteral("/proc/mounts"));
    if (mounts.open(QIODevice::ReadOnly))
        return fromMounts(QString::fromUtf8(mounts.readAll()), QStringLiteral("/sys"));
    return {};
}
