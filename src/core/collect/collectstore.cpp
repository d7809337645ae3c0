/*
 * Keeps pharmacies' submissions in PostgreSQL: one package row for a campaign and license, with
 * its entry rows under it. upgradeSchema brings the tables to the current version one transaction
 * at a time, and campaignId turns a campaign's name into the key that the store functions take.
 * Submissions then go in singly or as a group: insert the package rows, compare the SHA-256 of
 * those already there, replace what differs, and stream the entries through COPY before the
 * commit. Column lists, parameter numbers and packageValues are tied together by position, so a
 * new column has to be added to all of them alike.
 */
#include "core/collect/collectstore.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <utility>

#include <vector>

namespace {

// The lock that keeps two set-ups of the same database apart.
constexpr const char *kSchemaLock = "SELECT pg_advisory_xact_lock(7290001)";

QString schemaFailed()
{
    return QStringLiteral("수집 데이터베이스를 준비하지 못했습니다.");
}

QString storeFailed()
{
    return QStringLiteral("패키지를 저장하지 못했습니다.");
}

// The statements of each schema version, applied in order from the database's version.
const std::vector<std::vector<const char *>> &schemaSteps()
{
    // The index is the version a step starts from: steps[0] takes an empty database to version 1.
    // A later version is a further list at the end, together with a higher kCollectSchemaVersion;
    // a step that databases have already passed is not run on them again.
    static const std::vector<std::vector<const char *>> steps = {
        {
            // version 1
            "CREATE TABLE campaign (id bigserial PRIMARY KEY, name text NOT NULL UNIQUE, "
            "created_at timestamptz NOT NULL DEFAULT now())",
            "CREATE TABLE package (id bigserial PRIMARY KEY, "
            "campaign_id bigint NOT NULL REFERENCES campaign (id), "
            "license text NOT NULL CHECK (license ~ '^[0-9]{5}$'), "
            "pharmacy_name text NOT NULL, pharmacist text NOT NULL, tel text NOT NULL, address text NOT NULL, "
            "bank_name text NOT NULL, bank_holder text NOT NULL, bank_account text NOT NULL, "
            "chapter text NOT NULL, sub_chapter text NOT NULL, region_code text NOT NULL, "
            "file_name text NOT NULL, sha256 bytea NOT NULL, received_at timestamptz NOT NULL, "
            "entry_count integer NOT NULL, amount_total bigint NOT NULL, "
            "UNIQUE (campaign_id, license))",
            "CREATE TABLE entry (package_id bigint NOT NULL REFERENCES package (id) ON DELETE CASCADE, "
            "line integer NOT NULL, drug_name text NOT NULL, drug_code text NOT NULL, company text NOT NULL, "
            "company_code text NOT NULL, unit text NOT NULL, cost integer NOT NULL, full_qty integer NOT NULL, "
            "opened_qty integer NOT NULL, total_qty integer NOT NULL, expiry text NOT NULL, "
            "return_group text NOT NULL, destination text NOT NULL, amount integer NOT NULL, "
            "amount_full integer NOT NULL, amount_opened integer NOT NULL, purchased text NOT NULL, "
            "PRIMARY KEY (package_id, line))",
            "CREATE INDEX package_chapter ON package (campaign_id, chapter, sub_chapter)",
            "CREATE TABLE ingest_run (id bigserial PRIMARY KEY, campaign_id bigint NOT NULL REFERENCES campaign (id), "
            "finished_at timestamptz NOT NULL DEFAULT now(), received integer NOT NULL, stored integer NOT NULL, "
            "replaced integer NOT NULL, unchanged integer NOT NULL, refused integer NOT NULL, "
            "not_stored integer NOT NULL)",
        },
    };
    return steps;
}

// Gives the user a message with both version numbers, and a short technical detail beside it. Both
// upgradeSchema and checkCollectSchema answer with it, so a newer database is refused in the same
// words on either path.
Failure newerSchema(int version)
{
    return Failure {QStringLiteral("이 데이터베이스는 더 새로운 수집 프로그램이 만든 것(구조 버전 %1)이어서 이 "
                                   "프로그램(구조 버전 %2)으로는 쓸 수 없습니다. 수집 프로그램을 새 판으로 바꾸십시오.")
                        .arg(version)
                        .arg(kCollectSchemaVersion),
                    QStringLiteral("schema version %1 > %2").arg(version).arg(kCollectSchemaVersion)};
}

void rollback(PgConnection &db)
{
    // The outcome of ROLLBACK is dropped on purpose: callers are already returning the failure
    // that led here, or have nothing to undo, and a second error would hide the first.
    if (!db.broken()) {
        [[maybe_unused]] const Status s = db.execute("ROLLBACK");
    }
}

QByteArray number(qint64 v)
{
    return QByteArray::number(v);
}

// A text in COPY's text form: backslash, tab, line feed and carriage return escaped.
void appendCopyText(QByteArray &out, const QString &text)
{
    // Working byte by byte is right for UTF-8, since the bytes of a multi-byte character are all
    // 0x80 or above and cannot be mistaken for a tab or a backslash. An unescaped tab would start
    // a new column and a line feed a new row; a text of backslash and N, left as it is, would be
    // read as NULL.
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// The column order here is the order in which appendEntryRow writes its fields. COPY matches them
// by position alone, so a swap of two text columns would be stored without an error.
constexpr const char *kCopyEntries
    = "COPY entry (package_id, line, drug_name, drug_code, company, company_code, unit, cost, full_qty, "
      "opened_qty, total_qty, expiry, return_group, destination, amount, amount_full, amount_opened, purchased) "
      "FROM STDIN";

// Writes one row of 18 fields: the two keys, five texts, four numbers, three texts, three numbers
// and the purchase text. Texts go through appendCopyText; the numbers are plain digits and perhaps
// a minus sign, which need no escaping.
void appendEntryRow(QByteArray &out, const QByteArray &packageId, int line, const SubmittedEntry &e)
{
    out += packageId;
    out += '\t';
    out += QByteArray::number(line);
    for (const QString *t : {&e.drugName, &e.drugCode, &e.company, &e.companyCode, &e.unit}) {
        out += '\t';
        appendCopyText(out, *t);
    }
    for (const std::int32_t n : {e.cost, e.fullQuantity, e.openedQuantity, e.totalQuantity}) {
        out += '\t';
        out += QByteArray::number(n);
    }
    for (const QString *t : {&e.expiry, &e.returnGroup, &e.destination}) {
        out += '\t';
        appendCopyText(out, *t);
    }
    for (const std::int32_t n : {e.amount, e.amountFull, e.amountOpened}) {
        out += '\t';
        out += QByteArray::number(n);
    }
    out += '\t';
    appendCopyText(out, e.purchased);
    out += '\n';
}

// The entry rows of some packages in COPY's text form, handed out about a mebibyte at a time so
// that a large group or package is never whole in memory a second time.
class EntryRows
{
public:
    // Keeps the pointer, not a copy, so the submission must outlive the COPY. The id is turned
    // into text once here because it is repeated on each of the package's rows.
    void add(qint64 packageId, const Submission *s)
    {
        m_packages.push_back({number(packageId), s});
        m_entries += s->entries.size();
    }
    bool empty() const { return m_entries == 0; }
    // For PgConnection::copyIn.
    bool next(QByteArray &piece)
    {
        // Appends whole rows to `piece` and returns true once it holds a mebibyte or more. The
        // final call returns false and may still have put rows into `piece`, so false means
        // "nothing after this", not "nothing here". The 4096 spare bytes leave room for the row
        // that crosses the limit; a longer row merely makes the buffer grow.
        constexpr qsizetype kPiece = qsizetype {1} << 20;
        piece.reserve(kPiece + 4096);
        while (m_package < m_packages.size()) {
            const auto &[id, s] = m_packages[m_package];
            while (m_entry < s->entries.size()) {
                // Lines are numbered from 1 by position in the submission, which keeps the primary
                // key (package_id, line) unique within a package whatever the entries contain.
                appendEntryRow(piece, id, static_cast<int>(m_entry) + 1, s->entries[m_entry]);
                ++m_entry;
                if (piece.size() >= kPiece)
                    return true;
            }
            ++m_package;
            m_entry = 0;
        }
        return false;
    }

private:
    std::vector<std::pair<QByteArray, const Submission *>> m_packages;
    size_t m_entries = 0;
    // The place where the next piece resumes: a package and an entry within it. Nothing sets them
    // back to the start, so an EntryRows serves for one COPY.
    size_t m_package = 0;
    size_t m_entry = 0;
};

Status copyEntries(PgConnection &db, EntryRows &rows, const QString &failed)
{
    // A submission without entries is valid: its package row is stored with entry_count 0 and no
    // COPY is started.
    if (rows.empty())
        return {};
    return db.copyIn(
        kCopyEntries, [&rows](QByteArray &piece) { return rows.next(piece); }, failed);
}

// The 17 values of a package row, in the column order of the INSERT statements. Callers rely on
// the positions: 0 is the campaign, 1 the license, 2 to 12 the other texts, 13 the digest, 14 the
// time received, 15 the entry count and 16 the amount.
QList<std::optional<QByteArray>> packageValues(qint64 campaignId, const Submission &s)
{
    const SubmittedPharmacy &p = s.pharmacy;
    // The digest is sent in bytea's hex form, a backslash and x before the digits. The time is
    // converted to UTC and so written with a trailing Z, which keeps the session's time zone from
    // shifting it.
    return {
        number(campaignId),
        p.license.toUtf8(),
        p.name.toUtf8(),
        p.pharmacist.toUtf8(),
        p.tel.toUtf8(),
        p.address.toUtf8(),
        p.bankName.toUtf8(),
        p.bankHolder.toUtf8(),
        p.bankAccount.toUtf8(),
        p.chapter.toUtf8(),
        p.subChapter.toUtf8(),
        p.regionCode.toUtf8(),
        s.fileName.toUtf8(),
        QByteArray("\\x") + s.sha256.toHex(),
        s.received.toUTC().toString(Qt::ISODateWithMs).toUtf8(),
        number(static_cast<qint64>(s.entries.size())),
        number(s.amountTotal),
    };
}

} // namespace

Result<int> schemaVersionOf(PgConnection &db, const VersionedSchema &schema)
{
    // The table's name becomes part of the SQL text, as an identifier cannot be a bound parameter;
    // it has to be a plain name given by the program.
    const QByteArray table(schema.versionTable);
    // to_regclass yields NULL for a table that does not exist, where selecting from it would raise
    // an error and abort the transaction that upgradeSchema has open.
    auto exists = db.query(("SELECT to_regclass('" + table + "') IS NOT NULL").constData(), {}, schema.failed);
    if (!exists)
        return exists.failure();
    if (exists->text(0, 0) != QStringLiteral("t"))
        return 0;
    auto version = db.query(("SELECT max(version) FROM " + table).constData(), {}, schema.failed);
    if (!version)
        return version.failure();
    // max() over an empty table is NULL, so a version table without a row counts as version 0,
    // just like a missing one.
    return version->isNull(0, 0) ? 0 : static_cast<int>(version->number(0, 0));
}

Status upgradeSchema(PgConnection &db, const VersionedSchema &schema)
{
    const QByteArray table(schema.versionTable);
    const QString &failed = schema.failed;
    // Each pass is one transaction that applies at most one step. The version is read again under
    // the lock every time, so a step made meanwhile by another process is seen and not repeated.
    // From version 0 to a current version of 1 there are two passes: the first creates the tables
    // and marks 1, the second finds 1 and ends. If a later step fails, the earlier ones stay
    // committed and the next call goes on from there.
    for (;;) {
        if (Status begun = db.execute("BEGIN", {}, failed); !begun)
            return begun;
        // The lock must be taken before the version is read; otherwise two set-ups could both read
        // 0 and both try to create the tables. For the collect schema it is a transaction-level
        // lock, which COMMIT or ROLLBACK releases without a further statement.
        if (Status locked = db.execute(schema.lock, {}, failed); !locked) {
            rollback(db);
            return locked;
        }
        auto version = schemaVersionOf(db, schema);
        if (!version) {
            rollback(db);
            return version.failure();
        }
        if (version.value() > schema.current) {
            rollback(db);
            return schema.newer(version.value());
        }
        if (version.value() == schema.current)
            return db.execute("COMMIT", {}, failed);
        // One step, with its version mark, in this transaction.
        QList<QByteArray> statements;
        // IF NOT EXISTS is needed because version 0 can also mean that the table is there but
        // empty.
        if (version.value() == 0)
            statements << "CREATE TABLE IF NOT EXISTS " + table + " (version integer NOT NULL)";
        // at() throws when the list has no step for this version, so `steps` must hold at least
        // `current` lists.
        for (const char *sql : schema.steps.at(static_cast<size_t>(version.value())))
            statements << QByteArray(sql);
        // The old mark is removed before the new one is inserted, which leaves a single row in the
        // table. PostgreSQL rolls back CREATE TABLE like any other statement, so the mark and the
        // step's tables appear together or not at all.
        statements << "DELETE FROM " + table;
        for (const QByteArray &sql : statements) {
            if (Status done = db.execute(sql.constData(), {}, failed); !done) {
                rollback(db);
                return done;
            }
        }
        if (Status marked = db.execute(("INSERT INTO " + table + " (version) VALUES ($1)").constData(),
                                       {number(version.value() + 1)}, failed);
            !marked) {
            rollback(db);
            return marked;
        }
        if (Status committed = db.execute("COMMIT", {}, failed); !committed)
            return committed;
    }
}

namespace {

const VersionedSchema &collectSchema()
{
    // Built at the first call and shared by initCollectSchema and checkCollectSchema, so both
    // judge by the same table and the same current version. The values are matched to the members
    // of VersionedSchema by position.
    static const VersionedSchema schema {"schema_version",      kSchemaLock, schemaSteps(),
                                         kCollectSchemaVersion, newerSchema, schemaFailed()};
    return schema;
}

} // namespace

Status initCollectSchema(PgConnection &db)
{
    return upgradeSchema(db, collectSchema());
}

// Changes nothing and takes no lock: it succeeds only when the version is exactly
// kCollectSchemaVersion. A database that was never set up reads as version 0 and gets the message
// to run init first.
Status checkCollectSchema(PgConnection &db)
{
    auto version = schemaVersionOf(db, collectSchema());
    if (!version)
        return version.failure();
    if (version.value() > kCollectSchemaVersion)
        return newerSchema(version.value());
    if (version.value() < kCollectSchemaVersion)
        return Failure {QStringLiteral("수집 데이터베이스가 준비되어 있지 않습니다(구조 버전 %1). 먼저 "
                                       "'stockreturn-collect init --db ...'을 실행하십시오.")
                            .arg(version.value()),
                        QStringLiteral("schema version %1 < %2").arg(version.value()).arg(kCollectSchemaVersion)};
    return {};
}

// An id of 0 means that there is no such campaign, which is not a failure; ids drawn from the
// bigserial start at 1. previewSubmission accepts the 0, while a store needs a real id because
// package.campaign_id refers to campaign.
Result<qint64> campaignId(PgConnection &db, const QString &campaign, bool create)
{
    const QString failed = QStringLiteral("수거 행사 '%1'을(를) 찾지 못했습니다.").arg(campaign);
    if (create) {
        // DO NOTHING lets the call succeed when the campaign exists already or another run creates
        // it at the same moment. The id is then fetched by the SELECT below, since the INSERT
        // would return no row on a conflict.
        if (Status made = db.execute("INSERT INTO campaign (name) VALUES ($1) ON CONFLICT (name) DO NOTHING",
                                     {campaign.toUtf8()}, failed);
            !made)
            return made.failure();
    }
    auto r = db.query("SELECT id FROM campaign WHERE name = $1", {campaign.toUtf8()}, failed);
    if (!r)
        return r.failure();
    return r->rows() > 0 ? r->number(0, 0) : qint64 {0};
}

// Foretells what storeSubmission would answer, without writing or locking. Another run may store
// the same pharmacy afterwards, so the answer can be out of date by the time of the real store.
Result<StoreOutcome> previewSubmission(PgConnection &db, qint64 campaignId, const Submission &s)
{
    if (campaignId == 0)
        return StoreOutcome::Stored;
    auto r = db.query("SELECT sha256 = $3::bytea FROM package WHERE campaign_id = $1 AND license = $2",
                      {number(campaignId), s.pharmacy.license.toUtf8(), QByteArray("\\x") + s.sha256.toHex()},
                      QStringLiteral("저장된 패키지를 읽지 못했습니다."));
    if (!r)
        return r.failure();
    if (r->rows() == 0)
        return StoreOutcome::Stored;
    // The server sends a boolean as the text t or f.
    return r->text(0, 0) == QStringLiteral("t") ? StoreOutcome::Unchanged : StoreOutcome::Replaced;
}

Result<StoreOutcome> storeSubmission(PgConnection &db, qint64 campaignId, const Submission &s,
                                     const std::function<Status(StoreOutcome)> &beforeCommit)
{
    // Runs a transaction of its own, so the caller must not have one open on `db`: PostgreSQL
    // answers a nested BEGIN with just a warning, and the COMMIT below would then end the caller's
    // transaction too.
    const QString failed = storeFailed();
    if (Status begun = db.execute("BEGIN", {}, failed); !begun)
        return begun.failure();
    auto fail = [&db](const Failure &f) -> Result<StoreOutcome> {
        rollback(db);
        return f;
    };
    const auto values = packageValues(campaignId, s);
    // A package of this pharmacy being stored by another run at the same moment makes this
    // insert wait for it; then the row is there and is compared below.
    auto inserted
        = db.query("INSERT INTO package (campaign_id, license, pharmacy_name, pharmacist, tel, address, "
                   "bank_name, bank_holder, bank_account, chapter, sub_chapter, region_code, file_name, "
                   "sha256, received_at, entry_count, amount_total) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14::bytea, $15, $16, $17) "
                   "ON CONFLICT (campaign_id, license) DO NOTHING RETURNING id",
                   values, failed);
    if (!inserted)
        return fail(inserted.failure());
    StoreOutcome outcome = StoreOutcome::Stored;
    qint64 packageId = 0;
    // RETURNING gives a row only for a package really inserted; no row means that the campaign
    // already holds one for this license.
    if (inserted->rows() == 1) {
        packageId = inserted->number(0, 0);
    } else {
        // FOR UPDATE holds the row until the transaction ends, so no other run can replace the
        // package between this comparison and the update. values[13] is the digest.
        auto earlier = db.query("SELECT id, sha256 = $3::bytea FROM package WHERE campaign_id = $1 AND license = $2 "
                                "FOR UPDATE",
                                {values[0], values[1], values[13]}, failed);
        if (!earlier)
            return fail(earlier.failure());
        // The row that stopped the insert can have been deleted before this SELECT; then there is
        // neither a new nor an old id to attach entries to.
        if (earlier->rows() != 1)
            return fail(Failure {failed, QStringLiteral("package row vanished")});
        packageId = earlier->number(0, 0);
        if (earlier->text(0, 1) == QStringLiteral("t")) {
            // Nothing was written, so a rollback is enough to release the row lock. This return
            // comes before beforeCommit, which is therefore not called for an unchanged package.
            rollback(db);
            return StoreOutcome::Unchanged;
        }
        outcome = StoreOutcome::Replaced;
        if (Status cleared = db.execute("DELETE FROM entry WHERE package_id = $1", {number(packageId)}, failed);
            !cleared)
            return fail(cleared.failure());
        // Leaves out campaign and license, which identify the row and do not change. Of the 17
        // values 15 remain; with the id put in front as $1, the pharmacy's name is $2 and the
        // amount $16.
        QList<std::optional<QByteArray>> update = values.mid(2);
        update.prepend(number(packageId));
        if (Status updated = db.execute("UPDATE package SET pharmacy_name = $2, pharmacist = $3, tel = $4, "
                                        "address = $5, bank_name = $6, bank_holder = $7, bank_account = $8, "
                                        "chapter = $9, sub_chapter = $10, region_code = $11, file_name = $12, "
                                        "sha256 = $13::bytea, received_at = $14, entry_count = $15, "
                                        "amount_total = $16 WHERE id = $1",
                                        update, failed);
            !updated)
            return fail(updated.failure());
    }
    EntryRows rows;
    rows.add(packageId, &s);
    if (Status copied = copyEntries(db, rows, failed); !copied)
        return fail(copied.failure());
    // The caller's last chance to stop the store: the rows are written but not yet visible to
    // others, and a failure from the hook undoes them all.
    if (beforeCommit) {
        if (Status hooked = beforeCommit(outcome); !hooked)
            return fail(hooked.failure());
    }
    if (Status committed = db.execute("COMMIT", {}, failed); !committed)
        return fail(committed.failure());
    return outcome;
}

namespace {

// A column of values as a PostgreSQL array in text form, every element quoted.
class ArrayText
{
public:
    void add(const QByteArray &value)
    {
        // A size of 1 is the opening brace alone, so the first element gets no comma. Because
        // every element is quoted, commas, braces, an empty text and the word NULL are taken
        // literally, and just the quote and the backslash need escaping: a"b becomes {"a\"b"}.
        m_text += m_text.size() > 1 ? ",\"" : "\"";
        for (const char c : value) {
            if (c == '"' || c == '\\')
                m_text += '\\';
            m_text += c;
        }
        m_text += '"';
    }
    // Adds the closing brace to a copy, so the object can take further elements afterwards. With
    // no elements it gives {}, an empty array.
    QByteArray text() const { return m_text + '}'; }

private:
    QByteArray m_text = "{";
};

// The package columns from license on (the values of packageValues after the campaign), each as
// an array over `packages`, for unnest.
QList<std::optional<QByteArray>> packageColumns(const std::vector<std::pair<const Submission *, qint64>> &packages,
                                                qint64 campaignId, int from)
{
    // Turns rows into columns: element k of every array belongs to package k. `from` is a position
    // in packageValues, 1 to begin with the license and 2 with the name. Two packages from
    // position 1 give 16 arrays of two elements. An empty list would give no arrays at all and too
    // few parameters, so callers pass at least one package.
    std::vector<ArrayText> columns;
    for (const auto &[s, id] : packages) {
        const auto values = packageValues(campaignId, *s);
        columns.resize(static_cast<size_t>(values.size() - from));
        for (qsizetype i = from; i < values.size(); ++i)
            columns[static_cast<size_t>(i - from)].add(*values.at(i));
    }
    QList<std::optional<QByteArray>> out;
    for (const ArrayText &c : columns)
        out.append(c.text());
    return out;
}

// The columns after the campaign and the license, as unnest gives them.
constexpr const char *kPackageColumnTypes
    = "$T::text[], $T::text[], $T::text[], $T::text[], $T::text[], $T::text[], $T::text[], $T::text[], "
      "$T::text[], $T::text[], $T::text[], $T::bytea[], $T::timestamptz[], $T::integer[], $T::bigint[]";

// `sql` with each $T numbered on from `first`.
QByteArray numbered(const char *sql, int first)
{
    // With `first` 3, the 15 markers of kPackageColumnTypes become $3 to $17. The search goes on
    // from the place just replaced, where a digit now follows the dollar sign, so it does not
    // match again.
    QByteArray out(sql);
    for (qsizetype at = out.indexOf("$T"); at >= 0; at = out.indexOf("$T", at))
        out.replace(at, 2, QByteArray("$") + QByteArray::number(first++));
    return out;
}

} // namespace

Result<std::vector<StoreOutcome>>
storeSubmissions(PgConnection &db, qint64 campaignId, const std::vector<const Submission *> &group,
                 const std::function<Status(const std::vector<StoreOutcome> &)> &beforeCommit)
{
    const QString failed = storeFailed();
    // Outcomes stand in the order of `group`, not in the sorted order used for the statements;
    // that is why the code below carries indexes into `group`.
    std::vector<StoreOutcome> outcomes(group.size(), StoreOutcome::Stored);
    if (group.empty())
        return outcomes;
    // The packages in the order of their licenses: two runs at once take the rows' locks in the
    // same order and so never wait for each other in a circle.
    std::vector<size_t> order(group.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&group](size_t a, size_t b) { return group[a]->pharmacy.license < group[b]->pharmacy.license; });
    std::vector<std::pair<const Submission *, qint64>> all;
    QHash<QString, size_t> byLicense;
    for (size_t i : order) {
        // Refused before the transaction begins: the rows that the server returns are matched to
        // submissions by license, which works only if a license names one of them.
        if (byLicense.contains(group[i]->pharmacy.license))
            return Failure {failed, QStringLiteral("one license twice in a group")};
        byLicense.insert(group[i]->pharmacy.license, i);
        // The id is not known yet; the 0 holds its place, and packageColumns does not read it.
        all.emplace_back(group[i], 0);
    }

    if (Status begun = db.execute("BEGIN", {}, failed); !begun)
        return begun.failure();
    auto fail = [&db](const Failure &f) -> Result<std::vector<StoreOutcome>> {
        rollback(db);
        return f;
    };
    // Every package new to the campaign gets its row here. A pharmacy's package that another run
    // is storing at this moment makes the insert wait for that run; then its row is there.
    QList<std::optional<QByteArray>> params = packageColumns(all, campaignId, 1);
    params.prepend(number(campaignId));
    // $1 is the campaign, $2 the array of licenses and $3 to $17 the other columns. Only the first
    // column of u is given a name, for the sorting; the rest reach the table by position through
    // u.*.
    const QByteArray insert
        = numbered("INSERT INTO package (campaign_id, license, pharmacy_name, pharmacist, tel, address, bank_name, "
                   "bank_holder, bank_account, chapter, sub_chapter, region_code, file_name, sha256, received_at, "
                   "entry_count, amount_total) SELECT $1::bigint, u.* FROM unnest($T::text[], ",
                   2)
        + numbered(kPackageColumnTypes, 3)
        + ") AS u (license) ORDER BY u.license ON CONFLICT (campaign_id, license) DO NOTHING RETURNING id, license";
    auto inserted = db.query(insert.constData(), params, failed);
    if (!inserted)
        return fail(inserted.failure());
    EntryRows rows;
    std::vector<bool> isNew(group.size(), false);
    for (int r = 0; r < inserted->rows(); ++r) {
        // group.size() is no valid index, so it serves as the mark for a license that was not
        // found.
        const size_t i = byLicense.value(inserted->text(r, 1), group.size());
        if (i == group.size())
            return fail(Failure {failed, QStringLiteral("unexpected license")});
        isNew[i] = true;
        rows.add(inserted->number(r, 0), group[i]);
    }

    // The others: the campaign holds a package of the pharmacy already. The same archive changes
    // nothing; a different one replaces it whole.
    if (inserted->rows() < static_cast<int>(group.size())) {
        ArrayText licenses;
        for (size_t i : order) {
            if (!isNew[i])
                licenses.add(group[i]->pharmacy.license.toUtf8());
        }
        auto earlier = db.query("SELECT id, license, sha256 FROM package WHERE campaign_id = $1 AND license = "
                                "ANY($2::text[]) ORDER BY license FOR UPDATE",
                                {number(campaignId), licenses.text()}, failed);
        if (!earlier)
            return fail(earlier.failure());
        // Each package must be either new or found: of a group of five with three inserted,
        // exactly two must come back here. Fewer means that a row was deleted in between, and the
        // whole group is rolled back.
        if (earlier->rows() + inserted->rows() != static_cast<int>(group.size()))
            return fail(Failure {failed, QStringLiteral("package row vanished")});
        std::vector<std::pair<const Submission *, qint64>> replaced;
        for (int r = 0; r < earlier->rows(); ++r) {
            const size_t i = byLicense.value(earlier->text(r, 1), group.size());
            if (i == group.size() || isNew[i])
                return fail(Failure {failed, QStringLiteral("unexpected license")});
            // Compares text with text: the server's default output of a bytea is a backslash, x
            // and lower-case hex digits, which is also what toHex gives. An unchanged package adds
            // nothing to `rows`, so its stored entries stay as they are.
            if (earlier->bytes(r, 2) == QByteArray("\\x") + group[i]->sha256.toHex()) {
                outcomes[i] = StoreOutcome::Unchanged;
                continue;
            }
            outcomes[i] = StoreOutcome::Replaced;
            replaced.emplace_back(group[i], earlier->number(r, 0));
            rows.add(earlier->number(r, 0), group[i]);
        }
        if (!replaced.empty()) {
            ArrayText ids;
            // The ids are gathered in the order of `replaced`, the same order that packageColumns
            // follows below. unnest pairs the arrays by position, so a different order would write
            // one pharmacy's data into another's row.
            for (const auto &[s, id] : replaced)
                ids.add(number(id));
            if (Status cleared
                = db.execute("DELETE FROM entry WHERE package_id = ANY($1::bigint[])", {ids.text()}, failed);
                !cleared)
                return fail(cleared.failure());
            // Starts at position 2, without the license; the ids are $1 and the columns $2 to $16.
            QList<std::optional<QByteArray>> update = packageColumns(replaced, campaignId, 2);
            update.prepend(ids.text());
            const QByteArray sql
                = QByteArray("UPDATE package p SET pharmacy_name = u.pharmacy_name, pharmacist = u.pharmacist, tel = "
                             "u.tel, address = u.address, bank_name = u.bank_name, bank_holder = u.bank_holder, "
                             "bank_account = u.bank_account, chapter = u.chapter, sub_chapter = u.sub_chapter, "
                             "region_code = u.region_code, file_name = u.file_name, sha256 = u.sha256, "
                             "received_at = u.received_at, entry_count = u.entry_count, amount_total = "
                             "u.amount_total FROM unnest($1::bigint[], ")
                + numbered(kPackageColumnTypes, 2)
                + ") AS u (id, pharmacy_name, pharmacist, tel, address, bank_name, bank_holder, bank_account, "
                  "chapter, sub_chapter, region_code, file_name, sha256, received_at, entry_count, amount_total) "
                  "WHERE p.id = u.id";
            if (Status updated = db.execute(sql.constData(), update, failed); !updated)
                return fail(updated.failure());
        }
    }

    // One COPY carries the entries of both the new and the replaced packages. It comes after the
    // DELETE, which would otherwise remove the rows just copied.
    if (Status copied = copyEntries(db, rows, failed); !copied)
        return fail(copied.failure());
    // Unlike storeSubmission, this calls the hook even when every package of the group is
    // unchanged. An empty group returns earlier and does not reach it.
    if (beforeCommit) {
        if (Status hooked = beforeCommit(outcomes); !hooked)
            return fail(hooked.failure());
    }
    if (Status committed = db.execute("COMMIT", {}, failed); !committed)
        return fail(committed.failure());
    return outcomes;
}

// Holds for the session: a commit then returns before its log is on disk. A crash of the server
// can lose the latest commits but does not leave one half done. recordIngestRun makes them
// durable, so it belongs after the last store of a run.
Status deferDurability(PgConnection &db)
{
    return db.execute("SET synchronous_commit = off", {}, storeFailed());
}

// A license missing from the result has no package in the campaign. An empty list matches nothing
// and gives an empty result.
Result<QHash<QString, QByteArray>> storedArchives(PgConnection &db, qint64 campaignId, const QStringList &licenses)
{
    QHash<QString, QByteArray> out;
    ArrayText list;
    for (const QString &l : licenses)
        list.add(l.toUtf8());
    auto r = db.query("SELECT license, sha256 FROM package WHERE campaign_id = $1 AND license = ANY($2::text[])",
                      {number(campaignId), list.text()}, QStringLiteral("저장된 패키지를 읽지 못했습니다."));
    if (!r)
        return r.failure();
    // mid(2) drops the leading backslash and x, and fromHex turns the rest into raw bytes: \x0aff
    // becomes the two bytes 0A and FF, the form in which Submission holds its digest.
    for (int i = 0; i < r->rows(); ++i)
        out.insert(r->text(i, 0), QByteArray::fromHex(r->bytes(i, 1).mid(2)));
    return out;
}

// `counts` must hold six numbers in the order received, stored, replaced, unchanged, refused, not
// stored; with the campaign in front they fill $1 to $7.
Status recordIngestRun(PgConnection &db, qint64 campaignId, const QList<int> &counts)
{
    const QString failed = QStringLiteral("받은 패키지의 저장을 확정하지 못했습니다.");
    if (Status begun = db.execute("BEGIN", {}, failed); !begun)
        return begun;
    QList<std::optional<QByteArray>> values {number(campaignId)};
    for (int c : counts)
        values.append(number(c));
    // Undoes deferDurability for this transaction alone. Its commit waits until the log is on disk
    // up to its own record, and with it the earlier commits that did not wait. Hence success here
    // confirms the packages stored before it, not just this row.
    Status s = db.execute("SET LOCAL synchronous_commit = on", {}, failed);
    if (s)
        s = db.execute("INSERT INTO ingest_run (campaign_id, received, stored, replaced, unchanged, refused, "
                       "not_stored) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                       values, failed);
    if (s)
        s = db.execute("COMMIT", {}, failed);
    // Each step above runs only if the one before it succeeded, so this single rollback covers
    // them all and `s` still holds the first failure.
    if (!s)
        rollback(db);
    return s;
}
