#include "core/workbook/xlsxexport.h"

#include <QFile>

#include <xlsxwriter.h>

namespace {

bool IsTextValue(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

QString Reason(lxw_error e)
{
    return QStringLiteral("Excel 파일을 쓰지 못했습니다: %1").arg(QString::fromUtf8(lxw_strerror(e)));
}

} // namespace

XlsxSheetWriter::XlsxSheetWriter(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    m_workbook = workbook_new(file.constData());
    if (m_workbook)
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
}

XlsxSheetWriter::~XlsxSheetWriter()
{
    if (m_workbook)
        Close();
}

void XlsxSheetWriter::AddRow(const QVariantList &row)
{
    const lxw_row_t r = m_row++;
    for (int c = 0; c < row.size() && m_sheet && m_failure == LXW_NO_ERROR; ++c) {
        const QVariant &v = row[c];
        if (IsTextValue(v)) {
            const QString s = v.toString();
            if (!s.isEmpty())
                m_failure = worksheet_write_string(m_sheet, r, lxw_col_t(c), s.toUtf8().constData(), nullptr);
        } else if (v.isValid() && v.canConvert<double>()) {
            m_failure = worksheet_write_number(m_sheet, r, lxw_col_t(c), v.toDouble(), nullptr);
        }
    }
}

bool XlsxSheetWriter::Close(QString *error)
{
    if (!m_workbook) {
        if (error)
            *error = QStringLiteral("Excel 파일을 만들지 못했습니다.");
        return false;
    }
    const lxw_error closed = workbook_close(m_workbook); // also frees the workbook
    m_workbook = nullptr;
    m_sheet = nullptr;
    lxw_error failure = lxw_error(m_failure);
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        if (error)
            *error = Reason(failure);
        return false;
    }
    return true;
}

bool WriteXlsxFile(const QList<QVariantList> &rows, const QString &path, QString *error)
{
    XlsxSheetWriter writer(path);
    for (const QVariantList &row : rows)
        writer.AddRow(row);
    return writer.Close(error);
}
