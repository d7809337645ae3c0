/*
 * Holds one Qt SQLite connection and the reading and browsing built on it. Database opens the
 * file, runs statements and leaves the reason of a failure in m_lastError; its row writes stand
 * between m_places.beginWrite and finishWrite, so the places kept for an order follow the data.
 * Recordset builds the SELECT and hands it to PagedQueryModel, which reads pages of rows through
 * RowReader, while a CurrentRowSelection over that model keeps the current row. RowReader steps
 * the engine's own statement on the handle taken out of the Qt connection. The Database must stay
 * open while a Recordset is in use, since further pages are read on demand.
 */
#include "core/storage/database.h"

#include "core/storage/namematch.h"
#include "core/text/failuretext.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <bit>

namespace {

// Qt keeps its connections in one process-wide table by name, so each Database needs a name of its
// own; the counter is atomic so that two made at once on different threads still differ.
QAtomicInt connectionCounter;
// The name under which a SELECT carries the rowid. Recordset::run and RowReader leave it out of
// their field count when it is the last column; a rowid selected earlier in the list counts as an
// ordinary field.
const char *const kRowidColumn = "_rowid_";

QString engineText(const QSqlError &e)
{
    // The engine's own message comes first; text() stands in when the failure came from Qt and the
    // engine said nothing.
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}

// Gives the engine handle behind a Qt connection, or null when there is no driver or it is not
// SQLite. The handle still belongs to Qt: it must not be closed here and is dead once the
// connection closes.
sqlite3 *engineOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The variant's data is untyped, so the type name is compared before the cast below reads it
    // as a pointer.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

// Table and column names cannot be bound as values, so they are put into the SQL text in quotes,
// an inner quote doubled: a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// A null text is bound as an empty one: the tables hold no nulls in their text columns.
QVariant bindable(const QVariant &v)
{
    // Only a variant of type QString is changed; a null of another type stays as it is and is
    // bound as a null.
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QString(QLatin1String(""));
    return v;
}

// The condition that picks the row `rowid` while it holds `expected`: "rowid = ? AND "f" IS ?
// ..."; IS compares a null only to a null.
QString unchangedCondition(const FieldValues &expected)
{
    // The caller binds the rowid first and then the expected values in this same order.
    QStringList parts = {QStringLiteral("rowid = ?")};
    for (const auto &f : expected)
        parts << quoteIdent(f.first) + QStringLiteral(" IS ?");
    return parts.join(QStringLiteral(" AND "));
}

} // namespace

void CurrentRowSelection::select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command)
{
    QItemSelectionModel::select(selection, command);
    keepCurrentHighlighted();
}

// A move with the flag NoUpdate changes the current row but leaves the selection behind; the call
// after it brings the highlight along.
void CurrentRowSelection::setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    QItemSelectionModel::setCurrentIndex(index, command);
    keepCurrentHighlighted();
}

// Keeps the rule that a valid current row is also a selected one. The qualified call goes to the
// base class, so the override of select() is not entered again from here. It follows that clearing
// the selection alone has no lasting effect: the current index must be cleared first.
void CurrentRowSelection::keepCurrentHighlighted()
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && !isRowSelected(current.row(), current.parent()))
        QItemSelectionModel::select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The column goes into the text as given, without quotes; the one question mark is left for the
// caller to bind the searched text to.
QString containsCondition(const QString &column)
{
    return QStringLiteral("name_contains(%1, ?)").arg(column);
}

// Only the name is fixed here; the connection enters Qt's table in open(), which is why isOpen()
// and close() first ask whether the name is known.
Database::Database() : m_connection(QStringLiteral("stockreturn-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) { }

Database::~Database()
{
    close();
}

// "data/stock" becomes "data/stock.mdb" and "stock.db" stays as it is. "stock." stays too: its
// suffix is empty, but the closing dot counts as a choice made by whoever typed it.
QString Database::withDefaultExtension(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.suffix().isEmpty() && !fi.fileName().endsWith(QLatin1Char('.')))
        return path + QStringLiteral(".mdb");
    return path;
}

// On success the connection is ready and m_path is set; on a failure no connection stays, m_path
// is empty and m_lastError holds the reason. A database already open is closed first, even when
// the new one then fails.
Status Database::open(const QString &path)
{
    close();
    m_lastError.clear();
    const QString file = withDefaultExtension(path);
    const QFileInfo info(file);
    // A folder is told apart first, since isFile() is false for it as well and it would be
    // reported as not found.
    if (info.isDir()) {
        m_lastError = QStringLiteral("'%1'은(는) 파일이 아니라 폴더입니다.").arg(file);
        return failure(FailedTask::Start);
    }
    if (!info.isFile()) {
        m_lastError = QStringLiteral("'%1' 파일을 찾을 수 없습니다.").arg(file);
        return failure(FailedTask::Start);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        // The name and the options take effect in db.open(), so they are set before it. With the
        // timeout, a statement that finds the file locked by another connection waits up to 5000
        // ms before it fails.
        db.setDatabaseName(file);
        // Never create a file by accident: the file must exist and is opened read-write.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI=0;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            m_lastError = engineText(db.lastError());
            // Qt wants no QSqlDatabase object left that refers to a connection when it is removed;
            // the local one is emptied first. The block around it ends its life on the good path
            // for the same reason.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            return failure(FailedTask::Start);
        }
        if (const Status registered = registerNameMatching(db); !registered) {
            // The engine's own words where it gave any, as for every other failure of open().
            m_lastError = registered.detail().isEmpty() ? registered.message() : registered.detail();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            return failure(FailedTask::Start);
        }
    }
    m_path = file;
    // Reading the schema tells a database from any other file.
    QSqlQuery q(handle());
    // SQLite opens a file without looking into it, so db.open() succeeds on a text file too; this
    // first read is what fails there.
    if (!q.exec(QStringLiteral("PRAGMA schema_version"))) {
        m_lastError = engineText(q.lastError());
        // The query still refers to the connection, so it is let go before close() removes it.
        q = QSqlQuery();
        close();
        return failure(FailedTask::Start);
    }
    // The setting belongs to the connection and not to the file, so it is made at every open. With
    // FULL the engine waits for the disk at each commit.
    q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    return {};
}

// May be called again or before any open(): without a connection of this name only the path and
// the places are cleared.
void Database::close()
{
    if (QSqlDatabase::contains(m_connection)) {
        {
            // The argument false keeps Qt from opening the connection just because it is looked
            // up. The inner block ends the local object before the connection is removed.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_path.clear();
    // Places noted for one file mean nothing for the next one opened.
    m_places.clear();
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

// The result shares the connection. Objects made from it, queries included, should be gone before
// close().
QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_connection, false);
}

// A statement that touches no row is a success here; a caller that needs the number uses
// rowsWritten(). The failure is worded as a failed save whatever the statement was.
Status Database::execute(const QString &sql, const QVariantList &binds)
{
    if (!rowsWritten(sql, binds))
        return failure(FailedTask::Save);
    return {};
}

// Both the message and the detail come from m_lastError, so it has to be set before this is
// called.
Failure Database::failure(FailedTask task) const
{
    return Failure {failureText(task, m_lastError), m_lastError};
}

// Binds by position: the first value goes to the first question mark. On success m_lastError keeps
// whatever it held before, so callers go by the result and not by the text.
bool Database::run(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    bool done = q.prepare(sql);
    if (done) {
        for (const QVariant &v : binds)
            q.addBindValue(v);
        done = q.exec();
    }
    if (!done)
        m_lastError = engineText(q.lastError());
    return done;
}

// Nothing means that the statement failed; 0 means that it ran and matched no row.
std::optional<int> Database::rowsWritten(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(handle());
    if (!run(q, sql, binds))
        return std::nullopt;
    return q.numRowsAffected();
}

// All statements take effect or, when one fails, none: the first failure rolls back and is what
// the caller gets. SQLite does not nest BEGIN, so a call inside an open transaction fails at the
// start and runs nothing.
Status Database::executeAll(const QStringList &statements)
{
    if (Status begun = transaction(); !begun)
        return begun;
    for (const QString &s : statements) {
        if (Status done = execute(s); !done) {
            rollback();
            m_lastError = done.detail();
            return done;
        }
    }
    return commit();
}

// Gives the rowid of the new row. Two fields a and b make INSERT INTO "t" ("a","b") VALUES (?,?),
// the values bound in the order of the list; a null text is stored as an empty one.
std::optional<qint64> Database::insert(const QString &table, const FieldValues &fields)
{
    QStringList names;
    QStringList marks;
    for (const auto &f : fields) {
        names << quoteIdent(f.first);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(handle());
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quoteIdent(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!q.prepare(sql)) {
        m_lastError = engineText(q.lastError());
        return std::nullopt;
    }
    for (const auto &f : fields)
        q.addBindValue(bindable(f.second));
    // Noted last before the exec, with the values already bound, so that nothing else happens
    // between the note and the write. There is no rowid to name yet.
    const OrderPlaces::Write noted = m_places.beginWrite(engineOf(handle()), table, std::nullopt);
    if (!q.exec()) {
        m_lastError = engineText(q.lastError());
        // After a failed insert the places are dropped altogether instead of being carried
        // forward.
        m_places.clear();
        return std::nullopt;
    }
    const qint64 rowid = q.lastInsertId().toLongLong();
    m_places.finishWrite(engineOf(handle()), noted, table, rowid, 1);
    return rowid;
}

// The row must exist: no row matched is reported as a failure, unlike in updateIfUnchanged().
// Writing the values a row already holds still counts as one row in SQLite, so that is no failure.
bool Database::update(const QString &table, qint64 rowid, const FieldValues &fields)
{
    QStringList sets;
    for (const auto &f : fields)
        sets << quoteIdent(f.first) + QStringLiteral(" = ?");
    QSqlQuery q(handle());
    if (!q.prepare(
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(quoteIdent(table), sets.join(QLatin1Char(','))))) {
        m_lastError = engineText(q.lastError());
        return false;
    }
    for (const auto &f : fields)
        q.addBindValue(bindable(f.second));
    // The rowid is bound last because its mark stands in the WHERE, after those of the SET.
    q.addBindValue(rowid);
    const OrderPlaces::Write noted = m_places.beginWrite(engineOf(handle()), table, rowid);
    const bool done = q.exec();
    // Called after a failure too, with no row count, so that every beginWrite here has its
    // finishWrite.
    m_places.finishWrite(engineOf(handle()), noted, table, rowid,
                         done ? std::optional<int>(q.numRowsAffected()) : std::nullopt);
    if (!done) {
        m_lastError = engineText(q.lastError());
        return false;
    }
    if (q.numRowsAffected() != 1) {
        m_lastError = QStringLiteral("고칠 행이 없습니다.");
        return false;
    }
    return true;
}

// True means that the statement ran, even when no row had this rowid.
bool Database::remove(const QString &table, qint64 rowid)
{
    const OrderPlaces::Write noted = m_places.beginWrite(engineOf(handle()), table, rowid);
    const std::optional<int> rows
        = rowsWritten(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdent(table)), {rowid});
    // No rowid is given for the state after the write, since the row is then gone.
    m_places.finishWrite(engineOf(handle()), noted, table, std::nullopt, rows);
    return rows.has_value();
}

std::optional<int> Database::updateIfUnchanged(const QString &table, qint64 rowid, const FieldValues &expected,
                                               const FieldValues &fields)
{
    // The test and the write are one statement, so no other connection can write between them.
    // With qty expected as 5 and set to 3 it reads SET "qty" = ? WHERE rowid = ? AND "qty" IS ?,
    // bound to 3, the rowid and 5. If another program has made it 4 meanwhile, the result is 0
    // rows and its value stays; a row that is gone gives 0 as well.
    QStringList sets;
    QVariantList binds;
    for (const auto &f : fields) {
        sets << quoteIdent(f.first) + QStringLiteral(" = ?");
        binds << bindable(f.second);
    }
    binds << rowid;
    // Expected values go in as given, without bindable(), so that a null can match a stored null
    // through IS.
    for (const auto &f : expected)
        binds << f.second;
    const OrderPlaces::Write noted = m_places.beginWrite(engineOf(handle()), table, rowid);
    const std::optional<int> rows
        = rowsWritten(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(quoteIdent(table), sets.join(QLatin1Char(',')), unchangedCondition(expected)),
                      binds);
    m_places.finishWrite(engineOf(handle()), noted, table, rowid, rows);
    return rows;
}

// Deletes under the same condition as updateIfUnchanged(): 1 when the row was deleted, 0 when it
// had changed or was gone, nothing when the statement failed.
std::optional<int> Database::removeIfUnchanged(const QString &table, qint64 rowid, const FieldValues &expected)
{
    QVariantList binds = {rowid};
    for (const auto &f : expected)
        binds << f.second;
    const OrderPlaces::Write noted = m_places.beginWrite(engineOf(handle()), table, rowid);
    const std::optional<int> rows = rowsWritten(
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoteIdent(table), unchangedCondition(expected)), binds);
    m_places.finishWrite(engineOf(handle()), noted, table, std::nullopt, rows);
    return rows;
}

// Gives the first row and ignores further ones. Nothing is returned both for a failure and for an
// empty result; m_lastError tells them apart, as it is empty when there simply was no row. The
// query ends with the function, so no read lock outlives it.
std::optional<QSqlRecord> Database::singleRow(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    if (!run(q, sql, binds))
        return std::nullopt;
    if (!q.next()) {
        m_lastError = engineText(q.lastError());
        return std::nullopt;
    }
    return q.record();
}

// A failed query also reads as false. SQLite ignores the case of ASCII letters in names, hence
// lower() on both sides.
bool Database::hasTable(const QString &name)
{
    auto r = singleRow(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"), {name});
    return r && r->value(0).toInt() > 0;
}

bool Database::hasIndex(const QString &name)
{
    return !indexTable(name).isEmpty();
}

QString Database::indexTable(const QString &index)
{
    auto r = singleRow(
        QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND lower(name) = lower(?)"), {index});
    return r ? r->value(0).toString() : QString();
}

// Gives the key columns in key order, or an empty list when there is no such index or it cannot be
// read.
QStringList Database::indexColumns(const QString &index)
{
    QStringList cols;
    auto r = singleRow(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND lower(name) = lower(?)"),
                       {index});
    if (!r)
        return cols;
    QSqlQuery q(handle());
    if (!q.exec(QStringLiteral("PRAGMA index_info(%1)").arg(quoteIdent(r->value(0).toString()))))
        return cols;
    QList<QPair<int, QString>> keyed;
    while (q.next())
        keyed.append({q.value(0).toInt(), q.value(2).toString()});
    std::sort(keyed.begin(), keyed.end());
    for (const auto &k : keyed)
        cols << k.second;
    return cols;
}

std::optional<Database::WriteStamp> Database::writeStamp()
{
    return writeStampOf(engineOf(handle()));
}

// Asks the engine itself, so a BEGIN sent through execute() counts as well as one from
// transaction().
bool Database::inTransaction()
{
    sqlite3 *engine = engineOf(handle());
    return engine != nullptr && sqlite3_get_autocommit(engine) == 0;
}

std::optional<OrderPlaces::Place> Database::placeInOrder(const OrderPlaces::Order &order, qint64 rowid)
{
    return m_places.place(engineOf(handle()), order, rowid);
}

// Tells whether the order of the index is the one that comparing its columns as a row value gives,
// which readRowsAround() builds on. Each key must be a plain ascending column with BINARY
// collation and NOT NULL. A null would break it: the row has a place in the index, but a
// comparison such as (k, rowid) < (?, ?) gives null for it and leaves it out.
bool Database::indexKeysCountable(const QString &index)
{
    const QString table = indexTable(index);
    if (table.isEmpty())
        return false;
    QSet<QString> notNull;
    QSqlQuery columns(handle());
    if (!columns.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(table))))
        return false;
    while (columns.next())
        if (columns.value(3).toInt() != 0)
            notNull.insert(columns.value(1).toString().toLower());
    QSqlQuery keys(handle());
    if (!keys.exec(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoteIdent(index))))
        return false;
    bool any = false;
    // Columns: seqno, cid, name, desc, coll, key.
    while (keys.next()) {
        if (keys.value(5).toInt() == 0)
            continue; // the rowid that closes every index entry
        any = true;
        // A negative cid stands for the rowid or an expression instead of a named column.
        if (keys.value(1).toInt() < 0 || keys.value(3).toInt() != 0
            || keys.value(4).toString().compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0
            || !notNull.contains(keys.value(2).toString().toLower()))
            return false;
    }
    return any;
}

bool Database::dropTable(const QString &name)
{
    return execute(QStringLiteral("DROP TABLE %1").arg(quoteIdent(name))).ok();
}

// SQLite has no nested BEGIN: a second call before commit() or rollback() fails.
Status Database::transaction()
{
    if (!handle().transaction()) {
        m_lastError = engineText(handle().lastError());
        return failure(FailedTask::Save);
    }
    return {};
}

Status Database::commit()
{
    if (!handle().commit()) {
        m_lastError = engineText(handle().lastError());
        return failure(FailedTask::Save);
    }
    return {};
}

// Leaves m_lastError alone, so the reason for rolling back can still be read afterwards.
bool Database::rollback()
{
    return handle().rollback();
}

// ---------------------------------------------------------------------------------------------

Status PagedQueryModel::start(const QSqlDatabase &db, const QString &sql, const QVariantList &binds,
                              std::optional<int> knownRows)
{
    // Works in one of two ways. With knownRows the model is sparse: it reports that many rows at
    // once and reads pages wherever cells are asked for. Without it the rows are kept in one
    // block, m_values, which fetchMore() extends at its end.
    beginResetModel();
    m_db = db;
    m_sql = sql;
    m_binds = binds;
    m_record = QSqlRecord();
    m_values.clear();
    m_pages.clear();
    m_sparse = knownRows.has_value();
    m_rows = 0;
    // Stays true for a sparse model and after a failure, so that neither offers anything to fetch.
    m_atEnd = true;
    m_pageError.clear();
    const Result<int> rows = readPage(0, kFirstPage, m_values, &m_record);
    if (rows && m_sparse) {
        // The first page is kept as page 0; the rest are read where they are asked for.
        m_rows = std::max(*knownRows, rows.value());
        m_pages.push_back(Page {0, rows.value(), kFirstPage, std::move(m_values)});
        m_values = {};
    } else if (rows) {
        m_rows = rows.value();
        // A first page that came back short is the whole result; a full one may have more after
        // it.
        m_atEnd = m_rows < kFirstPage;
    } else {
        // A reading that broke off may have left some rows; they are dropped so that a failed
        // start shows an empty model.
        m_values.clear();
        m_record = QSqlRecord();
    }
    endResetModel();
    if (!rows)
        return rows.failure();
    return {};
}

void PagedQueryModel::clear()
{
    beginResetModel();
    m_sql.clear();
    m_binds.clear();
    m_record = QSqlRecord();
    m_values.clear();
    m_pages.clear();
    m_sparse = false;
    m_rows = 0;
    m_atEnd = true;
    m_pageError.clear();
    // start() leaves the captions as they are, so they outlast a new reading; here they go too.
    m_captions.clear();
    endResetModel();
}

// Takes out one row without reading again. The row must already be gone from the database, because
// later pages are read by their OFFSET and would not fit the rows shown otherwise.
bool PagedQueryModel::dropRow(int row)
{
    if (row < 0 || row >= m_rows)
        return false;
    const auto columns = qsizetype(m_record.count());
    const auto dropCells = [columns](Cells &cells, int at) {
        // The row's texts stay in the bytes, unreferenced, until the next reading.
        const auto first = cells.cells.begin() + qsizetype(at) * columns;
        cells.cells.erase(first, first + columns);
    };
    beginRemoveRows(QModelIndex(), row, row);
    if (!m_sparse) {
        dropCells(m_values, row);
    } else {
        // Kept pages may overlap, so each one is adjusted. When row 5 goes, a page starting at 100
        // starts at 99, and one that covers rows 0 to 49 covers 49 rows. A row inside the span but
        // past the rows really read only shortens the span.
        for (Page &page : m_pages) {
            if (row < page.first) {
                --page.first;
            } else if (row < page.first + page.span) {
                if (row - page.first < page.rows) {
                    dropCells(page.cells, row - page.first);
                    --page.rows;
                }
                --page.span;
            }
        }
    }
    --m_rows;
    endRemoveRows();
    return true;
}

// The limit and offset are appended to the SQL and bound after its own values, so the SQL must not
// end in a LIMIT of its own or a semicolon.
Result<int> PagedQueryModel::readPage(int offset, int limit, Cells &into, QSqlRecord *columnsRead) const
{
    QVariantList binds = m_binds;
    binds << limit << offset;
    return readRows(m_sql + QStringLiteral(" LIMIT ? OFFSET ?"), binds, into, columnsRead);
}

Result<int> PagedQueryModel::readRows(const QString &sql, const QVariantList &binds, Cells &into,
                                      QSqlRecord *columnsRead) const
{
    // Appends the rows to `into` and gives their number. On a failure part of them may already be
    // there, so callers use `into` only after a success.
    int rows = 0;
    RowReader page(m_db, sql, binds);
    if (!page.isValid())
        return Failure {failureText(FailedTask::Read, page.lastError()), page.lastError()};
    const QSqlRecord read = page.columns();
    if (columnsRead)
        *columnsRead = read;
    const int columns = read.count();
    // Read to the end: the statement is then finished and holds no lock.
    while (page.next()) {
        for (int c = 0; c < columns; ++c) {
            // One fixed-size cell per value: an integer lies in `number`, a real as its bit
            // pattern. A text or blob has its start within `bytes` there and its length beside it,
            // so "abc" read after 10 bytes of earlier texts is number 10, bytes 3. A null keeps
            // the zeros.
            Cells::Cell cell {0, 0, page.typeAt(c)};
            switch (cell.type) {
            case RowReader::Integer:
                cell.number = page.integerAt(c);
                break;
            case RowReader::Real:
                cell.number = std::bit_cast<qint64>(page.realAt(c));
                break;
            case RowReader::Text:
            case RowReader::Blob: {
                const QByteArrayView b = page.bytesAt(c);
                cell.number = qint64(into.bytes.size());
                cell.bytes = int(b.size());
                into.bytes.insert(into.bytes.end(), b.begin(), b.end());
                break;
            }
            default:
                break;
            }
            into.cells.push_back(cell);
        }
        ++rows;
    }
    // next() gives false both at the end and on an error; only this check tells a complete reading
    // from a broken one.
    if (!page.isValid())
        return Failure {failureText(FailedTask::Read, page.lastError()), page.lastError()};
    return rows;
}

// The cells lie row after row, so `at` is row * columns + column. The value made is a copy and
// does not depend on the page being kept.
QVariant PagedQueryModel::valueOf(const Cells &cells, qsizetype at)
{
    const Cells::Cell &cell = cells.cells[size_t(at)];
    if (cell.type == RowReader::Text || cell.type == RowReader::Blob)
        return RowReader::cellValue(RowReader::CellType(cell.type), 0,
                                    QByteArrayView(cells.bytes.data() + cell.number, cell.bytes));
    return RowReader::cellValue(RowReader::CellType(cell.type), cell.number);
}

// At most kKeptPages stay; the page read longest ago goes first, however recently it was used.
// Iterators into m_pages are invalid after this call.
void PagedQueryModel::keepPage(Page page) const
{
    if (m_pages.size() >= size_t(kKeptPages))
        m_pages.erase(m_pages.begin());
    m_pages.push_back(std::move(page));
}

bool PagedQueryModel::keepRowsAround(int first, const QString &before, const QVariantList &beforeBinds,
                                     const QString &from, const QVariantList &fromBinds)
{
    // Keeps one page made of two readings: `before` gives the rows ahead of a place in descending
    // order, `from` the rows from it on. It is of use only to a sparse model; on a failure nothing
    // is kept.
    if (!m_sparse || first < 0)
        return false;
    Cells descending;
    Page page;
    page.first = first;
    const Result<int> back = readRows(before, beforeBinds, descending);
    const Result<int> ahead = back ? readRows(from, fromBinds, page.cells) : Result<int>(back.failure());
    if (!back || !ahead)
        return false;
    // The rows read backwards go first, in their order: the whole rows reversed, then the rows
    // read forwards after them (their texts' places shifted past the first part's bytes).
    const int columns = m_record.count();
    Cells ordered;
    ordered.bytes = std::move(descending.bytes);
    ordered.cells.reserve(descending.cells.size() + page.cells.cells.size());
    // Rows read backwards as 9, 8, 7 are put down as 7, 8, 9, and the forward ones 10, 11 follow.
    // Whole rows are turned round, the cells within a row keep their order.
    for (int r = back.value() - 1; r >= 0; --r) {
        const auto start = descending.cells.begin() + qsizetype(r) * columns;
        ordered.cells.insert(ordered.cells.end(), start, start + columns);
    }
    // The first part's bytes were moved over unchanged, so its text places still hold. With 40
    // bytes there, a forward text at place 6 is now at 46.
    const auto shift = qint64(ordered.bytes.size());
    for (Cells::Cell cell : page.cells.cells) {
        if (cell.type == RowReader::Text || cell.type == RowReader::Blob)
            cell.number += shift;
        ordered.cells.push_back(cell);
    }
    ordered.bytes.insert(ordered.bytes.end(), page.cells.bytes.begin(), page.cells.bytes.end());
    page.first = first;
    page.rows = back.value() + ahead.value();
    // The page answers only for the rows it really holds, unlike one read by cellValue(), whose
    // span is the full page size.
    page.span = page.rows;
    page.cells = std::move(ordered);
    keepPage(std::move(page));
    return true;
}

// May read from the database: a sparse model gets a missing page here, on the first question for
// one of its cells.
QVariant PagedQueryModel::cellValue(int row, int column) const
{
    const int columns = m_record.count();
    if (!m_sparse)
        return valueOf(m_values, qsizetype(row) * columns + column);
    // The newest kept page that holds the row; else the page of kPageRows rows that holds it.
    auto page = std::find_if(m_pages.rbegin(), m_pages.rend(),
                             [row](const Page &p) { return row >= p.first && row < p.first + p.span; });
    if (page == m_pages.rend()) {
        Page read;
        // Rounds down to the start of a page: were a page 100 rows, row 250 would give 200.
        read.first = row - row % kPageRows;
        const Result<int> rows = readPage(read.first, kPageRows, read.cells);
        if (!rows) {
            // The cells stay empty; the failure is kept for whoever asks.
            m_pageError = rows.detail();
            // The failed page is not kept, so the next question for the cell tries the reading
            // again.
            return QVariant();
        }
        read.rows = rows.value();
        read.span = kPageRows;
        keepPage(std::move(read));
        // keepPage() appends, so the new page is the last one; the iterator from the search is no
        // longer valid.
        page = m_pages.rbegin();
    }
    // Rows removed by another program since the count read as empty cells until the next
    // reading; the short page is kept, so they are not asked for again.
    if (row - page->first >= page->rows)
        return QVariant();
    return valueOf(page->cells, qsizetype(row - page->first) * columns + column);
}

int PagedQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int PagedQueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_record.count();
}

QVariant PagedQueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_record.count()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return cellValue(index.row(), index.column());
}

QVariant PagedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        // A caption set by setHeaderData() goes first, then the field's name, then what Qt gives
        // by default.
        QVariant caption = m_captions.value(section);
        if (caption.isValid())
            return caption;
        if (section >= 0 && section < m_record.count())
            return m_record.fieldName(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool PagedQueryModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // Setting an invalid value brings the field's name back, since headerData() skips captions
    // that are not valid.
    m_captions.insert(section, value);
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool PagedQueryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void PagedQueryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // Each fetch asks for as many rows as are already there, so the block doubles: 100, 200, 400.
    // Every reading steps over the earlier rows because of OFFSET, and this keeps the number of
    // readings small.
    const int limit = std::max(kFirstPage, m_rows);
    // Read into cells of their own: the text places then count from zero, and a failure leaves the
    // rows already shown untouched.
    Cells page;
    const Result<int> read = readPage(m_rows, limit, page);
    if (!read) {
        m_pageError = read.detail();
        // Ends the fetching after a failure; loops that run while canFetchMore() is true would
        // otherwise not come to an end.
        m_atEnd = true;
        return;
    }
    const int rows = read.value();
    // A result of exactly `limit` rows leaves this false; the next fetch then reads nothing and
    // sets it.
    m_atEnd = rows < limit;
    if (rows == 0)
        return;
    beginInsertRows(QModelIndex(), m_rows, m_rows + rows - 1);
    // The new page's text places follow the bytes already kept.
    const auto shift = qint64(m_values.bytes.size());
    for (Cells::Cell &cell : page.cells)
        if (cell.type == RowReader::Text || cell.type == RowReader::Blob)
            cell.number += shift;
    m_values.cells.insert(m_values.cells.end(), page.cells.begin(), page.cells.end());
    m_values.bytes.insert(m_values.bytes.end(), page.bytes.begin(), page.bytes.end());
    m_rows += rows;
    endInsertRows();
}

// For a row out of range it gives the fields without values, which is how Recordset learns the
// column names even of an empty result.
QSqlRecord PagedQueryModel::record(int row) const
{
    QSqlRecord r = m_record;
    if (row < 0 || row >= m_rows)
        return r;
    for (int c = 0; c < r.count(); ++c)
        r.setValue(c, cellValue(row, c));
    return r;
}

Recordset::Recordset(Database &db, bool isTable, QString name)
    : m_db(db), m_isTable(isTable), m_name(std::move(name)), m_model(std::make_unique<PagedQueryModel>()),
      m_selection(std::make_unique<CurrentRowSelection>(m_model.get()))
{ }

Recordset::~Recordset()
{
    // The selection refers to the model, so it goes first.
    m_selection.reset();
    m_model.reset();
}

// Gives an object even on a failure; the reason is then in its m_lastError and it has no rows.
std::unique_ptr<Recordset> Recordset::openTable(Database &db, const QString &table, const QString &index)
{
    std::unique_ptr<Recordset> rs(new Recordset(db, true, table));
    if (!db.hasTable(table)) {
        rs->m_lastError = QStringLiteral("no such table: %1").arg(table);
        return rs;
    }
    if (!index.isEmpty() && !rs->useIndex(index))
        return rs;
    rs->run();
    return rs;
}

// The caller goes on with FROM. The alias comes last in the list, which is what keeps it out of
// the field count.
QString Recordset::selectWithRowid()
{
    return QStringLiteral("SELECT *, rowid AS %1 ").arg(QLatin1String(kRowidColumn));
}

std::unique_ptr<Recordset> Recordset::openQuery(Database &db, const QString &sql, const QVariantList &binds)
{
    // For a query, m_name holds the SQL text itself.
    std::unique_ptr<Recordset> rs(new Recordset(db, false, sql));
    rs->m_binds = binds;
    rs->run();
    return rs;
}

// Checks first and changes the order only after that, so a refused index leaves the former order
// in force. The new order shows only with the next run().
bool Recordset::useIndex(const QString &index)
{
    if (index.isEmpty()) {
        m_index.clear();
        m_orderColumns.clear();
        m_orderCountable = true; // the stored order: the rowid itself
        return true;
    }
    const QStringList cols = m_db.indexColumns(index);
    // Any index of the database can be looked up by name, so it is also checked that it belongs to
    // this table.
    if (cols.isEmpty() || m_db.indexTable(index).compare(m_name, Qt::CaseInsensitive) != 0) {
        m_lastError = QStringLiteral("'%1' 인덱스가 이 테이블에 없습니다.").arg(index);
        return false;
    }
    m_index = index;
    m_orderColumns = cols;
    m_orderCountable = m_db.indexKeysCountable(index);
    return true;
}

namespace {

Failure readFailure(const QString &reason)
{
    return Failure {failureText(FailedTask::Read, reason), reason};
}

} // namespace

Status Recordset::setIndex(const QString &index)
{
    if (!m_isTable) {
        m_lastError = QStringLiteral("'%1'은(는) 테이블이 아니라 쿼리입니다.").arg(m_name);
        return readFailure(m_lastError);
    }
    if (!useIndex(index))
        return readFailure(m_lastError);
    return requery();
}

// Builds the SELECT, reads the first page and makes the first row current. With a number of rows
// given, the count is skipped and the model is sparse for a query too.
bool Recordset::run(std::optional<int> knownRows)
{
    m_lastError.clear();
    // The count is marked as not taken. The stamp below is read before the rows: a write that
    // comes in during the reading then makes the stamp out of date, and dropDeletedRow() refuses
    // to build on it.
    m_count = -1;
    // Inside a transaction the rows read may still be rolled back: no stamp then.
    m_readStamp = m_db.inTransaction() ? std::nullopt : m_db.writeStamp();
    m_sourceTable.clear();
    m_columnOf.clear();
    QString sql;
    if (m_isTable) {
        sql = QStringLiteral("SELECT *, rowid AS %1 FROM %2").arg(QLatin1String(kRowidColumn), quoteIdent(m_name));
        m_sourceTable = m_name;
        QStringList order;
        for (const QString &c : m_orderColumns)
            order << quoteIdent(c);
        // The rowid also makes the order total, so pages read by separate statements neither
        // repeat nor skip rows with equal keys. readRowsAround() ends its keys with it for the
        // same reason.
        order << QStringLiteral("rowid"); // equal keys keep the order in which they were stored
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    } else {
        // A query carries the rowid of its rows when it selects it (selectWithRowid).
        sql = m_name;
    }
    m_sql = sql;
    // A whole table is counted first (a count of the table is quick) and shown sparse: a row far
    // down, such as an entry just saved, is shown without reading the rows before it.
    std::optional<int> rows = knownRows;
    if (m_isTable && !rows) {
        const auto counted = m_db.singleRow(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(m_name)));
        if (!counted) {
            m_lastError = m_db.lastError();
            m_model->clear();
            m_fieldCount = 0;
            return false;
        }
        rows = counted->value(0).toInt();
    }
    if (const Status started = m_model->start(m_db.handle(), sql, m_binds, rows); !started) {
        m_lastError = started.detail();
        m_fieldCount = 0;
        return false;
    }
    const QSqlRecord rec = m_model->record();
    m_fieldCount = rec.count();
    // Only the field count hides the rowid; it stays a column of the model, where
    // makeCurrentByRowid() finds it.
    if (m_fieldCount > 0 && rec.fieldName(m_fieldCount - 1) == QLatin1String(kRowidColumn))
        --m_fieldCount;
    if (m_model->rowCount() > 0)
        setCurrentRow(0);
    return true;
}

Status Recordset::requery(std::optional<int> knownRows)
{
    if (!run(knownRows))
        return readFailure(m_lastError);
    return {};
}

// Counted once and kept until the next run(). The engine counts without handing over the rows; if
// that fails, a query's remaining rows are fetched and the model's rows are counted.
int Recordset::recordCount()
{
    if (m_count >= 0)
        return m_count;
    QSqlQuery q(m_db.handle());
    const QString sql = m_isTable ? QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(m_name))
                                  : QStringLiteral("SELECT count(*) FROM (%1)").arg(m_sql);
    if (q.prepare(sql)) {
        for (const QVariant &v : m_binds)
            q.addBindValue(v);
        if (q.exec() && q.next()) {
            m_count = q.value(0).toInt();
            return m_count;
        }
    }
    // Count what the model can reach.
    while (m_model->canFetchMore())
        m_model->fetchMore();
    m_count = m_model->rowCount();
    return m_count;
}

bool Recordset::isEmpty()
{
    return m_model->rowCount() == 0;
}

// Takes a row just deleted out of the model, so that the table need not be read again. `before` is
// the stamp from just before the delete. False means that the model is unchanged and the rows
// should be read again.
bool Recordset::dropDeletedRow(int row, const std::optional<Database::WriteStamp> &before)
{
    if (!m_readStamp || !before || *m_readStamp != *before)
        return false;
    const std::optional<Database::WriteStamp> now = m_db.writeStamp();
    // Another connection must not have written, and this one must have made exactly one change:
    // ownChanges of 41 before and 42 now passes, 43 means that more than this row changed.
    if (!now || now->dataVersion != before->dataVersion || now->ownChanges != before->ownChanges + 1)
        return false;
    if (!m_model->dropRow(row))
        return false;
    // The rows shown now match the new state, so a further delete can be handled the same way.
    m_readStamp = now;
    if (m_count > 0)
        --m_count;
    setCurrentRow(0);
    return true;
}

int Recordset::currentRow() const
{
    const QModelIndex idx = m_selection->currentIndex();
    return idx.isValid() ? idx.row() : -1;
}

// For a query this fetches until the row is there or the result ends. A sparse model knows its
// number of rows, so nothing is read.
bool Recordset::ensureRow(int row)
{
    while (!m_model->isSparse() && row >= m_model->rowCount() && m_model->canFetchMore())
        m_model->fetchMore();
    return row >= 0 && row < m_model->rowCount();
}

void Recordset::setCurrentRow(int row)
{
    if (!ensureRow(row)) {
        // The current index goes first; otherwise CurrentRowSelection would select its row again
        // as soon as the selection is cleared.
        m_selection->clearCurrentIndex();
        m_selection->clearSelection();
        return;
    }
    m_selection->setCurrentIndex(m_model->index(row, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The number of rows before a row is its place counted from 0: with 7 before it, it is row 7.
// Nothing is given when the order cannot be counted or the place lies beyond the rows the model
// shows; makeCurrentByRowid() then searches.
std::optional<Recordset::CountedPlace> Recordset::countedPosition(qint64 rowid)
{
    if (!m_isTable || !m_model->isSparse() || !m_orderCountable)
        return std::nullopt;
    const std::optional<OrderPlaces::Place> place = m_db.placeInOrder({m_name, m_index, m_orderColumns}, rowid);
    if (!place || place->before >= m_model->rowCount())
        return std::nullopt;
    return CountedPlace {int(place->before), place->keys};
}

bool Recordset::readRowsAround(const CountedPlace &place)
{
    // The page of the row, and the page before or after it too when the row is near an edge of
    // its page, so that a screen of rows around it is there at once.
    constexpr int page = PagedQueryModel::kPageRows;
    // With a page of 100, row 210 is 10 into its page, under a quarter, so back is 110 and ahead
    // 90: rows 100 to 299. Row 280 is 80 in, past three quarters, so back is 80 and ahead 120:
    // rows 200 to 399. On the first page there is nothing further back to read.
    const int inPage = place.row % page;
    const int back = inPage + (inPage < page / 4 && place.row >= page ? page : 0);
    const int ahead = page - inPage + (inPage >= page * 3 / 4 ? page : 0);
    QStringList keys;
    for (const QString &c : m_orderColumns)
        keys << quoteIdent(c);
    keys << QStringLiteral("rowid");
    // The keys are compared as one row value, as in ("a", "b", rowid) < (?, ?, ?). place.keys must
    // hold a value for each order column and then the rowid, in this order.
    const QString tuple = QStringLiteral("(%1)").arg(keys.join(QStringLiteral(", ")));
    const QString marks
        = QStringLiteral("(%1)").arg(QStringList(place.keys.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    // INDEXED BY makes the statement fail when the index cannot serve it, instead of scanning and
    // sorting the whole table; the caller then falls back on its search.
    const QString source
        = QStringLiteral("SELECT *, rowid AS %1 FROM %2%3 WHERE %4 ")
              .arg(QLatin1String(kRowidColumn), quoteIdent(m_name),
                   m_index.isEmpty() ? QString() : QStringLiteral(" INDEXED BY ") + quoteIdent(m_index), tuple);
    QVariantList beforeBinds = place.keys;
    beforeBinds << back;
    QVariantList fromBinds = place.keys;
    fromBinds << ahead;
    // The row itself falls under >= and not under <, so it is the first of the forward rows and
    // lands at place.row, `back` rows after the start of the page.
    return m_model->keepRowsAround(
        place.row - back,
        source + QStringLiteral("< %1 ORDER BY %2 DESC LIMIT ?").arg(marks, keys.join(QStringLiteral(" DESC, "))),
        beforeBinds, source + QStringLiteral(">= %1 ORDER BY %2 LIMIT ?").arg(marks, keys.join(QStringLiteral(", "))),
        fromBinds);
}

// Tries the counted place first and reads the rowid there to confirm it. When that fails, it goes
// through the rows from the first, which may read the whole table. If the row is not found, the
// current row stays as it was.
bool Recordset::makeCurrentByRowid(qint64 rowid)
{
    const int col = m_model->record().indexOf(QLatin1String(kRowidColumn));
    if (col < 0)
        return false;
    if (const std::optional<CountedPlace> place = countedPosition(rowid)) {
        if (ensureRow(place->row) && readRowsAround(*place)
            && m_model->data(m_model->index(place->row, col)).toLongLong() == rowid) {
            setCurrentRow(place->row);
            return true;
        }
        // Another program wrote between the count and the reading: look for the row.
    }
    for (int row = 0; ensureRow(row); ++row) {
        if (m_model->data(m_model->index(row, col)).toLongLong() == rowid) {
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}

qint64 Recordset::currentRowid() const
{
    const QVariant v = value(QLatin1String(kRowidColumn));
    return v.isValid() && !v.isNull() ? v.toLongLong() : -1;
}

void Recordset::moveFirst()
{
    setCurrentRow(0);
}

void Recordset::moveNext()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // After the last row there is no current row, which is what eof() reports; further calls then
    // do nothing.
    if (ensureRow(row + 1)) {
        setCurrentRow(row + 1);
    } else {
        m_selection->clearCurrentIndex();
        m_selection->clearSelection();
    }
}

bool Recordset::eof() const
{
    return currentRow() < 0;
}

double Recordset::percentPosition()
{
    const int row = currentRow();
    const int n = recordCount();
    if (row < 0 || n <= 0)
        return 0.0;
    // Counted from 1: the first of 4 rows gives 25, the last 100.
    return (row + 1) * 100.0 / n;
}

QVariant Recordset::valueAt(int column) const
{
    // One cell of the model: the row is not copied field by field into a record.
    const int row = currentRow();
    // The limit is the model's column count and not m_fieldCount, so the hidden rowid can be read
    // here as well.
    if (row < 0 || column < 0 || column >= m_model->columnCount())
        return QVariant();
    return m_model->data(m_model->index(row, column), Qt::EditRole);
}

int Recordset::fieldCount() const
{
    return m_fieldCount;
}

QString Recordset::fieldName(int column) const
{
    return m_model->record().fieldName(column);
}

// Remembers each answer under the lower-case name, a missing field as -1 too. run() empties the
// memory, since a new reading may have other columns.
int Recordset::columnOf(const QString &field) const
{
    const QString key = field.toLower();
    const auto known = m_columnOf.constFind(key);
    if (known != m_columnOf.constEnd())
        return *known;
    const int column = m_model->record().indexOf(field);
    m_columnOf.insert(key, column);
    return column;
}

void Recordset::moveToEnd()
{
    m_selection->clearCurrentIndex();
    m_selection->clearSelection();
}

// A separate pass over all rows from the first, with the same SQL and values; the current row does
// not move.
std::unique_ptr<RowReader> Recordset::reader() const
{
    return std::make_unique<RowReader>(m_db, m_sql, m_binds);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Binds a value as Qt's SQLite driver does: a null text or byte array is a null too.
int bindValue(sqlite3_stmt *statement, int at, const QVariant &v)
{
    const bool null = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())
        || (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull());
    if (null)
        return sqlite3_bind_null(statement, at);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        // SQLITE_TRANSIENT makes the engine copy the bytes at once, since the local array is gone
        // when this returns.
        return sqlite3_bind_blob(statement, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return sqlite3_bind_int64(statement, at, v.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // SQLite integers are signed 64-bit, so a value above 9223372036854775807 is stored as the
        // negative number with the same bits.
        return sqlite3_bind_int64(statement, at, qint64(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, at, v.toDouble());
    default: {
        // Other types, a date for instance, are bound as the text the variant gives. The length
        // below is in bytes, two for each UTF-16 unit: 3 letters make 6.
        const QString text = v.toString();
        return sqlite3_bind_text16(statement, at, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

} // namespace

RowReader::RowReader(Database &db, const QString &sql, const QVariantList &binds) : RowReader(db.handle(), sql, binds)
{ }

RowReader::RowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &binds) : m_engine(engineOf(db))
{
    // The engine's own statement, stepped forward only: no row but the current one is kept, and
    // a cell becomes a value only when it is read.
    if (!m_engine) {
        m_lastError = QStringLiteral("데이터베이스가 열려 있지 않습니다.");
        return;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_engine, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK) {
        // The message is read before finish(), because it describes the latest call on the
        // connection and finalizing is one more.
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_engine));
        finish();
        return;
    }
    for (int i = 0; i < binds.size(); ++i) {
        // SQLite numbers its marks from 1. A value too many fails here; a mark without a value
        // stays null.
        if (bindValue(m_statement, i + 1, binds[i]) != SQLITE_OK) {
            m_lastError = QString::fromUtf8(sqlite3_errmsg(m_engine));
            finish();
            return;
        }
    }
    m_fieldCount = sqlite3_column_count(m_statement);
    for (int c = 0; c < m_fieldCount; ++c)
        m_record.append(QSqlField(QString::fromUtf8(sqlite3_column_name(m_statement, c))));
    // Going backwards lets the earlier column overwrite the later: for id, name, id the key "id"
    // is first 2 and in the end 0.
    for (int c = m_fieldCount - 1; c >= 0; --c)
        m_columns.insert(m_record.fieldName(c).toLower(), c); // the first of equal names wins
    if (m_fieldCount > 0 && qstrcmp(sqlite3_column_name(m_statement, m_fieldCount - 1), kRowidColumn) == 0)
        --m_fieldCount;
}

RowReader::~RowReader()
{
    finish();
}

// May be called more than once, as by next() at the end and then by the destructor: the pointer is
// emptied after the first time.
void RowReader::finish()
{
    m_atRow = false;
    if (m_statement)
        sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

// False means the end or an error, which isValid() tells apart. The statement is gone after
// either, so later calls give false as well.
bool RowReader::next()
{
    if (!isValid() || !m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    m_atRow = rc == SQLITE_ROW;
    if (m_atRow) {
        ++m_rowsRead;
        return true;
    }
    if (rc != SQLITE_DONE)
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_engine));
    // The statement is done: it holds no lock on the file while the reader is kept.
    finish();
    return false;
}

int RowReader::columnOf(const QString &field) const
{
    return m_columns.value(field.toLower(), -1);
}

// What `number` holds depends on the type: the integer itself, or the bits of a real. For a text
// or blob it is not used, and the bytes are copied into the value.
QVariant RowReader::cellValue(CellType type, qint64 number, QByteArrayView bytes)
{
    switch (type) {
    case Integer:
        return QVariant(qlonglong(number));
    case Real:
        return QVariant(std::bit_cast<double>(number));
    case Text:
        return QString::fromUtf8(bytes);
    case Blob:
        return bytes.toByteArray();
    case Null:
        break;
    }
    return QVariant(QMetaType::fromType<QString>()); // a null, as a QSqlQuery gives it
}

// Asked before the value is read, since SQLite leaves the type undefined once a read has converted
// the cell.
RowReader::CellType RowReader::typeAt(int column) const
{
    if (!m_atRow || column < 0 || column >= sqlite3_column_count(m_statement))
        return Null;
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return Integer;
    case SQLITE_FLOAT:
        return Real;
    case SQLITE_NULL:
        return Null;
    case SQLITE_BLOB:
        return Blob;
    default:
        return Text;
    }
}

// The column is not checked here as it is in typeAt(), so the caller passes one within range.
qint64 RowReader::integerAt(int column) const
{
    return m_atRow ? sqlite3_column_int64(m_statement, column) : 0;
}

double RowReader::realAt(int column) const
{
    return m_atRow ? sqlite3_column_double(m_statement, column) : 0.0;
}

// The view points into the engine's memory and holds only until the next step or the end of the
// statement; whoever keeps the bytes copies them, as readRows() does.
QByteArrayView RowReader::bytesAt(int column) const
{
    if (!m_atRow)
        return {};
    // A blob's bytes as stored; a text's in UTF-8 (asked for first, then its length).
    const void *data = sqlite3_column_type(m_statement, column) == SQLITE_BLOB
        ? sqlite3_column_blob(m_statement, column)
        : static_cast<const void *>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(static_cast<const char *>(data), sqlite3_column_bytes(m_statement, column));
}

// No row or no such column gives an invalid variant, while a null in the database gives a null
// text; the two can be told apart by isValid().
QVariant RowReader::valueAt(int column) const
{
    if (!m_atRow || column < 0 || column >= sqlite3_column_count(m_statement))
        return QVariant();
    const CellType type = typeAt(column);
    switch (type) {
    case Integer:
        return cellValue(type, integerAt(column));
    case Real:
        // cellValue() takes one integer for every type, so the real travels as its bits and comes
        // back exactly, without rounding.
        return cellValue(type, std::bit_cast<qint64>(realAt(column)));
    case Text:
    case Blob:
        return cellValue(type, 0, bytesAt(column));
    case Null:
        break;
    }
    return cellValue(Null);
}
