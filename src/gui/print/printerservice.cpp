/*
 * Lets the user choose a printer, or a PDF file where the system lists no printer, and makes the
 * printer that the report uses. A choice is written into the QPrinter passed in, so it lasts as
 * long as the caller keeps that object. The file dialogs come from a stored function that is
 * called only when a PDF name is needed.
 */
#include "gui/print/printerservice.h"

#include "gui/services.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <utility>

namespace {

class SystemPrinterDialogs : public PrinterDialogService
{
public:
    explicit SystemPrinterDialogs(std::function<FileDialogService &()> fileDialogs)
        : m_fileDialogs(std::move(fileDialogs))
    { }

    bool choosePrinter(QWidget *parent, QPrinter &printer) override
    {
        if (!hasSystemPrinters()) {
            QString name = m_fileDialogs().saveFileName(parent, QStringLiteral("PDF 파일로 인쇄"),
                                                        {QStringLiteral("PDF(*.pdf)")});
            if (name.isEmpty())
                return false;
            // "report" becomes "report.pdf", while "report.PDF" is kept as typed.
            if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
                name += QStringLiteral(".pdf");
            // The printer is touched only once a name is known, so a cancelled file dialog leaves
            // its settings unchanged.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(name);
            return true;
        }
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
    bool hasSystemPrinters() override { return !QPrinterInfo::availablePrinterNames().isEmpty(); }
    QString defaultPrinterName() override { return QPrinterInfo::defaultPrinterName(); }

private:
    std::function<FileDialogService &()> m_fileDialogs;
};

} // namespace

std::unique_ptr<PrinterDialogService> newSystemPrinterDialogs(std::function<FileDialogService &()> fileDialogs)
{
    return std::make_unique<SystemPrinterDialogs>(std::move(fileDialogs));
}

std::unique_ptr<QPrinter> newReportPrinter(const QString &printerName)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer->setDocName(QStringLiteral("재고의약품 현황"));
    printer->setPrinterName(printerName);
    return printer;
}
