#include "core/storage/orderplaces.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

QString quoted(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// A prepared statement, finalized when it goes.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    sqlite3_stmt *get() const { return m_statement; }

    // Binds `values` from the parameter `first` on; false when the engine refused one.
    bool bind(int first, const std::vector<KeyValue> &values)
    {
        int at = first;
        for (const KeyValue &v : values) {
            int rc = SQLITE_OK;
            switch (v.type) {
            case SQLITE_INTEGER:
                rc = sqlite3_bind_int64(m_statement, at, v.integer);
                break;
            case SQLITE_FLOAT:
                rc = sqlite3_bind_double(m_statement, at, v.real);
                break;
            case SQLITE_TEXT:
                rc = sqlite3_bind_text(m_statement, at, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
                break;
            case SQLITE_BLOB:
                rc = sqlite3_bind_blob(m_statement, at, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
                break;
            default:
                rc = sqlite3_bind_null(m_statement, at);
                break;
            }
            if (rc != SQLITE_OK)
                return false;
            ++at;
        }
        return true;
    }

    // The values of the current row's first `columns` columns, as stored.
    std::vector<KeyValue> values(int columns) const
    {
        std::vector<KeyValue> key(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            KeyValue &v = key[size_t(c)];
            v.type = sqlite3_column_type(m_statement, c);
            switch (v.type) {
            case SQLITE_INTEGER:
                v.integer = sqlite3_column_int64(m_statement, c);
                break;
            case SQLITE_FLOAT:
                v.real = sqlite3_column_double(m_statement, c);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void *data = v.type == SQLITE_TEXT
                    ? static_cast<const void *>(sqlite3_column_text(m_statement, c))
                    : sqlite3_column_blob(m_statement, c);
                const int size = sqlite3_column_bytes(m_statement, c);
                if (data && size > 0)
                    v.bytes.assign(static_cast<const char *>(data), size_t(size));
                break;
            }
            default:
                break;
            }
        }
        return key;
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

// The order's keys: its columns, then the rowid.
QStringList keyColumns(const OrderPlaces::Order &order)
{
    QStringList keys;
    for (const QString &c : order.columns)
        keys << quoted(c);
    keys << QStringLiteral("rowid");
    return keys;
}

// "FROM t INDEXED BY i", the index named so that the count and the reading walk its order.
QString source(const OrderPlaces::Order &order)
{
    QString from = QStringLiteral(" FROM ") + quoted(order.table);
    if (!order.index.isEmpty())
        from += QStringLiteral(" INDEXED BY ") + quoted(order.index);
    return from;
}

// "WHERE (keys) >= (?, …) AND (keys) < (?, …)" for the bounds there are.
QString range(const OrderPlaces::Order &order, bool lower, bool upper)
{
    const QStringList keys = keyColumns(order);
    const QString tuple = QStringLiteral("(%1)").arg(keys.join(QStringLiteral(", ")));
    const QString marks
        = QStringLiteral("(%1)").arg(QStringList(keys.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    QStringList parts;
    if (lower)
        parts << tuple + QStringLiteral(" >= ") + marks;
    if (upper)
        parts << tuple + QStringLiteral(" < ") + marks;
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool sameOrder(const OrderPlaces::Order &a, const OrderPlaces::Order &b)
{
    return sameName(a.table, b.table) && sameName(a.index, b.index) && a.columns.size() == b.columns.size()
        && std::equal(a.columns.cbegin(), a.columns.cend(), b.columns.cbegin(), sameName);
}

int compareKeys(const std::vector<KeyValue> &a, const std::vector<KeyValue> &b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (const int c = compareKeyValues(a[i], b[i]); c != 0)
            return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The stored keys of the row `rowid` in `order`; nothing when there is no such row.
std::optional<std::vector<KeyValue>> keysOf(sqlite3 *db, const OrderPlaces::Order &order, qint64 rowid)
{
    const QStringList keys = keyColumns(order);
    Statement q(
        db,
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(keys.join(QStringLiteral(", ")), quoted(order.table)));
    if (!q || sqlite3_bind_int64(q.get(), 1, rowid) != SQLITE_OK || sqlite3_step(q.get()) != SQLITE_ROW)
        return std::nullopt;
    return q.values(int(keys.size()));
}

QVariant variantOf(const KeyValue &v)
{
    switch (v.type) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(v.integer));
    case SQLITE_FLOAT:
        return QVariant(v.real);
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())));
    case SQLITE_BLOB:
        return QVariant(QByteArray(v.bytes.data(), qsizetype(v.bytes.size())));
    default:
        return QVariant();
    }
}

// The rows from the key `lower` (the first row when nothing) up to the row whose key is `key`.
std::optional<qint64> countFrom(sqlite3 *db, const OrderPlaces::Order &order, const std::vector<KeyValue> *lower,
                                const std::vector<KeyValue> &key)
{
    Statement count(db, QStringLiteral("SELECT count(*)") + source(order) + range(order, lower != nullptr, true));
    if (!count || (lower && !count.bind(1, *lower)) || !count.bind(lower ? int(lower->size()) + 1 : 1, key)
        || sqlite3_step(count.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(count.get(), 0);
}

std::optional<OrderPlaces::Place> placeOf(std::optional<qint64> before, const std::vector<KeyValue> &key)
{
    if (!before)
        return std::nullopt;
    OrderPlaces::Place p;
    p.before = *before;
    for (const KeyValue &v : key)
        p.keys << variantOf(v);
    return p;
}

} // namespace

std::optional<WriteStamp> writeStampOf(sqlite3 *db)
{
    if (!db)
        return std::nullopt;
    Statement q(db, QStringLiteral("PRAGMA data_version"));
    if (!q || sqlite3_step(q.get()) != SQLITE_ROW)
        return std::nullopt;
    return WriteStamp {sqlite3_column_int64(q.get(), 0), qint64(sqlite3_total_changes64(db))};
}

int compareKeyValues(const KeyValue &a, const KeyValue &b)
{
    // The storage classes in SQLite's order; an integer and a real compare by their values.
    const auto rank = [](int type) {
        switch (type) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return 1;
        case SQLITE_TEXT:
            return 2;
        default:
            return 3;
        }
    };
    const int ra = rank(a.type);
    const int rb = rank(b.type);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
            return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
        // A long double holds every 64-bit integer exactly on the machines this program runs on.
        const long double x = a.type == SQLITE_INTEGER ? static_cast<long double>(a.integer) : a.real;
        const long double y = b.type == SQLITE_INTEGER ? static_cast<long double>(b.integer) : b.real;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Texts in the binary collation and blobs: their bytes, then the shorter first.
    const size_t n = std::min(a.bytes.size(), b.bytes.size());
    if (n > 0)
        if (const int c = std::memcmp(a.bytes.data(), b.bytes.data(), n); c != 0)
            return c < 0 ? -1 : 1;
    return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
}

std::optional<qint64> OrderPlaces::sample(sqlite3 *db, Sampled &s, std::optional<size_t> lower,
                                          std::optional<size_t> upper)
{
    const QStringList keys = keyColumns(s.order);
    Statement q(db,
                QStringLiteral("SELECT %1").arg(keys.join(QStringLiteral(", "))) + source(s.order)
                    + range(s.order, lower.has_value(), upper.has_value()) + QStringLiteral(" ORDER BY ")
                    + keys.join(QStringLiteral(", ")));
    if (!q)
        return std::nullopt;
    int at = 1;
    if (lower) {
        if (!q.bind(at, s.marks[*lower].key))
            return std::nullopt;
        at += int(keys.size());
    }
    if (upper && !q.bind(at, s.marks[*upper].key))
        return std::nullopt;
    const qint64 first = lower ? s.marks[*lower].before : 0;
    std::vector<Mark> taken;
    qint64 rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        // The first row of a range that starts at a kept key is that key's place already.
        if (rows > 0 && rows % kSpacing == 0)
            taken.push_back(Mark {q.values(int(keys.size())), first + rows});
        ++rows;
    }
    if (rc != SQLITE_DONE)
        return std::nullopt;
    m_rowsSampled += rows;
    const auto into = s.marks.begin() + std::ptrdiff_t(lower ? *lower + 1 : 0);
    s.marks.insert(into, std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    return rows;
}

void OrderPlaces::shift(Sampled &s, const Key &key, int by)
{
    // The kept keys after `key` have one row more (or less) before them.
    auto after = std::upper_bound(s.marks.begin(), s.marks.end(), key,
                                  [](const Key &k, const Mark &m) { return compareKeys(k, m.key) < 0; });
    for (; after != s.marks.end(); ++after)
        after->before += by;
    s.rows += by;
}

std::optional<OrderPlaces::Place> OrderPlaces::place(sqlite3 *db, const Order &order, qint64 rowid)
{
    const std::optional<WriteStamp> now = writeStampOf(db);
    if (!now)
        return std::nullopt;
    if (!m_utf8) {
        Statement encoding(db, QStringLiteral("PRAGMA encoding"));
        if (!encoding || sqlite3_step(encoding.get()) != SQLITE_ROW)
            return std::nullopt;
        m_utf8 = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(encoding.get(), 0)), "UTF-8") == 0;
    }
    auto kept
        = std::find_if(m_orders.begin(), m_orders.end(), [&](const Sampled &s) { return sameOrder(s.order, order); });
    if (kept != m_orders.end() && kept->stamp != *now) {
        m_orders.erase(kept);
        kept = m_orders.end();
    }
    const std::optional<Key> key = keysOf(db, order, rowid);
    if (!key)
        return std::nullopt;
    // Inside a transaction the rows may still be rolled back, with no sign in the stamp: the
    // place is counted from the first row and nothing is kept.
    if (!*m_utf8 || sqlite3_get_autocommit(db) == 0)
        return placeOf(countFrom(db, order, nullptr, *key), *key);
    if (kept == m_orders.end()) {
        Sampled s;
        s.order = order;
        s.stamp = *now;
        const std::optional<qint64> rows = sample(db, s, std::nullopt, std::nullopt);
        if (!rows)
            return std::nullopt;
        s.rows = *rows;
        m_orders.push_back(std::move(s));
        kept = m_orders.end() - 1;
    }
    Sampled &s = *kept;
    // The last kept key not after the row's, and the number of rows up to the next one.
    const auto findLower = [&s, &key]() -> std::optional<size_t> {
        const auto next = std::upper_bound(s.marks.begin(), s.marks.end(), *key,
                                           [](const Key &k, const Mark &m) { return compareKeys(k, m.key) < 0; });
        if (next == s.marks.begin())
            return std::nullopt;
        return size_t(next - s.marks.begin()) - 1;
    };
    std::optional<size_t> lower = findLower();
    const auto upperOf = [&s](std::optional<size_t> below) -> std::optional<size_t> {
        const size_t next = below ? *below + 1 : 0;
        return next < s.marks.size() ? std::optional<size_t>(next) : std::nullopt;
    };
    const auto rowsBetween = [&s](std::optional<size_t> below, std::optional<size_t> above) {
        return (above ? s.marks[*above].before : s.rows) - (below ? s.marks[*below].before : 0);
    };
    // Rows added between two kept keys since they were taken: more keys are taken there first,
    // so that no count walks more than twice the spacing.
    if (rowsBetween(lower, upperOf(lower)) > 2 * kSpacing) {
        if (!sample(db, s, lower, upperOf(lower))) {
            m_orders.erase(kept);
            return std::nullopt;
        }
        lower = findLower();
    }
    const std::optional<qint64> between = countFrom(db, order, lower ? &s.marks[*lower].key : nullptr, *key);
    return placeOf(between ? std::optional<qint64>((lower ? s.marks[*lower].before : 0) + *between) : std::nullopt,
                   *key);
}

OrderPlaces::Write OrderPlaces::beginWrite(sqlite3 *db, const QString &table, std::optional<qint64> rowid)
{
    Write w;
    if (m_orders.empty())
        return w;
    w.before = writeStampOf(db);
    // A write inside a transaction may still be rolled back: the keys are not kept past it.
    if (!w.before || sqlite3_get_autocommit(db) == 0) {
        clear();
        w.before.reset();
        return w;
    }
    std::erase_if(m_orders, [&w](const Sampled &s) { return s.stamp != *w.before; });
    w.ofStoredRow = rowid.has_value();
    for (const Sampled &s : m_orders)
        w.keysBefore.push_back(rowid && sameName(s.order.table, table) ? keysOf(db, s.order, *rowid) : std::nullopt);
    return w;
}

void OrderPlaces::finishWrite(sqlite3 *db, const Write &write, const QString &table, std::optional<qint64> rowid,
                              std::optional<int> rowsWritten)
{
    if (!write.before || m_orders.empty())
        return;
    // Kept only when the write changed at most one row and nothing else changed the file.
    const std::optional<WriteStamp> after = writeStampOf(db);
    if (!rowsWritten || *rowsWritten < 0 || *rowsWritten > 1 || !after
        || after->dataVersion != write.before->dataVersion
        || after->ownChanges != write.before->ownChanges + *rowsWritten || write.keysBefore.size() != m_orders.size()) {
        clear();
        return;
    }
    std::vector<Sampled> kept;
    for (size_t i = 0; i < m_orders.size(); ++i) {
        Sampled &s = m_orders[i];
        if (*rowsWritten == 1 && sameName(s.order.table, table)) {
            // The row as it stood (a change or a delete) is gone from its place, and the row as it
            // stands now (an add or a change) has taken its own.
            const std::optional<Key> &gone = write.keysBefore[i];
            const std::optional<Key> now = rowid ? keysOf(db, s.order, *rowid) : std::nullopt;
            if ((rowid && !now) || (write.ofStoredRow && !gone))
                continue; // not known where: this order's keys are taken anew when asked for
            if (gone)
                shift(s, *gone, -1);
            if (now)
                shift(s, *now, +1);
        }
        s.stamp = *after;
        kept.push_back(std::move(s));
    }
    m_orders = std::move(kept);
}
