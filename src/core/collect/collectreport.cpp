/*
 * Turns the packages and entries of one campaign into a report and writes it as CSV, XLSX or PDF,
 * chosen by the output file's suffix. buildCollectReport checks that the campaign and the
 * selection hold something, then runs one of three report functions, which query the database and
 * push typed rows into a ReportSink as they go. The sink alone decides how a row looks; it tells
 * figures from texts by the cell's type, so a figure must arrive as LongLong. Output goes to a
 * temporary file that takes its final name in finish(), which is called last and only after a
 * successful build. A sink destroyed before that drops its temporary file.
 */
#include "core/collect/collectreport.h"

#include "core/collect/ingest.h"
#include "core/text/numbers.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTimeZone>

#include <xlsxwriter.h>

#include <array>
#include <memory>

namespace {

using Params = QList<std::optional<QByteArray>>;

// The selection every query shares: the campaign, and a chapter and sub-chapter when given.
constexpr const char *kWhere
    = " WHERE c.name = $1 AND ($2 = '' OR p.chapter = $2) AND ($3 = '' OR p.sub_chapter = $3) ";
// Supplies the aliases e, p and c. kWhere relies on p and c, so a query that spells out its own
// FROM must use the same two names.
constexpr const char *kFrom
    = " FROM entry e JOIN package p ON p.id = e.package_id JOIN campaign c ON c.id = p.campaign_id ";

QString readFailed()
{
    return QStringLiteral("보고서의 자료를 읽지 못했습니다.");
}

ReportRow row(ReportRowKind kind, QVariantList cells)
{
    return ReportRow {kind, std::move(cells)};
}

// The parts are joined by three spaces, and buildCollectReport searches for exactly that gap to
// turn it into a comma, so the two must change together.
QString selectionText(const CollectReportOptions &o)
{
    QString t = QStringLiteral("수거 행사: %1").arg(o.campaign);
    if (!o.chapter.isEmpty())
        t += QStringLiteral("   지부: %1").arg(o.chapter);
    if (!o.subChapter.isEmpty())
        t += QStringLiteral("   분회: %1").arg(o.subChapter);
    return t;
}

// Sums kept while the lines of one group stream past.
struct Sums {
    // items counts the calls to add, one per entry line, and also tells an empty group from a
    // filled one: closePharmacy writes nothing while it is 0.
    qint64 items = 0, full = 0, opened = 0, total = 0, amount = 0;
    void add(qint64 f, qint64 o, qint64 t, qint64 a)
    {
        ++items;
        full += f;
        opened += o;
        total += t;
        amount += a;
    }
};

// Writes three tables: totals per manufacturer, totals per manufacturer and sub-chapter, then
// every line grouped by manufacturer and pharmacy. The two total tables are read whole, while the
// lines are streamed. With linesDb the order of calls is openStream, the total queries on db, then
// readStream; without it the line query starts on db after the totals are done.
Status manufacturerReport(PgConnection &db, const CollectReportOptions &o, const Params &params, ReportSink &sink,
                          PgConnection *linesDb)
{
    // Each manufacturer's pharmacies and their lines, sorted by the server; on a second
    // connection they are asked for first, so that the server sorts them while the totals are
    // read on this one.
    const QByteArray lines
        = QByteArray("SELECT e.company, p.chapter, p.sub_chapter, p.license, p.pharmacy_name, e.drug_name, "
                     "e.drug_code, e.unit, e.cost, e.full_qty, e.opened_qty, e.total_qty, e.amount, e.expiry")
        + kFrom + kWhere + "ORDER BY e.company, p.chapter, p.sub_chapter, p.license, e.line";
    // Opened before the sink gets its first row, so a failure here returns with nothing added to
    // the report.
    if (linesDb) {
        if (Status opened = linesDb->openStream(lines.constData(), params, readFailed()); !opened)
            return opened;
    }
    sink.add(row(ReportRowKind::Title, {QStringLiteral("제조사별 반품 정산표"), selectionText(o)}));
    // The totals per manufacturer, then per manufacturer and sub-chapter.
    const QByteArray perCompany = QByteArray("SELECT e.company, count(DISTINCT p.id), count(*), sum(e.full_qty), "
                                             "sum(e.opened_qty), sum(e.total_qty), sum(e.amount_full), "
                                             "sum(e.amount_opened), sum(e.amount)")
        + kFrom + kWhere + "GROUP BY e.company ORDER BY e.company";
    auto companies = db.query(perCompany.constData(), params, readFailed());
    if (!companies)
        return companies.failure();
    const QVariantList captions = {QStringLiteral("제조사"),     QStringLiteral("약국수"),   QStringLiteral("품목수"),
                                   QStringLiteral("완포장수량"), QStringLiteral("개봉수량"), QStringLiteral("총수량"),
                                   QStringLiteral("완포장금액"), QStringLiteral("개봉금액"), QStringLiteral("총금액")};
    sink.add(row(ReportRowKind::Heading, {QStringLiteral("제조사별 합계")}));
    sink.add(row(ReportRowKind::Columns, captions));
    // Slot c - 1 sums result column c: column 1, the package count, goes to slot 0 and column 8,
    // the amount, to slot 7.
    std::array<qint64, 8> grand {};
    // Keeps each manufacturer's nine cells (name, then eight figures) so that closeCompany can
    // print the totals again under the lines without another query.
    QHash<QString, QVariantList> subtotals;
    for (int r = 0; r < companies->rows(); ++r) {
        QVariantList cells {companies->text(r, 0)};
        for (int c = 1; c <= 8; ++c) {
            cells.append(companies->number(r, c));
            grand.at(static_cast<size_t>(c - 1)) += companies->number(r, c);
        }
        subtotals.insert(companies->text(r, 0), cells);
        sink.add(row(ReportRowKind::Line, cells));
    }
    QVariantList total {QStringLiteral("합계")};
    for (qint64 v : grand)
        total.append(v);
    // The package counts can't be added up: a package with entries of two manufacturers is counted
    // once under each and would come out as 2. The cell is blanked but kept, so that the figures
    // after it stay under their captions.
    total[1] = QVariant();
    sink.add(row(ReportRowKind::Total, total));

    // Here the amount is a single sum, not split into full and opened as in perCompany, so it is
    // result column 8 in both queries but the columns before it differ.
    const QByteArray perSub = QByteArray("SELECT e.company, p.chapter, p.sub_chapter, count(DISTINCT p.id), count(*), "
                                         "sum(e.full_qty), sum(e.opened_qty), sum(e.total_qty), sum(e.amount)")
        + kFrom + kWhere + "GROUP BY e.company, p.chapter, p.sub_chapter ORDER BY 1, 2, 3";
    auto subs = db.query(perSub.constData(), params, readFailed());
    if (!subs)
        return subs.failure();
    sink.add(row(ReportRowKind::Heading, {QStringLiteral("제조사·분회별 합계")}));
    sink.add(row(ReportRowKind::Columns,
                 {QStringLiteral("제조사"), QStringLiteral("지부"), QStringLiteral("분회"), QStringLiteral("약국수"),
                  QStringLiteral("품목수"), QStringLiteral("완포장수량"), QStringLiteral("개봉수량"),
                  QStringLiteral("총수량"), QStringLiteral("총금액")}));
    for (int r = 0; r < subs->rows(); ++r) {
        QVariantList cells {subs->text(r, 0), subs->text(r, 1), subs->text(r, 2)};
        for (int c = 3; c <= 8; ++c)
            cells.append(subs->number(r, c));
        sink.add(row(ReportRowKind::Line, cells));
    }

    // Each manufacturer's pharmacies and their lines, streamed.
    const QVariantList lineCaptions = {
        QStringLiteral("지부"),       QStringLiteral("분회"),     QStringLiteral("면허번호"), QStringLiteral("약국명"),
        QStringLiteral("약품명"),     QStringLiteral("약가코드"), QStringLiteral("단위"),     QStringLiteral("단가"),
        QStringLiteral("완포장수량"), QStringLiteral("개봉수량"), QStringLiteral("총수량"),   QStringLiteral("총금액"),
        QStringLiteral("유효기간")};
    // The lines' texts stay in the engine's UTF-8 (a QByteArray cell reads as its UTF-8 text): the
    // .csv writes them as they are, and a million lines are not converted twice.
    QByteArray company;
    // Group keys of the previous line. Groups are found by comparing neighbours, which works
    // because the query sorts by company and then down to license.
    QByteArray license;
    // Needed beside the key: an empty company name on the very first line would equal the initial
    // value of company, and its heading would be missed.
    bool first = true;
    Sums pharmacy;
    // Ends the running pharmacy group and starts a new sum. Calling it with nothing gathered is
    // harmless, which eachLine relies on when a new company and a new license begin on the same
    // line. The 13 cells match lineCaptions, with the label under the fourth caption and the
    // figures in the ninth to twelfth.
    auto closePharmacy = [&] {
        if (pharmacy.items > 0)
            sink.add(row(ReportRowKind::Subtotal,
                         {QString(), QString(), QString(), QStringLiteral("약국 소계"),
                          QStringLiteral("%1품목").arg(pharmacy.items), QString(), QString(), QString(), pharmacy.full,
                          pharmacy.opened, pharmacy.total, pharmacy.amount, QString()}));
        pharmacy = Sums();
    };
    // The last pharmacy is closed first, so its subtotal stands above the company's. The figures
    // come from the first table's cells: s[1] packages, s[2] items, s[3] to s[5] quantities, s[8]
    // the whole amount; s[6] and s[7], the split amounts, have no column here. A company not in
    // subtotals gives an empty list and gets no row.
    auto closeCompany = [&] {
        closePharmacy();
        const QVariantList s = subtotals.value(QString::fromUtf8(company));
        if (s.size() == 9)
            sink.add(row(ReportRowKind::Subtotal,
                         {QString(), QString(), QString(), QStringLiteral("%1 합계").arg(QString::fromUtf8(company)),
                          QStringLiteral("약국 %1곳, %2품목").arg(s[1].toLongLong()).arg(s[2].toLongLong()), QString(),
                          QString(), QString(), s[3], s[4], s[5], s[8], QString()}));
    };
    // Called for each line in sorted order. A change of company closes the old group before
    // company is overwritten, since closeCompany still reads the old name. Example: lines A/1,
    // A/1, A/2, B/2 give a subtotal of 2 items after the second line, then after the third a
    // subtotal of 1 item followed by A's total, then B's heading.
    auto eachLine = [&](const PgResult &r, int i) {
        const QByteArray c = r.bytes(i, 0);
        const QByteArray l = r.bytes(i, 3);
        if (first || c != company) {
            if (!first)
                closeCompany();
            first = false;
            company = c;
            // The next company may start with the same license as the last one ended with;
            // clearing the key makes it count as a new pharmacy.
            license.clear();
            sink.add(row(ReportRowKind::Heading, {QStringLiteral("제조사: %1").arg(QString::fromUtf8(c))}));
            sink.add(row(ReportRowKind::Columns, lineCaptions));
        }
        if (l != license) {
            closePharmacy();
            license = l;
        }
        pharmacy.add(r.number(i, 9), r.number(i, 10), r.number(i, 11), r.number(i, 12));
        // Result columns 1 to 13 become cells 0 to 12; column 0, the company, already stands in
        // the heading.
        sink.add(
            row(ReportRowKind::Line,
                {r.bytes(i, 1), r.bytes(i, 2), l, r.bytes(i, 4), r.bytes(i, 5), r.bytes(i, 6), r.bytes(i, 7),
                 r.number(i, 8), r.number(i, 9), r.number(i, 10), r.number(i, 11), r.number(i, 12), r.bytes(i, 13)}));
    };
    // Both ways run the same SQL with the same callback. readStream collects what openStream asked
    // for at the top.
    Status streamed = linesDb ? linesDb->readStream(eachLine, readFailed())
                              : db.stream(lines.constData(), params, eachLine, readFailed());
    if (!streamed)
        return streamed;
    // Groups are closed by the line that follows them, so the last one has to be closed here. With
    // no lines at all, first is still true and nothing is written.
    if (!first)
        closeCompany();
    return {};
}

// Writes one receipt per pharmacy: title, particulars, its lines, a total and a confirmation, with
// a page break between receipts. All of it comes from a single streamed query whose rows repeat
// the pharmacy's particulars on each line; they are used when the license changes.
Status pharmacyReport(PgConnection &db, const CollectReportOptions &o, const Params &params, ReportSink &sink)
{
    // The LEFT JOIN keeps packages that have no entry, so such a pharmacy still gets a receipt.
    // Its entry columns are null, which the last column, number 19, reports as t or f. The columns
    // are read by position below, so a new one must go at the end or the indexes must move with
    // it.
    const QByteArray sql = QByteArray("SELECT p.license, p.pharmacy_name, p.pharmacist, p.address, p.tel, p.chapter, "
                                      "p.sub_chapter, p.file_name, to_char(p.received_at AT TIME ZONE 'Asia/Seoul', "
                                      "'YYYY-MM-DD HH24:MI'), e.drug_name, e.drug_code, e.company, e.unit, e.cost, "
                                      "e.full_qty, e.opened_qty, e.total_qty, e.amount, e.expiry, e.line IS NULL "
                                      "FROM package p JOIN campaign c ON c.id = p.campaign_id "
                                      "LEFT JOIN entry e ON e.package_id = p.id")
        + kWhere + "ORDER BY p.chapter, p.sub_chapter, p.license, e.line";
    const QVariantList captions
        = {QStringLiteral("약품명"), QStringLiteral("약가코드"),   QStringLiteral("제조사"),   QStringLiteral("단위"),
           QStringLiteral("단가"),   QStringLiteral("완포장수량"), QStringLiteral("개봉수량"), QStringLiteral("총수량"),
           QStringLiteral("총금액"), QStringLiteral("유효기간")};
    QString license;
    QString chapter;
    bool first = true;
    Sums sums;
    // Reads sums and chapter as they stand for the receipt being ended, so it has to run before
    // the callback stores the next pharmacy's chapter. For a pharmacy without entries it states 0
    // items and an amount of 0; the figure is spelled out in case formatNumber gives an empty
    // text.
    auto close = [&] {
        sink.add(row(ReportRowKind::Total,
                     {QStringLiteral("합계"), QStringLiteral("%1품목").arg(sums.items), QString(), QString(), QString(),
                      sums.full, sums.opened, sums.total, sums.amount, QString()}));
        sink.add(row(ReportRowKind::Confirmation,
                     {QStringLiteral("위 약국이 반품한 의약품 %1품목, 총금액 %2원을 접수하였음을 확인합니다.")
                          .arg(sums.items)
                          .arg(formatNumber(sums.amount).isEmpty() ? QStringLiteral("0") : formatNumber(sums.amount)),
                      QStringLiteral("%1   대한약사회 %2지부   확인자:              (인)")
                          .arg(QDate::currentDate().toString(QStringLiteral("yyyy년 M월 d일")), chapter)}));
        sums = Sums();
    };
    Status streamed = db.stream(
        sql.constData(), params,
        [&](const PgResult &r, int i) {
            const QString l = r.text(i, 0);
            if (first || l != license) {
                if (!first) {
                    close();
                    // Sent between two receipts and not after the last, as it depends on a further
                    // pharmacy having turned up.
                    sink.add(row(ReportRowKind::PageBreak, {}));
                }
                first = false;
                license = l;
                chapter = r.text(i, 5);
                sink.add(row(ReportRowKind::Title, {QStringLiteral("반품 의약품 접수증"), selectionText(o)}));
                // Both values go into one arg call, which replaces them in a single pass; with
                // chained calls a %2 inside a pharmacy's name would be taken for a placeholder.
                sink.add(row(ReportRowKind::Heading, {QStringLiteral("%1 (면허번호 %2)").arg(r.text(i, 1), l)}));
                sink.add(row(ReportRowKind::Note, {QStringLiteral("대 표 자 : %1").arg(r.text(i, 2))}));
                sink.add(row(ReportRowKind::Note, {QStringLiteral("주    소 : %1").arg(r.text(i, 3))}));
                sink.add(row(ReportRowKind::Note, {QStringLiteral("전화번호 : %1").arg(r.text(i, 4))}));
                sink.add(row(ReportRowKind::Note,
                             {QStringLiteral("소속     : %1 지부 %2 분회").arg(chapter, r.text(i, 6))}));
                sink.add(
                    row(ReportRowKind::Note, {QStringLiteral("받은 파일 : %1 (%2)").arg(r.text(i, 7), r.text(i, 8))}));
                sink.add(row(ReportRowKind::Columns, captions));
            }
            // Tested after the receipt's head is written and before the sums, so a package without
            // entries shows its head but adds no line and isn't counted as an item.
            if (r.text(i, 19) == QStringLiteral("t"))
                return; // a package without entries
            sums.add(r.number(i, 14), r.number(i, 15), r.number(i, 16), r.number(i, 17));
            sink.add(row(ReportRowKind::Line,
                         {r.text(i, 9), r.text(i, 10), r.text(i, 11), r.text(i, 12), r.number(i, 13), r.number(i, 14),
                          r.number(i, 15), r.number(i, 16), r.number(i, 17), r.text(i, 18)}));
        },
        readFailed());
    if (!streamed)
        return streamed;
    if (!first)
        close();
    return {};
}

// One line per company, code, name and unit, streamed, with a grand total at the end. As the name
// and unit are part of the group, one code recorded under two names gives two lines.
Status drugReport(PgConnection &db, const CollectReportOptions &o, const Params &params, ReportSink &sink)
{
    sink.add(row(ReportRowKind::Title, {QStringLiteral("약품별 반품 집계표"), selectionText(o)}));
    sink.add(
        row(ReportRowKind::Columns,
            {QStringLiteral("제조사"), QStringLiteral("약가코드"), QStringLiteral("약품명"), QStringLiteral("단위"),
             QStringLiteral("약국수"), QStringLiteral("품목수"), QStringLiteral("완포장수량"),
             QStringLiteral("개봉수량"), QStringLiteral("총수량"), QStringLiteral("총금액")}));
    // ORDER BY counts result columns: company, then drug name, then code, then unit, so the order
    // differs from that of the columns shown.
    const QByteArray sql = QByteArray("SELECT e.company, e.drug_code, e.drug_name, e.unit, count(DISTINCT p.id), "
                                      "count(*), sum(e.full_qty), sum(e.opened_qty), sum(e.total_qty), sum(e.amount)")
        + kFrom + kWhere + "GROUP BY e.company, e.drug_code, e.drug_name, e.unit ORDER BY 1, 3, 2, 4";
    // Result columns 5 to 9 go into slots 0 to 4: items, full, opened and total quantity, amount.
    std::array<qint64, 5> grand {};
    Status streamed = db.stream(
        sql.constData(), params,
        [&](const PgResult &r, int i) {
            QVariantList cells {r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.number(i, 4)};
            for (int c = 5; c <= 9; ++c) {
                cells.append(r.number(i, c));
                grand.at(static_cast<size_t>(c - 5)) += r.number(i, c);
            }
            sink.add(row(ReportRowKind::Line, cells));
        },
        readFailed());
    if (!streamed)
        return streamed;
    // The fifth cell, the package count, stays blank in the total: a package holding three drugs
    // is counted in three lines, and their sum would say 3.
    QVariantList total {QStringLiteral("합계"), QString(), QString(), QString(), QString()};
    for (qint64 v : grand)
        total.append(v);
    sink.add(row(ReportRowKind::Total, total));
    return {};
}

QString writeFailed(const QString &file)
{
    return QStringLiteral("보고서 파일 '%1'을(를) 쓰지 못했습니다. 폴더가 있는지, 쓸 수 있는지, 디스크에 자리가 "
                          "있는지 확인하십시오.")
        .arg(shownPath(file));
}

// Gathers rows as UTF-8 in a buffer and hands them to a QSaveFile, which replaces the target only
// on commit. Errors are remembered in m_ok, since add can't return them, and come out in finish.
class CsvSink : public ReportSink
{
public:
    explicit CsvSink(const QString &path) : m_file(path)
    {
        m_ok = m_file.open(QIODevice::WriteOnly);
        m_buffer = "\xEF\xBB\xBF"; // Korean text opens right in a spreadsheet
    }
    void add(const ReportRow &r) override
    {
        if (r.kind == ReportRowKind::PageBreak) {
            m_buffer += "\r\n";
            return;
        }
        for (qsizetype i = 0; i < r.cells.size(); ++i) {
            if (i > 0)
                m_buffer += ',';
            const QVariant &v = r.cells.at(i);
            // Figures skip csvCell and carry no thousands separators, so a negative amount stays a
            // plain -500; as a text cell it would get an apostrophe in front.
            if (v.typeId() == QMetaType::LongLong)
                m_buffer += QByteArray::number(v.toLongLong());
            else if (v.typeId() == QMetaType::QByteArray)
                m_buffer += csvCell(v.toByteArray());
            else
                m_buffer += csvCell(v.toString()).toUtf8();
        }
        m_buffer += "\r\n";
        // Checked after a whole row, so the buffer passes 1 MiB (1048576 bytes) by at most one row
        // before it is written out.
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    Status finish() override
    {
        flush();
        // After an earlier error the commit isn't tried, and a file already at the target path
        // stays as it was.
        if (!m_ok || !m_file.commit())
            return Failure {writeFailed(m_file.fileName()), m_file.errorString()};
        return {};
    }

private:
    // A short write counts as an error, and m_ok stays false from then on. The buffer is emptied
    // even then, so that it doesn't grow over the rest of a failed report.
    void flush()
    {
        if (m_ok && m_file.write(m_buffer) != m_buffer.size())
            m_ok = false;
        m_buffer.clear();
    }
    QSaveFile m_file;
    QByteArray m_buffer;
    bool m_ok = false;
};

// Writes through libxlsxwriter to a .part file beside the target. m_book is non-null just while
// the workbook is open, and both the destructor and finish go by it, so that the workbook is
// closed once.
class XlsxSink : public ReportSink
{
public:
    explicit XlsxSink(const QString &path) : m_path(path), m_part(path + QStringLiteral(".part"))
    {
        lxw_workbook_options options {};
        // Keeps little more than the current row in memory, so cells must be written in row order:
        // a row can't be revisited once a later one has begun. add meets this by moving only
        // downwards.
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(QFile::encodeName(m_part).constData(), &options);
        if (m_book) {
            m_bold = workbook_add_format(m_book);
            format_set_bold(m_bold);
            m_number = workbook_add_format(m_book);
            format_set_num_format(m_number, "#,##0");
            m_boldNumber = workbook_add_format(m_book);
            format_set_bold(m_boldNumber);
            format_set_num_format(m_boldNumber, "#,##0");
            newSheet();
        }
    }
    ~XlsxSink() override
    {
        if (m_book) {
            // Reached when the report failed before finish. Closing frees the workbook but also
            // writes the file, so the .part file is removed afterwards.
            workbook_close(m_book);
            QFile::remove(m_part);
        }
    }
    void add(const ReportRow &r) override
    {
        if (!m_sheet)
            return;
        // The sheet is changed one row before the format's limit: LXW_ROW_MAX is 1048576, so row
        // index 1048574 is the last one used.
        if (m_row >= LXW_ROW_MAX - 1)
            newSheet();
        // A bold row needs its own number format, because a cell takes one format and can't
        // combine m_bold with m_number.
        const bool bold = r.kind != ReportRowKind::Line && r.kind != ReportRowKind::Note;
        for (qsizetype i = 0; i < r.cells.size(); ++i) {
            const QVariant &v = r.cells.at(i);
            const auto col = static_cast<lxw_col_t>(i);
            lxw_error e = LXW_NO_ERROR;
            // The figure is stored as a double, which holds whole numbers exactly up to 2^53.
            // Empty texts and blank cells are skipped; a page break, having no cells, just leaves
            // an empty row.
            if (v.typeId() == QMetaType::LongLong)
                e = worksheet_write_number(m_sheet, m_row, col, static_cast<double>(v.toLongLong()),
                                           bold ? m_boldNumber : m_number);
            else if (!v.toString().isEmpty())
                e = worksheet_write_string(m_sheet, m_row, col, v.toString().toUtf8().constData(),
                                           bold ? m_bold : nullptr);
            // One refused cell, such as a text beyond the format's length limit, makes the whole
            // report fail in finish. A later error replaces an earlier one.
            if (e != LXW_NO_ERROR)
                m_error = QString::fromUtf8(lxw_strerror(e));
        }
        ++m_row;
    }
    Status finish() override
    {
        if (!m_book)
            return Failure {writeFailed(m_path), QStringLiteral("workbook_new")};
        const lxw_error e = workbook_close(m_book);
        // workbook_close frees the workbook even when it reports an error, so the pointer is
        // dropped before the result is looked at; otherwise the destructor would close it again.
        m_book = nullptr;
        if (e != LXW_NO_ERROR || !m_error.isEmpty()) {
            QFile::remove(m_part);
            return Failure {writeFailed(m_path), e != LXW_NO_ERROR ? QString::fromUtf8(lxw_strerror(e)) : m_error};
        }
        // QFile::rename doesn't overwrite an existing file, so the old report has to go first.
        // This happens only once the new one is complete.
        QFile::remove(m_path);
        if (!QFile::rename(m_part, m_path)) {
            QFile::remove(m_part);
            return Failure {writeFailed(m_path), QStringLiteral("rename")};
        }
        return {};
    }

private:
    // The running number keeps sheet names distinct, which the format demands. The widths cover
    // columns 0 to 12, the 13 cells of the widest table, the manufacturer report's lines.
    void newSheet()
    {
        ++m_sheets;
        m_sheet = workbook_add_worksheet(m_book, QStringLiteral("보고서%1").arg(m_sheets).toUtf8().constData());
        m_row = 0;
        if (m_sheet) {
            worksheet_set_column(m_sheet, 0, 0, 16, nullptr);
            worksheet_set_column(m_sheet, 1, 12, 12, nullptr);
        }
    }
    QString m_path;
    QString m_part;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_number = nullptr;
    lxw_format *m_boldNumber = nullptr;
    lxw_row_t m_row = 0;
    int m_sheets = 0;
    QString m_error;
};

// The printed form: A4 landscape, Nanum Gothic, the title and the selection on top of each page,
// headings in bold, figures right-aligned with thousands separators, totals in bold under a rule,
// a page number at the foot.
class PdfSink : public ReportSink
{
public:
    explicit PdfSink(const QString &path) : m_path(path), m_part(path + QStringLiteral(".part")), m_writer(m_part)
    {
        // The page layout is set before begin, which starts the first page, and the drawing area
        // is read after it. A4 landscape less 12 mm on each side is 273 by 186 mm, at 300 dots per
        // inch about 3224 by 2196 units.
        m_writer.setPageSize(QPageSize(QPageSize::A4));
        m_writer.setPageOrientation(QPageLayout::Landscape);
        m_writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        m_writer.setResolution(300);
        m_writer.setCreator(QStringLiteral("stockreturn-collect"));
        m_ok = m_painter.begin(&m_writer);
        m_body = QFont(QStringLiteral("NanumGothic"), 8);
        m_bold = m_body;
        m_bold.setBold(true);
        m_title = QFont(QStringLiteral("NanumGothic"), 15, QFont::Bold);
        m_heading = QFont(QStringLiteral("NanumGothic"), 10, QFont::Bold);
        m_width = m_painter.viewport().width();
        m_height = m_painter.viewport().height();
    }
    ~PdfSink() override
    {
        // The painter is still active only if finish didn't complete, so the unfinished .part file
        // is removed here. end comes first, as it closes the file.
        if (m_painter.isActive()) {
            m_painter.end();
            QFile::remove(m_part);
        }
    }
    void add(const ReportRow &r) override
    {
        if (!m_ok)
            return;
        // The texts are stored before a pending break is taken, because newPage draws the title
        // from them and would otherwise repeat the previous part's.
        if (r.kind == ReportRowKind::Title) {
            m_titleText = r.cells.value(0).toString();
            m_selectionText = r.cells.value(1).toString();
        }
        // A page break is taken when the next row comes, so that the last page is never blank
        // and a new part's title heads its own page.
        if (r.kind != ReportRowKind::PageBreak && m_breakPending) {
            m_breakPending = false;
            // Without this, a page overflow before the new part's own captions would repeat those
            // of the previous part.
            m_captions.clear();
            newPage();
            // newPage has just drawn this title; going on to the switch would find m_titleDrawn
            // set and start a second page.
            if (r.kind == ReportRowKind::Title)
                return;
        }
        switch (r.kind) {
        case ReportRowKind::Title:
            if (m_titleDrawn)
                newPage();
            else
                drawTitle();
            return;
        case ReportRowKind::PageBreak:
            // A break counts only once a title has been drawn; before that there is no page to
            // leave.
            m_breakPending = m_titleDrawn;
            return;
        case ReportRowKind::Heading:
            // Asks for two lines though one and a half are used, the half being the gap above the
            // text.
            space(lineHeight(m_heading) * 2);
            m_y += lineHeight(m_heading) / 2;
            m_painter.setFont(m_heading);
            m_painter.drawText(QRect(0, m_y, m_width, lineHeight(m_heading)), Qt::AlignLeft | Qt::AlignVCenter,
                               r.cells.value(0).toString());
            m_y += lineHeight(m_heading);
            return;
        case ReportRowKind::Note:
            space(lineHeight(m_body));
            m_painter.setFont(m_body);
            m_painter.drawText(QRect(0, m_y, m_width, lineHeight(m_body)), Qt::AlignLeft | Qt::AlignVCenter,
                               r.cells.value(0).toString());
            m_y += lineHeight(m_body);
            return;
        case ReportRowKind::Confirmation:
            // Half a line under the totals, then its lines; carried to the next page, it stands
            // under the title alone, without the captions.
            space(lineHeight(m_heading) * 3, false);
            // Traced for the two cells pharmacyReport sends: the first text starts at 0.5 lines,
            // the second at 0.5 + 1.5 = 2 and ends at 3, which is the room asked for above. A
            // third cell would need more.
            m_y += lineHeight(m_heading) / 2;
            m_painter.setFont(m_heading);
            for (const QVariant &line : r.cells) {
                m_painter.drawText(QRect(0, m_y, m_width, lineHeight(m_heading)), Qt::AlignCenter, line.toString());
                m_y += lineHeight(m_heading) * 3 / 2;
            }
            return;
        case ReportRowKind::Columns:
            // The column positions must be set first, as drawCells places the cells by them; the
            // Line, Subtotal and Total rows that follow use them too.
            setColumns(r.cells);
            drawCells(r.cells, m_bold, true, true);
            return;
        case ReportRowKind::Line:
            drawCells(r.cells, m_body, false, false);
            return;
        case ReportRowKind::Subtotal:
        case ReportRowKind::Total:
            drawCells(r.cells, m_bold, r.kind == ReportRowKind::Total, false);
            return;
        }
    }
    Status finish() override
    {
        if (!m_ok)
            return Failure {writeFailed(m_path), QStringLiteral("QPdfWriter")};
        // newPage puts the foot on the page it leaves, so the last page gets its foot here. The
        // painter must then end before the rename, so that the PDF is written out completely.
        drawFooter();
        m_painter.end();
        QFile::remove(m_path);
        if (!QFile::rename(m_part, m_path)) {
            QFile::remove(m_part);
            return Failure {writeFailed(m_path), QStringLiteral("rename")};
        }
        return {};
    }

private:
    // The font's height on the PDF device plus a fifth for spacing, so 100 units give 120. The
    // metrics must be taken from m_writer, since those of the screen have another resolution.
    int lineHeight(const QFont &f) { return QFontMetrics(f, &m_writer).height() * 6 / 5; }
    // Draws at the top of the page and resets m_y to the title line plus two body lines, the
    // selection and a blank one.
    void drawTitle()
    {
        m_painter.setFont(m_title);
        m_painter.drawText(QRect(0, 0, m_width, lineHeight(m_title)), Qt::AlignCenter, m_titleText);
        m_y = lineHeight(m_title);
        m_painter.setFont(m_body);
        m_painter.drawText(QRect(0, m_y, m_width, lineHeight(m_body)), Qt::AlignRight | Qt::AlignVCenter,
                           m_selectionText);
        m_y += lineHeight(m_body) * 2;
        m_titleDrawn = true;
    }
    void drawFooter()
    {
        m_painter.setFont(m_body);
        m_painter.drawText(QRect(0, m_height - lineHeight(m_body), m_width, lineHeight(m_body)), Qt::AlignCenter,
                           QStringLiteral("- %1 -").arg(m_page));
    }
    // The foot goes first, while the old page is current and m_page still holds its number. The
    // font is left as drawTitle set it, so callers choose theirs afterwards.
    void newPage()
    {
        drawFooter();
        m_writer.newPage();
        ++m_page;
        drawTitle();
    }
    // A new page when `needed` does not fit above the foot; the column captions come again
    // unless `captions` is false.
    void space(int needed, bool captions = true)
    {
        // Two body lines are kept free at the bottom: the page number takes the lower one, the
        // other is a gap.
        if (m_y + needed <= m_height - lineHeight(m_body) * 2)
            return;
        newPage();
        // This calls drawCells, which calls space again; the nesting ends there because m_y is
        // back just under the title.
        if (captions && !m_captions.isEmpty())
            drawCells(m_captions, m_bold, true, true);
    }
    // Shares the page width by weight, 3 for the captions in wide and 1.3 for the others. The 13
    // line captions of the manufacturer report hold two wide ones: 2 x 3 + 11 x 1.3 = 20.3, so on
    // 3224 units a wide column gets 476 and a narrow one 206. Rounding down keeps the sum within
    // the page.
    void setColumns(const QVariantList &captions)
    {
        static const QStringList wide = {QStringLiteral("약품명"), QStringLiteral("약국명"), QStringLiteral("제조사")};
        m_captions = captions;
        double weights = 0;
        QList<double> w;
        for (const QVariant &c : captions) {
            w.append(wide.contains(c.toString()) ? 3.0 : 1.3);
            weights += w.last();
        }
        m_columns.clear();
        int x = 0;
        for (double part : w) {
            const int width = static_cast<int>(m_width * part / weights);
            m_columns.append({x, width});
            x += width;
        }
    }
    // Draws one table row at m_y and moves m_y below it. Cells are matched to m_columns by
    // position, and cells beyond the last column are not drawn. Figures go to the right; texts
    // that don't fit are cut with an ellipsis.
    void drawCells(const QVariantList &cells, const QFont &font, bool ruleAbove, bool ruleBelow)
    {
        const int h = lineHeight(font);
        // Comes before setFont, as a page change draws the title and captions in other fonts.
        space(h);
        m_painter.setFont(font);
        if (ruleAbove)
            m_painter.drawLine(0, m_y, m_width, m_y);
        const int pad = h / 6;
        for (qsizetype i = 0; i < cells.size() && i < m_columns.size(); ++i) {
            const QVariant &v = cells.at(i);
            const QRect box(m_columns.at(i).first + pad, m_y, m_columns.at(i).second - 2 * pad, h);
            if (v.typeId() == QMetaType::LongLong)
                m_painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, formatNumber(v.toLongLong()));
            else
                m_painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                                   QFontMetrics(font, &m_writer).elidedText(v.toString(), Qt::ElideRight, box.width()));
        }
        m_y += h;
        if (ruleBelow)
            m_painter.drawLine(0, m_y, m_width, m_y);
    }

    // The order of these members matters: m_part is built before m_writer, which opens that path,
    // and m_painter comes after m_writer, so it is destroyed before the device it paints on.
    QString m_path;
    QString m_part;
    QPdfWriter m_writer;
    QPainter m_painter;
    bool m_ok = false;
    QFont m_body, m_bold, m_title, m_heading;
    // m_y is where the next row starts, measured from the top of the drawing area; m_page is the
    // number of the page being drawn.
    int m_width = 0, m_height = 0, m_y = 0, m_page = 1;
    bool m_titleDrawn = false; // the page holds its title
    bool m_breakPending = false; // the next row begins a new page
    QString m_titleText, m_selectionText;
    QVariantList m_captions;
    QList<QPair<int, int>> m_columns;
};

} // namespace

// Makes one CSV field. A text that a spreadsheet could take for a formula gets an apostrophe, then
// the field is quoted if it holds a separator, quote or line end. The apostrophe goes in first so
// that it ends up inside the quotes: =1+1,"a" becomes "'=1+1,""a""". An empty text stays empty.
QString csvCell(const QString &text)
{
    QString t = text;
    if (!t.isEmpty()
        && (t.front() == QLatin1Char('=') || t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-')
            || t.front() == QLatin1Char('@') || t.front() == QLatin1Char('\t') || t.front() == QLatin1Char('\r')))
        t.prepend(QLatin1Char('\''));
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n'))
        || t.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return t;
}

// CsvSink uses both overloads within one file, by cell type, so a change of rule has to be made in
// both.
QByteArray csvCell(const QByteArray &utf8)
{
    // The same rules as for a QString: every character they look at is ASCII, and UTF-8 keeps
    // ASCII bytes for ASCII characters alone.
    QByteArray t = utf8;
    if (!t.isEmpty()
        && (t.front() == '=' || t.front() == '+' || t.front() == '-' || t.front() == '@' || t.front() == '\t'
            || t.front() == '\r'))
        t.prepend('\'');
    if (t.contains(',') || t.contains('"') || t.contains('\n') || t.contains('\r'))
        return '"' + t.replace('"', "\"\"") + '"';
    return t;
}

// Both checks run before the sink gets a row, the campaign first, so that a misspelt campaign and
// a wrong chapter give different messages. linesDb matters to the manufacturer report alone.
Status buildCollectReport(PgConnection &db, const CollectReportOptions &o, ReportSink &sink, PgConnection *linesDb)
{
    // The order is fixed by kWhere: $1 campaign, $2 chapter, $3 sub-chapter. All three are passed
    // even when no chapter is chosen.
    const Params params {o.campaign.toUtf8(), o.chapter.toUtf8(), o.subChapter.toUtf8()};
    auto campaign = db.query("SELECT count(*) FROM campaign WHERE name = $1", {o.campaign.toUtf8()}, readFailed());
    if (!campaign)
        return campaign.failure();
    if (campaign->number(0, 0) == 0)
        return Failure {QStringLiteral("수거 행사 '%1'이(가) 없습니다. 행사 이름을 확인하십시오.").arg(o.campaign),
                        QString()};
    // A selection that holds no package makes no file: an empty settlement would pass for one.
    const QByteArray held
        = QByteArray("SELECT count(*) FROM package p JOIN campaign c ON c.id = p.campaign_id") + kWhere;
    // Counts packages without looking at entries. A selection whose packages are all empty
    // therefore passes: the pharmacy report writes receipts with zero totals, the other two write
    // tables without lines.
    auto packages = db.query(held.constData(), params, readFailed());
    if (!packages)
        return packages.failure();
    if (packages->number(0, 0) == 0)
        return Failure {QStringLiteral("고른 범위(%1)에 든 패키지가 없어 보고서를 쓰지 않았습니다. 지부와 분회 "
                                       "이름을 확인하십시오.")
                            .arg(selectionText(o).replace(QStringLiteral("   "), QStringLiteral(", "))),
                        QString()};
    switch (o.by) {
    case ReportBy::Manufacturer:
        return manufacturerReport(db, o, params, sink, linesDb);
    case ReportBy::Pharmacy:
        return pharmacyReport(db, o, params, sink);
    case ReportBy::Drug:
        return drugReport(db, o, params, sink);
    }
    // Every case above returns, so this is reached only for a value of o.by that no case names.
    return {};
}

// Picks the sink by the text after the last dot, in any letter case, so settlement.PDF works. A
// suffix that isn't known fails before anything is created or queried. The sink's constructor
// opens its file, but a failure there is kept in the sink and returned by finish.
Status writeCollectReport(PgConnection &db, const CollectReportOptions &o, PgConnection *linesDb)
{
    const QString suffix = QFileInfo(o.out).suffix().toLower();
    std::unique_ptr<ReportSink> sink;
    if (suffix == QStringLiteral("csv"))
        sink = std::make_unique<CsvSink>(o.out);
    else if (suffix == QStringLiteral("xlsx"))
        sink = std::make_unique<XlsxSink>(o.out);
    else if (suffix == QStringLiteral("pdf"))
        sink = std::make_unique<PdfSink>(o.out);
    else
        return Failure {QStringLiteral("보고서 파일은 .xlsx, .csv 또는 .pdf로 끝나야 합니다."), QString()};
    // Returning here destroys the sink without finish, which discards the partial output and
    // leaves an earlier report at the same path untouched.
    if (Status built = buildCollectReport(db, o, *sink, linesDb); !built)
        return built;
    return sink->finish();
}
