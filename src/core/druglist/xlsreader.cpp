// The first worksheet of an Excel 97-2003 workbook (.xls), read with FreeXL. FreeXL loads the
// workbook whole; a BIFF8 sheet holds at most 65,536 rows, so that stays small.
#include "core/druglist/sheetreader.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

namespace {

// Gives the closing words of a fault message. A code with no wording of its own keeps its number
// in the text, which is all there is to tell such faults apart.
QString freexlFault(int code)
{
    switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("메모리가 부족합니다.");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("글자를 읽을 수 없습니다.");
    default:
        return QStringLiteral("손상되었거나 지원하지 않는 형식입니다 (FreeXL %1).").arg(code);
    }
}

class XlsReader : public SheetReader
{
public:
    // The handle is released only here, so open() can return on a fault without closing it.
    ~XlsReader() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    Status open(const QString &path)
    {
        const QString fileName = QFileInfo(path).fileName();
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            return Failure {QStringLiteral("'%1' 파일을 엑셀 97-2003 통합문서(.xls)로 읽을 수 없습니다: %2")
                                .arg(fileName, freexlFault(rc)),
                            QString()};
        }
        // Asked before any cell is read, so the user is told of the password and not of unreadable
        // contents.
        unsigned int password = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK
            && password == FREEXL_BIFF_OBFUSCATED) {
            return Failure {QStringLiteral("'%1' 파일은 암호가 걸려 있어 읽을 수 없습니다.").arg(fileName), QString()};
        }
        const char *name = nullptr;
        // The name is copied out of FreeXL's memory. A sheet whose name cannot be had is still
        // read, with an empty name.
        if (freexl_get_worksheet_name(m_handle, 0, &name) == FREEXL_OK && name)
            m_sheetName = QString::fromUtf8(name);
        // Sheet 0 must be selected first: the dimensions taken here and the cells read in next()
        // are those of the active sheet.
        if (freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK
            || freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns) != FREEXL_OK) {
            return Failure {QStringLiteral("'%1' 파일에서 시트를 찾을 수 없습니다.").arg(fileName), QString()};
        }
        return {};
    }

    bool next(SheetRow &row) override
    {
        row.clear();
        if (m_next >= m_rows || !m_error.isEmpty())
            return false;
        // The index counts from 0, and m_next is already one past it while the cells are read.
        // Reading index 0 leaves m_next at 1, which is the sheet's own number for that row, so
        // rowNumber() returns it as it is.
        const unsigned int r = m_next++;
        for (unsigned short c = 0; c < m_columns; ++c) {
            FreeXL_CellValue v;
            const int rc = freexl_get_cell_value(m_handle, r, c, &v);
            if (rc != FREEXL_OK) {
                // The fault is kept, so each later call stops at the check above.
                m_error = QStringLiteral("%1행을 읽을 수 없습니다: %2").arg(r + 1).arg(freexlFault(rc));
                return false;
            }
            SheetCell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell.text = QString::number(v.value.int_value);
                cell.number = true;
                break;
            case FREEXL_CELL_DOUBLE:
                cell.text = sheetNumberText(v.value.double_value);
                cell.number = true;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // FreeXL hands dates and times over as text, so they share the string branch.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cell.text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            // Only a cell with text lengthens the row: with columns 0 and 3 filled it gets 4
            // cells, 1 and 2 empty. A blank row gives an empty list and still returns true, so it
            // does not end the reading.
            if (!cell.text.isEmpty()) {
                if (row.size() <= c)
                    row.resize(c + 1);
                row[c] = cell;
            }
        }
        return true;
    }

    int rowNumber() const override { return static_cast<int>(m_next); }
    // A sheet without rows counts as fully read, which also avoids dividing by zero.
    double progress() const override { return m_rows ? double(m_next) / double(m_rows) : 1.0; }
    QString error() const override { return m_error; }
    QString sheetName() const override { return m_sheetName; }

private:
    const void *m_handle = nullptr;
    unsigned int m_rows = 0;
    unsigned short m_columns = 0;
    unsigned int m_next = 0;
    QString m_sheetName;
    QString m_error;
};

} // namespace

SheetOpening openXlsFile(const QString &path)
{
    auto r = std::make_unique<XlsReader>();
    if (Status opened = r->open(path); !opened)
        return opened.failure();
    return std::unique_ptr<SheetReader>(std::move(r));
}
