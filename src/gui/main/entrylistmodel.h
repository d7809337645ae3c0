#pragma once
// The entry list's one model. The grid is bound to it once, with its one selection model; what the
// list shows (the whole table in its order, a filter's or a search's result) is a recordset whose
// paged model reads the rows the grid asks for. A new set of rows resets the model; the rows of
// the same reading written by one entry change by that one row: a saved entry is one inserted row,
// a deleted one a removed row, a changed one that stays in its place one changed row. The grid's
// highlighted row and the shown recordset's current row are kept one and the same.
#include <QAbstractTableModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QList>
#include <QMetaObject>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

class Recordset;

class EntryListModel : public QAbstractTableModel
{
public:
    explicit EntryListModel(QObject *parent = nullptr);
    ~EntryListModel() override;

    // The selection model for the grid: its current row is the shown recordset's current row.
    QItemSelectionModel *selection() const { return m_selection.get(); }
    Recordset *shown() const { return m_shown; }

    // While held, a new reading of the shown recordset (a requery) does not reset the model: the
    // next show() tells what changed. Nothing but a show() may follow a hold.
    void hold();
    bool held() const { return m_held; }

    // What the one entry written since the hold did to the rows shown.
    enum class Written {
        Unknown, // not known: the model resets when the rows were read anew
        Saved, // an entry added or changed: it is the current row of the recordset shown
        Removed, // the entry at the row `removedRow` of the rows as shown before was deleted
    };
    // Shows `rs` (nothing: no rows). Gives true when the model was reset to other columns since
    // the last show(), here or by a new reading of the rows: the grid's columns are then to be set
    // up again. `rs` must stay alive while it is shown.
    bool show(Recordset *rs, Written written = Written::Unknown, int removedRow = -1);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

private:
    // The connections to the shown recordset's model and selection.
    void follow(Recordset *rs);
    void letGo();
    void reset(Recordset *rs);
    // Whether the model was reset to other columns since the grid's columns were last set up;
    // they are due now.
    bool columnsDue();
    // Takes the columns of `rs` (nothing: none); true when they are not the columns shown before.
    bool takeColumns(const Recordset *rs);
    // The grid's current row to the recordset's, and back.
    void currentFromShown();
    void currentToShown(const QModelIndex &current);

    Recordset *m_shown = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    bool m_held = false;
    bool m_readAgain = false; // the shown recordset was read anew while held
    bool m_syncing = false; // a current row being handed over, not to be handed back
    bool m_columnsDue = false;
    bool m_removing = false; // a row of the recordset's is being removed: it goes here too
    // What the rows shown are: their statement and its values.
    QString m_sql;
    QVariantList m_binds;
    std::unique_ptr<QItemSelectionModel> m_selection;
    QList<QMetaObject::Connection> m_connections;
    QHash<int, QVariant> m_captions;
    QStringList m_fields; // the columns' names, as their captions were set up for
};
