#pragma once
// Temporary files that a job killed half-way (kill -9, a power cut) leaves behind: the next run of
// the same job removes those of its own naming that no running program has open, and the
// folders of its own naming whose process has ended.
#include <QString>

class QRegularExpression;

// True when a running process of this user has `file` open (read from /proc/<pid>/fd).
bool fileHeldOpen(const QString &file);

// Removes the files in `folder` whose whole name matches `pattern` and that no running process
// holds open; gives how many went. Only regular files are removed, never a folder or a link.
int removeStaleTemporaries(const QString &folder, const QRegularExpression &pattern);

// The pattern of a temporary made from `templateName` with QTemporaryFile or libzip, whose
// "XXXXXX" stands for six letters or digits: the template's other characters literally.
QRegularExpression temporaryNamePattern(const QString &templateName);

// The template, for QTemporaryDir, of a private folder in `parent` for one job's temporary files:
// "<prefix><this process's id>-XXXXXX". A folder so named is this process's while it runs.
QString processFolderTemplate(const QString &parent, const QString &prefix);

// Removes, with all they hold, the folders in `parent` made from processFolderTemplate with
// `prefix` whose process has ended; only folders of this user, never a link. Gives how many went.
int removeFoldersOfEndedProcesses(const QString &parent, const QString &prefix);

// Removes the empty folders in `parent` whose whole name matches `pattern` and that no one has
// touched for a day: those of an earlier version that named its folders without their process.
int removeOldEmptyFolders(const QString &parent, const QRegularExpression &pattern);
