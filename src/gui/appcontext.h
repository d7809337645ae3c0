#pragma once
// The state that the windows share: the working database, the shared recordsets, the dialog
// flags and the package paths.
#include "core/storage/database.h"

#include <QString>

#include <memory>

struct AppContext {
    std::unique_ptr<Database> DrugDb;
    std::unique_ptr<Recordset> StockRs; // every entry, table-type on St_Drug
    std::unique_ptr<Recordset> DrugMasterRs; // the drug master, then the latest drug search
    std::unique_ptr<Recordset> PharmInfoRs; // the pharmacy's details
    std::unique_ptr<Recordset> LookupRs; // the last sub-chapter search

    bool DialogCancelled = false;
    bool LookupSupplierMode = false;
    bool EntryManual = false;
    bool EntryEdit = false;

    QString DataFolder; // the folder of the working database and the package template
    QString WinDir; // the program's per-user folder; places the package's working folder
    QString PackageDir;
    QString PackageZipName;
    // Why the data folder or its working database cannot be written ("path: description"), or
    // empty. The program then goes on read-only: it shows the data, and a save fails with its
    // message.
    QString ReadOnlyReason;

    // Opens the working database of `dataFolder` (creating it on a first run) and the shared
    // recordsets. Gives an empty text on success, else the description of the failure; on
    // failure nothing stays open and the files are left as they were.
    QString OpenWorkingDatabase(const QString &dataFolder);
    // Closes everything and returns every value to its start.
    void Reset();
};

extern AppContext Module1;
