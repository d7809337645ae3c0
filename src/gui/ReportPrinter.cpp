/*
 * Prints report pages, as lines of text items on a fixed column grid, to a system printer or a PDF
 * file. Each page is measured in device pixels, scaled to the printable area and drawn item by
 * item. A document opens its job with the first page and must be finished; a failure or an early
 * destruction abandons it and removes a started PDF. The printer and the dialog service are
 * globals shared by the callers, so a chosen printer stays in force until it is reset.
 */
#include "ReportPrinter.h"

#include "report.h"
#include "services.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRawFont>

#include <memory>

namespace {

// Shows the system's print dialog, or asks for a PDF file name when the system has no printer.
// Cancelling the file name returns before the printer is touched, so its earlier settings stay.
class RealPrinterDialogs : public PrinterDialogService
{
public:
    bool choosePrinter(QWidget *parent, QPrinter &printer) override
    {
        if (!HasSystemPrinters()) {
            QString name
                = FileDialogs().saveFileName(parent, QStringLiteral("PDF 파일로 인쇄"), {QStringLiteral("PDF(*.pdf)")});
            if (name.isEmpty())
                return false;
            if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
                name += QStringLiteral(".pdf");
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(name);
            return true;
        }
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
};

RealPrinterDialogs realPrinterDialogs;
// Null selects the real dialogs above. A replacement is not owned here and must outlive its use.
PrinterDialogService *currentPrinterDialogs = nullptr;
// Made at first use by ReportPrinterDevice; a reference obtained there is no longer valid after
// ResetReportPrinter.
std::unique_ptr<QPrinter> reportPrinter;

QFont ReportFont(int pointSize, bool bold)
{
    QFont f(QStringLiteral("NanumGothicCoding"));
    // If the named font is not installed, the hint steers Qt to another fixed-width one.
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(pointSize);
    f.setBold(bold);
    f.setKerning(false);
    return f;
}

// Columns that a character takes: one for ASCII, two for every other (the code page's
// two-byte characters).
int CharColumns(char32_t c)
{
    return c < 0x80 ? 1 : 2;
}

// The report font as drawn on the device, glyphs looked up directly; one per font and
// resolution, kept for the thread that draws.
QRawFont DeviceRawFont(const QFont &font, QPaintDevice *device)
{
    // A QRawFont may only be used in the thread that made it, hence a cache per thread.
    thread_local QHash<QString, QRawFont> fonts;
    // The same point size is a different pixel size at another resolution, so the resolution
    // belongs to the key.
    const QString key = font.key() + QLatin1Char('@') + QString::number(device->logicalDpiY());
    auto found = fonts.constFind(key);
    if (found == fonts.constEnd())
        found = fonts.insert(key, QRawFont::fromFont(QFont(font, device)));
    return *found;
}

// Draws one item: every character at its own column (a two-byte character two columns wide),
// spaces left out. The characters of the report font go out as one run of glyphs at those
// fixed places; a character the font lacks is drawn alone at its column in a fallback font, so
// that it cannot move the characters after it.
void DrawReportItem(QPainter &painter, QPaintDevice *device, const QFont &font, double columnWidth, double baseline,
                    const ReportItem &item)
{
    const QRawFont raw = DeviceRawFont(font, device);
    const QString &text = item.text;
    const QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(text) : QList<quint32>();
    // glyphs[i] belongs to text[i] only when the counts agree. A surrogate pair gives one glyph
    // for two units, and an invalid font gives none; the item is then drawn character by character
    // below.
    const bool oneGlyphEach = glyphs.size() == text.size();
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size());
    positions.reserve(text.size());
    int column = item.column;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        // Columns count from 1. For "가 A" at column 8, the first character starts 7 widths in, the
        // skipped space takes column 10, and A lands at column 11, 10 widths in.
        const double x = (column - 1) * columnWidth;
        if (c != U' ') {
            // Glyph index 0 is the font's missing-character glyph.
            if (oneGlyphEach && units == 1 && glyphs[i] != 0) {
                indexes.append(glyphs[i]);
                positions.append(QPointF(x, 0));
            } else {
                // Uses the painter's current font, which DrawReportPage sets for the line, and
                // takes the baseline directly; the run's positions have y 0 and get the baseline
                // when the run is drawn.
                painter.drawText(QPointF(x, baseline), text.mid(i, units));
            }
        }
        column += CharColumns(c);
        // Steps over the low surrogate of a pair.
        i += units - 1;
    }
    if (indexes.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, baseline), run);
}

struct LineMetrics {
    QFont font;
    double columnWidth;
    double ascent;
    double height;
};

LineMetrics MetricsFor(QPrinter &printer, int pointSize, bool bold)
{
    const QFont font = ReportFont(pointSize, bold);
    // Measuring against the printer gives sizes in its pixels, the unit DrawReportPage draws in.
    const QFontMetricsF fm(font, &printer);
    return {font, fm.horizontalAdvance(QLatin1Char('0')), fm.ascent(), fm.height()};
}

// The widest and tallest page the report makes: the 104-character rules from column 8 and a
// page head, 55 detail lines and the footer.
QSizeF FullPageSize(QPrinter &printer)
{
    const LineMetrics m10 = MetricsFor(printer, 10, false);
    const LineMetrics m12 = MetricsFor(printer, 12, true);
    const LineMetrics m20 = MetricsFor(printer, 20, false);
    // A rule starting at column 8 has 7 empty columns before it, so the width is 111 columns. With
    // 55 detail lines the height includes 7 + 55 + 1 + 8 = 71 lines of 10 points.
    return QSizeF((7 + 104) * m10.columnWidth,
                  4 * m20.height + m12.height + (7 + kReportLinesPerPage + 1 + 8) * m10.height);
}

} // namespace

PrinterDialogService &PrinterDialogs()
{
    return currentPrinterDialogs ? *currentPrinterDialogs : realPrinterDialogs;
}

void SetPrinterDialogs(PrinterDialogService *service)
{
    currentPrinterDialogs = service;
}

bool HasSystemPrinters()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QPrinter &ReportPrinterDevice()
{
    if (!reportPrinter) {
        reportPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        reportPrinter->setPageSize(QPageSize(QPageSize::A4));
        reportPrinter->setPageOrientation(QPageLayout::Portrait);
        reportPrinter->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        reportPrinter->setDocName(QStringLiteral("재고의약품 현황"));
    }
    return *reportPrinter;
}

void ResetReportPrinter()
{
    reportPrinter.reset();
}

// Checks only that a destination is named; whether it can be opened shows when AddPage begins
// painting.
bool PrinterReady(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return !printer.outputFileName().isEmpty();
    return !printer.printerName().isEmpty();
}

QString PrinterDisplayName(const QPrinter &printer)
{
    if (!PrinterReady(printer))
        return QStringLiteral("(프린터 없음)");
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("PDF: ") + QFileInfo(printer.outputFileName()).fileName();
    return printer.printerName();
}

void DrawReportPage(QPainter &painter, QPrinter &printer, const ReportPage &page)
{
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    // One scale for every page of the report, smaller only for a page with pushed lines.
    const QSizeF full = FullPageSize(printer);
    // All lines are measured before any is drawn, because the scale depends on their total height.
    double height = 0;
    QList<LineMetrics> metrics;
    metrics.reserve(page.lines.size());
    for (const ReportLine &line : page.lines) {
        metrics.append(MetricsFor(printer, line.pointSize, line.bold));
        height += metrics.last().height;
    }
    // Never enlarges. If the area is 4000 by 6000 and the full page 5000 by 6000, the scale is
    // 0.8; a page whose lines add up to 8000 gets 6000 / 8000 = 0.75.
    const double scale = qMin(1.0, qMin(area.width() / full.width(), area.height() / qMax(full.height(), height)));
    painter.save();
    // Drops any transform of the caller, so that the scale applies to plain device pixels; restore
    // brings it back.
    painter.resetTransform();
    painter.scale(scale, scale);
    double y = 0;
    for (int i = 0; i < page.lines.size(); ++i) {
        const ReportLine &line = page.lines[i];
        const LineMetrics &m = metrics[i];
        painter.setFont(m.font);
        const double baseline = y + m.ascent;
        for (const ReportItem &item : line.items)
            DrawReportItem(painter, &printer, m.font, m.columnWidth, baseline, item);
        y += m.height;
    }
    painter.restore();
}

ReportDocument::ReportDocument(QPrinter &printer) : m_printer(printer) { }

ReportDocument::~ReportDocument()
{
    if (!m_done)
        Abandon();
    delete m_painter;
}

// Keeps the reason, gives the job up and returns false, so that callers can return its result
// directly.
bool ReportDocument::Fail(const QString &why)
{
    m_error = why;
    Abandon();
    return false;
}

bool ReportDocument::AddPage(const ReportPage &page)
{
    if (m_done)
        return false;
    // Beginning the painter also opens the first page, so newPage is called only from the second
    // on. If begin fails, m_started stays false and Abandon only marks the document done, without
    // aborting or removing a file.
    if (!m_started) {
        m_painter = new QPainter;
        if (!m_painter->begin(&m_printer)) {
            if (m_printer.outputFormat() == QPrinter::PdfFormat)
                return Fail(QStringLiteral("PDF 파일 %1을(를) 만들 수 없습니다.").arg(m_printer.outputFileName()));
            return Fail(QStringLiteral("프린터 %1을(를) 열 수 없습니다.").arg(PrinterDisplayName(m_printer)));
        }
        m_started = true;
    } else if (!m_printer.newPage()) {
        return Fail(QStringLiteral("프린터에 새 페이지를 시작할 수 없습니다."));
    }
    DrawReportPage(*m_painter, m_printer, page);
    if (m_printer.printerState() == QPrinter::Error)
        return Fail(QStringLiteral("프린터 %1에서 오류가 났습니다.").arg(PrinterDisplayName(m_printer)));
    return true;
}

bool ReportDocument::Finish()
{
    if (m_done)
        return false;
    if (!m_started)
        return Fail(QStringLiteral("인쇄할 페이지가 없습니다."));
    const bool ended = m_painter->end();
    // Set before the result is checked: the painter has ended, so the destructor must not abandon
    // the job again. Abandon would now do nothing, which is why the failure below removes the PDF
    // itself.
    m_done = true;
    if (!ended || m_printer.printerState() == QPrinter::Error) {
        m_error = QStringLiteral("프린터 %1에서 문서를 마치지 못했습니다.").arg(PrinterDisplayName(m_printer));
        if (m_printer.outputFormat() == QPrinter::PdfFormat)
            QFile::remove(m_printer.outputFileName());
        return false;
    }
    return true;
}

void ReportDocument::Abandon()
{
    if (m_done)
        return;
    m_done = true;
    if (!m_started)
        return;
    // The abort comes before the painter ends, since ending it first would complete the job. The
    // PDF is removed last, once the painter has let go of it.
    m_printer.abort();
    if (m_painter->isActive())
        m_painter->end();
    if (m_printer.outputFormat() == QPrinter::PdfFormat)
        QFile::remove(m_printer.outputFileName());
}

// Draws each page as the report makes it, holding one page at a time. `error` must not be null and
// is written only on failure.
bool PrintStatusReport(QPrinter &printer, StatusReport &report, QString *error)
{
    ReportDocument document(printer);
    ReportPage page;
    while (report.NextPage(&page)) {
        if (!document.AddPage(page)) {
            *error = document.Error();
            return false;
        }
    }
    // NextPage also returns false when the report fails, so its error is checked before Finish;
    // otherwise a report cut short would be printed as a complete one.
    if (!report.Error().isEmpty()) {
        document.Abandon();
        *error = report.Error();
        return false;
    }
    if (!document.Finish()) {
        *error = document.Error();
        return false;
    }
    return true;
}

// Prints pages already made, under the same rules for `error`. An empty list fails in Finish, as
// no page was started.
bool PrintPages(QPrinter &printer, const QList<ReportPage> &pages, QString *error)
{
    ReportDocument document(printer);
    for (const ReportPage &page : pages) {
        if (!document.AddPage(page)) {
            *error = document.Error();
            return false;
        }
    }
    if (!document.Finish()) {
        *error = document.Error();
        return false;
    }
    return true;
}
