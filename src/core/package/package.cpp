/*
 * Builds the package of one license and provides the checked file copy it relies on. The template
 * database is refilled from the working database and closed, copied into the data folder under the
 * license's name, and that copy is zipped into the package folder; each step needs the result of
 * the one before. The inner helpers report by text, where empty means success, and the public
 * functions turn that text into a Status or Failure. A failed build removes its database copy and
 * its archive.
 */
#include "core/package/package.h"

#include "core/common/leftovers.h"
#include "core/storage/database.h"
#include "core/storage/packagestore.h"
#include "core/text/failuretext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Also the step at which the copy calls keepAlive and looks at its time limit.
constexpr size_t kChunk = size_t {64} * 1024;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file descriptor that is closed when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    // An error of this close is lost; code that needs it calls reset() itself first.
    ~Fd() { reset(); }
    // Two owners would close the same number twice, and the second close could hit a descriptor
    // opened in the meantime.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now; gives the errno of a failed close, else 0.
    int reset()
    {
        int err = 0;
        if (m_fd >= 0 && ::close(m_fd) != 0)
            err = errno;
        // Cleared even after a failed close, because Linux has released the number by then and the
        // destructor must not close it again.
        m_fd = -1;
        return err;
    }

private:
    int m_fd;
};

// Reads up to `size` bytes, retrying after an interruption; -1 with errno on failure.
ssize_t readSome(int fd, char *data, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Reads exactly `size` bytes unless the file ends first; gives the count or -1.
ssize_t readFull(int fd, char *data, size_t size)
{
    // A single read may return less than asked before the end of the file. The comparison in
    // copyFileVerified needs equal chunks from both files, so short reads are joined here.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = readSome(fd, data + done, size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Gives the system call the form of CopyOptions::write, for which it is the default.
ssize_t systemWrite(int fd, const char *data, size_t size)
{
    return ::write(fd, data, size);
}

} // namespace

bool isValidLicense(const QString &license)
{
    // Exactly five ASCII digits; leading zeros count, so "01234" passes and "1234" does not. The
    // license becomes part of file names, and digits alone cannot add a folder part.
    if (license.size() != 5)
        return false;
    for (const QChar c : license) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString packageArchiveName(const QString &license)
{
    return license + QStringLiteral(".ZIP");
}

QString packageDatabaseName(const QString &license)
{
    return license + QStringLiteral(".mdb");
}

namespace {

QString zipSingleFile(const QString &file, const QString &archive)
{
    const QFileInfo source(file);
    if (!source.isFile())
        return QStringLiteral("'%1' 파일을 찾을 수 없습니다.").arg(file);
    int code = 0;
    // An existing archive is emptied rather than extended. Without a handle there is only an error
    // code, which a temporary zip_error_t turns into text.
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
        zip_error_fini(&e);
        return text;
    }
    // This names the whole file (from 0, length -1) but does not read it yet; the data is read in
    // zip_close, so the file must stay in place until then.
    zip_source_t *src = zip_source_file(za, QFile::encodeName(file).constData(), 0, -1);
    if (!src) {
        QString text = QString::fromLocal8Bit(zip_error_strerror(zip_get_error(za)));
        zip_discard(za);
        return text;
    }
    // The member carries the bare file name, without any folder part.
    if (zip_file_add(za, source.fileName().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        // The archive takes over the source only when the add succeeds, so here it still has to be
        // freed. The error text is fetched first, because zip_discard frees the handle that holds
        // it.
        QString text = QString::fromLocal8Bit(zip_error_strerror(zip_get_error(za)));
        zip_source_free(src);
        zip_discard(za);
        return text;
    }
    // libzip writes the archive under a temporary name and renames it when it is complete.
    if (zip_close(za) != 0) {
        // A failed zip_close leaves the handle open, so it must still be discarded, after its text
        // is read.
        QString text = QString::fromLocal8Bit(zip_error_strerror(zip_get_error(za)));
        zip_discard(za);
        return text;
    }
    return QString();
}

} // namespace

Status zipFile(const QString &file, const QString &archive)
{
    const QString err = zipSingleFile(file, archive);
    if (err.isEmpty())
        return {};
    const QString detail = archive + QStringLiteral(": ") + err;
    return Failure {failureText(QStringLiteral("압축 파일을 만들지 못했습니다."), detail), detail};
}

Result<PackageFiles> buildPackageFiles(const PackageInput &in)
{
    // Comes first because both file names are made from the license; nothing has been created or
    // removed yet.
    if (!isValidLicense(in.license)) {
        return Failure {QStringLiteral("면허번호 '%1'이(가) 다섯 자리 숫자가 아니어서 저장 파일을 만들 수 없습니다.\n"
                                       "약국정보의 면허번호를 확인하십시오.")
                            .arg(in.license),
                        QString()};
    }
    PackageFiles r;
    // License 12345 gives 12345.mdb in the data folder and 12345.ZIP in the package folder. Both
    // paths must be set before the first call of fail, which deletes by them.
    r.database = QDir(in.dataFolder).filePath(packageDatabaseName(in.license));
    r.archive = QDir(in.packageDir).filePath(packageArchiveName(in.license));
    // What failed, and the engine's or the system's text; no file of the build stays.
    auto fail = [&r](const QString &whatFailed, const QString &original) {
        QFile::remove(r.archive);
        QFile::remove(r.database);
        return Failure {failureText(whatFailed, original), original};
    };

    // An archive of an earlier build must not stand in for this one; nor may the half-written
    // archive of a build that was killed stay beside it (libzip writes "<archive>.XXXXXX").
    removeStaleTemporaries(in.packageDir,
                           temporaryNamePattern(packageArchiveName(in.license) + QStringLiteral(".XXXXXX")));
    if (QFileInfo::exists(r.archive)) {
        QFile earlier(r.archive);
        if (!earlier.remove())
            return fail(QStringLiteral("이전 압축 파일을 지울 수 없습니다."),
                        r.archive + QStringLiteral(": ") + earlier.errorString());
    }
    // QFileInfo gives no system error, so a fitting one is chosen for the text: a folder in the
    // file's place, or nothing there.
    if (!QFileInfo(in.workingDatabase).isFile())
        return fail(QStringLiteral("작업 데이터베이스를 읽을 수 없습니다."),
                    systemFailure(in.workingDatabase, QFileInfo(in.workingDatabase).isDir() ? EISDIR : ENOENT));

    // Refill the template on a connection of its own; it is closed before it is copied.
    {
        Database tmpl;
        if (!tmpl.open(in.templateFile))
            return fail(QStringLiteral("저장 파일의 서식 데이터베이스를 열 수 없습니다."), tmpl.lastError());
        const Status filled = PackageStore(tmpl).fillFrom(in.workingDatabase);
        // Closed before the result is looked at, so the connection ends on success and on failure
        // alike, and the copy below reads a file this connection no longer holds.
        tmpl.close();
        if (!filled) {
            // The store's failure is passed on unchanged instead of being wrapped by fail, so the
            // cleanup is repeated here.
            QFile::remove(r.archive);
            QFile::remove(r.database);
            return filled.failure();
        }
    }

    if (const Status copied = copyVerified(in.templateFile, r.database); !copied)
        return fail(QStringLiteral("저장 파일의 데이터베이스를 만들지 못했습니다."), copied.detail());
    if (!QDir().mkpath(in.packageDir) || !QFileInfo(in.packageDir).isDir()) {
        // If something exists at the path at this point, it is not a folder.
        const int error = QFileInfo::exists(in.packageDir) ? ENOTDIR : errno;
        return fail(QStringLiteral("작업 폴더를 만들 수 없습니다."), systemFailure(in.packageDir, error));
    }
    // Only the detail is taken from zipFile, since fail adds the same leading sentence again.
    if (const Status zipped = zipFile(r.database, r.archive); !zipped)
        return fail(QStringLiteral("압축 파일을 만들지 못했습니다."), zipped.detail());
    return r;
}

namespace {

// Copies into "<target>.part", syncs, reads the copy back against the source and renames it last,
// so a failure before the rename leaves an existing target as it was.
QString copyFileVerified(const QString &source, const QString &target, const CopyOptions &options)
{
    QElapsedTimer clock;
    clock.start();
    // A replacement has to behave like write(2): the number of bytes taken, or -1 with errno set,
    // since the loop below relies on both.
    const auto write = options.write ? options.write : systemWrite;
    const QString temp = target + QStringLiteral(".part");
    const QByteArray tempPath = QFile::encodeName(temp);
    // Set once this run has opened the ".part" file, so that failed() removes it only from then
    // on.
    bool tempMade = false;

    auto readError
        = [&](int e) { return QStringLiteral("'%1' 파일을 읽을 수 없습니다.\n%2").arg(source, systemText(e)); };
    auto writeError
        = [&](int e) { return QStringLiteral("'%1' 파일을 쓸 수 없습니다.\n%2").arg(target, systemText(e)); };
    auto failed = [&](const QString &text) {
        if (tempMade)
            ::unlink(tempPath.constData());
        return text;
    };
    // One clock covers the whole job, the read-back included.
    auto outOfTime = [&] { return clock.elapsed() >= options.timeLimitMs; };
    const QString timeText = QStringLiteral("'%1' 파일의 저장이 %2초 안에 끝나지 않아 중단했습니다.")
                                 .arg(target)
                                 .arg(options.timeLimitMs / 1000);
    auto keepAlive = [&] {
        if (options.keepAlive)
            options.keepAlive();
    };

    Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return readError(errno);
    struct stat st {
    };
    if (::fstat(in.get(), &st) != 0)
        return readError(errno);
    // Only a regular file has the fixed size that the checks below compare with.
    if (!S_ISREG(st.st_mode))
        return readError(EISDIR);
    const off_t size = st.st_size;

    // O_TRUNC empties a ".part" file left by an interrupted run.
    Fd out(::open(tempPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.valid())
        return writeError(errno);
    tempMade = true;

    std::unique_ptr<char[]> buf(new char[kChunk]);
    off_t copied = 0;
    for (;;) {
        const ssize_t n = readSome(in.get(), buf.get(), kChunk);
        if (n < 0)
            return failed(readError(errno));
        if (n == 0)
            break;
        size_t done = 0;
        // A write may take fewer bytes than offered: of 65536, perhaps 40000 and then the
        // remaining 25536, continued from `done`.
        while (done < static_cast<size_t>(n)) {
            const ssize_t w = write(out.get(), buf.get() + done, static_cast<size_t>(n) - done);
            if (w < 0) {
                // Interrupted before anything was written, so the same bytes are offered again.
                if (errno == EINTR)
                    continue;
                return failed(writeError(errno));
            }
            // Zero bytes with no error would repeat forever, so it is reported as a full disk.
            if (w == 0)
                return failed(writeError(ENOSPC));
            done += static_cast<size_t>(w);
        }
        copied += n;
        keepAlive();
        if (outOfTime())
            return failed(timeText);
    }
    // A source that grew or shrank after fstat gives a different total: 70000 bytes read against a
    // size of 65536, for instance.
    if (copied != size)
        return failed(QStringLiteral("'%1' 파일이 복사하는 동안 바뀌었습니다.").arg(source));
    // The data must be on the medium before anyone is told it is saved.
    if (::fsync(out.get()) != 0)
        return failed(writeError(errno));
    // Closed by hand because a close can still report a failed write, which the destructor would
    // drop.
    if (const int e = out.reset())
        return failed(writeError(e));
    // The sync may have taken long, so the limit is looked at again before the read-back starts.
    keepAlive();
    if (outOfTime())
        return failed(timeText);

    // Read the copy back (from the medium, not the cache where the system allows) and compare.
    {
        // The cache hint below drops only pages already written out, which is why the fsync has to
        // come before it.
        Fd check(::open(tempPath.constData(), O_RDONLY | O_CLOEXEC));
        if (!check.valid())
            return failed(writeError(errno));
        ::posix_fadvise(check.get(), 0, 0, POSIX_FADV_DONTNEED);
        struct stat cst {
        };
        if (::fstat(check.get(), &cst) != 0)
            return failed(writeError(errno));
        const QString differs = QStringLiteral("'%1' 파일에 저장된 내용이 원본과 다릅니다.").arg(target);
        // A copy of the wrong length is found here without reading any of it.
        if (cst.st_size != size)
            return failed(differs);
        // The copying left the source at its end. The same descriptor is used again, so the
        // comparison is with the file that was copied even if its name now leads to another.
        if (::lseek(in.get(), 0, SEEK_SET) != 0)
            return failed(readError(errno));
        std::unique_ptr<char[]> other(new char[kChunk]);
        for (;;) {
            const ssize_t a = readFull(in.get(), buf.get(), kChunk);
            if (a < 0)
                return failed(readError(errno));
            const ssize_t b = readFull(check.get(), other.get(), kChunk);
            if (b < 0)
                return failed(writeError(errno));
            // The counts are compared first, so memcmp runs only on two chunks of equal length;
            // when both are zero, both files have ended together.
            if (a != b || std::memcmp(buf.get(), other.get(), static_cast<size_t>(a)) != 0)
                return failed(differs);
            if (a == 0)
                break;
            keepAlive();
            if (outOfTime())
                return failed(timeText);
        }
    }

    // Both names are in the same folder, so the rename replaces the target in one step and a
    // reader sees either the old file or the complete new one.
    if (::rename(tempPath.constData(), QFile::encodeName(target).constData()) != 0)
        return failed(writeError(errno));
    // Make the new name itself durable; some file systems cannot sync a folder, which is no fault.
    Fd dir(::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
    return QString();
}

} // namespace

Status copyVerified(const QString &source, const QString &target, const CopyOptions &options)
{
    const QString err = copyFileVerified(source, target, options);
    if (err.isEmpty())
        return {};
    // The inner text is kept as the detail too, so that buildPackageFiles can put it under its own
    // sentence.
    return Failure {failureText(FailedTask::PackageCopy, err), err};
}
