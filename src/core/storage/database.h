#pragma once
// The working database and the recordsets that every window shares: one small adapter over
// SQLite through Qt SQL. Texts typed by the user reach the engine only as bound parameters.
#include "core/common/result.h"
#include "core/storage/orderplaces.h"
#include "core/text/failuretext.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

using FieldValues = QList<QPair<QString, QVariant>>;

class Database
{
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // A path without an extension names the file with ".mdb", as the program has always done.
    static QString withDefaultExtension(const QString &path);

    // A failure of open() carries the message of a database that cannot be opened
    // (FailedTask::Start); a failure of execute(), executeAll(), transaction() or commit() the
    // message of data not stored (FailedTask::Save). Their detail is the engine's text, also kept
    // in lastError(); a caller that knows better what failed builds its own message from it.

    // Opens an existing database file for reading and writing. Fails when the file is missing
    // or is not a database.
    Status open(const QString &path);
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }
    QSqlDatabase handle() const;
    QString lastError() const { return m_lastError; }

    // Runs a statement without a result. Every statement is committed when it returns.
    Status execute(const QString &sql, const QVariantList &binds = {});
    // Runs several statements as one transaction: all of them or none.
    Status executeAll(const QStringList &statements);
    // Adds a row; gives its rowid.
    std::optional<qint64> insert(const QString &table, const FieldValues &fields);
    bool update(const QString &table, qint64 rowid, const FieldValues &fields);
    bool remove(const QString &table, qint64 rowid);
    // Change or delete the row `rowid` only while it still holds `expected` (each field equal, a
    // null only to a null), in one statement, so that no other writer can come in between. They
    // give the number of rows written: 0 when the row was changed or removed meanwhile.
    std::optional<int> updateIfUnchanged(const QString &table, qint64 rowid, const FieldValues &expected,
                                         const FieldValues &fields);
    std::optional<int> removeIfUnchanged(const QString &table, qint64 rowid, const FieldValues &expected);
    // The single row of a query such as a count or a sum.
    std::optional<QSqlRecord> singleRow(const QString &sql, const QVariantList &binds = {});
    bool hasTable(const QString &name);
    bool hasIndex(const QString &name);
    // The columns of an index, in key order; empty when there is no such index.
    QStringList indexColumns(const QString &index);
    // Whether the rows' order by the index can be counted with one range of its keys: every key
    // is a column that holds no null, ascending, in the binary collation.
    bool indexKeysCountable(const QString &index);
    QString indexTable(const QString &index);
    bool dropTable(const QString &name);

    // What has been written to the file: by this connection (rows changed) and by any other
    // (SQLite's data version). Two equal stamps mean that nothing was written in between.
    using WriteStamp = ::WriteStamp;
    std::optional<WriteStamp> writeStamp();

    // The place of the row `rowid` in an order of its table whose keys are countable
    // (indexKeysCountable): the rows before it, counted from the nearest of the keys kept along
    // that order. The kept keys follow this connection's own writes of one row (insert, update,
    // remove and their conditional forms); any other write has them taken anew.
    std::optional<OrderPlaces::Place> placeInOrder(const OrderPlaces::Order &order, qint64 rowid);
    const OrderPlaces &orderPlaces() const { return m_places; }

    Status transaction();
    Status commit();
    bool rollback();
    // Whether a transaction of this connection is open, whose writes may still be rolled back.
    bool inTransaction();

    void setError(const QString &text) { m_lastError = text; }

private:
    // The failure of `task` with lastError() as its detail.
    Failure failure(FailedTask task) const;
    // Prepares `sql`, binds `binds` in order and runs it; false with lastError() on a failure.
    bool run(QSqlQuery &q, const QString &sql, const QVariantList &binds);
    // Runs one statement; gives the number of rows it wrote, or nothing on an engine error.
    std::optional<int> rowsWritten(const QString &sql, const QVariantList &binds);

    QString m_connection;
    QString m_path;
    QString m_lastError;
    OrderPlaces m_places;
};

// A query's rows as a grid shows them, read a page at a time. Each page is one short statement
// that is read to its end, so no statement stays open between two pages: while the rows are on
// screen the database file is free for other programs.
// Without a known number of rows, the model grows: the first page holds as many rows as a grid
// needs at first; each further page as many as are already read, so that reading a long result
// to its end takes few statements. With the number of rows known (a whole table, counted), every
// row is there at once and a page of kPageRows rows is read where a row is asked for; at most
// kKeptPages pages are kept, so that a long list takes the same memory wherever it is looked at.
class PagedQueryModel : public QAbstractTableModel
{
public:
    static constexpr int kFirstPage = 256;
    static constexpr int kPageRows = 256;
    static constexpr int kKeptPages = 16;

    // Runs the query for its first page. On failure (a reading failure, the engine's text as its
    // detail) the model is left empty. `knownRows` is the number of rows of the query when it is
    // known.
    Status start(const QSqlDatabase &db, const QString &sql, const QVariantList &binds,
                 std::optional<int> knownRows = std::nullopt);
    // Whether every row is there at once, read where it is asked for.
    bool isSparse() const { return m_sparse; }
    // A sparse model: keeps the rows from `first` on as read by the caller with `before` (the rows
    // just before the first of `from`, last first: a descending reading) and `from` (ascending),
    // each a statement with the query's columns. False, with nothing kept, when either fails.
    bool keepRowsAround(int first, const QString &before, const QVariantList &beforeBinds, const QString &from,
                        const QVariantList &fromBinds);
    void clear();
    // Takes the row `row` out of the rows kept, as after its delete by this program: the rows
    // after it move up by one, and nothing is read again.
    bool dropRow(int row);
    // The engine's text of a page that could not be read; the rows before it stay.
    QString pageError() const { return m_pageError; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

    // The columns of the result, without values.
    QSqlRecord record() const { return m_record; }
    // One row with its values.
    QSqlRecord record(int row) const;

private:
    // The cells read, row by row, kept as the engine gave them: a value is made only when a cell
    // is asked for (a grid asks for the few on its screen, not for every cell of a page).
    struct Cells {
        struct Cell {
            qint64 number; // an integer, the bits of a real, or where a text's bytes start
            int bytes; // the length of a text or a byte array
            quint8 type; // RowReader::CellType
        };
        std::vector<Cell> cells;
        std::vector<char> bytes; // the texts (UTF-8) and byte arrays, one after another
        void clear() // gives the memory back
        {
            cells = {};
            bytes = {};
        }
    };
    // Reads up to `limit` rows from `offset` into `into`; gives the number of rows read, or a
    // reading failure with the engine's text as its detail. The first reading of a start also
    // gives the result's columns.
    Result<int> readPage(int offset, int limit, Cells &into, QSqlRecord *columnsRead = nullptr) const;
    // Reads every row of a statement into `into`; gives the number of rows read.
    Result<int> readRows(const QString &sql, const QVariantList &binds, Cells &into,
                         QSqlRecord *columnsRead = nullptr) const;

    static QVariant valueOf(const Cells &cells, qsizetype cell);
    // The value of a cell; in a sparse model its page is read first when it is not kept.
    QVariant cellValue(int row, int column) const;

    QSqlDatabase m_db;
    QString m_sql;
    QVariantList m_binds;
    QSqlRecord m_record;
    Cells m_values;
    int m_rows = 0;
    bool m_atEnd = true;
    mutable QString m_pageError; // also set where a sparse model reads a page
    QHash<int, QVariant> m_captions;
    // The sparse model's pages: page number -> its rows' cells and their number, and the pages in
    // the order in which they were read (the oldest is given back first).
    struct Page {
        int first = 0; // the page's first row
        int rows = 0; // the rows read
        int span = 0; // the rows it stands for: as many as were asked for, even past the end
        Cells cells;
    };
    bool m_sparse = false;
    mutable std::vector<Page> m_pages; // in the order in which they were read
    // Keeps `page` of a sparse model, giving back the oldest kept page when there are enough.
    void keepPage(Page page) const;
};

// The selection of a list of rows: the current row is always the highlighted one. Whatever a grid
// asks (clear, deselect, toggle), the current row stays selected; only a list without a current
// row has nothing highlighted.
class CurrentRowSelection : public QItemSelectionModel
{
public:
    using QItemSelectionModel::QItemSelectionModel;
    using QItemSelectionModel::select;

    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;
    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;

private:
    void keepCurrentHighlighted();
};

// A query result with a current row. Table-type recordsets list a whole table in the order of
// their current index (no index: the stored order); query recordsets hold the result of one query.
// A grid that shows the recordset shares its selection model, so the grid's highlighted line and
// the recordset's current row are one and the same.
class RowReader;
struct sqlite3;
struct sqlite3_stmt;

// Reading a field of the current row by name, for a reader that finds a field's column
// (columnOf) and reads a cell of the current row (valueAt).
template<typename Reader> class NamedFieldReading
{
public:
    QVariant value(const QString &field) const
    {
        const Reader &reader = static_cast<const Reader &>(*this);
        return reader.valueAt(reader.columnOf(field));
    }
    // A null reads as an empty text.
    QString text(const QString &field) const
    {
        const QVariant v = value(field);
        return v.isNull() ? QString() : v.toString();
    }
    qint64 number(const QString &field) const { return value(field).toLongLong(); }
};

class Recordset : public NamedFieldReading<Recordset>
{
public:
    ~Recordset();
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    // A table-type recordset; with an index, its rows come in that index's order at once.
    static std::unique_ptr<Recordset> openTable(Database &db, const QString &table, const QString &index = QString());
    static std::unique_ptr<Recordset> openQuery(Database &db, const QString &sql, const QVariantList &binds = {});
    // The start of a query of every column of one table and each row's rowid ("SELECT ... "),
    // to be followed by its "FROM table", conditions and order: the rows of such a query can be
    // found by their rowid (makeCurrentByRowid, currentRowid) and written where they are shown. A
    // query that selects no rowid gives -1 for every row.
    static QString selectWithRowid();

    bool isTable() const { return m_isTable; }
    // The table name as it was passed (for a table-type recordset) or the query text.
    QString name() const { return m_name; }
    // The statement the rows come from and its bound values.
    QString sql() const { return m_sql; }
    QVariantList binds() const { return m_binds; }
    QString lastError() const { return m_lastError; }
    bool isValid() const { return m_lastError.isEmpty(); }

    // Table-type only: the index whose order the rows follow; an empty name gives the stored order.
    // The rows are read again in that order. A failure carries the message of a failed reading
    // (FailedTask::Read) with the engine's text as its detail, also kept in lastError().
    Status setIndex(const QString &index);
    QString index() const { return m_index; }

    // Re-reads the rows; the first row becomes current. A failure, told as setIndex's, leaves the
    // recordset empty: the caller shows it rather than an empty list. A table-type recordset
    // counts its rows first, unless the caller knows their number (`knownRows`).
    Status requery(std::optional<int> knownRows = std::nullopt);

    PagedQueryModel *model() const { return m_model.get(); }
    // Shared with the grids that show the recordset. While there is a current row it is the one
    // highlighted row: a click below the rows, Ctrl+click or Ctrl+Space cannot take the highlight
    // away from it, and moving the current row moves the highlight along.
    QItemSelectionModel *selection() const { return m_selection.get(); }

    // The number of rows, exactly.
    int recordCount();
    bool isEmpty();

    // The row `row` goes from the rows read without reading them again, the first row current as
    // after a requery, when its delete was the one write to the file since they were read:
    // `before` is the file's stamp just before the delete. False, with nothing changed, otherwise.
    bool dropDeletedRow(int row, const std::optional<Database::WriteStamp> &before);

    int currentRow() const;
    bool hasCurrent() const { return currentRow() >= 0; }
    void setCurrentRow(int row);
    bool makeCurrentByRowid(qint64 rowid);
    qint64 currentRowid() const;
    // The table of a table-type recordset; empty for a query.
    QString sourceTable() const { return m_sourceTable; }

    // Reading from the first row to the end, as the report and the export do.
    void moveFirst();
    void moveNext();
    bool eof() const;
    // Position of the current row in percent, 100 at the last row.
    double percentPosition();
    // Leaves the recordset with no current row, as after reading past its last row.
    void moveToEnd();
    // A reading of the same rows from the first to the last that keeps none of them.
    std::unique_ptr<RowReader> reader() const;

    // Values of the current row; a field name matches without regard to letter case.
    QVariant valueAt(int column) const;
    int fieldCount() const; // the columns of the source, without the hidden rowid
    QString fieldName(int column) const;
    int columnOf(const QString &field) const;

private:
    Recordset(Database &db, bool isTable, QString name);
    bool run(std::optional<int> knownRows = std::nullopt);
    bool useIndex(const QString &index);
    bool ensureRow(int row);
    // Where the row `rowid` stands in a table-type recordset's order, counted on the order's
    // index from the nearest key the database keeps along it (Database::placeInOrder), without
    // reading the rows before it; nothing when it cannot be counted so (the caller then looks
    // for the row).
    struct CountedPlace {
        int row = -1;
        QVariantList keys; // the row's keys in the order, then its rowid
    };
    std::optional<CountedPlace> countedPosition(qint64 rowid);
    // Reads the rows around `place` by the order's keys (not by their number) into the model.
    bool readRowsAround(const CountedPlace &place);

    Database &m_db;
    bool m_isTable;
    QString m_name;
    QString m_sql;
    QString m_sourceTable;
    QVariantList m_binds;
    QString m_index;
    QStringList m_orderColumns;
    bool m_orderCountable = true; // indexKeysCountable of the order's index
    QString m_lastError;
    int m_count = -1;
    std::optional<Database::WriteStamp> m_readStamp; // the file as the rows were read
    int m_fieldCount = 0;
    mutable QHash<QString, int> m_columnOf; // lower-case field name -> column, filled as asked
    std::unique_ptr<PagedQueryModel> m_model;
    std::unique_ptr<QItemSelectionModel> m_selection;
};

// Reads the rows of a query once, from the first to the last, holding only the current one, so
// that a reading of any length takes the same memory. Field names match without regard to letter
// case; the hidden rowid column of a recordset's query is not counted among the fields.
// It steps the engine's statement itself and makes only the cells asked for into values, of the
// same types as a QSqlQuery gives (an integer as qlonglong, a real as double, a text as QString,
// a null as a null QString); the report and the export read every row through it.
class RowReader : public NamedFieldReading<RowReader>
{
public:
    RowReader(Database &db, const QString &sql, const QVariantList &binds = {});
    RowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    bool isValid() const { return m_lastError.isEmpty(); }
    QString lastError() const { return m_lastError; }

    // Moves to the next row (the first at the first call). False at the end and on an error,
    // whose description lastError then gives.
    bool next();
    // The rows read so far, the current one included.
    qint64 rowsRead() const { return m_rowsRead; }

    int fieldCount() const { return m_fieldCount; }
    int columnOf(const QString &field) const;
    QVariant valueAt(int column) const;
    // The columns of the result as a record without values, the hidden rowid included.
    QSqlRecord columns() const { return m_record; }

    // A cell of the current row as the engine holds it, for a reader that keeps cells compactly:
    // its type, its integer or real, or its bytes (a text in UTF-8), valid until the next row.
    enum CellType : quint8 { Null, Integer, Real, Text, Blob };
    CellType typeAt(int column) const;
    qint64 integerAt(int column) const;
    double realAt(int column) const;
    QByteArrayView bytesAt(int column) const;
    // The value a cell of that type reads as: `number` holds an integer or the bits of a real,
    // `bytes` a text in UTF-8 or a byte array.
    static QVariant cellValue(CellType type, qint64 number = 0, QByteArrayView bytes = {});

private:
    // Gives back the statement, so that a kept reader holds no lock on the file.
    void finish();

    sqlite3 *m_engine = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QString m_lastError;
    qint64 m_rowsRead = 0;
    int m_fieldCount = 0;
    bool m_atRow = false;
    QHash<QString, int> m_columns; // lower-case field name -> column
    QSqlRecord m_record;
};

// The condition of a name search: the column contains the bound text as a plain substring, ASCII
// letter case ignored; wildcard characters and quotes in the text are ordinary characters. A text
// of Hangul initial consonants alone matches the names whose initials contain it (namematch.h).
QString containsCondition(const QString &column);
