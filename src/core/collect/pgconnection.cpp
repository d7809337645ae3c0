/*
 * Runs SQL on one PostgreSQL connection through libpq and turns outcomes into Result or Status.
 * Statements pass their raw result to taken, which wraps the rows or builds a Failure worded by
 * whether the connection broke; copyIn judges its own results. Large reads go through a cursor in
 * a read-only transaction: openStream leaves a FETCH in flight, and readStream must follow on the
 * same connection to collect the pages and end the transaction.
 */
#include "core/collect/pgconnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <functional>
#include <vector>

namespace {

QString serverText(const char *text)
{
    return QString::fromUtf8(text).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Holds borrowed pointers, so the list must stay alive and unchanged until the libpq call returns.
// A missing value becomes a null pointer, sent as SQL NULL; an empty byte array is sent as an
// empty value.
struct Params {
    std::vector<const char *> values;
    explicit Params(const QList<std::optional<QByteArray>> &params)
    {
        values.reserve(static_cast<size_t>(params.size()));
        for (const auto &p : params)
            values.push_back(p ? p->constData() : nullptr);
    }
};

} // namespace

// Copies share one pg_result, cleared when the last copy goes. It does not depend on the
// connection, so rows stay readable after later statements.
PgResult::PgResult(pg_result *result) : m_result(result, PQclear) { }

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QString PgResult::text(int row, int column) const
{
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

QByteArray PgResult::bytes(int row, int column) const
{
    return {PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column)};
}

// Parses the text form, so it does not suit rows fetched with binaryRows. SQL NULL gives 0, as
// does "12.5"; isNull tells a NULL from a real 0.
qint64 PgResult::number(int row, int column) const
{
    return bytes(row, column).toLongLong();
}

Status checkConnectionText(const QString &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        // libpq's text may quote the connection text, so only its first words are kept.
        PQfreemem(error);
        return Failure {QStringLiteral("데이터베이스 연결 정보를 읽을 수 없습니다. "
                                       "'host=... dbname=...' 또는 'postgresql://사용자@서버/데이터베이스' 형식으로 "
                                       "적으십시오."),
                        QString()};
    }
    bool password = false;
    // The list ends at a null keyword, and val is set only for options in the text, so PGPASSWORD
    // does not trip this check. "host=db password=x" is refused; an empty "password=" passes.
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            password = true;
    }
    PQconninfoFree(options);
    if (password)
        return Failure {QStringLiteral("연결 정보에 비밀번호를 적을 수 없습니다. 비밀번호는 ~/.pgpass 파일이나 "
                                       "PGPASSWORD 환경 변수로 주십시오."),
                        QString()};
    return {};
}

QString connectionLostText()
{
    return QStringLiteral("데이터베이스 서버와의 연결이 끊겨 저장하지 못했습니다. 서버가 다시 켜진 뒤 같은 명령을 "
                          "다시 실행하십시오.");
}

PgConnection::PgConnection(pg_conn *conn) : m_conn(conn) { }

PgConnection::~PgConnection()
{
    PQfinish(m_conn);
}

Result<std::unique_ptr<PgConnection>> PgConnection::open(const QString &conninfo)
{
    if (Status checked = checkConnectionText(conninfo); !checked)
        return checked.failure();
    const QByteArray text = conninfo.toUtf8();
    // The whole text goes in as dbname, which the final argument 1 makes libpq expand. Later
    // keywords win, so these two settings hold even if the text names others; text() relies on
    // UTF8.
    const char *keywords[] = {"dbname", "application_name", "client_encoding", nullptr};
    const char *values[] = {text.constData(), "stockreturn-collect", "UTF8", nullptr};
    pg_conn *conn = PQconnectdbParams(keywords, values, 1);
    if (!conn)
        return Failure {QStringLiteral("데이터베이스 서버에 연결할 메모리가 없습니다."), QString()};
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString detail = serverText(PQerrorMessage(conn));
        PQfinish(conn);
        return Failure {QStringLiteral("데이터베이스 서버에 연결할 수 없습니다. 서버가 켜져 있는지, 연결 정보와 "
                                       "비밀번호(~/.pgpass, PGPASSWORD)가 맞는지 확인하십시오."),
                        detail};
    }
    std::unique_ptr<PgConnection> db(new PgConnection(conn));
    // The server's notices (such as "relation ... already exists, skipping") are in English and
    // for no one using the program: the server is asked not to send them.
    if (Status quiet = db->execute("SET client_min_messages = warning"); !quiet)
        return Failure {QStringLiteral("데이터베이스 서버에 연결할 수 없습니다."), quiet.detail()};
    return db;
}

// Gives the state libpq last noted, without network traffic: a lost server goes unnoticed until a
// read or write fails.
bool PgConnection::broken() const
{
    return PQstatus(m_conn) != CONNECTION_OK;
}

bool PgConnection::stillOpen()
{
    if (broken())
        return false;
    // Something that came unasked is read: a notice, the server's farewell (taken by libpq as a
    // notice) and then the end of the stream, on which libpq marks the connection lost.
    for (int i = 0; i < 8; ++i) {
        // The zero timeout makes poll return at once, and 0 means nothing is waiting, so the noted
        // state stands. Eight rounds bound the loop even if input keeps arriving.
        pollfd fd {PQsocket(m_conn), POLLIN, 0};
        if (::poll(&fd, 1, 0) == 0)
            return !broken();
        if (PQconsumeInput(m_conn) == 0 || broken())
            return false;
    }
    return !broken();
}

QString PgConnection::lastError() const
{
    return serverText(PQerrorMessage(m_conn));
}

// A broken connection overrides the caller's sentence. The libpq message is read here, so call
// this before another statement replaces it.
Failure PgConnection::failure(const QString &failed) const
{
    if (broken())
        return Failure {connectionLostText(), lastError()};
    return Failure {failed.isEmpty() ? QStringLiteral("데이터베이스 작업이 실패했습니다.") : failed, lastError()};
}

Result<PgResult> PgConnection::query(const char *sql, const QList<std::optional<QByteArray>> &params,
                                     const QString &failed)
{
    const Params p(params);
    // Null types let the server infer them; null lengths and formats mean text, which ends at its
    // first zero byte.
    return taken(
        PQexecParams(m_conn, sql, static_cast<int>(p.values.size()), nullptr, p.values.data(), nullptr, nullptr, 0),
        failed);
}

Result<PgResult> PgConnection::queryBinary(const char *sql, const QList<std::optional<QByteArray>> &params,
                                           const QList<bool> &binary, bool binaryRows, const QString &failed)
{
    const Params p(params);
    std::vector<int> lengths;
    std::vector<int> formats;
    for (qsizetype i = 0; i < params.size(); ++i) {
        lengths.push_back(params[i] ? static_cast<int>(params[i]->size()) : 0);
        // Places past the end of `binary` count as text: three values with {false, true} give
        // formats 0, 1, 0. libpq ignores the lengths of text values.
        formats.push_back(i < binary.size() && binary[i] ? 1 : 0);
    }
    return taken(PQexecParams(m_conn, sql, static_cast<int>(p.values.size()), nullptr, p.values.data(), lengths.data(),
                              formats.data(), binaryRows ? 1 : 0),
                 failed);
}

Result<PgResult> PgConnection::queryPrepared(const char *sql, const QList<std::optional<QByteArray>> &params,
                                             const QList<bool> &binary, bool binaryRows, const QString &failed)
{
    auto known = m_prepared.find(sql);
    if (known == m_prepared.end()) {
        // Entries are never removed, so the size yields an unused number: after two statements
        // comes stockreturn_3. An entry is added only once PQprepare succeeded, so a failed
        // statement is prepared again next time.
        const std::string name = "stockreturn_" + std::to_string(m_prepared.size() + 1);
        auto prepared = taken(PQprepare(m_conn, name.c_str(), sql, 0, nullptr), failed);
        if (!prepared)
            return prepared.failure();
        known = m_prepared.emplace(sql, name).first;
    }
    const Params p(params);
    std::vector<int> lengths;
    std::vector<int> formats;
    for (qsizetype i = 0; i < params.size(); ++i) {
        lengths.push_back(params[i] ? static_cast<int>(params[i]->size()) : 0);
        formats.push_back(i < binary.size() && binary[i] ? 1 : 0);
    }
    return taken(PQexecPrepared(m_conn, known->second.c_str(), static_cast<int>(p.values.size()), p.values.data(),
                                lengths.data(), formats.data(), binaryRows ? 1 : 0),
                 failed);
}

// Owns raw on both paths: it is cleared here or handed to PgResult. A null raw reads as a fatal
// error, and the detail then comes from the connection. The error text lives in raw, so it is
// copied before PQclear.
Result<PgResult> PgConnection::taken(pg_result *raw, const QString &failed) const
{
    const ExecStatusType status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString error = raw ? serverText(PQresultErrorMessage(raw)) : lastError();
        PQclear(raw);
        Failure f = failure(failed);
        if (!error.isEmpty())
            f.detail = error;
        return f;
    }
    return PgResult(raw);
}

Status PgConnection::execute(const char *sql, const QList<std::optional<QByteArray>> &params, const QString &failed)
{
    auto r = query(sql, params, failed);
    if (!r)
        return r.failure();
    return {};
}

Status PgConnection::copyIn(const char *sql, const std::function<bool(QByteArray &)> &next, const QString &failed)
{
    {
        pg_result *start = PQexec(m_conn, sql);
        const bool ready = PQresultStatus(start) == PGRES_COPY_IN;
        PQclear(start);
        if (!ready)
            return failure(failed);
    }
    QByteArray piece;
    bool more = true;
    while (more) {
        piece.resize(0); // keeps its memory for the next piece
        more = next(piece);
        // The piece is sent even when `next` returned false, so the last data may come with that
        // false. An empty piece is skipped without ending the copy.
        if (!piece.isEmpty() && PQputCopyData(m_conn, piece.constData(), static_cast<int>(piece.size())) != 1)
            return failure(failed);
    }
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        return failure(failed);
    bool ok = true;
    // Errors in the data, such as a malformed row, show up in these results. Reading on until null
    // also frees the connection for its next statement, so the loop does not stop at the first
    // error.
    while (pg_result *r = PQgetResult(m_conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            ok = false;
        PQclear(r);
    }
    if (!ok)
        return failure(failed);
    return {};
}

Status PgConnection::stream(const char *sql, const QList<std::optional<QByteArray>> &params,
                            const std::function<void(const PgResult &, int)> &row, const QString &failed)
{
    if (Status opened = openStream(sql, params, failed); !opened)
        return opened;
    return readStream(row, failed);
}

namespace {

constexpr const char *kFetch = "FETCH FORWARD 5000 FROM collect_rows";

} // namespace

Status PgConnection::openStream(const char *sql, const QList<std::optional<QByteArray>> &params, const QString &failed)
{
    // The cursor and the SET LOCAL below last only within a transaction, so one must be open
    // first.
    if (Status begun = execute("BEGIN READ ONLY", {}, failed); !begun)
        return begun;
    // The failure is built before ROLLBACK runs and so keeps the original error. Without the
    // rollback the connection would stay in the failed transaction and refuse later statements.
    auto end = [this](Status s) {
        if (!broken()) {
            [[maybe_unused]] const Status closed = execute("ROLLBACK");
        }
        return s;
    };
    // A cursor's query is planned for its first rows by default (cursor_tuple_fraction 0.1), which
    // picks nested loops over a campaign's million entries; every row is read here, so the plan is
    // made for all of them, as for a plain query.
    if (Status planned = execute("SET LOCAL cursor_tuple_fraction = 1.0", {}, failed); !planned)
        return end(planned);
    const QByteArray declare = QByteArray("DECLARE collect_rows NO SCROLL CURSOR FOR ") + sql;
    if (Status declared = execute(declare.constData(), params, failed); !declared)
        return end(declared);
    if (PQsendQuery(m_conn, kFetch) != 1)
        return end(failure(failed));
    return {};
}

Status PgConnection::readStream(const std::function<void(const PgResult &, int)> &row, const QString &failed)
{
    auto end = [this](Status s) {
        if (!broken()) {
            [[maybe_unused]] const Status closed = execute(s ? "COMMIT" : "ROLLBACK");
        }
        return s;
    };
    auto receive = [this, &failed]() -> Result<PgResult> {
        pg_result *raw = PQgetResult(m_conn);
        // A query sent alone gives one result, then none.
        while (pg_result *extra = PQgetResult(m_conn))
            PQclear(extra);
        return taken(raw, failed);
    };
    // The next page is asked for before this one is handed on, so that the server reads it while
    // the caller works through this one.
    for (;;) {
        Result<PgResult> page = receive();
        if (!page)
            return end(page.failure());
        const int rows = page->rows();
        // An empty page, not a short one, ends the stream: 12,000 rows come as 5000, 5000, 2000
        // and 0. No FETCH is in flight here, so COMMIT can run.
        if (rows == 0)
            return end({});
        if (PQsendQuery(m_conn, kFetch) != 1)
            return end(failure(failed));
        // The next page is already in flight, so `row` must not run statements on this connection:
        // PQexec and its kin discard pending results, and those rows would be lost.
        for (int r = 0; r < rows; ++r)
            row(page.value(), r);
    }
}
