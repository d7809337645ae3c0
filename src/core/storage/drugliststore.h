#pragma once
// The writing of an official drug list: its rows are staged in temporary tables on the working
// database's own connection, then replace the drug master (B_Drug) or the barcode table
// (DrugBarcode) whole. The caller holds the transaction around it, so that a failure or a cancel
// leaves both tables as they were. A failure carries the message of data not stored and the
// engine's text as its detail (also kept in the database's lastError()).
#include "core/common/result.h"

#include <QSqlQuery>
#include <QString>

class Database;

// What a list changes in the table it replaces.
struct DrugListChanges {
    int added = 0; // keys that the table did not have
    int removed = 0; // keys that are no longer in the list
    int changed = 0; // kept keys whose values changed
    int priceChanged = 0, nameChanged = 0, companyChanged = 0, unitChanged = 0; // drug master only
    int kept = 0; // refused keys whose earlier row stays
};

class DrugListStore
{
public:
    enum class Target { DrugMaster, Barcodes };
    DrugListStore(Database &db, Target target);

    // Makes the staging tables anew, dropping any left by an earlier import on this connection.
    Status begin();
    // Stages one row of the drug master: true when it was taken, false when a row of the same
    // drug code was staged before (the earlier one stays).
    Result<bool> stageDrug(const QString &drugCode, const QString &name, const QString &company, const QString &unit,
                           qint64 price, const QString &companyCode);
    // Stages one barcode and its drug code, as stageDrug.
    Result<bool> stageBarcode(const QString &barcode, const QString &drugCode);
    // Notes the key of a refused row: the table's earlier row of that key goes into the new table.
    Status keepRefused(const QString &key);
    // Replaces the table with the staged rows (and the earlier rows of the refused keys), counts
    // what changed, and drops the staging tables.
    Result<DrugListChanges> replace();

private:
    Status run(const QString &sql);
    Result<QSqlQuery> single(const QString &sql);
    Result<int> written(const QString &sql);
    Status fail(const QString &engineText);
    Status replaceDrugs(DrugListChanges &changes);
    Status replaceBarcodes(DrugListChanges &changes);

    Database &m_db;
    Target m_target;
    QSqlQuery m_stage;
    QSqlQuery m_refused;
};
