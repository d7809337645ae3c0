// The removable drives that take the place of the diskette drives, read from a mount table and
// a block-device tree made in a temporary folder.
#include "platform/removabledrives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how SystemRemovableDrives picks removable media out of a mount table, using a miniature
// /sys tree so that the result does not depend on the machine. init() runs before each test
// function and each data row and builds the same devices anew. The table tests then pass a literal
// mount table together with the tree's root and compare the mount points returned, order included.
// Only the last test asks the real system.
class TestPackageDrives : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void mountInfo_data();
    void mountInfo();
    void procMounts();
    void systemListIsReadable();

private:
    // A block device under the fake /sys: `devicePath` below devices/, with its
    // dev/block/<majmin> link and class/block/<name> link; `partitionOf` makes it a partition.
    void addDevice(const QString &devicePath, const QString &majmin, const QString &removable, bool partition = false,
                   const QString &type = QString());

    // Assigning a new folder in init() destroys the previous one along with its links, so
    // QFile::link never meets a name left by the row before.
    std::unique_ptr<QTemporaryDir> m_sys;
};

void TestPackageDrives::init()
{
    m_sys = std::make_unique<QTemporaryDir>();
    // QFile::link does not create parent folders, so both link folders must exist before the first
    // addDevice().
    QVERIFY(QDir().mkpath(m_sys->filePath("dev/block")));
    QVERIFY(QDir().mkpath(m_sys->filePath("class/block")));
    // sda, an internal disk with a partition; sdb, a card reader's medium (removable flag);
    // sdc, a USB disk that the kernel does not flag removable; mmcblk0, an SD card.
    addDevice("pci0000:00/ata1/host0/block/sda", "8:0", "0");
    // An empty `removable` writes no such file: the flag belongs to the disk, one folder above the
    // partition.
    addDevice("pci0000:00/ata1/host0/block/sda/sda1", "8:1", "", true);
    addDevice("pci0000:00/cardreader/block/sdb", "8:16", "1");
    addDevice("pci0000:00/cardreader/block/sdb/sdb1", "8:17", "", true);
    // Its flag is "0" like that of sda; what tells the two apart is the usb2 part of the path.
    addDevice("pci0000:00/usb2/2-1/2-1:1.0/host6/block/sdc", "8:32", "0");
    addDevice("pci0000:00/usb2/2-1/2-1:1.0/host6/block/sdc/sdc1", "8:33", "", true);
    // Like mmcblk1 below it carries the flag "0"; device/type, SD against MMC, separates the card
    // from the built-in memory.
    addDevice("pci0000:00/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", "179:0", "0", false, "SD");
    addDevice("pci0000:00/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1", "179:1", "", true);
    addDevice("pci0000:00/mmc_host/mmc1/mmc1:0001/block/mmcblk1", "179:8", "0", false, "MMC");
}

void TestPackageDrives::addDevice(const QString &devicePath, const QString &majmin, const QString &removable,
                                  bool partition, const QString &type)
{
    const QString dir = m_sys->filePath("devices/" + devicePath);
    QVERIFY(QDir().mkpath(dir));
    // Attribute files in sysfs end with a newline, so the reader has to cope with one here too.
    auto write = [](const QString &file, const QString &text) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toLatin1() + "\n");
    };
    if (!removable.isEmpty())
        write(dir + "/removable", removable);
    if (partition)
        write(dir + "/partition", "1");
    if (!type.isEmpty()) {
        QVERIFY(QDir().mkpath(dir + "/device"));
        write(dir + "/device/type", type);
    }
    // A mountinfo line gives the device numbers, a mounts line just the device name; with both
    // links either one leads to the same folder.
    QVERIFY(QFile::link(dir, m_sys->filePath("dev/block/" + majmin)));
    QVERIFY(QFile::link(dir, m_sys->filePath("class/block/" + QFileInfo(dir).fileName())));
}

void TestPackageDrives::mountInfo_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");
    // Put before the lines of each row: a disk and a tmpfs that must not turn up in any result.
    const QString root = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                         "25 22 0:23 / /dev/shm rw - tmpfs tmpfs rw\n";
    // clang-format off
    QTest::newRow("internal disk only") << root << QStringList();
    QTest::newRow("usb stick, then card: mount order") << root + "40 22 8:33 / /media/kim/USB rw shared:5 - vfat /dev/sdc1 rw\n" "41 22 8:17 / /media/kim/CARD rw - vfat /dev/sdb1 rw\n" << QStringList({"/media/kim/USB", "/media/kim/CARD"});
    // 8:16 is the disk itself, so its own flag decides and no parent is needed.
    QTest::newRow("whole removable disk without partitions") << root + "40 22 8:16 / /mnt/floppy rw - vfat /dev/sdb rw\n" << QStringList({"/mnt/floppy"});
    // 179:1 is a partition without a type file; SD is found in the folder of its disk, mmcblk0.
    QTest::newRow("sd card, not the built-in eMMC") << root + "40 22 179:8 / /data rw - ext4 /dev/mmcblk1 rw\n" "41 22 179:1 / /media/kim/SD rw - vfat /dev/mmcblk0p1 rw\n" << QStringList({"/media/kim/SD"});
    // The kernel writes a blank in a mount point as the octal escape \040.
    QTest::newRow("escaped blanks in the mount point") << root + "40 22 8:33 / /media/kim/MY\\040STICK rw - vfat /dev/sdc1 rw\n" << QStringList({"/media/kim/MY STICK"});
    QTest::newRow("hangul label") << root + "40 22 8:33 / /media/kim/약국 rw - vfat /dev/sdc1 rw\n" << QStringList({"/media/kim/약국"});
    QTest::newRow("a medium mounted twice counts once") << root + "40 22 8:33 / /media/kim/USB rw - vfat /dev/sdc1 rw\n" "41 22 8:33 / /mnt/again rw - vfat /dev/sdc1 rw\n" << QStringList({"/media/kim/USB"});
    // The fourth field is the folder within the file system that is mounted. It is /backup here,
    // so this line is passed over although it comes first.
    QTest::newRow("a folder of a medium bound elsewhere is not its root") << root + "40 22 8:33 /backup /srv/backup rw - vfat /dev/sdc1 rw\n" "41 22 8:33 / /media/kim/USB rw - vfat /dev/sdc1 rw\n" << QStringList({"/media/kim/USB"});
    // 9:99 has no link in the tree and "broken" has a single field; both are skipped without an
    // error.
    QTest::newRow("unknown device and short lines") << root + "40 22 9:99 / /x rw - vfat /dev/foo rw\nbroken\n" << QStringList();
    // clang-format on
}

void TestPackageDrives::mountInfo()
{
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    QCOMPARE(SystemRemovableDrives::fromMountInfo(table, m_sys->path()), expected);
}

void TestPackageDrives::procMounts()
{
    // This format has neither device numbers nor a root field: the device name comes first, then
    // the mount point.
    const QString table = "/dev/sda1 / ext4 rw 0 0\n"
                          "tmpfs /dev/shm tmpfs rw 0 0\n"
                          "/dev/sdc1 /media/kim/MY\\040STICK vfat rw 0 0\n"
                          "/dev/sdb1 /media/kim/CARD vfat rw 0 0\n";
    QCOMPARE(SystemRemovableDrives::fromMounts(table, m_sys->path()),
             QStringList({"/media/kim/MY STICK", "/media/kim/CARD"}));
}

void TestPackageDrives::systemListIsReadable()
{
    // On whatever machine runs the tests: every drive found is a mounted folder.
    const QStringList points = SystemRemovableDrives().mountPoints();
    // A machine without such drives gives an empty list, which passes.
    for (const QString &p : points)
        QVERIFY2(QFileInfo(p).isDir(), qPrintable(p));
}

QTEST_GUILESS_MAIN(TestPackageDrives)
#include "tst_packagedrives.moc"
