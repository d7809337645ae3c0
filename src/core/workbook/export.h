#pragma once
// The Excel export: the selected entries as a workbook, one row of sixteen captions and then one
// row for each entry with every column of St_Drug in the table's order, each value with its own
// type. The file type follows the chosen name: ".xlsx" an Excel 2007+ workbook, anything else an
// Excel 97-2003 workbook. The file is written beside the target under a temporary name and
// renamed into place, so a failed export leaves no partial file under the chosen name.
#include "core/common/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class JobProgress;
class Recordset;
struct EntryFilter;

enum class WorkbookFormat { Xls, Xlsx };

WorkbookFormat workbookFormatFor(const QString &fileName);

// The captions of row 1: the workbook captions of the entries' columns (entries/entrycolumns.h), in
// the table's order, the order in which each row holds its values.
QStringList exportCaptions();

// The captions, then the selection's rows from its first to its end (the selection is left at
// its end); `progress` is called after each row with the percent position. When `stop` answers
// true (it is asked before each row) the reading ends and the result is empty.
QList<QVariantList> exportRows(Recordset &selection, const std::function<void(double)> &progress = {},
                               const std::function<bool()> &stop = {});

// Writes the rows as a workbook of the given format in place of `fileName`, replacing a file of
// that name. When the workbook cannot be written the target is left as it was; the failure's
// message is the reason in Korean, its detail the system's or the library's own words where
// there are any.
// When `stop` answers true just before the finished file would be renamed into place, nothing
// is renamed and the result is the failure of a cancelled job.
Status writeWorkbook(const QList<QVariantList> &rows, const QString &fileName, WorkbookFormat format,
                     const std::function<bool()> &stop = {});

// exportRows and writeWorkbook in one, without holding the rows: each goes into the workbook as
// it is read. A selection that cannot be read fails with the engine's text as its message.
Status exportSelectionTo(Recordset &selection, const QString &fileName,
                         const std::function<void(double)> &progress = {});

struct ExportJobResult {
    bool saved = false;
    bool cancelled = false;
    QString error; // why it was not saved, when it failed
    int rows = 0; // the entries written
};

// The whole export, on the thread that calls it (a worker thread while the progress window
// shows `progress`): its own connection to the database file, the selection read once from its
// first row to its last inside one read transaction (so it is one consistent state of the
// entries), each row written into the workbook beside the target as it is read, and the finished
// file renamed into place. A cancelled or failed export leaves no file under
// `fileName` and an older file of that name as it was.
ExportJobResult runExportJob(const QString &databaseFile, const EntryFilter &selection, const QString &fileName,
                             JobProgress &progress);
