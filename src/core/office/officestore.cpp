/*
 * Keeps the office's side of the submission service in PostgreSQL: the pharmacy roster, campaign
 * periods, enrolment codes, logins, tokens, sessions, uploads and their versions. A pharmacy
 * enters through the roster, redeems an enrolment code and then acts by password and session or by
 * token; its uploads are queued as rows that the listing functions later read back. The functions
 * share no state but the connection passed in, so work that must stand or fall together runs
 * through one transaction helper, usually with its audit line inside. The schema has to be
 * prepared, or checked to be at exactly this program's version, before the other functions can
 * work. Failures carry a Korean message for the user, and some add a technical detail.
 */
#include "core/office/officestore.h"

#include "core/collect/collectstore.h"
#include "core/druglist/sheetreader.h"
#include "core/office/officecrypto.h"

#include <QRegularExpression>

#include <vector>

namespace {

// An advisory lock of the transaction kind: PostgreSQL releases it at commit or rollback, so an
// upgrade that fails cannot leave it held.
constexpr const char *kOfficeSchemaLock = "SELECT pg_advisory_xact_lock(7290002)";

QString schemaFailed()
{
    return QStringLiteral("접수 서비스의 데이터베이스를 준비하지 못했습니다.");
}

QString readFailed()
{
    return QStringLiteral("접수 서비스의 데이터베이스를 읽지 못했습니다.");
}

QString writeFailed()
{
    return QStringLiteral("접수 서비스의 데이터베이스에 쓰지 못했습니다.");
}

// Query parameters are passed as bytes, so integers go in as decimal text.
QByteArray number(qint64 v)
{
    return QByteArray::number(v);
}

// The result is dropped on purpose: the caller already holds the failure worth reporting. On a
// broken connection nothing is sent, since the server abandons the open transaction itself when a
// connection ends.
void rollback(PgConnection &db)
{
    if (!db.broken()) {
        [[maybe_unused]] const Status s = db.execute("ROLLBACK");
    }
}

// The statements of each version of the office's tables, applied in order.
const std::vector<std::vector<const char *>> &officeSteps()
{
    // Tables stand in the order of their references: office_pharmacy comes before the tables that
    // point to it, and campaign belongs to the collect schema, which must exist already. Some
    // rules live only here: one enrolment row per pharmacy, one version at most per submission,
    // and a version number unique within campaign and pharmacy. The status words in the CHECK must
    // stay the same as those of statusName. The queue index covers just the unfinished statuses,
    // so it stays small as finished submissions pile up.
    static const std::vector<std::vector<const char *>> steps = {
        {
            // version 1
            "CREATE TABLE office_pharmacy (license text PRIMARY KEY CHECK (license ~ '^[0-9]{5}$'), "
            "name text NOT NULL, chapter text NOT NULL, sub_chapter text NOT NULL, "
            "password_hash text, failed_logins integer NOT NULL DEFAULT 0, locked_until timestamptz, "
            "created_at timestamptz NOT NULL DEFAULT now())",
            "CREATE TABLE office_enrolment (license text PRIMARY KEY REFERENCES office_pharmacy (license), "
            "code_hash bytea NOT NULL, expires_at timestamptz NOT NULL, tries integer NOT NULL DEFAULT 0, "
            "used_at timestamptz)",
            "CREATE TABLE office_token (token_hash bytea PRIMARY KEY, "
            "license text NOT NULL REFERENCES office_pharmacy (license), created_at timestamptz NOT NULL DEFAULT "
            "now(), revoked_at timestamptz)",
            "CREATE TABLE office_session (session_hash bytea PRIMARY KEY, csrf text NOT NULL, "
            "license text REFERENCES office_pharmacy (license), created_at timestamptz NOT NULL DEFAULT now(), "
            "expires_at timestamptz NOT NULL)",
            "CREATE TABLE office_campaign (campaign_id bigint PRIMARY KEY REFERENCES campaign (id), "
            "opens date NOT NULL, closes date NOT NULL, closed_at timestamptz, CHECK (opens <= closes))",
            "CREATE TABLE office_submission (id bigserial PRIMARY KEY, receipt text NOT NULL UNIQUE, "
            "license text NOT NULL REFERENCES office_pharmacy (license), "
            "campaign_id bigint NOT NULL REFERENCES campaign (id), received_at timestamptz NOT NULL DEFAULT now(), "
            "via text NOT NULL, address text NOT NULL, size bigint NOT NULL, sha256 bytea NOT NULL, "
            "body bytea NOT NULL, status text NOT NULL DEFAULT 'received' CHECK (status IN ('received', "
            "'checking', 'stored', 'unchanged', 'refused')), reason text NOT NULL DEFAULT '', entries integer, "
            "total bigint, attempts integer NOT NULL DEFAULT 0, checked_at timestamptz)",
            "CREATE INDEX office_submission_queue ON office_submission (id) WHERE status IN ('received', "
            "'checking')",
            "CREATE INDEX office_submission_license ON office_submission (license, id)",
            "CREATE TABLE office_version (id bigserial PRIMARY KEY, campaign_id bigint NOT NULL REFERENCES campaign "
            "(id), license text NOT NULL, number integer NOT NULL, "
            "submission_id bigint UNIQUE REFERENCES office_submission (id), sha256 bytea NOT NULL, "
            "size bigint NOT NULL, entries integer NOT NULL, total bigint NOT NULL, sent_by text NOT NULL, "
            "sent_at timestamptz NOT NULL, replaced integer, UNIQUE (campaign_id, license, number))",
            "CREATE TABLE office_audit (id bigserial PRIMARY KEY, at timestamptz NOT NULL DEFAULT now(), "
            "who text NOT NULL, action text NOT NULL, detail text NOT NULL, address text NOT NULL)",
            // Append-only: a row once written is never changed or removed.
            "CREATE FUNCTION office_audit_append_only() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'the audit log is append-only'; END$$",
            "CREATE TRIGGER office_audit_append_only BEFORE UPDATE OR DELETE OR TRUNCATE ON office_audit "
            "FOR EACH STATEMENT EXECUTE FUNCTION office_audit_append_only()",
        },
    };
    return steps;
}

// Used in two places: handed to the schema description as a function, and called by
// checkOfficeSchema, so both give the same message. The first text is for the user, the second is
// the technical detail.
Failure newerOffice(int version)
{
    return Failure {QStringLiteral("이 데이터베이스는 더 새로운 접수 서비스가 만든 것(구조 버전 %1)이어서 이 "
                                   "프로그램(구조 버전 %2)으로는 쓸 수 없습니다.")
                        .arg(version)
                        .arg(kOfficeSchemaVersion),
                    QStringLiteral("office schema version %1 > %2").arg(version).arg(kOfficeSchemaVersion)};
}

const VersionedSchema &officeSchema()
{
    static const VersionedSchema schema {"office_schema_version", kOfficeSchemaLock, officeSteps(),
                                         kOfficeSchemaVersion,    newerOffice,       schemaFailed()};
    return schema;
}

Result<int> officeVersion(PgConnection &db)
{
    return schemaVersionOf(db, officeSchema());
}

// Runs `work` in a transaction: committed when it succeeds, rolled back when it fails.
template<typename T, typename F> Result<T> inTransaction(PgConnection &db, const QString &failed, F work)
{
    // `failed` is the message for a BEGIN or COMMIT that fails; failures inside `work` keep their
    // own.
    if (Status begun = db.execute("BEGIN", {}, failed); !begun)
        return begun.failure();
    Result<T> r = work();
    // This tests whether `work` succeeded, not the value it returned. A Result<bool> holding false
    // is a success and is committed, which redeemEnrolmentCode relies on.
    if (!r) {
        rollback(db);
        return r;
    }
    // A commit can fail even though all the statements succeeded, so the value of `work` must not
    // be returned before this point.
    if (Status committed = db.execute("COMMIT", {}, failed); !committed) {
        rollback(db);
        return committed.failure();
    }
    return r;
}

// The same pattern as the CHECK on office_pharmacy.license. Testing it here lets one bad roster
// row be refused by itself, where the database's refusal would undo the whole import.
bool validLicense(const QString &license)
{
    static const QRegularExpression five(QStringLiteral("^[0-9]{5}$"));
    return five.match(license).hasMatch();
}

} // namespace

Status initOfficeSchema(PgConnection &db)
{
    // The collect schema goes first because the office's tables reference its campaign table; the
    // other way round, CREATE TABLE would fail.
    if (Status collect = initCollectSchema(db); !collect)
        return collect;
    return upgradeSchema(db, officeSchema());
}

// Calls no upgrade: it passes only when the stored version equals kOfficeSchemaVersion. A newer
// database is refused because this program cannot know its structure, an older one with the advice
// to run init.
Status checkOfficeSchema(PgConnection &db)
{
    if (Status collect = checkCollectSchema(db); !collect)
        return collect;
    auto version = officeVersion(db);
    if (!version)
        return version.failure();
    if (version.value() > kOfficeSchemaVersion)
        return newerOffice(version.value());
    if (version.value() < kOfficeSchemaVersion)
        return Failure {QStringLiteral("접수 서비스의 데이터베이스가 준비되어 있지 않습니다(구조 버전 %1). 먼저 "
                                       "'stockreturn-office init --db ...'을 실행하십시오.")
                            .arg(version.value()),
                        QStringLiteral("office schema version %1 < %2").arg(version.value()).arg(kOfficeSchemaVersion)};
    return {};
}

// Opens no transaction of its own. Called inside inTransaction, the line is committed or rolled
// back with the action it records, and callers return its failure so that no action is kept
// without its line.
Status audit(PgConnection &db, const QString &who, const QString &action, const QString &detail, const QString &address)
{
    return db.execute("INSERT INTO office_audit (who, action, detail, address) VALUES ($1, $2, $3, $4)",
                      {who.toUtf8(), action.toUtf8(), detail.toUtf8(), address.toUtf8()},
                      QStringLiteral("감사 기록을 남기지 못했습니다."));
}

// Reads the whole file before returning. The first row must name the four columns, in any order
// and among others. A bad row is added to `refused`, which must not be null, and reading goes on;
// a file that cannot be opened, lacks a column or breaks off fails as a whole.
Result<std::vector<RosterRow>> readRoster(const QString &path, QStringList *refused)
{
    auto opened = openSheetFile(path);
    if (!opened)
        return opened.failure();
    SheetReader &sheet = *opened.value();
    SheetRow row;
    if (!sheet.next(row))
        return Failure {QStringLiteral("명단 파일 '%1'이(가) 비어 있거나 읽을 수 없습니다.").arg(path), sheet.error()};
    const QStringList wanted {QStringLiteral("면허번호"), QStringLiteral("약국명"), QStringLiteral("지부"),
                              QStringLiteral("분회")};
    // column[w] is the sheet column holding wanted[w], or -1 while not found. With the headings
    // 지부, 면허번호, 약국명, 분회 it becomes {1, 2, 0, 3}.
    QList<int> column(wanted.size(), -1);
    for (int c = 0; c < row.size(); ++c) {
        const int w = static_cast<int>(wanted.indexOf(row.at(c).text.trimmed()));
        // The first of two equal headings wins; headings not in `wanted` give -1 and are passed
        // over.
        if (w >= 0 && column[w] < 0)
            column[w] = c;
    }
    for (int w = 0; w < wanted.size(); ++w) {
        if (column[w] < 0)
            return Failure {QStringLiteral("명단 파일 첫 행에 '%1' 열이 없습니다. 첫 행에는 면허번호, 약국명, 지부, "
                                           "분회가 있어야 합니다.")
                                .arg(wanted.at(w)),
                            QString()};
    }
    std::vector<RosterRow> rows;
    QSet<QString> seen;
    while (sheet.next(row)) {
        // Takes an index into `wanted`, not a sheet column. A row may be shorter than the heading
        // row, so a cell beyond its end reads as empty instead of out of range.
        auto cell = [&row, &column](int w) {
            const int c = column[w];
            return c < row.size() ? row.at(c).text.trimmed() : QString();
        };
        // The cells are taken in the order of `wanted`, which has to match the order of
        // RosterRow's fields. The sheet's own row number is kept so that a refusal points to the
        // row the user sees.
        RosterRow r {sheet.rowNumber(), cell(0), cell(1), cell(2), cell(3)};
        // Rows blank in all four columns are skipped without being reported as refused.
        if (r.license.isEmpty() && r.name.isEmpty() && r.chapter.isEmpty() && r.subChapter.isEmpty())
            continue;
        QString reason;
        // The first test that fails gives the reason, so a row is refused once at most. The faulty
        // number is cut to 20 characters because the cell may hold any text.
        if (!validLicense(r.license))
            reason = QStringLiteral("면허번호 '%1'이(가) 다섯 자리 숫자가 아닙니다.").arg(r.license.left(20));
        else if (r.name.isEmpty())
            reason = QStringLiteral("약국명이 비어 있습니다.");
        else if (r.chapter.isEmpty())
            reason = QStringLiteral("지부가 비어 있습니다.");
        else if (r.subChapter.isEmpty())
            reason = QStringLiteral("분회가 비어 있습니다.");
        else if (r.name.size() > 100 || r.chapter.size() > 50 || r.subChapter.size() > 50)
            reason = QStringLiteral("약국명, 지부 또는 분회가 너무 깁니다.");
        else if (seen.contains(r.license))
            reason = QStringLiteral("면허번호 %1이(가) 명단에 두 번 있습니다.").arg(r.license);
        if (!reason.isEmpty()) {
            refused->append(QStringLiteral("%1행: %2").arg(r.line).arg(reason));
            continue;
        }
        // Only accepted rows are remembered. Of two good rows with one number the first is kept
        // and the second refused, but a row refused for an empty name does not block a later
        // complete row with the same number.
        seen.insert(r.license);
        rows.push_back(r);
    }
    // next() returning false ends the loop after a read error as well as at the end of the sheet.
    // Without this test a file that broke off halfway would pass as a complete, shorter roster.
    if (!sheet.error().isEmpty())
        return Failure {QStringLiteral("명단 파일 '%1'을(를) 끝까지 읽지 못했습니다.").arg(path), sheet.error()};
    return rows;
}

// The file is read before the transaction begins, so a slow or unreadable file holds nothing in
// the database. Refused rows do not stop the others, but one database failure undoes the whole
// import.
Result<RosterImport> importRoster(PgConnection &db, const QString &path)
{
    RosterImport out;
    auto rows = readRoster(path, &out.refused);
    if (!rows)
        return rows.failure();
    return inTransaction<RosterImport>(db, writeFailed(), [&]() -> Result<RosterImport> {
        // A licence already on the roster gets only its name and chapters updated; its password,
        // failed logins and lock stay. Pharmacies missing from the file are not removed.
        for (const RosterRow &r : rows.value()) {
            if (Status s = db.execute("INSERT INTO office_pharmacy (license, name, chapter, sub_chapter) VALUES ($1, "
                                      "$2, $3, $4) ON CONFLICT (license) DO UPDATE SET name = excluded.name, chapter "
                                      "= excluded.chapter, sub_chapter = excluded.sub_chapter",
                                      {r.license.toUtf8(), r.name.toUtf8(), r.chapter.toUtf8(), r.subChapter.toUtf8()},
                                      writeFailed());
                !s)
                return s.failure();
            // Counts new and updated pharmacies alike.
            ++out.imported;
        }
        if (Status s = audit(db, QStringLiteral("office"), QStringLiteral("roster"),
                             QStringLiteral("%1곳 등록, %2행 거부").arg(out.imported).arg(out.refused.size()));
            !s)
            return s.failure();
        return out;
    });
}

// Sets the period of a campaign, or changes it if it has one. Both dates belong to the period, so
// equal dates give a campaign of one day.
Status openCampaign(PgConnection &db, const QString &name, QDate from, QDate to)
{
    if (name.trimmed().isEmpty())
        return Failure {QStringLiteral("수거 행사의 이름이 비어 있습니다."), QString()};
    if (!from.isValid() || !to.isValid() || from > to)
        return Failure {QStringLiteral("접수 기간이 맞지 않습니다. 시작일(--from)과 마감일(--to)을 YYYY-MM-DD로, "
                                       "시작일이 마감일보다 늦지 않게 적으십시오."),
                        QString()};
    auto done = inTransaction<bool>(db, writeFailed(), [&]() -> Result<bool> {
        auto id = campaignId(db, name, true);
        if (!id)
            return id.failure();
        // Running this for a campaign that was closed opens it again, because the update also
        // clears closed_at.
        if (Status s
            = db.execute("INSERT INTO office_campaign (campaign_id, opens, closes) VALUES ($1, $2, $3) ON "
                         "CONFLICT (campaign_id) DO UPDATE SET opens = excluded.opens, closes = "
                         "excluded.closes, closed_at = NULL",
                         {number(id.value()), from.toString(Qt::ISODate).toUtf8(), to.toString(Qt::ISODate).toUtf8()},
                         writeFailed());
            !s)
            return s.failure();
        if (Status s
            = audit(db, QStringLiteral("office"), QStringLiteral("campaign open"),
                    QStringLiteral("%1 %2~%3").arg(name, from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
            !s)
            return s.failure();
        return true;
    });
    if (!done)
        return done.failure();
    return {};
}

// Closing sets a time and leaves the period's dates as they are, so receivingCampaign can still
// name the period when it says that the campaign is closed.
Status closeCampaign(PgConnection &db, const QString &name)
{
    auto done = inTransaction<bool>(db, writeFailed(), [&]() -> Result<bool> {
        auto r = db.query("UPDATE office_campaign o SET closed_at = now() FROM campaign c WHERE c.id = o.campaign_id "
                          "AND c.name = $1 RETURNING o.campaign_id",
                          {name.toUtf8()}, writeFailed());
        if (!r)
            return r.failure();
        // No row came back, so no campaign of this name has an office period. Returning a failure
        // rolls the transaction back, and no audit line is written for it.
        if (r->rows() == 0)
            return Failure {QStringLiteral("접수 중인 수거 행사 '%1'이(가) 없습니다.").arg(name), QString()};
        if (Status s = audit(db, QStringLiteral("office"), QStringLiteral("campaign close"), name); !s)
            return s.failure();
        return true;
    });
    if (!done)
        return done.failure();
    return {};
}

// Fetches one row even when nothing is open, so that the refusal can say why. A campaign open on
// `day` sorts first, since true comes before false in descending order; otherwise the one that
// opens latest is taken. For 10 May, a campaign of 1 to 31 May that is not closed is chosen over
// one that opens on 1 June.
Result<OpenCampaign> receivingCampaign(PgConnection &db, QDate day)
{
    auto r = db.queryPrepared(
        "SELECT c.id, c.name, o.opens, o.closes, o.closed_at IS NOT NULL, o.opens <= $1::date AND "
        "$1::date <= o.closes FROM office_campaign o JOIN campaign c ON c.id = o.campaign_id ORDER BY "
        "(o.closed_at IS NULL AND o.opens <= $1::date AND $1::date <= o.closes) DESC, o.opens DESC "
        "LIMIT 1",
        {day.toString(Qt::ISODate).toUtf8()}, {}, false, readFailed());
    if (!r)
        return r.failure();
    if (r->rows() == 0)
        return Failure {QStringLiteral("지금 접수 중인 수거 행사가 없습니다."), QString()};
    OpenCampaign c {r->number(0, 0), r->text(0, 1), QDate::fromString(r->text(0, 2), Qt::ISODate),
                    QDate::fromString(r->text(0, 3), Qt::ISODate)};
    const QString period = QStringLiteral("%1~%2").arg(c.from.toString(Qt::ISODate), c.to.toString(Qt::ISODate));
    // PostgreSQL writes a true boolean as "t" in text form. Closing is tested before the dates, so
    // a campaign closed early is reported as closed even within its period.
    if (r->text(0, 4) == QStringLiteral("t"))
        return Failure {QStringLiteral("수거 행사 '%1'의 접수가 마감되었습니다(접수 기간 %2).").arg(c.name, period),
                        QString()};
    if (r->text(0, 5) != QStringLiteral("t"))
        return Failure {QStringLiteral("오늘은 수거 행사 '%1'의 접수 기간(%2)이 아닙니다.").arg(c.name, period),
                        QString()};
    return c;
}

Result<QStringList> rosterLicenses(PgConnection &db)
{
    auto r = db.query("SELECT license FROM office_pharmacy ORDER BY license", {}, readFailed());
    if (!r)
        return r.failure();
    QStringList out;
    for (int i = 0; i < r->rows(); ++i)
        out.append(r->text(i, 0));
    return out;
}

// An empty optional means that the licence is not on the roster; a Failure means that the database
// could not be read.
Result<std::optional<RosterPharmacy>> rosterPharmacy(PgConnection &db, const QString &license)
{
    auto r = db.query("SELECT license, name, chapter, sub_chapter FROM office_pharmacy WHERE license = $1",
                      {license.toUtf8()}, readFailed());
    if (!r)
        return r.failure();
    if (r->rows() == 0)
        return std::optional<RosterPharmacy>();
    return std::optional<RosterPharmacy>(RosterPharmacy {r->text(0, 0), r->text(0, 1), r->text(0, 2), r->text(0, 3)});
}

// The code exists in clear only in the return value, as the table keeps just its hash. It has to
// be handed over from there; a lost code can only be replaced by a new one.
Result<QString> newEnrolmentCode(PgConnection &db, const QString &license, int days)
{
    const QString code = randomEnrolmentCode();
    return inTransaction<QString>(db, writeFailed(), [&]() -> Result<QString> {
        // Selecting from office_pharmacy makes an unknown licence insert nothing, which shows as
        // zero returned rows instead of a foreign key error. For a known one the row is replaced:
        // the earlier code stops working, and the tries and the used mark start afresh.
        auto r = db.query("INSERT INTO office_enrolment (license, code_hash, expires_at) SELECT license, $2::bytea, "
                          "now() + make_interval(days => $3::integer) FROM office_pharmacy WHERE license = $1 ON "
                          "CONFLICT (license) DO UPDATE SET code_hash = excluded.code_hash, expires_at = "
                          "excluded.expires_at, tries = 0, used_at = NULL RETURNING license",
                          {license.toUtf8(), secretHash(canonicalCode(code).toUtf8()), number(days)}, writeFailed());
        if (!r)
            return r.failure();
        if (r->rows() == 0)
            return Failure {QStringLiteral("면허번호 %1인 약국이 명단에 없습니다. 먼저 'roster import'로 명단을 "
                                           "넣으십시오.")
                                .arg(license),
                            QString()};
        if (Status s = audit(db, QStringLiteral("office"), QStringLiteral("enrol code"), license); !s)
            return s.failure();
        return code;
    });
}

// Returns true once for a code that matches, is unused, has not expired and has tries left. A
// refused code is an ordinary false; a Failure is kept for database trouble.
Result<bool> redeemEnrolmentCode(PgConnection &db, const QString &license, const QString &code, const QString &address)
{
    return inTransaction<bool>(db, writeFailed(), [&]() -> Result<bool> {
        // The code passes through canonicalCode and secretHash exactly as in newEnrolmentCode, or
        // the hashes could not match. FOR UPDATE makes parallel attempts for one pharmacy wait for
        // each other, so a code cannot be redeemed twice and no try goes uncounted.
        auto r
            = db.query("SELECT code_hash = $2::bytea, used_at IS NULL AND expires_at > now() AND tries < $3 FROM "
                       "office_enrolment WHERE license = $1 FOR UPDATE",
                       {license.toUtf8(), secretHash(canonicalCode(code).toUtf8()), number(kCodeTries)}, readFailed());
        if (!r)
            return r.failure();
        // No code was ever made for this licence, so there is no counter to raise; the attempt is
        // still logged.
        if (r->rows() == 0) {
            if (Status s = audit(db, license, QStringLiteral("enrol failed"), QStringLiteral("코드 없음"), address); !s)
                return s.failure();
            return false;
        }
        const bool matches = r->text(0, 0) == QStringLiteral("t");
        const bool usable = r->text(0, 1) == QStringLiteral("t");
        // Both must hold: once the tries have reached kCodeTries, even the right code is refused
        // until a new one is made.
        if (matches && usable) {
            if (Status s = db.execute("UPDATE office_enrolment SET used_at = now() WHERE license = $1",
                                      {license.toUtf8()}, writeFailed());
                !s)
                return s.failure();
            if (Status s = audit(db, license, QStringLiteral("enrolled"), QString(), address); !s)
                return s.failure();
            return true;
        }
        // Also counts the right code when it is spent or expired, not just a wrong one.
        if (Status s = db.execute("UPDATE office_enrolment SET tries = tries + 1 WHERE license = $1",
                                  {license.toUtf8()}, writeFailed());
            !s)
            return s.failure();
        if (Status s
            = audit(db, license, QStringLiteral("enrol failed"),
                    matches ? QStringLiteral("쓴 코드 또는 만료된 코드") : QStringLiteral("틀린 코드"), address);
            !s)
            return s.failure();
        // False is returned as a success so that inTransaction commits the raised counter and the
        // audit line. A Failure here would roll both back and leave the tries unlimited.
        return false;
    });
}

// The table gets only the hash, so the token can be read from the return value and nowhere later.
// Earlier tokens of the pharmacy stay valid, and a licence that is not on the roster fails on the
// foreign key.
Result<QByteArray> issueToken(PgConnection &db, const QString &license)
{
    const QByteArray token = randomToken();
    if (Status s = db.execute("INSERT INTO office_token (token_hash, license) VALUES ($1::bytea, $2)",
                              {secretHash(token), license.toUtf8()}, writeFailed());
        !s)
        return s.failure();
    return token;
}

// An unknown or revoked token gives an empty string inside a successful result, so callers must
// test the licence for emptiness as well as the result for failure.
Result<QString> tokenLicense(PgConnection &db, const QByteArray &token)
{
    auto r = db.queryPrepared("SELECT license FROM office_token WHERE token_hash = $1::bytea AND revoked_at IS NULL",
                              {secretHash(token)}, {}, false, readFailed());
    if (!r)
        return r.failure();
    return r->rows() > 0 ? r->text(0, 0) : QString();
}

// Also clears the failed logins and lifts a lock, so a new password works at once.
Status setPassword(PgConnection &db, const QString &license, const QString &password)
{
    if (password.size() < 10)
        return Failure {QStringLiteral("비밀번호는 10자 이상이어야 합니다."), QString()};
    const QByteArray hash = hashPassword(password);
    // An empty hash means that hashing failed. It must not be stored, since it would overwrite the
    // password in use.
    if (hash.isEmpty())
        return Failure {QStringLiteral("비밀번호를 저장할 메모리가 모자랍니다."), QString()};
    return db.execute("UPDATE office_pharmacy SET password_hash = $2, failed_logins = 0, locked_until = NULL WHERE "
                      "license = $1",
                      {license.toUtf8(), hash}, writeFailed());
}

// Wrong and Locked are successful results, so the failure counter, the lock and the audit lines
// are committed along with them.
Result<LoginOutcome> checkLogin(PgConnection &db, const QString &license, const QString &password,
                                const QString &address)
{
    return inTransaction<LoginOutcome>(db, writeFailed(), [&]() -> Result<LoginOutcome> {
        // The lock is judged by the database's clock, which is common to all servers using it. FOR
        // UPDATE holds the row until the transaction ends, so parallel guesses are counted one
        // after another.
        auto r = db.query("SELECT password_hash, locked_until IS NOT NULL AND locked_until > now() FROM "
                          "office_pharmacy WHERE license = $1 FOR UPDATE",
                          {license.toUtf8()}, readFailed());
        if (!r)
            return r.failure();
        // password_hash is NULL until a password is set. Such a pharmacy is answered like an
        // unknown one, so the outcome does not tell which licences are on the roster.
        if (r->rows() == 0 || r->isNull(0, 0)) {
            // The same work as a real check, so that a missing account does not answer sooner.
            passwordMatches(hashPassword(QStringLiteral("-")), password);
            // The licence may be any text typed at the login here, so only its first 20 characters
            // go into the log.
            if (Status s
                = audit(db, license.left(20), QStringLiteral("login failed"), QStringLiteral("계정 없음"), address);
                !s)
                return s.failure();
            return LoginOutcome::Wrong;
        }
        // Comes before the password test: during a lock even the right password is refused.
        // Attempts made meanwhile are neither counted nor do they lengthen the lock.
        if (r->text(0, 1) == QStringLiteral("t")) {
            if (Status s = audit(db, license, QStringLiteral("login refused"), QStringLiteral("잠김"), address); !s)
                return s.failure();
            return LoginOutcome::Locked;
        }
        if (passwordMatches(r->bytes(0, 0), password)) {
            if (Status s = db.execute("UPDATE office_pharmacy SET failed_logins = 0, locked_until = NULL WHERE "
                                      "license = $1",
                                      {license.toUtf8()}, writeFailed());
                !s)
                return s.failure();
            if (Status s = audit(db, license, QStringLiteral("login"), QString(), address); !s)
                return s.failure();
            return LoginOutcome::Ok;
        }
        // Both CASE expressions see the row as it was before the update. With failed_logins at
        // kLoginTries - 1, this failure sets the lock and puts the counter back to 0, so a full
        // set of tries is available after the lock ends. Below that the counter rises by one, and
        // the first CASE, having no ELSE, sets locked_until to NULL, which clears a lock that has
        // run out.
        auto failed = db.query("UPDATE office_pharmacy SET locked_until = CASE "
                               "WHEN failed_logins + 1 >= $2 THEN now() + make_interval(mins => $3::integer) END, "
                               "failed_logins = CASE WHEN failed_logins + 1 >= $2 THEN 0 ELSE failed_logins + 1 END "
                               "WHERE license = $1 RETURNING locked_until IS NOT NULL",
                               {license.toUtf8(), number(kLoginTries), number(kLockMinutes)}, writeFailed());
        if (!failed)
            return failed.failure();
        const bool locked = failed->rows() > 0 && failed->text(0, 0) == QStringLiteral("t");
        if (Status s = audit(db, license, QStringLiteral("login failed"), QStringLiteral("틀린 비밀번호"), address); !s)
            return s.failure();
        // The failure that reaches the limit leaves two audit lines, the failed login and the
        // lockout, and already answers Locked.
        if (locked) {
            if (Status s
                = audit(db, license, QStringLiteral("lockout"), QStringLiteral("%1분").arg(kLockMinutes), address);
                !s)
                return s.failure();
            return LoginOutcome::Locked;
        }
        return LoginOutcome::Wrong;
    });
}

Result<Session> newSession(PgConnection &db, const QString &license, int hours)
{
    // Two separate random values: the id identifies the session, the csrf token belongs to the
    // pages. The id is stored only as a hash, while csrf is stored as it is because findSession
    // has to give it back.
    Session s {randomToken(), randomToken(), license};
    // An empty licence, a session without a login, is stored as NULL, because an empty string
    // would break the foreign key to office_pharmacy.
    if (Status made = db.execute("INSERT INTO office_session (session_hash, csrf, license, expires_at) VALUES "
                                 "($1::bytea, $2, $3, now() + make_interval(hours => $4::integer))",
                                 {secretHash(s.id), s.csrf,
                                  license.isEmpty() ? std::optional<QByteArray>() : license.toUtf8(), number(hours)},
                                 writeFailed());
        !made)
        return made.failure();
    return s;
}

Result<std::optional<Session>> findSession(PgConnection &db, const QByteArray &id)
{
    // An id of any other length is treated as no session, without asking the database.
    if (id.size() != 64)
        return std::optional<Session>();
    // An expired session is treated as absent; its row is not removed here.
    auto r = db.query("SELECT csrf, license FROM office_session WHERE session_hash = $1::bytea AND expires_at > now()",
                      {secretHash(id)}, readFailed());
    if (!r)
        return r.failure();
    if (r->rows() == 0)
        return std::optional<Session>();
    // The id comes from the caller because the table holds only its hash. A NULL licence becomes
    // an empty string again, the reverse of newSession.
    return std::optional<Session>(Session {id, r->bytes(0, 0), r->isNull(0, 1) ? QString() : r->text(0, 1)});
}

// Ending a session that is already gone deletes no row, so it can be repeated without harm.
Status endSession(PgConnection &db, const QByteArray &id)
{
    return db.execute("DELETE FROM office_session WHERE session_hash = $1::bytea", {secretHash(id)}, writeFailed());
}

// These words are the stored form and must match the CHECK on office_submission.status. A new
// status needs its word here and in that CHECK, its text in statusText and a place in the list of
// statusOf.
QString statusName(SubmissionStatus s)
{
    switch (s) {
    case SubmissionStatus::Received:
        return QStringLiteral("received");
    case SubmissionStatus::Checking:
        return QStringLiteral("checking");
    case SubmissionStatus::Stored:
        return QStringLiteral("stored");
    case SubmissionStatus::Unchanged:
        return QStringLiteral("unchanged");
    case SubmissionStatus::Refused:
        return QStringLiteral("refused");
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new enumerator is left out of the switch.
    return QString();
}

// The wording shown to people. It can change freely, unlike statusName, since statusOf does not
// read it back.
QString statusText(SubmissionStatus s)
{
    switch (s) {
    case SubmissionStatus::Received:
        return QStringLiteral("접수됨");
    case SubmissionStatus::Checking:
        return QStringLiteral("검사 중");
    case SubmissionStatus::Stored:
        return QStringLiteral("저장됨");
    case SubmissionStatus::Unchanged:
        return QStringLiteral("변경 없음");
    case SubmissionStatus::Refused:
        return QStringLiteral("거부됨");
    }
    return QString();
}

// The reverse of statusName, found by trying each status, so the words are written in one place.
// An unknown word gives nullopt.
std::optional<SubmissionStatus> statusOf(const QString &name)
{
    for (SubmissionStatus s : {SubmissionStatus::Received, SubmissionStatus::Checking, SubmissionStatus::Stored,
                               SubmissionStatus::Unchanged, SubmissionStatus::Refused}) {
        if (statusName(s) == name)
            return s;
    }
    return std::nullopt;
}

// Stores the upload as 'received', the column's default, which puts it in the queue. PostgreSQL
// itself computes the SHA-256 from the bytes it stores, so digest and body agree. The audit insert
// runs although the final SELECT does not read from it, as PostgreSQL completes every
// data-modifying WITH part. In 2025, sequence number 42 and random number 317 give the receipt
// 2025-0000042-0317.
Result<Receipt> enqueueUpload(PgConnection &db, const Upload &u)
{
    // One statement, so one transaction: the submission and its audit line. The receipt: the
    // year, the row's number and four random digits, so that one receipt does not tell the next.
    // The archive goes as raw bytes (a binary parameter), not as text twice its size.
    auto r = db.queryPrepared(
        "WITH s AS (INSERT INTO office_submission (receipt, license, campaign_id, via, address, size, sha256, body) "
        "SELECT to_char(now(), 'YYYY') || '-' || lpad(nextval('office_submission_id_seq')::text, 7, '0') || '-' || "
        "lpad((floor(random() * 10000))::integer::text, 4, '0'), $1, $2, $3, $4, $5, sha256($6::bytea), $6::bytea "
        "RETURNING id, receipt), "
        "a AS (INSERT INTO office_audit (who, action, detail, address) SELECT $1, 'upload', s.receipt || ' (' || $5 "
        "|| '바이트, ' || $3 || ')', $4 FROM s) "
        "SELECT id, receipt FROM s",
        {u.license.toUtf8(), number(u.campaignId), u.via.toUtf8(), u.address.toUtf8(), number(u.body.size()), u.body},
        {false, false, false, false, false, true}, false, QStringLiteral("받은 패키지를 접수하지 못했습니다."));
    if (!r)
        return r.failure();
    // The inserting SELECT has no FROM and so yields exactly one row; any other count means that
    // there is no receipt to give out.
    if (r->rows() != 1)
        return Failure {QStringLiteral("받은 패키지를 접수하지 못했습니다."), QStringLiteral("no row inserted")};
    // The fields stand in the opposite order to the columns: the receipt text is column 1, the id
    // column 0.
    return Receipt {r->text(0, 1), r->number(0, 0)};
}

namespace {

// Shared by listSubmissions and findSubmission, which must use the aliases s, c and v.
// submissionRow reads the columns by position, so both have to change together. Times are turned
// to UTC before formatting, whatever the connection's time zone: 09:30 on 1 March in Seoul becomes
// 00:30:00Z on that day.
constexpr const char *kSubmissionColumns
    = "s.receipt, c.name, s.status, s.reason, to_char(s.received_at AT TIME ZONE 'UTC', "
      "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), s.size, encode(s.sha256, 'hex'), s.entries, s.total, v.number, "
      "v.replaced, s.via";

SubmissionView submissionRow(const PgResult &r, int i)
{
    SubmissionView v;
    v.receipt = r.text(i, 0);
    v.campaign = r.text(i, 1);
    v.status = r.text(i, 2);
    v.reason = r.text(i, 3);
    v.receivedAt = r.text(i, 4);
    v.size = r.number(i, 5);
    v.sha256 = r.text(i, 6);
    // The optional fields stay unset when the column is NULL, so "not known" differs from 0.
    // Entries and total are NULL in a new submission, and the two version columns are NULL when no
    // office_version row belongs to it.
    if (!r.isNull(i, 7))
        v.entries = static_cast<int>(r.number(i, 7));
    if (!r.isNull(i, 8))
        v.total = r.number(i, 8);
    if (!r.isNull(i, 9))
        v.version = static_cast<int>(r.number(i, 9));
    if (!r.isNull(i, 10))
        v.replacedVersion = static_cast<int>(r.number(i, 10));
    v.via = r.text(i, 11);
    return v;
}

} // namespace

// Newest first, and at most 500. The LEFT JOIN keeps submissions without a version, and as
// submission_id is unique in office_version, it cannot list one twice.
Result<QList<SubmissionView>> listSubmissions(PgConnection &db, const QString &license)
{
    const QByteArray sql = QByteArray("SELECT ") + kSubmissionColumns
        + " FROM office_submission s JOIN campaign c ON c.id = s.campaign_id LEFT JOIN office_version v ON "
          "v.submission_id = s.id WHERE s.license = $1 ORDER BY s.id DESC LIMIT 500";
    auto r = db.query(sql.constData(), {license.toUtf8()}, readFailed());
    if (!r)
        return r.failure();
    QList<SubmissionView> out;
    for (int i = 0; i < r->rows(); ++i)
        out.append(submissionRow(r.value(), i));
    return out;
}

// The licence is part of the condition, so another pharmacy's receipt looks the same as one that
// does not exist.
Result<std::optional<SubmissionView>> findSubmission(PgConnection &db, const QString &license, const QString &receipt)
{
    const QByteArray sql = QByteArray("SELECT ") + kSubmissionColumns
        + " FROM office_submission s JOIN campaign c ON c.id = s.campaign_id LEFT JOIN office_version v ON "
          "v.submission_id = s.id WHERE s.license = $1 AND s.receipt = $2";
    // A receipt made by enqueueUpload has 17 characters, so cutting to 40 loses nothing real and
    // keeps overlong input out of the query.
    auto r = db.query(sql.constData(), {license.toUtf8(), receipt.left(40).toUtf8()}, readFailed());
    if (!r)
        return r.failure();
    if (r->rows() == 0)
        return std::optional<SubmissionView>();
    return std::optional<SubmissionView>(submissionRow(r.value(), 0));
}

// Gives back the bytes as they were received, whatever the status: a refused package can be
// fetched too. As in findSubmission, only the pharmacy's own receipts are found.
Result<std::optional<QByteArray>> submissionArchive(PgConnection &db, const QString &license, const QString &receipt)
{
    auto r = db.queryBinary("SELECT body FROM office_submission WHERE license = $1 AND receipt = $2",
                            {license.toUtf8(), receipt.left(40).toUtf8()}, {}, true, readFailed());
    if (!r)
        return r.failure();
    if (r->rows() == 0)
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(r->bytes(0, 0));
}

// Finds the stored package by campaign, licence and digest, as a submission has no direct link to
// it. An 'unchanged' submission can therefore show the lines of the equal package already stored.
// An empty optional means no such package, or a submission still waiting or refused; an empty list
// means a package without lines.
Result<std::optional<QList<ReceiptLine>>> receiptLines(PgConnection &db, const QString &license, const QString &receipt)
{
    auto r = db.query("SELECT p.id FROM office_submission s JOIN package p ON p.campaign_id = s.campaign_id AND "
                      "p.license = s.license AND p.sha256 = s.sha256 WHERE s.license = $1 AND s.receipt = $2 AND "
                      "s.status IN ('stored', 'unchanged')",
                      {license.toUtf8(), receipt.left(40).toUtf8()}, readFailed());
    if (!r)
        return r.failure();
    if (r->rows() == 0)
        return std::optional<QList<ReceiptLine>>();
    // The package id goes back as the bytes it was read as. The columns are read by position
    // below, in the order of ReceiptLine's fields.
    auto lines = db.query("SELECT drug_name, drug_code, company, unit, cost, full_qty, opened_qty, total_qty, amount, "
                          "expiry FROM entry WHERE package_id = $1 ORDER BY line",
                          {r->bytes(0, 0)}, readFailed());
    if (!lines)
        return lines.failure();
    QList<ReceiptLine> out;
    out.reserve(lines->rows());
    for (int i = 0; i < lines->rows(); ++i) {
        out.append(ReceiptLine {lines->text(i, 0), lines->text(i, 1), lines->text(i, 2), lines->text(i, 3),
                                lines->number(i, 4), lines->number(i, 5), lines->number(i, 6), lines->number(i, 7),
                                lines->number(i, 8), lines->text(i, 9)});
    }
    return std::optional<QList<ReceiptLine>>(out);
}

// Finds a package by its receipt alone, which is unique over all pharmacies. Requests made for a
// pharmacy need submissionArchive, which also tests the licence.
Result<std::optional<QByteArray>> officeArchive(PgConnection &db, const QString &receipt)
{
    auto r = db.queryBinary("SELECT body FROM office_submission WHERE receipt = $1", {receipt.left(40).toUtf8()}, {},
                            true, readFailed());
    if (!r)
        return r.failure();
    if (r->rows() == 0)
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(r->bytes(0, 0));
}

// Newest campaign first, and within it the highest version first. The window function marks the
// current version: of versions 1, 2 and 3 in one campaign only 3 gets true. WHERE is applied
// before the window, so other pharmacies' numbers do not count. The LEFT JOIN keeps versions whose
// submission_id is NULL, which have no receipt.
Result<QList<VersionView>> listVersions(PgConnection &db, const QString &license)
{
    auto r = db.query("SELECT v.number, c.name, s.receipt, v.sent_by, to_char(v.sent_at AT TIME ZONE 'UTC', "
                      "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), v.size, encode(v.sha256, 'hex'), v.entries, v.total, "
                      "v.number = max(v.number) OVER (PARTITION BY v.campaign_id) FROM office_version v JOIN campaign "
                      "c ON c.id = v.campaign_id LEFT JOIN office_submission s ON s.id = v.submission_id WHERE "
                      "v.license = $1 ORDER BY v.campaign_id DESC, v.number DESC",
                      {license.toUtf8()}, readFailed());
    if (!r)
        return r.failure();
    QList<VersionView> out;
    for (int i = 0; i < r->rows(); ++i) {
        out.append(VersionView {static_cast<int>(r->number(i, 0)), r->text(i, 1), r->text(i, 2), r->text(i, 3),
                                r->text(i, 4), r->number(i, 5), r->text(i, 6), static_cast<int>(r->number(i, 7)),
                                r->number(i, 8), r->text(i, 9) == QStringLiteral("t")});
    }
    return out;
}
