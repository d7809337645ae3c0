#pragma once
// Where a row stands in the order of a table's index, without counting every row before it.
// Along each order that was asked for, the keys of one row in every kSpacing are kept, each with
// the number of rows before it; a row's place is the number of the nearest kept key before it and
// a count of the few rows between the two. The keys are taken by one reading of the order, stay
// true through this connection's own writes of one row (each moves the numbers of the keys after
// the row it wrote by one), and are taken anew after any other write, by this program or another.
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// What has been written to a file: by this connection (rows changed) and by any other (SQLite's
// data version). Two equal stamps mean that nothing was written in between.
struct WriteStamp {
    qint64 dataVersion = -1;
    qint64 ownChanges = -1;
    bool operator==(const WriteStamp &) const = default;
};
std::optional<WriteStamp> writeStampOf(sqlite3 *db);

// One value of a key as SQLite stores it: its storage class and its value.
struct KeyValue {
    int type = 0; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    qint64 integer = 0;
    double real = 0;
    std::string bytes; // a text in UTF-8, or a blob
};
// SQLite's order of two values in the binary collation: null, numbers, texts, blobs.
int compareKeyValues(const KeyValue &a, const KeyValue &b);

class OrderPlaces
{
public:
    // One kept key in so many rows: a place costs a count of at most twice as many rows.
    static constexpr qint64 kSpacing = 256;

    // An order of a table: the key columns of `index`, then the rowid; without an index, the
    // stored order (the rowid alone). Its keys hold no null and compare in the binary collation
    // (Database::indexKeysCountable), as the comparison of kept keys here assumes.
    struct Order {
        QString table;
        QString index;
        QStringList columns;
    };
    struct Place {
        qint64 before = 0; // the rows before the row in the order
        QVariantList keys; // the row's keys in the order, then its rowid
    };
    // The place of the row `rowid` in `order`; nothing when there is no such row, or when the
    // engine failed (the caller then looks for the row). Inside a transaction, and in a file
    // whose texts are not in UTF-8, it is counted from the first row.
    std::optional<Place> place(sqlite3 *db, const Order &order, qint64 rowid);

    // A write of at most one row of `table`, outside any transaction: begun with the row it may
    // change or delete (nothing for an add), finished with the row as it stands afterwards
    // (nothing after a delete) and the number of rows the engine wrote (nothing on a failure).
    // Whatever else happened in between drops the kept keys.
    struct Write {
        std::optional<WriteStamp> before;
        bool ofStoredRow = false; // a change or a delete: the row stood somewhere before
        std::vector<std::optional<std::vector<KeyValue>>> keysBefore; // per kept order
    };
    Write beginWrite(sqlite3 *db, const QString &table, std::optional<qint64> rowid);
    void finishWrite(sqlite3 *db, const Write &write, const QString &table, std::optional<qint64> rowid,
                     std::optional<int> rowsWritten);

    void clear()
    {
        m_orders.clear();
        m_utf8.reset();
    }
    // The rows read so far to take keys: a whole order's reading adds all its rows, the taking of
    // more keys between two others the rows between them.
    qint64 rowsSampled() const { return m_rowsSampled; }

private:
    using Key = std::vector<KeyValue>;
    struct Mark {
        Key key;
        qint64 before = 0;
    };
    struct Sampled {
        Order order;
        std::vector<Mark> marks; // in the order's order
        qint64 rows = 0;
        WriteStamp stamp;
    };
    // Takes a key in every kSpacing rows from the kept key `lower` (the first row when nothing)
    // up to the kept key `upper` (the last row when nothing); gives the rows read.
    std::optional<qint64> sample(sqlite3 *db, Sampled &s, std::optional<size_t> lower, std::optional<size_t> upper);
    static void shift(Sampled &s, const Key &key, int by);

    std::vector<Sampled> m_orders;
    qint64 m_rowsSampled = 0;
    // Whether the file's texts are in UTF-8, the bytes whose order the kept keys compare; a file
    // in UTF-16 is ordered by other bytes, and its places are counted from the first row.
    std::optional<bool> m_utf8;
};
