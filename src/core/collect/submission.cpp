#include "core/collect/submission.h"

#include "core/entries/entrycolumns.h"
#include "core/package/package.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace {

Failure refusal(const QString &reason, const QString &detail = QString())
{
    return Failure {reason, detail};
}

// A name from the archive, shortened for a message: a hostile name may be thousands of
// characters long.
QString shownName(const QString &name)
{
    constexpr int kShown = 60;
    if (name.size() <= kShown)
        return name;
    return QStringLiteral("%1…(%2자)").arg(name.left(kShown)).arg(name.size());
}

QString zipText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

struct ZipCloser {
    void operator()(zip_t *za) const { zip_discard(za); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
struct SqliteCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct StatementCloser {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
struct SqliteFree {
    void operator()(unsigned char *p) const { sqlite3_free(p); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// The memory that the members being checked take at once, in this process: a member waits
// until its size fits beside the others (a member larger than the whole waits until it is
// alone), so that checking threads, however many, never hold more than about this much.
constexpr std::int64_t kInflatedAtOnce = std::int64_t {256} << 20;

class InflateBudget
{
public:
    static InflateBudget &instance()
    {
        static InflateBudget budget;
        return budget;
    }
    void take(std::int64_t bytes)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_freed.wait(lock, [&] { return m_used == 0 || m_used + bytes <= kInflatedAtOnce; });
        m_used += bytes;
    }
    void give(std::int64_t bytes)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_used -= bytes;
        m_freed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_freed;
    std::int64_t m_used = 0;
};

// A member's share of the budget, given back when the member's database is closed.
class Inflated
{
public:
    explicit Inflated(std::int64_t bytes) : m_bytes(bytes) { InflateBudget::instance().take(bytes); }
    ~Inflated() { InflateBudget::instance().give(m_bytes); }
    Inflated(const Inflated &) = delete;
    Inflated &operator=(const Inflated &) = delete;

private:
    std::int64_t m_bytes;
};

// The member's bytes, in memory that SQLite can take over, and their share of the budget.
struct MemberBytes {
    std::unique_ptr<unsigned char, SqliteFree> data;
    std::int64_t size = 0;
    std::unique_ptr<Inflated> share;
};

// The largest database that a package of `entries` entries can need: each entry's row at the
// widest its texts may be (three bytes per character) with its numbers, record and cell, and its
// share of its page and of the pages above it, twice over for pages left half full; and a mebibyte
// for the pharmacy's row and the schema.
std::int64_t packageBytesBound(int entries)
{
    constexpr std::int64_t kEntryBytes = 2048;
    return std::int64_t {std::max(entries, 0)} * kEntryBytes + (std::int64_t {1} << 20);
}

std::uint32_t bigEndian(const unsigned char *p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

Result<MemberBytes> readMember(const QByteArray &archive, const QString &license, const SubmissionLimits &limits)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source
        = zip_source_buffer_create(archive.constData(), static_cast<zip_uint64_t>(archive.size()), 0, &error);
    if (!source) {
        const QString text = zipText(&error);
        zip_error_fini(&error);
        return refusal(QStringLiteral("압축 파일을 읽을 수 없습니다."), text);
    }
    std::unique_ptr<zip_t, ZipCloser> za(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!za) {
        zip_source_free(source);
        const QString text = zipText(&error);
        zip_error_fini(&error);
        return refusal(QStringLiteral("압축 파일이 손상되었거나 ZIP 파일이 아닙니다."), text);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count != 1)
        return refusal(
            QStringLiteral("압축 파일에 파일이 정확히 하나 들어 있어야 하는데 %1개 들어 있습니다.").arg(count));

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), 0, 0, &st) != 0)
        return refusal(QStringLiteral("압축 파일의 내용을 읽을 수 없습니다."), zipText(zip_get_error(za.get())));
    const QString name = (st.valid & ZIP_STAT_NAME) ? QString::fromUtf8(st.name) : QString();
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return refusal(QStringLiteral("압축 파일 속 파일 이름 '%1'에 폴더가 들어 있습니다.").arg(shownName(name)));
    const QString expected = license + QStringLiteral(".mdb");
    if (name.compare(expected, Qt::CaseInsensitive) != 0)
        return refusal(
            QStringLiteral("압축 파일 속 파일 이름이 '%1'이(가) 아니라 '%2'입니다.").arg(expected, shownName(name)));

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za.get(), 0, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t type = (attributes >> 16) & S_IFMT;
        if (type == S_IFLNK)
            return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 파일이 아니라 링크입니다.").arg(name));
        if (type != 0 && type != S_IFREG)
            return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 보통 파일이 아닙니다.").arg(name));
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 암호화되어 있습니다.").arg(name));
    if (!(st.valid & ZIP_STAT_SIZE))
        return refusal(QStringLiteral("압축 파일 속 '%1'의 크기를 알 수 없습니다.").arg(name));
    // No package of at most `entries` entries needs more than its bound, whatever the limit.
    const std::int64_t limit = std::min(limits.memberBytes, packageBytesBound(limits.entries));
    const std::int64_t limitMb = std::max<std::int64_t>(limit >> 20, 1);
    if (st.size > static_cast<zip_uint64_t>(limit))
        return refusal(QStringLiteral("압축 파일 속 '%1'의 크기가 %2MB를 넘습니다.").arg(name).arg(limitMb));
    if (st.size == 0)
        return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 비어 있습니다.").arg(name));

    std::unique_ptr<zip_file_t, ZipFileCloser> member(zip_fopen_index(za.get(), 0, 0));
    if (!member)
        return refusal(QStringLiteral("압축 파일 속 '%1'을(를) 풀 수 없습니다.").arg(name),
                       zipText(zip_get_error(za.get())));
    // The database's header first (its first 100 bytes): a database is its page size times its
    // page count, and a member whose header does not say its declared size is refused before
    // memory is taken for the rest.
    constexpr int kHeader = 100;
    std::array<unsigned char, kHeader> header {};
    for (int got = 0; got < kHeader;) {
        const zip_int64_t n = zip_fread(member.get(), header.data() + got, static_cast<zip_uint64_t>(kHeader - got));
        if (n < 0)
            return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 손상되었습니다.").arg(name),
                           zipText(zip_file_get_error(member.get())));
        if (n == 0)
            return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 패키지 데이터베이스가 아닙니다.").arg(name),
                           QStringLiteral("shorter than a database header"));
        got += static_cast<int>(n);
    }
    if (std::memcmp(header.data(), "SQLite format 3", 16) != 0)
        return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 패키지 데이터베이스가 아닙니다.").arg(name),
                       QStringLiteral("no SQLite header"));
    const std::uint32_t pageField = bigEndian(header.data() + 16, 2);
    const std::int64_t pageSize = pageField == 1 ? 65536 : pageField;
    const std::int64_t pageCount = bigEndian(header.data() + 28, 4);
    const bool pageSizeValid = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    if (!pageSizeValid || pageCount * pageSize != static_cast<std::int64_t>(st.size))
        return refusal(QStringLiteral("압축 파일 속 '%1'의 크기(%2바이트)가 데이터베이스 머리글의 크기와 맞지 "
                                      "않습니다.")
                           .arg(name)
                           .arg(st.size),
                       QStringLiteral("page size %1, page count %2").arg(pageSize).arg(pageCount));

    // Reading never goes past the declared size (itself within the limit) and one byte more:
    // a member whose data runs on is refused there.
    MemberBytes bytes;
    bytes.size = static_cast<std::int64_t>(st.size);
    bytes.share = std::make_unique<Inflated>(bytes.size);
    bytes.data.reset(static_cast<unsigned char *>(sqlite3_malloc64(st.size)));
    if (!bytes.data)
        return refusal(QStringLiteral("압축 파일 속 '%1'을(를) 풀 메모리가 모자랍니다.").arg(name));
    std::memcpy(bytes.data.get(), header.data(), header.size());
    std::int64_t done = kHeader;
    while (done < bytes.size) {
        const zip_int64_t n
            = zip_fread(member.get(), bytes.data.get() + done, static_cast<zip_uint64_t>(bytes.size - done));
        if (n < 0)
            return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 손상되었습니다.").arg(name),
                           zipText(zip_file_get_error(member.get())));
        if (n == 0)
            return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 적힌 크기보다 짧습니다.").arg(name));
        done += n;
    }
    std::array<unsigned char, 1> extra {};
    const zip_int64_t more = zip_fread(member.get(), extra.data(), extra.size());
    if (more < 0)
        return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 손상되었습니다.").arg(name),
                       zipText(zip_file_get_error(member.get())));
    if (more > 0)
        return refusal(QStringLiteral("압축 파일 속 '%1'이(가) 적힌 크기보다 깁니다.").arg(name));
    return bytes;
}

// The package database, opened in memory as untrusted input.
class PackageDatabase
{
public:
    Status open(MemberBytes bytes)
    {
        m_share = std::move(bytes.share);
        sqlite3 *raw = nullptr;
        const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        m_db.reset(raw);
        if (rc != SQLITE_OK)
            return refusal(QStringLiteral("패키지 데이터베이스를 열 수 없습니다."), error());
        // Nothing the file holds may run: no triggers, no views, no functions named by its
        // schema, no extensions, and no writes that could corrupt it further.
        int unused = 0;
        sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, &unused);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &unused);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &unused);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &unused);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &unused);
        sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, 1000000);
        sqlite3_limit(raw, SQLITE_LIMIT_SQL_LENGTH, 100000);
        const std::int64_t size = bytes.size;
        if (sqlite3_deserialize(raw, "main", bytes.data.release(), size, size,
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY)
            != SQLITE_OK)
            return refusal(QStringLiteral("패키지 데이터베이스를 열 수 없습니다."), error());
        if (sqlite3_exec(raw, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
            return refusal(QStringLiteral("패키지 데이터베이스를 열 수 없습니다."), error());
        return {};
    }

    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db.get())) : QStringLiteral("out of memory");
    }

    Result<Statement> prepare(const char *sql)
    {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
            return refusal(QStringLiteral("패키지 데이터베이스를 읽을 수 없습니다."), error());
        return Statement(raw);
    }

private:
    std::unique_ptr<Inflated> m_share; // given back after the database is closed
    std::unique_ptr<sqlite3, SqliteCloser> m_db;
};

// The text of a column: a text value (valid UTF-8, no NUL, at most `maxChars` characters) or
// null, read as an empty text.
std::optional<QString> textValue(sqlite3_stmt *s, int column, int maxChars, QString *why)
{
    // Asked before the value is fetched, since fetching may convert it and leave the type
    // undefined.
    const int type = sqlite3_column_type(s, column);
    if (type == SQLITE_NULL)
        return QString(QLatin1String(""));
    if (type != SQLITE_TEXT) {
        *why = QStringLiteral("글자가 아닌 값");
        return std::nullopt;
    }
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    // Fetched after the text, so that it is the length of that UTF-8 form; it also counts past a
    // NUL, which makes the next check possible.
    const int size = sqlite3_column_bytes(s, column);
    const QByteArrayView bytes(data, size);
    if (bytes.contains('\0')) {
        *why = QStringLiteral("NUL 문자");
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would keep it,
    // waiting for more input. Decoding happens in the conversion to QString, so hasError is asked
    // only after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        *why = QStringLiteral("UTF-8이 아닌 글자");
        return std::nullopt;
    }
    if (text.size() > maxChars) {
        *why = QStringLiteral("%1자를 넘는 글자(%2자)").arg(maxChars).arg(text.size());
        return std::nullopt;
    }
    return text;
}

// Only values stored as integers pass: 3.0, the text '12' and NULL are refused, whereas textValue
// reads NULL as empty.
std::optional<std::int32_t> numberValue(sqlite3_stmt *s, int column, QString *why)
{
    if (sqlite3_column_type(s, column) != SQLITE_INTEGER) {
        *why = QStringLiteral("정수가 아닌 값");
        return std::nullopt;
    }
    const sqlite3_int64 v = sqlite3_column_int64(s, column);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        *why = QStringLiteral("범위를 벗어난 수(%1)").arg(v);
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

struct Column {
    const char *name;
    // Also picks the reader in readEntries: above 0 goes to textValue, 0 to numberValue.
    int maxChars; // texts only; 0 for a number
};

// The order is that of the SELECT, and readPharmacy picks values by position (license is v[2]), so
// a change here needs the same change there.
constexpr std::array<Column, 11> kPharmacyColumns {{
    {"pName", 20},
    {"Name", 20},
    {"license", 5},
    {"tel", 15},
    {"Address", 100},
    {"bkName", 10},
    {"bkMaster", 20},
    {"bkNumber", 20},
    {"jibuname", 20},
    {"bunName", 20},
    {"rgCode", 50},
}};

// The entries' columns as the pharmacy program describes them, in the table's order: a text's
// width, counted here in characters, is at most as many bytes of CP949.
constexpr std::array<Column, ::kEntryColumns.size()> kStoredEntryColumns = [] {
    std::array<Column, ::kEntryColumns.size()> columns {};
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = {::kEntryColumns[i].name, ::kEntryColumns[i].width};
    return columns;
}();
// readEntries takes them into SubmittedEntry by their place.
static_assert(kStoredEntryColumns.size() == 16);

// Builds, for example, SELECT "pName", "Name", ... FROM "PharmInfo" ORDER BY rowid. Names go in
// unescaped, so they must be constants. SQLite can take a quoted name that matches no column as a
// string literal, which is why checkSchema must have found the columns first. The rowid order
// keeps the entry numbers in messages the same from run to run.
template<size_t N> QByteArray selectOf(const std::array<Column, N> &columns, const char *table)
{
    QByteArray sql = "SELECT ";
    for (size_t i = 0; i < N; ++i) {
        if (i > 0)
            sql += ", ";
        sql += '"';
        sql += columns[i].name;
        sql += '"';
    }
    sql += " FROM \"";
    sql += table;
    sql += "\" ORDER BY rowid";
    return sql;
}

// The schema may hold tables and indexes only; the two tables must be there with their columns.
Status checkSchema(PackageDatabase &db)
{
    auto schema = db.prepare("SELECT type, name FROM sqlite_schema");
    if (!schema)
        return schema.failure();
    bool pharmacy = false;
    bool entries = false;
    int rc = 0;
    while ((rc = sqlite3_step(schema->get())) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(schema->get(), 0)));
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(schema->get(), 1)));
        if (type == QStringLiteral("trigger"))
            return refusal(
                QStringLiteral("패키지 데이터베이스에 트리거 '%1'이(가) 들어 있습니다.").arg(shownName(name)));
        if (type == QStringLiteral("view"))
            return refusal(QStringLiteral("패키지 데이터베이스에 뷰 '%1'이(가) 들어 있습니다.").arg(shownName(name)));
        if (type == QStringLiteral("table")) {
            pharmacy = pharmacy || name.compare(QStringLiteral("PharmInfo"), Qt::CaseInsensitive) == 0;
            entries = entries || name.compare(QStringLiteral("St_Drug"), Qt::CaseInsensitive) == 0;
        }
    }
    if (rc != SQLITE_DONE)
        return refusal(QStringLiteral("패키지 데이터베이스가 손상되었습니다."), db.error());
    // A virtual table (and the shadow tables of one) is told by what SQLite made of its schema,
    // whatever its text looks like.
    auto kinds = db.prepare("SELECT name, type FROM pragma_table_list WHERE schema = 'main' AND type NOT IN "
                            "('table', 'view') ORDER BY type <> 'virtual', name");
    if (!kinds)
        return kinds.failure();
    if ((rc = sqlite3_step(kinds->get())) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(kinds->get(), 0)));
        return refusal(
            QStringLiteral("패키지 데이터베이스에 가상 테이블 '%1'이(가) 들어 있습니다.").arg(shownName(name)));
    }
    if (rc != SQLITE_DONE)
        return refusal(QStringLiteral("패키지 데이터베이스가 손상되었습니다."), db.error());
    if (!pharmacy)
        return refusal(QStringLiteral("패키지 데이터베이스에 약국정보(PharmInfo) 테이블이 없습니다."));
    if (!entries)
        return refusal(QStringLiteral("패키지 데이터베이스에 재고(St_Drug) 테이블이 없습니다."));

    auto integrity = db.prepare("PRAGMA integrity_check(1)");
    if (!integrity)
        return refusal(QStringLiteral("패키지 데이터베이스가 손상되었습니다."), integrity.detail());
    rc = sqlite3_step(integrity->get());
    const QString verdict = rc == SQLITE_ROW
        ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(integrity->get(), 0)))
        : db.error();
    if (verdict != QStringLiteral("ok"))
        return refusal(QStringLiteral("패키지 데이터베이스가 손상되었습니다."), verdict);

    const auto checkColumns = [&db](const char *table, const auto &columns) -> Status {
        auto info = db.prepare("SELECT lower(name) FROM pragma_table_info(?1)");
        if (!info)
            return info.failure();
        sqlite3_bind_text(info->get(), 1, table, -1, SQLITE_STATIC);
        QStringList present;
        while (sqlite3_step(info->get()) == SQLITE_ROW)
            present.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info->get(), 0))));
        QStringList missing;
        for (const Column &c : columns) {
            if (!present.contains(QString::fromLatin1(c.name).toLower()))
                missing.append(QString::fromLatin1(c.name));
        }
        if (!missing.isEmpty())
            return refusal(QStringLiteral("패키지 데이터베이스의 %1 테이블에 열 %2이(가) 없습니다.")
                               .arg(QString::fromLatin1(table), missing.join(QStringLiteral(", "))));
        return {};
    };
    if (Status s = checkColumns("PharmInfo", kPharmacyColumns); !s)
        return s;
    return checkColumns("St_Drug", kStoredEntryColumns);
}

// Reads the row of PharmInfo after making sure there is exactly one, then ties it to the archive:
// a row with licence 12345 inside 54321.zip is refused.
Result<SubmittedPharmacy> readPharmacy(PackageDatabase &db, const QString &license)
{
    auto count = db.prepare("SELECT count(*) FROM PharmInfo");
    if (!count)
        return count.failure();
    if (sqlite3_step(count->get()) != SQLITE_ROW)
        return refusal(QStringLiteral("약국정보를 읽을 수 없습니다."), db.error());
    const sqlite3_int64 rows = sqlite3_column_int64(count->get(), 0);
    if (rows != 1)
        return refusal(QStringLiteral("약국정보(PharmInfo)에 행이 하나여야 하는데 %1개입니다.").arg(rows));
    auto select = db.prepare(selectOf(kPharmacyColumns, "PharmInfo").constData());
    if (!select)
        return select.failure();
    if (sqlite3_step(select->get()) != SQLITE_ROW)
        return refusal(QStringLiteral("약국정보를 읽을 수 없습니다."), db.error());
    std::array<QString, kPharmacyColumns.size()> v;
    for (size_t i = 0; i < v.size(); ++i) {
        QString why;
        const auto text = textValue(select->get(), static_cast<int>(i), kPharmacyColumns[i].maxChars, &why);
        if (!text)
            return refusal(QStringLiteral("약국정보의 %1 열에 %2이(가) 있습니다.")
                               .arg(QLatin1String(kPharmacyColumns[i].name), why));
        v[i] = *text;
    }
    // Filled by position, with license first: the order must follow the fields of
    // SubmittedPharmacy, not that of the columns.
    SubmittedPharmacy p {v[2], v[0], v[1], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]};
    if (!isValidLicense(p.license))
        return refusal(QStringLiteral("약국정보의 면허번호 '%1'이(가) 다섯 자리 숫자가 아닙니다.").arg(p.license));
    if (p.license != license)
        return refusal(QStringLiteral("약국정보의 면허번호 %1이(가) 압축 파일 이름의 면허번호 %2와(과) 다릅니다.")
                           .arg(p.license, license));
    return p;
}

// The numbers that the pharmacy program stores as the whole number `n` (its save rounds halves to
// the even neighbour), doubled: from 2n - 1 to 2n + 1, both ends included when n is even.
struct Doubled {
    std::int64_t low = 0;
    std::int64_t high = 0;
    bool closed = false;
};

Doubled storedAs(std::int64_t n)
{
    return {2 * n - 1, 2 * n + 1, n % 2 == 0};
}

// The sums of two numbers within `a` and `b`.
Doubled sumOf(const Doubled &a, const Doubled &b)
{
    return {a.low + b.low, a.high + b.high, a.closed && b.closed};
}

// a × b, held within ±2^62 (far beyond any 32-bit amount, so that comparisons with one hold).
std::int64_t productHeld(std::int64_t a, std::int64_t b)
{
    constexpr std::int64_t kHeld = std::int64_t {1} << 62;
    std::int64_t p = 0;
    if (__builtin_mul_overflow(a, b, &p) || p > kHeld || p < -kHeld)
        return (a < 0) != (b < 0) ? -kHeld : kHeld;
    return p;
}

// Whether the pharmacy program can store `amount` for a price it stores as `cost` and a quantity
// it stores within `quantity` (doubled): the amount box shows the product of the price and the
// quantity as typed, rounded (halves away from zero), while the price and the quantity are stored
// rounded. A price or quantity typed with a fraction thus gives an amount that the stored numbers'
// product need not: 12.5 × 3 is stored as cost 12 and amount 38. Everything is counted in quarters
// of a won, exactly.
bool amountFits(std::int64_t amount, std::int64_t cost, const Doubled &quantity)
{
    const Doubled price = storedAs(cost);
    // The products of a price and a quantity within their ranges lie between the least and the
    // greatest product of their ends, and reach those only when all ends are included; or, for a
    // product 0 of a quantity's end 0 (a sum of quantities), when that end is.
    const std::array<std::int64_t, 4> corners {
        productHeld(price.low, quantity.low), productHeld(price.low, quantity.high),
        productHeld(price.high, quantity.low), productHeld(price.high, quantity.high)};
    const std::int64_t low = *std::min_element(corners.begin(), corners.end());
    const std::int64_t high = *std::max_element(corners.begin(), corners.end());
    const bool zeroEnd = quantity.closed && (quantity.low == 0 || quantity.high == 0);
    const bool lowReached = (price.closed && quantity.closed) || (low == 0 && zeroEnd);
    const bool highReached = (price.closed && quantity.closed) || (high == 0 && zeroEnd);
    // The products that round to `amount`, in quarters.
    const std::int64_t roundLow = 4 * amount - 2;
    const std::int64_t roundHigh = 4 * amount + 2;
    const bool roundLowIn = amount > 0;
    const bool roundHighIn = amount < 0;
    // Whether the two ranges meet.
    const std::int64_t from = std::max(low, roundLow);
    const std::int64_t to = std::min(high, roundHigh);
    const bool fromIn = (low == from ? lowReached : true) && (roundLow == from ? roundLowIn : true);
    const bool toIn = (high == to ? highReached : true) && (roundHigh == to ? roundHighIn : true);
    return from < to || (from == to && fromIn && toIn);
}

Status readEntries(PackageDatabase &db, const SubmissionLimits &limits, Submission *out)
{
    auto count = db.prepare("SELECT count(*) FROM St_Drug");
    if (!count)
        return count.failure();
    if (sqlite3_step(count->get()) != SQLITE_ROW)
        return refusal(QStringLiteral("재고 항목을 읽을 수 없습니다."), db.error());
    const sqlite3_int64 rows = sqlite3_column_int64(count->get(), 0);
    if (rows > limits.entries)
        return refusal(QStringLiteral("재고 항목이 %1개로, 한 패키지에 받을 수 있는 %2개를 넘습니다.")
                           .arg(rows)
                           .arg(limits.entries));
    out->entries.reserve(static_cast<size_t>(rows));

    auto select = db.prepare(selectOf(kStoredEntryColumns, "St_Drug").constData());
    if (!select)
        return select.failure();
    sqlite3_stmt *s = select->get();
    int rc = 0;
    int line = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++line;
        if (line > limits.entries)
            return refusal(QStringLiteral("재고 항목이 한 패키지에 받을 수 있는 %1개를 넘습니다.").arg(limits.entries));
        SubmittedEntry e;
        std::array<QString, kStoredEntryColumns.size()> texts;
        std::array<std::int32_t, kStoredEntryColumns.size()> numbers {};
        for (size_t i = 0; i < kStoredEntryColumns.size(); ++i) {
            QString why;
            const int column = static_cast<int>(i);
            if (kStoredEntryColumns[i].maxChars > 0) {
                const auto text = textValue(s, column, kStoredEntryColumns[i].maxChars, &why);
                if (text)
                    texts[i] = *text;
                else
                    why = QStringLiteral("%1 열에 %2").arg(QLatin1String(kStoredEntryColumns[i].name), why);
            } else {
                const auto number = numberValue(s, column, &why);
                if (number)
                    numbers[i] = *number;
                else
                    why = QStringLiteral("%1 열에 %2").arg(QLatin1String(kStoredEntryColumns[i].name), why);
            }
            if (!why.isEmpty())
                return refusal(QStringLiteral("재고 %1번째 항목의 %2이(가) 있습니다.").arg(line).arg(why));
        }
        e.drugName = std::move(texts[0]);
        e.drugCode = std::move(texts[1]);
        e.company = std::move(texts[2]);
        e.companyCode = std::move(texts[3]);
        e.unit = std::move(texts[4]);
        e.cost = numbers[5];
        e.fullQuantity = numbers[6];
        e.openedQuantity = numbers[7];
        e.totalQuantity = numbers[8];
        e.expiry = std::move(texts[9]);
        e.returnGroup = std::move(texts[10]);
        e.destination = std::move(texts[11]);
        e.amount = numbers[12];
        e.amountFull = numbers[13];
        e.amountOpened = numbers[14];
        e.purchased = std::move(texts[15]);

        // The entry as a refusal names it (made only for a refusal: most entries pass).
        const auto where
            = [&e, line] { return QStringLiteral("재고 %1번째 항목(%2)").arg(line).arg(shownName(e.drugName)); };
        if (e.returnGroup != QStringLiteral("약사회"))
            return refusal(QStringLiteral("%1의 반품군이 '약사회'가 아니라 '%2'입니다.").arg(where(), e.returnGroup));
        if (std::int64_t {e.fullQuantity} + e.openedQuantity != e.totalQuantity)
            return refusal(QStringLiteral("%1의 총수량 %2이(가) 완포장수량 %3과 개봉수량 %4의 합과 다릅니다.")
                               .arg(where())
                               .arg(e.totalQuantity)
                               .arg(e.fullQuantity)
                               .arg(e.openedQuantity));
        const Doubled full = storedAs(e.fullQuantity);
        const Doubled opened = storedAs(e.openedQuantity);
        if (!amountFits(e.amountFull, e.cost, full))
            return refusal(QStringLiteral("%1의 완포장금액 %2이(가) 단가 %3 × 완포장수량 %4와(과) 맞지 않습니다.")
                               .arg(where())
                               .arg(e.amountFull)
                               .arg(e.cost)
                               .arg(e.fullQuantity));
        if (!amountFits(e.amountOpened, e.cost, opened))
            return refusal(QStringLiteral("%1의 개봉금액 %2이(가) 단가 %3 × 개봉수량 %4와(과) 맞지 않습니다.")
                               .arg(where())
                               .arg(e.amountOpened)
                               .arg(e.cost)
                               .arg(e.openedQuantity));
        // The total is the exact sum of the two products rounded once: it may differ by one from
        // the sum of the two rounded amounts, and it is a product of the price and the sum of the
        // two quantities.
        if (std::llabs(std::int64_t {e.amount} - e.amountFull - e.amountOpened) > 1
            || !amountFits(e.amount, e.cost, sumOf(full, opened)))
            return refusal(QStringLiteral("%1의 총금액 %2이(가) 완포장금액 %3과 개봉금액 %4의 합과 다릅니다.")
                               .arg(where())
                               .arg(e.amount)
                               .arg(e.amountFull)
                               .arg(e.amountOpened));
        out->amountTotal += e.amount;
        out->entries.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE)
        return refusal(QStringLiteral("재고 항목을 읽을 수 없습니다."), db.error());
    return {};
}

// The checks of an archive's bytes, whether read from a file or received: its one member, the
// member's database, its pharmacy and its entries, into `out`.
Result<Submission> checkArchive(Submission out, const QByteArray &archive, const QString &license,
                                const SubmissionLimits &limits)
{
    out.received = QDateTime::currentDateTimeUtc();
    out.sha256 = QCryptographicHash::hash(archive, QCryptographicHash::Sha256);
    auto member = readMember(archive, license, limits);
    if (!member)
        return member.failure();
    PackageDatabase db;
    if (Status opened = db.open(std::move(member.value())); !opened)
        return opened.failure();
    if (Status schema = checkSchema(db); !schema)
        return schema.failure();
    auto pharmacy = readPharmacy(db, license);
    if (!pharmacy)
        return pharmacy.failure();
    out.pharmacy = std::move(pharmacy.value());
    if (Status entries = readEntries(db, limits, &out); !entries)
        return entries.failure();
    return out;
}

} // namespace

QString licenseOfArchiveName(const QString &fileName)
{
    // Five licence characters and four for the extension: 12345.ZIP gives 12345, while 012345.zip
    // is too long and gives a null text.
    if (fileName.size() != 9 || !fileName.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        return QString();
    const QString license = fileName.left(5);
    return isValidLicense(license) ? license : QString();
}

Result<Submission> readSubmission(const QString &path, const SubmissionLimits &limits)
{
    const QFileInfo info(path);
    Submission out;
    out.fileName = info.fileName();
    const QString license = licenseOfArchiveName(out.fileName);
    if (license.isEmpty())
        return refusal(QStringLiteral("파일 이름 '%1'이(가) 면허번호 다섯 자리와 .ZIP으로 되어 있지 않습니다.")
                           .arg(shownName(out.fileName)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refusal(QStringLiteral("파일을 읽을 수 없습니다."), file.errorString());
    if (file.size() > limits.archiveBytes)
        return refusal(QStringLiteral("압축 파일의 크기가 %1MB를 넘습니다.").arg(limits.archiveBytes >> 20));
    if (file.size() == 0)
        return refusal(QStringLiteral("압축 파일이 비어 있습니다."));
    // One byte past the size tells a file that grew while it was read. (The size asked for is
    // taken in memory whole before reading: asking for the limit would take the limit each time.)
    const QByteArray archive = file.read(file.size() + 1);
    if (archive.size() > file.size())
        return refusal(QStringLiteral("파일을 읽는 동안 파일이 바뀌었습니다. 다시 실행하십시오."));
    if (archive.size() > limits.archiveBytes)
        return refusal(QStringLiteral("압축 파일의 크기가 %1MB를 넘습니다.").arg(limits.archiveBytes >> 20));
    if (file.error() != QFileDevice::NoError)
        return refusal(QStringLiteral("파일을 읽을 수 없습니다."), file.errorString());
    return checkArchive(std::move(out), archive, license, limits);
}

Result<Submission> readSubmissionBytes(const QByteArray &archive, const QString &license,
                                       const SubmissionLimits &limits)
{
    Submission out;
    out.fileName = license + QStringLiteral(".ZIP");
    if (licenseOfArchiveName(out.fileName).isEmpty())
        return refusal(QStringLiteral("면허번호 '%1'이(가) 다섯 자리 숫자가 아닙니다.").arg(shownName(license)));
    if (archive.size() > limits.archiveBytes)
        return refusal(QStringLiteral("압축 파일의 크기가 %1MB를 넘습니다.").arg(limits.archiveBytes >> 20));
    if (archive.isEmpty())
        return refusal(QStringLiteral("압축 파일이 비어 있습니다."));
    return checkArchive(std::move(out), archive, license, limits);
}
