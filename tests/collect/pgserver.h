#pragma once
// A private PostgreSQL server for the collector's tests: a cluster made by initdb in a temporary
// folder, listening only on a Unix socket in that folder (no TCP port), stopped when the object
// goes. It never meets a server that the machine itself runs. As root, the server runs as the
// user "nobody" (initdb refuses root) on a folder that nobody owns.
#include <QString>
#include <QTemporaryDir>

#include <memory>

class PrivateServer
{
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // Makes the cluster and starts it; false with the tools' output in `error`.
    bool start(QString *error);
    // A fast shutdown (sessions ended) and a start again, waiting until it accepts connections.
    // `immediate`: a shutdown as a crash takes the server (nothing written out first), so that
    // the start recovers from what reached the disk.
    bool restart(QString *error, bool immediate = false);
    void stop();

    // A connection text for database `db` on the private socket as the cluster's superuser.
    QString conninfo(const QString &db = QStringLiteral("postgres")) const;
    // Creates an empty database; false on failure.
    bool createDatabase(const QString &db, QString *error);
    QString folder() const { return m_dir ? m_dir->path() : QString(); }

private:
    bool run(const QStringList &command, QString *output);
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_port = 0;
    bool m_running = false;
};

// The folder of the server's programs (initdb, pg_ctl).
QString postgresBinFolder();
