/*
 * Imports a sheet of drugs or of standard codes into the database as a full replacement of the
 * list, writes a Korean report of the outcome, and finds the drug code for a scanned pack.
 * importDrugListInto() opens a transaction and hands it to Importer, which finds the header, tells
 * the kind of list by its columns, checks each row and stages the good ones before the table is
 * replaced. Bad rows are refused one by one with a reason, while an engine or reader error or a
 * cancel ends the import. DrugImportSummary is filled along the way, and the commit comes after
 * run() returns an empty text; any other text leads to a rollback.
 */
#include "core/druglist/druglist.h"

#include "core/druglist/sheetreader.h"
#include "core/storage/database.h"
#include "core/storage/drugliststore.h"
#include "core/storage/lookupstores.h"
#include "core/text/bytetext.h"
#include "core/text/numbers.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <limits>
#include <optional>

namespace {

// The header search looks this far down the sheet.
constexpr int kHeaderSearchRows = 30;
// How many refusals the summary keeps with their reasons.
constexpr int kKeptRefusals = 20;
// How often (in rows) the caller hears of the progress.
constexpr int kProgressEvery = 256;

// The values index fieldNames(), Header::column and Importer::m_col, so a new field needs its
// entry at the same place in fieldNames(), and FieldCount has to stay last.
enum Field { Code, Name, Company, Unit, Price, CompanyCode, Barcode, FieldCount };

struct FieldNames {
    const char *label; // the name a message uses
    QStringList variants; // header names, without blanks
};

// Within a field the order of the variants is their rank: findColumns() tries the first name on
// the whole row before it goes on to the second.
const std::array<FieldNames, FieldCount> &fieldNames()
{
    auto names = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *n : list)
            out << QString::fromUtf8(n);
        return out;
    };
    static const std::array<FieldNames, FieldCount> fields = {{
        {"제품코드", names({"제품코드", "보험코드", "약품코드"})},
        {"제품명", names({"제품명", "품목명", "약품명", "한글상품명", "상품명"})},
        {"업체명", names({"업체명", "제약사", "제약회사", "업소명", "제조사"})},
        {"단위", names({"단위"})},
        {"상한금액", names({"상한금액", "약가", "단가", "상한가"})},
        {"업체코드", names({"업체코드", "업소코드", "회사코드"})},
        {"표준코드", names({"표준코드"})},
    }};
    return fields;
}

// A header cell without any blanks or line breaks ("상 한\n금 액" is "상한금액").
QString compactHeader(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

// Whether a header cell names the variant: exactly, or followed by a bracketed note ("상한금액(원)").
bool headerMatches(const QString &cell, const QString &variant)
{
    if (cell == variant)
        return true;
    // The size check keeps at() below within the text. "상한금액(원)" has "(" right after the name and
    // ends with ")", so it matches; "상한금액표" goes on with a letter and does not.
    if (!cell.startsWith(variant) || cell.size() <= variant.size())
        return false;
    const QChar open = cell.at(variant.size());
    return (open == QLatin1Char('(') && cell.endsWith(QLatin1Char(')')))
        || (open == QLatin1Char('[') && cell.endsWith(QLatin1Char(']')));
}

// column holds a sheet column per Field, or -1 for none, once findColumns() has filled it; found
// counts the fields that have a column.
struct Header {
    std::array<int, FieldCount> column;
    int found = 0;
};

Header findColumns(const SheetRow &row)
{
    Header h;
    h.column.fill(-1);
    QStringList cells;
    for (const SheetCell &c : row)
        cells << compactHeader(c.text);
    // The better name wins over the position: with "보험코드" in column 0 and "제품코드" in column 1, Code
    // becomes 1. Among equal names the leftmost cell is taken.
    for (int f = 0; f < FieldCount; ++f) {
        for (const QString &v : fieldNames().at(f).variants) {
            for (int i = 0; i < cells.size() && h.column.at(f) < 0; ++i) {
                if (headerMatches(cells.at(i), v))
                    h.column.at(f) = i;
            }
            if (h.column.at(f) >= 0)
                break;
        }
        if (h.column.at(f) >= 0)
            ++h.found;
    }
    return h;
}

// A cell's text as stored: line breaks, tabs and other control characters become spaces, and
// the blanks around it go.
QString cellText(const SheetRow &row, int column)
{
    // A column the sheet lacks (-1) and a row shorter than the header both read as empty text, so
    // callers need no check of their own.
    if (column < 0 || column >= row.size())
        return QString();
    QString t = row.at(column).text;
    for (QChar &c : t) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return t.trimmed();
}

bool isNumberCell(const SheetRow &row, int column)
{
    return column >= 0 && column < row.size() && row.at(column).number;
}

// Takes ASCII digits alone, unlike QChar::isDigit(), because checkDigitOk() subtracts '0' from
// each character. Empty text is not a number.
bool allDigits(const QString &t)
{
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !t.isEmpty();
}

bool isBlank(const SheetRow &row)
{
    for (const SheetCell &c : row) {
        if (!c.text.trimmed().isEmpty())
            return false;
    }
    return true;
}

// A drug code: a number cell lost its leading zeros, which come back; letters and digits only,
// at most nine. Gives the reason when the code cannot be stored.
QString readDrugCode(const SheetRow &row, int column, QString &code, bool required)
{
    code = cellText(row, column);
    if (code.isEmpty())
        return required ? QStringLiteral("제품코드가 비어 있습니다.") : QString();
    // A sheet that stores 051234567 as a number delivers 51234567; one zero in front restores the
    // nine characters. A text cell is left as it is, since nothing was lost there.
    if (isNumberCell(row, column) && allDigits(code) && code.size() < kDrugCodeBytes)
        code = QString(kDrugCodeBytes - code.size(), QLatin1Char('0')) + code;
    for (const QChar c : std::as_const(code)) {
        if (!(c.unicode() < 128 && c.isLetterOrNumber()))
            return QStringLiteral("제품코드 '%1'에 숫자와 영문자가 아닌 글자가 있습니다.").arg(code);
    }
    // The loop above has let through ASCII alone, so the number of characters equals the number of
    // bytes here.
    if (code.size() > kDrugCodeBytes)
        return QStringLiteral("제품코드 '%1'이(가) %2자를 넘습니다.").arg(code).arg(kDrugCodeBytes);
    return QString();
}

// The text cut to its column's width in bytes, as an entry's save cuts it; `cut` is set when
// anything went.
QString fitted(const QString &text, int bytes, bool &cut)
{
    // cut is set but not cleared, so one flag can be passed for several fields of a row.
    if (ansiByteLen(text) <= bytes)
        return text;
    cut = true;
    return fitToBytes(text, bytes);
}

// The ceiling price in whole won: digits with optional grouping commas and a "원" after them;
// a fraction other than zeros, a sign or anything else is refused.
QString readPrice(const SheetRow &row, int column, qint64 &price)
{
    QString t = cellText(row, column);
    const QString shown = t;
    if (t.isEmpty())
        return QStringLiteral("상한금액이 비어 있습니다.");
    // Nine digits reach 999,999,999 at most, below the 32-bit limit of 2,147,483,647, so this path
    // needs no range check.
    if (allDigits(t) && t.size() <= 9) { // the usual case: a plain whole number
        price = t.toLongLong();
        return QString();
    }
    // "1,234.00 원" becomes "1234.00 " and, trimmed again, "1234.00", from which the pattern takes
    // 1234. Messages use shown, the text as it stood in the cell.
    t.remove(QLatin1Char(','));
    if (t.endsWith(QStringLiteral("원")))
        t.chop(1);
    t = t.trimmed();
    static const QRegularExpression whole(QStringLiteral("^\\+?(\\d+)(?:\\.0*)?$"));
    static const QRegularExpression fraction(QStringLiteral("^\\+?\\d*\\.\\d+$"));
    static const QRegularExpression negative(QStringLiteral("^-\\s*\\d*\\.?\\d+$"));
    const QRegularExpressionMatch m = whole.match(t);
    // Has to come before the fraction test, whose pattern matches "12.0" as well.
    if (m.hasMatch()) {
        const QString digits = m.captured(1);
        bool ok = false;
        // Twelve digits stay far inside 64 bits. A longer number leaves ok false and gets the same
        // "too large" message as 2,147,483,648.
        const qint64 v = digits.size() <= 12 ? digits.toLongLong(&ok) : 0;
        if (!ok || v > std::numeric_limits<std::int32_t>::max())
            return QStringLiteral("상한금액 '%1'이(가) 너무 큽니다 (%2원까지).")
                .arg(shown, formatNumber(static_cast<qint64>(std::numeric_limits<std::int32_t>::max())));
        price = v;
        return QString();
    }
    // The price is refused from here on; the patterns just pick the reason. "-5" is below zero,
    // "12.5" is not whole won, and other text is not a number.
    if (negative.match(t).hasMatch())
        return QStringLiteral("상한금액 '%1'이(가) 0보다 작습니다.").arg(shown);
    if (fraction.match(t).hasMatch())
        return QStringLiteral("상한금액 '%1'이(가) 원 단위 정수가 아닙니다.").arg(shown);
    return QStringLiteral("상한금액 '%1'이(가) 숫자가 아닙니다.").arg(shown);
}

// The check digit of a 13-digit article number.
bool checkDigitOk(const QString &code)
{
    // Needs 13 ASCII digits. For 8801234567893 the even places add up to 28 and the odd ones to
    // 33, times 3 is 99; the sum 127 leaves 7, and 10 - 7 gives the last digit 3. The outer % 10
    // turns a 10 into 0.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (code.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10 == code.at(12).unicode() - u'0';
}

QString readBarcode(const SheetRow &row, int column, QString &barcode)
{
    barcode = cellText(row, column);
    if (barcode.isEmpty())
        return QStringLiteral("표준코드가 비어 있습니다.");
    // Must come before checkDigitOk(), which reads places 0 to 12 unchecked.
    if (!allDigits(barcode) || barcode.size() != 13)
        return QStringLiteral("표준코드 '%1'이(가) 13자리 숫자가 아닙니다.").arg(barcode);
    if (!checkDigitOk(barcode))
        return QStringLiteral("표준코드 '%1'의 검사 숫자가 맞지 않습니다.").arg(barcode);
    return QString();
}

QString countText(int n)
{
    return n == 0 ? QStringLiteral("0") : formatNumber(static_cast<qint64>(n));
}

// One import: the rows go into a temporary table of the same connection, keyed by the code (so a
// repeated code is caught), then the counts are taken against the table and the table is
// replaced, all inside the caller's transaction.
class Importer
{
public:
    // Keeps references, so all four arguments must outlive the importer. One object serves one
    // run, since its counts are not reset.
    Importer(Database &db, SheetReader &reader, DrugImportSummary &summary, const DrugImportProgress &progress)
        : m_db(db), m_reader(reader), m_sum(summary), m_progress(progress)
    { }

    // Gives an empty text when the table was replaced (the caller commits), else the reason.
    QString run()
    {
        SheetRow row;
        QStringList above; // the texts above the header, where a title may give the date
        Header header;
        int headerRow = 0;
        // The rows are used up as they are searched; after the header is found, reading simply
        // goes on with the row below it.
        for (int n = 0; n < kHeaderSearchRows; ++n) {
            if (!m_reader.next(row)) {
                if (!m_reader.error().isEmpty())
                    return m_reader.error();
                break;
            }
            header = findColumns(row);
            // One match could be a stray word in a title or a note, such as "단위" alone above the
            // table; two in the same row are taken as a header.
            if (header.found >= 2) {
                headerRow = m_reader.rowNumber();
                break;
            }
            for (const SheetCell &c : std::as_const(row))
                above << c.text;
        }
        if (headerRow == 0)
            return QStringLiteral("처음 %1행에서 목록의 머리행을 찾을 수 없습니다. 급여 상한금액표(제품코드, 제품명, "
                                  "업체명, 단위, 상한금액)나 표준코드 목록(표준코드, 제품코드)인지 확인하십시오.")
                .arg(kHeaderSearchRows);
        m_col = header.column;
        // The standard code column alone decides, so a sheet that has it beside names and prices
        // is read as a list of barcodes.
        m_sum.kind = m_col[Barcode] >= 0 ? DrugListKind::StandardCode : DrugListKind::Reimbursement;
        // The caller has already tried the file name, so the date comes from there first, then
        // from the text above the header, then from the sheet's name.
        if (m_sum.listDate.isEmpty())
            m_sum.listDate = drugListDate(above.join(QLatin1Char(' ')));
        if (m_sum.listDate.isEmpty())
            m_sum.listDate = drugListDate(m_reader.sheetName());

        // The company code is not required; without that column it is passed on as empty text.
        const QList<Field> required = m_sum.kind == DrugListKind::StandardCode
            ? QList<Field> {Barcode, Code}
            : QList<Field> {Code, Name, Company, Unit, Price};
        // The missing columns are gathered so that one message names them all, and the import
        // stops before anything is staged.
        QStringList missing;
        for (Field f : required) {
            if (m_col.at(f) < 0) {
                missing << QStringLiteral("'%1'(%2)")
                               .arg(QString::fromUtf8(fieldNames().at(f).label),
                                    fieldNames().at(f).variants.join(QStringLiteral(", ")));
            }
        }
        if (!missing.isEmpty())
            return QStringLiteral("%1행의 머리행에 %2 열이 없습니다.")
                .arg(headerRow)
                .arg(missing.join(QStringLiteral(", ")));

        m_store.emplace(m_db,
                        m_sum.kind == DrugListKind::StandardCode ? DrugListStore::Target::Barcodes
                                                                 : DrugListStore::Target::DrugMaster);
        if (const Status begun = m_store->begin(); !begun)
            return begun.detail();
        int sinceProgress = 0;
        while (m_reader.next(row)) {
            // Blank rows count towards the interval too. When the callback returns false, the text
            // returned here makes the caller roll back.
            if (++sinceProgress >= kProgressEvery) {
                sinceProgress = 0;
                if (m_progress && !m_progress(m_reader.progress(), DrugImportPhase::Reading)) {
                    m_sum.cancelled = true;
                    return QStringLiteral("가져오기를 취소했습니다.");
                }
            }
            if (isBlank(row))
                continue;
            ++m_sum.rowsRead;
            QString reason;
            // Two kinds of failure are kept apart: a failed Status is an engine error and ends the
            // import, while a filled reason refuses this row and the loop goes on.
            const Status added
                = m_sum.kind == DrugListKind::StandardCode ? addBarcodeRow(row, reason) : addDrugRow(row, reason);
            if (!added)
                return added.detail();
            if (!reason.isEmpty()) {
                ++m_sum.refused;
                if (m_sum.refusals.size() < kKeptRefusals)
                    m_sum.refusals.append({m_reader.rowNumber(), reason});
                // Empty when the key itself could not be read, and also for a repeated key, whose
                // first row is already staged.
                if (!m_refusedKey.isEmpty()) {
                    if (const Status noted = m_store->keepRefused(m_refusedKey); !noted)
                        return noted.detail();
                }
            }
        }
        // next() returns false for an error as well as for the end. Without this check, a sheet
        // that broke off halfway would replace the whole list.
        if (!m_reader.error().isEmpty())
            return m_reader.error();
        if (m_progress && !m_progress(1.0, DrugImportPhase::Reading)) {
            m_sum.cancelled = true;
            return QStringLiteral("가져오기를 취소했습니다.");
        }
        // Stops a sheet without one usable row before it can replace the list.
        if (m_accepted == 0)
            return QStringLiteral("가져올 수 있는 행이 하나도 없습니다 (읽은 행 %1, 거부 %2).")
                .arg(m_sum.rowsRead)
                .arg(m_sum.refused);
        // The last moment a cancel is heard: the writing that follows runs to its end.
        if (m_progress && !m_progress(1.0, DrugImportPhase::Writing)) {
            m_sum.cancelled = true;
            return QStringLiteral("가져오기를 취소했습니다.");
        }
        const Result<DrugListChanges> replaced = m_store->replace();
        if (!replaced)
            return replaced.detail();
        const DrugListChanges &c = replaced.value();
        m_sum.added = c.added;
        m_sum.removed = c.removed;
        m_sum.changed = c.changed;
        m_sum.priceChanged = c.priceChanged;
        m_sum.nameChanged = c.nameChanged;
        m_sum.companyChanged = c.companyChanged;
        m_sum.unitChanged = c.unitChanged;
        m_sum.kept = c.kept;
        // The table now holds the staged rows plus the earlier entries kept for refused ones: 100
        // accepted and 2 kept make 102.
        m_sum.stored = m_accepted + c.kept;
        return QString();
    }

private:
    // Counts a staged row; a row whose key came before gets its reason.
    void counted(const Result<bool> &taken, const QString &key, QString &reason)
    {
        // To be called after staging has succeeded, as it reads the value. False means the key was
        // staged before, so the first row of a key wins and run() counts this one as refused.
        if (!taken.value()) {
            reason = m_sum.kind == DrugListKind::StandardCode
                ? QStringLiteral("표준코드 %1이(가) 앞의 행에 이미 있습니다.").arg(key)
                : QStringLiteral("제품코드 %1이(가) 앞의 행에 이미 있습니다.").arg(key);
            return;
        }
        ++m_accepted;
    }

    // Stages one row; a row that cannot be stored gets its reason. A failure only on an engine
    // error.
    Status addDrugRow(const SheetRow &row, QString &reason)
    {
        QString code;
        // Cleared for each row, or run() would note the previous row's key again.
        m_refusedKey.clear();
        reason = readDrugCode(row, m_col[Code], code, true);
        if (!reason.isEmpty())
            return {};
        bool cut = false;
        const QString name = fitted(cellText(row, m_col[Name]), kDrugNameBytes, cut);
        const QString company = fitted(cellText(row, m_col[Company]), kCompanyBytes, cut);
        const QString unit = fitted(cellText(row, m_col[Unit]), kUnitBytes, cut);
        const QString splcode = cellText(row, m_col[CompanyCode]);
        qint64 price = 0;
        if (name.isEmpty())
            reason = QStringLiteral("제품명이 비어 있습니다.");
        if (reason.isEmpty())
            reason = readPrice(row, m_col[Price], price);
        if (!reason.isEmpty()) {
            // The code is good although the rest of the row is not, so run() can have the earlier
            // entry for this drug kept.
            m_refusedKey = code;
            return {};
        }
        // Counts rows, not fields, and leaves out those refused for their name or price.
        if (cut)
            ++m_sum.cut;
        const Result<bool> taken = m_store->stageDrug(code, name, company, unit, price, splcode);
        if (!taken)
            return taken.failure();
        counted(taken, code, reason);
        return {};
    }

    Status addBarcodeRow(const SheetRow &row, QString &reason)
    {
        QString barcode;
        QString code;
        m_refusedKey.clear();
        // The barcode is read first because it is the key: if the drug code then fails, the
        // earlier entry of this barcode can still be kept.
        reason = readBarcode(row, m_col[Barcode], barcode);
        if (!reason.isEmpty())
            return {};
        // A pack without its drug code finds no drug: refused as the master refuses it.
        reason = readDrugCode(row, m_col[Code], code, true);
        if (!reason.isEmpty()) {
            m_refusedKey = barcode;
            return {};
        }
        const Result<bool> taken = m_store->stageBarcode(barcode, code);
        if (!taken)
            return taken.failure();
        counted(taken, barcode, reason);
        return {};
    }

    Database &m_db;
    SheetReader &m_reader;
    DrugImportSummary &m_sum;
    const DrugImportProgress &m_progress;
    std::array<int, FieldCount> m_col {};
    std::optional<DrugListStore> m_store; // made once the list's kind is known
    QString m_refusedKey; // the key of the row just refused, when the earlier row of it is to stay
    // Rows staged under a new key. run() gives up when it is 0 and builds the stored total from
    // it.
    int m_accepted = 0;
};

} // namespace

// Returns the first valid date as year.month.day with padded zeros, or empty text. A date with
// separators wins over eight plain digits even when it stands later in the text. The digit guards
// on both sides keep a piece of a longer number from matching, and a match with month 13 fails
// isValid(), so the search goes on.
QString drugListDate(const QString &text)
{
    static const QRegularExpression spelled(
        QStringLiteral("(?<!\\d)(20\\d\\d)\\s*[.\\-/년]\\s*(\\d{1,2})\\s*[.\\-/월]\\s*(\\d{1,2})(?!\\d)"));
    static const QRegularExpression packed(QStringLiteral("(?<!\\d)(20\\d\\d)(\\d\\d)(\\d\\d)(?!\\d)"));
    for (const QRegularExpression *re : {&spelled, &packed}) {
        QRegularExpressionMatchIterator it = re->globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (d.isValid())
                return d.toString(QStringLiteral("yyyy.MM.dd"));
        }
    }
    return QString();
}

DrugImportSummary importDrugListInto(Database &db, SheetReader &reader, const QString &fileName,
                                     const DrugImportProgress &progress)
{
    DrugImportSummary sum;
    sum.fileName = fileName;
    sum.listDate = drugListDate(QFileInfo(fileName).completeBaseName());
    if (!db.transaction()) {
        sum.error = db.lastError();
        return sum;
    }
    Importer importer(db, reader, sum, progress);
    const QString err = importer.run();
    if (!err.isEmpty()) {
        db.rollback();
        sum.error = err;
        return sum;
    }
    // The error is read before the rollback, which could overwrite it.
    if (!db.commit()) {
        sum.error = db.lastError();
        db.rollback();
        return sum;
    }
    sum.ok = true;
    return sum;
}

// The file is opened before any transaction begins, so an unreadable file leaves the database
// untouched. opened owns the reader and lives until the import returns.
DrugImportSummary importDrugListInto(Database &db, const QString &path, const DrugImportProgress &progress)
{
    SheetOpening opened = openSheetFile(path);
    if (!opened) {
        DrugImportSummary sum;
        sum.fileName = QFileInfo(path).fileName();
        sum.error = opened.message();
        return sum;
    }
    return importDrugListInto(db, *opened.value(), QFileInfo(path).fileName(), progress);
}

QString drugImportSummaryText(const DrugImportSummary &s)
{
    QStringList lines;
    if (!s.ok) {
        if (s.cancelled)
            lines << QStringLiteral("약품목록 가져오기를 취소했습니다.");
        else
            lines << QStringLiteral("약품목록을 가져오지 못했습니다.") << s.error;
        // Holds for errors and cancels alike, because the import rolls back its transaction in
        // both cases.
        lines << QStringLiteral("가져오기 전의 자료가 그대로 남아 있습니다.");
        return lines.join(QLatin1Char('\n'));
    }
    const bool barcodes = s.kind == DrugListKind::StandardCode;
    lines << (barcodes ? QStringLiteral("표준코드 목록을 가져왔습니다.")
                       : QStringLiteral("약품목록(급여 상한금액표)을 가져왔습니다."));
    if (!s.fileName.isEmpty())
        lines << QStringLiteral("파일: %1").arg(s.fileName);
    if (!s.listDate.isEmpty())
        lines << QStringLiteral("목록 기준일: %1").arg(s.listDate);
    lines << QStringLiteral("읽은 행: %1").arg(countText(s.rowsRead));
    lines << QStringLiteral("추가: %1").arg(countText(s.added));
    if (barcodes)
        lines << QStringLiteral("변경: %1 (제품코드)").arg(countText(s.changed));
    else
        lines << QStringLiteral("변경: %1 (가격 %2, 이름 %3, 업체 %4, 단위 %5)")
                     .arg(countText(s.changed), countText(s.priceChanged), countText(s.nameChanged),
                          countText(s.companyChanged), countText(s.unitChanged));
    lines << QStringLiteral("삭제: %1").arg(countText(s.removed));
    lines << QStringLiteral("거부: %1").arg(countText(s.refused));
    // The list stops at five, but the remainder is worked out from the full count, not from the
    // reasons kept: 100 refusals show five lines and "외 95건", though only 20 reasons were stored.
    constexpr int kShown = 5;
    for (int i = 0; i < s.refusals.size() && i < kShown; ++i)
        lines << QStringLiteral("  %1행: %2").arg(s.refusals.at(i).row).arg(s.refusals.at(i).reason);
    if (s.refused > kShown)
        lines << QStringLiteral("  … 외 %1건").arg(countText(s.refused - kShown));
    if (s.kept > 0)
        lines << (barcodes ? QStringLiteral("거부된 행의 표준코드 %1개는 이전 목록의 제품코드를 그대로 둡니다.")
                           : QStringLiteral("거부된 행의 약품 %1개는 이전 목록의 것을 그대로 둡니다."))
                     .arg(countText(s.kept));
    if (s.cut > 0)
        lines << QStringLiteral("잘라서 저장: %1 (제품명·업체명·단위가 칸보다 길어 칸 너비에 맞춰 잘랐습니다)")
                     .arg(countText(s.cut));
    lines << (barcodes ? QStringLiteral("바코드 표에는 이제 %1개 표준코드가 있습니다.").arg(countText(s.stored))
                       : QStringLiteral("약품목록에는 이제 %1개 약품이 있습니다.").arg(countText(s.stored)));
    return lines.join(QLatin1Char('\n'));
}

// Gives no code for text of the wrong form, for an engine error and for a barcode not in the
// table; a caller cannot tell these apart by the result. The check digit is not tested here.
std::optional<QString> drugCodeForBarcode(Database &db, const QString &barcode)
{
    QString code = barcode.trimmed();
    // A GTIN-14 with a leading 0 is an EAN-13 with one more digit in front, and the table is
    // searched by 13 digits: 08801234567893 becomes 8801234567893. Other 14-digit numbers fail the
    // length test below.
    if (code.size() == 14 && code.startsWith(QLatin1Char('0')))
        code.remove(0, 1);
    if (code.size() != 13 || !allDigits(code))
        return std::nullopt;
    Result<std::optional<QString>> found = DrugMasterStore(db).drugCodeOfBarcode(code);
    if (!found)
        return std::nullopt; // the engine's text stays in the database's lastError()
    return std::move(found).value();
}
