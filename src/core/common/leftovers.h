#pragma once
// Temporary files that a job killed half-way (kill -9, a power cut) leaves behind: the next run of
// the same job removes those of its own naming that no running program has open.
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
