#pragma once
// Excel 2007+ workbooks (.xlsx) through libxlsxwriter: one sheet of texts and numbers.
#include <QList>
#include <QString>
#include <QVariant>

struct lxw_workbook;
struct lxw_worksheet;

// Writes a workbook one row at a time, so that the caller need not hold the rows.
class XlsxSheetWriter
{
public:
    explicit XlsxSheetWriter(const QString &path); // created or overwritten at Close()
    ~XlsxSheetWriter();
    XlsxSheetWriter(const XlsxSheetWriter &) = delete;
    XlsxSheetWriter &operator=(const XlsxSheetWriter &) = delete;

    // A text cell is a string (an empty text leaves the cell empty), a number a number.
    void AddRow(const QVariantList &row);
    // Writes the file. False and the reason in `error` on failure (also of an earlier row).
    bool Close(QString *error = nullptr);

private:
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    int m_failure = 0;
    quint32 m_row = 0;
};

// Writes the rows to `path` (created or overwritten). False and the reason in `error` on failure.
bool WriteXlsxFile(const QList<QVariantList> &rows, const QString &path, QString *error = nullptr);
