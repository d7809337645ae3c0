#include "platform/instancelock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestInstanceLock : public QObject
{
    Q_OBJECT
private slots:
    void secondLockOnAFolderIsRefused();
    void otherFoldersAreFree();
};

void TestInstanceLock::secondLockOnAFolderIsRefused()
{
    QTemporaryDir dir;
    FileInstanceLock first;
    QCOMPARE(first.acquire(dir.path()), InstanceLock::Outcome::Acquired);
    const QString file = QDir(dir.path()).filePath(FileInstanceLock::lockFileName());
    QVERIFY(QFile::exists(file));
    {
        FileInstanceLock second;
        QCOMPARE(second.acquire(dir.path()), InstanceLock::Outcome::HeldElsewhere);
        // Asked again, still refused: a refusal takes nothing.
        QCOMPARE(second.acquire(dir.path()), InstanceLock::Outcome::HeldElsewhere);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList {FileInstanceLock::lockFileName()});

    // Given up, the folder is free for the next one; the lock file stays.
    first.release();
    FileInstanceLock third;
    QCOMPARE(third.acquire(dir.path()), InstanceLock::Outcome::Acquired);
    QVERIFY(QFile::exists(file));
}

void TestInstanceLock::otherFoldersAreFree()
{
    QTemporaryDir a;
    QTemporaryDir b;
    FileInstanceLock first;
    FileInstanceLock second;
    QCOMPARE(first.acquire(a.path()), InstanceLock::Outcome::Acquired);
    QCOMPARE(second.acquire(b.path()), InstanceLock::Outcome::Acquired);
    // A folder that does not exist can hold no lock.
    FileInstanceLock third;
    QCOMPARE(third.acquire(a.filePath(QStringLiteral("missing"))), InstanceLock::Outcome::Unguarded);
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
