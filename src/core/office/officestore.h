#pragma once
// The office service's store on the collector's PostgreSQL database: the roster of pharmacies,
// the campaigns' periods, enrolment codes, passwords, API tokens and sessions (secrets only as
// hashes), the queue of received uploads, the versions of each pharmacy's package and the audit
// log. The packages themselves are stored by the collector's store; the office keeps its own
// records beside it.
#include "core/collect/pgconnection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// 1: roster, periods, enrolment, tokens, sessions, submissions, versions, audit log.
constexpr int kOfficeSchemaVersion = 1;

// Runs the collector's schema steps, then the office's, each step with its version mark in one
// transaction. A database set up by a newer office service is refused and left as it is.
Status initOfficeSchema(PgConnection &db);
// What serving needs: both schemas at this program's versions.
Status checkOfficeSchema(PgConnection &db);

// One line of the audit log. `who` is a license, "office" or empty; `address` the client's.
Status audit(PgConnection &db, const QString &who, const QString &action, const QString &detail,
             const QString &address = QString());

// The roster: one row per pharmacy.
struct RosterRow {
    int line = 0; // in the file, the heading being line 1
    QString license;
    QString name;
    QString chapter;
    QString subChapter;
};
struct RosterImport {
    int imported = 0; // new or updated
    QStringList refused; // "n행: reason"
};
// Reads a .csv (UTF-8 or CP949) or .xlsx roster with the columns 면허번호, 약국명, 지부, 분회 (in
// any order, found by their headings). Fails only when the file cannot be read or has no such
// headings; a bad row goes into `refused` in the result of importRoster.
Result<std::vector<RosterRow>> readRoster(const QString &path, QStringList *refused);
Result<RosterImport> importRoster(PgConnection &db, const QString &path);

// Campaigns with their period of receipt (inclusive).
Status openCampaign(PgConnection &db, const QString &name, QDate from, QDate to);
Status closeCampaign(PgConnection &db, const QString &name);
struct OpenCampaign {
    qint64 id = 0;
    QString name;
    QDate from;
    QDate to;
};
// The campaign receiving on `day`; a failure with the reason when none is.
Result<OpenCampaign> receivingCampaign(PgConnection &db, QDate day);

// A new one-time enrolment code for the license (the earlier one no longer counts), valid for
// `days` days. Only its hash is kept.
Result<QString> newEnrolmentCode(PgConnection &db, const QString &license, int days = 30);
// The licenses of the roster, in order.
Result<QStringList> rosterLicenses(PgConnection &db);
struct RosterPharmacy {
    QString license;
    QString name;
    QString chapter;
    QString subChapter;
};
Result<std::optional<RosterPharmacy>> rosterPharmacy(PgConnection &db, const QString &license);

// Takes the code: true once, when it is the license's, unused and not expired; then it is spent.
// A wrong code counts a try; after kCodeTries tries the code is spent too.
constexpr int kCodeTries = 5;
Result<bool> redeemEnrolmentCode(PgConnection &db, const QString &license, const QString &code, const QString &address);

// An API token for the license (256 random bits, its hash kept); the token itself is returned.
Result<QByteArray> issueToken(PgConnection &db, const QString &license);
// The license of a token, empty for none.
Result<QString> tokenLicense(PgConnection &db, const QByteArray &token);

// Passwords and the lockout: kLoginTries failures in a row lock the account for kLockMinutes.
constexpr int kLoginTries = 5;
constexpr int kLockMinutes = 15;
Status setPassword(PgConnection &db, const QString &license, const QString &password);
enum class LoginOutcome { Ok, Wrong, Locked };
Result<LoginOutcome> checkLogin(PgConnection &db, const QString &license, const QString &password,
                                const QString &address);

// Sessions: a random id (kept hashed) with a CSRF token; a session before login has no license.
struct Session {
    QByteArray id; // as the cookie holds it
    QByteArray csrf;
    QString license; // empty before login
};
Result<Session> newSession(PgConnection &db, const QString &license, int hours = 12);
Result<std::optional<Session>> findSession(PgConnection &db, const QByteArray &id);
Status endSession(PgConnection &db, const QByteArray &id);

// The queue of received uploads.
enum class SubmissionStatus { Received, Checking, Stored, Unchanged, Refused };
QString statusName(SubmissionStatus s); // received, checking, ...
QString statusText(SubmissionStatus s); // 접수됨, 검사 중, ...
std::optional<SubmissionStatus> statusOf(const QString &name);

struct Upload {
    QString license;
    qint64 campaignId = 0;
    QByteArray body;
    QString via; // "api" or "web"
    QString address;
};
struct Receipt {
    QString receipt;
    qint64 id = 0;
};
// Stores the upload in the queue (status received) with its audit line, in one transaction.
Result<Receipt> enqueueUpload(PgConnection &db, const Upload &upload);

struct SubmissionView {
    QString receipt;
    QString campaign;
    QString status; // statusName
    QString reason;
    QString receivedAt; // ISO 8601, UTC
    qint64 size = 0;
    QString sha256; // hex
    std::optional<int> entries;
    std::optional<qint64> total;
    std::optional<int> version; // the version this upload became
    std::optional<int> replacedVersion; // the version it replaced
    QString via;
};
// The license's submissions, newest first (every campaign).
Result<QList<SubmissionView>> listSubmissions(PgConnection &db, const QString &license);
// One of the license's submissions; nullopt when it is not the license's or does not exist.
Result<std::optional<SubmissionView>> findSubmission(PgConnection &db, const QString &license, const QString &receipt);
// The archive as received, of the license's own submission.
Result<std::optional<QByteArray>> submissionArchive(PgConnection &db, const QString &license, const QString &receipt);

// The lines of a submission's package as the collector's store holds them (as its receipt
// shows them), when the package of that submission is the one the campaign counts; nullopt
// otherwise (an earlier version, a refused one, or not the license's).
struct ReceiptLine {
    QString drugName;
    QString drugCode;
    QString company;
    QString unit;
    qint64 cost = 0;
    qint64 fullQuantity = 0;
    qint64 openedQuantity = 0;
    qint64 totalQuantity = 0;
    qint64 amount = 0;
    QString expiry;
};
Result<std::optional<QList<ReceiptLine>>> receiptLines(PgConnection &db, const QString &license,
                                                       const QString &receipt);

// The archive of any submission, for the office; nullopt when there is no such receipt.
Result<std::optional<QByteArray>> officeArchive(PgConnection &db, const QString &receipt);

struct VersionView {
    int number = 0;
    QString campaign;
    QString receipt;
    QString sentBy;
    QString sentAt;
    qint64 size = 0;
    QString sha256;
    int entries = 0;
    qint64 total = 0;
    bool current = false;
};
// The license's versions in every campaign, newest first.
Result<QList<VersionView>> listVersions(PgConnection &db, const QString &license);
