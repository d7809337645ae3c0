#pragma once
// The Excel export: the selected entries as a workbook, one row of sixteen captions and then one
// row for each entry with every column of St_Drug in the table's order, each value with its own
// type. The file type follows the chosen name: ".xlsx" an Excel 2007+ workbook, anything else an
// Excel 97-2003 workbook. The file is written beside the target under a temporary name and
// renamed into place, so a failed export leaves no partial file under the chosen name.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class Recordset;

enum class WorkbookFormat { Xls, Xlsx };

WorkbookFormat WorkbookFormatFor(const QString &fileName);

// The sixteen captions of row 1.
QStringList ExportCaptions();

// The captions, then the selection's rows from its first to its end (the selection is left at
// its end); `progress` is called after each row with the percent position.
QList<QVariantList> ExportRows(Recordset &selection, const std::function<void(double)> &progress = {});

// Writes the rows as a workbook of the given format in place of `fileName`, replacing a file of
// that name. Gives false and the reason in `error` when the workbook cannot be written; the
// target is then left as it was.
bool WriteWorkbook(const QList<QVariantList> &rows, const QString &fileName, WorkbookFormat format,
                   QString *error = nullptr);

// ExportRows and WriteWorkbook in one.
bool ExportSelection(Recordset &selection, const QString &fileName, QString *error = nullptr,
                     const std::function<void(double)> &progress = {});
