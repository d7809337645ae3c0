#pragma once
// Drawing the status report's pages on a printer (or a PDF file, or the print preview), the
// printer that the report prints on, and the printer dialog behind a service that tests replace.
#include <QList>
#include <QString>

class QPainter;
class QPrinter;
class QWidget;
class StatusReport;
struct ReportPage;

class PrinterDialogService
{
public:
    virtual ~PrinterDialogService() = default;
    // Lets the user choose the printer that `printer` stands for; true when one was chosen.
    // Where the system has no printer, it offers printing to a PDF file instead.
    virtual bool choosePrinter(QWidget *parent, QPrinter &printer) = 0;
};

PrinterDialogService &PrinterDialogs();
void SetPrinterDialogs(PrinterDialogService *service); // nullptr restores the real one

// Whether the system (CUPS) knows any printer.
bool HasSystemPrinters();

// The printer the report prints on: the one last chosen in this run, else the system's default
// printer. It outlives the print dialog, so a choice is kept when the dialog is made again.
QPrinter &ReportPrinterDevice();
// Back to the system's default printer.
void ResetReportPrinter();
// Whether the printer names a device or a PDF file to print on.
bool PrinterReady(const QPrinter &printer);
// What the dialog shows for the printer: its device name, or the PDF file it writes.
QString PrinterDisplayName(const QPrinter &printer);

// Draws one page: each line in NanumGothicCoding at its size and weight, column n at n - 1
// Latin character widths of the line's font, every character at its own column, spaces not
// drawn. The page is scaled down as a whole where a full page would not fit the paper.
void DrawReportPage(QPainter &painter, QPrinter &printer, const ReportPage &page);

// One print job: the document starts with its first page; a failure abandons it so that no
// part of it is printed (a PDF being written is removed).
class ReportDocument
{
public:
    explicit ReportDocument(QPrinter &printer);
    ~ReportDocument(); // abandons a document that was not finished
    ReportDocument(const ReportDocument &) = delete;
    ReportDocument &operator=(const ReportDocument &) = delete;

    bool AddPage(const ReportPage &page);
    bool Finish();
    void Abandon();
    QString Error() const { return m_error; }

private:
    bool Fail(const QString &why);

    QPrinter &m_printer;
    QPainter *m_painter = nullptr;
    bool m_started = false;
    bool m_done = false;
    QString m_error;
};

// Prints every page that `report` lays out as one document. False and the reason in `error`
// when the layout or the printer fails; the document is then abandoned.
bool PrintStatusReport(QPrinter &printer, StatusReport &report, QString *error);
// Prints pages laid out before (the print preview hands its own printer).
bool PrintPages(QPrinter &printer, const QList<ReportPage> &pages, QString *error);
