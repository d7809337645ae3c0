#include "core/office/worker.h"

#include "core/collect/collectstore.h"
#include "core/collect/pgconnection.h"
#include "core/office/officestore.h"

#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <utility>

namespace {

// The advisory lock space of queued submissions (the key's first half).
constexpr const char *kClaimLockSpace = "7290003";
// The archives' bytes a worker takes in one batch (at least one archive, whatever its size).
constexpr qint64 kBatchBytes = qint64 {64} << 20;

QString workFailed()
{
    return QStringLiteral("받은 패키지를 처리하지 못했습니다.");
}

QByteArray number(qint64 v)
{
    return QByteArray::number(v);
}

// A bigint of a row in binary form: 8 bytes, most significant first.
qint64 bigint(const PgResult &r, int row, int column)
{
    const QByteArray b = r.bytes(row, column);
    return b.size() == 8 ? qFromBigEndian<qint64>(b.constData()) : 0;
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

void rollback(PgConnection &db)
{
    if (!db.broken()) {
        [[maybe_unused]] const Status s = db.execute("ROLLBACK");
    }
}

void unlock(PgConnection &db, qint64 id)
{
    if (!db.broken()) {
        [[maybe_unused]] const Status s = db.execute(
            QByteArray("SELECT pg_advisory_unlock(").append(kClaimLockSpace).append(", $1::integer)").constData(),
            {number(id)});
    }
}

void unlockAll(PgConnection &db)
{
    if (!db.broken()) {
        [[maybe_unused]] const Status s = db.execute("SELECT pg_advisory_unlock_all()");
    }
}

QByteArray idArray(const std::vector<qint64> &ids)
{
    QByteArray out = "{";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            out += ',';
        out += number(ids[i]);
    }
    return out + '}';
}

// Waiting submissions (received, or checking by a worker that is gone), their session locks
// taken: the session lock says which worker has one, and goes with the worker's connection.
Result<std::vector<Claimed>> claim(PgConnection &db, int batch)
{
    // The queue's head, in the order received. Of each pharmacy only its oldest waiting
    // submission is taken: a later one waits until the earlier is done, by this worker or another.
    const QByteArray sql = QByteArray("SELECT id, license, size FROM office_submission WHERE status IN "
                                      "('received', 'checking') ORDER BY id LIMIT ")
        + number(qint64 {batch} * 4);
    auto candidates = db.queryPrepared(sql.constData(), {}, {}, false, workFailed());
    if (!candidates)
        return candidates.failure();
    std::vector<qint64> ids;
    QSet<QString> seen;
    for (int i = 0; i < candidates->rows(); ++i) {
        const QString license = candidates->text(i, 1);
        if (!seen.contains(license))
            ids.push_back(candidates->number(i, 0));
        seen.insert(license);
    }
    if (ids.empty())
        return std::vector<Claimed>();
    const QByteArray lockSql = QByteArray("SELECT id FROM unnest($1::bigint[]) AS id WHERE pg_try_advisory_lock(")
                                   .append(kClaimLockSpace)
                                   .append(", id::integer) ORDER BY id");
    auto locked = db.queryPrepared(lockSql.constData(), {idArray(ids)}, {}, false, workFailed());
    if (!locked)
        return locked.failure();
    // At most `batch` submissions and, beyond the first, kBatchBytes of archives: a batch of
    // large packages is held in memory whole.
    QHash<qint64, qint64> sizes;
    for (int i = 0; i < candidates->rows(); ++i)
        sizes.insert(candidates->number(i, 0), candidates->number(i, 2));
    ids.clear();
    qint64 bytes = 0;
    for (int i = 0; i < locked->rows() && static_cast<int>(ids.size()) < batch; ++i) {
        const qint64 id = locked->number(i, 0);
        bytes += sizes.value(id);
        if (!ids.empty() && bytes > kBatchBytes) {
            break;
        }
        ids.push_back(id);
    }
    if (ids.empty()) {
        unlockAll(db);
        return std::vector<Claimed>();
    }
    // The locks of the candidates left out go at once, for the other workers.
    for (int i = 0; i < locked->rows(); ++i) {
        const qint64 id = locked->number(i, 0);
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            unlock(db, id);
    }
    // The status "checking" is for the pharmacy to see; a crash that loses it leaves the
    // submission received, which is as true, so its commit need not wait for the disk.
    Status begun = db.execute("BEGIN", {}, workFailed());
    if (begun)
        begun = db.execute("SET LOCAL synchronous_commit = off", {}, workFailed());
    if (!begun) {
        rollback(db);
        unlockAll(db);
        return begun.failure();
    }
    // The rows in binary form: the archives come as their bytes, the numbers as 8 bytes each.
    auto rows = db.queryPrepared("UPDATE office_submission SET status = 'checking', attempts = attempts + 1 WHERE "
                                 "id = ANY($1::bigint[]) AND status IN ('received', 'checking') RETURNING id, "
                                 "license, campaign_id, receipt, body, via, size",
                                 {idArray(ids)}, {}, true, workFailed());
    Status committed = rows ? db.execute("COMMIT", {}, workFailed()) : Status(rows.failure());
    if (!committed) {
        rollback(db);
        unlockAll(db);
        return committed.failure();
    }
    std::vector<Claimed> out;
    out.reserve(static_cast<size_t>(rows->rows()));
    for (int i = 0; i < rows->rows(); ++i) {
        out.push_back(Claimed {bigint(rows.value(), i, 0), rows->text(i, 1), bigint(rows.value(), i, 2),
                               rows->text(i, 3), rows->bytes(i, 4), rows->text(i, 5), bigint(rows.value(), i, 6)});
    }
    std::sort(out.begin(), out.end(), [](const Claimed &a, const Claimed &b) { return a.id < b.id; });
    return out;
}

// A submission's end without a new version (refused, or the same file again), with its audit
// line, on `db` in the caller's transaction.
Status finishWithout(PgConnection &db, const Claimed &c, SubmissionStatus status, const QString &reason,
                     const Submission *s)
{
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
    return done;
}

// Written inside the collector's transaction that stores the packages: each one's new version
// (after the pharmacy's latest in the campaign), its submission's status and the audit lines, in
// one statement. The pharmacies of `stored` are all different.
Status recordVersions(PgConnection &db, const std::vector<std::pair<const Claimed *, const Submission *>> &stored)
{
    if (stored.empty())
        return {};
    QByteArray ids = "{";
    QByteArray entries = "{";
    QByteArray totals = "{";
    for (size_t i = 0; i < stored.size(); ++i) {
        const char *comma = i > 0 ? "," : "";
        ids += comma + number(stored[i].first->id);
        entries += comma + number(static_cast<qint64>(stored[i].second->entries.size()));
        totals += comma + number(stored[i].second->amountTotal);
    }
    auto r = db.queryPrepared(
        "WITH u AS (SELECT * FROM unnest($1::bigint[], $2::integer[], $3::bigint[]) AS u (id, entries, total)), "
        "p AS (SELECT s.id, (SELECT max(v.number) FROM office_version v WHERE v.campaign_id = s.campaign_id AND "
        "v.license = s.license) AS n FROM office_submission s JOIN u ON u.id = s.id), "
        "ins AS (INSERT INTO office_version (campaign_id, license, number, submission_id, sha256, size, entries, "
        "total, sent_by, sent_at, replaced) SELECT s.campaign_id, s.license, coalesce(p.n, 0) + 1, s.id, s.sha256, "
        "s.size, u.entries, u.total, s.license || ' (' || s.via || ', ' || s.address || ')', s.received_at, p.n "
        "FROM office_submission s JOIN u ON u.id = s.id JOIN p ON p.id = s.id RETURNING submission_id, number, "
        "replaced), "
        "upd AS (UPDATE office_submission s SET status = 'stored', reason = '', entries = u.entries, total = "
        "u.total, checked_at = now() FROM u WHERE s.id = u.id AND s.status = 'checking' RETURNING s.id, s.license, "
        "s.receipt), "
        "aud AS (INSERT INTO office_audit (who, action, detail, address) SELECT upd.license, 'check', upd.receipt "
        "|| ' stored, version ' || ins.number, '' FROM upd JOIN ins ON ins.submission_id = upd.id UNION ALL SELECT "
        "upd.license, 'version replaced', 'version ' || ins.replaced || ' replaced by ' || ins.number || ' (' || "
        "upd.receipt || ')', '' FROM upd JOIN ins ON ins.submission_id = upd.id WHERE ins.replaced IS NOT NULL "
        "RETURNING 1) "
        "SELECT (SELECT count(*) FROM ins), (SELECT count(*) FROM upd), (SELECT count(*) FROM aud)",
        {ids + '}', entries + '}', totals + '}'}, {}, false, workFailed());
    if (!r)
        return r.failure();
    const auto expected = static_cast<qint64>(stored.size());
    if (r->number(0, 0) != expected || r->number(0, 1) != expected)
        return Failure {workFailed(),
                        QStringLiteral("%1 of %2 submissions were no longer being checked")
                            .arg(expected - r->number(0, 1))
                            .arg(expected)};
    return {};
}

// What the packages of a group make of their submissions: a version each for the stored ones,
// "unchanged" for the others.
Status recordOutcomes(PgConnection &db, const std::vector<const Claimed *> &claims,
                      const std::vector<const Submission *> &packages, const std::vector<StoreOutcome> &outcomes)
{
    std::vector<std::pair<const Claimed *, const Submission *>> stored;
    for (size_t k = 0; k < claims.size(); ++k) {
        if (outcomes[k] != StoreOutcome::Unchanged) {
            stored.emplace_back(claims[k], packages[k]);
            continue;
        }
        if (Status s = finishWithout(db, *claims[k], SubmissionStatus::Unchanged,
                                     QStringLiteral("이미 저장된 패키지와 같은 파일입니다."), packages[k]);
            !s)
            return s;
    }
    return recordVersions(db, stored);
}

Status inTransaction(PgConnection &db, const std::function<Status()> &work)
{
    if (Status begun = db.execute("BEGIN", {}, workFailed()); !begun)
        return begun;
    Status done = work();
    if (done)
        done = db.execute("COMMIT", {}, workFailed());
    if (!done)
        rollback(db);
    return done;
}

// One package alone, as storeSubmission stores it.
Status storeOne(PgConnection &db, const Claimed &c, const Submission &s)
{
    auto stored = storeSubmission(db, c.campaignId, s,
                                  [&db, &c, &s](StoreOutcome o) { return recordOutcomes(db, {&c}, {&s}, {o}); });
    if (!stored)
        return stored.failure();
    if (stored.value() == StoreOutcome::Unchanged) // rolled back by the store: its status is told here
        return inTransaction(db, [&] { return recordOutcomes(db, {&c}, {&s}, {StoreOutcome::Unchanged}); });
    return {};
}

} // namespace

Result<int> processQueue(PgConnection &db, const SubmissionLimits &limits, int batch)
{
    auto claimed = claim(db, batch);
    if (!claimed)
        return claimed.failure();
    const std::vector<Claimed> &work = claimed.value();
    if (work.empty())
        return 0;
    // Every package checked; the refused ones told in one transaction.
    std::vector<std::optional<Submission>> checked(work.size());
    std::vector<std::pair<size_t, QString>> refused;
    for (size_t i = 0; i < work.size(); ++i) {
        auto s = readSubmissionBytes(work[i].body, work[i].license, limits);
        if (s)
            checked[i] = std::move(s.value());
        else
            refused.emplace_back(i, s.failure().text());
    }
    Status done;
    if (!refused.empty()) {
        done = inTransaction(db, [&] {
            for (const auto &[i, reason] : refused) {
                if (Status s = finishWithout(db, work[i], SubmissionStatus::Refused, reason, nullptr); !s)
                    return s;
            }
            return Status();
        });
    }
    // The sound ones, a group per campaign, stored at once.
    std::map<qint64, std::vector<size_t>> byCampaign;
    for (size_t i = 0; i < work.size(); ++i) {
        if (checked[i])
            byCampaign[work[i].campaignId].push_back(i);
    }
    for (const auto &[campaign, members] : byCampaign) {
        if (!done)
            break;
        std::vector<const Submission *> group;
        std::vector<const Claimed *> claims;
        for (size_t i : members) {
            group.push_back(&*checked[i]);
            claims.push_back(&work[i]);
        }
        auto stored = storeSubmissions(db, campaign, group, [&](const std::vector<StoreOutcome> &outcomes) {
            return recordOutcomes(db, claims, group, outcomes);
        });
        if (stored)
            continue;
        if (db.broken()) {
            done = stored.failure();
            break;
        }
        // A group that failed as a whole is stored one package at a time, so that one package's
        // fault is its own.
        for (size_t i : members) {
            if (Status one = storeOne(db, work[i], *checked[i]); !one) {
                if (db.broken()) {
                    done = one;
                    break;
                }
                done = inTransaction(db, [&] {
                    return finishWithout(db, work[i], SubmissionStatus::Refused, one.failure().text(), nullptr);
                });
                if (!done)
                    break;
            }
        }
    }
    unlockAll(db);
    if (!done)
        return done.failure();
    return static_cast<int>(work.size());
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
        auto done = processQueue(*db, m_limits);
        if (done && done.value() > 0)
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
