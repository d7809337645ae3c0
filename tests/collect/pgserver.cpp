/*
 * Runs a throwaway PostgreSQL cluster by driving initdb and pg_ctl as child processes. start()
 * makes the folder and the cluster, then goes through restart(), which uses m_running to choose
 * between pg_ctl's start and restart. run() launches those tools and changes user when the test
 * runs as root. The folder made by start() holds the data, the log and the socket, so restart(),
 * conninfo() and createDatabase() need start() first.
 */
#include "pgserver.h"

#include "core/collect/pgconnection.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

namespace {

// The guardian script in restart() spells this user name out as well, so the two must change
// together.
constexpr const char *kServerUser = "nobody";

bool asRoot()
{
    return ::geteuid() == 0;
}

} // namespace

QString postgresBinFolder()
{
    const QByteArray env = qgetenv("STOCKRETURN_PG_BIN");
    return env.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : QString::fromLocal8Bit(env);
}

PrivateServer::PrivateServer() = default;

PrivateServer::~PrivateServer()
{
    // This body runs before the members are destroyed, so the server stops while its folder still
    // exists.
    stop();
}

bool PrivateServer::run(const QStringList &command, QString *output)
{
    QStringList argv = command;
    QString program;
    if (asRoot()) {
        program = QStringLiteral("runuser");
        // Prepending in reverse order gives "runuser -u nobody -- initdb ..."; the "--" keeps
        // runuser from reading the tool's own options.
        argv.prepend(QStringLiteral("--"));
        argv.prepend(QString::fromLatin1(kServerUser));
        argv.prepend(QStringLiteral("-u"));
    } else {
        program = argv.takeFirst();
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir->path());
    p.start(program, argv);
    if (!p.waitForStarted(30000)) {
        *output = p.errorString();
        return false;
    }
    p.waitForFinished(120000);
    *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PrivateServer::start(QString *error)
{
    const QString bin = postgresBinFolder();
    if (!QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()) {
        *error = QStringLiteral("no initdb in %1").arg(bin);
        return false;
    }
    // A short path: the socket's full name must fit in 107 bytes. As root the server runs as
    // another user, who may not enter the test's temporary folder (a checkout in root's home):
    // its folder is then made under /tmp, which everyone may enter.
    const QString parent = asRoot() ? QStringLiteral("/tmp") : QDir::tempPath();
    m_dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/pg-XXXXXX"));
    if (!m_dir->isValid()) {
        *error = m_dir->errorString();
        return false;
    }
    // QTemporaryDir makes the folder accessible to its owner alone, so the server's user must own
    // it before initdb writes there.
    if (asRoot()) {
        const passwd *pw = ::getpwnam(kServerUser);
        if (!pw || ::chown(QFile::encodeName(m_dir->path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *error = QStringLiteral("cannot hand %1 to %2").arg(m_dir->path(), QString::fromLatin1(kServerUser));
            return false;
        }
    }
    // With TCP off, the port only forms part of the socket's file name. The process id puts it
    // between 40000 and 59999: id 70123 gives 40000 + 10123 = 50123.
    m_port = 40000 + static_cast<int>(::getpid() % 20000);
    QString out;
    if (!run({bin + QStringLiteral("/initdb"), QStringLiteral("-D"), m_dir->filePath(QStringLiteral("data")),
              QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
             &out)) {
        *error = QStringLiteral("initdb: ") + out;
        return false;
    }
    return restart(error);
}

bool PrivateServer::restart(QString *error, bool immediate)
{
    const QString options = QStringLiteral("-c listen_addresses='' -k %1 -p %2 -c fsync=off -c max_connections=60")
                                .arg(m_dir->path())
                                .arg(m_port);
    QString out;
    const QStringList command = {postgresBinFolder() + QStringLiteral("/pg_ctl"),
                                 QStringLiteral("-D"),
                                 m_dir->filePath(QStringLiteral("data")),
                                 QStringLiteral("-l"),
                                 m_dir->filePath(QStringLiteral("server.log")),
                                 QStringLiteral("-o"),
                                 options,
                                 QStringLiteral("-w"),
                                 QStringLiteral("-m"),
                                 immediate ? QStringLiteral("immediate") : QStringLiteral("fast"),
                                 m_running ? QStringLiteral("restart") : QStringLiteral("start")};
    if (!run(command, &out)) {
        *error = QStringLiteral("pg_ctl: ") + out;
        return false;
    }
    // Only a start from the stopped state adds a guardian; a restart keeps the data folder that
    // the existing one watches over.
    if (!m_running) {
        // A test program that is aborted (a watchdog, a crash) runs no destructor: a small
        // guardian stops the server once this process is gone.
        const QString guard = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; "
                                             "%2 %3/pg_ctl -D %4 -m immediate stop >/dev/null 2>&1")
                                  .arg(::getpid())
                                  .arg(asRoot() ? QStringLiteral("runuser -u nobody --") : QString())
                                  .arg(postgresBinFolder(), m_dir->filePath(QStringLiteral("data")));
        QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), guard});
    }
    // Set after success only: a failed first start leaves stop() nothing to do, while a failed
    // restart keeps the flag true, so stop() still tries.
    m_running = true;
    return true;
}

void PrivateServer::stop()
{
    if (!m_running)
        return;
    QString out;
    [[maybe_unused]] const bool stopped = run(
        {postgresBinFolder() + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dir->filePath(QStringLiteral("data")),
         QStringLiteral("-w"), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")},
        &out);
    // Cleared whatever pg_ctl answered; the folder stays, so restart() can start the same cluster
    // again.
    m_running = false;
}

QString PrivateServer::conninfo(const QString &db) const
{
    // libpq takes a host that begins with a slash as a socket folder. No password is needed
    // because initdb ran with --auth=trust.
    return QStringLiteral("host=%1 port=%2 user=postgres dbname=%3").arg(m_dir->path()).arg(m_port).arg(db);
}

bool PrivateServer::createDatabase(const QString &db, QString *error)
{
    // CREATE DATABASE has to be sent from a session on an existing database, here the default
    // "postgres"; the quotes keep the new name's letter case.
    auto c = PgConnection::open(conninfo());
    if (!c) {
        *error = c.failure().text();
        return false;
    }
    const Status made = c.value()->execute(QStringLiteral("CREATE DATABASE \"%1\"").arg(db).toUtf8().constData());
    *error = made.failure().text();
    return made.ok();
}
