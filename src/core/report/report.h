#pragma once
// The status report laid out as data: pages of lines, each line in one font size and weight,
// holding texts at character columns. Column n begins n - 1 Latin character widths from the left
// edge of the printable area; a two-byte character (a Hangul syllable) takes two columns. The
// printer, the preview and the text form of the tests all draw these same pages.
#include "core/common/result.h"
#include "core/entries/entryfilter.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Database;
class Recordset;
class RowReader;

struct ReportItem {
    int column = 1; // counted from 1
    QString text;
};

struct ReportLine {
    int pointSize = 10;
    bool bold = false;
    bool detail = false; // one entry's line: drawn with leading between neighbouring lines
    QList<ReportItem> items; // in rising columns, never overlapping; none for an empty line
};

struct ReportPage {
    QList<ReportLine> lines;
};

// The pharmacy's own details as the page head prints them.
struct PharmacyDetails {
    QString pName, Name, Address, tel, bkMaster, bkName, bkNumber;
};

// The details of the first row of the pharmacy recordset; empty when it has no row.
std::optional<PharmacyDetails> readPharmacyDetails(Recordset &pharmInfo);

// The horizon as the page head states it when one is chosen: "유효기간 : 3개월 이내 (2025-06-15 ~
// 2025-09-15)", "유효기간 : 기한 지남 (2025-06-14 까지)".
QString expiryHeadText(ExpiryChoice choice, const QDate &today);

// How many columns a text takes: its code page 949 bytes.
int reportColumns(const QString &text);

// Detail lines on one page at most.
constexpr int kReportLinesPerPage = 55;

// Lays the report out page by page while reading the selection from its first row to its end:
// one destination per page run, each page with the full head, its detail lines, and the
// destination's totals and confirmation footer on its last page.
class StatusReport
{
public:
    StatusReport(Database &db, Recordset &entries, const EntryFilter &selection, const PharmacyDetails &pharmacy);
    ~StatusReport();
    StatusReport(const StatusReport &) = delete;
    StatusReport &operator=(const StatusReport &) = delete;

    // Called before each detail line with the selection's percent position.
    void setProgress(std::function<void(double percent)> progress) { m_progress = std::move(progress); }
    // Asked before each detail line; when it answers true the layout stops, nextPage gives false
    // and cancelled() true.
    void setStop(std::function<bool()> stop) { m_stop = std::move(stop); }
    bool cancelled() const { return m_cancelled; }

    // Lays out the next page. False at the end of the selection, and on a failure, whose
    // description error() then gives (a database error, a total beyond the 32-bit range).
    bool nextPage(ReportPage *page);
    QString error() const { return m_error; }

    // The totals of the destination group finished last, and the query result they came from:
    // the totals of every destination name, its current row at that group's.
    qint32 groupCount = 0;
    qint32 groupSum = 0;
    std::unique_ptr<Recordset> totalsRows;

private:
    bool computeGroupTotals(const QString &groupName);
    bool start();
    bool advance();

    Database &m_db;
    Recordset &m_entries;
    // The selection's rows, read once from the first to the last.
    std::unique_ptr<RowReader> m_rows;
    bool m_started = false;
    bool m_atRow = false;
    int m_rowCount = 0;
    // Row of totalsRows for each destination name.
    QHash<QString, int> m_totalsRow;
    EntryFilter m_selection;
    PharmacyDetails m_pharmacy;
    std::function<void(double)> m_progress;
    std::function<bool()> m_stop;
    bool m_cancelled = false;
    QString m_error;
};

// Every page of the report. A failure's detail is the reason (a database error, a total beyond the
// 32-bit range), its message the printing failure made of it.
Result<QList<ReportPage>> layoutStatusReport(Database &db, Recordset &entries, const EntryFilter &selection,
                                             const PharmacyDetails &pharmacy);

// The pages as fixed-column text, the way a text extraction of the printed pages reads: each
// item at its column (a two-byte character two columns wide), no trailing blanks, pages
// separated by a form feed.
QString reportText(const QList<ReportPage> &pages);
