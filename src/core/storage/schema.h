#pragma once
// The working database's tables and the first database made from the supplied data.
#include <QString>

class Database;

// 1: the tables of the first release; 2: the barcode table DrugBarcode (barcode -> DrugCode),
// filled from the standard-code list.
constexpr int kSchemaVersion = 2;

// File names in the data folder.
inline const char *const kWorkingDatabaseFile = "st_drug.mdb";
inline const char *const kTemplateFile = "stinput.mdb";

// Creates the working database at `file` with every table, its indexes and the supplied drug
// master, sub-chapters and supplier names, in one transaction: the file appears complete or not
// at all. An existing file is never touched. Gives an empty text on success, else the reason.
QString CreateWorkingDatabase(const QString &file);

// Creates an empty package template (an SQLite database with empty entry and pharmacy tables).
QString CreateTemplateDatabase(const QString &file);

// Makes sure the data folder holds a working database and a template, creating what is missing.
QString PrepareDataFolder(const QString &folder);

// What start-up needs of an open working database: the tables st_drug, b_drug and PharmInfo and
// the index drugcode. Gives an empty text when all are there, else the description of the fault.
QString CheckWorkingDatabase(Database &db);

// Brings an older file up to the current schema version, one version at a time, each step with
// its new version mark in one transaction: an interrupted upgrade leaves the last whole step.
QString UpgradeWorkingDatabase(Database &db);
