#pragma once
// Reading an exported .xls back with three independent readers: FreeXL (in process), xlrd
// (python3-xlrd) and Gnumeric's ssconvert. Every workbook the tests export goes through all three.
// An exported .xlsx is read back from its sheet's XML and with the program's own .xlsx reader.
#include <QString>
#include <QVariant>

#include <map>
#include <utility>

// A sheet read back: (row, column) from 0 to a text or a number; empty cells are absent.
using Cells = std::map<std::pair<int, int>, QVariant>;

struct ReadBack {
    Cells cells;
    int rows = 0;
    int columns = 0;
    QString error;
};

ReadBack readXls(const QString &file);
// An .xlsx read back twice, cell by cell: its first sheet's XML read here (a text is an inline
// string in its cell, a number a plain value; a cell of any other kind is an error) and the
// program's own .xlsx reader, the one that imports the drug lists. `error` says where the two
// disagree.
ReadBack readXlsx(const QString &file);
// readXlsx for a name ending in ".xlsx", else readXls.
ReadBack readWorkbook(const QString &file);
// The first sheet as xlrd reads it; `error` holds what xlrd could not read or warned about.
ReadBack readXlrd(const QString &file);
// What ssconvert says while converting the file to CSV; empty when it converts it silently.
QString ssconvertProblems(const QString &file);

// Whether `got` holds exactly the cells of `want`; the first difference in `why`.
bool sameCells(const Cells &got, const Cells &want, QString *why);

// FreeXL, xlrd and ssconvert all read the file without a complaint, and xlrd reads the same
// cells as FreeXL. Empty when all is well, else what went wrong.
QString checkXlsReaders(const QString &file);
