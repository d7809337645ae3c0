/*
 * Takes and drops an exclusive flock on a file in the data folder; the descriptor in m_fd stays
 * open while the lock is held, and -1 means none.
 */
#include "datafolderhold.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The guard is the system's lock (flock) on "stockreturn.lock" in the data folder, the file the
// running program holds.
DataFolderHold::DataFolderHold() = default;

DataFolderHold::~DataFolderHold()
{
    release();
}

bool DataFolderHold::take(const QString &folder)
{
    // flock treats a second descriptor as another holder, so taking the same folder again would
    // otherwise fail against this object itself.
    release();
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("stockreturn.lock")));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;
        // close may change errno, so the reason is saved first.
        const int error = errno;
        ::close(fd);
        return error != EWOULDBLOCK;
    }
    m_fd = fd;
    return true;
}

void DataFolderHold::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}
