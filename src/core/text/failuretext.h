#pragma once
// Messages for failures of the database engine or the system: a Korean sentence that says what
// failed and what the user can do, then the engine's or the system's own text on a line of its
// own in brackets, for example
//   자료를 저장하지 못했습니다. 다른 프로그램이 자료 파일을 쓰고 있는지 확인하십시오.
//   (database is locked)
#include <QString>

// What the user was doing when the failure came.
enum class FailedTask {
    Start, // opening the working database at start-up
    Save, // storing an entry, a name, the pharmacy's details
    Delete, // deleting entries
    Read, // lists, searches, lookups, totals
    Package, // building the association's package
    PackageCopy, // writing the package to a medium or a folder
    Export, // the Excel workbook
    Backup, // the daily copy of the working database
    Print, // the printed report and its preview
};

// What a failure comes down to, as far as the user can act on it.
enum class FailureCause {
    Locked, // another program holds the file
    ReadOnly, // a file or folder that cannot be written
    DiskFull, // no space left (or the quota is used up)
    MissingTable, // the database lacks a table or index the program needs
    MissingColumn, // a table of the database lacks a column the program needs
    NotADatabase, // the file is damaged or not a database at all
    IsAFolder, // a folder stands where a file should be
    NotFound, // a file or folder that is not there
    Other,
};

// The cause of a failure from the engine's or the system's text (in English or in the system's
// language).
FailureCause causeOfFailure(const QString &original);

// The Korean sentence of what failed ("자료를 저장하지 못했습니다.").
QString taskFailedSentence(FailedTask task);
// The Korean sentence of what the user can do about a cause.
QString remedySentence(FailureCause cause);

// The whole message: the sentence of the task, the remedy for the cause read from `original`,
// and `original` in brackets on the next line (its own line breaks become spaces there).
QString failureText(FailedTask task, const QString &original);
// The same with a sentence of the caller's own in place of the task's.
QString failureText(const QString &whatFailed, const QString &original);

// The one notice of a data folder that cannot be written: the program goes on read-only.
QString readOnlyFolderText(const QString &original);

// The system's own text for a file or folder that failed: "path: description".
QString systemFailure(const QString &path, int errorNumber);
