/*
 * Turns the selected stock entries into printable pages, one destination to a page run, and can
 * render those pages as plain text. StatusReport pulls rows through a single forward reader that
 * stays one row ahead of what has been printed, so nextPage can tell whether a group ends before
 * it closes the page. At a group's end the totals are looked up and the footer added; a longer
 * group simply continues on another page with the full head repeated. An error or a cancel is
 * remembered in the report, and later calls to nextPage then give nothing more.
 */
#include "core/report/report.h"

#include "core/entries/entrycolumns.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/text/bytetext.h"
#include "core/text/failuretext.h"
#include "core/text/numbers.h"

#include <limits>

namespace {

// With a rule of 104 columns the page spans columns 8 to 111; the amount, ten columns from 102,
// ends exactly there.
const int kMargin = 8; // the column where rules, blocks and detail lines start
const int kRuleLength = 104;

// Builds the lines of a page as a printer prints them: each statement is one line of items at
// columns; an item whose column lies left of the current position goes to that column of the
// next line.
class PageWriter
{
public:
    explicit PageWriter(ReportPage *page) : m_page(page) { }

    void font(int pointSize, bool bold)
    {
        m_size = pointSize;
        m_bold = bold;
    }
    void empty() { m_page->lines.append(ReportLine {m_size, m_bold, false, {}}); }
    // Items must come in rising columns, or they wrap. The pharmacy address starts at column 8
    // with a nine-column label, so 46 columns of address reach position 63 and the telephone still
    // fits; with 47 the telephone goes to the next line. Such a wrap adds a line to the page, in
    // the same font and with the same detail flag.
    void print(const QList<ReportItem> &items, bool detail = false)
    {
        ReportLine line {m_size, m_bold, detail, {}};
        int position = 1;
        for (const ReportItem &item : items) {
            if (item.column < position) {
                m_page->lines.append(line);
                line.items.clear();
            }
            line.items.append(item);
            position = item.column + reportColumns(item.text);
        }
        m_page->lines.append(line);
    }

private:
    ReportPage *m_page;
    int m_size = 10;
    bool m_bold = false;
};

// Right-aligns by printed columns, not by QString length, so Hangul lines up as well. Text already
// as wide as `width` comes back uncut and may push the next item onto a new line.
QString padLeft(const QString &text, int width)
{
    const int columns = reportColumns(text);
    if (columns >= width)
        return text;
    return QString(width - columns, QLatin1Char(' ')) + text;
}

} // namespace

QString expiryHeadText(ExpiryChoice choice, const QDate &today)
{
    const ExpiryRange range = rangeOf(choice, today);
    // Expired entries have no meaningful first day to show, so that choice states just the last
    // day.
    const QString days = choice == ExpiryChoice::Expired
        ? storedExpiry(range.last) + QStringLiteral(" 까지")
        : storedExpiry(range.first) + QStringLiteral(" ~ ") + storedExpiry(range.last);
    return QStringLiteral("유효기간 : %1 (%2)").arg(expiryChoiceText(choice), days);
}

int reportColumns(const QString &text)
{
    // As ansiByteLen counts, without a conversion: one column for ASCII, two for every other
    // character (a two-byte character of the code page, or one it cannot represent).
    int columns = 0;
    // Going through UCS-4 makes a surrogate pair one character of two columns; counting QChars
    // would give it four. "약국 A" takes 2 + 2 + 1 + 1 = 6.
    for (char32_t c : text.toUcs4())
        columns += c < 0x80 ? 1 : 2;
    return columns;
}

// Moves the recordset's cursor to its first row and leaves it there.
std::optional<PharmacyDetails> readPharmacyDetails(Recordset &pharmInfo)
{
    pharmInfo.moveFirst();
    if (pharmInfo.eof())
        return std::nullopt;
    PharmacyDetails d;
    d.pName = pharmInfo.text(QStringLiteral("pName"));
    d.Name = pharmInfo.text(QStringLiteral("Name"));
    d.Address = pharmInfo.text(QStringLiteral("Address"));
    d.tel = pharmInfo.text(QStringLiteral("tel"));
    d.bkMaster = pharmInfo.text(QStringLiteral("bkMaster"));
    d.bkName = pharmInfo.text(QStringLiteral("bkName"));
    d.bkNumber = pharmInfo.text(QStringLiteral("bkNumber"));
    return d;
}

// The database and the recordset are held by reference and must outlive the report; the filter and
// the pharmacy details are copies.
StatusReport::StatusReport(Database &db, Recordset &entries, const EntryFilter &selection,
                           const PharmacyDetails &pharmacy)
    : m_db(db), m_entries(entries), m_selection(selection), m_pharmacy(pharmacy)
{
    m_entries.moveFirst();
}

StatusReport::~StatusReport() = default;

// Runs on the first nextPage, not in the constructor. The row count serves just the progress
// percentage; the end of the data is found by the reader.
bool StatusReport::start()
{
    m_started = true;
    m_rowCount = m_entries.recordCount();
    m_rows = m_entries.reader();
    return advance();
}

// Reaching the end is a success here: it gives true with m_atRow false. False means a read
// failure, with m_error set, so callers must test both.
bool StatusReport::advance()
{
    m_atRow = m_rows->next();
    if (!m_atRow) {
        // The selection has been read to its end, as the report leaves it.
        m_entries.moveToEnd();
        // next() answers false for the end and for a failed read alike; the reader's validity
        // tells them apart.
        if (!m_rows->isValid()) {
            m_error = m_rows->lastError();
            return false;
        }
    }
    return true;
}

// Sets groupCount and groupSum for the group just printed and leaves totalsRows on its row. On
// failure both numbers keep their earlier values.
bool StatusReport::computeGroupTotals(const QString &groupName)
{
    // The totals of every destination name in one query, at the first group's end; each group
    // then takes its own row.
    if (!totalsRows || m_totalsRow.isEmpty()) {
        auto read = EntryStore(m_db).destinationTotals(m_selection);
        if (!read) {
            m_error = read.detail();
            totalsRows.reset();
            return false;
        }
        totalsRows = std::move(read).value();
        int row = 0;
        for (totalsRows->moveFirst(); !totalsRows->eof(); totalsRows->moveNext(), ++row) {
            const QVariant name = totalsRows->value(columnName(&Entry::destination));
            // A null name gets no index entry, since text conversion would merge it with an empty
            // name.
            if (!name.isNull())
                m_totalsRow.insert(name.toString(), row);
        }
    }
    const auto found = m_totalsRow.constFind(groupName);
    const bool grouped = found != m_totalsRow.constEnd();
    if (grouped) {
        totalsRows->setCurrentRow(*found);
    } else {
        // A name the grouped totals do not hold: its own query, as the totals have always been
        // made; the next group asks for the grouped totals again.
        auto read = EntryStore(m_db).destinationTotals(m_selection, groupName);
        // The row numbers belong to the result about to be replaced. Left in place, they would
        // select wrong rows in the single-name result; emptied, they also trigger the fresh
        // grouped query.
        m_totalsRow.clear();
        if (!read) {
            m_error = read.detail();
            totalsRows.reset();
            return false;
        }
        totalsRows = std::move(read).value();
        totalsRows->moveFirst();
    }
    const qint64 count = totalsRows->number(QStringLiteral("Cnt_total"));
    const qint64 sum = totalsRows->number(QStringLiteral("Sum_Total"));
    const auto fits
        = [](qint64 v) { return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max(); };
    // The sums are 64-bit, the published totals 32-bit. A sum of 2147483648 is refused with a
    // message rather than wrapped to a negative amount by the cast below.
    if (!fits(count) || !fits(sum)) {
        m_error = QStringLiteral("반품처 \"%1\"의 합계 금액이 너무 큽니다.").arg(groupName);
        return false;
    }
    groupCount = static_cast<qint32>(count);
    groupSum = static_cast<qint32>(sum);
    return true;
}

// When this gives false the page may already hold a head and some detail lines, so the caller must
// discard it.
bool StatusReport::nextPage(ReportPage *page)
{
    page->lines.clear();
    if (!m_error.isEmpty() || m_cancelled)
        return false;
    if (!m_started && !start())
        return false;
    if (!m_atRow)
        return false;
    // The reference follows the reader: after each advance() the same `row` shows the next entry.
    const RowReader &row = *m_rows;
    PageWriter out(page);

    // Head: title, destination, pharmacy block and column header.
    out.font(20, false);
    out.empty();
    out.empty();
    out.print({{23, QStringLiteral("재고의약품 현황")}});
    if (m_selection.expiry == ExpiryChoice::All) {
        out.empty();
    } else {
        // The horizon at the rule's right end, in two lines of half the title's height in place
        // of the empty one, so the page keeps its length.
        out.font(10, false);
        const QString horizon = expiryHeadText(m_selection.expiry, m_selection.today);
        // Right-aligned to column 111: a horizon 47 columns wide starts at 8 + 104 - 47 = 65.
        out.print({{kMargin + kRuleLength - reportColumns(horizon), horizon}});
        out.empty();
    }
    out.font(12, true);
    out.print({{kMargin, QStringLiteral("거래 제약회사(도매상) : ") + row.text(columnName(&Entry::destination))}});
    out.font(10, false);
    const QString equals(kRuleLength, QLatin1Char('='));
    const QString dashes(kRuleLength, QLatin1Char('-'));
    out.print({{kMargin, equals}});
    out.print({{kMargin, QStringLiteral("약국명 : ") + m_pharmacy.pName},
               {63, QStringLiteral("대 표 자 : ") + m_pharmacy.Name}});
    out.print({{kMargin, QStringLiteral("주  소 : ") + m_pharmacy.Address},
               {63, QStringLiteral("전화번호 : ") + m_pharmacy.tel}});
    out.print({{kMargin, QStringLiteral("예금주 : ") + m_pharmacy.bkMaster},
               {43, QStringLiteral("은행명 : ") + m_pharmacy.bkName},
               {63, QStringLiteral("계좌번호 : ") + m_pharmacy.bkNumber}});
    out.print({{kMargin, equals}});
    out.print({{kMargin,
                QStringLiteral("제품명                               제약회사        구입일     유효기간    "
                               "재고수량 구입단가    금   액")}});
    out.print({{kMargin, dashes}});

    // The columns of the fields a detail line reads, looked up once per page.
    const int etcName = row.columnOf(columnName(&Entry::drugName));
    const int splName = row.columnOf(columnName(&Entry::company));
    const int indate = row.columnOf(columnName(&Entry::purchaseDate));
    const int timeDate = row.columnOf(columnName(&Entry::expiry));
    const int cost = row.columnOf(columnName(&Entry::cost));
    const int tmName = row.columnOf(columnName(&Entry::destination));
    const int stUnitA = row.columnOf(columnName(&Entry::fullPacks));
    const int stUnitP = row.columnOf(columnName(&Entry::openedPacks));
    const int amountColumn = row.columnOf(m_selection.amountColumn());
    const auto text = [&row](int column) {
        const QVariant v = row.valueAt(column);
        return v.isNull() ? QString() : v.toString();
    };
    const auto number = [&row](int column) { return row.valueAt(column).toLongLong(); };

    // Detail lines: one destination per page; the group ends at the selection's end or where
    // the next row's destination name differs (an exact comparison).
    bool groupEnded = false;
    // With 55 entries in a group, the last pass still looks at the following row, so the footer
    // lands on this same page. With 56, the page closes without a footer and the next one carries
    // one entry and the totals.
    for (int n = 0; n < kReportLinesPerPage; ++n) {
        if (!m_atRow)
            continue;
        if (m_stop && m_stop()) {
            m_cancelled = true;
            return false;
        }
        // The guard avoids dividing by a zero count.
        if (m_progress)
            m_progress(m_rowCount > 0 ? double(row.rowsRead()) * 100.0 / m_rowCount : 0.0);
        qint64 quantity = 0;
        switch (m_selection.package) {
        case PackageChoice::All:
            quantity = number(stUnitA) + number(stUnitP);
            break;
        case PackageChoice::FullPacks:
            quantity = number(stUnitA);
            break;
        case PackageChoice::OpenedOnly:
            quantity = number(stUnitP);
            break;
        }
        const qint64 amount = number(amountColumn);
        // Each width leaves the next column free, for instance 83 + 6 = 89 before 93. A quantity
        // wider than ten columns would push the cost to a new line.
        out.print({{kMargin, fitToBytes(text(etcName), 32)},
                   {45, fitToBytes(text(splName), 14)},
                   {61, padLeft(text(indate).trimmed(), 10)},
                   {72, padLeft(text(timeDate).trimmed(), 10)},
                   {83, padLeft(formatNumber(quantity), 6)},
                   {93, padLeft(formatNumber(number(cost)), 8)},
                   {102, padLeft(formatNumber(amount), 10)}},
                  true);

        // Must be read before advance(), which replaces the current row; the totals belong to the
        // entry just printed.
        const QString groupName = text(tmName);
        if (!advance())
            return false;
        if (!m_atRow) {
            if (!computeGroupTotals(groupName))
                return false;
            groupEnded = true;
        } else if (text(tmName) != groupName) {
            if (!computeGroupTotals(groupName))
                return false;
            groupEnded = true;
            break;
        } else {
            groupEnded = false;
        }
    }
    out.print({{kMargin, dashes}});

    if (groupEnded) {
        out.print({{kMargin, QStringLiteral("품목수 : ") + formatNumber(qint64(groupCount)) + QStringLiteral(" 개")},
                   {83, QStringLiteral("합 계 : ") + formatNumber(qint64(groupSum)) + QStringLiteral(" 원")}});
        out.print({{kMargin, equals}});
        out.empty();
        out.print({{83, QStringLiteral("확인자 :            (인)")}});
        out.empty();
        out.empty();
        out.print({{kMargin,
                    QStringLiteral("(주) 확인자는 거래 제약회사(도매상) 담당직원의 서명(약사회 분회에 "
                                   "제출시 약사회 직원의 서명)을 받아 추후")}});
        out.print({{kMargin, QStringLiteral("     의약품거래내역 확인서 제출 요구시 증빙자료로 활용")}});
    }
    return true;
}

Result<QList<ReportPage>> layoutStatusReport(Database &db, Recordset &entries, const EntryFilter &selection,
                                             const PharmacyDetails &pharmacy)
{
    StatusReport report(db, entries, selection, pharmacy);
    QList<ReportPage> pages;
    ReportPage page;
    // nextPage ends this loop for the end of data, a failure or a cancel, so the checks below have
    // to sort out which it was.
    while (report.nextPage(&page))
        pages.append(page);
    if (!report.error().isEmpty())
        return Failure {failureText(FailedTask::Print, report.error()), report.error()};
    // A cancelled layout is a success with no pages, so a partial report is not handed on.
    if (report.cancelled())
        pages.clear();
    return pages;
}

QString reportText(const QList<ReportPage> &pages)
{
    QString out;
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            out += QLatin1Char('\f');
        for (const ReportLine &line : pages[p].lines) {
            QString text;
            int position = 1;
            for (const ReportItem &item : line.items) {
                // An item at column 8 on a fresh line gets seven blanks. Where the text has
                // already passed the column, nothing is inserted and the item follows directly.
                text += QString(qMax(0, item.column - position), QLatin1Char(' '));
                text += item.text;
                position = qMax(position, item.column) + reportColumns(item.text);
            }
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            out += text + QLatin1Char('\n');
        }
    }
    return out;
}
