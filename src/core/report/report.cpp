#include "core/report/report.h"

#include "core/storage/database.h"
#include "core/text/bytetext.h"
#include "core/text/numbers.h"

#include <limits>

namespace {

const int kMargin = 8; // the column where rules, blocks and detail lines start
const int kRuleLength = 104;

// Builds the lines of a page as a printer prints them: each statement is one line of items at
// columns; an item whose column lies left of the current position goes to that column of the
// next line.
class PageWriter
{
public:
    explicit PageWriter(ReportPage *page) : m_page(page) { }

    void Font(int pointSize, bool bold)
    {
        m_size = pointSize;
        m_bold = bold;
    }
    void Empty() { m_page->lines.append(ReportLine {m_size, m_bold, false, {}}); }
    void Print(const QList<ReportItem> &items, bool detail = false)
    {
        ReportLine line {m_size, m_bold, detail, {}};
        int position = 1;
        for (const ReportItem &item : items) {
            if (item.column < position) {
                m_page->lines.append(line);
                line.items.clear();
            }
            line.items.append(item);
            position = item.column + ReportColumns(item.text);
        }
        m_page->lines.append(line);
    }

private:
    ReportPage *m_page;
    int m_size = 10;
    bool m_bold = false;
};

QString PadLeft(const QString &text, int width)
{
    const int columns = ReportColumns(text);
    if (columns >= width)
        return text;
    return QString(width - columns, QLatin1Char(' ')) + text;
}

} // namespace

int ReportColumns(const QString &text)
{
    // As AnsiByteLen counts, without a conversion: one column for ASCII, two for every other
    // character (a two-byte character of the code page, or one it cannot represent).
    int columns = 0;
    for (char32_t c : text.toUcs4())
        columns += c < 0x80 ? 1 : 2;
    return columns;
}

std::optional<PharmacyDetails> ReadPharmacyDetails(Recordset &pharmInfo)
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

StatusReport::StatusReport(Database &db, Recordset &dbna, const ReportSelection &selection,
                           const PharmacyDetails &pharmacy)
    : m_db(db), m_dbna(dbna), m_selection(selection), m_pharmacy(pharmacy)
{
    m_dbna.moveFirst();
}

StatusReport::~StatusReport() = default;

bool StatusReport::ComputeGroupTotals(const QString &groupName)
{
    TotalsRs = Recordset::openQuery(m_db, m_selection.TotalsQuery(), m_selection.TotalsBinds(groupName));
    if (!TotalsRs->isValid()) {
        m_error = TotalsRs->lastError();
        return false;
    }
    TotalsRs->moveFirst();
    const qint64 count = TotalsRs->number(QStringLiteral("Cnt_total"));
    const qint64 sum = TotalsRs->number(QStringLiteral("Sum_Total"));
    const auto fits
        = [](qint64 v) { return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max(); };
    if (!fits(count) || !fits(sum)) {
        m_error = QStringLiteral("반품처 \"%1\"의 합계 금액이 너무 큽니다.").arg(groupName);
        return false;
    }
    GroupCount = static_cast<qint32>(count);
    GroupSum = static_cast<qint32>(sum);
    return true;
}

bool StatusReport::NextPage(ReportPage *page)
{
    page->lines.clear();
    if (!m_error.isEmpty() || m_cancelled || m_dbna.eof())
        return false;
    PageWriter out(page);

    // Head: title, destination, pharmacy block and column header.
    out.Font(20, false);
    out.Empty();
    out.Empty();
    out.Print({{23, QStringLiteral("재고의약품 현황")}});
    out.Empty();
    out.Font(12, true);
    out.Print({{kMargin, QStringLiteral("거래 제약회사(도매상) : ") + m_dbna.text(QStringLiteral("tmName"))}});
    out.Font(10, false);
    const QString equals(kRuleLength, QLatin1Char('='));
    const QString dashes(kRuleLength, QLatin1Char('-'));
    out.Print({{kMargin, equals}});
    out.Print({{kMargin, QStringLiteral("약국명 : ") + m_pharmacy.pName},
               {63, QStringLiteral("대 표 자 : ") + m_pharmacy.Name}});
    out.Print({{kMargin, QStringLiteral("주  소 : ") + m_pharmacy.Address},
               {63, QStringLiteral("전화번호 : ") + m_pharmacy.tel}});
    out.Print({{kMargin, QStringLiteral("예금주 : ") + m_pharmacy.bkMaster},
               {43, QStringLiteral("은행명 : ") + m_pharmacy.bkName},
               {63, QStringLiteral("계좌번호 : ") + m_pharmacy.bkNumber}});
    out.Print({{kMargin, equals}});
    out.Print({{kMargin,
                QStringLiteral("제품명                               제약회사        구입일     유효기간    "
                               "재고수량 구입단가    금   액")}});
    out.Print({{kMargin, dashes}});

    // Detail lines: one destination per page; the group ends at the selection's end or where
    // the next row's destination name differs (an exact comparison).
    bool groupEnded = false;
    for (int n = 0; n < kReportLinesPerPage; ++n) {
        if (m_dbna.eof())
            continue;
        if (m_stop && m_stop()) {
            m_cancelled = true;
            return false;
        }
        if (m_progress)
            m_progress(m_dbna.percentPosition());
        qint64 quantity = 0;
        qint64 amount = 0;
        switch (m_selection.package) {
        case PackageChoice::All:
            quantity = m_dbna.number(QStringLiteral("stUnitA")) + m_dbna.number(QStringLiteral("stUnitP"));
            amount = m_dbna.number(QStringLiteral("Price"));
            break;
        case PackageChoice::FullPacks:
            quantity = m_dbna.number(QStringLiteral("stUnitA"));
            amount = m_dbna.number(QStringLiteral("Price_A"));
            break;
        case PackageChoice::OpenedOnly:
            quantity = m_dbna.number(QStringLiteral("stUnitP"));
            amount = m_dbna.number(QStringLiteral("Price_P"));
            break;
        }
        out.Print({{kMargin, FitBytes(m_dbna.text(QStringLiteral("EtcName")), 32)},
                   {45, FitBytes(m_dbna.text(QStringLiteral("SplName")), 14)},
                   {61, PadLeft(m_dbna.text(QStringLiteral("indate")).trimmed(), 10)},
                   {72, PadLeft(m_dbna.text(QStringLiteral("TimeDate")).trimmed(), 10)},
                   {83, PadLeft(FormatNumber(quantity), 6)},
                   {93, PadLeft(FormatNumber(m_dbna.number(QStringLiteral("Cost"))), 8)},
                   {102, PadLeft(FormatNumber(amount), 10)}},
                  true);

        const QString groupName = m_dbna.text(QStringLiteral("tmName"));
        m_dbna.moveNext();
        if (m_dbna.eof()) {
            if (!ComputeGroupTotals(groupName))
                return false;
            groupEnded = true;
        } else if (m_dbna.text(QStringLiteral("tmName")) != groupName) {
            if (!ComputeGroupTotals(groupName))
                return false;
            groupEnded = true;
            break;
        } else {
            groupEnded = false;
        }
    }
    out.Print({{kMargin, dashes}});

    if (groupEnded) {
        out.Print({{kMargin, QStringLiteral("품목수 : ") + FormatNumber(qint64(GroupCount)) + QStringLiteral(" 개")},
                   {83, QStringLiteral("합 계 : ") + FormatNumber(qint64(GroupSum)) + QStringLiteral(" 원")}});
        out.Print({{kMargin, equals}});
        out.Empty();
        out.Print({{83, QStringLiteral("확인자 :            (인)")}});
        out.Empty();
        out.Empty();
        out.Print({{kMargin,
                    QStringLiteral("(주) 확인자는 거래 제약회사(도매상) 담당직원의 서명(약사회 분회에 "
                                   "제출시 약사회 직원의 서명)을 받아 추후")}});
        out.Print({{kMargin, QStringLiteral("     의약품거래내역 확인서 제출 요구시 증빙자료로 활용")}});
    }
    return true;
}

QList<ReportPage> LayoutStatusReport(Database &db, Recordset &dbna, const ReportSelection &selection,
                                     const PharmacyDetails &pharmacy, QString *error)
{
    StatusReport report(db, dbna, selection, pharmacy);
    QList<ReportPage> pages;
    ReportPage page;
    while (report.NextPage(&page))
        pages.append(page);
    if (error)
        *error = report.Error();
    if (!report.Error().isEmpty() || report.Cancelled())
        pages.clear();
    return pages;
}

QString ReportText(const QList<ReportPage> &pages)
{
    QString out;
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            out += QLatin1Char('\f');
        for (const ReportLine &line : pages[p].lines) {
            QString text;
            int position = 1;
            for (const ReportItem &item : line.items) {
                text += QString(qMax(0, item.column - position), QLatin1Char(' '));
                text += item.text;
                position = qMax(position, item.column) + ReportColumns(item.text);
            }
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            out += text + QLatin1Char('\n');
        }
    }
    return out;
}
