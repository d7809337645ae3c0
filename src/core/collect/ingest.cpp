#include "core/collect/ingest.h"

#include "core/collect/collectstore.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

QStringList collectArchives(const QStringList &paths, QStringList *missing)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList found;
            QDirIterator it(path, {QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                found.append(it.next());
            std::sort(found.begin(), found.end());
            files += found;
        } else if (info.exists()) {
            files.append(path);
        } else if (missing) {
            missing->append(path);
        }
    }
    return files;
}

QString shownPath(const QString &path)
{
    constexpr qsizetype kHead = 40;
    constexpr qsizetype kTail = 80;
    if (path.size() <= kHead + kTail + 10)
        return path;
    return QStringLiteral("%1…(%2자 생략)…%3")
        .arg(path.left(kHead))
        .arg(path.size() - kHead - kTail)
        .arg(path.right(kTail));
}

namespace {

QString reasonText(const Failure &f)
{
    return f.text().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// How many packages, and how many of their entries, one transaction stores at most. A group pays
// the cost of a transaction and of a COPY once for all its packages; a package larger than the
// entry bound is a group of its own.
constexpr size_t kGroupPackages = 200;
constexpr size_t kGroupEntries = 10000;

struct Checked {
    int index = 0; // in the list of files
    Submission submission;
    size_t weight() const { return submission.entries.size() + 1; }
};

// The checked packages on their way from the checking threads to the connections. It holds at
// most a few groups' worth of entries, so a run's memory does not grow with its packages.
class CheckedQueue
{
public:
    CheckedQueue(size_t capacity, int producers) : m_capacity(capacity), m_producers(producers) { }

    // Waits for room; a package always fits an empty queue.
    void push(Checked c)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_items.empty() || m_weight + c.weight() <= m_capacity; });
        m_weight += c.weight();
        m_items.push_back(std::move(c));
        m_changed.notify_all();
    }

    // A checking thread has no more packages.
    void producerDone()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        --m_producers;
        m_changed.notify_all();
    }

    // The next group: waits until it is full or no package is left to come. A package of a
    // pharmacy that the group holds already, or one that would pass the entry bound, begins the
    // next group instead. Empty when every package has been taken.
    std::vector<Checked> takeGroup()
    {
        std::vector<Checked> group;
        QSet<QString> licenses;
        size_t entries = 0;
        std::unique_lock<std::mutex> lock(m_lock);
        while (group.size() < kGroupPackages) {
            m_changed.wait(lock, [&] { return !m_items.empty() || m_producers == 0; });
            if (m_items.empty())
                break;
            Checked &next = m_items.front();
            const QString &license = next.submission.pharmacy.license;
            if (!group.empty() && (entries + next.weight() > kGroupEntries || licenses.contains(license)))
                break;
            licenses.insert(license);
            entries += next.weight();
            m_weight -= next.weight();
            group.push_back(std::move(next));
            m_items.pop_front();
            m_changed.notify_all();
        }
        return group;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Checked> m_items;
    size_t m_weight = 0;
    const size_t m_capacity;
    int m_producers;
};

PackageOutcome outcomeOf(StoreOutcome o)
{
    return o == StoreOutcome::Stored  ? PackageOutcome::Stored
        : o == StoreOutcome::Replaced ? PackageOutcome::Replaced
                                      : PackageOutcome::Unchanged;
}

// Whether the server can no longer be reached on `db`, asked after a statement failed: libpq
// does not always mark a connection broken when a statement finds the server gone (a connection
// that was idle while the server restarted), so the connection is tried once more.
bool lostConnection(PgConnection &db)
{
    return db.broken() || !db.execute("SELECT 1").ok();
}

// A connection that can be used, opened again when the last one was lost (and `reopened` set);
// null (and the failure in `lost`) when the server cannot be reached.
PgConnection *usable(std::unique_ptr<PgConnection> &db, const IngestOptions &options, Failure *lost,
                     std::atomic<bool> *reopened)
{
    if (db && !db->broken())
        return db.get();
    reopened->store(true);
    auto again = PgConnection::open(options.conninfo);
    if (!again) {
        db.reset();
        *lost = again.failure();
        return nullptr;
    }
    db = std::move(again.value());
    if (!options.dryRun) {
        if (Status deferred = deferDurability(*db); !deferred) {
            db.reset();
            *lost = deferred.failure();
            return nullptr;
        }
    }
    return db.get();
}

// Settles the archives of licenses that more than one archive is named after, as `ingest`
// describes: each is checked here; those refused are so; of the sound ones, all but the one
// received last are Skipped, or all of them Refused when several with other bytes were received
// at that same moment. The one kept is left to be checked again and stored as any other. The
// license is the one the archive's name gives; a name without one is left to the checks.
void settleRepeatedLicenses(const QStringList &files, const SubmissionLimits &limits, IngestSummary *summary)
{
    QHash<QString, QList<int>> byLicense;
    for (int i = 0; i < files.size(); ++i) {
        const QString license = licenseOfArchiveName(QFileInfo(files.at(i)).fileName());
        if (!license.isEmpty())
            byLicense[license].append(i);
    }
    for (auto it = byLicense.cbegin(); it != byLicense.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        struct Sound {
            int index;
            QDateTime received;
            QByteArray sha256;
        };
        std::vector<Sound> sound;
        for (int i : it.value()) {
            PackageReport &r = summary->packages[static_cast<size_t>(i)];
            const Result<Submission> checked = readSubmission(files.at(i), limits);
            if (!checked) {
                r.file = files.at(i);
                r.outcome = PackageOutcome::Refused;
                r.reason = reasonText(checked.failure());
                continue;
            }
            sound.push_back({i, QFileInfo(files.at(i)).lastModified(), checked->sha256});
        }
        if (sound.size() < 2)
            continue;
        const auto latest = std::max_element(sound.begin(), sound.end(),
                                             [](const Sound &a, const Sound &b) { return a.received < b.received; });
        const Sound kept = *latest;
        const bool tied = std::any_of(sound.begin(), sound.end(), [&kept](const Sound &s) {
            return s.index != kept.index && s.received == kept.received && s.sha256 != kept.sha256;
        });
        for (const Sound &s : sound) {
            if (!tied && s.index == kept.index)
                continue;
            PackageReport &r = summary->packages[static_cast<size_t>(s.index)];
            r.file = files.at(s.index);
            r.license = it.key();
            if (tied) {
                r.outcome = PackageOutcome::Refused;
                r.reason = QStringLiteral("면허번호 %1의 다른 압축 파일을 같은 시각에 받아 어느 것이 나중 것인지 알 수 "
                                          "없습니다. 하나만 남기고 다시 실행하십시오.")
                               .arg(it.key());
            } else {
                r.outcome = PackageOutcome::Skipped;
                r.reason = QStringLiteral("같은 약국(면허번호 %1)이 나중에 보낸 '%2'을(를) 받았습니다.")
                               .arg(it.key(), shownPath(files.at(kept.index)));
            }
        }
    }
}

// The packages counted as stored, replaced or unchanged that the campaign does not hold with
// their archive's SHA-256 become "not stored": commits that a crash of the server lost.
Status readBack(PgConnection &db, qint64 campaignId, IngestSummary *summary)
{
    QStringList licenses;
    for (const PackageReport &r : summary->packages) {
        if (r.outcome == PackageOutcome::Stored || r.outcome == PackageOutcome::Replaced
            || r.outcome == PackageOutcome::Unchanged)
            licenses.append(r.license);
    }
    if (licenses.isEmpty())
        return {};
    auto held = storedArchives(db, campaignId, licenses);
    if (!held)
        return held.failure();
    for (PackageReport &r : summary->packages) {
        if (r.outcome != PackageOutcome::Stored && r.outcome != PackageOutcome::Replaced
            && r.outcome != PackageOutcome::Unchanged)
            continue;
        if (held->value(r.license) == r.sha256)
            continue;
        r.outcome = PackageOutcome::NotStored;
        r.reason = QStringLiteral("데이터베이스 서버가 중단되면서 저장이 사라졌습니다. 같은 명령을 다시 실행하십시오.");
    }
    return {};
}

// The run's end: one commit that waits for the disk, on a connection that has not broken since
// the packages it confirms were read (a crash ends every session), makes every package that the
// server holds durable. After any connection was lost, the packages are first read back on that
// same connection, and those a crash lost are counted as not stored. Until this returns, no
// package is reported as stored.
Status confirmDurably(std::unique_ptr<PgConnection> &db, const IngestOptions &options, qint64 campaignId,
                      std::atomic<bool> *reopened, IngestSummary *summary, const std::function<void()> &count)
{
    Status durable = Failure {connectionLostText(), QString()};
    // A server that crashed is given some seconds to start again: what it holds can then be
    // read back instead of counting every package as not stored.
    constexpr int kAttempts = 30;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Failure lost;
        PgConnection *c = usable(db, options, &lost, reopened);
        if (!c) {
            durable = lost;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        if (reopened->load()) {
            if (Status read = readBack(*c, campaignId, summary); !read) {
                durable = read;
                if (!lostConnection(*c))
                    return read;
                db.reset();
                continue;
            }
        }
        count();
        durable = recordIngestRun(*c, campaignId,
                                  {summary->received, summary->stored, summary->replaced, summary->unchanged,
                                   summary->refused, summary->notStored});
        if (durable || !lostConnection(*c))
            return durable;
        db.reset(); // opened again, and every package read back, on the next attempt
    }
    return durable;
}

} // namespace

Result<IngestSummary> ingest(const QStringList &files, const IngestOptions &options)
{
    const int jobs = std::clamp(options.jobs, 1, kMaxIngestJobs);
    std::vector<std::unique_ptr<PgConnection>> connections;
    for (int i = 0; i < std::min<qsizetype>(jobs, std::max<qsizetype>(files.size(), 1)); ++i) {
        auto c = PgConnection::open(options.conninfo);
        if (!c)
            return c.failure();
        if (!options.dryRun) {
            if (Status deferred = deferDurability(*c.value()); !deferred)
                return deferred.failure();
        }
        connections.push_back(std::move(c.value()));
    }
    if (Status schema = checkCollectSchema(*connections.front()); !schema)
        return schema.failure();
    auto campaign = campaignId(*connections.front(), options.campaign, !options.dryRun);
    if (!campaign)
        return campaign.failure();
    const qint64 campaignId = campaign.value();

    IngestSummary summary;
    summary.received = static_cast<int>(files.size());
    summary.packages.resize(static_cast<size_t>(files.size()));
    std::mutex progressLock;
    int done = 0;
    auto handled = [&](int count) {
        if (options.progress && count > 0) {
            const std::lock_guard<std::mutex> hold(progressLock);
            done += count;
            options.progress(done, static_cast<int>(files.size()));
        }
    };

    // Checking (reading the archive, opening and checking its database) runs on threads of its
    // own, one per connection and at least two, while the connections store the packages checked
    // before: one connection stores faster than one thread checks.
    const int checkers = std::max(2, static_cast<int>(connections.size()));
    CheckedQueue queue(kGroupEntries * static_cast<size_t>(checkers + 1), checkers);
    std::atomic<int> next {0};
    // Whether a connection was lost and opened again: the server may have crashed, losing
    // commits that had not reached its disk, so the packages are read back before the end.
    std::atomic<bool> reopened {false};
    settleRepeatedLicenses(files, options.limits, &summary);
    auto check = [&] {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= files.size())
                break;
            PackageReport &r = summary.packages[static_cast<size_t>(i)];
            if (!r.file.isEmpty()) {
                // Skipped or refused already, with the other archives of its pharmacy.
                handled(1);
                continue;
            }
            r.file = files.at(i);
            auto checked = readSubmission(r.file, options.limits);
            if (!checked) {
                r.outcome = PackageOutcome::Refused;
                r.reason = reasonText(checked.failure());
                handled(1);
                continue;
            }
            r.license = checked->pharmacy.license;
            r.entries = static_cast<int>(checked->entries.size());
            r.sha256 = checked->sha256;
            queue.push({i, std::move(checked.value())});
        }
        queue.producerDone();
    };

    auto store = [&](std::unique_ptr<PgConnection> &connection) {
        for (;;) {
            const std::vector<Checked> group = queue.takeGroup();
            if (group.empty())
                return;
            auto settle = [&](const Checked &c, const Result<StoreOutcome> &stored) {
                PackageReport &r = summary.packages[static_cast<size_t>(c.index)];
                if (stored) {
                    r.outcome = outcomeOf(stored.value());
                } else {
                    r.outcome = PackageOutcome::NotStored;
                    r.reason = reasonText(stored.failure());
                }
            };
            Failure lost;
            PgConnection *db = usable(connection, options, &lost, &reopened);
            if (!db) {
                for (const Checked &c : group)
                    settle(c, lost);
            } else if (options.dryRun) {
                for (const Checked &c : group)
                    settle(c, previewSubmission(*db, campaignId, c.submission));
            } else {
                std::vector<const Submission *> submissions;
                submissions.reserve(group.size());
                for (const Checked &c : group)
                    submissions.push_back(&c.submission);
                auto stored = storeSubmissions(*db, campaignId, submissions);
                if (stored) {
                    for (size_t i = 0; i < group.size(); ++i)
                        settle(group[i], stored.value()[i]);
                } else if (lostConnection(*db)) {
                    // The server went away: nothing of the group was stored.
                    connection.reset();
                    for (const Checked &c : group)
                        settle(c, stored.failure());
                } else {
                    // A package of the group that the server refused (or a run storing the same
                    // pharmacies in another order) fails the group; each package then goes alone.
                    for (const Checked &c : group) {
                        db = usable(connection, options, &lost, &reopened);
                        settle(c, db ? storeSubmission(*db, campaignId, c.submission) : Result<StoreOutcome>(lost));
                    }
                }
            }
            handled(static_cast<int>(group.size()));
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(checkers) + connections.size());
    for (int c = 0; c < checkers; ++c)
        threads.emplace_back(check);
    for (size_t w = 1; w < connections.size(); ++w)
        threads.emplace_back([&store, &connections, w] { store(connections[w]); });
    store(connections.front());
    for (std::thread &t : threads)
        t.join();

    const std::function<void()> count = [&summary] {
        summary.stored = summary.replaced = summary.unchanged = summary.refused = summary.notStored = 0;
        summary.skipped = 0;
        for (const PackageReport &r : summary.packages) {
            switch (r.outcome) {
            case PackageOutcome::Stored:
                ++summary.stored;
                break;
            case PackageOutcome::Replaced:
                ++summary.replaced;
                break;
            case PackageOutcome::Unchanged:
                ++summary.unchanged;
                break;
            case PackageOutcome::Refused:
                ++summary.refused;
                break;
            case PackageOutcome::NotStored:
                ++summary.notStored;
                break;
            case PackageOutcome::Skipped:
                ++summary.skipped;
                break;
            }
        }
    };
    count();
    if (!options.dryRun) {
        const Status durable = confirmDurably(connections.front(), options, campaignId, &reopened, &summary, count);
        if (!durable) {
            for (PackageReport &r : summary.packages) {
                if (r.outcome == PackageOutcome::Stored || r.outcome == PackageOutcome::Replaced) {
                    r.outcome = PackageOutcome::NotStored;
                    r.reason = QStringLiteral("저장이 디스크에 확정되기 전에 서버와의 연결이 끊겼습니다. 같은 명령을 "
                                              "다시 실행하십시오. ")
                        + reasonText(durable.failure());
                }
            }
            count();
        }
    }
    return summary;
}

QString summaryText(const IngestSummary &s, bool dryRun)
{
    QString out;
    if (dryRun)
        out += QStringLiteral("[점검만 함: 아무것도 저장하지 않았습니다]\n");
    out += QStringLiteral("받은 패키지 %1개: 저장 %2, 교체 %3, 변경 없음 %4, 거부 %5, 저장 못 함 %6")
               .arg(s.received)
               .arg(s.stored)
               .arg(s.replaced)
               .arg(s.unchanged)
               .arg(s.refused)
               .arg(s.notStored);
    if (s.skipped > 0)
        out += QStringLiteral(", 건너뜀 %1(같은 약국의 나중 파일을 받음)").arg(s.skipped);
    out += QLatin1Char('\n');
    for (const auto &[outcome, label] : {std::pair {PackageOutcome::Refused, QStringLiteral("거부")},
                                         std::pair {PackageOutcome::NotStored, QStringLiteral("저장 못 함")},
                                         std::pair {PackageOutcome::Skipped, QStringLiteral("건너뜀")}}) {
        for (const PackageReport &r : s.packages) {
            if (r.outcome == outcome)
                out += QStringLiteral("%1: %2: %3\n").arg(label, shownPath(r.file), r.reason);
        }
    }
    return out;
}

QByteArray summaryJson(const IngestSummary &s, bool dryRun)
{
    QJsonObject o;
    o.insert(QStringLiteral("dry_run"), dryRun);
    o.insert(QStringLiteral("received"), s.received);
    o.insert(QStringLiteral("stored"), s.stored);
    o.insert(QStringLiteral("replaced"), s.replaced);
    o.insert(QStringLiteral("unchanged"), s.unchanged);
    o.insert(QStringLiteral("refused"), s.refused);
    o.insert(QStringLiteral("not_stored"), s.notStored);
    o.insert(QStringLiteral("skipped"), s.skipped);
    QJsonArray refused;
    QJsonArray notStored;
    QJsonArray skipped;
    for (const PackageReport &r : s.packages) {
        QJsonArray *list = r.outcome == PackageOutcome::Refused ? &refused
            : r.outcome == PackageOutcome::NotStored            ? &notStored
            : r.outcome == PackageOutcome::Skipped              ? &skipped
                                                                : nullptr;
        if (!list)
            continue;
        QJsonObject p;
        p.insert(QStringLiteral("file"), r.file);
        p.insert(QStringLiteral("reason"), r.reason);
        list->append(p);
    }
    o.insert(QStringLiteral("refusals"), refused);
    o.insert(QStringLiteral("not_stored_packages"), notStored);
    o.insert(QStringLiteral("skipped_packages"), skipped);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}
