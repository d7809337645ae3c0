#pragma once
// Excel 2007+ workbooks (.xlsx) through libxlsxwriter: one sheet of texts and numbers.
#include <QList>
#include <QString>
#include <QVariant>

// Writes the rows to `path` (created or overwritten). A text cell is a string (an empty text
// leaves the cell empty), a number a number. False and the reason in `error` on failure.
bool WriteXlsxFile(const QList<QVariantList> &rows, const QString &path, QString *error = nullptr);
