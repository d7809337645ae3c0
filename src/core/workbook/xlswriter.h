#pragma once
// A small writer of Excel 97-2003 workbooks (.xls): one worksheet of texts and numbers in a
// BIFF8 workbook stream inside a compound file. Texts are Unicode (a shared string table), so
// Korean text needs no code page; numbers are IEEE doubles.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// The most rows a BIFF8 worksheet holds.
constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;

// The workbook file's bytes for one sheet of rows. A cell is a text (an empty text or a null
// leaves the cell empty) or a number. Gives an empty array and the reason in `error` when the
// rows do not fit a BIFF8 sheet.
QByteArray XlsWorkbookBytes(const QList<QVariantList> &rows, const QString &sheetName, QString *error = nullptr);

// A compound file (CFB, version 3) holding one stream under `streamName` in its root storage.
QByteArray CompoundFileBytes(const QString &streamName, const QByteArray &stream);
