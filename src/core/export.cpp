/*
 * Writes a selection of entries to disk as an Excel workbook. Rows travel through one pull
 * function: each call fills the next row, and false ends them, so the same writer serves rows held
 * in a list and rows read straight from the selection. The writer builds a temporary file beside
 * the target, asks whether the reading broke off, and renames the file into place as its last
 * step. Every failure before that returns a reason and leaves the target alone.
 */
#include "export.h"

#include "database.h"
#include "xlswriter.h"
#include "xlsxexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

WorkbookFormat WorkbookFormatFor(const QString &fileName)
{
    // Only the ending counts: "a.XLSX" gives Xlsx, while "a.xls", "a" and "a.xlsx.bak" give Xls.
    return fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? WorkbookFormat::Xlsx : WorkbookFormat::Xls;
}

QStringList ExportCaptions()
{
    // Values are written by column position and never matched to a caption, so this order has to
    // follow the columns of the selection's query.
    return {QStringLiteral("약품명"),     QStringLiteral("약가코드"),   QStringLiteral("제조사명"),
            QStringLiteral("업소코드"),   QStringLiteral("단위"),       QStringLiteral("단가"),
            QStringLiteral("완포장수량"), QStringLiteral("개봉수량"),   QStringLiteral("총수량"),
            QStringLiteral("유효기간"),   QStringLiteral("반품군"),     QStringLiteral("반품처"),
            QStringLiteral("총금액"),     QStringLiteral("완포장금액"), QStringLiteral("개봉금액"),
            QStringLiteral("구입일자")};
}

namespace {

// The next row to write; false after the last.
using RowSource = std::function<bool(QVariantList *row)>;

// Reads the captions and then the selection's rows through a forward-only reading, holding one
// row at a time; the selection is left at its end.
class SelectionRows
{
public:
    SelectionRows(Recordset &selection, const std::function<void(double)> &progress)
        : m_selection(selection), m_progress(progress), m_count(selection.recordCount()), m_rows(selection.reader()),
          m_columns(m_rows->fieldCount())
    { }

    // The first call gives the captions without touching the reader, so an empty selection still
    // yields one row.
    bool Next(QVariantList *row)
    {
        row->clear();
        if (!m_captionsDone) {
            m_captionsDone = true;
            for (const QString &c : ExportCaptions())
                *row << c;
            return true;
        }
        // The rows end here both at the last entry and when the reading breaks off; Error() tells
        // the two apart.
        if (!m_rows->next()) {
            m_selection.moveToEnd();
            return false;
        }
        row->reserve(m_columns);
        for (int c = 0; c < m_columns; ++c)
            *row << m_rows->valueAt(c);
        // With 50 of 200 rows read this reports 25; a count of zero or less reports 0 instead of
        // dividing by it.
        if (m_progress)
            m_progress(m_count > 0 ? double(m_rows->rowsRead()) * 100.0 / m_count : 0.0);
        return true;
    }
    QString Error() const { return m_rows->lastError(); }

private:
    Recordset &m_selection;
    // A reference, not a copy: the caller's function has to outlive this object.
    const std::function<void(double)> &m_progress;
    int m_count;
    // Declared before m_columns because members are initialised in declaration order and m_columns
    // is read from this reader.
    std::unique_ptr<RowReader> m_rows;
    int m_columns;
    bool m_captionsDone = false;
};

// `readError` tells, once the rows are written, whether their reading broke off; the target is
// then left as it was.
bool WriteWorkbookFrom(const RowSource &next, const QString &fileName, WorkbookFormat format, QString *error,
                       const std::function<QString()> &readError = {})
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(fileName);
    // Checked before any row is pulled; otherwise a folder of that name would surface at the
    // rename, after all the work.
    if (target.isDir())
        return fail(QStringLiteral("%1은(는) 폴더입니다.").arg(fileName));
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        return fail(QStringLiteral("폴더 %1이(가) 없습니다.").arg(QDir::toNativeSeparators(folder.path())));

    // A temporary file beside the target, so that the rename below replaces it in one step.
    QTemporaryFile temp(folder.filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    // Until setAutoRemove(false) below, the destructor deletes the file, so the early returns need
    // no cleanup.
    if (!temp.open())
        return fail(QStringLiteral("%1 폴더에 파일을 쓸 수 없습니다: %2")
                        .arg(QDir::toNativeSeparators(folder.path()), temp.errorString()));

    QVariantList row;
    if (format == WorkbookFormat::Xls) {
        XlsSheetBuilder sheet;
        while (next(&row))
            sheet.AddRow(row);
        QString why;
        if (!sheet.WriteWorkbook(&temp, QStringLiteral("Sheet1"), &why))
            return fail(why);
        // Buffered bytes may fail to reach the disk only now, and close() returns no result, so
        // flush() is what reports it.
        if (!temp.flush())
            return fail(QStringLiteral("파일을 쓰지 못했습니다: %1").arg(temp.errorString()));
        temp.close();
    } else {
        // The xlsx writer opens the file by name itself; the closed object keeps the name and
        // still removes the file on failure.
        temp.close();
        XlsxSheetWriter sheet(temp.fileName());
        while (next(&row))
            sheet.AddRow(row);
        QString why;
        if (!sheet.Close(&why))
            return fail(why);
    }
    // A broken reading ends the rows like a normal end, so the workbook would look whole but be
    // short. This must come before the rename.
    if (readError && !readError().isEmpty())
        return fail(readError());

    // QTemporaryFile creates its file for the owner alone, so the rights are set here: those of
    // the file being replaced, or readable by everyone for a new one.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (target.exists())
        permissions = QFile::permissions(fileName);
    QFile::setPermissions(temp.fileName(), permissions);
    // QFile::rename refuses an existing target; std::rename replaces it on POSIX systems.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0)
        return fail(QStringLiteral("%1(으)로 저장하지 못했습니다: %2")
                        .arg(QDir::toNativeSeparators(fileName), QString::fromLocal8Bit(std::strerror(errno))));
    temp.setAutoRemove(false);
    return true;
}

} // namespace

QList<QVariantList> ExportRows(Recordset &selection, const std::function<void(double)> &progress)
{
    QList<QVariantList> rows;
    SelectionRows source(selection, progress);
    QVariantList row;
    while (source.Next(&row))
        rows << row;
    return rows;
}

bool WriteWorkbook(const QList<QVariantList> &rows, const QString &fileName, WorkbookFormat format, QString *error)
{
    // Kept outside the lambda so that the position lasts from one call to the next.
    qsizetype at = 0;
    return WriteWorkbookFrom(
        [&rows, &at](QVariantList *row) {
            if (at >= rows.size())
                return false;
            *row = rows[at++];
            return true;
        },
        fileName, format, error);
}

bool ExportSelection(Recordset &selection, const QString &fileName, QString *error,
                     const std::function<void(double)> &progress)
{
    // The rows go from the reading straight into the workbook, one at a time.
    SelectionRows source(selection, progress);
    // A reading that already failed at its start ends here, before a temporary file is made.
    if (!source.Error().isEmpty()) {
        if (error)
            *error = source.Error();
        return false;
    }
    return WriteWorkbookFrom([&source](QVariantList *row) { return source.Next(row); }, fileName,
                             WorkbookFormatFor(fileName), error, [&source] { return source.Error(); });
}
