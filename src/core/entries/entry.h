#pragma once
// One stock entry as it is stored: the 16 fields of a row of the entries' table, typed, and the
// row's number; entrycolumns.h names the column of each field. The stores take entries and give
// them back; a change or a delete names the row by its number and passes the entry as the list
// read it, so that a row changed meanwhile by another program is left alone.
#include <QString>
#include <QtGlobal>

struct Entry {
    qint64 rowid = -1; // -1 for an entry not yet stored

    QString drugName;
    QString drugCode;
    QString company;
    QString companyCode; // the drug master's company code, kept by a change
    QString unit;
    qint64 cost = 0; // the unit price
    qint64 fullPacks = 0; // in unopened full packs
    qint64 openedPacks = 0; // from opened packs
    qint64 totalPacks = 0; // full + opened
    QString expiry; // "YYYY-MM-DD" or empty (older files may hold partial texts)
    QString returnGroup; // "제조사", "도매상" or "약사회"
    QString destination;
    qint64 amount = 0; // the whole amount
    qint64 fullPacksAmount = 0; // cost × full packs
    qint64 openedPacksAmount = 0; // cost × opened packs
    QString purchaseDate; // the purchase date, stored as the expiry

    // Every field and the row number equal; a null text (a null read from an older file) equals
    // only a null. Compared column by column (entrycolumns.h).
    friend bool operator==(const Entry &a, const Entry &b);
};
