// The export as a whole process, for timing it from outside against LibreOffice converting the
// same rows (bench/compare):
//   run_export FOLDER FILE   every entry of FOLDER's working database to FILE (.xls or .xlsx)
// It runs the job the print dialog runs on its worker thread, and links only the core: a workbook
// needs no window system, so the process loads none.
#include "core/common/jobprogress.h"
#include "core/entries/entryfilter.h"
#include "core/storage/schema.h"
#include "core/workbook/export.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: run_export FOLDER FILE\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    JobProgress progress;
    const ExportJobResult result
        = runExportJob(QDir(folder).filePath(QLatin1String(kWorkingDatabaseFile)), EntryFilter(), file, progress);
    if (!result.saved) {
        std::fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
