#include "gui/print/reportprinter.h"

#include "core/common/jobprogress.h"
#include "core/common/leftovers.h"
#include "core/report/report.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/storage/pharmacystore.h"
#include "core/text/failuretext.h"
#include "gui/uihelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QFont reportFont(int pointSize, bool bold)
{
    QFont f(QStringLiteral("NanumGothicCoding"));
    // The hint steers Qt to another fixed-width font when the named one is not installed. Kerning
    // is off so that pairs of letters cannot change the advances on which the columns rest.
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(pointSize);
    f.setBold(bold);
    f.setKerning(false);
    return f;
}

// Columns that a character takes: one for ASCII, two for every other (the code page's
// two-byte characters).
int charColumns(char32_t c)
{
    return c < 0x80 ? 1 : 2;
}

// The report font as drawn on the device, glyphs looked up directly; one per font and
// resolution, kept for the thread that draws.
QRawFont deviceRawFont(const QFont &font, QPaintDevice *device)
{
    // A QRawFont may be used only in the thread that made it, so each thread keeps its own table.
    // The resolution is part of the key because the same point size needs a different pixel size
    // at, say, 96 and 1200 dots per inch.
    thread_local QHash<QString, QRawFont> fonts;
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
void drawReportItem(QPainter &painter, QPaintDevice *device, const QFont &font, double columnWidth, double baseline,
                    const ReportItem &item)
{
    const QRawFont raw = deviceRawFont(font, device);
    const QString &text = item.text;
    const QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(text) : QList<quint32>();
    // glyphs[i] belongs to text[i] only when there is one glyph for each UTF-16 unit. If the
    // counts differ, as they can with surrogate pairs or an invalid raw font, the whole item goes
    // through drawText instead.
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
        // Columns count from 1. For "A가B" at column 8 the characters stand at 7, 8 and 10 column
        // widths, because the Hangul syllable moves the column on by two.
        const double x = (column - 1) * columnWidth;
        if (c != U' ') {
            // Glyph 0 means that the font has no such character. That case, and a surrogate pair,
            // is left to drawText, which uses the painter's current font with Qt's fallback; the
            // caller must therefore have set the same font on the painter.
            if (oneGlyphEach && units == 1 && glyphs[i] != 0) {
                indexes.append(glyphs[i]);
                positions.append(QPointF(x, 0));
            } else {
                painter.drawText(QPointF(x, baseline), text.mid(i, units));
            }
        }
        column += charColumns(c);
        // A surrogate pair is one character of two units, so its second half is skipped here;
        // otherwise it would be drawn again and take two more columns.
        i += units - 1;
    }
    if (indexes.isEmpty())
        return;
    // The positions hold only x offsets from the left edge; the baseline is added once for the
    // whole run. The fallback characters above are already drawn, which does no harm since each
    // has its own place.
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, baseline), run);
}

// Measures of one font on one device, in that device's pixels. columnWidth is the advance of "0"
// and thus the step of the column grid; ascent leads from the top of a line to its baseline;
// height is the font height before lineHeight widens it.
struct LineMetrics {
    QFont font;
    double columnWidth;
    double ascent;
    double height;
};

LineMetrics metricsFor(QPaintDevice &device, int pointSize, bool bold)
{
    const QFont font = reportFont(pointSize, bold);
    const QFontMetricsF fm(font, &device);
    return {font, fm.horizontalAdvance(QLatin1Char('0')), fm.ascent(), fm.height()};
}

// The height a line takes, its leading included, the glyphs at the top of it. Head, detail and
// footer lines alike: a head line stepped at the bare font height would nearly touch the next.
double lineHeight(const LineMetrics &m)
{
    // With a font height of 200 pixels and a spacing of 1.2, the next line starts 240 pixels
    // lower.
    return m.height * kReportLineSpacing;
}

// The widest and tallest page the report makes: the 104-character rules from column 8 and a
// page head, 55 detail lines and the footer.
QSizeF fullPageSize(QPaintDevice &device)
{
    const LineMetrics m10 = metricsFor(device, 10, false);
    const LineMetrics m12 = metricsFor(device, 12, true);
    const LineMetrics m20 = metricsFor(device, 20, false);
    // Seven empty columns before the rules and 104 in them make 111. The line counts and point
    // sizes mirror the report's layout, so a change to the head or footer there has to be repeated
    // here, or the common scale no longer matches a full page.
    return QSizeF((7 + 104) * m10.columnWidth,
                  4 * lineHeight(m20) + lineHeight(m12) + (7 + 1 + 8 + kReportLinesPerPage) * lineHeight(m10));
}

QRectF paintArea(QPagedPaintDevice &device)
{
    // The printable rectangle inside the margins, in the same pixels as the font metrics: at 1200
    // dots per inch, a printable width of 7 inches gives 8400. The horizontal resolution serves
    // both axes.
    return device.pageLayout().paintRectPixels(device.logicalDpiX());
}

} // namespace

bool printerReady(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return !printer.outputFileName().isEmpty();
    return !printer.printerName().isEmpty();
}

QString printerDisplayName(const QPrinter &printer)
{
    if (!printerReady(printer))
        return QStringLiteral("(프린터 없음)");
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("PDF: ") + QFileInfo(printer.outputFileName()).fileName();
    return printer.printerName();
}

double reportPageScale(QPagedPaintDevice &device)
{
    const QRectF area = paintArea(device);
    const QSizeF full = fullPageSize(device);
    // The tighter of the two directions decides, and 1.0 caps it so that large paper never
    // enlarges the text. If the width allows 0.9 and the height 0.8, the scale is 0.8.
    return qMin(1.0, qMin(area.width() / full.width(), area.height() / full.height()));
}

void drawReportPage(QPainter &painter, QPagedPaintDevice &device, const ReportPage &page)
{
    const QRectF area = paintArea(device);
    // One scale for every page of the report, smaller only for a page with pushed lines.
    const QSizeF full = fullPageSize(device);
    // The lines are measured before anything is drawn, because the scale must be known first; the
    // metrics are kept so that the second loop need not compute them again.
    double height = 0;
    QList<LineMetrics> metrics;
    metrics.reserve(page.lines.size());
    for (const ReportLine &line : page.lines) {
        metrics.append(metricsFor(device, line.pointSize, line.bold));
        height += lineHeight(metrics.last());
    }
    // Taking the larger of the two heights keeps a short last page at the same scale as the full
    // ones. With 1000 pixels of paper and a full page of 1000, a page of 1250 is drawn at 0.8.
    const double scale = qMin(1.0, qMin(area.width() / full.width(), area.height() / qMax(full.height(), height)));
    painter.save();
    // Whatever transform the painter carried is dropped, so that the scale applies to device
    // pixels alone; save and restore give the caller its own state back.
    painter.resetTransform();
    painter.scale(scale, scale);
    double y = 0;
    for (int i = 0; i < page.lines.size(); ++i) {
        const ReportLine &line = page.lines[i];
        const LineMetrics &m = metrics[i];
        painter.setFont(m.font);
        const double baseline = y + m.ascent;
        for (const ReportItem &item : line.items)
            drawReportItem(painter, &device, m.font, m.columnWidth, baseline, item);
        y += lineHeight(m);
    }
    painter.restore();
}

ReportDocument::ReportDocument(QPrinter &printer) : m_printer(printer) { }

ReportDocument::~ReportDocument()
{
    // An unfinished document is abandoned while the painter still exists, since abandon uses it;
    // only then is the painter destroyed.
    if (!m_done)
        abandon();
    destroyNow(m_painter);
}

bool ReportDocument::fail(const QString &why)
{
    m_error = why;
    abandon();
    return false;
}

bool ReportDocument::addPage(const ReportPage &page)
{
    // After a failure or finish the document accepts nothing more. Returning here leaves m_error
    // as it was, so the first reason survives.
    if (m_done)
        return false;
    if (!m_started) {
        m_painter = new QPainter;
        // Beginning the painter opens the first page, so newPage is called from the second page
        // on. m_started is set only after success: if begin fails, abandon neither aborts the
        // printer nor removes a file at the chosen name.
        if (!m_painter->begin(&m_printer)) {
            if (m_printer.outputFormat() == QPrinter::PdfFormat)
                return fail(QStringLiteral("PDF 파일 %1을(를) 만들 수 없습니다.").arg(m_printer.outputFileName()));
            return fail(QStringLiteral("프린터 %1을(를) 열 수 없습니다.").arg(printerDisplayName(m_printer)));
        }
        m_started = true;
    } else if (!m_printer.newPage()) {
        return fail(QStringLiteral("프린터에 새 페이지를 시작할 수 없습니다."));
    }
    drawReportPage(*m_painter, m_printer, page);
    if (m_printer.printerState() == QPrinter::Error)
        return fail(QStringLiteral("프린터 %1에서 오류가 났습니다.").arg(printerDisplayName(m_printer)));
    return true;
}

bool ReportDocument::finish()
{
    if (m_done)
        return false;
    // A document without pages counts as a failure, which is also what printPages reports for an
    // empty list.
    if (!m_started)
        return fail(QStringLiteral("인쇄할 페이지가 없습니다."));
    const bool ended = m_painter->end();
    // Ending the painter closes the document, so it is marked done even if that went wrong.
    // abandon would then do nothing, which is why the incomplete PDF is removed right here.
    m_done = true;
    if (!ended || m_printer.printerState() == QPrinter::Error) {
        m_error = QStringLiteral("프린터 %1에서 문서를 마치지 못했습니다.").arg(printerDisplayName(m_printer));
        if (m_printer.outputFormat() == QPrinter::PdfFormat)
            QFile::remove(m_printer.outputFileName());
        return false;
    }
    return true;
}

void ReportDocument::abandon()
{
    if (m_done)
        return;
    m_done = true;
    if (!m_started)
        return;
    // The abort comes before the painter ends, because ending it normally would complete the job.
    // The PDF is deleted last, when the painter no longer writes to it.
    m_printer.abort();
    if (m_painter->isActive())
        m_painter->end();
    if (m_printer.outputFormat() == QPrinter::PdfFormat)
        QFile::remove(m_printer.outputFileName());
}

namespace {

// A failure of printing with `why` as its reason.
Failure printFailure(const QString &why)
{
    return Failure {failureText(FailedTask::Print, why), why};
}

} // namespace

Status printStatusReport(QPrinter &printer, StatusReport &report)
{
    ReportDocument document(printer);
    ReportPage page;
    while (report.nextPage(&page)) {
        if (!document.addPage(page))
            return printFailure(document.error());
    }
    // nextPage returns false both at the end of the report and on an error, so the error must be
    // checked before finish; otherwise a report cut short would be printed as complete.
    if (!report.error().isEmpty()) {
        document.abandon();
        return printFailure(report.error());
    }
    if (!document.finish())
        return printFailure(document.error());
    return {};
}

Status printPages(QPrinter &printer, const QList<ReportPage> &pages)
{
    ReportDocument document(printer);
    for (const ReportPage &page : pages) {
        if (!document.addPage(page))
            return printFailure(document.error());
    }
    if (!document.finish())
        return printFailure(document.error());
    return {};
}

PrintTarget printTargetOf(const QPrinter &printer)
{
    PrintTarget t;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        t.pdfFile = printer.outputFileName();
    else
        t.printerName = printer.printerName();
    t.copies = qMax(1, printer.copyCount());
    t.collate = printer.collateCopies();
    t.duplex = printer.duplex();
    // Page numbers are copied only when the user chose a range. Otherwise both stay 0, and
    // sendToPrinter then leaves out the range option.
    if (printer.printRange() == QPrinter::PageRange) {
        t.fromPage = printer.fromPage();
        t.toPage = printer.toPage();
    }
    t.layout = printer.pageLayout();
    t.docName = printer.docName();
    return t;
}

namespace {

// Hands a finished PDF to the printer through CUPS's `lp`, with the choices of the printer
// dialog that matter for the report.
// A failure's message is the whole Korean text; its detail is what `lp` said, when it said anything.
Status sendToPrinter(const QString &pdf, const PrintTarget &target)
{
    // Two collated copies of pages 3 to 5 on one side give: -d printer -t title -n 2 -o
    // collate=true -o sides=one-sided -P 3-5 -- file. The automatic duplex mode adds no sides
    // option and leaves the choice to the printer's default.
    QStringList args {QStringLiteral("-d"), target.printerName,   QStringLiteral("-t"),
                      target.docName,       QStringLiteral("-n"), QString::number(target.copies)};
    if (target.copies > 1 && target.collate)
        args << QStringLiteral("-o") << QStringLiteral("collate=true");
    if (target.duplex == QPrinter::DuplexLongSide)
        args << QStringLiteral("-o") << QStringLiteral("sides=two-sided-long-edge");
    else if (target.duplex == QPrinter::DuplexShortSide)
        args << QStringLiteral("-o") << QStringLiteral("sides=two-sided-short-edge");
    else if (target.duplex == QPrinter::DuplexNone)
        args << QStringLiteral("-o") << QStringLiteral("sides=one-sided");
    if (target.fromPage > 0)
        args << QStringLiteral("-P") << QStringLiteral("%1-%2").arg(target.fromPage).arg(target.toPage);
    // The double dash ends the options, so the path is taken as a file name whatever it begins
    // with.
    args << QStringLiteral("--") << pdf;
    QProcess lp;
    lp.start(QStringLiteral("lp"), args);
    if (!lp.waitForStarted(10000))
        return Failure {
            QStringLiteral("프린터 %1에 보낼 수 없습니다: lp 명령을 실행할 수 없습니다.").arg(target.printerName),
            lp.errorString()};
    // Closing its input means that lp cannot sit waiting for something to be typed. A timeout, a
    // crash and a nonzero exit code are all treated as failures below.
    lp.closeWriteChannel();
    if (!lp.waitForFinished(60000) || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        return Failure {QStringLiteral("프린터 %1에 보내지 못했습니다.").arg(target.printerName)
                            + (why.isEmpty() ? QString() : QLatin1Char('\n') + why),
                        why};
    }
    return {};
}

} // namespace

PrintJobResult runPrintJob(const QString &databaseFile, const EntryFilter &selection, const PrintTarget &target,
                           JobProgress &progress)
{
    PrintJobResult result;
    const bool toFile = !target.pdfFile.isEmpty();
    const QString cannotCreate = QStringLiteral("PDF 파일 %1을(를) 만들 수 없습니다.").arg(target.pdfFile);

    // The document is written under a temporary name: beside the chosen PDF, so that the rename
    // below puts the whole file in place in one step, or in the temporary folder for a printer.
    // The temporary is held open until the job ends, also while `lp` reads it; those of jobs
    // killed before their end, which no program holds, are removed first.
    const QFileInfo chosen(target.pdfFile);
    const QString besideChosen = QStringLiteral(".%1.XXXXXX").arg(chosen.fileName());
    const QString forPrinter = QStringLiteral("stockreturn-report-XXXXXX.pdf");
    removeStaleTemporaries(QDir::tempPath(), temporaryNamePattern(forPrinter));
    if (toFile)
        removeStaleTemporaries(chosen.absolutePath(), temporaryNamePattern(besideChosen));
    QTemporaryFile temp(toFile ? chosen.absoluteDir().filePath(besideChosen) : QDir::temp().filePath(forPrinter));

    Database db;
    if (!db.open(databaseFile) || !db.transaction()) {
        result.error = db.lastError();
        return result;
    }
    // Everything the job reads comes from this one read transaction.
    const auto endRead = [&db] { db.rollback(); };
    auto selected = EntryStore(db).list(selection);
    if (!selected) {
        result.error = selected.detail();
        endRead();
        return result;
    }
    std::unique_ptr<Recordset> rs = std::move(selected).value();
    result.rows = rs->recordCount();
    if (result.rows == 0) {
        result.empty = true;
        rs.reset();
        endRead();
        return result;
    }
    std::optional<PharmacyDetails> pharmacy;
    if (auto pharmInfo = PharmacyStore(db).open())
        pharmacy = readPharmacyDetails(*pharmInfo.value());
    if (!pharmacy) {
        result.error = QStringLiteral("약국정보가 저장되어 있지 않습니다.");
        rs.reset();
        endRead();
        return result;
    }
    if (!temp.open()) {
        result.error
            = toFile ? cannotCreate : QStringLiteral("임시 파일을 만들 수 없습니다: %1").arg(temp.errorString());
        rs.reset();
        endRead();
        return result;
    }

    {
        QPdfWriter writer(&temp);
        writer.setResolution(1200);
        writer.setPageLayout(target.layout);
        writer.setTitle(target.docName);
        writer.setCreator(QStringLiteral("stockreturn"));
        QPainter painter;
        StatusReport report(db, *rs, selection, *pharmacy);
        // Until the document is complete the window shows at most 99.
        report.setProgress([&progress](double percent) { progress.setPercent(qMin(99.0, percent)); });
        report.setStop([&progress] { return progress.cancelled(); });
        ReportPage page;
        bool started = false;
        while (report.nextPage(&page)) {
            if (!started) {
                if (!painter.begin(&writer)) {
                    result.error = cannotCreate;
                    break;
                }
                started = true;
            } else if (!writer.newPage()) {
                result.error = QStringLiteral("PDF 문서에 새 페이지를 시작할 수 없습니다.");
                break;
            }
            drawReportPage(painter, writer, page);
            if (progress.cancelled())
                break;
        }
        if (result.error.isEmpty())
            result.error = report.error();
        report.totalsRows.reset();
        if (painter.isActive())
            painter.end();
    }
    rs.reset();
    endRead();
    if (progress.cancelled()) {
        result.cancelled = true;
        result.error.clear();
        return result; // the temporary file goes with `temp`
    }
    if (!result.error.isEmpty())
        return result;
    if (!temp.flush()) {
        result.error = toFile ? cannotCreate : temp.errorString();
        return result;
    }

    if (toFile) {
        QFile::setPermissions(temp.fileName(),
                              chosen.exists()
                                  ? QFile::permissions(target.pdfFile)
                                  : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        if (progress.cancelled()) {
            result.cancelled = true;
            return result;
        }
        if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target.pdfFile).constData())
            != 0) {
            result.error
                = QStringLiteral("%1(으)로 저장하지 못했습니다: %2")
                      .arg(QDir::toNativeSeparators(target.pdfFile), QString::fromLocal8Bit(std::strerror(errno)));
            return result;
        }
        temp.setAutoRemove(false);
    } else {
        if (progress.cancelled()) {
            result.cancelled = true;
            return result;
        }
        if (const Status sent = sendToPrinter(temp.fileName(), target); !sent) {
            result.error = sent.message();
            return result;
        }
    }
    progress.setPercent(100);
    result.printed = true;
    return result;
}
