// Drawing of the report's pages: each item's characters go out together, yet every character
// stands at its own column, as when each is drawn on its own; a character the report font lacks
// (Hanja) is drawn in a fallback font without moving the rest; spaces are not drawn. The same on
// the printer on the window's thread and on a PDF writer on a worker thread, as the print job
// draws.
#include "core/report/report.h"
#include "gui/print/reportprinter.h"

#include <QFile>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <utility>

namespace {

// The page with every character of every item made an item of its own at its column.
ReportPage oneItemPerCharacter(const ReportPage &page)
{
    ReportPage split;
    for (const ReportLine &line : page.lines) {
        ReportLine one {line.pointSize, line.bold, line.detail, {}};
        for (const ReportItem &item : line.items) {
            int column = item.column;
            for (char32_t c : item.text.toUcs4()) {
                if (c != U' ')
                    one.items.append({column, QString::fromUcs4(&c, 1)});
                column += c < 0x80 ? 1 : 2;
            }
        }
        split.lines.append(one);
    }
    return split;
}

ReportPage samplePage()
{
    ReportPage page;
    page.lines.append({20, false, false, {{23, QStringLiteral("재고의약품 현황")}}});
    page.lines.append({12, true, false, {{8, QStringLiteral("거래 제약회사(도매상) : 한미약품")}}});
    page.lines.append({10, false, false, {{8, QString(104, QLatin1Char('='))}}});
    page.lines.append(
        {10, false, false, {{8, QStringLiteral("약국명 : 행복약국")}, {63, QStringLiteral("대 표 자 : 홍길동")}}});
    // Hanja amid Hangul and Latin on detail lines: the characters after it keep their columns.
    page.lines.append({10,
                       false,
                       true,
                       {{8, QStringLiteral("漢方 감기약 Tab.500mg")},
                        {45, QStringLiteral("동아漢藥")},
                        {61, QStringLiteral("2024-01-15")},
                        {83, QStringLiteral(" 1,234")},
                        {102, QStringLiteral("123,456,789")}}});
    page.lines.append({10, false, true, {{8, QStringLiteral("타이레놀정 500mg")}, {45, QStringLiteral("한국얀센")}}});
    page.lines.append({10, false, false, {{83, QStringLiteral("확인자 :            (인)")}}});
    return page;
}

// Draws the page as the print job does: a PDF writer at the printer's resolution, on a thread of
// its own.
QString pdfOnWorkerThread(const QString &file, const ReportPage &page)
{
    QString error;
    std::thread worker([&] {
        QPdfWriter writer(file);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&writer)) {
            error = QStringLiteral("PDF writer did not start");
            return;
        }
        drawReportPage(painter, writer, page);
        painter.end();
    });
    worker.join();
    return error;
}

QString pdf(const QString &file, const ReportPage &page, bool onWorkerThread)
{
    if (onWorkerThread)
        return pdfOnWorkerThread(file, page);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return printPages(printer, {page}).message();
}

QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

} // namespace

class TestReportDrawing : public QObject
{
    Q_OBJECT
private slots:
    void charactersStayOnTheirColumns_data();
    void charactersStayOnTheirColumns();
    void textLayerIsClean();
    void headAndDetailLinesShareThePitch();
};

void TestReportDrawing::charactersStayOnTheirColumns_data()
{
    QTest::addColumn<bool>("onWorkerThread");
    QTest::newRow("printer") << false;
    QTest::newRow("worker thread") << true;
}

void TestReportDrawing::charactersStayOnTheirColumns()
{
    QFETCH(bool, onWorkerThread);
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    const QString single = dir.filePath(QStringLiteral("single.pdf"));
    QCOMPARE(pdf(whole, samplePage(), onWorkerThread), QString());
    QCOMPARE(pdf(single, oneItemPerCharacter(samplePage()), onWorkerThread), QString());
    // The two page pictures, pixel for pixel.
    const QByteArray a = run(QStringLiteral("pdftoppm"),
                             {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-gray"), whole});
    const QByteArray b = run(QStringLiteral("pdftoppm"),
                             {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-gray"), single});
    QVERIFY(a.size() > 100000);
    QCOMPARE(a.size(), b.size());
    qsizetype differ = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        differ += a[i] != b[i];
    QCOMPARE(differ, qsizetype(0));
    // And something was drawn: the page is not blank.
    QVERIFY(a.size() - a.count(char(0xFF)) > 5000);
}

void TestReportDrawing::textLayerIsClean()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.pdf"));
    QCOMPARE(pdf(file, samplePage(), false), QString());
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}));
    QVERIFY2(text.contains(QStringLiteral("행복약국")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("123,456,789")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("漢")), qPrintable(text));
    for (QChar c : text)
        QVERIFY2(c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\f'),
                 qPrintable(QStringLiteral("control character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
}

void TestReportDrawing::headAndDetailLinesShareThePitch()
{
    // Three head lines and three detail lines of the same 10-point font, drawn at 300 dpi as a
    // printer would: the words' tops step by the same pitch, so that head lines do not touch.
    ReportPage page;
    for (const char *word : {"HeadA", "HeadB", "HeadC"})
        page.lines.append({10, false, false, {{8, QLatin1String(word)}}});
    for (const char *word : {"LineA", "LineB", "LineC"})
        page.lines.append({10, false, true, {{8, QLatin1String(word)}}});
    for (const char *word : {"FootA", "FootB"})
        page.lines.append({10, false, false, {{8, QLatin1String(word)}}});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pitch.pdf"));
    {
        QPdfWriter writer(file);
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        QPainter painter;
        QVERIFY(painter.begin(&writer));
        drawReportPage(painter, writer, page);
        painter.end();
    }
    const QString boxes
        = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")}));
    QMap<QString, double> top;
    const QRegularExpression word(QStringLiteral(R"re(<word xMin="[\d.]+" yMin="([\d.]+)"[^>]*>([^<]+)</word>)re"));
    for (auto m = word.globalMatch(boxes); m.hasNext();) {
        const auto hit = m.next();
        top.insert(hit.captured(2), hit.captured(1).toDouble());
    }
    QCOMPARE(top.size(), 8);
    const double pitch = top.value("LineB") - top.value("LineA");
    QVERIFY2(pitch > 5, qPrintable(QString::number(pitch)));
    QVERIFY(qAbs(top.value("LineC") - top.value("LineB") - pitch) < 0.2);
    for (const auto &[from, to] :
         {std::pair {"HeadA", "HeadB"}, {"HeadB", "HeadC"}, {"HeadC", "LineA"}, {"LineC", "FootA"}, {"FootA", "FootB"}})
        QVERIFY2(qAbs(top.value(to) - top.value(from) - pitch) < 0.2,
                 qPrintable(QStringLiteral("%1 to %2: %3, detail lines: %4")
                                .arg(from, to)
                                .arg(top.value(to) - top.value(from))
                                .arg(pitch)));
}

QTEST_MAIN(TestReportDrawing)
#include "tst_reportdrawing.moc"
