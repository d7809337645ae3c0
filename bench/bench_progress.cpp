// The progress window of the report and the export on 10,000 entries, as the pharmacist sees it:
// the time from the click on "인  쇄" or "Excel" to the first painting of the progress window,
// the longest time between two progress updates that the window shows, the longest time the
// event loop did not turn (a timer of 10 ms late), and the whole job.
// Runs offscreen by default; QT_QPA_PLATFORM=xcb under Xvfb measures a real X window.
#include "../tests/support/controls.h"
#include "benchwindow.h"
#include "gui/print/printdialog.h"
#include "gui/print/printerservice.h"
#include "gui/print/progresswindow.h"
#include "gui/print/reportprinter.h"
#include "gui/services.h"

#include <QEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QTemporaryDir &outputDir()
{
    static QTemporaryDir dir;
    return dir;
}

class PdfPrinter : public PrinterDialogService
{
public:
    bool choosePrinter(QWidget *, QPrinter &printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outputDir().filePath(QStringLiteral("report.pdf")));
        return true;
    }
    bool hasSystemPrinters() override { return false; }
    QString defaultPrinterName() override { return QString(); }
};

class ExportName : public FileDialogService
{
public:
    QString saveFileName(QWidget *, const QString &, const QStringList &, QString *, const QString &) override
    {
        return outputDir().filePath(QStringLiteral("export.xls"));
    }
    QString openFileName(QWidget *, const QString &, const QStringList &) override { return QString(); }
};

class SilentMessages : public MessageService
{
public:
    void inform(QWidget *, const QString &, const QString &, MsgIcon) override { }
    bool ask(QWidget *, const QString &, const QString &, bool) override { return false; }
    bool confirm(QWidget *, const QString &, const QString &, MsgIcon) override { return false; }
};

// Notes the first painting of the progress window after the click.
class PaintWatch : public QObject
{
public:
    QElapsedTimer *clock = nullptr;
    qint64 firstPaint = -1;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && firstPaint < 0)
            firstPaint = clock->nsecsElapsed();
        return false;
    }
};

void runJob(benchmark::State &state, bool report)
{
    MainWindow *w = benchWindow();
    PdfPrinter printers;
    ExportName files;
    SilentMessages messages;
    benchContext().setPrinterDialogs(&printers);
    benchContext().setFileDialogs(&files);
    benchContext().setMessages(&messages);
    benchContext().resetReportPrinter();
    double worstFirstPaint = 0, worstGap = 0, worstStall = 0, updates = 0, worstGapEndedAt = 0;
    for (auto _ : state) {
        control<QPushButton>(w, "printDialogButton")->click();
        PrintDialog *dlg = w->printDialog();
        QElapsedTimer clock;
        PaintWatch watch;
        watch.clock = &clock;
        ProgressWindow &progress = *dlg->progressWindow();
        progress.installEventFilter(&watch);
        // The first update counts from the first painting of the window.
        qint64 last = -1, gap = 0;
        int count = 0, gapEndedAt = 0;
        const auto connection = QObject::connect(&progress, &ProgressWindow::percentShown, [&](int percent) {
            const qint64 now = clock.nsecsElapsed();
            const qint64 since = last >= 0 ? last : watch.firstPaint;
            if (since >= 0 && now - since > gap) {
                gap = now - since;
                gapEndedAt = percent;
            }
            last = now;
            ++count;
        });
        // A timer that the event loop serves every 10 ms while it turns.
        QTimer ticks;
        ticks.setInterval(10);
        qint64 lastTick = -1, stall = 0;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (lastTick >= 0)
                stall = qMax(stall, now - lastTick);
            lastTick = now;
        });
        clock.start();
        ticks.start();
        (report ? control<QPushButton>(dlg, "printButton") : control<QPushButton>(dlg, "excelButton"))->click();
        ticks.stop();
        QObject::disconnect(connection);
        worstStall = qMax(worstStall, stall / 1e6);
        progress.removeEventFilter(&watch);
        worstFirstPaint = qMax(worstFirstPaint, watch.firstPaint / 1e6);
        if (gap / 1e6 > worstGap)
            worstGapEndedAt = gapEndedAt;
        worstGap = qMax(worstGap, gap / 1e6);
        updates = count;
    }
    state.counters["first_paint_ms"] = worstFirstPaint;
    state.counters["longest_gap_ms"] = worstGap;
    state.counters["longest_stall_ms"] = worstStall;
    state.counters["gap_ended_at_percent"] = worstGapEndedAt;
    state.counters["updates"] = updates;
    benchContext().setMessages(nullptr);
    benchContext().setFileDialogs(nullptr);
    benchContext().setPrinterDialogs(nullptr);
}

void BM_ReportProgress(benchmark::State &state)
{
    runJob(state, true);
}
BENCHMARK(BM_ReportProgress)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportProgress(benchmark::State &state)
{
    runJob(state, false);
}
BENCHMARK(BM_ExportProgress)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

STOCKRETURN_BENCH_MAIN()
