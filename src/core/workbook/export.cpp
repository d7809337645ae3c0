#include "core/workbook/export.h"

#include "core/common/jobprogress.h"
#include "core/entries/reportselection.h"
#include "core/storage/database.h"
#include "core/workbook/xlswriter.h"
#include "core/workbook/xlsxexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

WorkbookFormat WorkbookFormatFor(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? WorkbookFormat::Xlsx : WorkbookFormat::Xls;
}

QStringList ExportCaptions()
{
    return {QStringLiteral("약품명"),     QStringLiteral("약가코드"),   QStringLiteral("제조사명"),
            QStringLiteral("업소코드"),   QStringLiteral("단위"),       QStringLiteral("단가"),
            QStringLiteral("완포장수량"), QStringLiteral("개봉수량"),   QStringLiteral("총수량"),
            QStringLiteral("유효기간"),   QStringLiteral("반품군"),     QStringLiteral("반품처"),
            QStringLiteral("총금액"),     QStringLiteral("완포장금액"), QStringLiteral("개봉금액"),
            QStringLiteral("구입일자")};
}

QList<QVariantList> ExportRows(Recordset &selection, const std::function<void(double)> &progress,
                               const std::function<bool()> &stop)
{
    QList<QVariantList> rows;
    QVariantList captions;
    for (const QString &c : ExportCaptions())
        captions << c;
    rows << captions;
    const int columns = selection.fieldCount();
    selection.moveFirst();
    while (!selection.eof()) {
        if (stop && stop())
            return {};
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << selection.valueAt(c);
        rows << row;
        if (progress)
            progress(selection.percentPosition());
        selection.moveNext();
    }
    return rows;
}

bool WriteWorkbook(const QList<QVariantList> &rows, const QString &fileName, WorkbookFormat format, QString *error,
                   const std::function<bool()> &stop)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(fileName);
    if (target.isDir())
        return fail(QStringLiteral("%1은(는) 폴더입니다.").arg(fileName));
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        return fail(QStringLiteral("폴더 %1이(가) 없습니다.").arg(QDir::toNativeSeparators(folder.path())));

    // A temporary file beside the target, so that the rename below replaces it in one step.
    QTemporaryFile temp(folder.filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        return fail(QStringLiteral("%1 폴더에 파일을 쓸 수 없습니다: %2")
                        .arg(QDir::toNativeSeparators(folder.path()), temp.errorString()));

    if (format == WorkbookFormat::Xls) {
        QString why;
        const QByteArray bytes = XlsWorkbookBytes(rows, QStringLiteral("Sheet1"), &why);
        if (bytes.isEmpty())
            return fail(why);
        if (temp.write(bytes) != bytes.size() || !temp.flush())
            return fail(QStringLiteral("파일을 쓰지 못했습니다: %1").arg(temp.errorString()));
        temp.close();
    } else {
        temp.close();
        QString why;
        if (!WriteXlsxFile(rows, temp.fileName(), &why))
            return fail(why);
    }

    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (target.exists())
        permissions = QFile::permissions(fileName);
    QFile::setPermissions(temp.fileName(), permissions);
    if (stop && stop())
        return fail(JobCancelledText());
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0)
        return fail(QStringLiteral("%1(으)로 저장하지 못했습니다: %2")
                        .arg(QDir::toNativeSeparators(fileName), QString::fromLocal8Bit(std::strerror(errno))));
    temp.setAutoRemove(false);
    return true;
}

bool ExportSelection(Recordset &selection, const QString &fileName, QString *error,
                     const std::function<void(double)> &progress)
{
    return WriteWorkbook(ExportRows(selection, progress), fileName, WorkbookFormatFor(fileName), error);
}

ExportJobResult RunExportJob(const QString &databaseFile, const ReportSelection &selection, const QString &fileName,
                             JobProgress &progress)
{
    ExportJobResult result;
    const auto stop = [&progress] { return progress.Cancelled(); };
    QList<QVariantList> rows;
    {
        Database db;
        if (!db.open(databaseFile) || !db.transaction()) {
            result.error = db.lastError();
            return result;
        }
        auto rs = Recordset::openQuery(db, selection.Query(), selection.Binds());
        if (!rs->isValid()) {
            result.error = rs->lastError();
            db.rollback();
            return result;
        }
        rows = ExportRows(
            *rs, [&progress](double percent) { progress.SetPercent(percent); }, stop);
        rs.reset();
        db.rollback(); // only read
    }
    if (progress.Cancelled()) {
        result.cancelled = true;
        return result;
    }
    result.rows = int(rows.size()) - 1;
    QString why;
    result.saved = WriteWorkbook(rows, fileName, WorkbookFormatFor(fileName), &why, stop);
    if (!result.saved) {
        result.cancelled = progress.Cancelled();
        result.error = why;
    }
    return result;
}
