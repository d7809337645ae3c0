#include "core/collect/ingest.h"

#include "core/collect/collectstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

QStringList CollectArchives(const QStringList &paths, QStringList *missing)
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

namespace {

QString reasonText(const Failure &f)
{
    return f.text().replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

Result<IngestSummary> Ingest(const QStringList &files, const IngestOptions &options)
{
    const int jobs = std::clamp(options.jobs, 1, 64);
    std::vector<std::unique_ptr<PgConnection>> connections;
    for (int i = 0; i < std::min<qsizetype>(jobs, std::max<qsizetype>(files.size(), 1)); ++i) {
        auto c = PgConnection::open(options.conninfo);
        if (!c)
            return c.failure();
        if (!options.dryRun) {
            if (Status deferred = DeferDurability(*c.value()); !deferred)
                return deferred.failure();
        }
        connections.push_back(std::move(c.value()));
    }
    if (Status schema = CheckCollectSchema(*connections.front()); !schema)
        return schema.failure();
    auto campaign = CampaignId(*connections.front(), options.campaign, !options.dryRun);
    if (!campaign)
        return campaign.failure();
    const qint64 campaignId = campaign.value();

    IngestSummary summary;
    summary.received = static_cast<int>(files.size());
    summary.packages.resize(static_cast<size_t>(files.size()));
    std::atomic<int> next {0};
    std::mutex progressLock;
    int done = 0;

    auto work = [&](std::unique_ptr<PgConnection> &db) {
        PackageIds ids;
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= files.size())
                return;
            PackageReport &r = summary.packages[static_cast<size_t>(i)];
            r.file = files.at(i);
            auto checked = ReadSubmission(r.file, options.limits);
            if (!checked) {
                r.outcome = PackageOutcome::Refused;
                r.reason = reasonText(checked.failure());
            } else {
                r.license = checked->pharmacy.license;
                r.entries = static_cast<int>(checked->entries.size());
                // A connection lost on an earlier package is opened again for this one.
                if (!db || db->broken()) {
                    auto again = PgConnection::open(options.conninfo);
                    db = again ? std::move(again.value()) : nullptr;
                    if (db && !options.dryRun && !DeferDurability(*db).ok())
                        db.reset();
                    ids = PackageIds();
                    if (!again) {
                        r.outcome = PackageOutcome::NotStored;
                        r.reason = reasonText(again.failure());
                    }
                }
                if (db) {
                    auto stored = options.dryRun ? PreviewSubmission(*db, campaignId, checked.value())
                                                 : StoreSubmission(*db, campaignId, checked.value(), &ids);
                    if (!stored) {
                        r.outcome = PackageOutcome::NotStored;
                        r.reason = reasonText(stored.failure());
                    } else {
                        r.outcome = stored.value() == StoreOutcome::Stored ? PackageOutcome::Stored
                            : stored.value() == StoreOutcome::Replaced     ? PackageOutcome::Replaced
                                                                           : PackageOutcome::Unchanged;
                    }
                }
            }
            if (options.progress) {
                const std::lock_guard<std::mutex> hold(progressLock);
                options.progress(++done, static_cast<int>(files.size()));
            }
        }
    };
    std::vector<std::thread> workers;
    for (size_t w = 1; w < connections.size(); ++w)
        workers.emplace_back([&work, &connections, w] { work(connections[w]); });
    work(connections.front());
    for (std::thread &t : workers)
        t.join();

    auto count = [&summary] {
        summary.stored = summary.replaced = summary.unchanged = summary.refused = summary.notStored = 0;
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
            }
        }
    };
    count();
    if (!options.dryRun) {
        // One commit that waits for the disk makes every package of the run durable; until it
        // returns, none is reported as stored.
        std::unique_ptr<PgConnection> &db = connections.front();
        if (!db || db->broken()) {
            auto again = PgConnection::open(options.conninfo);
            db = again ? std::move(again.value()) : nullptr;
        }
        const Status durable = db ? RecordIngestRun(*db, campaignId,
                                                    {summary.received, summary.stored, summary.replaced,
                                                     summary.unchanged, summary.refused, summary.notStored})
                                  : Status(Failure {ConnectionLostText(), QString()});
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

QString SummaryText(const IngestSummary &s, bool dryRun)
{
    QString out;
    if (dryRun)
        out += QStringLiteral("[점검만 함: 아무것도 저장하지 않았습니다]\n");
    out += QStringLiteral("받은 패키지 %1개: 저장 %2, 교체 %3, 변경 없음 %4, 거부 %5, 저장 못 함 %6\n")
               .arg(s.received)
               .arg(s.stored)
               .arg(s.replaced)
               .arg(s.unchanged)
               .arg(s.refused)
               .arg(s.notStored);
    for (const PackageReport &r : s.packages) {
        if (r.outcome == PackageOutcome::Refused)
            out += QStringLiteral("거부: %1: %2\n").arg(r.file, r.reason);
    }
    for (const PackageReport &r : s.packages) {
        if (r.outcome == PackageOutcome::NotStored)
            out += QStringLiteral("저장 못 함: %1: %2\n").arg(r.file, r.reason);
    }
    return out;
}

QByteArray SummaryJson(const IngestSummary &s, bool dryRun)
{
    QJsonObject o;
    o.insert(QStringLiteral("dry_run"), dryRun);
    o.insert(QStringLiteral("received"), s.received);
    o.insert(QStringLiteral("stored"), s.stored);
    o.insert(QStringLiteral("replaced"), s.replaced);
    o.insert(QStringLiteral("unchanged"), s.unchanged);
    o.insert(QStringLiteral("refused"), s.refused);
    o.insert(QStringLiteral("not_stored"), s.notStored);
    QJsonArray refused;
    QJsonArray notStored;
    for (const PackageReport &r : s.packages) {
        if (r.outcome != PackageOutcome::Refused && r.outcome != PackageOutcome::NotStored)
            continue;
        QJsonObject p;
        p.insert(QStringLiteral("file"), r.file);
        p.insert(QStringLiteral("reason"), r.reason);
        (r.outcome == PackageOutcome::Refused ? refused : notStored).append(p);
    }
    o.insert(QStringLiteral("refusals"), refused);
    o.insert(QStringLiteral("not_stored_packages"), notStored);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}
