#pragma once
// Reading the rows of a worksheet one at a time, whatever file holds it: an Excel 2007+ workbook
// (.xlsx), an Excel 97-2003 workbook (.xls) or a CSV text (UTF-8 with or without a byte order
// mark, UTF-16 with one, or code page 949). Only one row is held at a time, so a list of
// hundreds of thousands of rows reads in flat memory.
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

// Opens a file by what its first bytes say it is (a zip: .xlsx; a compound file: .xls; else
// CSV text). Gives nullptr and the reason in Korean when the file cannot be read.
std::unique_ptr<SheetReader> OpenSheetFile(const QString &path, QString *error);

// Readers of one kind, for the tests and the fuzz targets.
std::unique_ptr<SheetReader> OpenXlsxFile(const QString &path, QString *error);
std::unique_ptr<SheetReader> OpenXlsxBytes(const QByteArray &bytes, QString *error);
std::unique_ptr<SheetReader> OpenXlsFile(const QString &path, QString *error);
std::unique_ptr<SheetReader> OpenCsvFile(const QString &path, QString *error);
std::unique_ptr<SheetReader> OpenCsvBytes(const QByteArray &bytes, QString *error);

// The text of a number cell: whole numbers (up to 15 digits) in plain digits, others with up to
// 15 significant digits; an infinite or undefined value gives an empty text.
QString SheetNumberText(double value);
