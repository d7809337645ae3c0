#pragma once
// The chapter office's reports over a campaign: the settlement per manufacturer (totals, then
// each manufacturer's pharmacies and lines), a receipt per pharmacy, and the totals per drug.
// Written as .csv, .xlsx or .pdf after the output file's extension; the rows are read from the
// server as they come, so a campaign of a million entries needs no more memory than a few.
#include "core/collect/pgconnection.h"

#include <QString>
#include <QVariantList>

enum class ReportBy { Manufacturer, Pharmacy, Drug };

struct CollectReportOptions {
    QString campaign;
    ReportBy by = ReportBy::Manufacturer;
    QString chapter; // empty: every chapter
    QString subChapter; // empty: every sub-chapter
    QString out; // .csv, .xlsx or .pdf
};

// The kinds of row a report is made of.
enum class ReportRowKind {
    Title, // the report's name and its selection
    Heading, // a manufacturer, a pharmacy
    Note, // a line of text under a heading
    Columns, // the column captions
    Line, // one row of figures
    Subtotal, // a manufacturer's or a pharmacy's totals
    Total, // the totals of the whole report
    Confirmation, // the line that the receiving office signs
    PageBreak, // a new page in the .pdf (a receipt per page)
};

struct ReportRow {
    ReportRowKind kind = ReportRowKind::Line;
    QVariantList cells; // texts, or qint64 for figures
};

// Where the rows go: the file writers, and a test's list.
class ReportSink
{
public:
    virtual ~ReportSink() = default;
    virtual void add(const ReportRow &row) = 0;
    virtual Status finish() = 0;
};

// A text cell as a .csv file holds it: quoted when it must be, and a text that a spreadsheet
// would take as a formula (beginning with =, +, -, @, a tab or a carriage return) led by an
// apostrophe.
QString csvCell(const QString &text);
QByteArray csvCell(const QByteArray &utf8); // the same, on UTF-8 text

// The report's rows, streamed into `sink` (which is not finished here). With a second connection
// `linesDb` to the same database, the per-manufacturer lines are read on it, the server sorting
// them while the totals are read on `db`.
Status buildCollectReport(PgConnection &db, const CollectReportOptions &options, ReportSink &sink,
                          PgConnection *linesDb = nullptr);

// The whole report into options.out; the file appears complete or not at all.
Status writeCollectReport(PgConnection &db, const CollectReportOptions &options, PgConnection *linesDb = nullptr);
