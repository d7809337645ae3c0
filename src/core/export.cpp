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

QList<QVariantList> ExportRows(Recordset &selection, const std::function<void(double)> &progress)
{
    QList<QVariantList> rows;
    QVariantList captions;
    for (const QString &c : ExportCaptions())
        captions << c;
    rows << captions;
    const int columns = selection.fieldCount();
    selection.moveFirst();
    while (!selection.eof()) {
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

bool WriteWorkbook(const QList<QVariantList> &rows, const QString &fileName, WorkbookFormat format, QString *error)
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
