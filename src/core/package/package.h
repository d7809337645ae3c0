#pragma once
// The association's submission package: a database with the pharmacy's details and every entry
// of the return group "약사회", zipped under the pharmacy's license number, and the checked copy
// of that archive onto a removable medium or into a folder.
#include "core/common/result.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <sys/types.h>

// A license names the package files: it must be exactly five ASCII digits.
bool isValidLicense(const QString &license);

// The archive's file name for a license ("01234.ZIP") and the package database's ("01234.mdb").
QString packageArchiveName(const QString &license);
QString packageDatabaseName(const QString &license);

struct PackageInput {
    QString workingDatabase; // the working database file (read only)
    QString templateFile; // the package template; its St_Drug and PharmInfo are made anew
    QString dataFolder; // receives the package database license + ".mdb"
    QString packageDir; // receives the archive license + ".ZIP"; created when missing
    QString license;
};

// The files of a package that was built.
struct PackageFiles {
    QString database; // the package database (data folder)
    QString archive; // the archive (package folder)
};

// Builds the package in order: refills the template from the working database (all or
// nothing), copies it to the package database and zips that as the only member of the archive,
// under its bare name. Stops at the first failure; then no archive remains, neither of this
// build nor of an earlier one, and no package database either.
// A failure's message says what failed in Korean, with the engine's or the system's
// description (its detail) in brackets.
Result<PackageFiles> buildPackageFiles(const PackageInput &in);

// Zips `file` into `archive` as its only member, stored under the file's bare name. The archive
// is written under a temporary name and appears complete or not at all. A failure's message says
// that the archive could not be made; its detail is "archive: the library's description".
Status zipFile(const QString &file, const QString &archive);

struct CopyOptions {
    // The longest the copy may take; a copy that has not completed by then fails.
    int timeLimitMs = 120000;
    // Called between two chunks, so that the window can repaint while the copy runs.
    std::function<void()> keepAlive;
    // Writes bytes to the target; a test replaces it to simulate a failing medium. Behaves like
    // write(2): the count written, or -1 with errno set.
    std::function<ssize_t(int fd, const char *data, size_t size)> write;
};

// Copies `source` to `target` so that the target is known to be complete on the medium: the
// bytes go to a temporary name beside the target, are flushed to the medium, read back and
// compared with the source (size and content), and only then renamed to the target's name,
// replacing a file of that name. On any failure, or when the time limit passes, the partial
// file is removed and an existing target stays as it was. A failure's message is that of a
// package not written (FailedTask::PackageCopy); its detail the description of the failure.
Status copyVerified(const QString &source, const QString &target, const CopyOptions &options = {});
