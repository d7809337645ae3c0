#include "core/office/worker.h"

#include "core/collect/collectstore.h"
#include "core/collect/pgconnection.h"
#include "core/office/officestore.h"

#include <chrono>
#include <utility>

namespace {

// The advisory lock space of queued submissions (the key's first half).
constexpr const char *kClaimLockSpace = "7290003";

QString workFailed()
{
    return QStringLiteral("받은 패키지를 처리하지 못했습니다.");
}

QByteArray number(qint64 v)
{
    return QByteArray::number(v);
}

struct Claimed {
    qint64 id = 0;
    QString license;
    qint64 campaignId = 0;
    QString receipt;
    QByteArray body;
    QString via;
    qint64 size = 0;
};

void unlock(PgConnection &db, qint64 id)
{
    if (!db.broken()) {
        [[maybe_unused]] const Status s = db.execute(
            QByteArray("SELECT pg_advisory_unlock(").append(kClaimLockSpace).append(", $1::integer)").constData(),
            {number(id)});
    }
}

// A submission waiting (received, or checking by a worker that is gone), its session lock taken.
Result<std::optional<Claimed>> claim(PgConnection &db)
{
    auto candidates = db.query("SELECT id FROM office_submission WHERE status IN ('received', 'checking') ORDER BY id "
                               "LIMIT 32",
                               {}, workFailed());
    if (!candidates)
        return candidates.failure();
    for (int i = 0; i < candidates->rows(); ++i) {
        const qint64 id = candidates->number(i, 0);
        // The session lock says which worker has it; the row lock keeps two workers from taking
        // the same row at the same instant.
        const QByteArray lockSql
            = QByteArray("SELECT pg_try_advisory_lock(").append(kClaimLockSpace).append(", $1::integer)");
        auto locked = db.query(lockSql.constData(), {number(id)}, workFailed());
        if (!locked)
            return locked.failure();
        if (locked->text(0, 0) != QStringLiteral("t"))
            continue;
        if (Status begun = db.execute("BEGIN", {}, workFailed()); !begun) {
            unlock(db, id);
            return begun.failure();
        }
        auto row = db.query("UPDATE office_submission SET status = 'checking', attempts = attempts + 1 WHERE id = "
                            "(SELECT id FROM office_submission WHERE id = $1 AND status IN ('received', 'checking') "
                            "FOR UPDATE SKIP LOCKED) RETURNING license, campaign_id, receipt, encode(body, 'hex'), "
                            "via, size",
                            {number(id)}, workFailed());
        Status committed = row ? db.execute("COMMIT", {}, workFailed()) : Status(row.failure());
        if (!committed) {
            if (!db.broken()) {
                [[maybe_unused]] const Status s = db.execute("ROLLBACK");
            }
            unlock(db, id);
            return committed.failure();
        }
        if (row->rows() == 0) {
            unlock(db, id); // handled meanwhile by another worker
            continue;
        }
        Claimed c {id,
                   row->text(0, 0),
                   row->number(0, 1),
                   row->text(0, 2),
                   QByteArray::fromHex(row->bytes(0, 3)),
                   row->text(0, 4),
                   row->number(0, 5)};
        return std::optional<Claimed>(std::move(c));
    }
    return std::optional<Claimed>();
}

// The refusal or the unchanged package, with its audit line, in one transaction.
Status finishWithout(PgConnection &db, const Claimed &c, SubmissionStatus status, const QString &reason,
                     const Submission *s)
{
    if (Status begun = db.execute("BEGIN", {}, workFailed()); !begun)
        return begun;
    Status done = db.execute(
        "UPDATE office_submission SET status = $2, reason = $3, entries = $4, total = $5, checked_at = now() WHERE "
        "id = $1 AND status = 'checking'",
        {number(c.id), statusName(status).toUtf8(), reason.toUtf8(),
         s ? std::optional<QByteArray>(number(static_cast<qint64>(s->entries.size()))) : std::nullopt,
         s ? std::optional<QByteArray>(number(s->amountTotal)) : std::nullopt},
        workFailed());
    if (done)
        done = audit(db, c.license, QStringLiteral("check"),
                     QStringLiteral("%1 %2 %3").arg(c.receipt, statusName(status), reason));
    if (done)
        done = db.execute("COMMIT", {}, workFailed());
    if (!done && !db.broken()) {
        [[maybe_unused]] const Status s2 = db.execute("ROLLBACK");
    }
    return done;
}

// Written inside the collector's transaction that stores the package: the new version, the
// submission's status and the audit lines.
Status recordVersion(PgConnection &db, const Claimed &c, const Submission &s)
{
    auto earlier = db.query("SELECT max(number) FROM office_version WHERE campaign_id = $1 AND license = $2",
                            {number(c.campaignId), c.license.toUtf8()}, workFailed());
    if (!earlier)
        return earlier.failure();
    const std::optional<QByteArray> replaced
        = earlier->isNull(0, 0) ? std::nullopt : std::optional<QByteArray>(number(earlier->number(0, 0)));
    const qint64 next = earlier->isNull(0, 0) ? 1 : earlier->number(0, 0) + 1;
    if (Status v
        = db.execute("INSERT INTO office_version (campaign_id, license, number, submission_id, sha256, size, "
                     "entries, total, sent_by, sent_at, replaced) SELECT campaign_id, license, $2, id, sha256, "
                     "size, $3, $4, license || ' (' || via || ', ' || address || ')', received_at, $5 FROM "
                     "office_submission WHERE id = $1",
                     {number(c.id), number(next), number(static_cast<qint64>(s.entries.size())), number(s.amountTotal),
                      replaced},
                     workFailed());
        !v)
        return v;
    auto updated
        = db.query("UPDATE office_submission SET status = 'stored', reason = '', entries = $2, total = $3, "
                   "checked_at = now() WHERE id = $1 AND status = 'checking' RETURNING id",
                   {number(c.id), number(static_cast<qint64>(s.entries.size())), number(s.amountTotal)}, workFailed());
    if (!updated)
        return updated.failure();
    if (updated->rows() != 1)
        return Failure {workFailed(), QStringLiteral("submission %1 is no longer being checked").arg(c.receipt)};
    Status a = audit(db, c.license, QStringLiteral("check"),
                     QStringLiteral("%1 stored, version %2").arg(c.receipt).arg(next));
    if (a && replaced)
        a = audit(db, c.license, QStringLiteral("version replaced"),
                  QStringLiteral("version %1 replaced by %2 (%3)")
                      .arg(QString::fromUtf8(*replaced))
                      .arg(next)
                      .arg(c.receipt));
    return a;
}

} // namespace

Result<WorkDone> processNext(PgConnection &db, const SubmissionLimits &limits)
{
    auto claimed = claim(db);
    if (!claimed)
        return claimed.failure();
    if (!claimed.value())
        return WorkDone::Nothing;
    const Claimed &c = *claimed.value();
    auto checked = readSubmissionBytes(c.body, c.license, limits);
    Status done;
    if (!checked) {
        done = finishWithout(db, c, SubmissionStatus::Refused, checked.failure().text(), nullptr);
    } else {
        const Submission &s = checked.value();
        auto stored
            = storeSubmission(db, c.campaignId, s, [&db, &c, &s](StoreOutcome) { return recordVersion(db, c, s); });
        if (!stored)
            done = stored.failure();
        else if (stored.value() == StoreOutcome::Unchanged)
            done = finishWithout(db, c, SubmissionStatus::Unchanged,
                                 QStringLiteral("이미 저장된 패키지와 같은 파일입니다."), &s);
    }
    unlock(db, c.id);
    if (!done)
        return done.failure();
    return WorkDone::Handled;
}

WorkerPool::WorkerPool(QString conninfo, int workers, SubmissionLimits limits)
    : m_conninfo(std::move(conninfo)), m_workers(workers), m_limits(limits)
{ }

WorkerPool::~WorkerPool()
{
    stop();
}

void WorkerPool::start()
{
    for (int i = 0; i < m_workers; ++i)
        m_threads.emplace_back([this] { run(); });
}

void WorkerPool::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
    m_threads.clear();
}

void WorkerPool::wake()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pending;
    }
    m_wake.notify_one();
}

void WorkerPool::run()
{
    using namespace std::chrono_literals;
    std::unique_ptr<PgConnection> db;
    auto lastSweep = std::chrono::steady_clock::now();
    while (!m_stop) {
        if (!db || db->broken()) {
            db.reset();
            auto opened = PgConnection::open(m_conninfo);
            if (opened) {
                db = std::move(opened.value());
            } else {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait_for(lock, 500ms, [this] { return m_stop.load(); });
                continue;
            }
        }
        auto done = processNext(*db, m_limits);
        if (done && done.value() == WorkDone::Handled)
            continue;
        // Nothing waiting: now and then the sessions that ran out are removed.
        if (done && std::chrono::steady_clock::now() - lastSweep > std::chrono::minutes(5)) {
            lastSweep = std::chrono::steady_clock::now();
            [[maybe_unused]] const Status swept
                = db->execute("DELETE FROM office_session WHERE expires_at < now()", {}, workFailed());
        }
        // Nothing waiting (or the server is gone): sleep until woken, and look again now and then
        // for uploads that other servers received.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait_for(lock, 500ms, [this] { return m_stop.load() || m_pending > 0; });
        m_pending = 0;
    }
}
