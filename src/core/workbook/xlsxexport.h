#pragma once
// Excel 2007+ workbooks (.xlsx): one sheet of texts and numbers, written by libxlsxwriter in its
// constant-memory mode. Only the current row is held: the library writes each row to its own
// temporary file (in a private temporary folder) as soon as the next row begins, texts go into
// their cells (inline strings), and the file is put together when the writer is closed, so the
// memory does not grow with the rows.
#include "core/common/result.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <string_view>

class RowReader;

// Writes a workbook one row at a time, so that the caller need not hold the rows.
class XlsxSheetWriter
{
public:
    // Nothing is written to `path` before Close; Close creates or overwrites it.
    explicit XlsxSheetWriter(const QString &path);
    // A writer not closed writes nothing to its path and leaves no temporary file.
    ~XlsxSheetWriter();
    XlsxSheetWriter(const XlsxSheetWriter &) = delete;
    XlsxSheetWriter &operator=(const XlsxSheetWriter &) = delete;

    // A text cell is a string (an empty text leaves the cell empty), a number a number; a
    // number a sheet cannot hold (not a number, infinite) leaves the cell empty.
    void addRow(const QVariantList &row);
    // The first `columns` cells of the reader's current row, read as they are stored: the same
    // cells as addRow of the row's values, without making a value of each.
    void addRow(const RowReader &row, int columns);
    // Writes the file. A failure (also of an earlier row) says so in Korean with the reason; the
    // reason alone is its detail.
    Status close();

private:
    struct Book;
    bool beginRow(qsizetype columns); // false when the row cannot be written
    bool endRow();
    bool putText(int column, std::string_view utf8); // false when the text is refused
    bool putNumber(int column, double value);
    void fail(const QString &why);

    std::unique_ptr<Book> m_book;
    std::string m_text; // the current text cell in UTF-8
    quint32 m_row = 0; // the rows begun
    QString m_error;
};

// Writes the rows to `path` (created or overwritten); fails as Close does.
Status writeXlsxFile(const QList<QVariantList> &rows, const QString &path);
