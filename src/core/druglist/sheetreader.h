#pragma once
// Reading the rows of a worksheet one at a time, whatever file holds it: an Excel 2007+ workbook
// (.xlsx), an Excel 97-2003 workbook (.xls) or a CSV text (UTF-8 with or without a byte order
// mark, UTF-16 with one, or code page 949). Only one row is held at a time, so a list of
// hundreds of thousands of rows reads in flat memory.
#include "core/common/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// One cell: its text as the sheet shows it without formatting. A number cell gives its value in
// plain digits ("8806294000519", "1234.5"), never with an exponent or grouping.
struct SheetCell {
    QString text;
    bool number = false; // the file stored a number, not a text
};
using SheetRow = QList<SheetCell>;

class SheetReader
{
public:
    virtual ~SheetReader() = default;
    // The next row of the sheet, its cells by column (empty cells as empty texts; trailing empty
    // cells may be missing). False at the end of the sheet and on an error, which error() then
    // names.
    virtual bool next(SheetRow &row) = 0;
    // The sheet's own number (from 1) of the row that next() gave last.
    virtual int rowNumber() const = 0;
    // How far the reading has come, from 0 to 1.
    virtual double progress() const = 0;
    // Why reading stopped early; empty at a normal end.
    virtual QString error() const = 0;
    // The worksheet's name, where the file has one.
    virtual QString sheetName() const { return QString(); }
};

// An opened reader, or why the file cannot be read (a Korean message; the library's or the
// system's words, where there are any, are part of it).
using SheetOpening = Result<std::unique_ptr<SheetReader>>;

// Opens a file by what its first bytes say it is (a zip: .xlsx; a compound file: .xls; else
// CSV text).
SheetOpening openSheetFile(const QString &path);

// Readers of one kind, for the tests and the fuzz targets.
SheetOpening openXlsxFile(const QString &path);
SheetOpening openXlsxBytes(const QByteArray &bytes);
SheetOpening openXlsFile(const QString &path);
SheetOpening openCsvFile(const QString &path);
SheetOpening openCsvBytes(const QByteArray &bytes);

// The text of a number cell: whole numbers (up to 15 digits) in plain digits, others with up to
// 15 significant digits; an infinite or undefined value gives an empty text.
QString sheetNumberText(double value);
