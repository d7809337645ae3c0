#pragma once
// The reading of the association's package: the template database that travels in the package
// is filled with the association's entries and the pharmacy's details of the working database.
#include "core/common/result.h"

#include <QString>

class Database;

class PackageStore
{
public:
    // `packageDatabase` is the package's template, open on a connection of its own.
    explicit PackageStore(Database &packageDatabase) : m_db(packageDatabase) { }
    // Makes the template's entries (the association's return group only, with the entries'
    // columns of entries/entrycolumns.h in their order) and pharmacy tables anew from the
    // working database file, in one transaction: both tables are replaced or the
    // template stays as it was. Every name is qualified with its schema, so that a table missing
    // from the template can never resolve to the working database's. The working database is let
    // go again in any case. A failure carries the message of what could not be done and the
    // engine's text as its detail.
    Status fillFrom(const QString &workingDatabase);

private:
    Database &m_db;
};
