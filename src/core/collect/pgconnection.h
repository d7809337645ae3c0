#pragma once
// One connection to the association's PostgreSQL server through libpq. Statements carry their
// values as parameters in text form; failures come back as Result/Status with a Korean message
// and the server's own words as the detail. The password never passes through here: libpq
// takes it from ~/.pgpass or PGPASSWORD, and a connection text that holds one is refused.
#include "core/common/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct pg_conn;
struct pg_result;

// A result of a statement; frees itself.
class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);
    int rows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const; // the raw text form
    qint64 number(int row, int column) const;

private:
    std::shared_ptr<pg_result> m_result;
};

// A connection text (libpq key=value or a postgresql:// address) that names a password is
// refused with this message; so is one that libpq cannot read.
Status checkConnectionText(const QString &conninfo);

class PgConnection
{
public:
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Connects; refuses a text with a password before trying.
    static Result<std::unique_ptr<PgConnection>> open(const QString &conninfo);

    // Runs `sql` with `params` (null for SQL NULL); gives the rows. `failed` is the Korean
    // sentence of what failed, used as the message.
    Result<PgResult> query(const char *sql, const QList<std::optional<QByteArray>> &params = {},
                           const QString &failed = QString());
    Status execute(const char *sql, const QList<std::optional<QByteArray>> &params = {},
                   const QString &failed = QString());
    // The same with the values of `binary` (by their place; those past its end in text) sent as
    // raw bytes, as a bytea wants them, and with the rows in the server's binary form when
    // `binaryRows`: bytes() then gives a bytea's raw bytes.
    Result<PgResult> queryBinary(const char *sql, const QList<std::optional<QByteArray>> &params,
                                 const QList<bool> &binary, bool binaryRows, const QString &failed = QString());
    // COPY ... FROM STDIN with the data in the form the statement names, sent as `next` gives it:
    // `next` appends the next piece to its argument and returns false once it gave the last one.
    // The data is sent in pieces, so it never has to be whole in memory.
    Status copyIn(const char *sql, const std::function<bool(QByteArray &)> &next, const QString &failed = QString());
    // Runs the query `sql` through a cursor and hands each row (a result and the row's index in
    // it) to `row`, some thousands of rows at a time, without keeping the whole result.
    Status stream(const char *sql, const QList<std::optional<QByteArray>> &params,
                  const std::function<void(const PgResult &, int)> &row, const QString &failed = QString());
    // The same in two halves, so that the server can work on the query (its sort, say) while the
    // caller does other things: openStream declares the cursor and asks for its first rows
    // without waiting for them; readStream then hands on every row and ends the transaction. A
    // connection with an open stream takes nothing else until readStream.
    Status openStream(const char *sql, const QList<std::optional<QByteArray>> &params,
                      const QString &failed = QString());
    Status readStream(const std::function<void(const PgResult &, int)> &row, const QString &failed = QString());

    // Whether the server can no longer be reached on this connection.
    bool broken() const;
    // queryBinary through a statement that the server parses and plans once per connection: it
    // is prepared the first time `sql` runs here, under a name of its own.
    Result<PgResult> queryPrepared(const char *sql, const QList<std::optional<QByteArray>> &params,
                                   const QList<bool> &binary = {}, bool binaryRows = false,
                                   const QString &failed = QString());
    // Whether a connection that waits for its next statement is still open, without a round trip:
    // a server that restarted or ended the session has closed its side, and what it sent last
    // (its farewell, or the end of the stream) is read here.
    bool stillOpen();
    // The server's last message, trimmed.
    QString lastError() const;

private:
    explicit PgConnection(pg_conn *conn);
    Failure failure(const QString &failed) const;
    // The rows of a finished statement, or its failure (the server's words as the detail).
    Result<PgResult> taken(pg_result *raw, const QString &failed) const;
    pg_conn *m_conn;
    std::unordered_map<std::string, std::string> m_prepared; // statement → its name
};

// The Korean sentence of a connection that broke (server restarted or gone).
QString connectionLostText();
