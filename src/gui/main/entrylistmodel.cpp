/*
 * Presents the rows of one recordset's paged model to the grid through row and column counts of
 * its own, which change between a begin and an end call so that the grid hears of each change.
 * follow() ties the list to a recordset's signals and letGo() unties it. A write is bracketed by
 * hold() and show(): a requery in between is just noted, and show() then picks a one-row change or
 * a full reset. The current row passes between the two selection models in both directions, with
 * m_syncing stopping the echo.
 */
#include "gui/main/entrylistmodel.h"

#include "core/storage/database.h"

EntryListModel::EntryListModel(QObject *parent)
    : QAbstractTableModel(parent), m_selection(std::make_unique<CurrentRowSelection>(this))
{
    connect(m_selection.get(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { currentToShown(current); });
}

EntryListModel::~EntryListModel()
{
    // Disconnected first, because the handlers on the recordset's signals use m_selection, which
    // goes next.
    letGo();
    m_selection.reset();
}

void EntryListModel::hold()
{
    m_held = true;
    // Only a requery after this point may count as the one caused by the coming write.
    m_readAgain = false;
}

bool EntryListModel::show(Recordset *rs, Written written, int removedRow)
{
    // Copied and cleared before any change is announced: while the flag is set, data() gives
    // nothing, and the grid may ask for cells as soon as it hears of a change.
    const bool readAgain = m_readAgain;
    m_held = false;
    m_readAgain = false;
    // The same reading when the statement and its values are the same: the rows before and after
    // one entry's write differ by that entry alone, unless another program wrote meanwhile, which
    // the number of rows or the written row's place shows (the model then resets).
    const bool sameRows
        = rs && m_shown && rs->sql() == m_sql && rs->binds() == m_binds && rs->model()->columnCount() == m_columns;
    const int rows = rs ? rs->model()->rowCount() : 0;
    const int current = rs ? rs->currentRow() : -1;
    if (sameRows) {
        // Makes a one-row change without a reset. Another recordset with the same statement is
        // swapped in first, so the grid reads its cells from the new one. m_syncing keeps the
        // current row's shift during the edit from reaching the recordset, whose own current row
        // is then taken over.
        const auto change = [&](auto edit) {
            if (rs != m_shown) {
                letGo();
                follow(rs);
            }
            m_syncing = true;
            edit();
            m_syncing = false;
            currentFromShown();
            return columnsDue();
        };
        // With 10 rows listed and row 3 deleted, the recordset must now have 9; any other count
        // falls through to the checks below.
        if (written == Written::Removed && removedRow >= 0 && removedRow < m_rows && rows == m_rows - 1)
            return change([&] {
                beginRemoveRows(QModelIndex(), removedRow, removedRow);
                m_rows = rows;
                endRemoveRows();
            });
        // A new entry may stand just past the old end, so `current` may equal m_rows: with 10 rows
        // listed, an entry at row 10 of 11 is inserted last.
        if (written == Written::Saved && current >= 0 && current <= m_rows && rows == m_rows + 1)
            return change([&] {
                beginInsertRows(QModelIndex(), current, current);
                m_rows = rows;
                endInsertRows();
            });
        // An entry changed in place has the same row before and after. One that was at row 4 and
        // now sorts to row 7 fails this test, and the list resets.
        const int before = m_selection->currentIndex().isValid() ? m_selection->currentIndex().row() : -1;
        if (written == Written::Saved && current >= 0 && current == before && rows == m_rows)
            return change([&] { emit dataChanged(index(current, 0), index(current, m_columns - 1)); });
        // Nothing was read anew and the count agrees, so the current row is all there is to bring
        // over. After a requery an equal count proves nothing, hence the reset.
        if (!readAgain && rs == m_shown && rows == m_rows) {
            currentFromShown();
            return columnsDue();
        }
    }
    reset(rs);
    return columnsDue();
}

bool EntryListModel::columnsDue()
{
    // Handed out once and then cleared; a column change from a requery between two calls of show()
    // waits here for the next one.
    const bool due = m_columnsDue;
    m_columnsDue = false;
    return due;
}

void EntryListModel::reset(Recordset *rs)
{
    m_syncing = true;
    beginResetModel();
    letGo();
    if (rs)
        follow(rs);
    m_rows = rs ? rs->model()->rowCount() : 0;
    m_columns = rs ? rs->model()->columnCount() : 0;
    // Taken before endResetModel(), so that captions of the old columns are gone when the grid
    // asks for its headers.
    const bool newColumns = takeColumns(rs);
    endResetModel();
    // Keeps an earlier column change that has not been reported yet, even if this reset brought
    // none.
    m_columnsDue = m_columnsDue || newColumns;
    m_syncing = false;
    currentFromShown();
}

bool EntryListModel::takeColumns(const Recordset *rs)
{
    QStringList fields;
    if (rs) {
        const QSqlRecord columns = rs->model()->record();
        for (int c = 0; c < columns.count(); ++c)
            fields << columns.fieldName(c);
    }
    // The grid keeps its columns' order, widths, hidden columns and captions across a reset of the
    // same columns; new columns are set up anew.
    if (fields == m_fields)
        return false;
    // Captions are stored by column number, so old ones would land on other fields. The comparison
    // includes order: the same names in another order count as new columns.
    m_fields = fields;
    m_captions.clear();
    return true;
}

void EntryListModel::follow(Recordset *rs)
{
    // Expects letGo() to have run if another recordset was followed; otherwise its signals would
    // still arrive here. The statement and values are copied so that show() can tell whether the
    // recordset has since moved to others.
    m_shown = rs;
    m_sql = rs->sql();
    m_binds = rs->binds();
    PagedQueryModel *source = rs->model();
    // A new reading of the rows (a requery) resets the list, unless the list is held for the
    // write that causes it; further pages of a growing reading are rows added at its end.
    m_connections << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // No reset is begun here while held, so the modelReset handler below has to skip its end
        // call too. The hold must therefore not start or end between the two signals.
        if (m_held) {
            m_readAgain = true;
            return;
        }
        m_syncing = true;
        beginResetModel();
    });
    m_connections << connect(source, &QAbstractItemModel::modelReset, this, [this] {
        if (m_held)
            return;
        m_sql = m_shown->sql();
        m_binds = m_shown->binds();
        m_rows = m_shown->model()->rowCount();
        m_columns = m_shown->model()->columnCount();
        const bool newColumns = takeColumns(m_shown);
        endResetModel();
        m_columnsDue = m_columnsDue || newColumns;
        m_syncing = false;
        currentFromShown();
    });
    // A row taken out of the rows read (Recordset::dropRow) goes from the list as well.
    m_connections << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                             [this](const QModelIndex &, int first, int last) {
                                 if (m_readAgain || last >= m_rows)
                                     return;
                                 // Tells the rowsRemoved handler that a removal was begun and
                                 // needs its end; removals skipped above leave it false.
                                 m_removing = true;
                                 m_syncing = true;
                                 beginRemoveRows(QModelIndex(), first, last);
                             });
    m_connections << connect(source, &QAbstractItemModel::rowsRemoved, this,
                             [this](const QModelIndex &, int first, int last) {
                                 if (!m_removing)
                                     return;
                                 m_removing = false;
                                 // Both ends are included: rows 2 to 4 are three rows.
                                 m_rows -= last - first + 1;
                                 endRemoveRows();
                                 m_syncing = false;
                                 currentFromShown();
                             });
    m_connections << connect(source, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_readAgain)
            return;
        const int rows = m_shown->model()->rowCount();
        // The source has already grown, while m_rows still holds the old count. With 100 rows
        // listed and 150 read, rows 100 to 149 are added; with no more than listed, there is
        // nothing to announce.
        if (rows <= m_rows)
            return;
        // Put back rather than cleared, since a page can arrive while a row change or a handover
        // is already under way.
        const bool syncing = m_syncing;
        m_syncing = true;
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
        m_syncing = syncing;
    });
    m_connections << connect(
        source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            // The range is cut to the rows listed: a change of rows 5 to 120 with 100 listed is
            // passed on as 5 to 99.
            if (!m_readAgain && from.row() < m_rows)
                emit dataChanged(index(from.row(), from.column()), index(std::min(to.row(), m_rows - 1), to.column()));
        });
    // A recordset that goes while it is shown (its window's or its context's end) leaves no rows.
    m_connections << connect(source, &QObject::destroyed, this, [this] {
        // The source is already being destroyed, so nothing may be read from it: letGo() clears
        // m_shown before the counts go to zero.
        m_syncing = true;
        beginResetModel();
        letGo();
        m_rows = 0;
        m_columns = 0;
        takeColumns(nullptr);
        endResetModel();
        m_columnsDue = true;
        m_syncing = false;
    });
    m_connections << connect(rs->selection(), &QItemSelectionModel::currentChanged, this, [this] {
        // After a requery under hold, the recordset's row numbers belong to rows the list has not
        // taken over yet.
        if (!m_readAgain)
            currentFromShown();
    });
}

// Leaves the counts, columns and copied statement as they are; the caller sets these or follows
// another recordset. Until then data() gives empty values, and show() compares the statement only
// while m_shown is set.
void EntryListModel::letGo()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_shown = nullptr;
}

void EntryListModel::currentFromShown()
{
    // Does nothing during a change, so callers lower m_syncing before calling this.
    if (m_syncing)
        return;
    m_syncing = true;
    const int row = m_shown ? m_shown->currentRow() : -1;
    // A row the list does not count, or no current row (-1), clears the highlight instead.
    if (row >= 0 && row < m_rows)
        m_selection->setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else {
        m_selection->clearCurrentIndex();
        m_selection->clearSelection();
    }
    m_syncing = false;
}

void EntryListModel::currentToShown(const QModelIndex &current)
{
    if (m_syncing || !m_shown || m_readAgain)
        return;
    m_syncing = true;
    // An invalid index becomes -1, no current row. m_syncing is up here so that the recordset's
    // own currentChanged does not come back through currentFromShown().
    m_shown->setCurrentRow(current.isValid() ? current.row() : -1);
    m_syncing = false;
}

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int EntryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    // While held, the recordset may have been read anew: its rows are shown only once show() has
    // told the grid what changed.
    if (!m_shown || m_readAgain || !index.isValid() || index.row() >= m_rows)
        return {};
    const PagedQueryModel *source = m_shown->model();
    // An index belongs to the model that made it, so the source needs one of its own for the same
    // row and column.
    return source->data(source->index(index.row(), index.column()), role);
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A caption set here wins over the source's header for the display text; other roles, and
    // columns without a caption, go to the source.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_captions.contains(section))
        return m_captions.value(section);
    if (orientation == Qt::Horizontal && m_shown && !m_readAgain)
        return m_shown->model()->headerData(section, orientation, role);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool EntryListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Captions are written under the edit role, the default of setHeaderData(), though
    // headerData() gives them out under the display role.
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section >= m_columns)
        return false;
    m_captions.insert(section, value);
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool EntryListModel::canFetchMore(const QModelIndex &parent) const
{
    // Closed after a requery under hold, because the rowsInserted handler ignores new pages until
    // show() has run.
    return !parent.isValid() && m_shown && !m_readAgain && m_shown->model()->canFetchMore();
}

void EntryListModel::fetchMore(const QModelIndex &parent)
{
    // Nothing is inserted here: the new page reaches the list through the source's rowsInserted
    // signal.
    if (canFetchMore(parent))
        m_shown->model()->fetchMore();
}
