#include "core/workbook/export.h"

#include "core/common/jobprogress.h"
#include "core/common/leftovers.h"
#include "core/entries/entrycolumns.h"
#include "core/entries/entryfilter.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/workbook/xlswriter.h"
#include "core/workbook/xlsxexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

WorkbookFormat workbookFormatFor(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? WorkbookFormat::Xlsx : WorkbookFormat::Xls;
}

QStringList exportCaptions()
{
    QStringList captions;
    for (const EntryColumn &c : kEntryColumns)
        captions << QString::fromUtf8(c.workbookCaption);
    return captions;
}

namespace {

// The rows to write, one at a time.
class RowSource
{
public:
    virtual ~RowSource() = default;
    // The next row's values; false after the last.
    virtual bool next(QVariantList *row) = 0;
    // Adds the next row to an .xlsx sheet; false after the last.
    virtual bool nextInto(XlsxSheetWriter &sheet)
    {
        if (!next(&m_row))
            return false;
        sheet.addRow(m_row);
        return true;
    }

private:
    QVariantList m_row;
};

// Rows held in a list.
class ListRows : public RowSource
{
public:
    explicit ListRows(const QList<QVariantList> &rows) : m_rows(rows) { }
    bool next(QVariantList *row) override
    {
        if (m_at >= m_rows.size())
            return false;
        *row = m_rows[m_at++];
        return true;
    }

private:
    const QList<QVariantList> &m_rows;
    qsizetype m_at = 0;
};

// Reads the captions and then the selection's rows through a forward-only reading, holding one
// row at a time; the selection is left at its end.
class SelectionRows : public RowSource
{
public:
    SelectionRows(Recordset &selection, const std::function<void(double)> &progress,
                  const std::function<bool()> &stop = {})
        : m_selection(selection), m_progress(progress), m_stop(stop), m_count(selection.recordCount()),
          m_rows(selection.reader()), m_columns(m_rows->fieldCount())
    { }

    // False after the last row, on a reading error and when `stop` answers true (it is asked
    // before each row).
    bool next(QVariantList *row) override
    {
        row->clear();
        switch (advance()) {
        case At::End:
            return false;
        case At::Captions:
            for (const QString &c : exportCaptions())
                *row << c;
            return true;
        case At::Entry:
            break;
        }
        row->reserve(m_columns);
        for (int c = 0; c < m_columns; ++c)
            *row << m_rows->valueAt(c);
        return true;
    }
    // An entry goes into the sheet as it is stored, without making a value of each cell.
    bool nextInto(XlsxSheetWriter &sheet) override
    {
        switch (advance()) {
        case At::End:
            return false;
        case At::Captions: {
            QVariantList captions;
            for (const QString &c : exportCaptions())
                captions << c;
            sheet.addRow(captions);
            return true;
        }
        case At::Entry:
            sheet.addRow(*m_rows, m_columns);
            return true;
        }
        return false;
    }
    QString error() const { return m_rows->lastError(); }
    bool stopped() const { return m_stopped; }
    // The entries read so far.
    int rows() const { return int(m_rows->rowsRead()); }

private:
    enum class At { End, Captions, Entry };
    // Moves to the captions, then to each entry, telling the progress after each entry.
    At advance()
    {
        if (m_stop && m_stop()) {
            m_stopped = true;
            return At::End;
        }
        if (!m_captionsDone) {
            m_captionsDone = true;
            return At::Captions;
        }
        if (!m_rows->next()) {
            m_selection.moveToEnd();
            return At::End;
        }
        if (m_progress)
            m_progress(m_count > 0 ? double(m_rows->rowsRead()) * 100.0 / m_count : 0.0);
        return At::Entry;
    }

    Recordset &m_selection;
    std::function<void(double)> m_progress;
    std::function<bool()> m_stop;
    bool m_stopped = false;
    int m_count;
    std::unique_ptr<RowReader> m_rows;
    int m_columns;
    bool m_captionsDone = false;
};

// `readError` tells, once the rows are written, whether their reading broke off; the target is
// then left as it was. When `stop` answers true after the rows or just before the finished file
// would be renamed into place, nothing is renamed and the result is the failure of a cancelled job.
Status writeWorkbookFrom(RowSource &rows, const QString &fileName, WorkbookFormat format,
                         const std::function<QString()> &readError = {}, const std::function<bool()> &stop = {})
{
    const auto fail = [](const QString &why, const QString &detail = QString()) -> Status {
        return Failure {why, detail};
    };
    const QFileInfo target(fileName);
    if (target.isDir())
        return fail(QStringLiteral("%1은(는) 폴더입니다.").arg(fileName));
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        return fail(QStringLiteral("폴더 %1이(가) 없습니다.").arg(QDir::toNativeSeparators(folder.path())));

    // A temporary file beside the target, so that the rename below replaces it in one step. The
    // temporaries of an earlier export to this target that was killed before its rename are
    // removed first; one that a running export holds open stays. The temporary is held open
    // until it is renamed, so that another export sees it in use.
    const QString temporaryName = QStringLiteral(".%1.XXXXXX").arg(target.fileName());
    removeStaleTemporaries(folder.path(), temporaryNamePattern(temporaryName));
    QTemporaryFile temp(folder.filePath(temporaryName));
    if (!temp.open())
        return fail(QStringLiteral("%1 폴더에 파일을 쓸 수 없습니다: %2")
                        .arg(QDir::toNativeSeparators(folder.path()), temp.errorString()),
                    temp.errorString());

    QVariantList row;
    if (format == WorkbookFormat::Xls) {
        XlsSheetBuilder sheet;
        while (rows.next(&row))
            sheet.addRow(row);
        if (stop && stop())
            return fail(jobCancelledText());
        if (Status written = sheet.writeWorkbook(&temp, QStringLiteral("Sheet1")); !written)
            return written;
        if (!temp.flush())
            return fail(QStringLiteral("파일을 쓰지 못했습니다: %1").arg(temp.errorString()), temp.errorString());
        temp.close();
    } else {
        XlsxSheetWriter sheet(temp.fileName());
        while (rows.nextInto(sheet)) { }
        if (stop && stop())
            return fail(jobCancelledText());
        if (Status closed = sheet.close(); !closed)
            return closed;
    }
    if (readError && !readError().isEmpty())
        return fail(readError(), readError());

    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (target.exists())
        permissions = QFile::permissions(fileName);
    QFile::setPermissions(temp.fileName(), permissions);
    if (stop && stop())
        return fail(jobCancelledText());
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0) {
        const QString system = QString::fromLocal8Bit(std::strerror(errno));
        return fail(QStringLiteral("%1(으)로 저장하지 못했습니다: %2").arg(QDir::toNativeSeparators(fileName), system),
                    system);
    }
    temp.setAutoRemove(false);
    return {};
}

} // namespace

QList<QVariantList> exportRows(Recordset &selection, const std::function<void(double)> &progress,
                               const std::function<bool()> &stop)
{
    QList<QVariantList> rows;
    SelectionRows source(selection, progress, stop);
    QVariantList row;
    while (source.next(&row))
        rows << row;
    if (source.stopped())
        return {};
    return rows;
}

Status writeWorkbook(const QList<QVariantList> &rows, const QString &fileName, WorkbookFormat format,
                     const std::function<bool()> &stop)
{
    ListRows source(rows);
    return writeWorkbookFrom(source, fileName, format, {}, stop);
}

Status exportSelectionTo(Recordset &selection, const QString &fileName, const std::function<void(double)> &progress)
{
    // The rows go from the reading straight into the workbook, one at a time.
    SelectionRows source(selection, progress);
    if (!source.error().isEmpty())
        return Failure {source.error(), source.error()};
    return writeWorkbookFrom(source, fileName, workbookFormatFor(fileName), [&source] { return source.error(); });
}

ExportJobResult runExportJob(const QString &databaseFile, const EntryFilter &selection, const QString &fileName,
                             JobProgress &progress)
{
    ExportJobResult result;
    const std::function<bool()> stop = [&progress] { return progress.cancelled(); };
    const std::function<void(double)> percent = [&progress](double p) { progress.setPercent(p); };
    Database db;
    if (!db.open(databaseFile) || !db.transaction()) {
        result.error = db.lastError();
        return result;
    }
    auto listed = EntryStore(db).list(selection);
    if (!listed) {
        result.error = listed.detail();
        db.rollback();
        return result;
    }
    std::unique_ptr<Recordset> rs = std::move(listed).value();
    // The rows go from the reading straight into the workbook, all inside the one read
    // transaction, so the file holds one consistent state of the entries.
    QString why;
    {
        SelectionRows source(*rs, percent, stop);
        if (!source.error().isEmpty()) {
            why = source.error();
        } else {
            const Status written = writeWorkbookFrom(
                source, fileName, workbookFormatFor(fileName), [&source] { return source.error(); }, stop);
            result.saved = written.ok();
            why = written.message();
        }
        result.rows = source.rows();
    }
    rs.reset();
    db.rollback(); // only read
    if (!result.saved) {
        result.cancelled = progress.cancelled();
        result.error = why;
    }
    return result;
}
