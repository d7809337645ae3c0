#pragma once
// A small writer of Excel 97-2003 workbooks (.xls): one worksheet of texts and numbers in a
// BIFF8 workbook stream inside a compound file. Texts are Unicode, so Korean text needs no code
// page: each in its cell's own LABEL record, or, when longer than such a record takes, in the
// shared string table. Numbers are IEEE doubles.
#include "core/common/result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <string>

class QIODevice;
class QTemporaryFile;

// The most rows a BIFF8 worksheet holds.
constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;

// Builds a workbook one row at a time: it keeps the cells' records (those of a large sheet in a
// temporary file) and the few texts too long for a cell's record, not the rows, so its memory
// does not grow with the rows. It gives the same bytes as xlsWorkbookBytes of all the rows.
class XlsSheetBuilder
{
public:
    XlsSheetBuilder();
    ~XlsSheetBuilder();
    XlsSheetBuilder(const XlsSheetBuilder &) = delete;
    XlsSheetBuilder &operator=(const XlsSheetBuilder &) = delete;

    void addRow(const QVariantList &row);
    // The workbook file's bytes; a failure, with the reason in Korean, when the rows do not fit a
    // BIFF8 sheet.
    Result<QByteArray> workbookBytes(const QString &sheetName) const;
    // The same bytes written to `out` as they are made; fails when the rows do not fit or the
    // device takes no more (its own words as the detail).
    Status writeWorkbook(QIODevice *out, const QString &sheetName) const;

private:
    // The workbook stream before and after the cells' records.
    Status streamParts(const QString &sheetName, QByteArray *head, QByteArray *tail) const;

    QStringList m_strings; // the shared strings: the texts too long for a LABEL record
    QHash<QString, quint32> m_stringIndex;
    quint32 m_textCells = 0; // the cells that refer to a shared string
    qsizetype m_rows = 0;
    int m_columns = 0;
    std::string m_cells; // the cells' records not yet moved to the file below
    std::unique_ptr<QTemporaryFile> m_spill; // the records of a large sheet, in the order made
    qint64 m_spilled = 0;
    bool m_spillFailed = false;
};

// The workbook file's bytes for one sheet of rows. A cell is a text (an empty text or a null
// leaves the cell empty) or a number. Fails, with the reason in Korean, when the rows do not fit
// a BIFF8 sheet.
Result<QByteArray> xlsWorkbookBytes(const QList<QVariantList> &rows, const QString &sheetName);

// A compound file (CFB, version 3) holding one stream under `streamName` in its root storage.
QByteArray compoundFileBytes(const QString &streamName, const QByteArray &stream);
