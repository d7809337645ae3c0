#pragma once
// The office's submission service over HTTP: the pharmacies' pages (server-rendered, Korean, no
// JavaScript needed) and the programs' API, on a loopback address behind nginx. The server keeps
// nothing of its own: accounts, sessions, the queue and the versions are in PostgreSQL, so that
// several servers can serve one office.
#include "core/collect/submission.h"
#include "core/common/result.h"

#include <QString>

#include <memory>

struct OfficeServerOptions {
    QString conninfo;
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0: any free port (see OfficeServer::port)
    int workers = 2; // checking threads; 0: none (another process checks)
    int threads = 16; // request threads
    QString publicUrl; // as the pharmacies reach it; empty: http://host:port
    std::int64_t uploadLimit = std::int64_t {64} << 20;
    SubmissionLimits limits;
};

class OfficeServer
{
public:
    explicit OfficeServer(OfficeServerOptions options);
    ~OfficeServer();
    OfficeServer(const OfficeServer &) = delete;
    OfficeServer &operator=(const OfficeServer &) = delete;

    // Checks the database and binds the address; then run() serves until stop().
    Status bind();
    int port() const;
    void run();
    void stop(); // from any thread

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The escaping of every value put into a page: & < > " ' ` = as character references.
std::string htmlEscape(const std::string &text);
