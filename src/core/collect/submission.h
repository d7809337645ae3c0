#pragma once
// A submission package as the association receives it: the archive license + ".ZIP" that a
// member pharmacy sent, read as hostile input. Every check runs before anything is kept; a
// package that fails one is refused whole, with the reason in Korean.
#include "core/common/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// The pharmacy's details, from the package's single PharmInfo row.
struct SubmittedPharmacy {
    QString license;
    QString name; // pName
    QString pharmacist; // Name
    QString tel;
    QString address;
    QString bankName;
    QString bankHolder;
    QString bankAccount;
    QString chapter; // jibuname
    QString subChapter; // bunName
    QString regionCode; // rgCode
};

// One entry of the return group "약사회", its columns as the pharmacy stored them.
struct SubmittedEntry {
    QString drugName; // EtcName
    QString drugCode; // drugCode
    QString company; // SplName
    QString companyCode; // splcode
    QString unit; // Unit
    std::int32_t cost = 0; // Cost
    std::int32_t fullQuantity = 0; // stUnitA
    std::int32_t openedQuantity = 0; // stUnitP
    std::int32_t totalQuantity = 0; // stUnitT
    QString expiry; // TimeDate
    QString returnGroup; // tmType
    QString destination; // tmName
    std::int32_t amount = 0; // Price
    std::int32_t amountFull = 0; // Price_A
    std::int32_t amountOpened = 0; // Price_P
    QString purchased; // indate
};

struct Submission {
    QString fileName; // the archive's bare file name
    QByteArray sha256; // of the archive's bytes, 32 bytes
    QDateTime received; // when it was read
    SubmittedPharmacy pharmacy;
    std::vector<SubmittedEntry> entries;
    std::int64_t amountTotal = 0;
};

// What a package may weigh. The defaults take a pharmacy's largest real package many times over.
struct SubmissionLimits {
    std::int64_t archiveBytes = std::int64_t {64} << 20;
    std::int64_t memberBytes = std::int64_t {256} << 20;
    int entries = 200000;
};

// The license that an archive's file name gives ("01234.ZIP", letter case aside), or an empty
// text when the name is not of that form.
QString licenseOfArchiveName(const QString &fileName);

// Reads and checks the package at `path`:
// - the archive: exactly one member, named license + ".mdb" after the archive's own name (letter
//   case aside), without a folder part, not a link, not encrypted, its declared and actual sizes
//   within the limits (the member limit no more than a package of `entries` entries can need;
//   reading stops at the limit), its declared size the page size times the page count of its
//   SQLite header (read before the rest is inflated), its checksum right;
// - the member, opened in memory as an untrusted, read-only database (defensive mode, no
//   triggers, no views, no extensions, no functions from its schema): whole (integrity check),
//   holding tables PharmInfo and St_Drug with their columns and no trigger, view or virtual table
//   (as SQLite reports its tables);
// - PharmInfo: exactly one row, whose license is the archive's;
// - each entry: of the group "약사회", its numbers 32-bit integers, its total quantity the sum of
//   its quantities, each amount one that the pharmacy program can store for the price and the
//   quantity (a product of a price and a quantity that round, halves to even, to the stored ones,
//   itself rounded, halves away from zero), its texts within their widths.
// The members being checked at once, by any number of threads, take at most about 256 MiB
// together (a larger member waits until it is alone).
// A refusal's message names the file and the reason; its detail is the engine's or the library's
// own text where one exists.
Result<Submission> readSubmission(const QString &path, const SubmissionLimits &limits = {});

// Checks an archive received as bytes (an upload) as readSubmission checks a file: `license` is
// the license the archive is named after (the sender's), and the package's own must be the same.
// fileName of the result is license + ".ZIP".
Result<Submission> readSubmissionBytes(const QByteArray &archive, const QString &license,
                                       const SubmissionLimits &limits = {});
