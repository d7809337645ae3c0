#pragma once
// The official drug lists, imported from the files a pharmacy receives:
// - the reimbursement list (제품코드, 제품명, 업체명, 단위, 상한금액, ...) replaces the drug master
//   B_Drug;
// - the standard-code list (표준코드 with its 제품코드) replaces the barcode table DrugBarcode,
//   which finds a drug from the barcode on its pack.
// Either list is read from .xlsx, .xls or .csv; the header row is found among the first rows by
// the columns' names, so a reordered or extended list still imports, and the list's kind is told
// by its header (a 표준코드 column means the standard-code list).
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Database;
class SheetReader;

enum class DrugListKind { Reimbursement, StandardCode };

// The byte widths a master row must fit: the entry columns its values are copied into.
constexpr int kDrugCodeBytes = 9;
constexpr int kDrugNameBytes = 80;
constexpr int kCompanyBytes = 30;
constexpr int kUnitBytes = 20;

struct DrugListRefusal {
    int row = 0; // the row's number in the sheet
    QString reason;
};

struct DrugImportSummary {
    bool ok = false; // the table was replaced
    bool cancelled = false; // the user stopped it; nothing changed
    QString error; // why nothing changed (empty on success)
    QString fileName;
    DrugListKind kind = DrugListKind::Reimbursement;
    QString listDate; // "2024.01.01" when the file name or the sheet gives the list's date
    int rowsRead = 0; // rows below the header that hold anything
    int added = 0; // codes (barcodes) that were not in the table
    int changed = 0; // kept codes whose values changed
    int priceChanged = 0, nameChanged = 0, companyChanged = 0, unitChanged = 0; // drug master only
    int removed = 0; // codes that are no longer in the list
    int stored = 0; // rows in the table now
    int refused = 0;
    QList<DrugListRefusal> refusals; // the first ones, in sheet order
    int cut = 0; // rows stored with a name, company or unit cut to its column's width
    int kept = 0; // refused rows whose code the table had: the earlier row stays
};

// The phase of an import: the list is read (a cancel is heard), then the table is written
// (told once as it starts, when a cancel is still heard; after that none is).
enum class DrugImportPhase { Reading, Writing };

// Told the share done (0 to 1) and the phase now and then; gives false to cancel.
using DrugImportProgress = std::function<bool(double, DrugImportPhase)>;

// Imports a list file into the working database: the whole table is replaced in one
// transaction, or on any failure or cancellation nothing changes. Entries are never touched.
// A name, company or unit wider than its column is cut to it at a character boundary. A row
// that cannot be stored is refused; when the table had its code, the earlier row stays.
DrugImportSummary importDrugListInto(Database &db, const QString &path, const DrugImportProgress &progress = {});
// The same from an open reader; `fileName` gives the list's date when the sheet does not.
DrugImportSummary importDrugListInto(Database &db, SheetReader &reader, const QString &fileName,
                                     const DrugImportProgress &progress = {});

// The closing summary in Korean, as the window and the command line show it.
QString drugImportSummaryText(const DrugImportSummary &summary);

// The date a text gives ("2024.1.1", "2024-01-01", "2024년 1월 1일", "20240101"), as
// "yyyy.MM.dd"; empty when it gives none.
QString drugListDate(const QString &text);

// The drug code of a scanned pack's barcode (13 digits; a 14-digit GTIN with a leading 0 is
// read as its 13 digits). Empty when the barcode is not in the standard-code list; an empty
// text when it is, but the list gives the pack no drug code.
std::optional<QString> drugCodeForBarcode(Database &db, const QString &barcode);

// The command line's import: `--import-drug-master FILE [--data-dir DIR]`. Prints the summary
// to standard output (a failure to standard error) and gives the exit status: 0 on success,
// 1 when the import failed, 2 on wrong arguments.
int runDrugListImportCommand(const QStringList &arguments, const QString &defaultDataFolder);
// The import itself, once the file and the data folder are known; gives the exit status.
int importDrugListIntoFolder(const QString &path, const QString &folder);
