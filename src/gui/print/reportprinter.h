#pragma once
// Drawing the status report's pages on a printer (or a PDF file, or the print preview), and what
// the print dialog shows of the printer (printerservice.h chooses it).
#include "core/common/result.h"
#include "core/entries/entryfilter.h"

#include <QList>
#include <QPageLayout>
#include <QPrinter>
#include <QString>

class JobProgress;
class QPagedPaintDevice;
class QPainter;
class QWidget;
class StatusReport;
struct ReportPage;

// Whether the printer names a device or a PDF file to print on.
bool printerReady(const QPrinter &printer);
// What the dialog shows for the printer: its device name, or the PDF file it writes.
QString printerDisplayName(const QPrinter &printer);

// Line pitch of every line of the report (head, detail lines and footer), in font heights: the
// leading keeps the Hangul glyphs of neighbouring lines apart.
constexpr double kReportLineSpacing = 1.2;

// Draws one page: each line in NanumGothicCoding at its size and weight, column n at n - 1
// Latin character widths of the line's font, every character at its own column, spaces not
// drawn; every line with the same leading. The page is scaled down as a whole where a full page (head,
// 55 detail lines and the footer) would not fit the paper.
void drawReportPage(QPainter &painter, QPagedPaintDevice &device, const ReportPage &page);
// The scale at which pages are drawn on the device (1 where a full page fits).
double reportPageScale(QPagedPaintDevice &device);

// One print job: the document starts with its first page; a failure abandons it so that no
// part of it is printed (a PDF being written is removed).
class ReportDocument
{
public:
    explicit ReportDocument(QPrinter &printer);
    ~ReportDocument(); // abandons a document that was not finished
    ReportDocument(const ReportDocument &) = delete;
    ReportDocument &operator=(const ReportDocument &) = delete;

    bool addPage(const ReportPage &page);
    bool finish();
    void abandon();
    QString error() const { return m_error; }

private:
    bool fail(const QString &why);

    QPrinter &m_printer;
    QPainter *m_painter = nullptr;
    bool m_started = false;
    bool m_done = false;
    QString m_error;
};

// Prints every page that `report` lays out as one document. When the layout or the printer fails
// the document is abandoned; the failure's detail is the reason, its message the printing
// failure made of it.
Status printStatusReport(QPrinter &printer, StatusReport &report);
// Prints pages laid out before (the print preview hands its own printer); fails as above.
Status printPages(QPrinter &printer, const QList<ReportPage> &pages);

// Where a print job goes, taken from the report's printer before the job starts, so that the job
// does not touch the printer object while it runs.
struct PrintTarget {
    QString pdfFile; // the PDF file to write; empty: the printer below
    QString printerName;
    int copies = 1;
    bool collate = false;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    int fromPage = 0, toPage = 0; // 0: every page
    QPageLayout layout;
    QString docName;
};
PrintTarget printTargetOf(const QPrinter &printer);

struct PrintJobResult {
    bool printed = false;
    bool cancelled = false;
    bool empty = false; // the selection had no entry: nothing was started
    QString error; // why it failed
    int rows = 0; // the entries printed
};

// One print job from start to end, on the thread that calls it (a worker thread while the
// progress window shows `progress`): its own connection to the database file, the selection, the
// totals and the pharmacy's details read in one read transaction; the pages laid out and drawn
// one by one into a temporary PDF file (beside the chosen PDF, or in the temporary folder for a
// printer). Only a complete document is renamed to the chosen name or handed to the printer
// (`lp`); a cancelled or failed job sends nothing and leaves no file behind.
PrintJobResult runPrintJob(const QString &databaseFile, const EntryFilter &selection, const PrintTarget &target,
                           JobProgress &progress);
