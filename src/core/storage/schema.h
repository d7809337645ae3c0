#pragma once
// The working database's tables and the first database made from the supplied data.
#include "core/common/result.h"

#include <QString>

class Database;

// 1: the tables of the first release; 2: the barcode table DrugBarcode (barcode -> drugCode),
// filled from the standard-code list.
constexpr int kSchemaVersion = 2;

// File names in the data folder.
inline const char *const kWorkingDatabaseFile = "st_drug.mdb";
inline const char *const kTemplateFile = "stinput.mdb";

// Creates the working database at `file` with every table, its indexes and the supplied drug
// master, sub-chapters and supplier names, in one transaction: the file appears complete or not
// at all. An existing file is never touched.
//
// The failures of these functions carry the start-up message (failureText of FailedTask::Start)
// and, as their detail, the engine's or the system's text or the program's own account of the fault.
Status createWorkingDatabase(const QString &file);

// Creates an empty package template (an SQLite database with empty entry and pharmacy tables).
Status createTemplateDatabase(const QString &file);

// Makes sure the data folder holds a working database and a template, creating what is missing.
Status prepareDataFolder(const QString &folder);

// What start-up needs of an open working database: the tables st_drug, b_drug and PharmInfo and
// the index drugcode, and a version mark no newer than this program's: a file that a newer program
// has made is refused before anything is read or written.
Status checkWorkingDatabase(Database &db);

// Brings an older file up to the current schema version, one version at a time, each step with
// its new version mark in one transaction: a failed or interrupted step leaves the file as the
// last whole step left it. A file newer than the program is refused and left as it is.
Status upgradeWorkingDatabase(Database &db);

// The account of a file made by a newer program (the detail of the refusal).
QString newerSchemaText(int fileVersion);
