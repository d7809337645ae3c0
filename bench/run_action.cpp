// One action of the program as a whole process, for timing it from outside against another
// program doing the same (bench/compare):
//   run_action startup FOLDER          start as the program does and end once the window is painted
//   run_action report-pdf FOLDER FILE  the status report of every entry to a PDF file
//   run_action export FOLDER FILE      every entry to an Excel workbook (.xls or .xlsx by the name)
#include "core/report/report.h"
#include "core/workbook/export.h"
#include "gui/appcontext.h"
#include "gui/main/mainwindow.h"
#include "gui/print/reportprinter.h"
#include "gui/services.h"
#include "quitafterpaint.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPrinter>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

int Fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return Fail(QStringLiteral("usage: run_action startup|report-pdf|export FOLDER [FILE]"));
    const QString action = args.at(1);
    const QString folder = args.at(2);

    if (action == QLatin1String("startup")) {
        QApplication::setApplicationName(QStringLiteral("stockreturn"));
        QApplication::setApplicationDisplayName(ApplicationTitle());
        QTranslator qtKorean;
        if (qtKorean.load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtKorean);
        AppContext context;
        const QString error = context.OpenWorkingDatabase(folder).message();
        if (!error.isEmpty())
            return Fail(error);
        int status = 0;
        {
            MainWindow w(context);
            QuitAfterPaint quit;
            w.installEventFilter(&quit);
            w.show();
            w.activateWindow();
            status = QApplication::exec();
        }
        context.Reset();
        return status;
    }

    if (args.size() < 4)
        return Fail(QStringLiteral("%1 needs a file name").arg(action));
    const QString file = args.at(3);
    AppContext context;
    const QString error = context.OpenWorkingDatabase(folder).message();
    if (!error.isEmpty())
        return Fail(error);
    const EntryFilter selection;
    auto rows = Recordset::openQuery(*context.DrugDb, selection.Query(), selection.Binds());
    if (!rows->isValid())
        return Fail(rows->lastError());
    QString why;
    bool done = false;
    if (action == QLatin1String("report-pdf")) {
        const auto pharmacy = ReadPharmacyDetails(*context.PharmInfoRs);
        if (!pharmacy)
            return Fail(QStringLiteral("no pharmacy details"));
        QPrinter &printer = ReportPrinterDevice();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        StatusReport report(*context.DrugDb, *rows, selection, *pharmacy);
        done = PrintStatusReport(printer, report, &why);
    } else if (action == QLatin1String("export")) {
        done = ExportSelection(*rows, file, &why);
    } else {
        return Fail(QStringLiteral("unknown action %1").arg(action));
    }
    rows.reset();
    context.Reset();
    return done ? 0 : Fail(why);
}
