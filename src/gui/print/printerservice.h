#pragma once
// The printer choice behind a service that tests replace, and the printer that the report
// prints on. The application context holds the service and the printer for the run.
#include <QString>

#include <functional>
#include <memory>

class FileDialogService;
class QPrinter;
class QWidget;

class PrinterDialogService
{
public:
    virtual ~PrinterDialogService() = default;
    // Lets the user choose the printer that `printer` stands for; true when one was chosen.
    // Where the system has no printer, it offers printing to a PDF file instead.
    virtual bool choosePrinter(QWidget *parent, QPrinter &printer) = 0;
    // The system's printers as the report sees them: whether there is any, and the name of the
    // default one (empty when there is none).
    virtual bool hasSystemPrinters() = 0;
    virtual QString defaultPrinterName() = 0;
};

// The system's printers (CUPS) and its printer dialog; the PDF file, where there is no printer,
// is asked for through the file dialogs that `fileDialogs` gives at that moment.
std::unique_ptr<PrinterDialogService> newSystemPrinterDialogs(std::function<FileDialogService &()> fileDialogs);

// A new printer for the report: A4 portrait, margins of 10 mm, on the printer `printerName` (an
// empty name: none yet, and the user is asked before the first print).
std::unique_ptr<QPrinter> newReportPrinter(const QString &printerName);
