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

bool WriteXlsxFile(const QList<QVariantList> &rows, const QString &path, QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *workbook = workbook_new(file.constData());
    if (!workbook) {
        if (error)
            *error = QStringLiteral("Excel 파일을 만들지 못했습니다.");
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_error failure = LXW_NO_ERROR;
    for (int r = 0; r < rows.size() && failure == LXW_NO_ERROR; ++r) {
        const QVariantList &row = rows[r];
        for (int c = 0; c < row.size() && failure == LXW_NO_ERROR; ++c) {
            const QVariant &v = row[c];
            if (IsTextValue(v)) {
                const QString s = v.toString();
                if (!s.isEmpty())
                    failure
                        = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), s.toUtf8().constData(), nullptr);
            } else if (v.isValid() && v.canConvert<double>()) {
                failure = worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            }
        }
    }
    const lxw_error closed = workbook_close(workbook); // also frees the workbook
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        if (error)
            *error = Reason(failure);
        return false;
    }
    return true;
}
