#pragma once
// Ingesting a campaign's packages: each archive checked, then stored with others of a group in one
// transaction, on one or more connections at once, and the account of what became of each.
#include "core/collect/submission.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The most connections (each with a checking thread of its own) that one run stores on.
constexpr int kMaxIngestJobs = 8;

struct IngestOptions {
    QString conninfo;
    QString campaign;
    bool dryRun = false; // check everything, write nothing
    int jobs = 1; // connections storing at once, 1 to kMaxIngestJobs
    SubmissionLimits limits;
    // Called as packages are handled (after each refusal and each stored group, from the thread
    // that handled them, one call at a time) with the number handled so far and the total.
    std::function<void(int done, int total)> progress;
};

enum class PackageOutcome {
    Stored,
    Replaced,
    Unchanged,
    Refused, // the package failed a check
    NotStored, // the package is sound but could not be stored (server gone, ...)
    Skipped, // another archive of the same pharmacy in the run was received later
};

struct PackageReport {
    QString file; // as given or found
    QString license;
    PackageOutcome outcome = PackageOutcome::Refused;
    QString reason; // for Refused, NotStored and Skipped: the Korean reason with the detail
    int entries = 0;
    QByteArray sha256; // of the archive, once it passed its checks
};

struct IngestSummary {
    int received = 0;
    int stored = 0;
    int replaced = 0;
    int unchanged = 0;
    int refused = 0;
    int notStored = 0;
    int skipped = 0; // not read: the run holds a later archive of the same pharmacy
    std::vector<PackageReport> packages; // in the order of the files
    bool clean() const { return refused == 0 && notStored == 0; }
};

// The archives named by `paths`: a file as it is, a folder by every *.zip below it (letter case
// aside), in name order. Paths that do not exist are put in `missing`.
QStringList collectArchives(const QStringList &paths, QStringList *missing);

// Ingests `files` into the campaign. Fails as a whole only when the server cannot be reached at
// the start or its schema is not this collector's; later failures are the packages' own. Of two
// or more archives named after one license (in two folders, or "00040.ZIP" beside "00040.zip"),
// each is checked; of those that pass, only the one received last (the latest modification time)
// is stored and the others are skipped, unless several with other bytes were received at that
// same moment: then they are all refused. Archives with the same bytes count as one.
Result<IngestSummary> ingest(const QStringList &files, const IngestOptions &options);

// A path as a message shows it: a long one (a hostile or mistaken name may run to thousands of
// characters) by its beginning and its end, with the number of characters left out between.
QString shownPath(const QString &path);

// The summary in Korean for a person (long paths shortened), and the same for scripts as JSON
// (every path whole).
QString summaryText(const IngestSummary &summary, bool dryRun);
QByteArray summaryJson(const IngestSummary &summary, bool dryRun);
