// One action of the program as a whole process, for timing it from outside against another
// program doing the same (bench/compare). The report runs the job that the print dialog runs on
// its worker thread (the export is run_export):
//   run_action startup FOLDER          start as the program does (the copy of the day in the
//                                      background once the window is up) and end once the window
//                                      is painted
//   run_action startup-blocking FOLDER the same with the copy of the day made before the window,
//                                      to compare a day's first start against
//   run_action report-pdf FOLDER FILE  the status report of every entry to a PDF file
#include "core/common/jobprogress.h"
#include "core/entries/entryfilter.h"
#include "core/storage/backup.h"
#include "core/storage/schema.h"
#include "gui/appcontext.h"
#include "gui/main/mainwindow.h"
#include "gui/print/printerservice.h"
#include "gui/print/reportprinter.h"
#include "gui/services.h"
#include "gui/startup.h"
#include "quitafterpaint.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPrinter>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return fail(QStringLiteral("usage: run_action startup|report-pdf FOLDER [FILE]"));
    const QString action = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);

    if (action == QLatin1String("startup") || action == QLatin1String("startup-blocking")) {
        const bool blocking = action == QLatin1String("startup-blocking");
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("stockreturn"));
        QApplication::setApplicationDisplayName(applicationTitle());
        QTranslator qtKorean;
        if (qtKorean.load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtKorean);
        AppContext context;
        const QString error = context.openWorkingDatabase(folder).message();
        if (!error.isEmpty())
            return fail(error);
        if (blocking && !Backups(folder).makeDailyBackup().ok())
            return fail(QStringLiteral("the copy of the day failed"));
        int status = 0;
        {
            MainWindow w(context);
            QuitAfterPaint quit;
            w.installEventFilter(&quit);
            w.show();
            w.activateWindow();
            if (!blocking)
                startDailyBackup(context, context.dailyBackup, folder, &w);
            status = QApplication::exec();
        }
        context.reset();
        return status;
    }

    if (argc < 4)
        return fail(QStringLiteral("%1 needs a file name").arg(action));
    const QString file = QString::fromLocal8Bit(argv[3]);
    // The jobs the print dialog runs on its worker thread, here on the main thread, on every
    // entry: each opens its own connection to the working database.
    const QString databaseFile = QDir(folder).filePath(QLatin1String(kWorkingDatabaseFile));
    const EntryFilter selection;
    JobProgress progress;
    if (action == QLatin1String("report-pdf")) {
        QApplication app(argc, argv); // the report's fonts and page device
        const std::unique_ptr<QPrinter> report = newReportPrinter(QString());
        QPrinter &printer = *report;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        const PrintJobResult result = runPrintJob(databaseFile, selection, printTargetOf(printer), progress);
        return result.printed ? 0 : fail(result.error);
    }
    return fail(QStringLiteral("unknown action %1").arg(action));
}
