#pragma once
// One program per data folder: the first program that starts on a folder holds a lock on a file
// in it for as long as it runs; a second start on the same folder finds the lock taken. The
// system drops the lock when its holder ends in any way, a crash or a kill included, so a
// guard never outlives the program that set it.
#include <QString>

class InstanceLock
{
public:
    enum class Outcome {
        Acquired, // this program holds the folder
        HeldElsewhere, // another running program holds it
        Unguarded, // no lock can be kept in the folder (a folder that cannot be written and
                   // holds no lock file yet); the program may go on without the guard
    };
    virtual ~InstanceLock() = default;
    // Tries to take the lock of `folder` without waiting. Touches no other file of the folder;
    // when the lock is held elsewhere nothing in the folder changes at all.
    virtual Outcome acquire(const QString &folder) = 0;
    // Gives the lock up; also done when the object goes.
    virtual void release() = 0;
};

// The system's lock (flock) on the file "stockreturn.lock" in the data folder. The file stays
// after the program ends; only the lock on it goes.
class FileInstanceLock : public InstanceLock
{
public:
    FileInstanceLock() = default;
    ~FileInstanceLock() override;
    FileInstanceLock(const FileInstanceLock &) = delete;
    FileInstanceLock &operator=(const FileInstanceLock &) = delete;

    Outcome acquire(const QString &folder) override;
    void release() override;

    static QString lockFileName();

private:
    int m_fd = -1;
};
