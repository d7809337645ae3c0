#pragma once
// Excel 2007+ workbooks (.xlsx): one sheet of texts and numbers, written as a zip of its XML parts
// while the rows come. Only the current row is held: the sheet's XML is compressed into the file
// as it is made, and texts are written in their cells (inline strings), so the memory does not
// grow with the rows.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

class RowReader;

#include <memory>
#include <string>
#include <string_view>

// Writes a workbook one row at a time, so that the caller need not hold the rows.
class XlsxSheetWriter
{
public:
    explicit XlsxSheetWriter(const QString &path); // created or overwritten at once
    ~XlsxSheetWriter();
    XlsxSheetWriter(const XlsxSheetWriter &) = delete;
    XlsxSheetWriter &operator=(const XlsxSheetWriter &) = delete;

    // A text cell is a string (an empty text leaves the cell empty), a number a number.
    void AddRow(const QVariantList &row);
    // The first `columns` cells of the reader's current row, read as they are stored: the same
    // cells as AddRow of the row's values, without making a value of each.
    void AddRow(const RowReader &row, int columns);
    // Finishes the file. False and the reason in `error` on failure (also of an earlier row).
    bool Close(QString *error = nullptr);

private:
    struct Zip;
    void Flush(bool last);
    bool BeginRow(qsizetype columns); // false when the row cannot be written
    void EndRow();
    bool PutText(int column, std::string_view utf8); // false when the text is refused
    void PutNumber(int column, qint64 value);
    void PutNumber(int column, double value);

    QFile m_file;
    std::unique_ptr<Zip> m_zip;
    std::string m_xml; // the sheet's XML not yet compressed
    std::string m_text; // the current text cell in UTF-8
    quint32 m_row = 0;
    bool m_closed = false;
};

// Writes the rows to `path` (created or overwritten). False and the reason in `error` on failure.
bool WriteXlsxFile(const QList<QVariantList> &rows, const QString &path, QString *error = nullptr);
