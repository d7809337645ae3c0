#pragma once
// The collector's store on PostgreSQL: campaigns, one package per pharmacy and campaign, and the
// package's entries. Every statement of the collector is here.
#include "core/collect/pgconnection.h"
#include "core/collect/submission.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// 1: campaigns, packages (unique per campaign and license) and their entries.
constexpr int kCollectSchemaVersion = 1;

// One set of versioned tables: step i brings version i to i + 1. `versionTable` holds the version
// mark, `lock` serialises two programs setting up at once, and `newer` tells a version above
// `current`; `failed` is the message of a failing statement.
struct VersionedSchema {
    const char *versionTable;
    const char *lock;
    const std::vector<std::vector<const char *>> &steps;
    int current;
    Failure (*newer)(int version);
    QString failed;
};

// The version mark of those tables, 0 when they do not exist yet.
Result<int> schemaVersionOf(PgConnection &db, const VersionedSchema &schema);

// Brings the tables up to `current` one version at a time, each step with its version mark in one
// transaction; a newer version is refused and left as it is.
Status upgradeSchema(PgConnection &db, const VersionedSchema &schema);

// Creates the schema or brings an older one up to kCollectSchemaVersion, one version at a time,
// each step with its version mark in one transaction (two runs at once wait for each other). A
// database that a newer collector has set up is refused and left as it is.
Status initCollectSchema(PgConnection &db);

// What ingesting and reports need: the schema at this collector's version.
Status checkCollectSchema(PgConnection &db);

// The campaign's id, created when `create` and it does not exist yet; 0 when it does not exist
// and `create` is false.
Result<qint64> campaignId(PgConnection &db, const QString &campaign, bool create);

enum class StoreOutcome {
    Stored, // first package of this pharmacy in the campaign
    Replaced, // a different package of the pharmacy was there; it is replaced whole
    Unchanged, // the same archive (same SHA-256) was there already
};

// Stores the package in one transaction: its pharmacy, its entries (through COPY), the archive's
// name, SHA-256 and time received. A package of the same pharmacy in the campaign is replaced
// whole unless it is the same archive. On any failure nothing of the package is stored.
// `beforeCommit`, when given, runs inside the transaction just before its commit with the outcome
// (Stored or Replaced): what it writes on `db` is committed with the package, and a failure of it
// stores nothing.
Result<StoreOutcome> storeSubmission(PgConnection &db, qint64 campaignId, const Submission &s,
                                     const std::function<Status(StoreOutcome)> &beforeCommit = {});

// Stores a group of packages of different pharmacies as storeSubmission stores each, all in one
// transaction: their new rows in one statement, the rows they replace in one, and the entries of
// all of them in one COPY. Gives each package's outcome, in the order of `group`. On any failure
// nothing of any package of the group is stored.
// `beforeCommit`, when given, runs inside the transaction just before its commit with the
// outcomes, as storeSubmission's does.
Result<std::vector<StoreOutcome>>
storeSubmissions(PgConnection &db, qint64 campaignId, const std::vector<const Submission *> &group,
                 const std::function<Status(const std::vector<StoreOutcome> &)> &beforeCommit = {});

// What storeSubmission would do, without writing (campaignId 0: a campaign not yet created).
Result<StoreOutcome> previewSubmission(PgConnection &db, qint64 campaignId, const Submission &s);

// Lets the commits of this connection return before their records reach the disk: a package is
// still stored whole or not at all, but one written just before a crash of the server may be
// lost. recordIngestRun makes every earlier commit that the server still holds durable at once;
// a crash loses the others, so after a connection was lost the run reads back what it stored
// (storedArchives) before it counts a package as stored.
Status deferDurability(PgConnection &db);

// The SHA-256 of the archive that the campaign holds for each of `licenses` that it holds one
// for, by license.
Result<QHash<QString, QByteArray>> storedArchives(PgConnection &db, qint64 campaignId, const QStringList &licenses);

// Records a finished run (received, stored, replaced, unchanged, refused, not stored) with a
// commit that waits for the disk, and with it every commit made before it on any connection.
Status recordIngestRun(PgConnection &db, qint64 campaignId, const QList<int> &counts);
