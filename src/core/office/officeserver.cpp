/*
 * Serves the submission office over HTTP, as a JSON interface for programs that hold a bearer
 * token and as HTML pages for people with a session cookie. A request runs through a handler that
 * leases a database connection, finds out which license is asking, does its work through the
 * store's functions and sends JSON or a rendered mustache page. The helpers that can refuse a
 * request send the answer themselves and return an empty value, so a handler that gets one must
 * return without answering again. Both kinds of upload meet in accept(), which queues the package
 * and wakes the workers. The order of calls is bind(), then run(), which blocks, and stop() to end
 * it.
 */
#include "core/office/officeserver.h"

#include "core/collect/pgconnection.h"
#include "core/office/officecrypto.h"
#include "core/office/officestore.h"
#include "core/office/worker.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUrl>

#include <httplib.h>
#include <mstch/mstch.hpp>

#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <vector>

namespace {

// Qt's strings are UTF-16, while httplib and mstch work on bytes in std::string; this gives the
// UTF-8 bytes they send and render.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Bytes from a request that are not valid UTF-8 come out as replacement characters rather than as
// an error, so callers get a usable string whatever was sent.
QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// The connections of the request threads, each used by one request at a time; a broken one is
// dropped and a new one opened for the next request.
// The requests' connections to the database, kept for the next request. At most kConnections
// are open at once, however many requests are served together: a request waits for a connection
// a moment rather than the server taking a session (and a process) for every waiting client,
// beyond what it can run at once and beyond its max_connections.
constexpr int kConnections = 24;

// Keeps m_open at or below kConnections, counting a connection from before it is opened until
// after it is closed. With 24 leased and none idle, the 25th request waits until a lease ends. A
// handler must not take a second lease while it holds one: with the pool full, such handlers would
// wait for each other without end.
class ConnectionPool
{
public:
    explicit ConnectionPool(QString conninfo) : m_conninfo(std::move(conninfo)) { }

    // Owns a connection for as long as it lives and hands it back in its destructor, so every
    // return path of a handler frees it. The pool is held as a plain pointer and has to outlive
    // its leases.
    class Lease
    {
    public:
        Lease(ConnectionPool *pool, std::unique_ptr<PgConnection> db) : m_pool(pool), m_db(std::move(db)) { }
        // Moving empties the source's m_db, so the destructor of the moved-from lease gives
        // nothing back and the connection returns to the pool once.
        Lease(Lease &&) = default;
        Lease &operator=(Lease &&) = delete;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease()
        {
            if (m_db)
                m_pool->giveBack(std::move(m_db));
        }
        PgConnection &operator*() const { return *m_db; }
        PgConnection *operator->() const { return m_db.get(); }

    private:
        ConnectionPool *m_pool;
        std::unique_ptr<PgConnection> m_db;
    };

    // Takes the idle connection returned last, or reserves a place under the lock and opens a
    // connection after releasing it, so that a slow connect does not hold up other requests. The
    // wait has no time limit; it ends when giveBack() or closed() signals.
    Result<Lease> take()
    {
        std::unique_ptr<PgConnection> kept;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_free.wait(lock, [this] { return !m_idle.empty() || m_open < kConnections; });
            if (!m_idle.empty()) {
                kept = std::move(m_idle.back());
                m_idle.pop_back();
            } else {
                ++m_open; // a place for the connection opened below
            }
        }
        // A connection kept from before a restart of the server looks sound until it is used:
        // whether the server closed it is looked at first (without a round trip), so that the
        // request does not fail on it; a new one takes its place.
        if (kept && kept->stillOpen())
            return Lease(this, std::move(kept));
        // The stale connection is closed before its successor opens, so the database does not see
        // both. m_open stays as it is: the place of the old connection passes to the new one. When
        // nothing was kept, this does nothing and the place is the one counted above.
        kept.reset();
        auto opened = PgConnection::open(m_conninfo);
        if (!opened) {
            // The reserved place has to be returned. Without this, 24 failed attempts during a
            // database outage would leave m_open at 24 with nothing idle, and later requests would
            // wait for good.
            closed();
            return opened.failure();
        }
        return Lease(this, std::move(opened.value()));
    }

private:
    // Runs from the destructor of a lease. A broken connection is destroyed before its place is
    // freed, so a waiting request cannot open another while the old one still exists; a sound one
    // goes back to the idle list and stays counted in m_open.
    void giveBack(std::unique_ptr<PgConnection> db)
    {
        if (db->broken()) {
            db.reset();
            closed();
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_idle.push_back(std::move(db));
        }
        // One connection became free, so one waiter is enough. The lock is already released here,
        // which lets the woken thread take it at once.
        m_free.notify_one();
    }
    // Gives up a place without returning a connection. The woken waiter finds m_idle empty but
    // m_open below the limit, and opens a connection of its own.
    void closed()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            --m_open;
        }
        m_free.notify_one();
    }
    QString m_conninfo;
    std::mutex m_mutex;
    std::condition_variable m_free;
    // Read and changed under m_mutex, like m_idle. With 5 leased and 2 idle it is 7.
    int m_open = 0; // connections leased or idle, and those being opened
    std::vector<std::unique_ptr<PgConnection>> m_idle;
};

// Reads from the resources compiled into the program. A missing resource gives an empty string and
// no error here; bind() looks at the login page to notice that.
QString resourceText(const QString &name)
{
    QFile f(QStringLiteral(":/office/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The pages' templates and partials, read once.
struct Templates {
    // The keys are the names that sendPage() is called with. It looks them up with at(), which
    // throws for an unknown name, so a new page must be added to the list in the constructor as
    // well as to the resources.
    std::map<std::string, std::string> partials;
    std::map<std::string, std::string> pages;
    std::string css;
    Templates()
    {
        for (const char *p : {"header", "footer"})
            partials[p] = utf8(resourceText(QString::fromLatin1(p) + QStringLiteral(".mustache")));
        for (const char *p : {"login", "setup", "upload", "submissions", "receipt", "message"})
            pages[p] = utf8(resourceText(QString::fromLatin1(p) + QStringLiteral(".mustache")));
        css = utf8(resourceText(QStringLiteral("style.css")));
    }
};

// Groups digits as Korean usage does, whatever the locale of the machine: 1234567 becomes
// "1,234,567".
QString groupedNumber(qint64 v)
{
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(v);
}

// Turns an ISO time into Korean time, a fixed nine hours ahead of UTC: 15:30 in UTC reads 00:30 of
// the following day. Text that does not parse is shown as it came rather than left out.
QString shownTime(const QString &iso)
{
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    if (!t.isValid())
        return iso;
    return t.toOffsetFromUtc(9 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The form of a submission that both the list and the single lookup send, so a change here reaches
// both. An unknown status is passed on as it is in "status", while "status_text" falls back to the
// text for Received. "reasons" holds one element per line of the reason; the empty reason is
// treated apart because splitting it would give a list with one empty string.
QJsonObject submissionJson(const SubmissionView &s, const QString &publicUrl)
{
    QJsonObject o {{QStringLiteral("receipt"), s.receipt},
                   {QStringLiteral("campaign"), s.campaign},
                   {QStringLiteral("status"), s.status},
                   {QStringLiteral("status_text"), statusText(statusOf(s.status).value_or(SubmissionStatus::Received))},
                   {QStringLiteral("reasons"),
                    s.reason.isEmpty() ? QJsonArray() : QJsonArray::fromStringList(s.reason.split(QLatin1Char('\n')))},
                   {QStringLiteral("received_at"), s.receivedAt},
                   {QStringLiteral("size"), s.size},
                   {QStringLiteral("sha256"), s.sha256},
                   {QStringLiteral("status_url"), publicUrl + QStringLiteral("/api/v1/submissions/") + s.receipt}};
    // An absent number is sent as null, so the key is there in every answer and a client can tell
    // "not known" from 0.
    o.insert(QStringLiteral("entries"), s.entries ? QJsonValue(*s.entries) : QJsonValue());
    o.insert(QStringLiteral("total"), s.total ? QJsonValue(*s.total) : QJsonValue());
    o.insert(QStringLiteral("version"), s.version ? QJsonValue(*s.version) : QJsonValue());
    o.insert(QStringLiteral("replaced_version"), s.replacedVersion ? QJsonValue(*s.replacedVersion) : QJsonValue());
    return o;
}

// The same submission for the templates, with its numbers already formatted as text. An absent
// number becomes an empty string, which mstch treats as false in a section, whereas a real zero
// becomes "0" and still shows.
mstch::map submissionNode(const SubmissionView &s)
{
    const SubmissionStatus st = statusOf(s.status).value_or(SubmissionStatus::Received);
    return mstch::map {
        {"receipt", utf8(s.receipt)},
        {"campaign", utf8(s.campaign)},
        {"receivedAt", utf8(shownTime(s.receivedAt))},
        {"status", utf8(s.status)},
        {"statusText", utf8(statusText(st))},
        {"reason", utf8(s.reason)},
        {"entries", s.entries ? utf8(groupedNumber(*s.entries)) : std::string()},
        {"total", s.total ? utf8(groupedNumber(*s.total) + QStringLiteral("원")) : std::string()},
        {"version", s.version ? std::to_string(*s.version) : std::string()},
        {"replaced", s.replacedVersion ? std::to_string(*s.replacedVersion) : std::string()},
        {"size", utf8(groupedNumber(s.size))},
        {"sha256", utf8(s.sha256)},
        {"pending", st == SubmissionStatus::Received || st == SubmissionStatus::Checking},
    };
}

} // namespace

// Replaces mstch's own escaping; bind() installs it. One pass over the input means an ampersand
// that it writes is not escaped again: "<b>&" becomes "&lt;b&gt;&amp;". The backtick and the
// equals sign are included because they matter in attribute values without quotes. Bytes of
// multi-byte UTF-8 characters are outside ASCII, so they match no case and pass unchanged.
std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '`':
            out += "&#96;";
            break;
        case '=':
            out += "&#61;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Members are built in the order of declaration, and pool is made from options.conninfo, so
// options has to stay before it. The handlers run on several threads at once and read options,
// templates and secureCookies without a lock, which works because these are not changed after
// bind().
struct OfficeServer::Impl {
    OfficeServerOptions options;
    httplib::Server http;
    ConnectionPool pool;
    Templates templates;
    // Null when the options ask for no workers; uploads are then queued and nobody is woken here.
    std::unique_ptr<WorkerPool> workers;
    int boundPort = 0;
    // Decided in bind() from the public address; until then the stricter setting holds.
    bool secureCookies = true;

    explicit Impl(OfficeServerOptions o) : options(std::move(o)), pool(options.conninfo) { }

    // The client's address: nginx's X-Real-IP when the request came through it on loopback.
    static QString address(const httplib::Request &req)
    {
        // Any client can send this header, so it counts just when the connection itself comes from
        // this machine, where the proxy runs. From elsewhere the address of the connection is
        // used. The cut at 64 characters bounds what reaches the store's functions.
        const std::string real = req.get_header_value("X-Real-IP");
        if (!real.empty() && (req.remote_addr == "127.0.0.1" || req.remote_addr == "::1"))
            return fromUtf8(real).left(64);
        return fromUtf8(req.remote_addr);
    }

    static void sendJson(httplib::Response &res, int status, const QJsonObject &o)
    {
        res.status = status;
        // Answers depend on who asks and carry tokens or private records, so neither a browser nor
        // a proxy may keep them.
        res.set_header("Cache-Control", "no-store");
        const QByteArray body = json(o);
        res.set_content(body.constData(), static_cast<size_t>(body.size()), "application/json; charset=utf-8");
    }
    static void sendError(httplib::Response &res, int status, const QString &message)
    {
        sendJson(res, status, QJsonObject {{QStringLiteral("error"), message}});
    }

    // Renders a template with the shared partials. The context comes by value, so a caller can go
    // on using its own map.
    void sendPage(httplib::Response &res, int status, const char *page, mstch::map context)
    {
        res.status = status;
        res.set_header("Cache-Control", "no-store");
        // The policy allows no script, and styles just from this server, which is why the style
        // sheet has a route of its own. A template with an inline style, a script or a form that
        // posts to another site would have that part blocked by the browser.
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                       "frame-ancestors 'none'; base-uri 'none'");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "same-origin");
        res.set_content(mstch::render(templates.pages.at(page), context, templates.partials),
                        "text/html; charset=utf-8");
    }

    // The account is optional because errors can come before anyone is known, for example when the
    // database cannot be reached. Without it the key is left out of the context.
    void sendMessage(httplib::Response &res, int status, const QString &title, const QString &message,
                     const mstch::map &account = {})
    {
        mstch::map context {{"title", utf8(title)}, {"message", utf8(message)}};
        if (!account.empty())
            context["account"] = account;
        sendPage(res, status, "message", context);
    }

    // Status 303 makes the browser fetch the target with GET even after a POST, so reloading the
    // page it lands on does not send the form again.
    static void redirect(httplib::Response &res, const char *to)
    {
        res.status = 303;
        res.set_header("Location", to);
    }

    // HttpOnly keeps the id from scripts, and SameSite=Strict keeps the browser from sending it
    // with requests that start on other sites. No lifetime is given, so the browser treats it as a
    // session cookie. pageLogout() must use the same name and path to remove it.
    void setSessionCookie(httplib::Response &res, const QByteArray &id)
    {
        std::string cookie = "sid=" + id.toStdString() + "; Path=/; HttpOnly; SameSite=Strict";
        if (secureCookies)
            cookie += "; Secure";
        res.set_header("Set-Cookie", cookie);
    }

    // The '=' is part of the comparison, so looking for "sid" does not match "sid2=x". From "a=1;
    // sid=abc" it returns "abc". The first match counts, and a missing cookie gives an empty
    // value.
    static QByteArray cookie(const httplib::Request &req, const char *name)
    {
        const QByteArray header = QByteArray::fromStdString(req.get_header_value("Cookie"));
        const QByteArray wanted = QByteArray(name) + '=';
        for (QByteArray part : header.split(';')) {
            part = part.trimmed();
            if (part.startsWith(wanted))
                return part.mid(wanted.size());
        }
        return {};
    }

    // The database for one request, or the answer that it cannot be reached.
    std::optional<ConnectionPool::Lease> database(httplib::Response &res, bool page)
    {
        // A failure means that a new connection could not be opened; a full pool makes this call
        // wait instead.
        auto lease = pool.take();
        if (lease)
            return std::move(lease.value());
        const QString text = QStringLiteral("접수 서버가 데이터베이스에 닿지 못합니다. 잠시 뒤에 다시 시도하십시오.");
        if (page)
            sendMessage(res, 503, QStringLiteral("잠시 쉬는 중"), text);
        else
            sendError(res, 503, text);
        return std::nullopt;
    }

    // The answer for a store call that failed, as opposed to one that worked and found nothing:
    // the latter gets a 401 or 404 from the handler. The failure's message goes to the client as
    // it stands.
    void failed(httplib::Response &res, bool page, const Failure &f)
    {
        if (page)
            sendMessage(res, 503, QStringLiteral("처리하지 못했습니다"), f.message);
        else
            sendError(res, 503, f.message);
    }

    // The license a request's bearer token belongs to; empty (with the 401 sent) when none.
    QString bearer(const httplib::Request &req, httplib::Response &res, PgConnection &db)
    {
        const std::string header = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        QString license;
        // Checks the shape before the database is asked: "Bearer " has 7 characters and a token 64
        // hexadecimal digits, so a header of any length but 71 is turned down without a query. The
        // scheme is compared with its exact letter case.
        if (header.size() == prefix.size() + 64 && header.compare(0, prefix.size(), prefix) == 0) {
            auto found = tokenLicense(db, QByteArray::fromStdString(header.substr(prefix.size())));
            if (!found) {
                // The lookup itself failed, which says nothing about the token. It is answered
                // with 503, so a client does not throw away a good token and enrol again. The
                // empty result still tells the caller that an answer was sent.
                failed(res, false, found.failure());
                return QString();
            }
            license = found.value();
        }
        // A malformed header and an unknown token both arrive here and get the same answer.
        if (license.isEmpty()) {
            res.set_header("WWW-Authenticate", "Bearer");
            sendError(res, 401,
                      QStringLiteral("인증 토큰이 없거나 맞지 않습니다. 면허번호와 등록 코드로 다시 "
                                     "등록하십시오."));
        }
        return license;
    }

    // The session of a page request; a logged-in one when `loggedIn`, else sent to the login.
    std::optional<Session> session(const httplib::Request &req, httplib::Response &res, PgConnection &db, bool loggedIn)
    {
        auto found = findSession(db, cookie(req, "sid"));
        if (!found) {
            failed(res, true, found.failure());
            return std::nullopt;
        }
        // There are two ways to the login page: no session for the cookie, or an anonymous one
        // (its license is empty) where a logged-in one is needed.
        if (!found.value() || (loggedIn && found.value()->license.isEmpty())) {
            redirect(res, "/login");
            return std::nullopt;
        }
        return found.value();
    }

    // Compares the value from the form with the one kept in the session, using the comparison
    // whose time does not tell where they differ. Handlers call this before they act on a posted
    // form; on false the 403 is already sent.
    bool csrfMatches(const Session &s, const std::string &sent, httplib::Response &res)
    {
        if (sameSecret(s.csrf, QByteArray::fromStdString(sent)))
            return true;
        sendMessage(res, 403, QStringLiteral("요청을 받을 수 없습니다"),
                    QStringLiteral("보안 토큰이 맞지 않습니다. 페이지를 새로 열어 다시 시도하십시오."));
        return false;
    }

    // The roster is asked just for the name to show. If that fails or finds nothing, the name
    // stays empty and the page goes on. The csrf value is included because a form that posts to
    // the logout has to send it back.
    mstch::map accountNode(PgConnection &db, const Session &s)
    {
        QString name;
        if (auto p = rosterPharmacy(db, s.license); p && p.value())
            name = p.value()->name;
        return mstch::map {{"license", utf8(s.license)}, {"name", utf8(name)}, {"csrf", s.csrf.toStdString()}};
    }

    // An anonymous session for a form before login: the one the cookie names, or a new one.
    std::optional<Session> formSession(const httplib::Request &req, httplib::Response &res, PgConnection &db)
    {
        // Returns a logged-in session too when the cookie names one; pageLogin() uses that to skip
        // its form. When the lookup fails, a new session is tried, and that call's failure is the
        // one reported.
        auto found = findSession(db, cookie(req, "sid"));
        if (found && found.value())
            return found.value();
        auto made = newSession(db, QString(), 2);
        if (!made) {
            failed(res, true, made.failure());
            return std::nullopt;
        }
        setSessionCookie(res, made->id);
        return made.value();
    }

    // Reads the body of an upload whose length was checked, up to the limit.
    bool readBody(const httplib::ContentReader &reader, QByteArray *body)
    {
        bool over = false;
        reader([&](const char *data, size_t length) {
            if (body->size() + static_cast<qint64>(length) > options.uploadLimit) {
                over = true;
                return false;
            }
            body->append(data, static_cast<qsizetype>(length));
            return true;
        });
        return !over;
    }

    // The length an upload declares, checked against the limit before anything is read. False
    // with the answer sent when it is missing or too large.
    bool uploadLength(const httplib::Request &req, httplib::Response &res, bool page)
    {
        auto refuse = [&](int status, const QString &text) {
            // The body has not been read at this point. On a connection kept open, its bytes would
            // stand where the next request is expected, so the connection is closed with the
            // answer.
            res.set_header("Connection", "close");
            if (page)
                sendMessage(res, status, QStringLiteral("받을 수 없습니다"), text);
            else
                sendError(res, status, text);
            return false;
        };
        if (!req.has_header("Content-Length"))
            return refuse(411, QStringLiteral("보내는 파일의 길이(Content-Length)가 없습니다."));
        const std::string length = req.get_header_value("Content-Length");
        bool ok = false;
        // Text that is not a number, an empty value and a number too large for 64 bits leave ok
        // false; "-5" parses and is caught by the sign check. Both cases give 400.
        const qint64 n = QByteArray::fromStdString(length).toLongLong(&ok);
        if (!ok || n < 0)
            return refuse(400, QStringLiteral("보내는 파일의 길이(Content-Length)가 맞지 않습니다."));
        if (n > options.uploadLimit)
            return refuse(413,
                          QStringLiteral("보내는 파일이 %1MB를 넘습니다. 패키지가 맞는지 확인하십시오.")
                              .arg(options.uploadLimit >> 20));
        return true;
    }

    // Handlers with a `post` or `archive` flag serve two routes each. pageUpload() tells its two
    // apart by the reader, which is null for GET.
    void routes();
    void apiEnrol(const httplib::Request &req, httplib::Response &res);
    void apiUpload(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader);
    void apiList(const httplib::Request &req, httplib::Response &res);
    void apiOne(const httplib::Request &req, httplib::Response &res, bool archive);
    void pageLogin(const httplib::Request &req, httplib::Response &res, bool post);
    void pageSetup(const httplib::Request &req, httplib::Response &res, bool post);
    void pageUpload(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader *reader);
    void pageList(const httplib::Request &req, httplib::Response &res);
    void pageReceipt(const httplib::Request &req, httplib::Response &res, bool archive);
    void pageLogout(const httplib::Request &req, httplib::Response &res);
    // Enqueues an upload of `license` after the campaign's period is checked; the failure's
    // message is the reason to tell.
    Result<Receipt> accept(PgConnection &db, const QString &license, QByteArray body, const QString &via,
                           const QString &address, int *status);
};

// Shared by the API and the web form, whose name arrives in `via`. It sets *status on every path,
// so a caller can answer a failure with it directly. The body is taken by value and moved into the
// queue entry, since a package can be large.
Result<Receipt> OfficeServer::Impl::accept(PgConnection &db, const QString &license, QByteArray body,
                                           const QString &via, const QString &address, int *status)
{
    // The date is the server's local one, so campaigns begin and end at its midnight. The check is
    // made at the time of the upload, even if the form was opened while the campaign still ran.
    auto campaign = receivingCampaign(db, QDate::currentDate());
    if (!campaign) {
        *status = db.broken() ? 503 : 403;
        // The call fails both when no campaign is receiving and when the connection is lost. Only
        // a refusal is put in the audit log, as a broken connection could not write it. The
        // outcome of the audit is ignored on purpose: the sender gets the reason for the refusal
        // either way.
        if (!db.broken()) {
            [[maybe_unused]] const Status s
                = audit(db, license, QStringLiteral("upload refused"), campaign.failure().message, address);
        }
        return campaign.failure();
    }
    if (body.isEmpty()) {
        *status = 400;
        return Failure {QStringLiteral("보낸 파일이 비어 있습니다."), QString()};
    }
    auto receipt = enqueueUpload(db, Upload {license, campaign->id, std::move(body), via, address});
    if (!receipt) {
        *status = 503;
        return receipt.failure();
    }
    *status = 202;
    // Waking comes after the package is queued, so a worker that looks at once can find it. The
    // answer does not wait for the check; that is why it is 202 with a receipt.
    if (workers)
        workers->wake();
    return receipt;
}

// Trades a one-time enrolment code for a token. The inputs are cut to 20 and 40 characters before
// they go to the database.
void OfficeServer::Impl::apiEnrol(const httplib::Request &req, httplib::Response &res)
{
    auto db = database(res, false);
    if (!db)
        return;
    const QString license = fromUtf8(req.get_param_value("license")).left(20);
    const QString code = fromUtf8(req.get_param_value("code")).left(40);
    auto redeemed = redeemEnrolmentCode(**db, license, code, address(req));
    if (!redeemed)
        return failed(res, false, redeemed.failure());
    // The message names all the possible causes together, so a caller does not learn whether the
    // license or the code was wrong.
    if (!redeemed.value())
        return sendError(res, 401,
                         QStringLiteral("면허번호와 등록 코드가 맞지 않거나, 코드를 이미 썼거나 기한이 지났습니다."));
    auto token = issueToken(**db, license);
    if (!token)
        return failed(res, false, token.failure());
    // This is where the client gets the token itself; what is kept is its hash, so a lost token
    // cannot be looked up and takes a new enrolment.
    sendJson(res, 200, QJsonObject {{QStringLiteral("token"), QString::fromLatin1(token.value())}});
}

void OfficeServer::Impl::apiUpload(const httplib::Request &req, httplib::Response &res,
                                   const httplib::ContentReader &reader)
{
    auto db = database(res, false);
    if (!db)
        return;
    // The token and the declared length are checked before any of the body is read, so a request
    // that will be refused costs neither the transfer nor the memory.
    const QString license = bearer(req, res, **db);
    if (license.isEmpty() || !uploadLength(req, res, false)) {
        res.set_header("Connection", "close");
        return;
    }
    QByteArray body;
    if (!readBody(reader, &body)) {
        res.set_header("Connection", "close");
        return sendError(res, 413, QStringLiteral("보내는 파일이 %1MB를 넘습니다.").arg(options.uploadLimit >> 20));
    }
    int status = 0;
    // The body is moved and must not be used after this call. On failure, status holds the code
    // that accept() chose.
    auto receipt = accept(**db, license, std::move(body), QStringLiteral("api"), address(req), &status);
    if (!receipt)
        return sendError(res, status, receipt.failure().message);
    sendJson(res, 202,
             QJsonObject {{QStringLiteral("receipt"), receipt->receipt},
                          {QStringLiteral("status_url"),
                           options.publicUrl + QStringLiteral("/api/v1/submissions/") + receipt->receipt}});
}

void OfficeServer::Impl::apiList(const httplib::Request &req, httplib::Response &res)
{
    auto db = database(res, false);
    if (!db)
        return;
    const QString license = bearer(req, res, **db);
    if (license.isEmpty())
        return;
    // The license comes from the token and not from the request, so a caller cannot ask for the
    // list of another pharmacy.
    auto list = listSubmissions(**db, license);
    if (!list)
        return failed(res, false, list.failure());
    QJsonArray items;
    for (const SubmissionView &s : list.value())
        items.append(submissionJson(s, options.publicUrl));
    sendJson(res, 200, QJsonObject {{QStringLiteral("submissions"), items}});
}

void OfficeServer::Impl::apiOne(const httplib::Request &req, httplib::Response &res, bool archive)
{
    auto db = database(res, false);
    if (!db)
        return;
    const QString license = bearer(req, res, **db);
    if (license.isEmpty())
        return;
    // The first group of the route's pattern, which allows 1 to 40 letters, digits and hyphens.
    // The license goes into the lookups together with the receipt number.
    const QString receipt = fromUtf8(req.matches[1]);
    if (archive) {
        auto bytes = submissionArchive(**db, license, receipt);
        if (!bytes)
            return failed(res, false, bytes.failure());
        // Two levels are unpacked: the outer one says whether the query worked (503 if not), the
        // inner one whether there was such a package (404 if not).
        if (!bytes.value())
            return sendError(res, 404, QStringLiteral("접수번호 %1인 패키지가 없습니다.").arg(receipt.left(40)));
        // The file is named after the license, not the receipt, so downloads of different
        // submissions by one pharmacy have the same name.
        res.set_header("Content-Disposition", "attachment; filename=\"" + utf8(license) + ".ZIP\"");
        // The length is given explicitly because a ZIP archive contains zero bytes, at which a
        // conversion from a plain C string would stop.
        res.set_content(std::string(bytes.value()->constData(), static_cast<size_t>(bytes.value()->size())),
                        "application/zip");
        return;
    }
    auto one = findSubmission(**db, license, receipt);
    if (!one)
        return failed(res, false, one.failure());
    if (!one.value())
        return sendError(res, 404, QStringLiteral("접수번호 %1인 패키지가 없습니다.").arg(receipt.left(40)));
    sendJson(res, 200, submissionJson(*one.value(), options.publicUrl));
}

// Serves both the form and its submission. A POST without a live session gets a new one from
// formSession(), whose csrf value the sent form cannot contain, so it ends with a 403 before any
// password is checked.
void OfficeServer::Impl::pageLogin(const httplib::Request &req, httplib::Response &res, bool post)
{
    auto db = database(res, true);
    if (!db)
        return;
    auto s = formSession(req, res, **db);
    if (!s)
        return;
    mstch::map context {{"title", std::string("로그인")}, {"csrf", s->csrf.toStdString()}};
    if (!post) {
        if (!s->license.isEmpty())
            return redirect(res, "/submissions");
        return sendPage(res, 200, "login", context);
    }
    if (!csrfMatches(*s, req.get_param_value("csrf"), res))
        return;
    const QString license = fromUtf8(req.get_param_value("license")).trimmed().left(20);
    // Put back into the form after a failed attempt so it need not be typed again. The password is
    // left out of the context.
    context["license"] = utf8(license);
    auto outcome = checkLogin(**db, license, fromUtf8(req.get_param_value("password")), address(req));
    if (!outcome)
        return failed(res, true, outcome.failure());
    if (outcome.value() == LoginOutcome::Locked) {
        context["error"] = utf8(QStringLiteral("로그인에 여러 번 실패하여 계정이 %1분 동안 잠겼습니다. 잠시 뒤에 "
                                               "다시 시도하십시오.")
                                    .arg(kLockMinutes));
        return sendPage(res, 429, "login", context);
    }
    if (outcome.value() == LoginOutcome::Wrong) {
        context["error"] = utf8(QStringLiteral("면허번호 또는 비밀번호가 맞지 않습니다."));
        return sendPage(res, 401, "login", context);
    }
    // A new session id at login: an id known before it (planted, say) is worth nothing after.
    if (Status ended = endSession(**db, s->id); !ended)
        return failed(res, true, ended.failure());
    // The old session was ended first; if that had failed, no logged-in session would be made. The
    // new one belongs to the license and is made without the explicit third argument that
    // formSession() passes.
    auto fresh = newSession(**db, license);
    if (!fresh)
        return failed(res, true, fresh.failure());
    setSessionCookie(res, fresh->id);
    redirect(res, "/submissions");
}

// Sets a password with an enrolment code and logs the person in. The order of the checks matters:
// everything that can be wrong with the form itself is looked at before the code is redeemed,
// because a code works once and a typing error should not use it up.
void OfficeServer::Impl::pageSetup(const httplib::Request &req, httplib::Response &res, bool post)
{
    auto db = database(res, true);
    if (!db)
        return;
    auto s = formSession(req, res, **db);
    if (!s)
        return;
    mstch::map context {{"title", std::string("비밀번호 정하기")}, {"csrf", s->csrf.toStdString()}};
    if (!post)
        return sendPage(res, 200, "setup", context);
    if (!csrfMatches(*s, req.get_param_value("csrf"), res))
        return;
    const QString license = fromUtf8(req.get_param_value("license")).trimmed().left(20);
    const QString password = fromUtf8(req.get_param_value("password"));
    context["license"] = utf8(license);
    if (password != fromUtf8(req.get_param_value("password2"))) {
        context["error"] = utf8(QStringLiteral("두 번 적은 비밀번호가 같지 않습니다."));
        return sendPage(res, 400, "setup", context);
    }
    // Counts UTF-16 units, so a Korean syllable counts as one: nine syllables are refused and ten
    // accepted. Unlike the license, the password is not trimmed, so spaces at its ends belong to
    // it.
    if (password.size() < 10) {
        context["error"] = utf8(QStringLiteral("비밀번호는 10자 이상이어야 합니다."));
        return sendPage(res, 400, "setup", context);
    }
    auto redeemed = redeemEnrolmentCode(**db, license, fromUtf8(req.get_param_value("code")).left(40), address(req));
    if (!redeemed)
        return failed(res, true, redeemed.failure());
    if (!redeemed.value()) {
        context["error"] = utf8(
            QStringLiteral("면허번호와 등록 코드가 맞지 않거나, 코드를 이미 썼거나 기한이 지났습니다. 분회에 새 코드를 "
                           "청하십시오."));
        return sendPage(res, 401, "setup", context);
    }
    if (Status set = setPassword(**db, license, password); !set)
        return failed(res, true, set.failure());
    // As at login, the session from before is ended and a new id takes its place once the person
    // is known.
    if (Status ended = endSession(**db, s->id); !ended)
        return failed(res, true, ended.failure());
    auto fresh = newSession(**db, license);
    if (!fresh)
        return failed(res, true, fresh.failure());
    setSessionCookie(res, fresh->id);
    redirect(res, "/submissions");
}

// Shows the upload form when reader is null, otherwise takes the posted package. The context is
// built before the body is read, because the error answers show the same form again.
void OfficeServer::Impl::pageUpload(const httplib::Request &req, httplib::Response &res,
                                    const httplib::ContentReader *reader)
{
    auto db = database(res, true);
    if (!db)
        return;
    auto s = session(req, res, **db, true);
    if (!s) {
        // A POST may have its body still on the way when it is sent to the login, so the
        // connection is not kept for another request.
        res.set_header("Connection", "close");
        return;
    }
    mstch::map context {{"title", std::string("패키지 보내기")},
                        {"csrf", s->csrf.toStdString()},
                        {"license", utf8(s->license)},
                        {"account", accountNode(**db, *s)}};
    auto campaign = receivingCampaign(**db, QDate::currentDate());
    if (campaign) {
        context["campaign"] = utf8(campaign->name);
        context["from"] = utf8(campaign->from.toString(Qt::ISODate));
        context["to"] = utf8(campaign->to.toString(Qt::ISODate));
    } else {
        // Without a receiving campaign the page still opens and shows the reason. A POST goes on
        // as well, and accept() makes the check that decides.
        context["closed"] = utf8(campaign.failure().message);
    }
    if (!reader)
        return sendPage(res, 200, "upload", context);
    // The declared length covers the whole form, its part headers and csrf field included, so the
    // package itself has to be a little smaller than the limit.
    if (!uploadLength(req, res, true))
        return;
    std::string csrf;
    QByteArray body;
    std::string field;
    bool over = false;
    (*reader)(
        [&](const httplib::MultipartFormData &part) {
            // The library calls this at the start of each part and then calls the second function
            // with the part's data, perhaps in many pieces. `field` remembers which part they
            // belong to; the data of parts with other names is read and dropped.
            field = part.name;
            return true;
        },
        [&](const char *data, size_t length) {
            if (field == "csrf") {
                // Bounds the memory for a field that holds a short token. The piece that would go
                // past 200 bytes is not stored, and the reading stops.
                if (csrf.size() + length > 200)
                    return false;
                csrf.append(data, length);
            } else if (field == "package") {
                if (body.size() + static_cast<qint64>(length) > options.uploadLimit) {
                    over = true;
                    return false;
                }
                body.append(data, static_cast<qsizetype>(length));
            }
            return true;
        });
    // Looked at before the csrf value, since the reading stopped early and the csrf part may not
    // have arrived. Otherwise too large a package could be reported as a wrong token.
    if (over) {
        res.set_header("Connection", "close");
        context["error"] = utf8(QStringLiteral("보내는 파일이 %1MB를 넘습니다.").arg(options.uploadLimit >> 20));
        return sendPage(res, 413, "upload", context);
    }
    // The value travels inside the body, so it can be checked only after the form is read. Nothing
    // is queued before this point.
    if (!csrfMatches(*s, csrf, res))
        return;
    int status = 0;
    auto receipt = accept(**db, s->license, std::move(body), QStringLiteral("web"), address(req), &status);
    if (!receipt) {
        context["error"] = utf8(receipt.failure().message);
        return sendPage(res, status, "upload", context);
    }
    res.status = 303;
    // Leads to the receipt page; reloading that page does not send the package a second time.
    res.set_header("Location", "/submissions/" + utf8(receipt->receipt));
}

void OfficeServer::Impl::pageList(const httplib::Request &req, httplib::Response &res)
{
    auto db = database(res, true);
    if (!db)
        return;
    auto s = session(req, res, **db, true);
    if (!s)
        return;
    // Two lists go on one page: the submissions as they came in and the versions that were kept. A
    // failure of either gives the error page rather than half a page.
    auto list = listSubmissions(**db, s->license);
    if (!list)
        return failed(res, true, list.failure());
    auto versions = listVersions(**db, s->license);
    if (!versions)
        return failed(res, true, versions.failure());
    mstch::array items;
    for (const SubmissionView &v : list.value())
        items.emplace_back(submissionNode(v));
    mstch::array kept;
    for (const VersionView &v : versions.value()) {
        kept.emplace_back(mstch::map {
            {"campaign", utf8(v.campaign)},
            {"number", std::to_string(v.number)},
            {"current", v.current},
            {"receipt", utf8(v.receipt)},
            {"sentBy", utf8(v.sentBy)},
            {"sentAt", utf8(shownTime(v.sentAt))},
            {"size", utf8(groupedNumber(v.size))},
            {"sha256", utf8(v.sha256)},
            {"entries", utf8(groupedNumber(v.entries))},
            {"total", utf8(groupedNumber(v.total) + QStringLiteral("원"))},
        });
    }
    // A mustache section over a list repeats for each element. The flags let the template write
    // something once, such as a table's head, just when there are rows.
    const bool hasItems = !items.empty();
    const bool hasKept = !kept.empty();
    sendPage(res, 200, "submissions",
             mstch::map {{"title", std::string("접수 내역")},
                         {"account", accountNode(**db, *s)},
                         {"submissions", items},
                         {"hasSubmissions", hasItems},
                         {"versions", kept},
                         {"hasVersions", hasKept}});
}

void OfficeServer::Impl::pageReceipt(const httplib::Request &req, httplib::Response &res, bool archive)
{
    auto db = database(res, true);
    if (!db)
        return;
    auto s = session(req, res, **db, true);
    if (!s)
        return;
    const QString receipt = fromUtf8(req.matches[1]);
    // Made before the lookups because the 404 messages below show the account too.
    const mstch::map account = accountNode(**db, *s);
    if (archive) {
        auto bytes = submissionArchive(**db, s->license, receipt);
        if (!bytes)
            return failed(res, true, bytes.failure());
        if (!bytes.value())
            return sendMessage(res, 404, QStringLiteral("찾을 수 없습니다"),
                               QStringLiteral("이 접수번호의 패키지가 없습니다."), account);
        res.set_header("Content-Disposition", "attachment; filename=\"" + utf8(s->license) + ".ZIP\"");
        res.set_content(std::string(bytes.value()->constData(), static_cast<size_t>(bytes.value()->size())),
                        "application/zip");
        return;
    }
    auto one = findSubmission(**db, s->license, receipt);
    if (!one)
        return failed(res, true, one.failure());
    if (!one.value())
        return sendMessage(res, 404, QStringLiteral("찾을 수 없습니다"),
                           QStringLiteral("이 접수번호의 패키지가 없습니다."), account);
    // Starts from the keys of submissionNode() and adds the page's own, so a key added there must
    // not clash with the names set below.
    mstch::map context = submissionNode(*one.value());
    context["title"] = std::string("접수증");
    context["account"] = account;
    context["license"] = utf8(s->license);
    // The pharmacy's details are an extra: when the roster has none or the query fails, the keys
    // stay unset and the receipt is still shown.
    if (auto p = rosterPharmacy(**db, s->license); p && p.value()) {
        context["name"] = utf8(p.value()->name);
        context["chapter"] = utf8(p.value()->chapter);
        context["subChapter"] = utf8(p.value()->subChapter);
    }
    // There are three outcomes: a failed query gives the error page, lines give the table with its
    // sums, and no lines on a submission that has a version sets "earlier" instead.
    auto lines = receiptLines(**db, s->license, receipt);
    if (!lines)
        return failed(res, true, lines.failure());
    if (lines.value()) {
        mstch::array rows;
        qint64 full = 0;
        qint64 opened = 0;
        qint64 total = 0;
        qint64 amount = 0;
        // The sums are taken from the numbers, before these are turned into grouped text: amounts
        // of 1200 and 3400 show as "1,200" and "3,400" and add up to "4,600". Inside a row "total"
        // is the line's quantity, while outside it the key is the submission's amount from
        // submissionNode().
        for (const ReceiptLine &l : *lines.value()) {
            full += l.fullQuantity;
            opened += l.openedQuantity;
            total += l.totalQuantity;
            amount += l.amount;
            rows.emplace_back(mstch::map {{"drugName", utf8(l.drugName)},
                                          {"drugCode", utf8(l.drugCode)},
                                          {"company", utf8(l.company)},
                                          {"unit", utf8(l.unit)},
                                          {"cost", utf8(groupedNumber(l.cost))},
                                          {"full", utf8(groupedNumber(l.fullQuantity))},
                                          {"opened", utf8(groupedNumber(l.openedQuantity))},
                                          {"total", utf8(groupedNumber(l.totalQuantity))},
                                          {"amount", utf8(groupedNumber(l.amount))},
                                          {"expiry", utf8(l.expiry)}});
        }
        context["lines"] = rows;
        context["hasLines"] = !rows.empty();
        context["sumFull"] = utf8(groupedNumber(full));
        context["sumOpened"] = utf8(groupedNumber(opened));
        context["sumTotal"] = utf8(groupedNumber(total));
        context["sumAmount"] = utf8(groupedNumber(amount));
    } else if (one.value()->version) {
        context["earlier"] = true;
    }
    sendPage(res, 200, "receipt", context);
}

// Takes an anonymous session as well, which is why session() gets false. The session ends in the
// database before the cookie is cleared, so the id is of no use even if a browser keeps it.
void OfficeServer::Impl::pageLogout(const httplib::Request &req, httplib::Response &res)
{
    auto db = database(res, true);
    if (!db)
        return;
    auto s = session(req, res, **db, false);
    if (!s)
        return;
    if (!csrfMatches(*s, req.get_param_value("csrf"), res))
        return;
    if (Status ended = endSession(**db, s->id); !ended)
        return failed(res, true, ended.failure());
    // A browser replaces a cookie that has the same name and path; Max-Age=0 makes it drop the
    // cookie at once.
    res.set_header("Set-Cookie",
                   std::string("sid=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict")
                       + (secureCookies ? "; Secure" : ""));
    redirect(res, "/login");
}

// Connects paths to handlers. It is called once, from bind(), before the server listens.
void OfficeServer::Impl::routes()
{
    using httplib::ContentReader;
    using httplib::Request;
    using httplib::Response;
    http.Post("/api/v1/enrol", [this](const Request &req, Response &res) { apiEnrol(req, res); });
    // The form of handler with a ContentReader gets the request before its body is read, which
    // lets apiUpload() refuse by token or length first.
    http.Post("/api/v1/submissions",
              [this](const Request &req, Response &res, const ContentReader &reader) { apiUpload(req, res, reader); });
    http.Get("/api/v1/submissions", [this](const Request &req, Response &res) { apiList(req, res); });
    // The group becomes req.matches[1]. The class has no slash and the pattern must match the
    // whole path, so a path ending in "/archive" goes to the next route and not to this one.
    http.Get(R"(/api/v1/submissions/([0-9A-Za-z-]{1,40}))",
             [this](const Request &req, Response &res) { apiOne(req, res, false); });
    http.Get(R"(/api/v1/submissions/([0-9A-Za-z-]{1,40})/archive)",
             [this](const Request &req, Response &res) { apiOne(req, res, true); });
    // Someone without a session is sent on from there to the login.
    http.Get("/", [](const Request &, Response &res) { redirect(res, "/submissions"); });
    http.Get("/login", [this](const Request &req, Response &res) { pageLogin(req, res, false); });
    http.Post("/login", [this](const Request &req, Response &res) { pageLogin(req, res, true); });
    http.Get("/setup", [this](const Request &req, Response &res) { pageSetup(req, res, false); });
    http.Post("/setup", [this](const Request &req, Response &res) { pageSetup(req, res, true); });
    http.Post("/logout", [this](const Request &req, Response &res) { pageLogout(req, res); });
    http.Get("/upload", [this](const Request &req, Response &res) { pageUpload(req, res, nullptr); });
    // The reader's address is passed so that null can mean GET; it is used during this call and
    // not kept.
    http.Post("/upload", [this](const Request &req, Response &res, const ContentReader &reader) {
        pageUpload(req, res, &reader);
    });
    http.Get("/submissions", [this](const Request &req, Response &res) { pageList(req, res); });
    http.Get(R"(/submissions/([0-9A-Za-z-]{1,40}))",
             [this](const Request &req, Response &res) { pageReceipt(req, res, false); });
    http.Get(R"(/submissions/([0-9A-Za-z-]{1,40})/archive)",
             [this](const Request &req, Response &res) { pageReceipt(req, res, true); });
    // The one static file, by its name: no path from a request ever reaches the file system.
    http.Get("/static/style.css", [this](const Request &, Response &res) {
        // Browsers may reuse the sheet for an hour, so a changed one can take that long to reach
        // everyone.
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(templates.css, "text/css; charset=utf-8");
    });
    http.set_error_handler([this](const Request &req, Response &res) {
        // The library also calls this for error statuses that a handler set itself. Those answers
        // have a body already and must not be overwritten; what remains are errors without one,
        // such as an unknown path.
        if (!res.body.empty())
            return;
        const QString text = res.status == 404 ? QStringLiteral("찾는 페이지가 없습니다.")
                                               : QStringLiteral("요청을 처리하지 못했습니다 (%1).").arg(res.status);
        // Matches at the start of the path alone: "/api/v1/x" gets JSON, while "/x/api/" gets a
        // page.
        if (req.path.rfind("/api/", 0) == 0)
            sendError(res, res.status, text);
        else
            sendMessage(res, res.status, QStringLiteral("찾을 수 없습니다"), text);
    });
    // Catches what a handler throws, such as a failed allocation. The details are not sent to the
    // client. The lease of the handler was already given back as the stack unwound.
    http.set_exception_handler([](const Request &, Response &res, const std::exception_ptr &) {
        sendError(res, 500, QStringLiteral("요청을 처리하지 못했습니다."));
    });
}

// Reads the templates but opens no connection and no port; that is left to bind(), which can
// report a failure.
OfficeServer::OfficeServer(OfficeServerOptions options) : d(std::make_unique<Impl>(std::move(options))) { }

// After an explicit stop() this calls it a second time, so what stop() does has to bear being
// repeated.
OfficeServer::~OfficeServer()
{
    stop();
}

// Checks what the server depends on before it takes the port, and starts the workers last, so a
// failed bind() leaves none of them running. A failure comes back as a message for the person who
// starts the server.
Status OfficeServer::bind()
{
    if (!initOfficeCrypto())
        return Failure {QStringLiteral("암호 라이브러리(libsodium)를 시작하지 못했습니다."), QString()};
    // A setting of the library for the whole process, not of this server; it must be in place
    // before the first page is rendered.
    mstch::config::escape = htmlEscape;
    {
        // A connection outside the pool, closed at the end of this block. It makes a wrong
        // connection string or schema show at the start rather than at the first request.
        auto db = PgConnection::open(d->options.conninfo);
        if (!db)
            return db.failure();
        if (Status schema = checkOfficeSchema(*db.value()); !schema)
            return schema;
    }
    // One page stands for the rest: if the resources were not built in, this one is empty too.
    if (d->templates.pages.at("login").empty())
        return Failure {QStringLiteral("페이지 틀을 읽지 못했습니다."), QString()};
    d->routes();
    const int threads = d->options.threads;
    // The library calls this later, when it starts to serve, and bind()'s locals are gone by then.
    // Hence the number is captured by value.
    d->http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // The library's own cap on a body, set 4096 bytes above the upload limit so that the checks in
    // the handlers, with their clearer messages, answer first.
    d->http.set_payload_max_length(static_cast<size_t>(d->options.uploadLimit) + 4096);
    // A response goes out as its headers and then its body: without this, the body waits for
    // the client's delayed acknowledgement of the headers.
    d->http.set_tcp_nodelay(true);
    d->http.set_read_timeout(30, 0);
    d->http.set_write_timeout(30, 0);
    // The library listens with a backlog of 5: a last day's crowd of clients connecting at once
    // would wait for retransmitted SYNs. The listening socket is taken as the library makes it,
    // and its backlog raised once it listens.
    d->http.set_keep_alive_max_count(1000);
    int listening = -1;
    // Setting this function replaces the library's default, so the default is called inside it to
    // keep its options. It runs while the socket is being made, before it is bound.
    d->http.set_socket_options([&listening](int sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    const std::string host = utf8(d->options.host);
    // Port 0 asks the system for any free port, and boundPort then holds the one it gave.
    if (d->options.port == 0) {
        d->boundPort = d->http.bind_to_any_port(host);
        if (d->boundPort < 0)
            return Failure {QStringLiteral("%1의 빈 포트에서 기다릴 수 없습니다.").arg(d->options.host), QString()};
    } else {
        if (!d->http.bind_to_port(host, d->options.port))
            return Failure {QStringLiteral("%1:%2에서 기다릴 수 없습니다. 다른 프로그램이 그 포트를 쓰고 있지 "
                                           "않은지 확인하십시오.")
                                .arg(d->options.host)
                                .arg(d->options.port),
                            QString()};
        d->boundPort = d->options.port;
    }
    // The bind calls above already made the socket listen; calling listen() again on it changes
    // the length of its queue. The system may cap the value.
    if (listening >= 0)
        ::listen(listening, SOMAXCONN);
    // The function set above refers to the local `listening`, so it must not stay in place after
    // bind() returns.
    d->http.set_socket_options(httplib::default_socket_options);
    // Done after binding, because with port 0 the number is not known before.
    if (d->options.publicUrl.isEmpty())
        d->options.publicUrl = QStringLiteral("http://%1:%2").arg(d->options.host).arg(d->boundPort);
    // The paths appended to this begin with a slash, so one at the end would be doubled in the
    // status addresses.
    while (d->options.publicUrl.endsWith(QLatin1Char('/')))
        d->options.publicUrl.chop(1);
    const QUrl url(d->options.publicUrl);
    const QString host0 = url.host();
    // Secure is left off just for plain http on this machine, where a browser might otherwise not
    // send the cookie back and no login would hold. For plain http under any other host name it
    // stays on. QUrl gives an IPv6 host without its brackets, hence "::1".
    d->secureCookies = !(url.scheme() == QStringLiteral("http")
                         && (host0 == QStringLiteral("localhost") || host0 == QStringLiteral("127.0.0.1")
                             || host0 == QStringLiteral("::1")));
    if (d->options.workers > 0) {
        d->workers = std::make_unique<WorkerPool>(d->options.conninfo, d->options.workers, d->options.limits);
        d->workers->start();
    }
    return {};
}

int OfficeServer::port() const
{
    return d->boundPort;
}

// Blocks the calling thread until stop() is called from another one. It needs a bind() that
// succeeded.
void OfficeServer::run()
{
    d->http.listen_after_bind();
}

// Ends the listening before the workers, so that no new connections are taken while these stop.
// The workers are missing when bind() failed or none were asked for.
void OfficeServer::stop()
{
    d->http.stop();
    if (d->workers)
        d->workers->stop();
}
