#include "core/workbook/xlsxexport.h"

#include "core/common/leftovers.h"
#include "core/storage/database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The most rows and columns of a sheet.
constexpr quint32 kMaxRows = LXW_ROW_MAX;
constexpr int kMaxColumns = LXW_COL_MAX;
// The longest text a cell holds, in UTF-16 units as Excel counts; Excel refuses a file with a
// longer one.
constexpr qsizetype kMaxCellChars = 32767;

QString tooManyCellsText()
{
    return QStringLiteral("Excel 통합 문서에는 %1행, %2열까지만 들어갑니다.").arg(kMaxRows).arg(kMaxColumns);
}

QString tooLongTextText(quint32 row)
{
    return QStringLiteral("Excel 셀 하나에는 %1자까지만 들어갑니다 (%2행).").arg(kMaxCellChars).arg(row);
}

// What went wrong, in Korean, for an error the library gave while writing row `row`; the
// library's own words follow as the detail.
QString libraryFailureText(lxw_error error, quint32 row)
{
    QString what;
    switch (error) {
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        what = tooLongTextText(row);
        what.chop(1); // the detail follows before the full stop
        break;
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        what = tooManyCellsText();
        what.chop(1);
        break;
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        what = QStringLiteral("메모리가 모자랍니다");
        break;
    case LXW_ERROR_CREATING_XLSX_FILE:
        what = QStringLiteral("파일을 만들 수 없습니다");
        break;
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        what = QStringLiteral("임시 파일을 쓰거나 읽지 못했습니다");
        break;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        what = QStringLiteral("파일을 압축해 쓰지 못했습니다");
        break;
    default:
        what = QStringLiteral("통합 문서를 만들지 못했습니다");
        break;
    }
    return QStringLiteral("%1 (%2).").arg(what, QString::fromUtf8(lxw_strerror(error)));
}

// While it lives, this thread formats numbers as the C locale does: the library writes each
// number with printf, which would otherwise write a decimal comma under a locale that uses one.
// Only the calling thread is affected, so the window's thread keeps its locale.
class CNumbersOnThisThread
{
public:
    explicit CNumbersOnThisThread(locale_t c) : m_previous(c != nullptr ? uselocale(c) : nullptr) { }
    ~CNumbersOnThisThread()
    {
        if (m_previous != nullptr)
            uselocale(m_previous);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread &) = delete;
    CNumbersOnThisThread &operator=(const CNumbersOnThisThread &) = delete;

private:
    locale_t m_previous;
};

} // namespace

namespace {

// The prefix of the private folders of the library's temporary files in the system's temporary
// folder: "stockreturn-xlsx-<process id>-XXXXXX". The library unlinks its files as soon as it has
// opened them, so a folder in use looks empty: its process id tells whether it still is.
QString scratchPrefix()
{
    return QStringLiteral("stockreturn-xlsx-");
}

// The scratch folder of this export, once the folders of exports killed before their end are
// removed.
QString scratchTemplate()
{
    const QString temp = QDir::tempPath();
    removeFoldersOfEndedProcesses(temp, scratchPrefix());
    // An earlier version named its folders "stockreturn-XXXXXX"; those left empty are removed
    // once they are a day old, when no export of it can be using them any more.
    removeOldEmptyFolders(temp, temporaryNamePattern(QStringLiteral("stockreturn-XXXXXX")));
    return processFolderTemplate(temp, scratchPrefix());
}

} // namespace

// The library's workbook and its one sheet, with the private folder of its temporary files.
struct XlsxSheetWriter::Book {
    QTemporaryDir scratch {scratchTemplate()}; // removed last, after the library let go of its files
    QByteArray path;
    QByteArray scratchPath;
    locale_t cLocale = nullptr;
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;

    Book() = default;
    Book(const Book &) = delete;
    Book &operator=(const Book &) = delete;
    ~Book()
    {
        discard();
        if (cLocale != nullptr)
            freelocale(cLocale);
    }

    // The row file the library holds open while the sheet is written, or null.
    FILE *rowFile() const { return sheet != nullptr ? sheet->optimize_tmpfile : nullptr; }

    // Frees an unfinished workbook without writing it. The library closes its row file only
    // when it puts the workbook together, so it is closed here.
    void discard()
    {
        if (workbook == nullptr)
            return;
        if (FILE *rows = rowFile()) {
            std::fclose(rows);
            sheet->optimize_tmpfile = nullptr;
            sheet->file = nullptr;
        }
        lxw_workbook_free(workbook);
        workbook = nullptr;
        sheet = nullptr;
    }
};

XlsxSheetWriter::XlsxSheetWriter(const QString &path) : m_book(std::make_unique<Book>())
{
    Book &b = *m_book;
    b.path = QFile::encodeName(path);
    if (!b.scratch.isValid()) {
        fail(QStringLiteral("임시 폴더를 만들 수 없습니다 (%1).").arg(b.scratch.errorString()));
        return;
    }
    b.scratchPath = QFile::encodeName(b.scratch.path());
    b.cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (b.cLocale == nullptr) {
        fail(QStringLiteral("메모리가 모자랍니다."));
        return;
    }
    const CNumbersOnThisThread numbers(b.cLocale);
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = b.scratchPath.data();
    b.workbook = workbook_new_opt(b.path.constData(), &options);
    if (b.workbook == nullptr) {
        fail(QStringLiteral("통합 문서를 시작하지 못했습니다."));
        return;
    }
    // In this mode the sheet opens its row file at once; no sheet means no file.
    b.sheet = workbook_add_worksheet(b.workbook, nullptr);
    if (b.sheet == nullptr)
        fail(QStringLiteral("임시 파일을 만들 수 없습니다."));
}

XlsxSheetWriter::~XlsxSheetWriter() = default;

void XlsxSheetWriter::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
}

bool XlsxSheetWriter::beginRow(qsizetype columns)
{
    if (!m_error.isEmpty() || m_book->sheet == nullptr)
        return false;
    ++m_row;
    if (m_row > kMaxRows || columns > kMaxColumns) {
        fail(tooManyCellsText());
        return false;
    }
    return true;
}

bool XlsxSheetWriter::endRow()
{
    // The library writes a row into its row file when the next one begins and does not report
    // a failed write; the file's error flag is the only trace of one (a full disk).
    FILE *rows = m_book->rowFile();
    if (rows != nullptr && std::ferror(rows) != 0) {
        fail(QStringLiteral("임시 파일을 쓰지 못했습니다 (%1행).").arg(m_row));
        return false;
    }
    return true;
}

bool XlsxSheetWriter::putText(int column, std::string_view utf8)
{
    if (utf8.empty())
        return true;
    if (!QByteArrayView(utf8.data(), qsizetype(utf8.size())).isValidUtf8()) {
        // Bytes that are not UTF-8 (a byte array, or a text stored by another program) go in as
        // Qt reads them, with replacement characters, so that the XML stays well formed.
        const QByteArray mended = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8();
        return putText(column, std::string_view(mended.constData(), size_t(mended.size())));
    }
    if (utf8.size() > size_t(kMaxCellChars)
        && QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).size() > kMaxCellChars) {
        fail(tooLongTextText(m_row));
        return false;
    }
    // The library takes a C string and escapes the other control characters itself; a NUL goes
    // in as Excel's escape of it, so that the text is not cut there.
    if (utf8.find('\0') != std::string_view::npos) {
        std::string escaped;
        for (const char c : utf8) {
            if (c == '\0')
                escaped += "_x0000_";
            else
                escaped += c;
        }
        m_text = std::move(escaped);
    } else if (utf8.data() != m_text.data()) {
        m_text.assign(utf8);
    }
    const lxw_error error
        = worksheet_write_string(m_book->sheet, m_row - 1, lxw_col_t(column), m_text.c_str(), nullptr);
    if (error != LXW_NO_ERROR) {
        fail(libraryFailureText(error, m_row));
        return false;
    }
    return true;
}

bool XlsxSheetWriter::putNumber(int column, double value)
{
    if (!std::isfinite(value))
        return true; // a sheet has no cell for it
    const lxw_error error = worksheet_write_number(m_book->sheet, m_row - 1, lxw_col_t(column), value, nullptr);
    if (error != LXW_NO_ERROR) {
        fail(libraryFailureText(error, m_row));
        return false;
    }
    return true;
}

void XlsxSheetWriter::addRow(const QVariantList &row)
{
    if (!beginRow(row.size()))
        return;
    const CNumbersOnThisThread numbers(m_book->cLocale);
    for (int c = 0; c < row.size(); ++c) {
        const QVariant &v = row[c];
        bool ok = true;
        if (v.typeId() == QMetaType::QString) {
            // The text in UTF-8, made in a buffer kept from cell to cell.
            const QString s = v.toString();
            if (s.size() > kMaxCellChars) {
                fail(tooLongTextText(m_row));
                return;
            }
            QStringEncoder toUtf8(QStringEncoder::Utf8);
            m_text.resize(size_t(toUtf8.requiredSpace(s.size())));
            char *end = toUtf8.appendToBuffer(m_text.data(), s);
            m_text.resize(size_t(end - m_text.data()));
            ok = putText(c, m_text);
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            ok = putText(c, std::string_view(bytes.constData(), size_t(bytes.size())));
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            ok = putNumber(c, double(v.toLongLong()));
        } else if (v.isValid() && v.canConvert<double>()) {
            ok = putNumber(c, v.toDouble());
        }
        if (!ok)
            return;
    }
    endRow();
}

void XlsxSheetWriter::addRow(const RowReader &row, int columns)
{
    // The cells as the engine holds them, with what a value read from them would give: an
    // integer or a real as a number, a text or a byte array as a text, a null as nothing.
    if (!beginRow(columns))
        return;
    const CNumbersOnThisThread numbers(m_book->cLocale);
    for (int c = 0; c < columns; ++c) {
        bool ok = true;
        switch (row.typeAt(c)) {
        case RowReader::Integer:
            ok = putNumber(c, double(row.integerAt(c)));
            break;
        case RowReader::Real:
            ok = putNumber(c, row.realAt(c));
            break;
        case RowReader::Text:
        case RowReader::Blob: {
            const QByteArrayView bytes = row.bytesAt(c);
            ok = putText(c, std::string_view(bytes.data(), size_t(bytes.size())));
            break;
        }
        case RowReader::Null:
            break;
        }
        if (!ok)
            return;
    }
    endRow();
}

Status XlsxSheetWriter::close()
{
    Book &b = *m_book;
    if (b.workbook != nullptr && m_error.isEmpty() && endRow()) {
        const CNumbersOnThisThread numbers(b.cLocale);
        // The library closes its row file while it puts the sheet together, but only when the
        // sheet has a cell; an empty sheet's is closed here.
        FILE *emptyRows = b.sheet->dim_rowmin == LXW_ROW_MAX ? b.rowFile() : nullptr;
        lxw_workbook *workbook = std::exchange(b.workbook, nullptr);
        b.sheet = nullptr;
        const lxw_error closed = workbook_close(workbook); // frees the workbook, also on failure
        if (emptyRows != nullptr)
            std::fclose(emptyRows);
        if (closed != LXW_NO_ERROR)
            fail(libraryFailureText(closed, m_row));
    }
    b.discard(); // a workbook left after a failure
    if (!m_error.isEmpty())
        return Failure {QStringLiteral("Excel 파일을 쓰지 못했습니다: %1").arg(m_error), m_error};
    return {};
}

Status writeXlsxFile(const QList<QVariantList> &rows, const QString &path)
{
    XlsxSheetWriter writer(path);
    for (const QVariantList &row : rows)
        writer.addRow(row);
    return writer.close();
}
