#include "platform/instancelock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString FileInstanceLock::lockFileName()
{
    return QStringLiteral("stockreturn.lock");
}

FileInstanceLock::~FileInstanceLock()
{
    release();
}

InstanceLock::Outcome FileInstanceLock::acquire(const QString &folder)
{
    release();
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(lockFileName()));
    // Opening creates the file on the first start; an existing file is neither truncated nor
    // written, so a refused start leaves it as it was. A lock needs no write access: a folder
    // that became read-only after the file was made still guards.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Outcome::Unguarded;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Unguarded;
    }
    m_fd = fd;
    return Outcome::Acquired;
}

void FileInstanceLock::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}
